// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "picturenames.h"

#include "scale.h"

namespace onkai {

namespace {

// Turns a row, a state and a scale into relative picture names without touching the disk. The
// versions that take a scale get the plain name from those that don't and pass it through
// inScaleFolder, so both share one row check.
constexpr int kNormalNameBase = 20;  // row r's normal picture is "<20 + r>.jpg"
constexpr int kChosenNameBase = 30;  // and its chosen one "<30 + r>.jpg"

bool isRow(int row)
{
    return row >= 0 && row < kRowCount;
}

std::string builtinName(const std::string &stem, bool highDpi)
{
    return stem + (highDpi ? "@2x.jpg" : ".jpg");
}

std::string inScaleFolder(ScaleId scale, const std::string &name)
{
    // An empty name has to stay empty: with the folder in front, row 6 would give "ritsu/" and no
    // longer be recognisable as out of range.
    if (name.empty() || scale == ScaleId::Minyo)
        return name;
    return std::string(scaleIdName(scale)) + '/' + name;
}

}  // namespace

std::string rowPictureFileName(int row, bool highDpi)
{
    if (!isRow(row))
        return {};
    return builtinName("row" + std::to_string(row), highDpi);
}

std::string rowPictureFileName(ScaleId scale, int row, bool highDpi)
{
    return inScaleFolder(scale, rowPictureFileName(row, highDpi));
}

std::string playPictureFileName(bool highDpi)
{
    return builtinName("play", highDpi);
}

std::string staffPictureFileName(bool highDpi)
{
    return builtinName("staff", highDpi);
}

std::string runtimePictureName(int row, bool chosen)
{
    if (!isRow(row))
        return {};
    // Row 2 gives "22.jpg", or "32.jpg" when chosen.
    return std::to_string((chosen ? kChosenNameBase : kNormalNameBase) + row) + ".jpg";
}

std::string runtimePictureName(ScaleId scale, int row, bool chosen)
{
    return inScaleFolder(scale, runtimePictureName(row, chosen));
}

}  // namespace onkai
