// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonplan.h"
#include "lessonsheet.h"
#include "melodyfile.h"
#include "picturetables.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <array>
#include <vector>

class QPagedPaintDevice;

namespace onkai {

// The sheet a pupil hands in, its places the core's (lessonsheet.h), here
// as Qt's rectangles; the first four blanks of the class line are filled in
// with who made the melody where it says.
namespace page {
constexpr QRectF toQRectF(const RectF &mm)
{
    return {mm.x, mm.y, mm.width, mm.height};
}
using sheet::kCaptionGapMm;
using sheet::kClassLine;
using sheet::kClassLineYMm;
using sheet::kDateLine;
using sheet::kDateLineYMm;
using sheet::kFieldGapMm;
using sheet::kFillAboveLineMm;
using sheet::kHeightMm;
using sheet::kLessonTextShare;
using sheet::kLinePenMm;
using sheet::kMarginMm;
using sheet::kTextWidthMm;
using sheet::kTitleTextShare;
using sheet::kWidthMm;
using sheet::kWritingTextMm;
using sheet::WritingPart;
constexpr QRectF kTitleMm = toQRectF(sheet::kTitleMm);
constexpr QRectF kLessonLineMm = toQRectF(sheet::kLessonLineMm);
constexpr QRectF kStaffMm = toQRectF(sheet::kStaffMm);
constexpr QRectF kLinkCodeMm = toQRectF(sheet::kLinkCodeMm);
}  // namespace page

// One page's content: the melody and the name of the file it came from
// (shown on the page; empty for none).
struct LessonSheet {
    MelodyFile melody;
    QString fileName;
};

// The web edition's address (an http or https URL; see isSiteAddress), from
// which every sheet drawn after this call makes its melody's link and shows it
// as a QR code; empty, the default, for none. Set once, before any sheet is
// drawn on any thread.
void setLessonSheetSite(const QString &site);
const QString &lessonSheetSite();

// Whether `url` may stand as the web edition's address: an http or https URL
// with a host and no fragment.
bool isSiteAddress(const QString &url);

// The staff of `choices` in `scale` and `plan` as the window draws it, at
// 1390 x 250 pixels on the staff picture.
QImage staffImage(const std::array<int, kSlotCount> &choices, ScaleId scale,
                  const LessonPlan &plan = kDesignedLesson);

// Draws one page for each of `sheets`, in order, on `device`, set up by
// setUpLessonPage (a QPrinter also in full-page mode, so the painter's origin
// is the paper's corner). Text is in the program's Japanese faces; the staff
// and the notes are vector paths. Returns false if the painter could not
// start on the device, a new page could not be begun, or the painter reports
// a failure at its end.
bool paintLessonPages(QPagedPaintDevice &device, const std::vector<LessonSheet> &sheets);

// Sets `device` to A4 landscape with no margins of its own: the page's
// margins are drawn by paintLessonPages.
void setUpLessonPage(QPagedPaintDevice &device);

// The sheets as a PDF document of their own, one page each, at `dpi`, titled
// with the program's title line. Empty if the pages could not be drawn.
QByteArray lessonPdf(const std::vector<LessonSheet> &sheets, int dpi);

}  // namespace onkai
