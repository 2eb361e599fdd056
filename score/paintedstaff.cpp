// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "paintedstaff.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <cmath>
#include <numbers>
#include <utility>

namespace onkai {

namespace {

constexpr double kFullTurn = 2 * std::numbers::pi;

QPointF toPicture(float x, float y)
{
    return {kStaffUnit.x * double(x), kStaffUnit.y * double(y)};
}

QColor toColour(Rgba rgba)
{
    return QColor(rgba.r, rgba.g, rgba.b, rgba.a);
}

// Half-axes in picture pixels of the ellipse that circle() and arc() describe.
std::pair<double, double> halfAxes(float radius, float aspect)
{
    const double r = kStaffUnit.x * double(radius);
    if (aspect > 1.0f)
        return {r / double(aspect), r};
    if (aspect < 1.0f)
        return {r, r * double(aspect)};
    return {r, r};
}

// Where a direction at `angle` (radians, counter-clockwise on screen) from the
// centre meets an ellipse with half-axes rx, ry, expressed as the ellipse's
// parametric angle, which is what QPainterPath's arcs take.
double parametricAngle(double angle, double rx, double ry)
{
    return std::atan2(rx * std::sin(angle), ry * std::cos(angle));
}

double counterClockwiseSpan(double from, double to)
{
    double span = std::fmod(to - from, kFullTurn);
    if (span < 0)
        span += kFullTurn;
    return span;
}

double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

// Anti-aliased, a pen `width` picture pixels wide centred on the path, round
// caps and joins, no fill.
void preparePainter(QPainter &painter, int width, Rgba rgba)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(toColour(rgba), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
}

}  // namespace

void PaintedStaff::setDrawWidth(int px)
{
    drawWidth_ = px < 1 ? 1 : px;
}

void PaintedStaff::setFillStyle(FillStyle style)
{
    fillStyle_ = style;
}

void PaintedStaff::setFillColor(Rgba colour)
{
    fillColour_ = toColour(colour);
}

void PaintedStaff::line(float x1, float y1, float x2, float y2, Rgba colour)
{
    paint([&](QPainter &painter) {
        preparePainter(painter, drawWidth_, colour);
        painter.drawLine(toPicture(x1, y1), toPicture(x2, y2));
    });
}

void PaintedStaff::circle(float cx, float cy, float radius, Rgba colour, float aspect)
{
    paint([&](QPainter &painter) {
        preparePainter(painter, drawWidth_, colour);
        if (fillStyle_ == FillStyle::Solid)
            painter.setBrush(fillColour_);
        const auto [rx, ry] = halfAxes(radius, aspect);
        painter.drawEllipse(toPicture(cx, cy), rx, ry);
    });
}

void PaintedStaff::arc(float cx, float cy, float radius, Rgba colour, float startAngle,
                       float endAngle, float aspect)
{
    const auto [rx, ry] = halfAxes(radius, aspect);
    const QPointF centre = toPicture(cx, cy);
    const QRectF bounds(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry);

    // A counter-clockwise span in directions maps onto one in parametric
    // angles of the same winding, so only the ends need converting.
    const double span = counterClockwiseSpan(startAngle, endAngle);
    const double from = parametricAngle(startAngle, rx, ry);
    double sweep = span == 0 ? 0 : counterClockwiseSpan(from, parametricAngle(endAngle, rx, ry));
    if (span == 0 && startAngle != endAngle)
        sweep = kFullTurn;

    QPainterPath path;
    path.arcMoveTo(bounds, degrees(from));
    path.arcTo(bounds, degrees(from), degrees(sweep));
    paint([&](QPainter &painter) {
        preparePainter(painter, drawWidth_, colour);
        painter.drawPath(path);
    });
}

void PaintedStaff::polygon(std::span<const StaffPoint> points, Rgba colour)
{
    if (points.size() < 3)
        return;
    QPolygonF outline;
    outline.reserve(qsizetype(points.size()));
    for (const StaffPoint &p : points)
        outline.append(toPicture(p.x, p.y));
    paint([&](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(toColour(colour));
        painter.drawPolygon(outline, Qt::WindingFill);
    });
}

}  // namespace onkai
