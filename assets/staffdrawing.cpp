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

void fillRect(QPainter &painter, const QRectF &rect, const QColor &colour)
{
    QPainterPath path;
    path.addRect(rect);
    painter.fillPath(path, colour);
}

}  // namespace

void paintStaffPicture(QPainter &painter)
{
    using namespace staffpicture;
    const double halfLine = kLineThickness / 2;
    const double staffTop = kLineCentresY.front() - halfLine;
    const double staffBottom = kLineCentresY.back() + halfLine;
    const PixelSpan staffColumns{kLinesFirstX, kFinalThickLine.last};
    const double headCentreY = (kNoteHeadRows.first + kNoteHeadRows.last + 1) / 2.0;
    const QColor ink(kInkColour);

    for (double centre : kLineCentresY)
        fillRect(painter, spanRect(staffColumns, centre - halfLine, centre + halfLine), ink);
    for (PixelSpan bar : kBarLines)
        fillRect(painter, spanRect(bar, staffTop, staffBottom), ink);
    fillRect(painter, spanRect(kFinalThinLine, staffTop, staffBottom), ink);
    fillRect(painter, spanRect(kFinalThickLine, staffTop, staffBottom), ink);

    painter.fillPath(fittedInto(trebleClefOutline(), area(kTrebleClef)), ink);

    const PixelBox upper{kTimeSignature.x, {kTimeSignature.y.first, kTimeSignatureUpperLastY}};
    const PixelBox lower{kTimeSignature.x, {kTimeSignatureLowerFirstY, kTimeSignature.y.last}};
    painter.fillPath(fittedInto(digitFourOutline(), area(upper)), ink);
    painter.fillPath(fittedInto(digitFourOutline(), area(lower)), ink);

    for (const PrintedNote &note : kPrintedNotes) {
        painter.fillPath(fittedInto(noteHeadOutline(), area({note.head, kNoteHeadRows})), ink);
        fillRect(painter, spanRect(note.stem, kStemTopY, headCentreY), ink);
    }
    for (PixelSpan rest : kQuarterRests)
        painter.fillPath(fittedInto(quarterRestOutline(), area({rest, kQuarterRestRows})), ink);
}

}  // namespace onkai
