// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace onkai {

// Plain geometry and colour types of the core, in whatever unit the user of a
// value says (window pixels for the layout, picture pixels for pictures).
struct Point {
    int x = 0;
    int y = 0;
    friend constexpr bool operator==(const Point &, const Point &) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(const Size &, const Size &) = default;
};

// A rectangle by its top-left corner and size; right() and bottom() are the
// last column and row inside it, as a window system counts them.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    constexpr Point topLeft() const { return {x, y}; }
    constexpr Size size() const { return {width, height}; }
    constexpr int right() const { return x + width - 1; }
    constexpr int bottom() const { return y + height - 1; }
    constexpr bool contains(const Rect &other) const
    {
        return other.x >= x && other.y >= y && other.right() <= right() &&
               other.bottom() <= bottom();
    }
    friend constexpr bool operator==(const Rect &, const Rect &) = default;
};

// A point and a rectangle with fractional coordinates, in whatever unit the
// user of a value says (picture pixels, millimetres on paper).
struct PointF {
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(const PointF &, const PointF &) = default;
};

struct RectF {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend constexpr bool operator==(const RectF &, const RectF &) = default;
};

// An inclusive run of pixel columns or rows: `first` and `last` both carry ink.
struct PixelSpan {
    int first;
    int last;
    constexpr int length() const { return last - first + 1; }
    constexpr bool contains(int v) const { return v >= first && v <= last; }
};

// An inclusive box of pixels.
struct PixelBox {
    PixelSpan x;
    PixelSpan y;
};

// An 8-bit sRGB colour with alpha (255 opaque).
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend constexpr bool operator==(const Rgba &, const Rgba &) = default;
};

// A colour of the design, or none where the system's own colour is meant
// (its button face, its text colour).
struct DesignColour {
    bool system = true;
    Rgba rgba{};
    static constexpr DesignColour own(std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        return {false, {r, g, b, 255}};
    }
    static constexpr DesignColour System() { return {}; }
};

}  // namespace onkai
