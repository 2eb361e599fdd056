// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "chosenlook.h"

#include "picturetables.h"

namespace onkai {

namespace {

constexpr int kFullShade = 255;

// Ink 0 gives the ground and 255 the sign. Adding half the divisor rounds to nearest: ground 0,
// sign 200, ink 1 gives 327 / 255 = 1, not 0.
int blend(int ground, int sign, int ink)
{
    return (ground * (kFullShade - ink) + sign * ink + kFullShade / 2) / kFullShade;
}

}  // namespace

QImage chosenLook(const QImage &normal)
{
    if (normal.isNull())
        return {};
    // The loop reads each line as 32-bit QRgb values, which needs this format; writing to the copy
    // leaves the caller's image as it was.
    QImage out = normal.convertToFormat(QImage::Format_RGB32);
    const QRgb ground = chosenlook::kGroundColour;
    const QRgb sign = chosenlook::kSignColour;
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int ink = kFullShade - qGray(line[x]);
            line[x] =
                qRgb(blend(qRed(ground), qRed(sign), ink), blend(qGreen(ground), qGreen(sign), ink),
                     blend(qBlue(ground), qBlue(sign), ink));
        }
    }
    return out;
}

}  // namespace onkai
