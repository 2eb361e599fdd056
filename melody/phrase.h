// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <array>

namespace onkai {

// One step of the four-bar phrase, in playing order.
struct PhraseStep {
    enum class Kind { FixedNote, SlotNote, Rest };
    Kind kind;
    int slot;   // for SlotNote only; -1 otherwise
    qint16 ms;  // at the default tempo, a quarter lasting kQuarterMs
};

constexpr qint16 kQuarterMs = 400;  // one beat at the lesson's default tempo
constexpr qint16 kEighthMs = 200;

// A step's length when a quarter note lasts `quarterMs`: quarters and rests
// take quarterMs, eighths half of it (rounded down).
constexpr qint16 StepMs(const PhraseStep &step, int quarterMs)
{
    return static_cast<qint16>(step.ms == kQuarterMs ? quarterMs : quarterMs / 2);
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

}  // namespace onkai
