// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "painterstaff.h"

#include "picturetables.h"
#include "staffdrawing.h"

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

// The ellipse's parametric angle, which QPainterPath's arcs take, of the
// direction `angle` (radians, counter-clockwise on screen) from its centre.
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

}  // namespace

void PainterStaff::clear()
{
    painter_.save();
    painter_.fillRect(QRectF(QPointF(0, 0), QSizeF(staffpicture::kSize)), QColor(kPaperColour));
    painter_.setRenderHint(QPainter::Antialiasing);
    paintStaffPicture(painter_);
    painter_.restore();
}

void PainterStaff::setDrawWidth(int px)
{
    drawWidth_ = px < 1 ? 1 : px;
}

void PainterStaff::setFillStyle(FillStyle style)
{
    fillStyle_ = style;
}

void PainterStaff::setFillColor(Rgba colour)
{
    fillColour_ = QColor(colour.r, colour.g, colour.b, colour.a);
}

void PainterStaff::preparePen(Rgba colour)
{
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setPen(QPen(QColor(colour.r, colour.g, colour.b, colour.a), drawWidth_, Qt::SolidLine,
                         Qt::RoundCap, Qt::RoundJoin));
    painter_.setBrush(Qt::NoBrush);
}

void PainterStaff::line(float x1, float y1, float x2, float y2, Rgba colour)
{
    painter_.save();
    preparePen(colour);
    painter_.drawLine(toPicture(x1, y1), toPicture(x2, y2));
    painter_.restore();
}

void PainterStaff::circle(float cx, float cy, float radius, Rgba colour, float aspect)
{
    painter_.save();
    preparePen(colour);
    if (fillStyle_ == FillStyle::Solid)
        painter_.setBrush(fillColour_);
    const auto [rx, ry] = halfAxes(radius, aspect);
    painter_.drawEllipse(toPicture(cx, cy), rx, ry);
    painter_.restore();
}

void PainterStaff::arc(float cx, float cy, float radius, Rgba colour, float startAngle,
                       float endAngle, float aspect)
{
    const auto [rx, ry] = halfAxes(radius, aspect);
    const QPointF centre = toPicture(cx, cy);
    const QRectF bounds(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry);

    // A counter-clockwise span of directions is one of parametric angles
    // with the same winding, so only the ends need converting.
    const double span = counterClockwiseSpan(startAngle, endAngle);
    const double from = parametricAngle(startAngle, rx, ry);
    double sweep = span == 0 ? 0 : counterClockwiseSpan(from, parametricAngle(endAngle, rx, ry));
    if (span == 0 && startAngle != endAngle)
        sweep = kFullTurn;

    QPainterPath path;
    path.arcMoveTo(bounds, degrees(from));
    path.arcTo(bounds, degrees(from), degrees(sweep));
    painter_.save();
    preparePen(colour);
    painter_.drawPath(path);
    painter_.restore();
}

void PainterStaff::polygon(std::span<const StaffPoint> points, Rgba colour)
{
    if (points.size() < 3)
        return;
    QPolygonF outline;
    outline.reserve(qsizetype(points.size()));
    for (const StaffPoint &p : points)
        outline.append(toPicture(p.x, p.y));
    painter_.save();
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(QColor(colour.r, colour.g, colour.b, colour.a));
    painter_.drawPolygon(outline, Qt::WindingFill);
    painter_.restore();
}

}  // namespace onkai
