// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

namespace onkai {

// The sound folder's log. Warnings show on standard error by default; the
// rest is collected when asked for (QT_LOGGING_RULES="onkai.sound.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcSound)

struct FluidSynthLibrary;

// Sends FluidSynth's own messages into lcSound from now on, each at the
// matching level: its errors as warnings, its warnings as information and
// its chatter about drivers as debug. Safe to call more than once.
void routeFluidSynthLog(const FluidSynthLibrary &fs);

}  // namespace onkai
