// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "fontsubstitutes.h"

#include "layout.h"
#include "qtgeometry.h"

#include <QFont>
#include <QStringList>

#include <algorithm>

namespace onkai {

void installFontSubstitutes()
{
    auto install = [](const char16_t *face, const auto &substitutes) {
        QStringList names;
        for (const char *name : substitutes)
            names << QString::fromLatin1(name);
        const QString family = QString::fromUtf16(face);
        // Qt keeps the names in lower case and returns them so: compared as
        // they were given, they would never match, and every call would
        // write the table again.
        const QStringList installed = QFont::substitutes(family);
        const bool same = installed.size() == names.size() &&
                          std::equal(installed.begin(), installed.end(), names.begin(),
                                     [](const QString &a, const QString &b) {
                                         return a.compare(b, Qt::CaseInsensitive) == 0;
                                     });
        if (!same) {
            QFont::removeSubstitutions(family);
            QFont::insertSubstitutions(family, names);
        }
    };
    install(layout::kGothicFace, layout::kGothicSubstitutes);
    install(layout::kMinchoFace, layout::kMinchoSubstitutes);
}

}  // namespace onkai
