// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QTranslator>

namespace onkai {

// Gives the headings QCommandLineParser writes into --help ("Usage: %1",
// "[options]", "Options:", "Arguments:") in Japanese and English together, as
// the program's own lines are. Every other text is left to the translators
// installed before it. QTranslator's destructor uninstalls it.
class BilingualParserText : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText,
                      const char *disambiguation = nullptr, int n = -1) const override;
};

}  // namespace onkai
