// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "melodyexport.h"
#include "qtgeometry.h"
#include "scale.h"
#include "outputcatalog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace onkai {

namespace {

StartChoice EndWith(int exitCode)
{
    StartChoice choice;
    choice.exitCode = exitCode;
    return choice;
}

// Text from the command line is echoed in messages no longer than this many
// characters, so a huge argument does not flood the terminal.
constexpr qsizetype kEchoLimit = 200;

}  // namespace

QString CutForMessage(const QString &text)
{
    if (text.size() <= kEchoLimit)
        return text;
    qsizetype keep = kEchoLimit;
    // Never split a surrogate pair.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QStringLiteral("... (%1 characters)").arg(text.size());
}

namespace {

// A path as messages show it.
QString Shown(const QString &path)
{
    return CutForMessage(QDir::toNativeSeparators(path));
}

}  // namespace

LessonOptions LessonOverrides::AppliedTo(LessonOptions options) const
{
    if (scale)
        options.scale = *scale;
    if (instrument)
        options.instrument = *instrument;
    if (quarterMs)
        options.quarterMs = *quarterMs;
    return options;
}

namespace {

// "minyo (民謡音階), ...": the identifiers the option takes, with their names.
template <typename Table>
QString ChoicesOf(const Table &table)
{
    QStringList choices;
    for (const auto &entry : table)
        choices << QStringLiteral("%1 (%2)").arg(QLatin1StringView(entry.name), QString::fromUtf8(entry.label));
    return choices.join(QStringLiteral(", "));
}

QString ScaleChoices()
{
    return ChoicesOf(kScales);
}

QString InstrumentChoices()
{
    return ChoicesOf(kInstruments);
}

}  // namespace

StartChoice ReadCommandLine(const QStringList &arguments, OutputCatalog &catalog, QTextStream &out,
                            QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("日本の音階を使って旋律を作ろう。\n"
                       "Compose a melody on a Japanese five-note scale and hear it."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption listOption(
        QStringLiteral("list-outputs"),
        QStringLiteral("使える出力の名前を一行に一つずつ表示して終了する。\n"
                       "Print the name of every output, one per line, and exit."));
    const QCommandLineOption outputOption(
        QStringLiteral("output"),
        QStringLiteral("名前に NAME を含む最初の出力に音を送る (大文字と小文字は区別しない)。\n"
                       "Send to the first output whose name contains NAME, ignoring case."),
        QStringLiteral("NAME"));
    const QCommandLineOption plainOption(
        QStringLiteral("plain"),
        QStringLiteral("追加の操作ボタンなしで、設計どおりの画面を表示する。\n"
                       "Show the window exactly as designed, without the added controls."));
    const QCommandLineOption scaleOption(
        QStringLiteral("scale"),
        QStringLiteral("音階: %1。\nThe scale of the grid's rows.").arg(ScaleChoices()),
        QStringLiteral("ID"));
    const QCommandLineOption instrumentOption(
        QStringLiteral("instrument"),
        QStringLiteral("音色: %1。\nThe instrument that sounds the notes.")
            .arg(InstrumentChoices()),
        QStringLiteral("ID"));
    const QCommandLineOption tempoOption(
        QStringLiteral("tempo"),
        QStringLiteral("四分音符の長さ (ミリ秒、%1 から %2)。\nThe length of a quarter note in "
                       "ms, %1 to %2.")
            .arg(kMinQuarterMs)
            .arg(kMaxQuarterMs),
        QStringLiteral("MS"));
    parser.addOption(listOption);
    parser.addOption(outputOption);
    const QCommandLineOption exportOption(
        QStringLiteral("export"),
        QStringLiteral("旋律のファイルを OUT に書き出して終了する (拡張子で形式を選ぶ: "
                       "%1)。画面も音も使わない。\n"
                       "Write the melody file to OUT in the form its extension names "
                       "(%2) and exit, with no window and no sound.")
            .arg(ToQString(ExportSuffixList(" ")), ToQString(ExportSuffixList(", "))),
        QStringLiteral("OUT"));
    parser.addOption(plainOption);
    parser.addOption(exportOption);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("開く旋律のファイル (.onkai)。\n"
                                                "The melody file to open (.onkai)."),
                                 QStringLiteral("[FILE]"));
    parser.addOption(scaleOption);
    parser.addOption(instrumentOption);
    parser.addOption(tempoOption);

    const QString program = QCoreApplication::applicationName();
    if (!parser.parse(arguments)) {
        err << program << ": " << CutForMessage(parser.errorText()) << " (--help)" << Qt::endl;
        return EndWith(kExitBadUsage);
    }
    if (parser.isSet(helpOption)) {
        out << parser.helpText() << Qt::flush;
        return EndWith(0);
    }
    if (parser.isSet(versionOption)) {
        out << program << ' ' << QCoreApplication::applicationVersion() << Qt::endl;
        return EndWith(0);
    }
    if (parser.isSet(listOption)) {
        for (const QString &name : catalog.names())
            out << name << '\n';
        out << Qt::flush;
        if (!catalog.unreachable().isEmpty()) {
            err << program
                << ": not reachable: " << catalog.unreachable().join(QStringLiteral("; "))
                << Qt::endl;
        }
        return EndWith(0);
    }

    LessonOverrides lesson;
    auto badValue = [&](const QCommandLineOption &option, const QString &value) {
        err << program << ": bad value \"" << CutForMessage(value) << "\" for --" << option.names().constFirst()
            << " (--help)" << Qt::endl;
        return EndWith(kExitBadUsage);
    };
    if (parser.isSet(scaleOption)) {
        lesson.scale = ScaleIdFromName(parser.value(scaleOption).toStdString());
        if (!lesson.scale)
            return badValue(scaleOption, parser.value(scaleOption));
    }
    if (parser.isSet(instrumentOption)) {
        lesson.instrument = InstrumentIdFromName(parser.value(instrumentOption).toStdString());
        if (!lesson.instrument)
            return badValue(instrumentOption, parser.value(instrumentOption));
    }
    if (parser.isSet(tempoOption)) {
        bool isNumber = false;
        const int ms = parser.value(tempoOption).toInt(&isNumber);
        if (!isNumber || !IsValidQuarterMs(ms))
            return badValue(tempoOption, parser.value(tempoOption));
        lesson.quarterMs = ms;
    }

    StartChoice melody;
    melody.lesson = lesson;
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        err << program << ": one melody file at most (--help)" << Qt::endl;
        return EndWith(kExitBadUsage);
    }
    if (!files.isEmpty()) {
        MelodyReadResult read = ReadMelodyFile(files.constFirst());
        if (!read.melody) {
            err << program << ": cannot open " << Shown(files.constFirst()) << ": " << read.error
                << Qt::endl;
            return EndWith(kExitBadFile);
        }
        melody.melody = read.melody;
        melody.melodyPath = files.constFirst();
    }
    if (parser.isSet(exportOption)) {
        const QString out = parser.value(exportOption);
        if (!melody.melody) {
            err << program << ": --export needs a melody file to write from" << Qt::endl;
            return EndWith(kExitBadFile);
        }
        if (!ExportKindOfPath(out)) {
            err << program << ": cannot export to " << Shown(out)
                << ": name it " << ToQString(ExportSuffixList(", ", " or ")) << Qt::endl;
            return EndWith(kExitBadFile);
        }
        melody.exportPath = out;
        return melody;
    }

    const QString wanted = parser.value(outputOption);
    std::unique_ptr<MidiOut> output = catalog.create(wanted);
    if (!output) {
        err << program << ": no output's name contains \"" << CutForMessage(wanted)
            << "\"; --list-outputs shows them all";
        if (!catalog.unreachable().isEmpty())
            err << "; not reachable: " << catalog.unreachable().join(QStringLiteral("; "));
        err << Qt::endl;
        return EndWith(kExitNoSuchOutput);
    }
    melody.output = std::move(output);
    melody.plain = parser.isSet(plainOption);
    return melody;
}

bool AsksForExport(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--")
            return false;
        if (argument == "--export" || argument.startsWith("--export="))
            return true;
    }
    return false;
}

int RunExport(const StartChoice &choice, QTextStream &err)
{
    Q_ASSERT(choice.melody);
    const std::optional<ExportKind> kind = ExportKindOfPath(choice.exportPath);
    QString error;
    if (kind && ExportMelody(choice.exportPath, *kind, *choice.melody, QImage(), &error))
        return 0;
    err << QCoreApplication::applicationName() << ": cannot export to " << Shown(choice.exportPath)
        << ": " << error << Qt::endl;
    return kExitBadFile;
}

}  // namespace onkai
