// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "builtinpictures.h"

#include <QImageReader>

#include "picturetables.h"

namespace onkai {

namespace {

bool WantsHighDpi(qreal devicePixelRatio)
{
    return devicePixelRatio > 1;
}

QImage LoadResource(const QString &fileName, qreal devicePixelRatio)
{
    if (fileName.isEmpty())
        return {};
    QImageReader reader(QStringLiteral(":/pictures/") + fileName);
    QImage image = reader.read();
    if (!image.isNull() && WantsHighDpi(devicePixelRatio))
        image.setDevicePixelRatio(kHighDpiScale);
    return image;
}

}  // namespace

QImage RowPicture(int row, qreal devicePixelRatio)
{
    return LoadResource(RowPictureFileName(row, WantsHighDpi(devicePixelRatio)), devicePixelRatio);
}

QImage RowPicture(ScaleId scale, int row, qreal devicePixelRatio)
{
    return LoadResource(RowPictureFileName(scale, row, WantsHighDpi(devicePixelRatio)),
                        devicePixelRatio);
}

QImage PlayPicture(qreal devicePixelRatio)
{
    return LoadResource(PlayPictureFileName(WantsHighDpi(devicePixelRatio)), devicePixelRatio);
}

QImage StaffPicture(qreal devicePixelRatio)
{
    return LoadResource(StaffPictureFileName(WantsHighDpi(devicePixelRatio)), devicePixelRatio);
}

}  // namespace onkai
