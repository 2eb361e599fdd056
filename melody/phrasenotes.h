// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonoptions.h"
#include "melodymodel.h"

#include <array>
#include <vector>

namespace onkai {

constexpr int kTicksPerQuarter = 480;  // resolution of the exported MIDI file
constexpr int kNoteVelocity = 127;     // every note sounds at full velocity

// One note of the four-bar phrase as the four-bar button plays it.
struct PhraseNote {
    int key;        // MIDI key
    int startTick;  // from the phrase's start, kTicksPerQuarter per quarter
    int lengthTicks;
    int startMs;  // the same at options.quarterMs per quarter
    int lengthMs;
};

// The notes of the whole phrase for `choices` (SlotChoice values), in playing
// order: printed A4 quarters, the slots (a slot without a choice sounds key
// 60, as the play button plays it), and silence for the rests.
// REQUIRES: every slot value in 0..6.
std::vector<PhraseNote> PhraseNotes(const std::array<int, kSlotCount> &choices,
                                    const LessonOptions &options);

// Length of the whole phrase, rests included, in milliseconds at
// options.quarterMs and in ticks.
int PhraseLengthMs(const LessonOptions &options);
int PhraseLengthTicks();

}  // namespace onkai
