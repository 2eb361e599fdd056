// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "bilingualparsertext.h"

#include <array>
#include <cstring>

namespace onkai {

namespace {

// The parser's errors, which readCommandLine reads back.
constexpr std::array<const char *, 4> kErrors = {
    "Unknown option '%1'.",
    "Unknown options: %1.",
    "Missing value after '%1'.",
    "Unexpected value after '%1'.",
};

}  // namespace

QString BilingualParserText::translate(const char *context, const char *sourceText,
                                       const char * /*disambiguation*/, int /*n*/) const
{
    if (!context || !sourceText || std::strcmp(context, "QCommandLineParser") != 0)
        return {};
    for (const char *error : kErrors) {
        if (std::strcmp(sourceText, error) == 0)
            return QString::fromUtf8(error);
    }
    return {};
}

}  // namespace onkai
