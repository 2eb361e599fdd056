// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace onkai {

// The folder that holds the grid's twelve run-time pictures, for a program
// that lives in `programDir` (its executable's folder, without a trailing
// separator). An installed program finds them in the data folder beside its
// bin folder, `programDir/../share/onkai/pictures`, returned cleaned when that
// folder exists; otherwise (a program run from the build tree, where the
// pictures are copied beside it) the answer is `programDir` unchanged.
// Only looks at the file system; whether the pictures themselves are there is
// found out when they are read.
QString PictureFolder(const QString &programDir);

}  // namespace onkai
