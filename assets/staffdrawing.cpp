// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "staffdrawing.h"

#include "musicshapes.h"
#include "picturetables.h"

#include <QPainter>
#include <QPainterPath>

namespace onkai {

namespace {

QRectF area(const PixelBox &box)
{
    return QRectF(box.x.first, box.y.first, box.x.length(), box.y.length());
}

QRectF spanRect(PixelSpan columns, double top, double bottom)
{
    return QRectF(QPointF(columns.first, top), QPointF(columns.last + 1, bottom));
}

QPainterPath rectPath(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

}  // namespace

std::vector<QPainterPath> staffPictureInk()
{
    using namespace staffpicture;
    const double halfLine = kLineThickness / 2;
    const double staffTop = kLineCentresY.front() - halfLine;
    const double staffBottom = kLineCentresY.back() + halfLine;
    const PixelSpan staffColumns{kLinesFirstX, kFinalThickLine.last};
    const double headCentreY = (kNoteHeadRows.first + kNoteHeadRows.last + 1) / 2.0;
    std::vector<QPainterPath> ink;

    for (double centre : kLineCentresY)
        ink.push_back(rectPath(spanRect(staffColumns, centre - halfLine, centre + halfLine)));
    for (PixelSpan bar : kBarLines)
        ink.push_back(rectPath(spanRect(bar, staffTop, staffBottom)));
    ink.push_back(rectPath(spanRect(kFinalThinLine, staffTop, staffBottom)));
    ink.push_back(rectPath(spanRect(kFinalThickLine, staffTop, staffBottom)));

    ink.push_back(fittedInto(trebleClefOutline(), area(kTrebleClef)));

    const PixelBox upper{kTimeSignature.x, {kTimeSignature.y.first, kTimeSignatureUpperLastY}};
    const PixelBox lower{kTimeSignature.x, {kTimeSignatureLowerFirstY, kTimeSignature.y.last}};
    ink.push_back(fittedInto(digitFourOutline(), area(upper)));
    ink.push_back(fittedInto(digitFourOutline(), area(lower)));

    for (const PrintedNote &note : kPrintedNotes) {
        ink.push_back(fittedInto(noteHeadOutline(), area({note.head, kNoteHeadRows})));
        ink.push_back(rectPath(spanRect(note.stem, kStemTopY, headCentreY)));
    }
    for (PixelSpan rest : kQuarterRests)
        ink.push_back(fittedInto(quarterRestOutline(), area({rest, kQuarterRestRows})));
    return ink;
}

namespace {

// The ink is made with path unions, which cost more than the rest of a
// page's drawing: it is made once a thread. Threads do not share one copy,
// as drawing a QPainterPath fills in caches inside it.
const std::vector<QPainterPath> &madeInk()
{
    thread_local const std::vector<QPainterPath> ink = staffPictureInk();
    return ink;
}

}  // namespace

void paintStaffPicture(QPainter &painter)
{
    const QColor ink(kInkColour);
    for (const QPainterPath &path : madeInk())
        painter.fillPath(path, ink);
}

}  // namespace onkai
