// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

namespace onkai {

// Makes the design's Japanese font names resolve to the installed Japanese
// faces where the named ones are missing. Process-wide: call once at start-up
// (or in a test's set-up) before any widget takes its font. Qt's table of
// substitutes has no lock, and every text drawn on any thread reads it: the
// first call writes it, on the main thread before other threads draw; any
// later call only reads it, so that threads drawing pages may make it.
void installFontSubstitutes();

}  // namespace onkai
