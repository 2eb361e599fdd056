// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QRgb>
#include <QSize>
#include <array>
#include <string_view>

#include "scale.h"

// The geometry and colours of the program's pictures, shared by the tool that
// draws them and the tests that probe them. Coordinates are pixels of the 1x
// picture, origin at its top-left pixel, x to the right and y downward. A
// high-DPI (2x) picture has the same geometry drawn at twice the scale.

namespace onkai {

// An inclusive run of pixel columns or rows: `first` and `last` both carry ink.
struct PixelSpan {
    int first;
    int last;
    constexpr int length() const { return last - first + 1; }
    constexpr bool contains(int v) const { return v >= first && v <= last; }
};

// An inclusive box of pixels.
struct PixelBox {
    PixelSpan x;
    PixelSpan y;
};

inline constexpr int kHighDpiScale = 2;  // the @2x pictures are drawn at this scale

inline constexpr QRgb kPaperColour = qRgb(255, 255, 255);
inline constexpr QRgb kInkColour = qRgb(0, 0, 0);

inline constexpr int kJpegQuality = 95;  // 0..100; high enough that strokes stay crisp

namespace rowpicture {

inline constexpr int kRowCount = onkai::kRowCount;  // rows 0..5, highest pitch first
inline constexpr QSize kSize{65, 41};

// The katakana solfege sign of each row, with its accidental, comes from the
// scale's table (ScaleRow::sign); the lesson's own scale has レ ド ラ ソ ミ レ.

// The rows whose sign carries a bar over it: the pitches of the upper octave.
constexpr bool hasBar(ScaleId scale, int row)
{
    return row >= 0 && row < kRowCount && inUpperOctave(rowOf(scale, row));
}
constexpr bool hasBar(int row)
{
    return hasBar(ScaleId::Minyo, row);
}

// A sign of one katakana lies in this box; everything drawn on its picture
// lies in it.
inline constexpr PixelBox kSignArea{{23, 42}, {6, 32}};
// A longer sign (two katakana, or one with its sharp or flat) takes a wider
// box of the same height, centred the same way: as wide as the narrow grid
// buttons show a picture (they are 33 px wide, centre it, and paint a 2 px
// edge over it), less a pixel each side.
inline constexpr PixelBox kWideSignArea{{19, 45}, kSignArea.y};
// In a longer sign the sharp or flat stands at the upper right in a box of
// this size, the katakana left of it at full height.
inline constexpr QSize kAccidentalSize{9, 16};
inline constexpr double kAccidentalStrokePx = 1.5;  // thinner, so the small sign stays open
// A condensed katakana is narrowed to no less than this share of its height's
// scale; where the width allows no more, it is made lower instead, centred.
inline constexpr double kMinCondensed = 0.5;
// The bar over the sign of a barred row, 3 px thick across the whole sign area.
inline constexpr PixelBox kBar{kSignArea.x, {6, 8}};
// A barred row's sign stands below the bar, with a gap of two rows.
inline constexpr PixelBox kSignBelowBar{kSignArea.x, {11, kSignArea.y.last}};

constexpr bool isWideSign(ScaleId scale, int row)
{
    return std::u16string_view(rowOf(scale, row).sign).size() > 1;
}
// The area that everything on a row's picture lies in.
constexpr PixelBox signArea(ScaleId scale, int row)
{
    return isWideSign(scale, row) ? kWideSignArea : kSignArea;
}
// The bar over a barred row's sign, across its sign area; over a katakana
// with its sharp or flat, across the katakana only, kBarInset in from the
// area's left and a pixel short of the accidental, so that it ends well
// inside the narrow buttons' edges.
inline constexpr int kBarInset = 2;
constexpr PixelBox barOf(ScaleId scale, int row)
{
    const PixelBox area = signArea(scale, row);
    if (isWideSign(scale, row) && accidentalOf(rowOf(scale, row)) != Accidental::None)
        return {{area.x.first + kBarInset, area.x.last - kAccidentalSize.width() - 1}, kBar.y};
    return {area.x, kBar.y};
}
// The box that a row's sign fills.
constexpr PixelBox signBox(ScaleId scale, int row)
{
    const PixelBox area = signArea(scale, row);
    return hasBar(scale, row) ? PixelBox{area.x, kSignBelowBar.y} : area;
}
constexpr PixelBox signBox(int row)
{
    return signBox(ScaleId::Minyo, row);
}

inline constexpr double kStrokePx = 3.0;  // width of the sign's strokes

}  // namespace rowpicture

namespace playpicture {

inline constexpr QSize kSize{100, 80};
inline constexpr QRgb kGroundColour = qRgb(255, 128, 255);
inline constexpr QRgb kTriangleColour = qRgb(0, 0, 255);

// The triangle points right. Its upright left side covers column kLeftX from
// row kTopY to row kBottomY; its tip is the pixel (kTipX, kTipY).
inline constexpr int kLeftX = 31;
inline constexpr int kTopY = 13;
inline constexpr int kBottomY = 69;
inline constexpr int kTipX = 80;
inline constexpr int kTipY = 41;

}  // namespace playpicture

namespace staffpicture {

inline constexpr QSize kSize{1390, 250};

// Centres of the five staff lines, top (F5) to bottom (E4), 16.1 px apart.
inline constexpr std::array<double, 5> kLineCentresY = staffline::kCentresPx;
inline constexpr double kLineThickness = staffline::kThicknessPx;
inline constexpr int kLinesFirstX = 23;  // the lines run from here to the final bar line's end

inline constexpr PixelBox kTrebleClef{{41, 81}, {72, 181}};
// The two digits of 4/4 share the time signature's box; the upper one stands
// above the middle staff line, the lower one below it.
inline constexpr PixelBox kTimeSignature{{93, 115}, {94, 153}};
inline constexpr int kTimeSignatureUpperLastY = 122;
inline constexpr int kTimeSignatureLowerFirstY = 126;

// Bar lines at the ends of bars 1, 2 and 3, each from the top staff line's
// upper edge to the bottom line's lower edge.
inline constexpr std::array<PixelSpan, 3> kBarLines{{{361, 362}, {623, 625}, {989, 991}}};
inline constexpr PixelSpan kFinalThinLine{1353, 1355};
inline constexpr PixelSpan kFinalThickLine{1362, 1369};

// The printed A4 quarter notes: a head in the space between the G4 and B4
// lines and a stem rising from the head's right edge.
struct PrintedNote {
    PixelSpan head;
    PixelSpan stem;
};
inline constexpr std::array<PrintedNote, 5> kPrintedNotes{{
    {{136, 154}, {154, 154}},     // bar 1, before the open space
    {{260, 279}, {278, 278}},     // bar 1, after it
    {{388, 406}, {406, 406}},     // bar 2, before the open space
    {{522, 541}, {540, 541}},     // bar 2, after it
    {{1250, 1269}, {1268, 1269}}  // bar 4, after the open space
}};
inline constexpr PixelSpan kNoteHeadRows{123, 140};
// The stem's top end falls across rows 75 and 76; it runs down to the head's centre.
inline constexpr double kStemTopY = 75.5;
inline constexpr int kStemTopRow = static_cast<int>(kStemTopY);

inline constexpr std::array<PixelSpan, 3> kQuarterRests{{{310, 326}, {573, 589}, {1308, 1323}}};
inline constexpr PixelSpan kQuarterRestRows{97, 145};

// The stretches of each bar left for the user's notes: nothing but the staff
// lines is printed there.
inline constexpr std::array<PixelSpan, 4> kOpenSpaces{
    {{155, 259}, {407, 521}, {626, 988}, {992, 1249}}};

}  // namespace staffpicture

namespace chosenlook {

// A chosen grid picture shows its sign in kSignColour on a ground of
// kGroundColour: the normal picture's paper becomes the ground and its ink the sign.
inline constexpr QRgb kGroundColour = qRgb(0, 64, 192);
inline constexpr QRgb kSignColour = qRgb(255, 255, 255);

}  // namespace chosenlook

}  // namespace onkai
