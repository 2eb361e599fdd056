// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Test-only: prints the staff drawing calls the desktop's DrawScore makes for
// a melody, as JSON, so the page's staff canvas can be checked against the
// desktop's own drawing of the same melody (onkai --export OUT.png).
//   onkai-pagestaffcalls SCALE S1 ... S14
// SCALE is a scale id (minyo, miyakobushi, ritsu, ryukyu); S1..S14 the
// melody's slots (0 none, 1 to 6 the grid's rows from the top). Prints
// {"calls": [[name, args...], ...]} with the surface's method names;
// colours as [r, g, b, a].
#include "../../core/drawscore.h"
#include "../../core/layout.h"
#include "../../core/lessonoptions.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace onkai;

class RecordingSurface : public StaffSurface {
public:
    void clear() override { Add("\"clear\""); }
    void setDrawWidth(int px) override { Add("\"setDrawWidth\", " + std::to_string(px)); }
    void setFillStyle(FillStyle style) override
    {
        Add(std::string("\"setFillStyle\", ") +
            (style == FillStyle::Solid ? "\"solid\"" : "\"transparent\""));
    }
    void setFillColor(Rgba colour) override { Add("\"setFillColor\", " + Colour(colour)); }
    void line(float x1, float y1, float x2, float y2, Rgba colour) override
    {
        Add("\"line\", " + number(x1) + ", " + number(y1) + ", " + number(x2) + ", " + number(y2) +
            ", " + Colour(colour));
    }
    void circle(float cx, float cy, float radius, Rgba colour, float aspect) override
    {
        Add("\"circle\", " + number(cx) + ", " + number(cy) + ", " + number(radius) + ", " +
            Colour(colour) + ", " + number(aspect));
    }
    void arc(float cx, float cy, float radius, Rgba colour, float startAngle, float endAngle,
             float aspect) override
    {
        Add("\"arc\", " + number(cx) + ", " + number(cy) + ", " + number(radius) + ", " +
            Colour(colour) + ", " + number(startAngle) + ", " + number(endAngle) + ", " +
            number(aspect));
    }

    void polygon(std::span<const StaffPoint> points, Rgba colour) override
    {
        std::string xy;
        for (const StaffPoint &p : points)
            xy += (xy.empty() ? "" : ", ") + number(p.x) + ", " + number(p.y);
        Add("\"polygon\", [" + xy + "], " + Colour(colour));
    }

    const std::string &json() const { return json_; }

private:
    // Enough digits that the float reads back as the same float.
    static std::string number(float v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
        return text;
    }
    static std::string Colour(const Rgba &c)
    {
        return "[" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
               ", " + std::to_string(c.a) + "]";
    }
    void Add(const std::string &call)
    {
        json_ += json_.empty() ? "[" : ", [";
        json_ += call + "]";
    }

    std::string json_;
};

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 2 + kSlotCount) {
        std::fprintf(stderr, "usage: onkai-pagestaffcalls SCALE S1 ... S%d\n", kSlotCount);
        return 2;
    }
    const std::optional<ScaleId> scale = scaleIdFromName(argv[1]);
    if (!scale) {
        std::fprintf(stderr, "onkai-pagestaffcalls: no scale %s\n", argv[1]);
        return 2;
    }
    MelodyModel model;
    for (int slot = 0; slot < kSlotCount; ++slot)
        model.SlotChoice.at(static_cast<size_t>(slot)) = std::atoi(argv[2 + slot]);
    RecordingSurface surface;
    // The left edges of the grid's columns in design pixels, as the window
    // gives them.
    DrawScore(
        model, [](int slot) { return layout::kSlotX.at(static_cast<size_t>(slot)); }, surface,
        *scale);
    std::printf("{\"calls\": [%s]}\n", surface.json().c_str());
    return 0;
}
