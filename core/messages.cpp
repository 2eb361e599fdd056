// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "messages.h"

#include "tableorder.h"

#include <array>
#include <cstddef>
#include <span>

namespace onkai {

namespace {

struct MessageRow {
    MessageId id;
    std::string_view name;
    std::array<std::string_view, 2> words;  // UTF-8, by Language
};

// A row of the catalogue: the id, its name as written, and its words in
// Japanese and in English.
#define ONKAI_MESSAGE(id, japanese, english) (MessageRow{MessageId::id, #id, {japanese, english}})

// The words, in the order of MessageId.
constexpr std::array kMessages = {
    ONKAI_MESSAGE(MelodyFileTooLarge, "旋律のファイルとしては大きすぎます (%1 KiB まで)。",
                  "too large for a melody file (%1 KiB at most)"),
    ONKAI_MESSAGE(MelodyFileNotJson, "旋律のファイルとして読めません (JSON の形式ではありません)。",
                  "not readable as a melody file (it is not JSON)"),
    ONKAI_MESSAGE(MelodyFileOtherFormat, "このプログラムの旋律のファイルではありません。",
                  "not a melody file of this program"),
    ONKAI_MESSAGE(MelodyFileVersionUnreadable, "旋律のファイルの版が読めません。",
                  "the melody file's version is unreadable"),
    ONKAI_MESSAGE(
        MelodyFileNewerVersion,
        "新しい版のプログラムで作られたファイルです (版 %1)。このプログラムでは開けません。",
        "made by a newer version of the program (version %1); this one cannot open it"),
    ONKAI_MESSAGE(MelodyFileLessonNotText, "課題の名前が正しくありません。",
                  "the lesson's name is not text"),
    ONKAI_MESSAGE(MelodyFileUnknownLesson,
                  "このプログラムにない課題の旋律です (新しい版のプログラムで作られた"
                  "ファイルかもしれません)。このプログラムでは開けません。",
                  "made for a lesson this program does not have (perhaps by a newer version of "
                  "the program); this one cannot open it"),
    ONKAI_MESSAGE(MelodyFileNoteCount, "音の数が違います (%1 個の音が必要です)。",
                  "the wrong number of notes (it needs %1)"),
    ONKAI_MESSAGE(MelodyFileBadNote, "%1番目の音の値が正しくありません (0 から %2 まで)。",
                  "note %1 has a bad value (0 to %2)"),
    ONKAI_MESSAGE(MelodyFileBadScale, "音階の名前が正しくありません。",
                  "the scale's name is not one it knows"),
    ONKAI_MESSAGE(MelodyFileBadInstrument, "楽器の名前が正しくありません。",
                  "the instrument's name is not one it knows"),
    ONKAI_MESSAGE(MelodyFileBadTempo, "速さの値が正しくありません (%1 から %2 ミリ秒まで)。",
                  "the tempo has a bad value (%1 to %2 ms)"),
    ONKAI_MESSAGE(MelodyFileBadGrade, "年の値が正しくありません (%1 バイトまでの文字列)。",
                  "the grade has a bad value (text of at most %1 bytes)"),
    ONKAI_MESSAGE(MelodyFileBadClass, "組の値が正しくありません (%1 バイトまでの文字列)。",
                  "the class has a bad value (text of at most %1 bytes)"),
    ONKAI_MESSAGE(MelodyFileBadNumber, "番の値が正しくありません (%1 バイトまでの文字列)。",
                  "the number has a bad value (text of at most %1 bytes)"),
    ONKAI_MESSAGE(MelodyFileBadName, "名前の値が正しくありません (%1 バイトまでの文字列)。",
                  "the name has a bad value (text of at most %1 bytes)"),

    ONKAI_MESSAGE(LinkEmpty, "リンクに旋律が入っていません。", "the link carries no melody"),
    ONKAI_MESSAGE(LinkOtherVersion,
                  "このプログラムでは開けないリンクです (ほかの版か、ほかのプログラムのものです)。",
                  "a link this program cannot open (of another version, or not of this program)"),
    ONKAI_MESSAGE(LinkSpoiled,
                  "リンクが壊れています。一文字でも変わったり欠けたりしたリンクは開けません。"
                  "もう一度もらってください。",
                  "the link is spoiled: it was changed or cut short somewhere; ask for it again"),
    ONKAI_MESSAGE(LinkBadValues, "リンクの中の値がこのプログラムのものではありません。",
                  "the link holds values this program does not know"),
    ONKAI_MESSAGE(LinkBadName, "リンクの中の名前が正しくありません。",
                  "the name in the link is not a pupil's name"),

    ONKAI_MESSAGE(LessonLine, "%1　%2　　%3　%4　　%5　%6", "%1: %2, %3: %4, %5: %6"),
    ONKAI_MESSAGE(TempoPerMinute, "♩＝%1", "♩ = %1"),
    ONKAI_MESSAGE(TempoOfPreset, "%1（%2）", "%1 (%2)"),

    ONKAI_MESSAGE(OpenButtonTip, "旋律のファイルを開く (Ctrl+O)", "Open a melody file (Ctrl+O)"),
    ONKAI_MESSAGE(SaveButtonTip, "旋律をファイルに保存する (Ctrl+S、別名で保存は Ctrl+Shift+S)",
                  "Save the melody in a file (Ctrl+S; under another name, Ctrl+Shift+S)"),
    ONKAI_MESSAGE(ExportButtonTip, "%1 に書き出す (Ctrl+E)", "Export as %1 (Ctrl+E)"),
    ONKAI_MESSAGE(PrintButtonTip, "楽譜を印刷する (Ctrl+P)", "Print the score (Ctrl+P)"),
    ONKAI_MESSAGE(ListSeparator, "、", ", "),
};

#undef ONKAI_MESSAGE

static_assert(rowsInEnumOrder(kMessages, &MessageRow::id, kLastMessageId),
              "kMessages holds every MessageId, in its order");
static_assert(std::tuple_size_v<decltype(MessageRow::words)> ==
                  static_cast<std::size_t>(kLastLanguage) + 1,
              "every message has words in every language");

const MessageRow &rowOf(MessageId id)
{
    return kMessages.at(static_cast<std::size_t>(id));
}

template <typename Argument>
std::string filledIn(std::string_view words, std::span<const Argument> arguments)
{
    std::string out;
    out.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == '%' && i + 1 < words.size()) {
            const char digit = words[i + 1];
            const std::size_t n = digit >= '1' && digit <= '9' ? std::size_t(digit - '0') : 0;
            if (n >= 1 && n <= arguments.size()) {
                out += arguments[n - 1];
                ++i;
                continue;
            }
        }
        out += words[i];
    }
    return out;
}

std::string_view wordsOf(MessageId id, Language language)
{
    return rowOf(id).words.at(static_cast<std::size_t>(language));
}

}  // namespace

std::string text(MessageId id, Language language, std::initializer_list<std::string_view> arguments)
{
    return filledIn(wordsOf(id, language),
                    std::span<const std::string_view>(arguments.begin(), arguments.size()));
}

std::string text(const Message &message, Language language)
{
    return filledIn(wordsOf(message.id, language), std::span<const std::string>(message.arguments));
}

std::string_view messageName(MessageId id)
{
    return rowOf(id).name;
}

}  // namespace onkai
