// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "painterstaff.h"

#include "picturetables.h"
#include "staffdrawing.h"

#include <QPainter>

namespace onkai {

void PainterStaff::clear()
{
    painter_.save();
    // The paper goes down first because it would cover ink already painted, and before
    // antialiasing is switched on, a hint that the closing restore takes back from the caller's
    // painter.
    painter_.fillRect(QRectF(QPointF(0, 0), QSizeF(staffpicture::kSize)), QColor(kPaperColour));
    painter_.setRenderHint(QPainter::Antialiasing);
    paintStaffPicture(painter_);
    painter_.restore();
}

void PainterStaff::paint(const std::function<void(QPainter &)> &draw)
{
    painter_.save();
    draw(painter_);
    painter_.restore();
}

}  // namespace onkai
