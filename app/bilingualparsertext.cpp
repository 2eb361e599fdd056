// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "bilingualparsertext.h"

#include <array>
#include <cstring>

namespace onkai {

namespace {

struct Heading {
    const char *source;  // as QCommandLineParser asks for it
    const char *both;    // Japanese, then English
};

constexpr std::array<Heading, 4> kHeadings = {{
    {"Usage: %1", "使い方 / Usage: %1"},
    {"[options]", "[オプション / options]"},
    {"Options:", "オプション / Options:"},
    {"Arguments:", "引数 / Arguments:"},
}};

}  // namespace

QString BilingualParserText::translate(const char *context, const char *sourceText,
                                       const char * /*disambiguation*/, int /*n*/) const
{
    if (!context || !sourceText || std::strcmp(context, "QCommandLineParser") != 0)
        return {};
    for (const Heading &heading : kHeadings) {
        if (std::strcmp(sourceText, heading.source) == 0)
            return QString::fromUtf8(heading.both);
    }
    return {};
}

}  // namespace onkai
