// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "drawscore.h"

#include <cmath>
#include <limits>
#include <vector>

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

// Geometry in picture pixels, for making room for the signs.
struct Px {
    double x;
    double y;
};

using Outline = std::vector<Px>;

Px picturePx(double unitsX, double unitsY)
{
    return {unitsX * kStaffUnit.x, unitsY * kStaffUnit.y};
}

double dot(Px a, Px b)
{
    return a.x * b.x + a.y * b.y;
}

double cross(Px a, Px b)
{
    return a.x * b.y - a.y * b.x;
}

Px minus(Px a, Px b)
{
    return {a.x - b.x, a.y - b.y};
}

double distanceToSegment(Px p, Px a, Px b)
{
    const Px ab = minus(b, a);
    const double length2 = dot(ab, ab);
    const double t = length2 > 0 ? std::clamp(dot(minus(p, a), ab) / length2, 0.0, 1.0) : 0.0;
    const Px nearest{a.x + t * ab.x, a.y + t * ab.y};
    return std::hypot(p.x - nearest.x, p.y - nearest.y);
}

bool segmentsCross(Px a, Px b, Px c, Px d)
{
    const double d1 = cross(minus(b, a), minus(c, a));
    const double d2 = cross(minus(b, a), minus(d, a));
    const double d3 = cross(minus(d, c), minus(a, c));
    const double d4 = cross(minus(d, c), minus(b, c));
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

double segmentDistance(Px a, Px b, Px c, Px d)
{
    if (segmentsCross(a, b, c, d))
        return 0;
    return std::min({distanceToSegment(a, c, d), distanceToSegment(b, c, d),
                     distanceToSegment(c, a, b), distanceToSegment(d, a, b)});
}

bool inside(Px p, const Outline &shape)
{
    int winding = 0;
    for (size_t i = 0; i < shape.size(); ++i) {
        const Px a = shape[i];
        const Px b = shape[(i + 1) % shape.size()];
        if (a.y <= p.y) {
            if (b.y > p.y && cross(minus(b, a), minus(p, a)) > 0)
                ++winding;
        } else if (b.y <= p.y && cross(minus(b, a), minus(p, a)) < 0) {
            --winding;
        }
    }
    return winding != 0;
}

// Ink a sign must keep clear of: a filled outline grown by `grow` pixels
// (round ends), or a polyline `grow` pixels either side (with round ends).
struct Box {
    double left;
    double top;
    double right;
    double bottom;
};

Box boxOf(const Outline &points, double grow)
{
    Box box{points.front().x, points.front().y, points.front().x, points.front().y};
    for (const Px &p : points) {
        box.left = std::min(box.left, p.x);
        box.right = std::max(box.right, p.x);
        box.top = std::min(box.top, p.y);
        box.bottom = std::max(box.bottom, p.y);
    }
    return {box.left - grow, box.top - grow, box.right + grow, box.bottom + grow};
}

// Whether two boxes come closer than `margin`.
bool near(const Box &a, const Box &b, double margin)
{
    return a.left < b.right + margin && b.left < a.right + margin && a.top < b.bottom + margin &&
           b.top < a.bottom + margin;
}

struct Ink {
    Outline points;
    bool filled;
    double grow;
    Box box;  // of the points, grown
};

Ink makeInk(Outline points, bool filled, double grow)
{
    const Box box = boxOf(points, grow);
    return {std::move(points), filled, grow, box};
}

double distance(const Outline &sign, const Ink &ink)
{
    double best = std::numeric_limits<double>::infinity();
    const size_t inkEdges = ink.filled ? ink.points.size() : ink.points.size() - 1;
    for (size_t i = 0; i < sign.size(); ++i) {
        const Px a = sign[i];
        const Px b = sign[(i + 1) % sign.size()];
        if (ink.points.size() == 1)
            best = std::min(best, distanceToSegment(ink.points[0], a, b));
        for (size_t k = 0; k < inkEdges; ++k) {
            best = std::min(best, segmentDistance(a, b, ink.points[k],
                                                  ink.points[(k + 1) % ink.points.size()]));
        }
    }
    if (inside(ink.points.front(), sign) || (ink.filled && inside(sign.front(), ink.points)))
        best = 0;
    return std::max(0.0, best - ink.grow);
}

Outline ellipseOutline(Px centre, double rx, double ry, double from, double to, int steps)
{
    Outline points;
    for (int i = 0; i <= steps; ++i) {
        const double t = from + (to - from) * i / steps;
        points.push_back({centre.x + rx * std::cos(t), centre.y - ry * std::sin(t)});
    }
    return points;
}

constexpr double kHalfTurn = 3.14159265358979323846;

// The ink of a note's head and stem, as the canvas paints them.
void addNoteInk(std::vector<Ink> &ink, double anchorX, double staffY)
{
    const double pen = kNoteWidth / 2.0;
    ink.push_back(
        makeInk({picturePx(anchorX, staffY + kStemTopDy), picturePx(anchorX, staffY + kStemFootDy)},
                false, pen));
    const double rx = kHeadRadius * kStaffUnit.x;
    ink.push_back(makeInk(ellipseOutline(picturePx(anchorX + kHeadDx, staffY + kStemFootDy), rx,
                                         rx * kHeadAspect, 0, 2 * kHalfTurn, 32),
                          true, pen));
}

void addBeamInk(std::vector<Ink> &ink, double x1, double y1, double x2, double y2)
{
    ink.push_back(makeInk({picturePx(x1, y1), picturePx(x2, y2)}, false, kBeamWidth / 2.0));
}

void addFlagInk(std::vector<Ink> &ink, double anchorX, double staffY)
{
    const double ry = kFlagRadius * kStaffUnit.x;
    ink.push_back(makeInk(ellipseOutline(picturePx(anchorX + kFlagDx, staffY + kFlagDy),
                                         ry / kFlagAspect, ry, 0, kHalfTurn / 2, 24),
                          false, kFlagWidth / 2.0));
}

double strokeWidth(double share, double length)
{
    return std::clamp(share * length, kMinStrokePx, kMaxStrokePx);
}

Outline rectangle(double left, double top, double right, double bottom)
{
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

// The polygons of a sign `w` x `h` pixels whose right edge is at `right` and
// whose middle is level with `centreY`.
std::vector<Outline> signShapes(Accidental accidental, double right, double centreY, double w,
                                double h)
{
    const double left = right - w;
    std::vector<Outline> shapes;
    if (accidental == Accidental::Sharp) {
        const double cx = right - w / 2;
        const double stroke = strokeWidth(kSharpStrokeThickness, w);
        const double top = centreY - h / 2;
        const double bottom = centreY + h / 2;
        const double stagger = kSharpStagger * h;
        const double leftX = cx - kSharpStrokeDx * w;
        const double rightX = cx + kSharpStrokeDx * w;
        shapes.push_back(rectangle(leftX - stroke / 2, top + stagger, leftX + stroke / 2, bottom));
        shapes.push_back(
            rectangle(rightX - stroke / 2, top, rightX + stroke / 2, bottom - stagger));
        const double rise = kSharpBarRise * w / 2;
        const double half = kSharpBarThickness * h / 2;
        for (double middle : {centreY - kSharpBarDy * h, centreY + kSharpBarDy * h}) {
            shapes.push_back({{left, middle + rise - half},
                              {right, middle - rise - half},
                              {right, middle - rise + half},
                              {left, middle + rise + half}});
        }
        return shapes;
    }
    const double stem = strokeWidth(kFlatStemThickness, w);
    const double foot = centreY + kFlatFoot * h;
    shapes.push_back(rectangle(left, centreY - kFlatTop * h, left + stem, foot));
    // The bowl between its outer edge, top to foot, and the edge of its
    // hole, back up: two half-ellipses on the stem, narrowing to the foot.
    const double bowlLeft = left + stem / 2;
    const double outerTop = centreY - kFlatBowlTop * h;
    const double outerWidth = right - bowlLeft;
    const double holeTop = outerTop + kFlatRimTop * h;
    const double holeFoot = foot - kFlatRimFoot * h;
    const double holeWidth = outerWidth - kFlatRimRight * w;
    const auto edge = [](double angle) {
        // 1 at the widest, less towards the foot (angle pi / 2).
        const double down = (std::sin(angle) + 1) / 2;
        return std::pow(std::cos(angle), 0.7) * (1 - kFlatFootTaper * down * down);
    };
    constexpr int kSteps = 16;
    double widest = 0;
    for (int i = 0; i <= kSteps; ++i)
        widest = std::max(widest, edge(kHalfTurn * (double(i) / kSteps - 0.5)));
    Outline bowl;
    for (int i = 0; i <= kSteps; ++i) {
        const double angle = kHalfTurn * (double(i) / kSteps - 0.5);
        bowl.push_back({bowlLeft + outerWidth * edge(angle) / widest,
                        (outerTop + foot) / 2 + (foot - outerTop) / 2 * std::sin(angle)});
    }
    for (int i = kSteps; i >= 0; --i) {
        const double angle = kHalfTurn * (double(i) / kSteps - 0.5);
        bowl.push_back({bowlLeft + holeWidth * edge(angle) / widest,
                        (holeTop + holeFoot) / 2 + (holeFoot - holeTop) / 2 * std::sin(angle)});
    }
    shapes.push_back(std::move(bowl));
    return shapes;
}

struct SignPlace {
    Accidental accidental = Accidental::None;
    std::vector<Outline> shapes;
};

// The ink of a head other than the sign's own, picture px: no sign stands
// above or below one.
struct Span {
    double left;
    double right;
    double top;
    double bottom;
};

Box boxOf(const std::vector<Outline> &shapes)
{
    Box box = boxOf(shapes.front(), 0);
    for (const Outline &shape : shapes) {
        const Box b = boxOf(shape, 0);
        box = {std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
               std::max(box.bottom, b.bottom)};
    }
    return box;
}

// How near a sign with box `box` comes to the staff lines it does not run
// through: one it runs through reaches kAccidentalLineThrough past both of
// the line's edges; any other must keep kAccidentalLineClearance from it,
// or the whole clearance `enough` where one of `otherHeads` touches it
// beside the sign, so that the line does not join them. Returns a figure
// measured against `enough`, or `enough` where every line is clear.
double lineClearance(const Box &box, double enough, const std::vector<Span> &otherHeads)
{
    double best = enough;
    for (double centre : staffline::kCentresPx) {
        const double top = centre - staffline::kThicknessPx / 2;
        const double bottom = centre + staffline::kThicknessPx / 2;
        if (box.top < top - kAccidentalLineThrough && box.bottom > bottom + kAccidentalLineThrough)
            continue;
        const bool joins = std::any_of(otherHeads.begin(), otherHeads.end(), [&](const Span &h) {
            return h.top <= bottom && h.bottom >= top && h.right > box.left - kAccidentalReach &&
                   h.left < box.right + kAccidentalReach;
        });
        const double apart = std::max(0.0, std::max(top - box.bottom, box.top - bottom));
        best = std::min(best, joins ? apart : apart * enough / kAccidentalLineClearance);
    }
    return best;
}

// The nearest any of `shapes` comes to `ink` and to the staff lines, or
// `enough` where none comes nearer than that. With `exact` false it stops at
// the first ink nearer than `enough`, and the figure is only known to be
// below it.
double clearance(const std::vector<Outline> &shapes, const std::vector<Ink> &ink,
                 const std::vector<Span> &otherHeads, double enough, bool exact)
{
    double best = lineClearance(boxOf(shapes), enough, otherHeads);
    if (!exact && best < enough)
        return best;
    for (const Outline &shape : shapes) {
        const Box box = boxOf(shape, 0);
        for (const Ink &other : ink) {
            if (!near(box, other.box, enough))
                continue;
            best = std::min(best, distance(shape, other));
            if (!exact && best < enough)
                return best;
        }
    }
    return best;
}

// The largest sign that keeps kAccidentalClearance from `ink`, in front of
// the head of the note whose stem stands at anchorX and never over another
// note's head (`otherHeads`): of equal sizes, the one level with the head
// before one moved up or down by kAccidentalShifts, and the one
// kAccidentalHeadGap from the head before a tighter one. Where none keeps
// that clearance, the same keeping kAccidentalTightClearance; where none
// keeps that either (room a neighbour's flag leaves can be narrower than
// any sign), the same above or below the flagged note's head, and then the
// one that comes least close. A sign smaller than
// kAccidentalLegibleArea of full size is used only where no full-size or
// legible one fits up to kAccidentalReach from the head.
std::vector<Outline> fitSign(Accidental accidental, double anchorX, double staffY,
                             const std::vector<Ink> &ink, const std::vector<Span> &otherHeads)
{
    const double headLeft = (anchorX + kHeadDx - kHeadRadius) * kStaffUnit.x - kNoteWidth / 2.0;
    const double centreY = (staffY + kStemFootDy) * kStaffUnit.y;
    const double fullW = accidental == Accidental::Sharp ? kSharpWidth : kFlatWidth;
    const double fullH = accidental == Accidental::Sharp ? kSharpHeight : kFlatHeight;
    struct Candidate {
        double w;
        double h;
    };
    std::vector<Candidate> candidates;
    for (double ws : kAccidentalWidthSteps) {
        for (double hs : kAccidentalHeightSteps)
            candidates.push_back({ws, hs});
    }
    // Largest area first; of equal areas the taller.
    std::stable_sort(candidates.begin(), candidates.end(), [](Candidate a, Candidate b) {
        constexpr double kSame = 1e-9;
        const double difference = a.w * a.h - b.w * b.h;
        return difference > kSame || (std::abs(difference) <= kSame && a.h > b.h);
    });
    constexpr double kSameClearance = 0.05;  // px
    double bestClearance = -1;
    std::vector<Outline> best;
    double required = kAccidentalClearance;
    double tightGap = kAccidentalClearance;
    bool overHeads = false;
    // Tries a sign whose right edge is `gap` left of the head's ink. With
    // `exact`, also keeps the one that has come least close so far.
    const auto fits = [&](const Candidate &c, double gap, double shift, bool exact) {
        std::vector<Outline> shapes =
            signShapes(accidental, headLeft - gap, centreY + shift, fullW * c.w, fullH * c.h);
        const Box box = boxOf(shapes);
        for (const Span &head : otherHeads) {
            if (!overHeads && box.left <= head.right && box.right >= head.left)
                return false;
        }
        const double clear = clearance(shapes, ink, otherHeads, required, exact);
        if (clear >= required) {
            best = std::move(shapes);
            return true;
        }
        // Of signs that overlap, the smaller; of those that come near, the farther.
        if (exact &&
            (clear > bestClearance + kSameClearance || (clear <= 0 && bestClearance <= 0))) {
            bestClearance = clear;
            best = std::move(shapes);
        }
        return false;
    };
    const auto tryNear = [&](double minArea, bool exact) {
        for (const Candidate &c : candidates) {
            if (c.w * c.h < minArea)
                return false;
            for (double shift : kAccidentalShifts) {
                for (double gap : {kAccidentalHeadGap, tightGap}) {
                    if (fits(c, gap, shift, exact))
                        return true;
                }
            }
        }
        return false;
    };
    // Near and legible; then legible further out, past a neighbour's stem;
    // then cramped at the head.
    const auto search = [&](bool exact) {
        if (tryNear(kAccidentalLegibleArea, exact))
            return true;
        for (const Candidate &c : candidates) {
            if (c.w * c.h < kAccidentalLegibleArea)
                break;
            for (double gap = kAccidentalHeadGap + 2; gap <= kAccidentalReach; gap += 2) {
                for (double shift : kAccidentalShifts) {
                    if (fits(c, gap, shift, exact))
                        return true;
                }
            }
        }
        return tryNear(0, exact);
    };
    // Where nothing fits, the one that comes least close if it keeps
    // kAccidentalTightClearance; else the same with less room, then over a
    // flagged note's head, then measuring each exactly; where every sign
    // would stand over another head, the smallest at the head.
    if (!search(false) && !(search(true) || bestClearance >= kAccidentalTightClearance)) {
        bestClearance = -1;
        best.clear();
        required = kAccidentalTightClearance;
        tightGap = kAccidentalTightHeadGap;
        if (!search(false)) {
            overHeads = true;
            if (!search(false))
                search(true);
        }
    }
    if (best.empty()) {
        best =
            signShapes(accidental, headLeft - kAccidentalTightHeadGap, centreY,
                       fullW * kAccidentalWidthSteps.back(), fullH * kAccidentalHeightSteps.back());
    }
    return best;
}

void drawShapes(StaffSurface &canvas, const std::vector<Outline> &shapes)
{
    for (const Outline &shape : shapes) {
        std::vector<StaffPoint> points;
        points.reserve(shape.size());
        for (const Px &p : shape)
            points.push_back({F(p.x / kStaffUnit.x), F(p.y / kStaffUnit.y)});
        canvas.polygon(points, ink());
    }
}

// Every note's sign (none where its row has none), fitted among the ink of
// all the notes, their beams and flags, and the signs placed before it.
std::vector<std::vector<Outline>> placeSigns(std::span<const int> choices,
                                             const std::function<int(int slot)> &leftEdgeOfSlot,
                                             ScaleId scale, const LessonPlan &plan)
{
    const auto choiceOf = [choices](int slot) { return choices[static_cast<size_t>(slot)]; };
    const auto anchorOf = [&leftEdgeOfSlot, &plan](int slot) {
        return SlotAnchorX(leftEdgeOfSlot(slot), slot, plan);
    };
    const int slotCount = static_cast<int>(plan.pupilSlots.size());
    const auto heightOf = [scale](int choice) { return StaffY(scale, choice); };

    std::vector<std::vector<Outline>> signs(plan.pupilSlots.size());
    bool any = false;
    for (int s = 0; s < slotCount; ++s) {
        const int v = choiceOf(s);
        any = any || (v != 0 && accidentalOf(rowOf(scale, v - 1)) != Accidental::None);
    }
    if (!any)
        return signs;

    std::vector<Ink> ink;
    std::vector<Span> heads(plan.pupilSlots.size(), Span{0, 0, 0, 0});
    for (int s = 0; s < slotCount; ++s) {
        if (choiceOf(s) > 0) {
            addNoteInk(ink, anchorOf(s), heightOf(choiceOf(s)));
            const double centre = (anchorOf(s) + kHeadDx) * kStaffUnit.x;
            const double middle = (heightOf(choiceOf(s)) + kStemFootDy) * kStaffUnit.y;
            const double half = kHeadRadius * kStaffUnit.x + kNoteWidth / 2.0;
            const double halfHeight = half * kHeadAspect + kNoteWidth / 2.0;
            heads.at(static_cast<size_t>(s)) = {centre - half, centre + half, middle - halfHeight,
                                                middle + halfHeight};
        }
    }
    for (int s = 0; s < slotCount; ++s) {
        if (isFirstOfPair(plan, s) && choiceOf(s) > 0) {
            const int w = choiceOf(s + 1);
            if (w > 0) {
                addBeamInk(
                    ink, anchorOf(s) + kBeamInset, heightOf(choiceOf(s)) + kBeamDy,
                    kUnitsPerWindowPx * leftEdgeOfSlot(s + 1) + SlotShiftX(s, plan) - kBeamInset,
                    heightOf(w) + kBeamDy);
            } else {
                addFlagInk(ink, anchorOf(s), heightOf(choiceOf(s)));
            }
        }
        if (isSecondOfPair(plan, s) && choiceOf(s - 1) == 0 && choiceOf(s) > 0)
            addFlagInk(ink, anchorOf(s), heightOf(choiceOf(s)));
    }
    for (int s = 0; s < slotCount; ++s) {
        const int v = choiceOf(s);
        if (v == 0)
            continue;
        const Accidental accidental = accidentalOf(rowOf(scale, v - 1));
        if (accidental == Accidental::None)
            continue;
        std::vector<Span> otherHeads;
        for (int o = 0; o < slotCount; ++o) {
            if (o != s && choiceOf(o) > 0)
                otherHeads.push_back(heads.at(static_cast<size_t>(o)));
        }
        signs.at(static_cast<size_t>(s)) =
            fitSign(accidental, anchorOf(s), heightOf(v), ink, otherHeads);
        for (const Outline &shape : signs.at(static_cast<size_t>(s)))
            ink.push_back(makeInk(shape, true, 0));
    }
    return signs;
}

}  // namespace

void DrawScore(std::span<const int> choices, const std::function<int(int slot)> &leftEdgeOfSlot,
               StaffSurface &canvas, ScaleId scale, const LessonPlan &plan)
{
    const int slotCount = static_cast<int>(plan.pupilSlots.size());
    if (choices.size() < plan.pupilSlots.size())
        throw std::out_of_range("fewer choices than the lesson has slots");
    const auto choiceOf = [choices](int slot) { return choices[static_cast<size_t>(slot)]; };
    const auto anchorOf = [&leftEdgeOfSlot, &plan](int slot) {
        return SlotAnchorX(leftEdgeOfSlot(slot), slot, plan);
    };
    const auto heightOf = [scale](int choice) { return StaffY(scale, choice); };

    canvas.clear();
    canvas.setDrawWidth(kNoteWidth);
    canvas.setFillStyle(FillStyle::Solid);
    canvas.setFillColor(ink());

    const std::vector<std::vector<Outline>> signs =
        placeSigns(choices, leftEdgeOfSlot, scale, plan);
    for (int s = 0; s < slotCount; ++s) {
        const int v = choiceOf(s);
        if (v == 0)
            continue;
        const double x = anchorOf(s);
        const double y = heightOf(v);
        canvas.line(F(x), F(y + kStemTopDy), F(x), F(y + kStemFootDy), ink());
        canvas.circle(F(x + kHeadDx), F(y + kStemFootDy), F(kHeadRadius), ink(), F(kHeadAspect));
        drawShapes(canvas, signs.at(static_cast<size_t>(s)));
    }

    for (int s = 0; s < slotCount; ++s) {
        if (isFirstOfPair(plan, s) && choiceOf(s) > 0) {
            const int v = choiceOf(s);
            const int w = choiceOf(s + 1);
            if (w > 0) {
                // Both ends take the first slot's shift; a pair's slots share it.
                const double x1 = anchorOf(s) + kBeamInset;
                const double x2 =
                    kUnitsPerWindowPx * leftEdgeOfSlot(s + 1) + SlotShiftX(s, plan) - kBeamInset;
                canvas.setDrawWidth(kBeamWidth);
                canvas.line(F(x1), F(heightOf(v) + kBeamDy), F(x2), F(heightOf(w) + kBeamDy),
                            ink());
            } else {
                drawFlag(canvas, anchorOf(s), heightOf(v));
            }
        }
        if (isSecondOfPair(plan, s) && choiceOf(s - 1) == 0 && choiceOf(s) > 0)
            drawFlag(canvas, anchorOf(s), heightOf(choiceOf(s)));
    }
}

}  // namespace onkai
