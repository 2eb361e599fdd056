/*
 * Draws the chosen notes of a melody on a StaffSurface in two passes. The first gives each chosen
 * slot a stem and a head; the second joins a pair with a beam when both slots are chosen, or puts
 * a flag on the one that is. Horizontal positions start from the caller's leftEdgeOfSlot and
 * heights from StaffY of the choice. The canvas keeps its pen width between calls, so the second
 * pass sets it before each beam or flag.
 */
#include "drawscore.h"

namespace onkai {

namespace {

using namespace staff;

float F(double value)
{
    return static_cast<float>(value);
}

const QColor &Ink()
{
    static const QColor ink = QColor::fromRgb(kInk);
    return ink;
}

void DrawFlag(StaffSurface &canvas, double anchorX, int choice)
{
    canvas.SetDrawWidth(kFlagWidth);
    canvas.Arc(F(anchorX + kFlagDx), F(StaffY(choice) + kFlagDy), F(kFlagRadius), Ink(),
               F(kFlagStartAngle), F(kFlagEndAngle), F(kFlagAspect));
}

}  // namespace

void DrawScore(const MelodyModel &model, const std::function<int(int slot)> &leftEdgeOfSlot,
               StaffSurface &canvas)
{
    const auto choiceOf = [&model](int slot) {
        return model.SlotChoice.at(static_cast<size_t>(slot));
    };
    const auto anchorOf = [&leftEdgeOfSlot](int slot) {
        return SlotAnchorX(leftEdgeOfSlot(slot), slot);
    };

    canvas.Clear();
    canvas.SetDrawWidth(kNoteWidth);
    canvas.SetFillStyle(FillStyle::Solid);
    canvas.SetFillColor(Ink());

    for (int s = 0; s < kSlotCount; ++s) {
        const int v = choiceOf(s);
        // 0 means no choice, so the slot stays blank.
        if (v == 0)
            continue;
        const double x = anchorOf(s);
        const double y = StaffY(v);
        canvas.Line(F(x), F(y + kStemTopDy), F(x), F(y + kStemFootDy), Ink());
        canvas.Circle(F(x + kHeadDx), F(y + kStemFootDy), F(kHeadRadius), Ink(), F(kHeadAspect));
    }

    for (int s = 0; s < kSlotCount; ++s) {
        if (IsFirstOfPair(s) && choiceOf(s) > 0) {
            const int v = choiceOf(s);
            const int w = choiceOf(s + 1);
            if (w > 0) {
                // Both ends take the first slot's shift; a pair's slots share it.
                const double x1 = anchorOf(s) + kBeamInset;
                const double x2 =
                    kUnitsPerWindowPx * leftEdgeOfSlot(s + 1) + SlotShiftX(s) - kBeamInset;
                canvas.SetDrawWidth(kBeamWidth);
                canvas.Line(F(x1), F(StaffY(v) + kBeamDy), F(x2), F(StaffY(w) + kBeamDy), Ink());
            } else {
                DrawFlag(canvas, anchorOf(s), v);
            }
        }
        // A chosen first slot has already dealt with its pair, so the second gets a flag only when
        // the first is empty; otherwise a beamed note would have a flag as well.
        if (IsSecondOfPair(s) && choiceOf(s - 1) == 0 && choiceOf(s) > 0)
            DrawFlag(canvas, anchorOf(s), choiceOf(s));
    }
}

}  // namespace onkai
