// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "bilingualparsertext.h"
#include "melodyexport.h"
#include "outputcatalog.h"
#include "qtgeometry.h"
#include "regularfile.h"
#include "scale.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace onkai {

namespace {

StartChoice endWith(int exitCode)
{
    StartChoice choice;
    choice.exitCode = exitCode;
    return choice;
}

// Text from the command line is echoed in messages no longer than this many
// characters, so a huge argument does not flood the terminal.
constexpr qsizetype kEchoLimit = 200;

}  // namespace

QString cutForMessage(const QString &text)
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
    return cutForMessage(escapedForMessage(QDir::toNativeSeparators(path)));
}

}  // namespace

LessonOptions LessonOverrides::appliedTo(LessonOptions options) const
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
QString choicesOf(const Table &table)
{
    QStringList choices;
    for (const auto &entry : table)
        choices << QStringLiteral("%1 (%2)").arg(QLatin1StringView(entry.name),
                                                 QString::fromUtf8(entry.label));
    return choices.join(QStringLiteral(", "));
}

// The program's own options, in the order --help lists them after -h and -v.
enum class Option {
    ListOutputs,
    Output,
    Plain,
    Export,
    ExportTo,
    Format,
    Scale,
    Instrument,
    Tempo
};

struct OptionRow {
    Option option;
    const char *name;
    const char *valueName;  // as --help shows the value; null for an option that takes none
    QString (*help)();      // a line in Japanese, then the same in English
};

constexpr std::array<OptionRow, 9> kOptionRows = {{
    {Option::ListOutputs, "list-outputs", nullptr,
     [] {
         return QStringLiteral(
             "使える出力の名前を一行に一つずつ表示して終了する。\n"
             "Print the name of every output, one per line, and exit.");
     }},
    {Option::Output, "output", "NAME",
     [] {
         return QStringLiteral(
             "名前に NAME を含む最初の出力に音を送る (大文字と小文字は区別しない)。\n"
             "Send to the first output whose name contains NAME, ignoring case.");
     }},
    {Option::Plain, "plain", nullptr,
     [] {
         return QStringLiteral(
             "追加の操作ボタンなしで、設計どおりの画面を表示する。\n"
             "Show the window exactly as designed, without the added controls.");
     }},
    {Option::Export, "export", "OUT",
     [] {
         return QStringLiteral(
                    "旋律のファイルを OUT に書き出して終了する (拡張子で形式を選ぶ: "
                    "%1)。画面も音も使わない。OUT が .pdf なら、複数の旋律のファイルを"
                    "一つにつき一ページで書き出せる (読めないファイルは名前を示して除き、2 で"
                    "終わる)。\n"
                    "Write the melody file to OUT in the form its extension names "
                    "(%2) and exit, with no window and no sound. A .pdf OUT takes "
                    "several melody files, one a page; one that cannot be read is left out "
                    "and named, and the exit is 2.")
             .arg(toQString(exportSuffixList(" ")), toQString(exportSuffixList(", ")));
     }},
    {Option::ExportTo, "export-to", "DIR",
     [] {
         return QStringLiteral(
             "旋律のファイル FILE... をそれぞれ DIR/<名前>.<拡張子> に書き出して終了する "
             "(--format で形式を選ぶ。DIR が無ければ作る)。コンピューターのコアをすべて使う。"
             "書き出せなかったファイルの名前を示し、一つでもあれば 2 で終わる。\n"
             "Write each melody file FILE... to DIR/<name>.<extension> in the form --format "
             "names (making DIR if it is not there), on all the machine's cores, and exit; name "
             "every file that could not be written, and exit with 2 if any.");
     }},
    {Option::Format, "format", "FORM",
     [] {
         return QStringLiteral("--export-to の形式: %1。\nThe form --export-to writes: %2.")
             .arg(toQString(exportSuffixList(" ")).remove(u'.'),
                  toQString(exportSuffixList(", ")).remove(u'.'));
     }},
    {Option::Scale, "scale", "ID",
     [] {
         return QStringLiteral("音階: %1。\nThe scale of the grid's rows.").arg(choicesOf(kScales));
     }},
    {Option::Instrument, "instrument", "ID",
     [] {
         return QStringLiteral("音色: %1。\nThe instrument that sounds the notes.")
             .arg(choicesOf(kInstruments));
     }},
    {Option::Tempo, "tempo", "MS",
     [] {
         return QStringLiteral(
                    "四分音符の長さ (ミリ秒、%1 から %2)。\nThe length of a quarter note in "
                    "ms, %1 to %2.")
             .arg(kMinQuarterMs)
             .arg(kMaxQuarterMs);
     }},
}};

constexpr bool rowsFollowTheirOptions()
{
    for (size_t i = 0; i < kOptionRows.size(); ++i) {
        if (static_cast<size_t>(kOptionRows[i].option) != i)
            return false;
    }
    return true;
}
static_assert(rowsFollowTheirOptions(), "kOptionRows is indexed by Option");

QString nameOf(Option option)
{
    return QLatin1StringView(kOptionRows.at(static_cast<size_t>(option)).name);
}

}  // namespace

QString commandLineDescription()
{
    return QStringLiteral(
        "日本の音階を使って旋律を作ろう。\n"
        "Compose a melody on a Japanese five-note scale and hear it.");
}

QList<QCommandLineOption> commandLineOptions()
{
    // Qt's own --help and --version would be described in one language only.
    QList<QCommandLineOption> options = {
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                           QStringLiteral("この説明を表示して終了する。\n"
                                          "Print this summary of the options and exit.")),
        QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                           QStringLiteral("バージョンを表示して終了する。\n"
                                          "Print the version and exit.")),
    };
    for (const OptionRow &row : kOptionRows) {
        QCommandLineOption option(QLatin1StringView(row.name), row.help());
        if (row.valueName)
            option.setValueName(QLatin1StringView(row.valueName));
        options << option;
    }
    return options;
}

CommandLineArgument commandLineFile()
{
    return {QStringLiteral("FILE"),
            QStringLiteral("開く旋律のファイル (.onkai)。\n"
                           "The melody file to open (.onkai)."),
            QStringLiteral("[FILE]")};
}

namespace {

// Reads the arguments against the table; each step below either carries on
// (true) or writes its answer or its one line of complaint and sets the code
// the program ends with (false).
class CommandLine {
public:
    CommandLine(OutputCatalog &catalog, QTextStream &out, QTextStream &err)
        : catalog_(catalog), out_(out), err_(err), program_(QCoreApplication::applicationName())
    {
        addOptions();
    }

    int exitCode() const { return exitCode_; }
    bool isSet(Option option) const { return parser_.isSet(nameOf(option)); }

    bool parse(const QStringList &arguments);
    // An option that takes a value may be given once.
    bool refuseRepeats();
    // --help, --version and --list-outputs answer and end the program.
    bool answerIfAsked();
    bool readLesson(LessonOverrides &lesson);
    bool readMelody(StartChoice &choice);
    bool readExport(StartChoice &choice);
    bool readClassSet(StartChoice &choice);
    bool readExportTo(StartChoice &choice);
    bool openOutput(StartChoice &choice);

private:
    void addOptions();
    bool end(int exitCode);
    bool badValue(Option option);
    void listOutputs();

    OutputCatalog &catalog_;
    QTextStream &out_;
    QTextStream &err_;
    const QString program_;
    QCommandLineParser parser_;
    int exitCode_ = 0;
};

void CommandLine::addOptions()
{
    parser_.setApplicationDescription(commandLineDescription());
    parser_.addOptions(commandLineOptions());
    const CommandLineArgument file = commandLineFile();
    parser_.addPositionalArgument(file.name, file.description, file.syntax);
}

bool CommandLine::end(int exitCode)
{
    exitCode_ = exitCode;
    return false;
}

bool CommandLine::parse(const QStringList &arguments)
{
    if (parser_.parse(arguments))
        return true;
    err_ << program_ << ": " << cutForMessage(parser_.errorText()) << " (--help)" << Qt::endl;
    return end(kExitBadUsage);
}

bool CommandLine::refuseRepeats()
{
    for (const OptionRow &row : kOptionRows) {
        const QString name = QLatin1StringView(row.name);
        if (row.valueName && parser_.values(name).size() > 1) {
            err_ << program_ << ": --" << name << " is given more than once (--help)" << Qt::endl;
            return end(kExitBadUsage);
        }
    }
    return true;
}

bool CommandLine::answerIfAsked()
{
    if (parser_.isSet(QStringLiteral("help"))) {
        out_ << parser_.helpText() << Qt::flush;
    } else if (parser_.isSet(QStringLiteral("version"))) {
        out_ << program_ << ' ' << QCoreApplication::applicationVersion() << Qt::endl;
    } else if (isSet(Option::ListOutputs)) {
        listOutputs();
    } else {
        return true;
    }
    return end(0);
}

void CommandLine::listOutputs()
{
    for (const QString &name : catalog_.names())
        out_ << name << '\n';
    out_ << Qt::flush;
    if (!catalog_.unreachable().isEmpty()) {
        err_ << program_ << ": not reachable: " << catalog_.unreachable().join(QStringLiteral("; "))
             << Qt::endl;
    }
}

bool CommandLine::badValue(Option option)
{
    err_ << program_ << ": bad value \"" << cutForMessage(parser_.value(nameOf(option)))
         << "\" for --" << nameOf(option) << " (--help)" << Qt::endl;
    return end(kExitBadUsage);
}

bool CommandLine::readLesson(LessonOverrides &lesson)
{
    if (isSet(Option::Scale)) {
        lesson.scale = scaleIdFromName(parser_.value(nameOf(Option::Scale)).toStdString());
        if (!lesson.scale)
            return badValue(Option::Scale);
    }
    if (isSet(Option::Instrument)) {
        lesson.instrument =
            instrumentIdFromName(parser_.value(nameOf(Option::Instrument)).toStdString());
        if (!lesson.instrument)
            return badValue(Option::Instrument);
    }
    if (isSet(Option::Tempo)) {
        bool isNumber = false;
        const int ms = parser_.value(nameOf(Option::Tempo)).toInt(&isNumber);
        if (!isNumber || !isValidQuarterMs(ms))
            return badValue(Option::Tempo);
        lesson.quarterMs = ms;
    }
    return true;
}

bool CommandLine::readMelody(StartChoice &choice)
{
    const QStringList files = parser_.positionalArguments();
    if (files.size() > 1) {
        // Several files are a class set for --export, read by readClassSet.
        if (isSet(Option::Export))
            return true;
        err_ << program_ << ": one melody file at most (--help)" << Qt::endl;
        return end(kExitBadUsage);
    }
    if (files.isEmpty())
        return true;
    // What the command line gives stands in for the options the file leaves out.
    MelodyReadResult read = readMelodyFile(files.constFirst(), choice.lesson.appliedTo({}));
    if (!read.melody) {
        err_ << program_ << ": cannot open " << Shown(files.constFirst()) << ": " << read.error
             << Qt::endl;
        return end(kExitBadFile);
    }
    choice.melody = read.melody;
    choice.melodyPath = files.constFirst();
    return true;
}

bool CommandLine::readClassSet(StartChoice &choice)
{
    const QString path = parser_.value(nameOf(Option::Export));
    if (exportKindOfPath(path) != ExportKind::Pdf) {
        err_ << program_ << ": cannot export several melody files to " << Shown(path)
             << ": only a .pdf takes them, one a page" << Qt::endl;
        return end(kExitBadFile);
    }
    const QStringList files = parser_.positionalArguments();
    for (const QString &file : files) {
        if (isSameFile(path, file)) {
            err_ << program_ << ": cannot export to " << Shown(path)
                 << ": it is one of the melody files" << Qt::endl;
            return end(kExitBadFile);
        }
    }
    // A file that cannot be read, or one given again (by any path), is left
    // out with a line that names it; the others still make their pages.
    std::vector<std::pair<std::pair<quint64, quint64>, QString>> taken;
    for (const QString &file : files) {
        QString why;
        const auto identity = fileIdentity(file);
        const auto earlier = std::find_if(taken.begin(), taken.end(), [&](const auto &seen) {
            return identity && seen.first == *identity;
        });
        MelodyReadResult read;
        if (earlier != taken.end()) {
            why = QStringLiteral("%1 と同じファイルです (ページは一つだけです)。")
                      .arg(Shown(earlier->second));
        } else {
            read = readMelodyFile(file, choice.lesson.appliedTo({}));
            why = read.error;
        }
        if (!read.melody) {
            choice.leftOut << QStringLiteral("%1: cannot export %2 to %3: %4")
                                  .arg(program_, Shown(file), Shown(path), why);
            continue;
        }
        if (identity)
            taken.emplace_back(*identity, file);
        choice.sheets.push_back({*read.melody, QFileInfo(file).fileName()});
    }
    choice.exportPath = path;
    return true;
}

bool CommandLine::readExport(StartChoice &choice)
{
    if (parser_.positionalArguments().size() > 1)
        return readClassSet(choice);
    const QString path = parser_.value(nameOf(Option::Export));
    if (!choice.melody) {
        err_ << program_ << ": --export needs a melody file to write from" << Qt::endl;
        return end(kExitBadFile);
    }
    if (!exportKindOfPath(path)) {
        err_ << program_ << ": cannot export to " << Shown(path) << ": name it "
             << toQString(exportSuffixList(", ", " or ")) << Qt::endl;
        return end(kExitBadFile);
    }
    if (isSameFile(path, choice.melodyPath)) {
        err_ << program_ << ": cannot export to " << Shown(path) << ": it is the melody file itself"
             << Qt::endl;
        return end(kExitBadFile);
    }
    choice.exportPath = path;
    return true;
}

bool CommandLine::readExportTo(StartChoice &choice)
{
    if (isSet(Option::Export)) {
        err_ << program_ << ": --export and --export-to cannot go together (--help)" << Qt::endl;
        return end(kExitBadUsage);
    }
    if (!isSet(Option::Format)) {
        err_ << program_ << ": --export-to needs --format (--help)" << Qt::endl;
        return end(kExitBadUsage);
    }
    const std::optional<ExportKind> kind =
        exportKindOfSuffix(parser_.value(nameOf(Option::Format)).toStdString());
    if (!kind)
        return badValue(Option::Format);
    const QString dir = parser_.value(nameOf(Option::ExportTo));
    // A missing folder is made by runBatchExport, in a folder that is there.
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir()) {
        err_ << program_ << ": cannot export to " << Shown(dir) << ": it is a file, not a folder"
             << Qt::endl;
        return end(kExitBadFile);
    }
    const QString parent = QFileInfo(QDir::cleanPath(dir)).path();
    if (!info.exists() && !QFileInfo(parent).isDir()) {
        err_ << program_ << ": cannot export to " << Shown(dir) << ": the folder " << Shown(parent)
             << ", in which it would be made, does not exist" << Qt::endl;
        return end(kExitBadFile);
    }
    choice.batch.files = parser_.positionalArguments();
    if (choice.batch.files.isEmpty()) {
        err_ << program_ << ": --export-to needs melody files to write from" << Qt::endl;
        return end(kExitBadFile);
    }
    choice.batch.dir = dir;
    choice.batch.kind = *kind;
    choice.batch.defaults = choice.lesson.appliedTo({});
    return true;
}

bool CommandLine::openOutput(StartChoice &choice)
{
    const QString wanted = parser_.value(nameOf(Option::Output));
    choice.output = catalog_.create(wanted);
    if (choice.output)
        return true;
    err_ << program_ << ": no output's name contains \"" << cutForMessage(wanted)
         << "\"; --list-outputs shows them all";
    if (!catalog_.unreachable().isEmpty())
        err_ << "; not reachable: " << catalog_.unreachable().join(QStringLiteral("; "));
    err_ << Qt::endl;
    return end(kExitNoSuchOutput);
}

}  // namespace

StartChoice readCommandLine(const QStringList &arguments, OutputCatalog &catalog, QTextStream &out,
                            QTextStream &err)
{
    // The headings of --help in both languages, over whatever else translates Qt.
    BilingualParserText headings;
    QCoreApplication::installTranslator(&headings);
    CommandLine line(catalog, out, err);
    StartChoice choice;
    if (!line.parse(arguments) || !line.answerIfAsked() || !line.refuseRepeats() ||
        !line.readLesson(choice.lesson))
        return endWith(line.exitCode());
    // --export-to reads its files itself, each on its own.
    if (line.isSet(Option::ExportTo)) {
        if (!line.readExportTo(choice))
            return endWith(line.exitCode());
        return choice;
    }
    if (line.isSet(Option::Format)) {
        err << QCoreApplication::applicationName() << ": --format goes with --export-to (--help)"
            << Qt::endl;
        return endWith(kExitBadUsage);
    }
    if (!line.readMelody(choice))
        return endWith(line.exitCode());
    // An export opens no output and no window.
    if (line.isSet(Option::Export)) {
        if (!line.readExport(choice))
            return endWith(line.exitCode());
        return choice;
    }
    if (!line.openOutput(choice))
        return endWith(line.exitCode());
    choice.plain = line.isSet(Option::Plain);
    return choice;
}

int runExport(const StartChoice &choice, QTextStream &err)
{
    const std::optional<ExportKind> kind = exportKindOfPath(choice.exportPath);
    QString error;
    if (!choice.sheets.empty() || !choice.leftOut.isEmpty()) {
        // A class set: the pages of the files that could be read, then a
        // line for each file left out.
        const bool written =
            choice.sheets.empty() || exportLessonSheets(choice.exportPath, choice.sheets, &error);
        if (!written) {
            err << QCoreApplication::applicationName() << ": cannot export to "
                << Shown(choice.exportPath) << ": " << error << Qt::endl;
        }
        for (const QString &line : choice.leftOut)
            err << line << Qt::endl;
        return written && choice.leftOut.isEmpty() ? 0 : kExitBadFile;
    } else {
        Q_ASSERT(choice.melody);
        if (kind && writeExport(choice.exportPath, *kind, *choice.melody,
                                QFileInfo(choice.melodyPath).fileName(), QImage(), &error))
            return 0;
    }
    err << QCoreApplication::applicationName() << ": cannot export to " << Shown(choice.exportPath)
        << ": " << error << Qt::endl;
    return kExitBadFile;
}

int runBatchExport(const StartChoice &choice, QTextStream &err)
{
    // The folder named is made when it is not there (its parent is, as
    // readCommandLine checked); only that one folder.
    const QByteArray dir = encodeFileName(QDir::cleanPath(choice.batch.dir));
    if (::mkdir(dir.constData(), 0777) != 0 && errno != EEXIST) {
        err << QCoreApplication::applicationName() << ": cannot make the folder "
            << Shown(choice.batch.dir) << ": " << fileErrorText(errno) << Qt::endl;
        return kExitBadFile;
    }
    if (!QFileInfo(choice.batch.dir).isDir()) {
        err << QCoreApplication::applicationName() << ": cannot export to "
            << Shown(choice.batch.dir) << ": it is not a folder" << Qt::endl;
        return kExitBadFile;
    }
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return exportAll(choice.batch, err, terminal) == 0 ? 0 : kExitBadFile;
}

namespace {

// Qt's start of a window system looks for a runtime folder it does not need
// for drawing into files, and warns when XDG_RUNTIME_DIR is not set (as in a
// cron job or over ssh); an export has no use for that folder.
QtMessageHandler gPassOn = nullptr;

void quietAboutTheRuntimeFolder(QtMsgType type, const QMessageLogContext &context,
                                const QString &message)
{
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1StringView("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    gPassOn(type, context, message);
}

}  // namespace

std::unique_ptr<QCoreApplication> exportApplication(int &argc, char **argv,
                                                    const StartChoice &choice)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!exportPaints(choice))
        return std::make_unique<QCoreApplication>(argc, argv);
    gPassOn = qInstallMessageHandler(quietAboutTheRuntimeFolder);
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    qInstallMessageHandler(gPassOn);
    return app;
}

bool exportPaints(const StartChoice &choice)
{
    const std::optional<ExportKind> kind =
        choice.batch.files.isEmpty() ? exportKindOfPath(choice.exportPath) : choice.batch.kind;
    return kind && (*kind == ExportKind::Png || *kind == ExportKind::Pdf);
}

}  // namespace onkai
