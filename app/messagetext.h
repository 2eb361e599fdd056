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

// Every text of the command line (--help and the messages on standard
// error) and of the reasons a file cannot be read or an export fails, by id;
// why a melody file's bytes are refused is the core's (Message). The words
// of each are in one table (messagetext.cpp), with %1, %2, ... where their
// arguments go.
enum class Text {
    // --help
    HelpHelp,
    HelpVersion,
    HelpListOutputs,
    HelpOutput,
    HelpPlain,
    HelpExport,  // %1 the suffixes, %2 the same in a list
    HelpExportTo,
    HelpLink,
    HelpSite,
    HelpFormat,      // %1 the forms, %2 the same in a list
    HelpScale,       // %1 the identifiers with their names
    HelpInstrument,  // %1 the identifiers with their names
    HelpTempo,       // %1 to %2 ms
    HelpFile,
    HelpAbout,
    HeadingUsage,  // %1 the program and its syntax
    HeadingOptions,
    HeadingArguments,
    OptionsInUsage,
    // Usage errors (exit 1)
    UnknownOption,      // %1 the option
    UnknownOptions,     // %1 the options
    MissingValue,       // %1 the option
    UnexpectedValue,    // %1 the option
    UnreadableOptions,  // %1 the parser's own words
    GivenTwice,         // %1 the option
    BadValue,           // %1 the value, %2 the option
    OneFileAtMost,
    ExportWithExportTo,
    ExportToNeedsFormat,
    FormatNeedsExportTo,
    BadSite,  // %1 the value given
    SeeHelp,  // after a usage error: where the options are told
    // Outputs
    NotReachable,              // %1 the systems and why
    NoSuchOutput,              // %1 the name given
    NoSuchOutputNotReachable,  // %1 the name given, %2 the systems and why
    // Melody files and exports (exit 2)
    CannotOpen,  // %1 the file, %2 why
    ExportNeedsFile,
    LinkNeedsFile,
    LinkNeedsSite,
    BadSiteSetting,  // %1 the value, %2 the settings file
    ExportToNeedsFiles,
    CannotExportTo,      // %1 the output, %2 why
    CannotExportFileTo,  // %1 the file, %2 the output, %3 why
    SeveralNeedAPdf,     // %1 the output
    NameItForAForm,      // %1 the suffixes (" "), %2 the same ("a, b or c")
    OutIsAMelodyFile,
    OutIsTheMelodyFile,
    SameFileAs,  // %1 the file given earlier
    DirIsAFile,
    NoFolderToMakeItIn,  // %1 the folder
    CannotMakeFolder,    // %1 the folder, %2 why
    NotAFolder,
    SameOutputAs,  // %1 the file given earlier
    OutputIsItsInput,
    NotWritten,
    // Reasons
    NoSuchFile,
    NotRegularToOpen,
    CannotRead,  // %1 why
    NotRegularToWrite,
    CannotWrite,  // %1 why
    CannotMakePdf,
    CannotEncodeSound,  // %1 the form, %2 why
    CannotMakeSound,    // %1 why
    CannotMakePng,
    DiskFull,
    LinkLoop,
    NameTooLong,
    CutText,  // %1 the start kept, %2 the whole length in characters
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

// The text `id` with its %1, %2, ... replaced by `arguments` in one pass
// (an argument that holds "%2" stays as it is).
Bilingual text(Text id, std::initializer_list<TextArgument> arguments = {});

// The words of a message of the core's, in Japanese and in English (the
// core's catalogue, messages.h).
Bilingual bilingual(const Message &message);

// A help text as --help and the manual page give it: the Japanese on a line,
// then the English.
QString helpText(Text id, std::initializer_list<TextArgument> arguments = {});

// A message's line on standard error, without its line end:
// "PROGRAM: <Japanese> / <English>".
QString messageLine(const QString &program, const Bilingual &message);

// Why a file operation failed, for an errno value.
Bilingual fileError(int error);

// `text` as it is when short, else its start and its length: how text from the
// command line appears in messages.
Bilingual cutForMessage(const QString &text);

}  // namespace onkai
