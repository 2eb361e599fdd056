// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "pupil.h"

#include <optional>

class QPushButton;
class QWidget;

namespace onkai {

// The 名前 button, a child of `window` at its place in the free area beside
// the file buttons; the caller connects its click and leaves it out of a
// plain window.
QPushButton *addPupilButton(QWidget &window);

// Asks who uses this device, in a modal box over `window` with four fields
// (年, 組, 番, 名前) holding `current`, and OK and キャンセル. OK can be
// pressed only while every field holds isPupilText within its limit (the
// fields' ends' spaces are dropped). Nothing when the box is cancelled.
std::optional<PupilName> askPupilName(QWidget &window, const PupilName &current);

}  // namespace onkai
