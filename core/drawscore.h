// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonplan.h"
#include "melodymodel.h"
#include "staffsurface.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>

namespace onkai {

// Where the user's notes go on the staff picture. Positions are in staff
// units (see kStaffUnit), pen widths in picture pixels.
namespace staff {

constexpr double kUnitsPerWindowPx = 0.8;  // anchor units per window pixel of a column's left edge

// Moves the notes of a slot right by its bar's noteShift in `plan` (in the
// designed lesson: within the open space of bars 1 and 2, none in bars 3
// and 4). A slot outside the plan throws std::out_of_range.
constexpr double SlotShiftX(int slot, const LessonPlan &plan = kDesignedLesson)
{
    if (slot < 0 || static_cast<std::size_t>(slot) >= plan.pupilSlots.size())
        throw std::out_of_range("no such slot");
    return plan.bars[static_cast<std::size_t>(plan.pupilSlots[static_cast<std::size_t>(slot)].bar)]
        .noteShift;
}

// Note height by SlotChoice value (row + 1), from the scale's table. Value 0,
// "no pitch", is never drawn; it has height 0. Other values outside 0 to 6
// throw std::out_of_range.
constexpr double StaffY(ScaleId scale, int choice)
{
    return choice == 0 ? 0 : rowOf(scale, choice - 1).staffY;
}
constexpr double StaffY(int choice)
{
    return StaffY(ScaleId::Minyo, choice);
}

// The x of slot `slot`'s stem in `plan`, from the left edge in window pixels
// of its grid column.
constexpr double SlotAnchorX(int leftEdgePx, int slot, const LessonPlan &plan = kDesignedLesson)
{
    return kUnitsPerWindowPx * leftEdgePx + SlotShiftX(slot, plan);
}

// The parts of a note, relative to its anchor x and its StaffY.
constexpr double kStemTopDy = 42;   // stem top below StaffY
constexpr double kStemFootDy = 97;  // stem foot and head centre below StaffY
constexpr double kHeadDx = -8;      // head centre left of the stem
constexpr double kHeadRadius = 8;
constexpr double kHeadAspect = 0.7;  // a head is wider than tall
constexpr double kBeamDy = 45;       // beam ends below StaffY
constexpr double kBeamInset = 2;     // beam ends inside their stems
constexpr double kFlagDx = 2;        // flag centre right of the stem
constexpr double kFlagDy = 90;       // flag centre below StaffY
constexpr double kFlagRadius = 35;
constexpr double kFlagAspect = 4;  // a flag is the arc of a tall ellipse
// A flag runs from the right end of its ellipse up to a quarter turn with pi
// taken as 3.14, in radians.
constexpr double kFlagStartAngle = 0.0 / 180;
constexpr double kFlagEndAngle = 282.6 / 180;

// Sharps and flats are filled shapes, measured in picture pixels; a staff
// space (line to line) is kStaffSpacePx. A sign stands kAccidentalHeadGap
// left of its head's ink, centred on the head's line or space, at the size
// below where it has the room. Where another note's ink (a stem, head, beam
// or flag) or sign would come closer than kAccidentalClearance, the sign is
// made smaller (kAccidentalWidthSteps, kAccidentalHeightSteps) or moved a
// little up or down (kAccidentalShifts); no note moves for it. It never
// stands above or below another note's head, but where a lone eighth's flag
// leaves no room at all.
constexpr double kStaffSpacePx = 16.1;
constexpr double kSharpWidth = 1.0 * kStaffSpacePx;
constexpr double kSharpHeight = 2.7 * kStaffSpacePx;
constexpr double kFlatWidth = 0.8 * kStaffSpacePx;
constexpr double kFlatHeight = 2.25 * kStaffSpacePx;
constexpr double kAccidentalHeadGap = 3;         // px, at full size
constexpr double kAccidentalTightHeadGap = 1.8;  // px, where room is shorter still
// px to any other ink, and to its own head where room is short: enough for
// a clean pixel between them on a staff shown at 0.7 of its size.
constexpr double kAccidentalClearance = 2.4;
constexpr double kAccidentalTightClearance = 2.0;  // px, where room is shorter still
// A sign runs through a staff line by kAccidentalLineThrough past both its
// edges, or keeps kAccidentalLineClearance from it, so that a line never
// joins a sign to what lies beyond it.
constexpr double kAccidentalLineThrough = 2.0;
constexpr double kAccidentalLineClearance = 0.9;
constexpr std::array<double, 10> kAccidentalWidthSteps = {1,   0.9,  0.8,  0.7, 0.6,
                                                          0.5, 0.42, 0.36, 0.3, 0.26};
constexpr std::array<double, 10> kAccidentalHeightSteps = {1,   0.9,  0.8,  0.7, 0.6,
                                                           0.5, 0.42, 0.35, 0.3, 0.25};
// Signs smaller than this share of full size (width times height) are a
// last resort, after a legible one up to kAccidentalReach px left of the head.
constexpr double kAccidentalLegibleArea = 0.45;
constexpr double kAccidentalReach = 26;
// Moves of a sign up (negative) or down, px, that keep its middle within its
// head's line or space.
constexpr std::array<double, 7> kAccidentalShifts = {0, 2, -2, 4, -4, 6, -6};

// A sharp of width w and height h: two upright strokes 0.44 w apart, the
// left one kSharpStagger h lower, crossed by two bars rising to the right by
// kSharpBarRise w, whose middles lie kSharpBarDy h either side of the head
// centre. The bars are thicker than the strokes.
constexpr double kSharpStrokeDx = 0.22;         // of w, each stroke from the centre
constexpr double kSharpStagger = 0.06;          // of h
constexpr double kSharpBarDy = 0.18;            // of h
constexpr double kSharpBarRise = 0.35;          // of w
constexpr double kSharpBarThickness = 0.14;     // of h, measured upright
constexpr double kSharpStrokeThickness = 0.14;  // of w, within the limits below
// A flat of width w and height h: an upright stroke on its left from
// kFlatTop h above the head centre down to kFlatFoot h below it, and a bowl
// on it from kFlatBowlTop h above the centre down to the stroke's foot,
// round at the top and narrowing (kFlatFootTaper) to the foot. Its rim is
// kFlatRimRight w thick at the right, kFlatRimTop h at the top and
// kFlatRimFoot h at the foot, round a clear hole.
constexpr double kFlatTop = 0.78;
constexpr double kFlatFoot = 0.22;
constexpr double kFlatBowlTop = 0.22;
constexpr double kFlatFootTaper = 0.35;
constexpr double kFlatRimRight = 0.36;
constexpr double kFlatRimTop = 0.06;
constexpr double kFlatRimFoot = 0.1;
constexpr double kFlatStemThickness = 0.16;  // of w, within the limits below
constexpr double kMinStrokePx = 1.4;
constexpr double kMaxStrokePx = 2.2;

constexpr int kNoteWidth = 3;  // pen of heads and stems
constexpr int kBeamWidth = 8;
constexpr int kFlagWidth = 5;

constexpr Rgba kInk{0, 0, 0, 255};  // every note part

}  // namespace staff

// Redraws the melody on the staff: clears `canvas` back to its background,
// then draws a head and stem for every chosen slot of `plan` (and the row's
// sharp or flat in front of the head, where `scale` has one), then a beam for
// every eighth pair of the plan with both slots chosen and a flag on the one
// chosen note of a pair with only one. Slots in no pair get no flag. Each
// note stands at its grid column moved by its bar's shift (SlotAnchorX). The
// lesson's own scale (minyo) has no accidentals.
//
// `choices` holds a SlotChoice value for each of the plan's slots, in slot
// order; values past the plan's slots are not read. Fewer values than the
// plan has slots throw std::out_of_range before anything is drawn.
// REQUIRES: isConsistent(plan).
//
// `leftEdgeOfSlot(s)` gives the left edge, in window pixels, of slot s's grid
// column (grid button 6 * s); it is called each time a slot's anchor is
// needed and must not change the model or draw. Coordinates are worked out in
// double precision and handed to the surface in single precision.
//
// A SlotChoice value outside 0 to 6 throws std::out_of_range, possibly
// after part of the melody has been drawn.
//
// Leaves the surface's pen width at what was set last (3, or 8 or 5 after a
// beam or flag), its fill style solid and its fill colour black. Sharps and
// flats are polygons drawn right after their note's head.
void DrawScore(std::span<const int> choices, const std::function<int(int slot)> &leftEdgeOfSlot,
               StaffSurface &canvas, ScaleId scale = ScaleId::Minyo,
               const LessonPlan &plan = kDesignedLesson);

// The same for the model's SlotChoice.
inline void DrawScore(const MelodyModel &model, const std::function<int(int slot)> &leftEdgeOfSlot,
                      StaffSurface &canvas, ScaleId scale = ScaleId::Minyo,
                      const LessonPlan &plan = kDesignedLesson)
{
    DrawScore(model.SlotChoice, leftEdgeOfSlot, canvas, scale, plan);
}

}  // namespace onkai
