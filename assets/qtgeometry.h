// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "geometry.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>

#include <string_view>

namespace onkai {

// The core's plain values as Qt's types, at the edge between the two.
constexpr QPoint toQPoint(Point p)
{
    return {p.x, p.y};
}
constexpr QSize toQSize(Size s)
{
    return {s.width, s.height};
}
constexpr QRect toQRect(const Rect &r)
{
    return {r.x, r.y, r.width, r.height};
}
constexpr QColor toQColor(Rgba c)
{
    return QColor(c.r, c.g, c.b, c.a);
}
// Invalid for the system's own colour, which a widget then takes from its palette.
constexpr QColor toQColor(const DesignColour &c)
{
    return c.system ? QColor() : toQColor(c.rgba);
}
inline Rgba toRgba(const QColor &c)
{
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}
inline QRgb toQRgb(Rgba c)
{
    return qRgba(c.r, c.g, c.b, c.a);
}
inline QString toQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace onkai
