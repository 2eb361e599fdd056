// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodymodel.h"

namespace onkai {

std::string GridButtonName(int index, bool chosen, ScaleId scale)
{
    return std::to_string(SlotOfIndex(index) + 1) + "番目の音 " +
           RowOf(scale, RowOfIndex(index)).spokenName + (chosen ? " 選択中" : " 未選択");
}

void ClearChoices(MelodyModel &model)
{
    model.SlotChoice.fill(0);
    model.ButtonOn.fill(0);
}

void FillPitchOffsets(MelodyModel &model, ScaleId scale)
{
    model.PitchOffset = PitchOffsetsOf(scale);
}

}  // namespace onkai
