// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QPainterPath>
#include <QRectF>

namespace onkai {

// Outlines of the music signs printed on the staff picture, to be filled. Each
// comes in a design frame of its own, of about the proportions of the box it
// is printed in; fittedInto() then places it.

QPainterPath trebleClefOutline();
QPainterPath quarterRestOutline();
QPainterPath digitFourOutline();  // odd-even fill: the open counter is a hole
QPainterPath noteHeadOutline();   // a filled oval, tilted up to the right

// `outline` moved and stretched so that its bounding rectangle is `box`.
QPainterPath fittedInto(const QPainterPath &outline, const QRectF &box);

}  // namespace onkai
