#include "phrasenotes.h"

#include "phrase.h"

namespace onkai {

namespace {

// A phrase step's length in ticks and at the lesson's tempo, from its length
// at the designed tempo (kQuarterMs per quarter).
int StepTicks(const PhraseStep &step)
{
    return step.ms * kTicksPerQuarter / kQuarterMs;
}
int StepMs(const PhraseStep &step, const LessonOptions &options)
{
    return step.ms * options.quarterMs / kQuarterMs;
}

}  // namespace

std::array<qint16, kPitchOffsetCount> ScalePitchOffsets(ScaleId)
{
    // Only the folk-song scale's rows exist so far; every scale sounds them.
    return kPitchOffsets;
}

std::vector<PhraseNote> PhraseNotes(const std::array<int, kSlotCount> &choices,
                                    const LessonOptions &options)
{
    const std::array<qint16, kPitchOffsetCount> offsets = ScalePitchOffsets(options.scale);
    std::vector<PhraseNote> notes;
    int tick = 0;
    int ms = 0;
    for (const PhraseStep &step : kPhrase) {
        const int lengthTicks = StepTicks(step);
        const int lengthMs = StepMs(step, options);
        int choice = -1;
        if (step.kind == PhraseStep::Kind::FixedNote)
            choice = kFixedNoteChoice;
        else if (step.kind == PhraseStep::Kind::SlotNote)
            choice = choices.at(static_cast<size_t>(step.slot));
        if (choice >= 0) {
            const int key = kBaseKey + offsets.at(static_cast<size_t>(choice));
            notes.push_back({key, tick, lengthTicks, ms, lengthMs});
        }
        tick += lengthTicks;
        ms += lengthMs;
    }
    return notes;
}

int PhraseLengthMs(const LessonOptions &options)
{
    int ms = 0;
    for (const PhraseStep &step : kPhrase)
        ms += StepMs(step, options);
    return ms;
}

int PhraseLengthTicks()
{
    int ticks = 0;
    for (const PhraseStep &step : kPhrase)
        ticks += StepTicks(step);
    return ticks;
}

int GeneralMidiProgram(InstrumentId instrument)
{
    switch (instrument) {
        case InstrumentId::Piano:
            return 0;  // Acoustic Grand Piano
        case InstrumentId::Koto:
            return 107;  // Koto
        case InstrumentId::Shamisen:
            return 106;  // Shamisen
        case InstrumentId::Shakuhachi:
            return 77;  // Shakuhachi
    }
    return 0;
}

}  // namespace onkai
