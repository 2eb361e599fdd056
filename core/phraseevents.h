// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonoptions.h"
#include "lessonplan.h"
#include "melodymodel.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace onkai {

// One message of a lesson's phrase as the four-bar button sends it, with
// its time from the phrase's start both in milliseconds (at the options'
// tempo) and in ticks (kTicksPerQuarter a quarter).
struct TimedMessage {
    int ms;
    int tick;
    std::uint32_t message;  // a short message, see midimessage.h
};

// The phrase of `plan` for `choices` (SlotChoice values) as timed messages,
// in sending order: the instrument's program change first (none for the
// piano, which the output plays by itself), then every note's sounding
// message at its start and silencing message at its end, a silencing message
// before a sounding one at the same time. The printed notes at their own
// pitches (the designed lesson's A4 quarters), the slots (one without a
// choice sounds key 60, as the play button plays it) and silence for the
// rests; the rests send nothing. Playback, the MIDI file and the rendered
// sound all take the phrase from here. `choices` holds a value for each of
// the plan's slots, in slot order; fewer throw std::out_of_range.
// REQUIRES: every slot value in 0..6.
std::vector<TimedMessage> phraseEvents(std::span<const int> choices, const LessonOptions &options,
                                       const LessonPlan &plan = kDesignedLesson);

// Length of the whole phrase, the final rest included, in milliseconds at
// options.quarterMs and in ticks.
int phraseLengthMs(const LessonOptions &options, const LessonPlan &plan = kDesignedLesson);
int phraseLengthTicks(const LessonPlan &plan = kDesignedLesson);

}  // namespace onkai
