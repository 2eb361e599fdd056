// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace onkai {

// The languages the catalogue is written in. Japanese is what the program
// shows; English is what the command line gives beside it.
enum class Language { Japanese, English };
constexpr Language kLastLanguage = Language::English;

// Every text of the catalogue, by id: those the core gives an edition to
// show, and the desktop's own. The words of each are one row of the
// catalogue (messages.cpp), in every language, with %1, %2, ... where the
// message's arguments go; the comment says what they are. The languages of a
// row may use different ones of its arguments: a list is written as each
// language writes a list, and a heading may leave out what the other
// language puts in it.
enum class MessageId {
    // Why a melody file's bytes are refused
    MelodyFileTooLarge,  // %1 the largest file in KiB
    MelodyFileNotJson,
    MelodyFileOtherFormat,
    MelodyFileVersionUnreadable,
    MelodyFileNewerVersion,  // %1 the file's version
    MelodyFileLessonNotText,
    MelodyFileUnknownLesson,
    MelodyFileNoteCount,  // %1 the lesson's number of notes
    MelodyFileBadNote,    // %1 the note's place from 1, %2 the largest choice
    MelodyFileBadScale,
    MelodyFileBadInstrument,
    MelodyFileBadTempo,   // %1 to %2 ms
    MelodyFileBadGrade,   // %1 the most bytes
    MelodyFileBadClass,   // %1 the most bytes
    MelodyFileBadNumber,  // %1 the most bytes
    MelodyFileBadName,    // %1 the most bytes
    // Why a melody's link is refused
    LinkEmpty,
    LinkOtherVersion,
    LinkSpoiled,
    LinkBadValues,
    LinkBadName,
    // The printed sheet's lesson line
    LessonLine,  // %1 %3 %5 the selectors' captions, %2 the scale, %4 the instrument, %6 the tempo
    TempoPerMinute,  // %1 quarter notes a minute
    TempoOfPreset,   // %1 the preset's name, %2 its TempoPerMinute
    // The melody file's buttons' tooltips
    OpenButtonTip,
    SaveButtonTip,
    ExportButtonTip,  // %1 the forms' names, each after a ListSeparator but the first
    PrintButtonTip,
    ListSeparator,  // between the items of a list in a sentence
    // The page is given the messages above (kLastPageMessageId). The ones
    // below only the desktop shows: its command line's (--help and the
    // messages on standard error) and why a file cannot be read or an export
    // fails.
    //
    // --help
    HelpHelp,
    HelpVersion,
    HelpListOutputs,
    HelpOutput,
    HelpPlain,
    HelpExport,  // %1 the suffixes (Japanese), %2 the same in a list (English)
    HelpExportTo,
    HelpLink,
    HelpSite,
    HelpFormat,      // %1 the forms (Japanese), %2 the same in a list (English)
    HelpScale,       // %1 the identifiers with their names (Japanese only)
    HelpInstrument,  // %1 the identifiers with their names (Japanese only)
    HelpTempo,       // %1 to %2 ms
    HelpFile,
    HelpAbout,
    HeadingUsage,  // %1 the program and its syntax (English only)
    HeadingOptions,
    HeadingArguments,
    OptionsInUsage,
    // Errors in the command line (exit 1)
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
    NameItForAForm,      // %1 the suffixes (" ", Japanese), %2 the same ("a, b or c", English)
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
constexpr MessageId kLastMessageId = MessageId::CutText;  // keep it the last of MessageId
// The last message the page can be given: the web's catalogue ends with it.
constexpr MessageId kLastPageMessageId = MessageId::ListSeparator;

// A message as the core gives it: what to say and the words that go into it
// (numbers, a name as given), which are the same in every language.
struct Message {
    MessageId id{};
    std::vector<std::string> arguments;

    friend bool operator==(const Message &, const Message &) = default;
};

// The words of `id` in `language` (UTF-8), each %N (N from 1 to 9) replaced
// by the Nth of `arguments` in one pass: an argument holding "%2" stays as it
// is, and a %N with no argument stays as written.
std::string text(MessageId id, Language language,
                 std::initializer_list<std::string_view> arguments = {});
std::string text(const Message &message, Language language);

// The words of `id` in `language` as written (UTF-8), %N and all: for an
// edition that puts arguments of its own string type into them, by the rule
// text() follows.
std::string_view wordsOf(MessageId id, Language language);

// The id's name as the enum spells it ("LinkSpoiled"), for the tables the
// other editions are built from.
std::string_view messageName(MessageId id);

}  // namespace onkai
