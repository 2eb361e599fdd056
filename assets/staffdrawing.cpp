// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "staffdrawing.h"

#include "picturetables.h"

#include <QPainter>
#include <QPainterPath>

namespace onkai {

QPainterPath toQPainterPath(const InkPath &ink)
{
    QPainterPath path;
    // A new QPainterPath starts with odd-even filling, so a winding outline has to have its rule
    // set here.
    path.setFillRule(ink.rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    for (const PathSegment &s : ink.segments) {
        switch (s.kind) {
            case PathSegment::Kind::MoveTo:
                path.moveTo(s.to.x, s.to.y);
                break;
            case PathSegment::Kind::LineTo:
                path.lineTo(s.to.x, s.to.y);
                break;
            case PathSegment::Kind::CubicTo:
                // The curve starts where the previous segment ended, so the segments must be added
                // in their stored order; only this kind reads c1 and c2.
                path.cubicTo(s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.to.x, s.to.y);
                break;
        }
    }
    return path;
}

std::vector<QPainterPath> staffPictureInk()
{
    std::vector<QPainterPath> paths;
    for (const InkPath &ink : staffInk())
        paths.push_back(toQPainterPath(ink));
    return paths;
}

namespace {

// Threads do not share one copy of the paths, as drawing a QPainterPath
// fills in caches inside it.
const std::vector<QPainterPath> &madeInk()
{
    // Built on a thread's first call and kept until that thread ends, so the returned reference
    // must stay on the calling thread.
    thread_local const std::vector<QPainterPath> ink = staffPictureInk();
    return ink;
}

}  // namespace

void paintStaffPicture(QPainter &painter)
{
    // QColor made from a QRgb ignores its alpha, so the ink is opaque.
    const QColor ink(kInkColour);
    for (const QPainterPath &path : madeInk())
        painter.fillPath(path, ink);
}

}  // namespace onkai
