// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "melodymodel.h"

#include <array>
#include <cstdint>

namespace onkai {

// One step of the four-bar phrase, in playing order.
struct PhraseStep {
    enum class Kind { FixedNote, SlotNote, Rest };
    Kind kind;
    int slot;         // for SlotNote only; -1 otherwise
    std::int16_t ms;  // at the default tempo, a quarter lasting kQuarterMs
};

constexpr std::int16_t kQuarterMs = 400;  // one beat at the lesson's default tempo
constexpr std::int16_t kEighthMs = 200;

// A step's length when a quarter note lasts `quarterMs`: in proportion to
// its length at the default tempo (rounded down), so quarters and rests take
// quarterMs, eighths half of it and a half note twice it, as the MIDI file
// writes them.
constexpr std::int16_t stepMs(const PhraseStep &step, int quarterMs)
{
    return static_cast<std::int16_t>(step.ms * quarterMs / kQuarterMs);
}

constexpr int kTwoBarSteps = 10;
constexpr int kFourBarSteps = 22;

// The phrase as printed on the staff: fixed A4 quarters and quarter rests
// with the pupil's 14 slots between them. Slots 4 and 7 are quarters.
constexpr std::array<PhraseStep, kFourBarSteps> kPhrase = {{
    {PhraseStep::Kind::FixedNote, -1, kQuarterMs},  // bar 1
    {PhraseStep::Kind::SlotNote, 0, kEighthMs},
    {PhraseStep::Kind::SlotNote, 1, kEighthMs},
    {PhraseStep::Kind::FixedNote, -1, kQuarterMs},
    {PhraseStep::Kind::Rest, -1, kQuarterMs},
    {PhraseStep::Kind::FixedNote, -1, kQuarterMs},  // bar 2
    {PhraseStep::Kind::SlotNote, 2, kEighthMs},
    {PhraseStep::Kind::SlotNote, 3, kEighthMs},
    {PhraseStep::Kind::FixedNote, -1, kQuarterMs},
    {PhraseStep::Kind::Rest, -1, kQuarterMs},
    {PhraseStep::Kind::SlotNote, 4, kQuarterMs},  // bar 3
    {PhraseStep::Kind::SlotNote, 5, kEighthMs},
    {PhraseStep::Kind::SlotNote, 6, kEighthMs},
    {PhraseStep::Kind::SlotNote, 7, kQuarterMs},
    {PhraseStep::Kind::SlotNote, 8, kEighthMs},
    {PhraseStep::Kind::SlotNote, 9, kEighthMs},
    {PhraseStep::Kind::SlotNote, 10, kEighthMs},  // bar 4
    {PhraseStep::Kind::SlotNote, 11, kEighthMs},
    {PhraseStep::Kind::SlotNote, 12, kEighthMs},
    {PhraseStep::Kind::SlotNote, 13, kEighthMs},
    {PhraseStep::Kind::FixedNote, -1, kQuarterMs},
    {PhraseStep::Kind::Rest, -1, kQuarterMs},
}};

// What playback sends for one step: a note (PlayNote) or a rest (PlayRest)
// with a pitch offset and a length. A slot's pitch is read from `choices`
// when the step is asked for, through `pitchOffset` (the model's PitchOffset
// or a scale's offsets); a slot without a choice sounds entry 0, key 60.
// Fixed notes sound entry kFixedNoteChoice, rests go out with entry
// kRestChoice. REQUIRES: every choice in 0..6.
struct StepSound {
    bool rest;
    int offset;
    std::int16_t ms;
};

constexpr StepSound soundOfStep(const PhraseStep &step, const std::array<int, kSlotCount> &choices,
                                const std::array<std::int16_t, kPitchOffsetCount> &pitchOffset,
                                int quarterMs)
{
    const std::int16_t ms = stepMs(step, quarterMs);
    switch (step.kind) {
        case PhraseStep::Kind::FixedNote:
            return {false, pitchOffset.at(kFixedNoteChoice), ms};
        case PhraseStep::Kind::SlotNote: {
            const int choice = choices.at(static_cast<std::size_t>(step.slot));
            return {false, pitchOffset.at(static_cast<std::size_t>(choice)), ms};
        }
        case PhraseStep::Kind::Rest:
            break;
    }
    return {true, pitchOffset.at(kRestChoice), ms};
}

}  // namespace onkai
