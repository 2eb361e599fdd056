// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "gridpictures.h"

#include "builtinpictures.h"
#include "jpegfile.h"

#include <QDir>

#include <cstdio>

namespace onkai {

GridPictures::GridPictures(PathFunction path, Reporter report)
    : path_(std::move(path)), report_(std::move(report))
{
    Q_ASSERT(path_);
    if (!report_) {
        report_ = [](const QString &line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
    }
}

QImage GridPictures::Load(int row, bool chosen, qreal devicePixelRatio, ScaleId scale)
{
    const QString path = path_(row, chosen);
    QString error;
    QImage image = readJpegFile(path, &error);
    if (!image.isNull())
        return image;

    // The pupil's melody matters more than one button's look: show the
    // built-in picture of the row and say once which file let us down.
    if (reported_.insert(path).second) {
        report_(QStringLiteral("onkai: cannot read picture %1 (%2); showing the built-in one")
                    .arg(QDir::toNativeSeparators(path), error));
    }
    const QImage builtin = rowPicture(scale, row, devicePixelRatio);
    return chosen ? chosenLook(builtin) : builtin;
}

}  // namespace onkai
