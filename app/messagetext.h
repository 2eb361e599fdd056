// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "messages.h"

#include <QString>

#include <initializer_list>

namespace onkai {

// A text in Japanese and the same in English. The window shows the
// Japanese; the command line gives both, the Japanese first.
struct Bilingual {
    QString japanese;
    QString english;
};

// An argument of a text: the same words in both languages (a file's name),
// or words of each.
struct TextArgument {
    TextArgument(const QString &both) : japanese(both), english(both) {}
    TextArgument(const Bilingual &words) : japanese(words.japanese), english(words.english) {}
    TextArgument(qlonglong number)
        : japanese(QString::number(number)), english(QString::number(number))
    {
    }

    QString japanese;
    QString english;
};

// The words of `id` from the core's catalogue (messages.h) in Japanese and in
// English, each language's %1, %2, ... replaced by its words of `arguments`
// in one pass (an argument that holds "%2" stays as it is).
Bilingual bilingual(MessageId id, std::initializer_list<TextArgument> arguments = {});

// The words of a message the core gives, in Japanese and in English.
Bilingual bilingual(const Message &message);

// A help text as --help and the manual page give it: the Japanese on a line,
// then the English.
QString helpText(MessageId id, std::initializer_list<TextArgument> arguments = {});

// A message's line on standard error, without its line end:
// "PROGRAM: <Japanese> / <English>".
QString messageLine(const QString &program, const Bilingual &message);

// Why a file operation failed, for an errno value.
Bilingual fileError(int error);

// `text` as it is when short, else its start and its length: how text from the
// command line appears in messages.
Bilingual cutForMessage(const QString &text);

}  // namespace onkai
