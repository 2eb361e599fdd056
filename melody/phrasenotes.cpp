// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "phrasenotes.h"

#include "phrase.h"

namespace onkai {

namespace {

// A phrase step's length in ticks, from its length at the designed tempo
// (kQuarterMs per quarter).
int StepTicks(const PhraseStep &step)
{
    // Multiplies before dividing, as integer division would lose the eighths: 200 * 480 / 400 is
    // 240, but 200 / 400 is already 0.
    return step.ms * kTicksPerQuarter / kQuarterMs;
}
}  // namespace

std::vector<PhraseNote> PhraseNotes(const std::array<int, kSlotCount> &choices,
                                    const LessonOptions &options)
{
    const std::array<qint16, kPitchOffsetCount> offsets = PitchOffsetsOf(options.scale);
    std::vector<PhraseNote> notes;
    int tick = 0;
    int ms = 0;
    for (const PhraseStep &step : kPhrase) {
        const int lengthTicks = StepTicks(step);
        const int lengthMs = StepMs(step, options.quarterMs);
        // -1 stands for a rest. 0 cannot, because a slot without a choice still sounds.
        int choice = -1;
        if (step.kind == PhraseStep::Kind::FixedNote)
            choice = kFixedNoteChoice;
        else if (step.kind == PhraseStep::Kind::SlotNote)
            choice = choices.at(static_cast<size_t>(step.slot));
        if (choice >= 0) {
            // at() throws on a choice outside the offset table instead of reading past it.
            const int key = kBaseKey + offsets.at(static_cast<size_t>(choice));
            notes.push_back({key, tick, lengthTicks, ms, lengthMs});
        }
        // Rests advance both clocks too. The ms clock adds rounded steps: at 401 ms a quarter, two
        // eighths take 200 + 200 = 400 ms, while the ticks stay exact.
        tick += lengthTicks;
        ms += lengthMs;
    }
    return notes;
}

int PhraseLengthMs(const LessonOptions &options)
{
    int ms = 0;
    for (const PhraseStep &step : kPhrase)
        ms += StepMs(step, options.quarterMs);
    return ms;
}

// Independent of the tempo: four bars of four quarters make 16 * 480 = 7680 ticks.
int PhraseLengthTicks()
{
    int ticks = 0;
    for (const PhraseStep &step : kPhrase)
        ticks += StepTicks(step);
    return ticks;
}

}  // namespace onkai
