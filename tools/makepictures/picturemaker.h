// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <optional>

#include "lessonoptions.h"

namespace onkai {

// Draws the program's pictures: antialiased, on white, in Format_RGB32. A
// scale of 2 draws the same geometry at twice the size for high-DPI screens.
class PictureMaker {
public:
    // The maker needs a Japanese font holding every row's sign. Returns none,
    // with the reason in *error, when no installed font has them all.
    static std::optional<PictureMaker> create(QString *error);

    // A grid row's sign in the lesson's own scale, or in `scaleId`.
    QImage rowPicture(int row, int scale) const;
    QImage rowPicture(ScaleId scaleId, int row, int scale) const;
    QImage playPicture(int scale) const;
    QImage staffPicture(int scale) const;

    QString signFontFamily() const { return signFont_.family(); }

private:
    explicit PictureMaker(const QFont &signFont) : signFont_(signFont) {}

    QFont signFont_;
};

}  // namespace onkai
