// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "melodyfile.h"

#include <QImage>
#include <QRectF>

class QPainter;
class QPagedPaintDevice;

namespace onkai {

// The page a pupil hands in: A4 landscape, the program's title line, the
// melody's staff across the page, and blank lines for the name and the date.
// Every place is in millimetres from the page's top-left corner.
namespace page {
constexpr double kWidthMm = 297;  // A4 landscape
constexpr double kMarginMm = 15;
constexpr QRectF kTitleMm{kMarginMm, kMarginMm, kWidthMm - 2 * kMarginMm, 16};
// The staff keeps the picture's proportions (1390 x 250) across the page.
constexpr QRectF kStaffMm{kMarginMm, 45, kWidthMm - 2 * kMarginMm,
                          (kWidthMm - 2 * kMarginMm) * 250 / 1390};
constexpr double kWriteLineYMm = 150;  // the name and date lines
constexpr QRectF kNameMm{kMarginMm, kWriteLineYMm - 10, 150, 10};
constexpr QRectF kDateMm{kMarginMm + 170, kWriteLineYMm - 10, 97, 10};
constexpr double kStaffPrintDpi = 300;  // the staff is drawn afresh at this resolution at most
}  // namespace page

// The staff of `choices` in `scale` as the window draws it, on the staff picture at
// `devicePixelRatio`: 1 gives the window's 1390 x 250 image, larger ratios
// draw the notes again at that resolution (the printed staff behind them is
// the high-resolution picture, scaled).
QImage staffImage(const std::array<int, kSlotCount> &choices, ScaleId scale,
                  qreal devicePixelRatio = 1);

// Draws the page for `melody` on `device`, set up by SetUpLessonPage (a
// QPrinter also in full-page mode, so the painter's origin is the paper's
// corner). Returns false if the painter
// could not start on it.
bool paintLessonPage(QPagedPaintDevice &device, const MelodyFile &melody);

// Sets `device` to A4 landscape with no margins of its own: the page's
// margins are drawn by PaintLessonPage.
void setUpLessonPage(QPagedPaintDevice &device);

}  // namespace onkai
