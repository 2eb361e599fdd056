// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodymodel.h"

namespace onkai {

std::string gridButtonName(int index, bool chosen, ScaleId scale)
{
    // With six rows, index 20 is slot 3, row 2, so it is announced as note 4.
    return std::to_string(slotOfIndex(index) + 1) + "番目の音 " +
           rowOf(scale, rowOfIndex(index)).spokenName + (chosen ? " 選択中" : " 未選択");
}

void clearChoices(MelodyModel &model)
{
    // Both are cleared together to keep MelodyModel's invariant; PitchOffset stays.
    model.SlotChoice.fill(0);
    model.ButtonOn.fill(0);
}

void fillPitchOffsets(MelodyModel &model, ScaleId scale)
{
    model.PitchOffset = pitchOffsetsOf(scale);
}

}  // namespace onkai
