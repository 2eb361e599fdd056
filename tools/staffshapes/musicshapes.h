// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QPainterPath>

namespace onkai {

// Outlines of the music signs printed on the staff picture, to be filled. Each
// comes in a design frame of its own, of about the proportions of the box it
// is printed in; the core places it there (core/staffink.h).

QPainterPath trebleClefOutline();
QPainterPath quarterRestOutline();
QPainterPath digitFourOutline();  // odd-even fill: the open counter is a hole
QPainterPath noteHeadOutline();   // a filled oval, tilted up to the right

}  // namespace onkai
