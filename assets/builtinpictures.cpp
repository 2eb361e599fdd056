// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "builtinpictures.h"
#include "qtgeometry.h"

#include <QResource>

#include "jpegfile.h"
#include "picturetables.h"

namespace onkai {

namespace {

bool WantsHighDpi(qreal devicePixelRatio)
{
    return devicePixelRatio > 1;
}

// The built-in pictures are decoded by the same decoder as a folder's (it
// gives the same pixels as Qt's JPEG reader), so that Qt's image format
// plugins need not be loaded at start-up.
QImage LoadResource(const QString &fileName, qreal devicePixelRatio)
{
    if (fileName.isEmpty())
        return {};
    const QResource resource(QStringLiteral(":/pictures/") + fileName);
    QString error;
    QImage image = DecodeJpeg(resource.uncompressedData(), &error);
    if (!image.isNull() && WantsHighDpi(devicePixelRatio))
        image.setDevicePixelRatio(kHighDpiScale);
    return image;
}

}  // namespace

QImage RowPicture(int row, qreal devicePixelRatio)
{
    return LoadResource(ToQString(RowPictureFileName(row, WantsHighDpi(devicePixelRatio))), devicePixelRatio);
}

QImage RowPicture(ScaleId scale, int row, qreal devicePixelRatio)
{
    return LoadResource(ToQString(RowPictureFileName(scale, row, WantsHighDpi(devicePixelRatio))),
                        devicePixelRatio);
}

QImage PlayPicture(qreal devicePixelRatio)
{
    return LoadResource(ToQString(PlayPictureFileName(WantsHighDpi(devicePixelRatio))), devicePixelRatio);
}

QImage StaffPicture(qreal devicePixelRatio)
{
    return LoadResource(ToQString(StaffPictureFileName(WantsHighDpi(devicePixelRatio))), devicePixelRatio);
}

}  // namespace onkai
