// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "geometry.h"

#include <QColor>
#include <QRgb>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <string_view>

namespace onkai {

// The core's plain values as Qt's types, at the edge between the two.
constexpr QPoint ToQPoint(Point p)
{
    return {p.x, p.y};
}
constexpr QSize ToQSize(Size s)
{
    return {s.width, s.height};
}
constexpr QRect ToQRect(const Rect &r)
{
    return {r.x, r.y, r.width, r.height};
}
constexpr QColor ToQColor(Rgba c)
{
    return QColor(c.r, c.g, c.b, c.a);
}
// Invalid for the system's own colour, which a widget then takes from its palette.
constexpr QColor ToQColor(const DesignColour &c)
{
    return c.system ? QColor() : ToQColor(c.rgba);
}
inline Rgba ToRgba(const QColor &c)
{
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}
inline QRgb ToQRgb(Rgba c)
{
    return qRgba(c.r, c.g, c.b, c.a);
}
inline QString ToQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace onkai
