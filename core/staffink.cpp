// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "staffink.h"

namespace onkai {

namespace {

// The rectangle of `columns` (both ends inked) between `top` and `bottom`.
RectF spanRect(PixelSpan columns, double top, double bottom)
{
    const double left = columns.first;
    // The last column is itself inked, so the right edge lies one past it: columns 10 to 12 give a
    // left edge of 10 and a width of 3.
    const double right = columns.last + 1;
    return {left, top, right - left, bottom - top};
}

RectF area(const PixelBox &box)
{
    return {static_cast<double>(box.x.first), static_cast<double>(box.y.first),
            static_cast<double>(box.x.length()), static_cast<double>(box.y.length())};
}

}  // namespace

// Stretches the outline's bounds onto `box`, with width and height scaled separately, so the
// proportions follow the box and not the outline. The bounds must have a width and a height other
// than 0, as both are divided by.
InkPath fittedInto(const ShapeOutline &outline, const RectF &box)
{
    // Scaled about the frame's origin, then moved: the offset is worked out
    // once, so that every point is one multiply and one add.
    const double scaleX = box.width / outline.bounds.width;
    const double scaleY = box.height / outline.bounds.height;
    // With bounds from 2 to 6 and a box from 10 to 18, the scale is 2 and the move 10 - 4 = 6, so
    // 2 lands on 10 and 6 on 18.
    const double moveX = box.x + -outline.bounds.x * scaleX;
    const double moveY = box.y + -outline.bounds.y * scaleY;
    const auto fit = [&](PointF p) { return PointF{scaleX * p.x + moveX, scaleY * p.y + moveY}; };
    InkPath path{outline.rule, {}};
    path.segments.reserve(outline.segments.size());
    for (const PathSegment &s : outline.segments) {
        // Only curves carry control points, and these need the same mapping as the end point to
        // keep their shape.
        if (s.kind == PathSegment::Kind::CubicTo)
            path.segments.push_back({s.kind, fit(s.to), fit(s.c1), fit(s.c2)});
        else
            path.segments.push_back({s.kind, fit(s.to)});
    }
    return path;
}

InkPath rectangleOutline(const RectF &box)
{
    const double right = box.x + box.width;
    const double bottom = box.y + box.height;
    using K = PathSegment::Kind;
    // The last segment returns to the first corner, so the outline is closed by its own points.
    return {FillRule::EvenOdd,
            {{K::MoveTo, {box.x, box.y}},
             {K::LineTo, {right, box.y}},
             {K::LineTo, {right, bottom}},
             {K::LineTo, {box.x, bottom}},
             {K::LineTo, {box.x, box.y}}}};
}

std::vector<InkPath> staffInk(const LessonPlan &plan, const staffpicture::StaffPrint &print)
{
    using namespace staffpicture;
    // The counters into `print.notes` and `print.rests` below have no check of their own and rely
    // on the print matching the plan.
    if (!printsPlan(plan, print))
        return {};
    const double halfLine = kLineThickness / 2;
    // The outer edges of the top and bottom lines, not their centres, so that bar lines end flush
    // with them.
    const double staffTop = kLineCentresY.front() - halfLine;
    const double staffBottom = kLineCentresY.back() + halfLine;
    const PixelSpan staffColumns{kLinesFirstX, kFinalThickLine.last};
    // Rows are inclusive, hence the added 1: rows 10 to 19 have their centre at 15. Dividing by
    // 2.0 keeps a half.
    const double headCentreY = (kNoteHeadRows.first + kNoteHeadRows.last + 1) / 2.0;
    std::vector<InkPath> ink;

    for (double centre : kLineCentresY)
        ink.push_back(
            rectangleOutline(spanRect(staffColumns, centre - halfLine, centre + halfLine)));
    for (PixelSpan bar : print.barLines)
        ink.push_back(rectangleOutline(spanRect(bar, staffTop, staffBottom)));
    ink.push_back(rectangleOutline(spanRect(kFinalThinLine, staffTop, staffBottom)));
    ink.push_back(rectangleOutline(spanRect(kFinalThickLine, staffTop, staffBottom)));

    ink.push_back(fittedInto(staffshapes::kTrebleClef, area(kTrebleClef)));

    const PixelBox upper{kTimeSignature.x, {kTimeSignature.y.first, kTimeSignatureUpperLastY}};
    const PixelBox lower{kTimeSignature.x, {kTimeSignatureLowerFirstY, kTimeSignature.y.last}};
    ink.push_back(fittedInto(staffshapes::kDigitFour, area(upper)));
    ink.push_back(fittedInto(staffshapes::kDigitFour, area(lower)));

    // Counts fixed notes, not steps: for note, rest, note, the second note takes `print.notes[1]`
    // and the rest takes `print.rests[0]`.
    std::size_t note = 0;
    for (const PhraseStep &step : plan.steps) {
        if (step.kind != PhraseStep::Kind::FixedNote)
            continue;
        const PrintedNote &place = print.notes[note++];
        ink.push_back(fittedInto(staffshapes::kNoteHead, area({place.head, kNoteHeadRows})));
        // The stem runs down to the middle of the head, so the two overlap and no gap can show
        // between them.
        ink.push_back(rectangleOutline(spanRect(place.stem, kStemTopY, headCentreY)));
    }
    // A second pass over the same steps, which puts the rests after all the notes in the returned
    // list.
    std::size_t rest = 0;
    for (const PhraseStep &step : plan.steps) {
        if (step.kind == PhraseStep::Kind::Rest)
            ink.push_back(fittedInto(staffshapes::kQuarterRest,
                                     area({print.rests[rest++], kQuarterRestRows})));
    }
    return ink;
}

}  // namespace onkai
