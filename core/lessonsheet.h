// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "geometry.h"
#include "lessonoptions.h"
#include "staffink.h"

#include <array>
#include <string>

namespace onkai {

// The places of the sheet a pupil hands in, one per page: A4 landscape, the
// program's title line, the lesson's scale, instrument and tempo, the
// melody's staff as wide as the page allows, and lines for the class (年 組
// 番), the name and the date. Every place is in millimetres from the page's
// top-left corner, x to the right and y downward. Both editions print their
// pages from these.
namespace sheet {
inline constexpr double kWidthMm = 297;  // A4 landscape
inline constexpr double kHeightMm = 210;
inline constexpr double kMarginMm = 12;
inline constexpr double kTextWidthMm = kWidthMm - 2 * kMarginMm;
inline constexpr RectF kTitleMm{kMarginMm, kMarginMm, kTextWidthMm, 14};
// The scale, the instrument and the tempo on the left, the melody file's
// name on the right.
inline constexpr RectF kLessonLineMm{kMarginMm, 29, kTextWidthMm, 7};
// The staff picture's ink runs from its first staff line's left end to the
// final bar line's right edge; that stretch spans the margins, and the
// picture's white edges lie beyond them.
inline constexpr int kStaffInkPx =
    staffpicture::kFinalThickLine.last + 1 - staffpicture::kLinesFirstX;
inline constexpr double kStaffMmPerPx = kTextWidthMm / kStaffInkPx;
inline constexpr RectF kStaffMm{kMarginMm - staffpicture::kLinesFirstX * kStaffMmPerPx, 36,
                                staffpicture::kPictureSize.width *kStaffMmPerPx,
                                staffpicture::kPictureSize.height *kStaffMmPerPx};
// The baselines of the two writing lines: 年 組 番 名前, then 日付.
inline constexpr double kClassLineYMm = 125;
inline constexpr double kDateLineYMm = 150;
inline constexpr double kWritingTextMm = 6;       // the writing lines' captions, their em height
inline constexpr double kLinePenMm = 0.35;        // the writing lines
inline constexpr double kTitleTextShare = 0.8;    // of the title's box, its em height
inline constexpr double kLessonTextShare = 0.75;  // of the lesson line's box
inline constexpr double kCaptionGapMm = 2;        // between a caption and the blank beside it
inline constexpr double kFieldGapMm = 8;          // between one field and the next
inline constexpr double kFillAboveLineMm = 1;     // a filled-in value's baseline over its line

// One part of a writing line, left to right: a caption, or a blank line to
// write on `blankMm` long (0: up to the right margin). The class line's
// blanks take 年, 組, 番 and 名前 in this order.
struct WritingPart {
    const char *caption;  // UTF-8; null for a blank
    double blankMm;
};
inline constexpr double kClassBlankMm = 18;  // room for a number
inline constexpr std::array<WritingPart, 8> kClassLine = {{
    {nullptr, kClassBlankMm},
    {"年", 0},
    {nullptr, kClassBlankMm},
    {"組", 0},
    {nullptr, kClassBlankMm},
    {"番", 0},
    {"名前", 0},
    {nullptr, 0},
}};
inline constexpr std::array<WritingPart, 2> kDateLine = {{{"日付", 0}, {nullptr, 100}}};
// Where the web edition's address is known: the QR code of the melody's link
// in the bottom right corner, its light margin within this square.
inline constexpr double kLinkCodeSideMm = 32;
inline constexpr RectF kLinkCodeMm{kWidthMm - kMarginMm - kLinkCodeSideMm,
                                   kHeightMm - kMarginMm - kLinkCodeSideMm, kLinkCodeSideMm,
                                   kLinkCodeSideMm};

// The tempo as the lesson line words it: "ふつう（♩＝150）" for a preset's,
// "♩＝171" for any other, the quarter notes a minute rounded to the nearest.
// REQUIRES: quarterMs > 0.
std::string tempoText(int quarterMs);
// The lesson line's left part (UTF-8), each option after its selector's
// caption: "音階　民謡音階　　音色　ピアノ　　速さ　ふつう（♩＝150）".
// REQUIRES: options.quarterMs > 0.
std::string lessonLine(const LessonOptions &options);
}  // namespace sheet

}  // namespace onkai
