// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>

#include <functional>

#include "staffsurface.h"

class QPainter;

namespace onkai {

// The figures of a staff surface painted with QPainter, shared by the
// window's picture and the printed page: staff units are mapped to picture
// pixels (kStaffUnit), and every figure is anti-aliased with the pen centred
// on the path and round caps and joins. Ellipses and arcs follow the surface's
// geometry: the radius is in x units whatever the aspect, angles are radians
// counter-clockwise on screen.
//
// A subclass says where the painting goes (paint()) and what clear() does.
// Start state: pen width 3, fill colour white, fill style transparent.
class PaintedStaff : public StaffSurface {
public:
    void setDrawWidth(int px) override;  // widths below 1 are taken as 1
    void setFillStyle(FillStyle style) override;
    void setFillColor(Rgba colour) override;
    void line(float x1, float y1, float x2, float y2, Rgba colour) override;
    void circle(float cx, float cy, float radius, Rgba colour, float aspect) override;
    void arc(float cx, float cy, float radius, Rgba colour, float startAngle, float endAngle,
             float aspect) override;
    void polygon(std::span<const StaffPoint> points, Rgba colour) override;

    int drawWidth() const { return drawWidth_; }
    FillStyle fillStyle() const { return fillStyle_; }
    QColor fillColor() const { return fillColour_; }

protected:
    // Calls `draw` with a painter in picture pixels whose pen, brush and hints
    // it may change for this one figure; the subclass restores or discards
    // them afterwards. It may also not call it at all (nothing to draw on).
    virtual void paint(const std::function<void(QPainter &)> &draw) = 0;

private:
    int drawWidth_ = 3;
    FillStyle fillStyle_ = FillStyle::Transparent;
    QColor fillColour_ = Qt::white;
};

}  // namespace onkai
