// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "lesson.h"

#include <algorithm>
#include <cassert>

namespace onkai {

Lesson::Lesson(MelodyModel &model, Module1 &sound, LessonView &view)
    : model_(model), sound_(sound), view_(view)
{
}

void Lesson::GridClick(int index)
{
    if (const std::optional<Pick> pick = BeginClick(index)) {
        sound_.PlayNote(pick->offset, kPickMs);
        FinishPick(*pick);
    }
}

std::optional<Lesson::Pick> Lesson::BeginClick(int index)
{
    assert(index >= 0 && index < kGridButtonCount);
    const int slot = SlotOfIndex(index);
    const int row = RowOfIndex(index);
    const auto button = static_cast<std::size_t>(index);
    model_.CurrentSlot = slot;
    model_.CurrentRow = static_cast<std::int16_t>(row);

    if (model_.ButtonOn.at(button) != 0) {
        model_.ButtonOn.at(button) = 0;
        view_.SetGridPicture(index, row, false);
        model_.SlotChoice.at(static_cast<std::size_t>(slot)) = 0;
        view_.DrawScore();
        return std::nullopt;
    }

    int lit = 0;
    for (int q = 0; q < kRowCount; ++q)
        lit += model_.ButtonOn.at(static_cast<std::size_t>(GridIndex(slot, q)));
    if (lit != 0) {
        for (int q = 0; q < kRowCount; ++q) {
            view_.SetGridPicture(GridIndex(slot, q), q, false);
            model_.ButtonOn.at(static_cast<std::size_t>(GridIndex(slot, q))) = 0;
        }
    }
    model_.ButtonOn.at(button) = 1;
    view_.SetGridPicture(index, row, true);
    return Pick{index, slot, row, RowOf(scale_, row).offset};
}

void Lesson::FinishPick(const Pick &pick)
{
    // Handlers nested in the note may have cleared or re-picked this column.
    if (model_.ButtonOn.at(static_cast<std::size_t>(pick.index)) != 0)
        model_.SlotChoice.at(static_cast<std::size_t>(pick.slot)) = pick.row + 1;
    view_.DrawScore();
}

StepSound Lesson::PhraseSound(int step) const
{
    return SoundOfStep(kPhrase.at(static_cast<std::size_t>(step)), model_.SlotChoice,
                       model_.PitchOffset, quarterMs_);
}

void Lesson::PlayPhrase(int steps)
{
    assert(steps >= 0 && steps <= kFourBarSteps);
    for (int i = 0; i < steps; ++i) {
        const StepSound sound = PhraseSound(i);
        if (sound.rest)
            sound_.PlayRest(sound.offset, sound.ms);
        else
            sound_.PlayNote(sound.offset, sound.ms);
    }
}

void Lesson::SetQuarterMs(int ms)
{
    assert(IsValidQuarterMs(ms));
    quarterMs_ = ms;
}

void Lesson::ApplyOptions(const LessonOptions &options, bool atStart)
{
    const LessonOptions before = options_;
    options_ = options;
    options_.quarterMs = std::clamp(options.quarterMs, kMinQuarterMs, kMaxQuarterMs);
    SetQuarterMs(options_.quarterMs);
    if (atStart ? options_.instrument != kOutputsOwnInstrument
                : options_.instrument != before.instrument)
        sound_.SetProgram(GmProgram(options_.instrument) - 1);

    if (!atStart && options_.scale == before.scale)
        return;
    SetScale(options_.scale);
    if (model_.PitchOffset != decltype(model_.PitchOffset){})
        FillPitchOffsets(model_, options_.scale);
    if (atStart && options_.scale == ScaleId::Minyo)
        return;  // the built-in pictures are this scale's
    for (int index = 0; index < kGridButtonCount; ++index)
        view_.SetGridPicture(index, RowOfIndex(index),
                             model_.ButtonOn.at(static_cast<std::size_t>(index)) != 0);
}

void Lesson::Reset()
{
    for (int index = 0; index < kGridButtonCount; ++index) {
        view_.SetGridPicture(index, RowOfIndex(index), false);
        model_.ButtonOn.at(static_cast<std::size_t>(index)) = 0;
    }
    model_.SlotChoice.fill(0);
    view_.ClearScore();
}

void Lesson::SetMelody(const std::array<int, kSlotCount> &choices)
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const int choice = choices.at(static_cast<std::size_t>(slot));
        assert(choice >= 0 && choice <= kRowCount);
        for (int row = 0; row < kRowCount; ++row) {
            const auto button = static_cast<std::size_t>(GridIndex(slot, row));
            const int wanted = choice == row + 1 ? 1 : 0;
            if (model_.ButtonOn.at(button) == wanted)
                continue;
            model_.ButtonOn.at(button) = wanted;
            view_.SetGridPicture(GridIndex(slot, row), row, wanted != 0);
        }
        model_.SlotChoice.at(static_cast<std::size_t>(slot)) = choice;
    }
    view_.DrawScore();
}

}  // namespace onkai
