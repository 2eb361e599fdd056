// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "geometry.h"

#include <span>

namespace onkai {

// Picture pixels per staff unit on each axis. Staff point (x, y) lies at
// picture pixel (x * kStaffUnit.x, y * kStaffUnit.y), origin at the picture's
// top-left corner.
struct StaffUnitScale {
    double x;
    double y;
};
inline constexpr StaffUnitScale kStaffUnit{1.242496, 1.012502};

// A point in staff units.
struct StaffPoint {
    float x;
    float y;
};

// How closed figures (ellipses) are filled. Open figures are never filled.
enum class FillStyle {
    Solid,        // the interior takes the fill colour
    Transparent,  // the interior is left as it was
};

// The drawing operations the staff needs, in staff units (see kStaffUnit).
// Pen width, fill style and fill colour are state of the surface: each stays
// as it was last set, across Clear and across any number of drawings.
// Everything runs on the window thread; no operation can fail. Colours are
// plain 8-bit RGBA.
class StaffSurface {
public:
    virtual ~StaffSurface() = default;

    // Erases everything drawn and shows the bare background again.
    virtual void clear() = 0;

    // Pen width in whole picture pixels, whatever the units.
    virtual void setDrawWidth(int px) = 0;

    virtual void setFillStyle(FillStyle style) = 0;
    virtual void setFillColor(Rgba colour) = 0;

    // A straight line between two absolute points, with the current pen.
    virtual void line(float x1, float y1, float x2, float y2, Rgba colour) = 0;

    // A whole ellipse centred on (cx, cy), outlined in `colour` with the current
    // pen and filled with the fill settings. `radius` is converted to pixels
    // with the horizontal scale whatever the aspect (height / width): below 1
    // it is the horizontal half-axis and the vertical one is aspect times it;
    // above 1 it is the vertical half-axis and the horizontal one is radius /
    // aspect.
    virtual void circle(float cx, float cy, float radius, Rgba colour, float aspect) = 0;

    // An open arc of the ellipse that Circle would draw, never filled. Angles
    // are in radians from the direction to the right, growing counter-clockwise
    // as seen on screen; the arc runs counter-clockwise from start to end.
    // Ends a whole number of turns apart give the whole ellipse, equal ends
    // at most a dot.
    virtual void arc(float cx, float cy, float radius, Rgba colour, float startAngle,
                     float endAngle, float aspect) = 0;

    // A closed polygon through `points` (the last joined back to the first),
    // its inside by the non-zero winding rule filled with `colour`, edges
    // anti-aliased. No outline: the pen and the fill settings play no part.
    // Fewer than three points draw nothing.
    virtual void polygon(std::span<const StaffPoint> points, Rgba colour) = 0;
};

}  // namespace onkai
