// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "drawscore.h"

namespace onkai {

namespace {

using namespace staff;

float F(double value)
{
    return static_cast<float>(value);
}

constexpr Rgba ink()
{
    return kInk;
}

void drawFlag(StaffSurface &canvas, double anchorX, double staffY)
{
    canvas.setDrawWidth(kFlagWidth);
    canvas.arc(F(anchorX + kFlagDx), F(staffY + kFlagDy), F(kFlagRadius), ink(), F(kFlagStartAngle),
               F(kFlagEndAngle), F(kFlagAspect));
}

// The row's sharp or flat, in front of the head of the note whose stem
// stands at anchorX; headY is the head centre. Leaves the pen at kNoteWidth.
void drawAccidental(StaffSurface &canvas, Accidental accidental, double anchorX, double headY)
{
    if (accidental == Accidental::None)
        return;
    const double cx = anchorX + kAccidentalDx;
    canvas.setDrawWidth(kAccidentalWidth);
    if (accidental == Accidental::Sharp) {
        const double left = cx - kSharpHalfGap;
        const double right = cx + kSharpHalfGap;
        canvas.line(F(left), F(headY + kSharpUpperEnd + kSharpStagger), F(left),
                    F(headY + kSharpLowerEnd + kSharpStagger), ink());
        canvas.line(F(right), F(headY + kSharpUpperEnd), F(right), F(headY + kSharpLowerEnd),
                    ink());
        for (double middle : {headY - kSharpBarDy, headY + kSharpBarDy}) {
            canvas.line(F(cx - kSharpBarHalfWidth), F(middle + kSharpBarRise),
                        F(cx + kSharpBarHalfWidth), F(middle - kSharpBarRise), ink());
        }
    } else {
        const double stemX = cx + kFlatStemDx;
        canvas.line(F(stemX), F(headY + kFlatStemTop), F(stemX), F(headY + kFlatStemFoot), ink());
        canvas.arc(F(stemX), F(headY + kFlatBowlDy), F(kFlatBowlRadius), ink(),
                   F(kFlatBowlStartAngle), F(kFlatBowlEndAngle), F(kFlatBowlAspect));
    }
    canvas.setDrawWidth(kNoteWidth);
}

}  // namespace

void DrawScore(const MelodyModel &model, const std::function<int(int slot)> &leftEdgeOfSlot,
               StaffSurface &canvas, ScaleId scale)
{
    const auto choiceOf = [&model](int slot) {
        return model.SlotChoice.at(static_cast<size_t>(slot));
    };
    const auto anchorOf = [&leftEdgeOfSlot](int slot) {
        return SlotAnchorX(leftEdgeOfSlot(slot), slot);
    };
    const auto heightOf = [scale](int choice) { return StaffY(scale, choice); };

    canvas.clear();
    canvas.setDrawWidth(kNoteWidth);
    canvas.setFillStyle(FillStyle::Solid);
    canvas.setFillColor(ink());

    for (int s = 0; s < kSlotCount; ++s) {
        const int v = choiceOf(s);
        if (v == 0)
            continue;
        const double x = anchorOf(s);
        const double y = heightOf(v);
        canvas.line(F(x), F(y + kStemTopDy), F(x), F(y + kStemFootDy), ink());
        canvas.circle(F(x + kHeadDx), F(y + kStemFootDy), F(kHeadRadius), ink(), F(kHeadAspect));
        drawAccidental(canvas, accidentalOf(rowOf(scale, v - 1)), x, y + kStemFootDy);
    }

    for (int s = 0; s < kSlotCount; ++s) {
        if (isFirstOfPair(s) && choiceOf(s) > 0) {
            const int v = choiceOf(s);
            const int w = choiceOf(s + 1);
            if (w > 0) {
                // Both ends take the first slot's shift; a pair's slots share it.
                const double x1 = anchorOf(s) + kBeamInset;
                const double x2 =
                    kUnitsPerWindowPx * leftEdgeOfSlot(s + 1) + SlotShiftX(s) - kBeamInset;
                canvas.setDrawWidth(kBeamWidth);
                canvas.line(F(x1), F(heightOf(v) + kBeamDy), F(x2), F(heightOf(w) + kBeamDy),
                            ink());
            } else {
                drawFlag(canvas, anchorOf(s), heightOf(v));
            }
        }
        if (isSecondOfPair(s) && choiceOf(s - 1) == 0 && choiceOf(s) > 0)
            drawFlag(canvas, anchorOf(s), heightOf(choiceOf(s)));
    }
}

}  // namespace onkai
