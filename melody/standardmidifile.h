// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "melodyfile.h"

#include <QByteArray>

namespace onkai {

// The melody's four-bar phrase as a Standard MIDI File: format 0, one track,
// kTicksPerQuarter ticks per quarter, a tempo of options.quarterMs per
// quarter and a 4/4 time signature, then the notes as the four-bar button
// sends them (note-on velocity 127, silenced by note-on velocity 0, channel
// 1). An instrument other than the piano adds one program change first.
QByteArray StandardMidiFile(const MelodyFile &melody);

}  // namespace onkai
