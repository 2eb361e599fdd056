// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "picturenames.h"

#include "scale.h"

namespace onkai {

namespace {

constexpr int kNormalNameBase = 20;  // row r's normal picture is "<20 + r>.jpg"
constexpr int kChosenNameBase = 30;  // and its chosen one "<30 + r>.jpg"

bool IsRow(int row)
{
    return row >= 0 && row < kRowCount;
}

std::string BuiltinName(const std::string &stem, bool highDpi)
{
    return stem + (highDpi ? "@2x.jpg" : ".jpg");
}

std::string InScaleFolder(ScaleId scale, const std::string &name)
{
    if (name.empty() || scale == ScaleId::Minyo)
        return name;
    return std::string(ScaleIdName(scale)) + '/' + name;
}

}  // namespace

std::string RowPictureFileName(int row, bool highDpi)
{
    if (!IsRow(row))
        return {};
    return BuiltinName("row" + std::to_string(row), highDpi);
}

std::string RowPictureFileName(ScaleId scale, int row, bool highDpi)
{
    return InScaleFolder(scale, RowPictureFileName(row, highDpi));
}

std::string PlayPictureFileName(bool highDpi)
{
    return BuiltinName("play", highDpi);
}

std::string StaffPictureFileName(bool highDpi)
{
    return BuiltinName("staff", highDpi);
}

std::string RuntimePictureName(int row, bool chosen)
{
    if (!IsRow(row))
        return {};
    return std::to_string((chosen ? kChosenNameBase : kNormalNameBase) + row) + ".jpg";
}

std::string RuntimePictureName(ScaleId scale, int row, bool chosen)
{
    return InScaleFolder(scale, RuntimePictureName(row, chosen));
}

}  // namespace onkai
