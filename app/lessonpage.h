// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "melodyfile.h"
#include "picturetables.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <array>
#include <vector>

class QPagedPaintDevice;

namespace onkai {

// The sheet a pupil hands in, one per page: A4 landscape, the program's title
// line, the lesson's scale, instrument and tempo, the melody's staff as wide
// as the page allows, and lines for the class (年 組 番), the name and the
// date, the first four filled in with who made the melody where it says. Every place is in
// millimetres from the page's top-left corner. The web edition's printed page takes these same
// places and texts from the tables tools/web/webtables.cpp writes.
namespace page {
constexpr double kWidthMm = 297;  // A4 landscape
constexpr double kHeightMm = 210;
constexpr double kMarginMm = 12;
constexpr double kTextWidthMm = kWidthMm - 2 * kMarginMm;
constexpr QRectF kTitleMm{kMarginMm, kMarginMm, kTextWidthMm, 14};
// The scale, the instrument and the tempo on the left, the melody file's
// name on the right.
constexpr QRectF kLessonLineMm{kMarginMm, 29, kTextWidthMm, 7};
// The staff picture's ink runs from its first staff line's left end to the
// final bar line's right edge; that stretch spans the margins, and the
// picture's white edges lie beyond them.
constexpr int kStaffInkPx = staffpicture::kFinalThickLine.last + 1 - staffpicture::kLinesFirstX;
constexpr double kStaffMmPerPx = kTextWidthMm / kStaffInkPx;
constexpr QRectF kStaffMm{kMarginMm - staffpicture::kLinesFirstX * kStaffMmPerPx, 36,
                          staffpicture::kSize.width() * kStaffMmPerPx,
                          staffpicture::kSize.height() * kStaffMmPerPx};
// The baselines of the two writing lines: 年 組 番 名前, then 日付.
constexpr double kClassLineYMm = 125;
constexpr double kDateLineYMm = 150;
constexpr double kWritingTextMm = 6;       // the writing lines' captions, their em height
constexpr double kLinePenMm = 0.35;        // the writing lines
constexpr double kTitleTextShare = 0.8;    // of the title's box, its em height
constexpr double kLessonTextShare = 0.75;  // of the lesson line's box
constexpr double kCaptionGapMm = 2;        // between a caption and the blank beside it
constexpr double kFieldGapMm = 8;          // between one field and the next
constexpr double kFillAboveLineMm = 1;     // a filled-in value's baseline over its line

// One part of a writing line, left to right: a caption, or a blank line to
// write on `blankMm` long (0: up to the right margin). The class line's
// blanks take 年, 組, 番 and 名前 in this order.
struct WritingPart {
    const char *caption;  // UTF-8; null for a blank
    double blankMm;
};
constexpr double kClassBlankMm = 18;  // room for a number
constexpr std::array<WritingPart, 8> kClassLine = {{
    {nullptr, kClassBlankMm},
    {"年", 0},
    {nullptr, kClassBlankMm},
    {"組", 0},
    {nullptr, kClassBlankMm},
    {"番", 0},
    {"名前", 0},
    {nullptr, 0},
}};
constexpr std::array<WritingPart, 2> kDateLine = {{{"日付", 0}, {nullptr, 100}}};
// Where the web edition's address is known: the QR code of the melody's link
// in the bottom right corner, its light margin within this square.
constexpr double kLinkCodeSideMm = 32;
constexpr QRectF kLinkCodeMm{kWidthMm - kMarginMm - kLinkCodeSideMm,
                             kHeightMm - kMarginMm - kLinkCodeSideMm, kLinkCodeSideMm,
                             kLinkCodeSideMm};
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

// The staff of `choices` in `scale` as the window draws it, at 1390 x 250
// pixels on the staff picture.
QImage staffImage(const std::array<int, kSlotCount> &choices, ScaleId scale);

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
