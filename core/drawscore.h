// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "melodymodel.h"
#include "staffsurface.h"

#include <algorithm>
#include <array>
#include <functional>

namespace onkai {

// Where the user's notes go on the staff picture. Positions are in staff
// units (see kStaffUnit), pen widths in picture pixels.
namespace staff {

constexpr double kUnitsPerWindowPx = 0.8;  // anchor units per window pixel of a column's left edge
constexpr double kShiftBar1 = 5;           // extra shift right for slots 0 and 1
constexpr double kShiftBars1And2 = 15;     // shift right for slots 0 to 3
constexpr int kBar1SlotEnd = 2;            // slots below this are in bar 1
constexpr int kBar2SlotEnd = 4;            // slots below this are in bars 1 and 2

// Moves the notes of slots 0 to 3 right within the open space of bars 1 and 2.
constexpr double SlotShiftX(int slot)
{
    return (slot < kBar1SlotEnd ? kShiftBar1 : 0) + (slot < kBar2SlotEnd ? kShiftBars1And2 : 0);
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

// The x of slot `slot`'s stem, from the left edge in window pixels of its
// grid column.
constexpr double SlotAnchorX(int leftEdgePx, int slot)
{
    return kUnitsPerWindowPx * leftEdgePx + SlotShiftX(slot);
}

// Eighth-note pairs, (first, second); slots 4 and 7 are quarters and in none.
constexpr std::array<int, 6> kPairFirstSlots = {0, 2, 5, 8, 10, 12};
constexpr std::array<int, 6> kPairSecondSlots = {1, 3, 6, 9, 11, 13};

constexpr bool isFirstOfPair(int slot)
{
    return std::find(kPairFirstSlots.begin(), kPairFirstSlots.end(), slot) != kPairFirstSlots.end();
}
constexpr bool isSecondOfPair(int slot)
{
    return std::find(kPairSecondSlots.begin(), kPairSecondSlots.end(), slot) !=
           kPairSecondSlots.end();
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

// A sharp or flat stands in front of its head, centred kAccidentalDx right of
// the stem (so left of the head) and level with the head centre. It is drawn
// with the same canvas operations as the note, a pen kAccidentalWidth wide.
constexpr double kAccidentalDx = -21;
constexpr int kAccidentalWidth = 2;
// A sharp: two upright strokes kSharpHalfGap either side of its centre, the
// left one lower than the right, crossed by two bars rising to the right.
constexpr double kSharpHalfGap = 1.6;
constexpr double kSharpUpperEnd = -12;  // right stroke's top, below the head centre
constexpr double kSharpLowerEnd = 12;   // left stroke's foot
constexpr double kSharpStagger = 2;     // the left stroke starts and ends this much lower
constexpr double kSharpBarHalfWidth = 2.4;
constexpr double kSharpBarDy = 3.5;    // the bars cross the strokes' middle this far apart from it
constexpr double kSharpBarRise = 1.5;  // each bar rises this much either side of its middle
// A flat: an upright stroke kFlatStemDx from its centre, from kFlatStemTop
// down to kFlatStemFoot, and the right half of an ellipse (radius
// kFlatBowlRadius, aspect kFlatBowlAspect) centred on the stroke kFlatBowlDy
// below the head centre, from its foot round to its top.
constexpr double kFlatStemDx = -1.6;
constexpr double kFlatStemTop = -16;
constexpr double kFlatStemFoot = 5;
constexpr double kFlatBowlDy = 1;
constexpr double kFlatBowlRadius = 4;
constexpr double kFlatBowlAspect = 0.8;
constexpr double kFlatBowlStartAngle = -1.5707963267948966;  // straight down
constexpr double kFlatBowlEndAngle = 1.5707963267948966;     // straight up

constexpr int kNoteWidth = 3;  // pen of heads and stems
constexpr int kBeamWidth = 8;
constexpr int kFlagWidth = 5;

constexpr Rgba kInk{0, 0, 0, 255};  // every note part

}  // namespace staff

// Redraws the melody on the staff: clears `canvas` back to its background,
// then draws a head and stem for every chosen slot (and the row's sharp or
// flat in front of the head, where `scale` has one), then a beam for every
// eighth pair with both slots chosen and a flag on the one chosen note of a
// pair with only one. Quarter slots get no flag. The lesson's own scale
// (minyo) has no accidentals.
//
// `leftEdgeOfSlot(s)` gives the left edge, in window pixels, of grid button
// 6 * s; it is called each time a slot's anchor is needed and must not
// change the model or draw. Coordinates are worked out in double precision and
// handed to the surface in single precision.
//
// A SlotChoice value outside 0 to 6 throws std::out_of_range, possibly
// after part of the melody has been drawn.
//
// Leaves the surface's pen width at what was set last (3, or 8 or 5 after a
// beam or flag), its fill style solid and its fill colour black.
void DrawScore(const MelodyModel &model, const std::function<int(int slot)> &leftEdgeOfSlot,
               StaffSurface &canvas, ScaleId scale = ScaleId::Minyo);

}  // namespace onkai
