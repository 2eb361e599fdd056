// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "picturenames.h"

#include "picturetables.h"

namespace onkai {

namespace {

constexpr int kNormalNameBase = 20;  // row r's normal picture is "<20 + r>.jpg"
constexpr int kChosenNameBase = 30;  // and its chosen one "<30 + r>.jpg"

bool IsRow(int row)
{
    return row >= 0 && row < rowpicture::kRowCount;
}

QString BuiltinName(const QString &stem, bool highDpi)
{
    return stem + (highDpi ? QStringLiteral("@2x.jpg") : QStringLiteral(".jpg"));
}

}  // namespace

QString RowPictureFileName(int row, bool highDpi)
{
    if (!IsRow(row))
        return {};
    return BuiltinName(QStringLiteral("row%1").arg(row), highDpi);
}

QString PlayPictureFileName(bool highDpi)
{
    return BuiltinName(QStringLiteral("play"), highDpi);
}

QString StaffPictureFileName(bool highDpi)
{
    return BuiltinName(QStringLiteral("staff"), highDpi);
}

QString RuntimePictureName(int row, bool chosen)
{
    if (!IsRow(row))
        return {};
    return QStringLiteral("%1.jpg").arg((chosen ? kChosenNameBase : kNormalNameBase) + row);
}

}  // namespace onkai

namespace onkai {

namespace {

// A scale's own file `name`: the lesson's own scale's files keep their names,
// the others' lie in a folder named by the scale's id.
QString InScaleFolder(ScaleId scale, const QString &name)
{
    if (name.isEmpty() || scale == ScaleId::Minyo)
        return name;
    return ScaleIdName(scale) + QLatin1Char('/') + name;
}

}  // namespace

QString RowPictureFileName(ScaleId scale, int row, bool highDpi)
{
    return InScaleFolder(scale, RowPictureFileName(row, highDpi));
}

QString RuntimePictureName(ScaleId scale, int row, bool chosen)
{
    return InScaleFolder(scale, RuntimePictureName(row, chosen));
}

}  // namespace onkai
