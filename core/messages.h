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

// Every text the core gives an edition to show, by id. The words of each are
// one row of the catalogue (messages.cpp), in every language, with %1, %2,
// ... where the message's arguments go; the comment says what they are.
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
};
constexpr MessageId kLastMessageId = MessageId::ListSeparator;  // keep it the last of MessageId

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

// The id's name as the enum spells it ("LinkSpoiled"), for the tables the
// other editions are built from.
std::string_view messageName(MessageId id);

}  // namespace onkai
