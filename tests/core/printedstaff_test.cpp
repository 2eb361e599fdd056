// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The staff picture's printed ink made from a plan: a sign for each of the
// plan's fixed notes and rests at its place, a bar line after each bar, and
// no ink for a plan the picture cannot print.
#include "staffink.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

using namespace onkai;
using namespace onkai::staffpicture;

namespace {

// Two bars of 4/4: a printed A4, two eighth slots, a rest and a quarter
// slot; then a quarter slot, a printed A4 and a half slot. `first` is the
// first printed note's choice.
constexpr std::array<PhraseStep, 8> TwoBarSteps(int first)
{
    return {{
        fixedNote(480, first),
        slotNote(0, 240),
        slotNote(1, 240),
        rest(480),
        slotNote(2, 480),
        slotNote(3, 480),
        fixedNote(480, designed::kA4),
        slotNote(4, 960),
    }};
}
constexpr std::array<PhraseStep, 8> kWithHalf = TwoBarSteps(designed::kA4);
constexpr std::array<PlanBar, 2> kBars = {{{0, 0}, {5, 0}}};
constexpr std::array<PlanSlot, 5> kSlots = {
    {{1, 0, 100, 33}, {2, 0, 140, 33}, {4, 0, 200, 33}, {5, 1, 300, 33}, {7, 1, 400, 66}}};
constexpr std::array<SlotPair, 1> kPairs = {{{0, 1}}};
constexpr LessonPlan kTwoBars{{4, 4}, kBars, kWithHalf, kSlots, kPairs, 5, 8};

constexpr std::array<PrintedNote, 2> kNotes = {
    {{{200, 219}, {218, 219}}, {{700, 718}, {718, 718}}}};
constexpr std::array<PixelSpan, 1> kRests = {{{400, 416}}};
constexpr std::array<PixelSpan, 1> kBarLine = {{{600, 601}}};
constexpr StaffPrint kTwoBarsPrint{kNotes, kRests, kBarLine};

struct Bounds {
    double left = std::numeric_limits<double>::max();
    double top = std::numeric_limits<double>::max();
    double right = std::numeric_limits<double>::lowest();
    double bottom = std::numeric_limits<double>::lowest();
};

// The box of an outline as drawn, its curves followed in fine steps.
Bounds Drawn(const InkPath &path)
{
    constexpr int kSteps = 64;
    Bounds b;
    const auto take = [&b](PointF p) {
        b.left = std::min(b.left, p.x);
        b.right = std::max(b.right, p.x);
        b.top = std::min(b.top, p.y);
        b.bottom = std::max(b.bottom, p.y);
    };
    PointF from{};
    for (const PathSegment &s : path.segments) {
        if (s.kind == PathSegment::Kind::CubicTo) {
            for (int i = 1; i < kSteps; ++i) {
                const double u = static_cast<double>(i) / kSteps;
                const double v = 1 - u;
                const auto at = [&](double p0, double c1, double c2, double p3) {
                    return v * v * v * p0 + 3 * v * v * u * c1 + 3 * v * u * u * c2 +
                           u * u * u * p3;
                };
                take({at(from.x, s.c1.x, s.c2.x, s.to.x), at(from.y, s.c1.y, s.c2.y, s.to.y)});
            }
        }
        take(s.to);
        from = s.to;
    }
    return b;
}

// Whether the outline as drawn lies in the pixels of `box` and reaches
// within `slack` of each of its edges.
bool Fills(const InkPath &path, const PixelBox &box, double slack)
{
    const Bounds b = Drawn(path);
    const double left = box.x.first;
    const double right = box.x.last + 1;
    const double top = box.y.first;
    const double bottom = box.y.last + 1;
    const double eps = 1e-9;
    return b.left >= left - eps && b.right <= right + eps && b.top >= top - eps &&
           b.bottom <= bottom + eps && b.left - left <= slack && right - b.right <= slack &&
           b.top - top <= slack && bottom - b.bottom <= slack;
}

// How far inside its box's edges a curved sign's fine steps may stop.
constexpr double kSampled = 0.01;

}  // namespace

TEST_CASE("the printed staff's ink comes from the plan's signs, each at its place")
{
    REQUIRE(isConsistent(kTwoBars));
    REQUIRE(printsPlan(kTwoBars, kTwoBarsPrint));
    const std::vector<InkPath> ink = staffInk(kTwoBars, kTwoBarsPrint);
    // 5 lines, 1 bar line, the final thin and thick lines, the clef, two
    // digits, a head and a stem for each of 2 notes, 1 rest.
    REQUIRE(ink.size() == 5 + 1 + 2 + 1 + 2 + 2 * 2 + 1);

    const double top = kLineCentresY.front() - kLineThickness / 2;
    const double bottom = kLineCentresY.back() + kLineThickness / 2;
    const Bounds bar = Drawn(ink[5]);
    CHECK(bar.left == 600);
    CHECK(bar.right == 602);
    CHECK(bar.top == top);
    CHECK(bar.bottom == bottom);

    for (std::size_t n = 0; n < kNotes.size(); ++n) {
        CAPTURE(n);
        CHECK(Fills(ink[11 + 2 * n], {kNotes[n].head, kNoteHeadRows}, kSampled));
        const Bounds stem = Drawn(ink[12 + 2 * n]);
        CHECK(stem.left == kNotes[n].stem.first);
        CHECK(stem.right == kNotes[n].stem.last + 1);
        CHECK(stem.top == kStemTopY);
    }
    CHECK(Fills(ink[15], {kRests[0], kQuarterRestRows}, kSampled));
    // The digits are straight-sided: they fill their boxes exactly.
    CHECK(Fills(ink[9], {kTimeSignature.x, {kTimeSignature.y.first, kTimeSignatureUpperLastY}}, 0));
    CHECK(
        Fills(ink[10], {kTimeSignature.x, {kTimeSignatureLowerFirstY, kTimeSignature.y.last}}, 0));
    CHECK(ink[9].rule == FillRule::EvenOdd);
}

TEST_CASE("the designed staff prints its five notes and three rests at their places")
{
    const std::vector<InkPath> ink = staffInk();
    REQUIRE(ink.size() == 5 + 3 + 2 + 1 + 2 + 2 * 5 + 3);
    CHECK(Fills(ink[10], kTrebleClef, kSampled));
    for (std::size_t n = 0; n < kPrintedNotes.size(); ++n) {
        CAPTURE(n);
        CHECK(Fills(ink[13 + 2 * n], {kPrintedNotes[n].head, kNoteHeadRows}, kSampled));
    }
    for (std::size_t r = 0; r < kQuarterRests.size(); ++r) {
        CAPTURE(r);
        CHECK(Fills(ink[23 + r], {kQuarterRests[r], kQuarterRestRows}, kSampled));
    }
}

TEST_CASE("a plan the staff picture cannot print has no ink")
{
    static constexpr std::array<PhraseStep, 8> kD5 = TwoBarSteps(1);
    // Two bars of 3/4 with as many printed signs as kTwoBars.
    static constexpr std::array<PhraseStep, 6> kWaltz = {{
        fixedNote(480, designed::kA4),
        slotNote(0, 480),
        rest(480),
        slotNote(1, 480),
        slotNote(2, 480),
        fixedNote(480, designed::kA4),
    }};
    static constexpr std::array<PlanBar, 2> kWaltzBars = {{{0, 0}, {3, 0}}};
    static constexpr std::array<PlanSlot, 3> kWaltzSlots = {
        {{1, 0, 100, 33}, {3, 1, 200, 33}, {4, 1, 240, 33}}};
    static constexpr std::array<SlotPair, 0> kNoPairs{};
    static constexpr LessonPlan kOnD5{{4, 4}, kBars, kD5, kSlots, kPairs, 5, 8};
    static constexpr LessonPlan kThreeFour{{3, 4}, kWaltzBars, kWaltz, kWaltzSlots, kNoPairs, 3, 6};
    static_assert(isConsistent(kOnD5) && isConsistent(kThreeFour));
    static constexpr std::array<PrintedNote, 1> kOneNote = {{kNotes[0]}};
    struct Case {
        const char *what;
        LessonPlan plan;
        StaffPrint print;
    };
    const std::array<Case, 4> cases = {{
        {"a fixed note other than A4", kOnD5, kTwoBarsPrint},
        {"a meter of 3/4", kThreeFour, kTwoBarsPrint},
        {"a note without its place", kTwoBars, {kOneNote, kRests, kBarLine}},
        {"a bar line too many", kTwoBars, {kNotes, kRests, kBarLines}},
    }};
    for (const Case &c : cases) {
        CAPTURE(c.what);
        CHECK_FALSE(printsPlan(c.plan, c.print));
        CHECK(staffInk(c.plan, c.print).empty());
    }
}
