// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "messages.h"

#include "tableorder.h"

#include <array>
#include <cstddef>
#include <span>

namespace onkai {

namespace {

// Holds the program's messages in Japanese and English and turns an id, a language and arguments
// into finished text. A row's position in kMessages is the numeric value of its id, so a lookup is
// plain indexing, and the static_asserts after the table stop the build when the two fall out of
// step. Both forms of text() fetch the words through wordsOf and hand them to filledIn, which puts
// the arguments where %1 to %9 stand. The table is constexpr, so the functions share no state that
// changes and can be called in any order.
struct MessageRow {
    MessageId id;
    // The macro makes this from the enumerator's own spelling (#id), so renaming an id renames
    // this too.
    std::string_view name;
    // Japanese stands at 0 and English at 1, and a Language value is used directly as the index,
    // so the enum's order and the macro's must agree. The two texts of a row are filled from the
    // same arguments but need not use the same ones: HelpExport has %1 in Japanese and %2 in
    // English, so its caller has to supply both.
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

    ONKAI_MESSAGE(HelpHelp, "この説明を表示して終了する。",
                  "Print this summary of the options and exit."),
    ONKAI_MESSAGE(HelpVersion, "バージョンを表示して終了する。", "Print the version and exit."),
    ONKAI_MESSAGE(HelpListOutputs, "使える出力の名前を一行に一つずつ表示して終了する。",
                  "Print the name of every output, one per line, and exit."),
    ONKAI_MESSAGE(HelpOutput,
                  "名前に NAME を含む最初の出力に音を送る (大文字と小文字は区別しない)。",
                  "Send to the first output whose name contains NAME, ignoring case."),
    ONKAI_MESSAGE(HelpPlain, "追加の操作ボタンなしで、設計どおりの画面を表示する。",
                  "Show the window exactly as designed, without the added controls."),
    ONKAI_MESSAGE(
        HelpExport,
        "旋律のファイルを OUT に書き出して終了する (拡張子で形式を選ぶ: %1)。画面も音も使わない。"
        "OUT が .pdf なら、複数の旋律のファイルを一つにつき一ページで書き出せる (読めないファイルは"
        "名前を示して除き、2 で終わる)。",
        "Write the melody file to OUT in the form its extension names (%2) and exit, with no "
        "window and no sound. A .pdf OUT takes several melody files, one a page; one that "
        "cannot be read is left out and named, and the exit is 2."),
    ONKAI_MESSAGE(
        HelpExportTo,
        "旋律のファイル FILE... をそれぞれ DIR/<名前>.<拡張子> に書き出して終了する (--format で"
        "形式を選ぶ。DIR が無ければ作る)。コンピューターのコアをすべて使う。書き出せなかった"
        "ファイルの名前を示し、一つでもあれば 2 で終わる。",
        "Write each melody file FILE... to DIR/<name>.<extension> in the form --format names "
        "(making DIR if it is not there), on all the machine's cores, and exit; name every "
        "file that could not be written, and exit with 2 if any."),
    ONKAI_MESSAGE(
        HelpLink,
        "旋律のファイル FILE を Web 版で開くリンク (場所は --site か設定の site) を表示して"
        "終了する。場所が分からなければ 2 で終わる。",
        "Print the link that opens the melody file FILE in the web edition (at the address "
        "--site or the setting \"site\" gives) and exit; exit with 2 if no address is known."),
    ONKAI_MESSAGE(
        HelpSite,
        "Web 版の場所 (http か https の URL)。--link のリンクを作り、印刷する用紙の隅に旋律の"
        "リンクの QR コードを入れる。設定の site の代わりになる。",
        "The web edition's address (an http or https URL): --link makes its links with it, "
        "and the printed sheet carries the melody's link as a QR code in a corner. It "
        "stands in for the setting \"site\"."),
    ONKAI_MESSAGE(HelpFormat, "--export-to の形式: %1。", "The form --export-to writes: %2."),
    ONKAI_MESSAGE(HelpScale, "音階: %1。", "The scale of the grid's rows."),
    ONKAI_MESSAGE(HelpInstrument, "音色: %1。", "The instrument that sounds the notes."),
    ONKAI_MESSAGE(HelpTempo, "四分音符の長さ (ミリ秒、%1 から %2)。",
                  "The length of a quarter note in ms, %1 to %2."),
    ONKAI_MESSAGE(HelpFile, "開く旋律のファイル (.onkai)。", "The melody file to open (.onkai)."),
    ONKAI_MESSAGE(HelpAbout, "日本の音階を使って旋律を作ろう。",
                  "Compose a melody on a Japanese five-note scale and hear it."),
    ONKAI_MESSAGE(HeadingUsage, "使い方", "Usage: %1"),
    ONKAI_MESSAGE(HeadingOptions, "オプション", "Options:"),
    ONKAI_MESSAGE(HeadingArguments, "引数", "Arguments:"),
    ONKAI_MESSAGE(OptionsInUsage, "オプション", "options"),

    ONKAI_MESSAGE(UnknownOption, "%1 というオプションはありません", "unknown option %1"),
    ONKAI_MESSAGE(UnknownOptions, "%1 というオプションはありません", "unknown options %1"),
    ONKAI_MESSAGE(MissingValue, "%1 の後に値がありません", "missing value after %1"),
    ONKAI_MESSAGE(UnexpectedValue, "%1 は値をとりません", "%1 takes no value"),
    ONKAI_MESSAGE(UnreadableOptions, "オプションを読めません (%1)", "cannot read the options (%1)"),
    ONKAI_MESSAGE(GivenTwice, "%1 が二度以上あります", "%1 is given more than once"),
    ONKAI_MESSAGE(BadValue, "%2 の値 \"%1\" は使えません", "bad value \"%1\" for %2"),
    ONKAI_MESSAGE(OneFileAtMost, "旋律のファイルは一つまでです", "one melody file at most"),
    ONKAI_MESSAGE(ExportWithExportTo, "--export と --export-to は一緒に使えません",
                  "--export and --export-to cannot go together"),
    ONKAI_MESSAGE(ExportToNeedsFormat, "--export-to には --format が要ります",
                  "--export-to needs --format"),
    ONKAI_MESSAGE(FormatNeedsExportTo, "--format は --export-to と一緒に使います",
                  "--format goes with --export-to"),
    ONKAI_MESSAGE(BadSite,
                  "--site の \"%1\" は使えません (http か https の URL で、# を含まないもの)",
                  "--site \"%1\" cannot be used (it must be an http or https URL without a #)"),
    ONKAI_MESSAGE(SeeHelp, "--help を見てください", "see --help"),

    ONKAI_MESSAGE(NotReachable, "つながりません: %1", "not reachable: %1"),
    ONKAI_MESSAGE(NoSuchOutput,
                  "名前に \"%1\" を含む出力はありません。--list-outputs ですべての出力を表示します",
                  "no output's name contains \"%1\"; --list-outputs shows them all"),
    ONKAI_MESSAGE(
        NoSuchOutputNotReachable,
        "名前に \"%1\" を含む出力はありません。--list-outputs ですべての出力を表示します。"
        "つながらないもの: %2",
        "no output's name contains \"%1\"; --list-outputs shows them all; not reachable: %2"),

    ONKAI_MESSAGE(CannotOpen, "%1 を開けません: %2", "cannot open %1: %2"),
    ONKAI_MESSAGE(ExportNeedsFile, "--export には書き出す旋律のファイルが要ります",
                  "--export needs a melody file to write from"),
    ONKAI_MESSAGE(LinkNeedsFile, "--link にはリンクにする旋律のファイルが要ります",
                  "--link needs the melody file to make the link of"),
    ONKAI_MESSAGE(LinkNeedsSite,
                  "リンクを作るには Web 版の場所が要ります。--site URL で指定してください",
                  "a link needs the web edition's address: give it with --site URL"),
    ONKAI_MESSAGE(BadSiteSetting,
                  "%2 の site \"%1\" は使えません (http か https の URL で、# を含まないもの)",
                  "the setting site \"%1\" in %2 cannot be used (it must be an http or https URL "
                  "without a #)"),
    ONKAI_MESSAGE(ExportToNeedsFiles, "--export-to には書き出す旋律のファイルが要ります",
                  "--export-to needs melody files to write from"),
    ONKAI_MESSAGE(CannotExportTo, "%1 に書き出せません: %2", "cannot export to %1: %2"),
    ONKAI_MESSAGE(CannotExportFileTo, "%1 を %2 に書き出せません: %3",
                  "cannot export %1 to %2: %3"),
    ONKAI_MESSAGE(
        SeveralNeedAPdf,
        "複数の旋律のファイルを %1 に書き出せません: 一つにつき一ページで書き出せるのは .pdf "
        "だけです",
        "cannot export several melody files to %1: only a .pdf takes them, one a page"),
    ONKAI_MESSAGE(NameItForAForm, "名前の終わりを %1 のどれかにしてください", "name it %2"),
    ONKAI_MESSAGE(OutIsAMelodyFile, "旋律のファイルの一つです", "it is one of the melody files"),
    ONKAI_MESSAGE(OutIsTheMelodyFile, "旋律のファイルそのものです", "it is the melody file itself"),
    ONKAI_MESSAGE(SameFileAs, "%1 と同じファイルです (ページは一つだけです)。",
                  "the same file as %1 (it gets one page)"),
    ONKAI_MESSAGE(DirIsAFile, "フォルダーではなくファイルです", "it is a file, not a folder"),
    ONKAI_MESSAGE(NoFolderToMakeItIn, "それを作るはずのフォルダー %1 がありません",
                  "the folder %1, in which it would be made, does not exist"),
    ONKAI_MESSAGE(CannotMakeFolder, "フォルダー %1 を作れません: %2",
                  "cannot make the folder %1: %2"),
    ONKAI_MESSAGE(NotAFolder, "フォルダーではありません", "it is not a folder"),
    ONKAI_MESSAGE(SameOutputAs, "%1 と同じ名前に書き出すことになります。",
                  "it would be written to the same name as %1"),
    ONKAI_MESSAGE(OutputIsItsInput, "書き出し先が旋律のファイルそのものです。",
                  "its output is the melody file itself"),
    ONKAI_MESSAGE(NotWritten, "書き出せませんでした。", "it could not be written"),

    ONKAI_MESSAGE(NoSuchFile, "ファイルが見つかりません。", "no such file"),
    ONKAI_MESSAGE(NotRegularToOpen, "普通のファイルではないので開けません。",
                  "not a regular file, so it cannot be opened"),
    ONKAI_MESSAGE(CannotRead, "ファイルを読めません (%1)。", "cannot read the file (%1)"),
    ONKAI_MESSAGE(NotRegularToWrite, "普通のファイルでもなく、新しい名前でもないので書き込めません",
                  "it is neither a regular file nor a new name, so it cannot be written"),
    ONKAI_MESSAGE(CannotWrite, "書き出せませんでした (%1)。", "could not write it (%1)"),
    ONKAI_MESSAGE(CannotMakePdf, "PDF を作れませんでした。", "could not make the PDF"),
    ONKAI_MESSAGE(CannotEncodeSound, "音声を %1 にできませんでした (%2)。",
                  "could not encode the sound as %1 (%2)"),
    ONKAI_MESSAGE(CannotMakeSound, "音を作れませんでした (%1)。", "could not make the sound (%1)"),
    ONKAI_MESSAGE(CannotMakePng, "PNG の画像を作れませんでした。", "could not make the PNG image"),
    ONKAI_MESSAGE(DiskFull, "ディスクがいっぱいです", "the disk is full"),
    ONKAI_MESSAGE(LinkLoop, "シンボリックリンクが循環しています (ELOOP)",
                  "the symbolic links go round in a loop (ELOOP)"),
    ONKAI_MESSAGE(NameTooLong, "パスか名前が長すぎます (ENAMETOOLONG)",
                  "the path or a name is too long (ENAMETOOLONG)"),
    ONKAI_MESSAGE(CutText, "%1... (全 %2 文字)", "%1... (%2 characters)"),
};

#undef ONKAI_MESSAGE

// rowOf indexes by the id's value without comparing ids, so a row left out or put in the wrong
// place would give every id after it another message's words. A new MessageId therefore needs its
// row at the same position here, and kLastMessageId has to name the last one.
static_assert(rowsInEnumOrder(kMessages, &MessageRow::id, kLastMessageId),
              "kMessages holds every MessageId, in its order");
// A further language needs a wider `words` and one more text in ONKAI_MESSAGE. This counts the
// places only: a place that the macro did not fill would be an empty view and still pass.
static_assert(std::tuple_size_v<decltype(MessageRow::words)> ==
                  static_cast<std::size_t>(kLastLanguage) + 1,
              "every message has words in every language");

// The reference is to a row of the constexpr table, so it stays valid for as long as the program
// runs.
const MessageRow &rowOf(MessageId id)
{
    // at() throws std::out_of_range for a number cast to MessageId that lies beyond the table,
    // where [] would read past its end.
    return kMessages.at(static_cast<std::size_t>(id));
}

// Copies `words` in one pass from left to right, replacing each % and digit that has an argument.
// Inserted text is not scanned again, so a % in a file name stays as it is: "cannot open %1: %2"
// with "a%2.onkai" and "no such file" gives "cannot open a%2.onkai: no such file". It is a
// template because one caller has string views and the other owned strings. Arguments that the
// words do not mention are left out without notice.
template <typename Argument>
std::string filledIn(std::string_view words, std::span<const Argument> arguments)
{
    std::string out;
    // Only a first guess at the size; the string still grows when the arguments are longer than
    // their placeholders.
    out.reserve(words.size());
    // Going byte by byte is sound for UTF-8, because the bytes of a character outside ASCII are
    // all 0x80 or above and so are never taken for '%' or a digit.
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The second condition keeps a '%' at the very end from looking past the words; it is
        // copied as it stands.
        if (words[i] == '%' && i + 1 < words.size()) {
            const char digit = words[i + 1];
            // One digit is read and no more, so nine arguments are the most a message can place,
            // and "%12" is argument 1 followed by a 2. Anything other than 1 to 9 gives 0, which
            // stands for no placeholder.
            const std::size_t n = digit >= '1' && digit <= '9' ? std::size_t(digit - '0') : 0;
            // A number with no argument to match is left visible: "%3" with two arguments comes
            // out as "%3". There is no escape for a literal placeholder either: in "%%1" the first
            // % is copied and the "%1" after it is still replaced.
            if (n >= 1 && n <= arguments.size()) {
                // Placeholders count from 1, the span from 0. Since the number decides and not the
                // position, each language can put the arguments in its own order: BadValue has %2
                // before %1 in Japanese and after it in English.
                out += arguments[n - 1];
                // Steps over the digit; the loop's own increment then moves on to what follows it.
                ++i;
                continue;
            }
        }
        // An unmatched % is copied alone here, and the character after it is looked at afresh on
        // the next turn.
        out += words[i];
    }
    return out;
}

}  // namespace

// The words come back as written, with any %1 to %9 still in them, so this suits messages that
// take no arguments; text() fills the others. The view points at a string literal, so it can be
// kept without a copy.
std::string_view wordsOf(MessageId id, Language language)
{
    return rowOf(id).words.at(static_cast<std::size_t>(language));
}

// For a caller that knows the language at once. The views in `arguments` need to last only for the
// call, as filledIn copies their characters into the result.
std::string text(MessageId id, Language language, std::initializer_list<std::string_view> arguments)
{
    // The span is a view of the list's own array, made from its start and length, so no argument
    // is copied before it is put in place.
    return filledIn(wordsOf(id, language),
                    std::span<const std::string_view>(arguments.begin(), arguments.size()));
}

// For a Message made where the language is not known, such as a refusal from a parser: it carries
// the id and its own strings, and is put into words only here. melodyFileTooLarge() holds "64" (64
// * 1024 / 1024), which in English gives "too large for a melody file (64 KiB at most)".
std::string text(const Message &message, Language language)
{
    // Naming the span's type also settles the template's Argument, which could not be deduced from
    // the container itself.
    return filledIn(wordsOf(message.id, language), std::span<const std::string>(message.arguments));
}

// Gives the enumerator's spelling, for example "LinkSpoiled", which is the same in every language
// and so identifies a message whatever words it is shown in.
std::string_view messageName(MessageId id)
{
    return rowOf(id).name;
}

}  // namespace onkai
