// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "lesson.h"

#include "phrase.h"

namespace onkai {

// Carries the pupil's actions on the grid into the model, the view and the sound. GridClick, Reset
// and SetMelody change the button flags and SlotChoice together, where 0 means no pick and row + 1
// a pick, so that a slot has at most one lit button, and then bring the score up to date.
// PlayPhrase reads the same choices to sound the phrase at the tempo SetQuarterMs has stored.
Lesson::Lesson(MelodyModel &model, Module1 &sound, LessonView &view)
    : model_(model), sound_(sound), view_(view)
{
}

void Lesson::GridClick(int index)
{
    Q_ASSERT(index >= 0 && index < kGridButtonCount);
    const int slot = SlotOfIndex(index);
    const int row = RowOfIndex(index);
    const auto button = static_cast<size_t>(index);
    model_.CurrentSlot = slot;
    model_.CurrentRow = static_cast<qint16>(row);

    // A click on a lit button takes the pick back: the slot returns to 0 and no note sounds.
    if (model_.ButtonOn.at(button) != 0) {
        model_.ButtonOn.at(button) = 0;
        view_.SetGridPicture(index, row, false);
        model_.SlotChoice.at(static_cast<size_t>(slot)) = 0;
        view_.DrawScore();
        return;
    }

    int lit = 0;
    for (int q = 0; q < kRowCount; ++q)
        lit += model_.ButtonOn.at(static_cast<size_t>(GridIndex(slot, q)));
    // The whole column goes dark before the new button is lit, which keeps a slot to one pick.
    if (lit != 0) {
        for (int q = 0; q < kRowCount; ++q) {
            view_.SetGridPicture(GridIndex(slot, q), q, false);
            model_.ButtonOn.at(static_cast<size_t>(GridIndex(slot, q))) = 0;
        }
    }
    // The flag is set before the note sounds, so a click handled during the note finds this button
    // lit and can clear it. The check after the note relies on that.
    model_.ButtonOn.at(button) = 1;
    view_.SetGridPicture(index, row, true);
    sound_.PlayNote(RowOf(scale_, row).offset, kPickMs);
    // Handlers nested in the note may have cleared or re-picked this column.
    if (model_.ButtonOn.at(button) != 0)
        model_.SlotChoice.at(static_cast<size_t>(slot)) = row + 1;
    view_.DrawScore();
}

void Lesson::PlayPhrase(int steps)
{
    Q_ASSERT(steps >= 0 && steps <= kFourBarSteps);
    // The count is in steps, not bars: 10 end with the rest of bar 2, 22 with the final rest.
    for (int i = 0; i < steps; ++i) {
        const PhraseStep &step = kPhrase.at(static_cast<size_t>(i));
        switch (step.kind) {
            case PhraseStep::Kind::FixedNote:
                sound_.PlayNote(model_.PitchOffset.at(kFixedNoteChoice), StepMs(step, quarterMs_));
                break;
            case PhraseStep::Kind::SlotNote: {
                // Reading the choice only when its step is reached lets a pick changed during
                // playback be heard in the steps still to come.
                const int choice = model_.SlotChoice.at(static_cast<size_t>(step.slot));
                sound_.PlayNote(model_.PitchOffset.at(static_cast<size_t>(choice)),
                                StepMs(step, quarterMs_));
                break;
            }
            case PhraseStep::Kind::Rest:
                sound_.PlayRest(model_.PitchOffset.at(kRestChoice), StepMs(step, quarterMs_));
                break;
        }
    }
}

void Lesson::SetQuarterMs(int ms)
{
    Q_ASSERT(IsValidQuarterMs(ms));
    quarterMs_ = ms;
}

void Lesson::Reset()
{
    for (int index = 0; index < kGridButtonCount; ++index) {
        view_.SetGridPicture(index, RowOfIndex(index), false);
        model_.ButtonOn.at(static_cast<size_t>(index)) = 0;
    }
    model_.SlotChoice.fill(0);
    view_.ClearScore();
}

void Lesson::SetMelody(const std::array<int, kSlotCount> &choices)
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const int choice = choices.at(static_cast<size_t>(slot));
        Q_ASSERT(choice >= 0 && choice <= kRowCount);
        // Choice 0 matches no row, since row + 1 starts at 1, so it clears the column.
        for (int row = 0; row < kRowCount; ++row) {
            const auto button = static_cast<size_t>(GridIndex(slot, row));
            const int wanted = choice == row + 1 ? 1 : 0;
            // Only buttons that change are redrawn: going from choice 2 to 3 touches rows 1 and 2
            // alone.
            if (model_.ButtonOn.at(button) == wanted)
                continue;
            model_.ButtonOn.at(button) = wanted;
            view_.SetGridPicture(GridIndex(slot, row), row, wanted != 0);
        }
        model_.SlotChoice.at(static_cast<size_t>(slot)) = choice;
    }
    view_.DrawScore();
}

}  // namespace onkai
