// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "geometry.h"
#include "lessonplan.h"
#include "scale.h"

#include <array>
#include <span>
#include <vector>

// The staff picture's printed ink, made from a lesson's plan: the five
// lines, the bar lines and the final double bar, the treble clef, the time
// signature and the plan's fixed notes and rests, as outlines of plain path
// segments that any painter (the desktop's QPainter, the web page's canvas)
// fills as they are.

namespace onkai {

// One piece of an outline. MoveTo begins a figure at `to`; LineTo runs
// straight from the last point to `to`; CubicTo curves there, pulled by the
// control points c1 then c2.
struct PathSegment {
    enum class Kind { MoveTo, LineTo, CubicTo };
    Kind kind;
    PointF to;
    PointF c1{};
    PointF c2{};
};

// Which points an outline fills: those it winds round at all (NonZero), or
// those it winds round an odd number of times (EvenOdd), so that a counter
// drawn inside a figure is a hole.
enum class FillRule { NonZero, EvenOdd };

// An outline to be filled in the ink colour.
struct InkPath {
    FillRule rule = FillRule::EvenOdd;
    std::vector<PathSegment> segments;
};

// A sign's outline in a design frame of its own, with its bounding box there
// (which takes in the curves themselves, not their control points).
struct ShapeOutline {
    FillRule rule;
    std::span<const PathSegment> segments;
    RectF bounds;
};

// The signs the staff picture prints, written by tools/staffshapes from
// their pen strokes (core/staffshapes.cpp).
namespace staffshapes {
extern const ShapeOutline kTrebleClef;
extern const ShapeOutline kQuarterRest;
extern const ShapeOutline kDigitFour;  // even-odd: its open counter is a hole
extern const ShapeOutline kNoteHead;   // a filled oval, tilted up to the right
}  // namespace staffshapes

// `outline` moved and stretched so that its bounding box is `box`.
InkPath fittedInto(const ShapeOutline &outline, const RectF &box);

// The rectangle `box` as an outline: from its top-left corner round to the
// right, down, left and back up.
InkPath rectangleOutline(const RectF &box);

// The staff picture's geometry. Coordinates are pixels of the 1x picture,
// origin at its top-left pixel, x to the right and y downward; a high-DPI
// picture has the same geometry at twice the scale.
namespace staffpicture {

inline constexpr Size kPictureSize{1390, 250};
inline constexpr Rgba kPaper{255, 255, 255, 255};
inline constexpr Rgba kInk{0, 0, 0, 255};

// Centres of the five staff lines, top (F5) to bottom (E4), 16.1 px apart.
inline constexpr std::array<double, 5> kLineCentresY = staffline::kCentresPx;
inline constexpr double kLineThickness = staffline::kThicknessPx;
inline constexpr int kLinesFirstX = 23;  // the lines run from here to the final bar line's end

inline constexpr PixelBox kTrebleClef{{41, 81}, {72, 181}};
// The two digits of the time signature share its box; the upper one stands
// above the middle staff line, the lower one below it.
inline constexpr PixelBox kTimeSignature{{93, 115}, {94, 153}};
inline constexpr int kTimeSignatureUpperLastY = 122;
inline constexpr int kTimeSignatureLowerFirstY = 126;

// Bar lines at the ends of bars 1, 2 and 3, each from the top staff line's
// upper edge to the bottom line's lower edge.
inline constexpr std::array<PixelSpan, 3> kBarLines{{{361, 362}, {623, 625}, {989, 991}}};
inline constexpr PixelSpan kFinalThinLine{1353, 1355};
inline constexpr PixelSpan kFinalThickLine{1362, 1369};

// The printed A4 quarter notes: a head in the space between the G4 and B4
// lines and a stem rising from the head's right edge.
struct PrintedNote {
    PixelSpan head;
    PixelSpan stem;
};
inline constexpr std::array<PrintedNote, 5> kPrintedNotes{{
    {{136, 154}, {154, 154}},     // bar 1, before the open space
    {{260, 279}, {278, 278}},     // bar 1, after it
    {{388, 406}, {406, 406}},     // bar 2, before the open space
    {{522, 541}, {540, 541}},     // bar 2, after it
    {{1250, 1269}, {1268, 1269}}  // bar 4, after the open space
}};
inline constexpr PixelSpan kNoteHeadRows{123, 140};
// The stem's top end falls across rows 75 and 76; it runs down to the head's centre.
inline constexpr double kStemTopY = 75.5;
inline constexpr int kStemTopRow = static_cast<int>(kStemTopY);

inline constexpr std::array<PixelSpan, 3> kQuarterRests{{{310, 326}, {573, 589}, {1308, 1323}}};
inline constexpr PixelSpan kQuarterRestRows{97, 145};

// The stretches of each bar left for the user's notes: nothing but the staff
// lines is printed there.
inline constexpr std::array<PixelSpan, 4> kOpenSpaces{
    {{155, 259}, {407, 521}, {626, 988}, {992, 1249}}};

// Where a plan's printed signs stand on the picture: a place for each fixed
// note and each rest, in the plan's order, and a bar line after each bar
// but the last, which ends in the final double bar.
struct StaffPrint {
    std::span<const PrintedNote> notes;
    std::span<const PixelSpan> rests;
    std::span<const PixelSpan> barLines;
};
inline constexpr StaffPrint kDesignedPrint{kPrintedNotes, kQuarterRests, kBarLines};

// The fixed notes' heads stand on the A4 space; the time signature's digits
// are drawn as 4.
inline constexpr int kPrintedChoice = designed::kA4;
inline constexpr int kPrintedDigit = 4;

// Whether `print` has a place for each of the plan's signs and none left
// over, and the staff picture can print them: fixed notes on A4 only, and a
// meter whose two numbers are digits it draws.
constexpr bool printsPlan(const LessonPlan &plan, const StaffPrint &print)
{
    if (plan.meter.beatsPerBar != kPrintedDigit || plan.meter.beatUnit != kPrintedDigit)
        return false;
    for (const PhraseStep &step : plan.steps) {
        if (step.kind == PhraseStep::Kind::FixedNote && step.choice != kPrintedChoice)
            return false;
    }
    return stepCountOf(plan, PhraseStep::Kind::FixedNote) == static_cast<int>(print.notes.size()) &&
           stepCountOf(plan, PhraseStep::Kind::Rest) == static_cast<int>(print.rests.size()) &&
           plan.bars.size() == print.barLines.size() + 1;
}
static_assert(printsPlan(kDesignedLesson, kDesignedPrint));

}  // namespace staffpicture

// The staff picture's ink for `plan`, its signs at the places of `print`,
// in picture pixels: the staff lines, the bar lines, the final thin and
// thick lines, the clef, the time signature's upper and lower digit, then
// each fixed note's head and stem and each rest in the plan's order, to be
// filled in that order. Empty when printsPlan(plan, print) is false.
std::vector<InkPath> staffInk(const LessonPlan &plan = kDesignedLesson,
                              const staffpicture::StaffPrint &print = staffpicture::kDesignedPrint);

}  // namespace onkai
