// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "lesson.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace onkai {

// Turns clicks on the note grid into a melody and plays the phrase made from it. The model holds
// the melody twice, as a ButtonOn flag per button and as a SlotChoice per column, 0 for none and
// else the row plus one; the methods here change both, with the view's pictures, and then have the
// score redrawn or cleared. During a pick the two may differ, because the note sounds between
// beginClick and finishPick.
Lesson::Lesson(MelodyModel &model, Module1 &sound, LessonView &view, const LessonPlan &plan)
    : model_(model), sound_(sound), view_(view), plan_(plan)
{
}

void Lesson::gridClick(int index)
{
    if (const std::optional<Pick> pick = beginClick(index)) {
        sound_.PlayNote(pick->offset, kPickMs);
        finishPick(*pick);
    }
}

std::optional<Lesson::Pick> Lesson::beginClick(int index)
{
    assert(index >= 0 && index < kGridButtonCount);
    const int slot = slotOfIndex(index);
    const int row = rowOfIndex(index);
    const auto button = static_cast<std::size_t>(index);
    model_.CurrentSlot = slot;
    model_.CurrentRow = static_cast<std::int16_t>(row);

    // Clicking a lit button empties its column, and the empty result tells the caller that there
    // is no note to play.
    if (model_.ButtonOn.at(button) != 0) {
        model_.ButtonOn.at(button) = 0;
        view_.setGridPicture(index, row, false);
        model_.SlotChoice.at(static_cast<std::size_t>(slot)) = 0;
        view_.DrawScore();
        return std::nullopt;
    }

    // One lit row per column is the rule, so the others go dark before the new one lights.
    // SlotChoice keeps the old choice until finishPick.
    int lit = 0;
    for (int q = 0; q < kRowCount; ++q)
        lit += model_.ButtonOn.at(static_cast<std::size_t>(gridIndex(slot, q)));
    if (lit != 0) {
        for (int q = 0; q < kRowCount; ++q) {
            view_.setGridPicture(gridIndex(slot, q), q, false);
            model_.ButtonOn.at(static_cast<std::size_t>(gridIndex(slot, q))) = 0;
        }
    }
    model_.ButtonOn.at(button) = 1;
    view_.setGridPicture(index, row, true);
    return Pick{index, slot, row, rowOf(options_.scale, row).offset};
}

void Lesson::finishPick(const Pick &pick)
{
    // Handlers nested in the note may have cleared or re-picked this column.
    if (model_.ButtonOn.at(static_cast<std::size_t>(pick.index)) != 0)
        model_.SlotChoice.at(static_cast<std::size_t>(pick.slot)) = pick.row + 1;
    view_.DrawScore();
}

StepSound Lesson::phraseSound(int step) const
{
    // Thrown rather than asserted, so it also holds in builds with NDEBUG.
    if (step < 0 || static_cast<std::size_t>(step) >= plan_.steps.size())
        throw std::out_of_range("no such step of the phrase");
    return soundOfStep(plan_.steps[static_cast<std::size_t>(step)], model_.SlotChoice,
                       model_.PitchOffset, options_.quarterMs);
}

void Lesson::playPhrase(int steps)
{
    assert(steps >= 0 && static_cast<std::size_t>(steps) <= plan_.steps.size());
    // Each step is worked out just before it sounds, so a change made by a handler nested in one
    // note is heard from the next step on.
    for (int i = 0; i < steps; ++i) {
        const StepSound sound = phraseSound(i);
        if (sound.rest)
            sound_.PlayRest(sound.offset, sound.ms);
        else
            sound_.PlayNote(sound.offset, sound.ms);
    }
}

void Lesson::applyOptions(const LessonOptions &options, bool atStart)
{
    const LessonOptions before = options_;
    options_ = options;
    options_.quarterMs = std::clamp(options.quarterMs, kMinQuarterMs, kMaxQuarterMs);
    // At the start there is no earlier choice to compare with, so the output's own instrument
    // stands in for it; later only a change is sent.
    if (atStart ? options_.instrument != kOutputsOwnInstrument
                : options_.instrument != before.instrument)
        sound_.setProgram(gmProgram(options_.instrument) - 1);

    if (!atStart && options_.scale == before.scale)
        return;
    // A table still all zero is left alone; one already filled is worked out again for the new
    // scale.
    if (model_.PitchOffset != decltype(model_.PitchOffset){})
        fillPitchOffsets(model_, options_.scale);
    if (atStart && options_.scale == ScaleId::Minyo)
        return;  // the built-in pictures are this scale's
    // ButtonOn is only read here, so the melody keeps its rows under the new scale.
    for (int index = 0; index < kGridButtonCount; ++index)
        view_.setGridPicture(index, rowOfIndex(index),
                             model_.ButtonOn.at(static_cast<std::size_t>(index)) != 0);
}

// Empties the melody but leaves the options, so scale, instrument and tempo outlast it.
void Lesson::reset()
{
    for (int index = 0; index < kGridButtonCount; ++index) {
        view_.setGridPicture(index, rowOfIndex(index), false);
        model_.ButtonOn.at(static_cast<std::size_t>(index)) = 0;
    }
    model_.SlotChoice.fill(0);
    view_.clearScore();
}

// Puts in a whole melody without sounding it. Choices have SlotChoice's form: 3 lights row 2 and
// darkens the rest of the column, 0 darkens all of it.
void Lesson::setMelody(const std::array<int, kSlotCount> &choices)
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const int choice = choices.at(static_cast<std::size_t>(slot));
        assert(choice >= 0 && choice <= kRowCount);
        for (int row = 0; row < kRowCount; ++row) {
            const auto button = static_cast<std::size_t>(gridIndex(slot, row));
            const int wanted = choice == row + 1 ? 1 : 0;
            // Skipping buttons that are already right spares the view needless picture changes.
            if (model_.ButtonOn.at(button) == wanted)
                continue;
            model_.ButtonOn.at(button) = wanted;
            view_.setGridPicture(gridIndex(slot, row), row, wanted != 0);
        }
        model_.SlotChoice.at(static_cast<std::size_t>(slot)) = choice;
    }
    // Drawn once, after the last column, so the score never shows a half-set melody.
    view_.DrawScore();
}

}  // namespace onkai
