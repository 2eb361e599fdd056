// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "builtinpictures.h"
#include "qtgeometry.h"

#include <QResource>

#include "jpegfile.h"
#include "picturetables.h"

namespace onkai {

namespace {

bool wantsHighDpi(qreal devicePixelRatio)
{
    return devicePixelRatio > 1;
}

// The built-in pictures are decoded by the same decoder as a folder's (it
// gives the same pixels as Qt's JPEG reader), so that Qt's image format
// plugins need not be loaded at start-up.
QImage loadResource(const QString &fileName, qreal devicePixelRatio)
{
    if (fileName.isEmpty())
        return {};
    const QResource resource(QStringLiteral(":/pictures/") + fileName);
    QString error;
    QImage image = decodeJpeg(resource.uncompressedData(), &error);
    if (!image.isNull() && wantsHighDpi(devicePixelRatio))
        image.setDevicePixelRatio(kHighDpiScale);
    return image;
}

}  // namespace

QImage rowPicture(int row, qreal devicePixelRatio)
{
    return loadResource(toQString(rowPictureFileName(row, wantsHighDpi(devicePixelRatio))),
                        devicePixelRatio);
}

QImage rowPicture(ScaleId scale, int row, qreal devicePixelRatio)
{
    return loadResource(toQString(rowPictureFileName(scale, row, wantsHighDpi(devicePixelRatio))),
                        devicePixelRatio);
}

QImage playPicture(qreal devicePixelRatio)
{
    return loadResource(toQString(playPictureFileName(wantsHighDpi(devicePixelRatio))),
                        devicePixelRatio);
}

QImage staffPicture(qreal devicePixelRatio)
{
    return loadResource(toQString(staffPictureFileName(wantsHighDpi(devicePixelRatio))),
                        devicePixelRatio);
}

}  // namespace onkai
