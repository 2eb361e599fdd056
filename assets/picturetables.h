// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QRgb>
#include <QSize>
#include <array>
#include <string_view>

#include "scale.h"
#include "staffink.h"

// The geometry and colours of the program's pictures, shared by the tool that
// draws them and the tests that probe them. Coordinates are pixels of the 1x
// picture, origin at its top-left pixel, x to the right and y downward. A
// high-DPI (2x) picture has the same geometry drawn at twice the scale.

namespace onkai {

inline constexpr int kHighDpiScale = 2;  // the @2x pictures are drawn at this scale

// Every picture's paper and ink are the staff picture's.
inline constexpr QRgb kPaperColour = qRgba(staffpicture::kPaper.r, staffpicture::kPaper.g,
                                           staffpicture::kPaper.b, staffpicture::kPaper.a);
inline constexpr QRgb kInkColour =
    qRgba(staffpicture::kInk.r, staffpicture::kInk.g, staffpicture::kInk.b, staffpicture::kInk.a);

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

// The rest of the staff picture's geometry is the core's (staffink.h).
namespace staffpicture {

inline constexpr QSize kSize{kPictureSize.width, kPictureSize.height};

}  // namespace staffpicture

namespace chosenlook {

// A chosen grid picture shows its sign in kSignColour on a ground of
// kGroundColour: the normal picture's paper becomes the ground and its ink the sign.
inline constexpr QRgb kGroundColour = qRgb(0, 64, 192);
inline constexpr QRgb kSignColour = qRgb(255, 255, 255);

}  // namespace chosenlook

}  // namespace onkai
