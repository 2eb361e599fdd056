// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonplan.h"
#include "melodymodel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace onkai {

constexpr std::int16_t kQuarterMs = 400;  // one beat at the lesson's default tempo

// A step's length when a quarter note lasts `quarterMs`: in proportion to
// its length in ticks (rounded down), so quarters and rests take quarterMs,
// eighths half of it and a half note twice it, as the MIDI file writes them.
constexpr std::int16_t stepMs(const PhraseStep &step, int quarterMs)
{
    return static_cast<std::int16_t>(step.ticks * quarterMs / kTicksPerQuarter);
}

// The designed lesson's play buttons and its phrase, as the window and the
// page play them.
constexpr int kTwoBarSteps = kDesignedLesson.twoBarSteps;
constexpr int kFourBarSteps = kDesignedLesson.fourBarSteps;
inline constexpr std::span<const PhraseStep> kPhrase = kDesignedLesson.steps;

// What playback sends for one step: a note (PlayNote) or a rest (PlayRest)
// with a pitch offset and a length. A slot's pitch is read from `choices`
// when the step is asked for, through `pitchOffset` (the model's PitchOffset
// or a scale's offsets); a slot without a choice sounds entry 0, key 60.
// A fixed note sounds its own entry, rests go out with entry kRestChoice.
// A slot past the end of `choices` throws std::out_of_range.
// REQUIRES: every choice in 0..6.
struct StepSound {
    bool rest;
    int offset;
    std::int16_t ms;
};

constexpr StepSound soundOfStep(const PhraseStep &step, std::span<const int> choices,
                                const std::array<std::int16_t, kPitchOffsetCount> &pitchOffset,
                                int quarterMs)
{
    const std::int16_t ms = stepMs(step, quarterMs);
    switch (step.kind) {
        case PhraseStep::Kind::FixedNote:
            return {false, pitchOffset.at(static_cast<std::size_t>(step.choice)), ms};
        case PhraseStep::Kind::SlotNote: {
            if (step.slot < 0 || static_cast<std::size_t>(step.slot) >= choices.size())
                throw std::out_of_range("no choice for the slot");
            const int choice = choices[static_cast<std::size_t>(step.slot)];
            return {false, pitchOffset.at(static_cast<std::size_t>(choice)), ms};
        }
        case PhraseStep::Kind::Rest:
            break;
    }
    return {true, pitchOffset.at(kRestChoice), ms};
}

}  // namespace onkai
