// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>

#include "chosenlook.h"
#include "picturenames.h"

namespace onkai {

// The eight pictures built into the program, compiled in as resources under
// ":/pictures/" (":/pictures/row0.jpg" and so on). Each call decodes its
// picture afresh; the caller owns the result.
//
// A device pixel ratio above 1 selects the picture drawn at twice the scale,
// returned with a device pixel ratio of 2, so that it has the 1x picture's size
// in device-independent pixels. A null image comes back only when Qt's JPEG
// decoder is missing, or for a row outside 0 to 5.

// A grid row's picture, 65 x 41 px: the row's katakana sign, black on white.
QImage rowPicture(int row, qreal devicePixelRatio = 1);
// The same in `scale`, its sign as the scale's table has it.
QImage rowPicture(ScaleId scale, int row, qreal devicePixelRatio = 1);
// The play buttons' picture, 100 x 80 px: a blue triangle on pink, pointing right.
QImage playPicture(qreal devicePixelRatio = 1);
// The staff picture, 1390 x 250 px: staff, clef, time signature, bar lines and
// the phrase's printed notes and rests.
QImage staffPicture(qreal devicePixelRatio = 1);

}  // namespace onkai
