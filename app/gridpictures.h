// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonoptions.h"

#include <QImage>
#include <QString>

#include <functional>
#include <set>

namespace onkai {

// The grid's pictures as the window shows them: each read afresh from its
// run-time file on every call, never cached, or, when the file cannot be read,
// the row's built-in picture (in its chosen look for a chosen one). Needs no
// widget and no window system. Not thread-safe; used on the window thread.
class GridPictures {
public:
    // Where the run-time picture of a row (0..5), normal or chosen, is read.
    using PathFunction = std::function<QString(int row, bool chosen)>;
    // Where a report line goes; it carries no line end.
    using Reporter = std::function<void(const QString &line)>;

    // report defaults to one line on standard error.
    explicit GridPictures(PathFunction path, Reporter report = {});

    // The picture of `row`, normal or chosen, with `devicePixelRatio` deciding
    // the size of a built-in fallback, which is that of `scale`'s row. The first failure to read a
    // given path is reported once, naming the file and why; later ones say nothing. Never null for
    // a row in 0..5.
    QImage Load(int row, bool chosen, qreal devicePixelRatio, ScaleId scale = ScaleId::Minyo);

private:
    PathFunction path_;
    Reporter report_;
    std::set<QString> reported_;  // paths already reported as unreadable
};

}  // namespace onkai
