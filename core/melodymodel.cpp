// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodymodel.h"

namespace onkai {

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
