// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QTranslator>

namespace onkai {

// Keeps QCommandLineParser's own error texts ("Missing value after '%1'.",
// ...) as Qt writes them, whatever other translator is installed, so that
// the command line can tell which error it was and word it in both languages
// itself (from the catalogue, messages.h). Every other text is left to the
// translators installed before it. QTranslator's destructor uninstalls it.
class BilingualParserText : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText,
                      const char *disambiguation = nullptr, int n = -1) const override;
};

}  // namespace onkai
