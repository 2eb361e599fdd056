// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "paintedstaff.h"

class QPainter;

namespace onkai {

// The staff drawn straight onto a painter, as paths of its device: on a PDF
// writer or a printer every stem, head, beam and flag stays a vector shape.
//
// The painter's transform maps picture pixels (staffpicture::kSize, origin at
// the picture's top-left corner) onto the staff's place, so staff units and
// pen widths come out as on the window's picture, scaled. Figures are drawn
// anti-aliased with the pen centred on the path, round caps and joins, as on
// the window's canvas. clear() cannot take ink off a page: it covers the
// picture's rectangle with white paper and paints the staff picture's own ink
// (paintStaffPicture) again, which on a page is where drawing starts.
//
// The painter is borrowed: it must be active for as long as the surface is
// used, and each operation leaves its pen, brush and transform as they were.
// Start state: pen width 3, fill colour white, fill style transparent.
class PainterStaff final : public PaintedStaff {
public:
    explicit PainterStaff(QPainter &painter) : painter_(painter) {}

    void clear() override;

protected:
    void paint(const std::function<void(QPainter &)> &draw) override;

private:
    QPainter &painter_;
};

}  // namespace onkai
