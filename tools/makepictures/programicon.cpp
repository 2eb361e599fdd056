// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "programicon.h"

#include "layout.h"
#include "qtgeometry.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace onkai {

namespace {

constexpr int kSmallestIconPx = kProgramIconSizes.front();
constexpr QRgb kFrameBlue = qRgb(0, 0, 255);      // the blue of the window's title line
constexpr QRgb kTitleMark = qRgb(255, 192, 255);  // the exit button's pink, as a close box
constexpr QRgb kStaffInk = qRgb(0, 0, 96);

// Proportions of the design, as fractions of the icon's side; each is
// rounded to whole pixels with the floor given beside it.
constexpr double kMargin = 1.0 / 16;        // transparent gap round the window, floor 1
constexpr double kFrame = 1.0 / 32;         // frame width, floor 1
constexpr double kTitleBar = 3.0 / 16;      // title bar height, frame included, floor 3
constexpr double kCornerRadius = 1.0 / 24;  // outer corners of the window
constexpr double kStaffHeight = 0.7;        // of the inside's height, lines' centres to centres
constexpr int kFullStaffFromPx = 32;        // five staff lines from this size up, three below
constexpr int kStemSpaces = 3;              // stem length, in staff spaces
constexpr int kRoundHeadFromGap = 4;  // staff spaces narrower than this (px) get a square head

int px(int size, double fraction, int floor)
{
    return std::max(floor, static_cast<int>(std::lround(size * fraction)));
}

// A filled note head tilted up to the right, centred on `centre`.
void drawNoteHead(QPainter &painter, QPointF centre, QSizeF size)
{
    QPainterPath oval;
    oval.addEllipse(QPointF(0, 0), size.width() / 2, size.height() / 2);
    QTransform place;
    place.translate(centre.x(), centre.y());
    place.rotate(-20);
    painter.fillPath(place.map(oval), QColor(kStaffInk));
}

}  // namespace

QImage programIcon(int sizePx)
{
    if (sizePx < kSmallestIconPx)
        return {};
    const int n = sizePx;
    const int margin = px(n, kMargin, 1);
    const int frame = px(n, kFrame, 1);
    const int titleBar = px(n, kTitleBar, 3);

    // The window is wider than tall, as the program's own window is.
    const QRect window(margin, 2 * margin, n - 2 * margin, n - 4 * margin);
    const QRect inside(window.left() + frame, window.top() + titleBar, window.width() - 2 * frame,
                       window.height() - titleBar - frame);

    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath outline;
    const double radius = std::max(1.0, n * kCornerRadius);
    outline.addRoundedRect(QRectF(window), radius, radius);
    painter.fillPath(outline, QColor(kFrameBlue));
    painter.fillRect(inside,
                     onkai::toQColor(layout::kBackColour));  // the program window's pale cyan

    if (n >= 32) {
        // A close box at the right of the title bar.
        const int box = std::max(2, (titleBar - frame) / 2);
        const int boxTop = window.top() + (titleBar - box) / 2;
        painter.fillRect(QRect(inside.right() - frame - box + 1, boxTop, box, box),
                         QColor(kTitleMark));
    }

    // The staff stands centred in the inside, its lines on whole pixel rows.
    const int lineCount = n >= kFullStaffFromPx ? 5 : 3;
    const int lineWidth = std::max(1, n / 96);
    const int gap = std::max(
        2, static_cast<int>(std::lround(inside.height() * kStaffHeight / (lineCount - 1))));
    const int staffHeight = gap * (lineCount - 1) + lineWidth;
    const int staffTop = inside.top() + (inside.height() - staffHeight) / 2;
    const int padX = std::max(1, inside.width() / 10);
    const int staffLeft = inside.left() + padX;
    const int staffWidth = inside.width() - 2 * padX;
    for (int line = 0; line < lineCount; ++line)
        painter.fillRect(QRect(staffLeft, staffTop + line * gap, staffWidth, lineWidth),
                         QColor(kStaffInk));

    // One quarter note, its head in the lowest space, right of the middle; the
    // stem rises from the head's right side, stopping short of the title bar.
    const QSizeF headSize(gap * 1.4, gap - lineWidth + 0.5);
    const QPointF head(staffLeft + staffWidth * 0.62,
                       staffTop + gap * (lineCount - 1.5) + lineWidth / 2.0);
    const int stemRight = static_cast<int>(std::lround(head.x() + headSize.width() / 2));
    const int stemBottom = static_cast<int>(std::lround(head.y()));
    if (gap < kRoundHeadFromGap) {
        // Too few pixels for an oval: a block filling the space between two lines.
        const int spaceTop = staffTop + (lineCount - 2) * gap + lineWidth;
        const int width = static_cast<int>(std::lround(headSize.width()));
        painter.fillRect(QRect(stemRight - width, spaceTop, width, gap - lineWidth),
                         QColor(kStaffInk));
    } else {
        drawNoteHead(painter, head, headSize);
    }
    const int stemTop = std::max(inside.top() + 1, stemBottom - kStemSpaces * gap);
    painter.fillRect(QRect(stemRight - lineWidth, stemTop, lineWidth, stemBottom - stemTop),
                     QColor(kStaffInk));

    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace onkai
