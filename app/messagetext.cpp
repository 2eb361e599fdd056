// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "messagetext.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace onkai {

namespace {

struct TextRow {
    Text id;
    const char *japanese;  // UTF-8
    const char *english;
};

// The words, in the order of Text.
constexpr std::array kTexts = {
    TextRow{Text::HelpHelp, "この説明を表示して終了する。",
            "Print this summary of the options and exit."},
    TextRow{Text::HelpVersion, "バージョンを表示して終了する。", "Print the version and exit."},
    TextRow{Text::HelpListOutputs, "使える出力の名前を一行に一つずつ表示して終了する。",
            "Print the name of every output, one per line, and exit."},
    TextRow{Text::HelpOutput,
            "名前に NAME を含む最初の出力に音を送る (大文字と小文字は区別しない)。",
            "Send to the first output whose name contains NAME, ignoring case."},
    TextRow{Text::HelpPlain, "追加の操作ボタンなしで、設計どおりの画面を表示する。",
            "Show the window exactly as designed, without the added controls."},
    TextRow{
        Text::HelpExport,
        "旋律のファイルを OUT に書き出して終了する (拡張子で形式を選ぶ: %1)。画面も音も使わない。"
        "OUT が .pdf なら、複数の旋律のファイルを一つにつき一ページで書き出せる (読めないファイルは"
        "名前を示して除き、2 で終わる)。",
        "Write the melody file to OUT in the form its extension names (%2) and exit, with no "
        "window and no sound. A .pdf OUT takes several melody files, one a page; one that "
        "cannot be read is left out and named, and the exit is 2."},
    TextRow{
        Text::HelpExportTo,
        "旋律のファイル FILE... をそれぞれ DIR/<名前>.<拡張子> に書き出して終了する (--format で"
        "形式を選ぶ。DIR が無ければ作る)。コンピューターのコアをすべて使う。書き出せなかった"
        "ファイルの名前を示し、一つでもあれば 2 で終わる。",
        "Write each melody file FILE... to DIR/<name>.<extension> in the form --format names "
        "(making DIR if it is not there), on all the machine's cores, and exit; name every "
        "file that could not be written, and exit with 2 if any."},
    TextRow{Text::HelpLink,
            "旋律のファイル FILE を Web 版で開くリンク (場所は --site か設定の site) を表示して"
            "終了する。場所が分からなければ 2 で終わる。",
            "Print the link that opens the melody file FILE in the web edition (at the address "
            "--site or the setting \"site\" gives) and exit; exit with 2 if no address is known."},
    TextRow{Text::HelpSite,
            "Web 版の場所 (http か https の URL)。--link のリンクを作り、印刷する用紙の隅に旋律の"
            "リンクの QR コードを入れる。設定の site の代わりになる。",
            "The web edition's address (an http or https URL): --link makes its links with it, "
            "and the printed sheet carries the melody's link as a QR code in a corner. It "
            "stands in for the setting \"site\"."},
    TextRow{Text::HelpFormat, "--export-to の形式: %1。", "The form --export-to writes: %2."},
    TextRow{Text::HelpScale, "音階: %1。", "The scale of the grid's rows."},
    TextRow{Text::HelpInstrument, "音色: %1。", "The instrument that sounds the notes."},
    TextRow{Text::HelpTempo, "四分音符の長さ (ミリ秒、%1 から %2)。",
            "The length of a quarter note in ms, %1 to %2."},
    TextRow{Text::HelpFile, "開く旋律のファイル (.onkai)。", "The melody file to open (.onkai)."},
    TextRow{Text::HelpAbout, "日本の音階を使って旋律を作ろう。",
            "Compose a melody on a Japanese five-note scale and hear it."},
    TextRow{Text::HeadingUsage, "使い方", "Usage: %1"},
    TextRow{Text::HeadingOptions, "オプション", "Options:"},
    TextRow{Text::HeadingArguments, "引数", "Arguments:"},
    TextRow{Text::OptionsInUsage, "オプション", "options"},

    TextRow{Text::UnknownOption, "%1 というオプションはありません", "unknown option %1"},
    TextRow{Text::UnknownOptions, "%1 というオプションはありません", "unknown options %1"},
    TextRow{Text::MissingValue, "%1 の後に値がありません", "missing value after %1"},
    TextRow{Text::UnexpectedValue, "%1 は値をとりません", "%1 takes no value"},
    TextRow{Text::UnreadableOptions, "オプションを読めません (%1)", "cannot read the options (%1)"},
    TextRow{Text::GivenTwice, "%1 が二度以上あります", "%1 is given more than once"},
    TextRow{Text::BadValue, "%2 の値 \"%1\" は使えません", "bad value \"%1\" for %2"},
    TextRow{Text::OneFileAtMost, "旋律のファイルは一つまでです", "one melody file at most"},
    TextRow{Text::ExportWithExportTo, "--export と --export-to は一緒に使えません",
            "--export and --export-to cannot go together"},
    TextRow{Text::ExportToNeedsFormat, "--export-to には --format が要ります",
            "--export-to needs --format"},
    TextRow{Text::FormatNeedsExportTo, "--format は --export-to と一緒に使います",
            "--format goes with --export-to"},
    TextRow{Text::BadSite,
            "--site の \"%1\" は使えません (http か https の URL で、# を含まないもの)",
            "--site \"%1\" cannot be used (it must be an http or https URL without a #)"},
    TextRow{Text::SeeHelp, "--help を見てください", "see --help"},

    TextRow{Text::NotReachable, "つながりません: %1", "not reachable: %1"},
    TextRow{Text::NoSuchOutput,
            "名前に \"%1\" を含む出力はありません。--list-outputs ですべての出力を表示します",
            "no output's name contains \"%1\"; --list-outputs shows them all"},
    TextRow{Text::NoSuchOutputNotReachable,
            "名前に \"%1\" を含む出力はありません。--list-outputs ですべての出力を表示します。"
            "つながらないもの: %2",
            "no output's name contains \"%1\"; --list-outputs shows them all; not reachable: %2"},

    TextRow{Text::CannotOpen, "%1 を開けません: %2", "cannot open %1: %2"},
    TextRow{Text::ExportNeedsFile, "--export には書き出す旋律のファイルが要ります",
            "--export needs a melody file to write from"},
    TextRow{Text::LinkNeedsFile, "--link にはリンクにする旋律のファイルが要ります",
            "--link needs the melody file to make the link of"},
    TextRow{Text::LinkNeedsSite,
            "リンクを作るには Web 版の場所が要ります。--site URL で指定してください",
            "a link needs the web edition's address: give it with --site URL"},
    TextRow{Text::BadSiteSetting,
            "%2 の site \"%1\" は使えません (http か https の URL で、# を含まないもの)",
            "the setting site \"%1\" in %2 cannot be used (it must be an http or https URL "
            "without a #)"},
    TextRow{Text::ExportToNeedsFiles, "--export-to には書き出す旋律のファイルが要ります",
            "--export-to needs melody files to write from"},
    TextRow{Text::CannotExportTo, "%1 に書き出せません: %2", "cannot export to %1: %2"},
    TextRow{Text::CannotExportFileTo, "%1 を %2 に書き出せません: %3",
            "cannot export %1 to %2: %3"},
    TextRow{Text::SeveralNeedAPdf,
            "複数の旋律のファイルを %1 に書き出せません: 一つにつき一ページで書き出せるのは .pdf "
            "だけです",
            "cannot export several melody files to %1: only a .pdf takes them, one a page"},
    TextRow{Text::NameItForAForm, "名前の終わりを %1 のどれかにしてください", "name it %2"},
    TextRow{Text::OutIsAMelodyFile, "旋律のファイルの一つです", "it is one of the melody files"},
    TextRow{Text::OutIsTheMelodyFile, "旋律のファイルそのものです", "it is the melody file itself"},
    TextRow{Text::SameFileAs, "%1 と同じファイルです (ページは一つだけです)。",
            "the same file as %1 (it gets one page)"},
    TextRow{Text::DirIsAFile, "フォルダーではなくファイルです", "it is a file, not a folder"},
    TextRow{Text::NoFolderToMakeItIn, "それを作るはずのフォルダー %1 がありません",
            "the folder %1, in which it would be made, does not exist"},
    TextRow{Text::CannotMakeFolder, "フォルダー %1 を作れません: %2",
            "cannot make the folder %1: %2"},
    TextRow{Text::NotAFolder, "フォルダーではありません", "it is not a folder"},
    TextRow{Text::SameOutputAs, "%1 と同じ名前に書き出すことになります。",
            "it would be written to the same name as %1"},
    TextRow{Text::OutputIsItsInput, "書き出し先が旋律のファイルそのものです。",
            "its output is the melody file itself"},
    TextRow{Text::NotWritten, "書き出せませんでした。", "it could not be written"},

    TextRow{Text::NoSuchFile, "ファイルが見つかりません。", "no such file"},
    TextRow{Text::NotRegularToOpen, "普通のファイルではないので開けません。",
            "not a regular file, so it cannot be opened"},
    TextRow{Text::CannotRead, "ファイルを読めません (%1)。", "cannot read the file (%1)"},
    TextRow{Text::NotRegularToWrite, "普通のファイルでもなく、新しい名前でもないので書き込めません",
            "it is neither a regular file nor a new name, so it cannot be written"},
    TextRow{Text::CannotWrite, "書き出せませんでした (%1)。", "could not write it (%1)"},
    TextRow{Text::CannotMakePdf, "PDF を作れませんでした。", "could not make the PDF"},
    TextRow{Text::CannotEncodeSound, "音声を %1 にできませんでした (%2)。",
            "could not encode the sound as %1 (%2)"},
    TextRow{Text::CannotMakeSound, "音を作れませんでした (%1)。", "could not make the sound (%1)"},
    TextRow{Text::CannotMakePng, "PNG の画像を作れませんでした。", "could not make the PNG image"},
    TextRow{Text::DiskFull, "ディスクがいっぱいです", "the disk is full"},
    TextRow{Text::LinkLoop, "シンボリックリンクが循環しています (ELOOP)",
            "the symbolic links go round in a loop (ELOOP)"},
    TextRow{Text::NameTooLong, "パスか名前が長すぎます (ENAMETOOLONG)",
            "the path or a name is too long (ENAMETOOLONG)"},
    TextRow{Text::CutText, "%1... (全 %2 文字)", "%1... (%2 characters)"},
};

constexpr bool rowsFollowTheirIds()
{
    for (size_t i = 0; i < kTexts.size(); ++i) {
        if (static_cast<size_t>(kTexts[i].id) != i)
            return false;
    }
    return static_cast<size_t>(Text::CutText) + 1 == kTexts.size();
}
static_assert(rowsFollowTheirIds(), "kTexts holds every Text, in its order");

// `words` with each %N (N from 1 to 9) replaced by the Nth of `arguments`,
// in one pass; a %N with no argument stays as it is.
QString filledIn(const char *words, const std::vector<QString> &arguments)
{
    const QString source = QString::fromUtf8(words);
    QString out;
    out.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == u'%' && i + 1 < source.size()) {
            const int n = source.at(i + 1).digitValue();
            if (n >= 1 && static_cast<size_t>(n) <= arguments.size()) {
                out += arguments[static_cast<size_t>(n - 1)];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace

Bilingual text(Text id, std::initializer_list<TextArgument> arguments)
{
    const TextRow &row = kTexts.at(static_cast<size_t>(id));
    std::vector<QString> japanese;
    std::vector<QString> english;
    for (const TextArgument &argument : arguments) {
        japanese.push_back(argument.japanese);
        english.push_back(argument.english);
    }
    return {filledIn(row.japanese, japanese), filledIn(row.english, english)};
}

Bilingual bilingual(const Message &message)
{
    return {QString::fromStdString(text(message, Language::Japanese)),
            QString::fromStdString(text(message, Language::English))};
}

QString helpText(Text id, std::initializer_list<TextArgument> arguments)
{
    const Bilingual words = text(id, arguments);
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
            return text(Text::DiskFull);
        case ELOOP:
            return text(Text::LinkLoop);
        case ENAMETOOLONG:
            return text(Text::NameTooLong);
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
    return onkai::text(Text::CutText, {text.left(keep), qlonglong(text.size())});
}

}  // namespace onkai
