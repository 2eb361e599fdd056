// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "messagetext.h"

#include <cerrno>
#include <cstring>

namespace onkai {

namespace {

// The Japanese words of `japanese` and the English of `english`: one message
// whose arguments differ between the languages.
Bilingual wordsOf(const Message &japanese, const Message &english)
{
    return {QString::fromStdString(text(japanese, Language::Japanese)),
            QString::fromStdString(text(english, Language::English))};
}

}  // namespace

Bilingual bilingual(MessageId id, std::initializer_list<TextArgument> arguments)
{
    Message japanese{id, {}};
    Message english{id, {}};
    for (const TextArgument &argument : arguments) {
        japanese.arguments.push_back(argument.japanese.toStdString());
        english.arguments.push_back(argument.english.toStdString());
    }
    return wordsOf(japanese, english);
}

Bilingual bilingual(const Message &message)
{
    return wordsOf(message, message);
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
