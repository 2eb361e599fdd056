// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "fontsubstitutes.h"

#include "layout.h"
#include "qtgeometry.h"

#include <QFont>
#include <QStringList>

namespace onkai {

void installFontSubstitutes()
{
    auto install = [](const char16_t *face, const auto &substitutes) {
        QStringList names;
        for (const char *name : substitutes)
            names << QString::fromLatin1(name);
        const QString family = QString::fromUtf16(face);
        // insertSubstitutions appends to an existing list, so a differing one is removed first.
        if (QFont::substitutes(family) != names) {
            QFont::removeSubstitutions(family);
            QFont::insertSubstitutions(family, names);
        }
    };
    install(layout::kGothicFace, layout::kGothicSubstitutes);
    install(layout::kMinchoFace, layout::kMinchoSubstitutes);
}

}  // namespace onkai
