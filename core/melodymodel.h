// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "midimessage.h"
#include "scale.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace onkai {

constexpr int kSlotCount = 14;  // open note positions of the phrase, left to right
constexpr int kGridButtonCount = kSlotCount * kRowCount;
constexpr int kPitchOffsetCount = 7;  // indexed by a SlotChoice value, 0 meaning "none"

// Semitones above key 60 for each SlotChoice value of `scale`: entry 0 is
// "none" (C4), entry r + 1 row r's pitch.
constexpr std::array<std::int16_t, kPitchOffsetCount> pitchOffsetsOf(ScaleId scale)
{
    std::array<std::int16_t, kPitchOffsetCount> offsets{};
    for (int row = 0; row < kRowCount; ++row)
        offsets.at(static_cast<std::size_t>(row + 1)) = rowOf(scale, row).offset;
    return offsets;
}
// The lesson's own scale: none, D5, C5, A4, G4, E4, D4.
constexpr std::array<std::int16_t, kPitchOffsetCount> kPitchOffsets =
    pitchOffsetsOf(ScaleId::Minyo);
constexpr int kRestChoice = 0;  // PitchOffset entry that rests are sent with

// The melody being composed and the grid state that shows it. Plain data that
// the handlers read and write by index; it lives as long as the window.
//
// Invariant while no handler is suspended in a wait: each slot's column has at
// most one ButtonOn entry set, and if entry 6*s+r is set then SlotChoice[s] is
// r+1; with none set SlotChoice[s] is 0.
struct MelodyModel {
    std::array<int, kSlotCount> SlotChoice{};      // 0: no pitch; r+1: row r
    std::array<int, kGridButtonCount> ButtonOn{};  // 1: button shows its chosen picture
    std::array<std::int16_t, kPitchOffsetCount> PitchOffset{};  // all 0 until start-up fills it
    int CurrentSlot = 0;          // slot of the grid button clicked last
    std::int16_t CurrentRow = 0;  // row of the grid button clicked last
};

constexpr int slotOfIndex(int index)
{
    return index / kRowCount;
}
constexpr int rowOfIndex(int index)
{
    return index % kRowCount;
}
constexpr int gridIndex(int slot, int row)
{
    return kRowCount * slot + row;
}

// MIDI key that a slot holding `choice` (0..6) sounds, given the model's offsets.
constexpr int keyOfChoice(const MelodyModel &model, int choice)
{
    return kBaseKey + model.PitchOffset.at(static_cast<std::size_t>(choice));
}

// What a screen reader says for grid button `index`: which note of the
// phrase (counted from 1), which pitch in `scale`, and whether it is the one
// chosen for that note. UTF-8.
std::string gridButtonName(int index, bool chosen, ScaleId scale = ScaleId::Minyo);

// Start-up's and reset's clearing of the choices and flags, in ascending order.
void clearChoices(MelodyModel &model);

// Start-up's filling of PitchOffset with the offsets of `scale`.
void fillPitchOffsets(MelodyModel &model, ScaleId scale = ScaleId::Minyo);

}  // namespace onkai
