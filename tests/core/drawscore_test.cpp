// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// What DrawScore asks of its surface, recorded call by call with every
// argument in the precision it arrives in. How a surface paints those calls
// is each edition's own (the desktop's canvas has its pixel tests).
#include "drawscore.h"
#include "waltzplan.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

using namespace onkai;
using namespace onkai::test;

namespace {

// Left edges, in window pixels, of grid buttons 0, 6, ..., 78 in the window.
constexpr std::array<int, kSlotCount> kLeftEdges = {184, 216, 456, 488,  696,  768,  800,
                                                    840, 912, 944, 1080, 1112, 1152, 1184};

int LeftEdge(int slot)
{
    return kLeftEdges.at(static_cast<size_t>(slot));
}

constexpr int kA4 = 2;  // rows
constexpr int kD5 = 0;
constexpr int kD4 = 5;

MelodyModel ModelWith(std::initializer_list<std::pair<int, int>> slotRows)
{
    MelodyModel model;
    for (const auto &[slot, row] : slotRows)
        model.SlotChoice.at(static_cast<size_t>(slot)) = row + 1;
    return model;
}

// A mix of every row over all 14 slots.
MelodyModel FullMelody()
{
    constexpr std::array<int, kSlotCount> kRows = {0, 5, 2, 2, 1, 3, 4, 2, 5, 0, 1, 1, 3, 4};
    MelodyModel model;
    for (int s = 0; s < kSlotCount; ++s)
        model.SlotChoice.at(static_cast<size_t>(s)) = kRows.at(static_cast<size_t>(s)) + 1;
    return model;
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, " %.9g", value);
    return text;
}

std::string Colour(Rgba c)
{
    char text[16];
    std::snprintf(text, sizeof text, " #%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// The text of a call, from literals as the drawing must hand them over.
std::string Op(const char *op, std::initializer_list<float> args)
{
    std::string text = op;
    for (float a : args)
        text += number(double(a));
    return text + Colour({0, 0, 0, 255});
}

std::string Width(int px)
{
    return "width " + std::to_string(px);
}

class RecordingSurface final : public StaffSurface {
public:
    std::vector<std::string> ops;
    std::vector<double> arcEnds;

    void clear() override { ops.push_back("clear"); }
    void setDrawWidth(int px) override { ops.push_back(Width(px)); }
    void setFillStyle(FillStyle style) override
    {
        ops.push_back(style == FillStyle::Solid ? "fillStyle solid" : "fillStyle transparent");
    }
    void setFillColor(Rgba colour) override { ops.push_back("fillColor" + Colour(colour)); }
    void line(float x1, float y1, float x2, float y2, Rgba colour) override
    {
        ops.push_back(Text("line", {x1, y1, x2, y2}, colour));
    }
    void circle(float cx, float cy, float radius, Rgba colour, float aspect) override
    {
        ops.push_back(Text("circle", {cx, cy, radius, aspect}, colour));
    }
    void arc(float cx, float cy, float radius, Rgba colour, float startAngle, float endAngle,
             float aspect) override
    {
        ops.push_back(Text("arc", {cx, cy, radius, startAngle, endAngle, aspect}, colour));
        arcEnds.push_back(double(endAngle));
    }
    void polygon(std::span<const StaffPoint> points, Rgba colour) override
    {
        std::string text = "polygon";
        for (const StaffPoint &p : points)
            text += number(double(p.x)) + number(double(p.y));
        ops.push_back(text + Colour(colour));
    }

private:
    static std::string Text(const char *op, std::initializer_list<float> args, Rgba colour)
    {
        std::string text = op;
        for (float a : args)
            text += number(double(a));
        return text + Colour(colour);
    }
};

}  // namespace

TEST_CASE("the staff's calls in order: heads and stems, then beams and flags")
{
    const MelodyModel model =
        ModelWith({{0, kD5}, {1, kD4}, {3, kA4}, {4, 1}, {5, 3}, {7, 4}, {10, kA4}, {11, kA4}});
    RecordingSurface surface;
    DrawScore(model, LeftEdge, surface);

    const std::vector<std::string> expected = {
        "clear",
        Width(3),
        "fillStyle solid",
        "fillColor #000000",
        Op("line", {167.2f, 52, 167.2f, 107}),
        Op("circle", {159.2f, 107, 8, 0.7f}),
        Op("line", {192.8f, 107, 192.8f, 162}),
        Op("circle", {184.8f, 162, 8, 0.7f}),
        Op("line", {405.4f, 75, 405.4f, 130}),
        Op("circle", {397.4f, 130, 8, 0.7f}),
        Op("line", {556.8f, 60, 556.8f, 115}),
        Op("circle", {548.8f, 115, 8, 0.7f}),
        Op("line", {614.4f, 84, 614.4f, 139}),
        Op("circle", {606.4f, 139, 8, 0.7f}),
        Op("line", {672, 99, 672, 154}),
        Op("circle", {664, 154, 8, 0.7f}),
        Op("line", {864, 75, 864, 130}),
        Op("circle", {856, 130, 8, 0.7f}),
        Op("line", {889.6f, 75, 889.6f, 130}),
        Op("circle", {881.6f, 130, 8, 0.7f}),
        Width(8),
        Op("line", {169.2f, 55, 190.8f, 110}),
        Width(5),
        Op("arc", {407.4f, 123, 35, 0, 1.57f, 4}),
        Width(5),
        Op("arc", {616.4f, 132, 35, 0, 1.57f, 4}),
        Width(8),
        Op("line", {866, 78, 887.6f, 78}),
    };
    CHECK(surface.ops == expected);
    // The flag's end angle is 282.6 / 180 handed over in single precision.
    for (double end : surface.arcEnds)
        CHECK(end == 1.5700000524520874);
}

TEST_CASE("the anchors follow the grid columns' left edges as read")
{
    RecordingSurface surface;
    DrawScore(
        ModelWith({{0, kA4}, {12, kA4}}), [](int slot) { return LeftEdge(slot) + 10; }, surface);
    const auto has = [&](const std::string &op) {
        return std::find(surface.ops.begin(), surface.ops.end(), op) != surface.ops.end();
    };
    CHECK(has(Op("line", {175.2f, 75, 175.2f, 130})));
    CHECK(has(Op("line", {929.6f, 75, 929.6f, 130})));
}

TEST_CASE("nothing chosen: the staff is only cleared")
{
    RecordingSurface surface;
    DrawScore(MelodyModel{}, LeftEdge, surface);
    CHECK(surface.ops ==
          std::vector<std::string>{"clear", Width(3), "fillStyle solid", "fillColor #000000"});
}

TEST_CASE("accidentals leave the pen as the notes had it")
{
    // The signs are filled shapes drawn between the heads and the beams,
    // with no pen of their own; what follows is drawn as before.
    RecordingSurface surface;
    DrawScore(ModelWith({{4, 1}, {5, 4}}), LeftEdge, surface, ScaleId::Ryukyu);
    const std::vector<std::string> &ops = surface.ops;
    const auto isPolygon = [](const std::string &op) { return op.rfind("polygon", 0) == 0; };
    // Slot 4's head, its sharp (two strokes, two bars), slot 5's stem.
    const auto firstSign = std::find_if(ops.begin(), ops.end(), isPolygon);
    REQUIRE(firstSign != ops.end());
    CHECK((firstSign - 1)->rfind("circle", 0) == 0);
    CHECK(std::all_of(firstSign, firstSign + 4, isPolygon));
    CHECK((firstSign + 4)->rfind("line", 0) == 0);
    CHECK(std::count_if(ops.begin(), ops.end(), isPolygon) == 8);
    CHECK(std::count(ops.begin(), ops.end(), Width(staff::kNoteWidth)) == 1);
    // Slot 5's flag still comes last, with its own pen.
    CHECK(ops.at(ops.size() - 2) == Width(staff::kFlagWidth));
    CHECK(ops.back().rfind("arc", 0) == 0);

    // The lesson's own scale asks for exactly what it always did.
    RecordingSurface plain;
    RecordingSurface minyo;
    DrawScore(FullMelody(), LeftEdge, plain);
    DrawScore(FullMelody(), LeftEdge, minyo, ScaleId::Minyo);
    CHECK(minyo.ops == plain.ops);
    CHECK(std::count_if(plain.ops.begin(), plain.ops.end(), isPolygon) == 0);
}

namespace {

// The waltz (waltzplan.h): slot 0 a half note in bar 1, shifted 10 units
// right; slots 1 and 2 an eighth pair in bar 2, unshifted.

int WaltzLeftEdge(int slot)
{
    return kWaltz.pupilSlots[static_cast<size_t>(slot)].gridX;
}

constexpr int kC5 = 1;  // rows
constexpr int kE4 = 4;

}  // namespace

TEST_CASE("another lesson's staff: its slots, its bars' shifts and its pairs")
{
    // Slots 0 and 1 stand at 0.8 of their columns' left edges (100, 200),
    // slot 0 moved by its bar's 10; slot 1 opens the plan's only pair.
    const std::vector<std::string> heads = {
        "clear",
        Width(3),
        "fillStyle solid",
        "fillColor #000000",
        Op("line", {90, 60, 90, 115}),
        Op("circle", {82, 115, 8, 0.7f}),
        Op("line", {160, 99, 160, 154}),
        Op("circle", {152, 154, 8, 0.7f}),
    };
    const auto with = [&heads](std::vector<std::string> more) {
        std::vector<std::string> ops = heads;
        ops.insert(ops.end(), more.begin(), more.end());
        return ops;
    };
    const struct {
        const char *what;
        std::array<int, 3> choices;
        std::vector<std::string> expected;
    } cases[] = {
        // The designed lesson would beam slots 0 and 1 here.
        {"the pair's first alone takes a flag",
         {kC5 + 1, kE4 + 1, 0},
         with({Width(5), Op("arc", {162, 147, 35, 0, 1.57f, 4})})},
        {"a full pair is beamed, both ends at the first slot's shift",
         {kC5 + 1, kE4 + 1, kA4 + 1},
         with({Op("line", {192, 75, 192, 130}), Op("circle", {184, 130, 8, 0.7f}), Width(8),
               Op("line", {162, 102, 190, 78})})},
    };
    for (const auto &c : cases) {
        CAPTURE(c.what);
        RecordingSurface surface;
        DrawScore(c.choices, WaltzLeftEdge, surface, ScaleId::Minyo, kWaltz);
        CHECK(surface.ops == c.expected);
    }
}

TEST_CASE("another lesson's staff reads only its own slots' choices")
{
    // Slot 5 lies beyond the plan's three; in the Ryukyu scale its row would
    // carry a sharp.
    MelodyModel model = ModelWith({{5, 1}});
    RecordingSurface surface;
    DrawScore(model, WaltzLeftEdge, surface, ScaleId::Ryukyu, kWaltz);
    CHECK(surface.ops ==
          std::vector<std::string>{"clear", Width(3), "fillStyle solid", "fillColor #000000"});

    // Too few choices for the plan: refused before the staff is touched.
    const std::array<int, 2> short2 = {1, 1};
    RecordingSurface untouched;
    CHECK_THROWS_AS(DrawScore(short2, WaltzLeftEdge, untouched, ScaleId::Minyo, kWaltz),
                    std::out_of_range);
    CHECK(untouched.ops.empty());
}
