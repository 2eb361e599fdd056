// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "melodyformat.h"

#include <string>
#include <string_view>

namespace onkai {

// The melody's phrase in its lesson as a Standard MIDI File: format 0, one
// track, kTicksPerQuarter ticks per quarter, a tempo of options.quarterMs per
// quarter and the lesson's meter as the time signature, then phraseEvents (note-on velocity 127,
// silenced by note-on velocity 0, channel 1; a program change first for an
// instrument other than the piano). The track ends with the final rest.
// A non-empty `trackName` (UTF-8, as most players show it) comes first, as
// the track's name meta event.
std::string standardMidiFile(const MelodyFile &melody, std::string_view trackName = {});

}  // namespace onkai
