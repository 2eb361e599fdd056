// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "formcontrols.h"
#include "formfixture.h"
#include "staffcanvas.h"

#include <QImage>
#include <QList>

#include <array>

namespace onkai::test {

// Picks the grid buttons of `choices` one by one, as the pupil would.
inline void Pick(FormFixture &f, const std::array<int, kSlotCount> &choices)
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const int choice = choices.at(static_cast<size_t>(slot));
        if (choice != 0)
            f.window.Command4_Click(static_cast<qint16>(gridIndex(slot, choice - 1)));
    }
}

// What the pupil sees of the melody: flags, choices, every grid picture, the staff.
struct Screen {
    MelodyModel model;
    QList<QImage> pictures;
    QImage staff;

    explicit Screen(FormFixture &f) : model(f.window.model()), staff(f.window.staff().image())
    {
        for (int i = 0; i < kGridButtonCount; ++i)
            pictures << Command4(f.window, i)->picture().toImage();
    }
    bool operator==(const Screen &o) const
    {
        return model.SlotChoice == o.model.SlotChoice && model.ButtonOn == o.model.ButtonOn &&
               pictures == o.pictures && staff == o.staff;
    }
};

}  // namespace onkai::test
