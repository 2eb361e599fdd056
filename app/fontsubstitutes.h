// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

namespace onkai {

// Makes the design's Japanese font names resolve to the installed Japanese
// faces where the named ones are missing. Process-wide: call once at start-up
// (or in a test's set-up) before any widget takes its font. Safe to call more
// than once.
void installFontSubstitutes();

}  // namespace onkai
