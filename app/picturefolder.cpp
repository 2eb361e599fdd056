// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "picturefolder.h"

#include <QDir>
#include <QFileInfo>

namespace onkai {

namespace {

// Where the installed layout puts the pictures, relative to the program's folder.
const QString kInstalledPictures = QStringLiteral("/../share/onkai/pictures");

}  // namespace

QString PictureFolder(const QString &programDir)
{
    const QString installed = QDir::cleanPath(programDir + kInstalledPictures);
    return QFileInfo(installed).isDir() ? installed : programDir;
}

}  // namespace onkai
