// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "messagetext.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace onkai {

namespace {

// The words of `id` in `language` with each %N (N from 1 to 9) replaced by
// the Nth of `arguments` in one pass, as the core's text() does; a %N with no
// argument stays as it is. The arguments go in as they are, unconverted: a
// name from the system reaches the output as it would on its own.
QString filledIn(MessageId id, Language language, const std::vector<QString> &arguments)
{
    const std::string_view words = wordsOf(id, language);
    const QString source = QString::fromUtf8(words.data(), qsizetype(words.size()));
    QString out;
    out.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        const char16_t c = source.at(i).unicode();
        if (c == u'%' && i + 1 < source.size()) {
            const char16_t digit = source.at(i + 1).unicode();
            const size_t n = digit >= u'1' && digit <= u'9' ? size_t(digit - u'0') : 0;
            if (n >= 1 && n <= arguments.size()) {
                out += arguments[n - 1];
                ++i;
                continue;
            }
        }
        out += QChar(c);
    }
    return out;
}

}  // namespace

Bilingual bilingual(MessageId id, std::initializer_list<TextArgument> arguments)
{
    std::vector<QString> japanese;
    std::vector<QString> english;
    for (const TextArgument &argument : arguments) {
        japanese.push_back(argument.japanese);
        english.push_back(argument.english);
    }
    return {filledIn(id, Language::Japanese, japanese), filledIn(id, Language::English, english)};
}

Bilingual bilingual(const Message &message)
{
    return {QString::fromStdString(text(message, Language::Japanese)),
            QString::fromStdString(text(message, Language::English))};
}

QString helpText(MessageId id, std::initializer_list<TextArgument> arguments)
{
    const Bilingual words = bilingual(id, arguments);
    return words.japanese + u'\n' + words.english;
}

QString messageLine(const QString &program, const Bilingual &message)
{
    return program + QStringLiteral(": ") + message.japanese + QStringLiteral(" / ") +
           message.english;
}

Bilingual fileError(int error)
{
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return bilingual(MessageId::DiskFull);
        case ELOOP:
            return bilingual(MessageId::LinkLoop);
        case ENAMETOOLONG:
            return bilingual(MessageId::NameTooLong);
        default: {
            // The system's own words: in its language, and in English
            // whatever the locale.
            const char *english = strerrordesc_np(error);
            return {QString::fromLocal8Bit(std::strerror(error)),
                    english ? QString::fromUtf8(english) : QString::number(error)};
        }
    }
}

namespace {

// Text from the command line is echoed in messages no longer than this many
// characters, so a huge argument does not flood the terminal.
constexpr qsizetype kEchoLimit = 200;

}  // namespace

Bilingual cutForMessage(const QString &text)
{
    if (text.size() <= kEchoLimit)
        return {text, text};
    qsizetype keep = kEchoLimit;
    // Never split a surrogate pair.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return bilingual(MessageId::CutText, {text.left(keep), qlonglong(text.size())});
}

}  // namespace onkai
