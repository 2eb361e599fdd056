// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "bilingualparsertext.h"
#include "lessonsettings.h"
#include "melodyexport.h"
#include "melodylink.h"
#include "messagetext.h"
#include "outputcatalog.h"
#include "qtgeometry.h"
#include "regularfile.h"
#include "scale.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace onkai {

namespace {

// Starts from a fresh StartChoice rather than the half-filled one, so no sheets, path or batch set
// by an earlier step survive into a run that is to end. The null output is what tells the caller
// to stop.
StartChoice endWith(int exitCode)
{
    StartChoice choice;
    choice.exitCode = exitCode;
    return choice;
}

// A path as messages show it.
Bilingual Shown(const QString &path)
{
    return cutForMessage(escapedForMessage(QDir::toNativeSeparators(path)));
}

// Writes `message` as its line on err.
void Say(QTextStream &err, const Bilingual &message)
{
    err << messageLine(QCoreApplication::applicationName(), message) << Qt::endl;
}

// A usage error's words, with where the options are told.
Bilingual withHelp(const Bilingual &message)
{
    const Bilingual see = bilingual(MessageId::SeeHelp);
    return {QStringLiteral("%1 (%2)").arg(message.japanese, see.japanese),
            QStringLiteral("%1 (%2)").arg(message.english, see.english)};
}

// --help's lines are at most this many columns wide, as a terminal counts
// them (a wide character, as CJK letters are, takes two).
constexpr int kHelpColumns = 80;
constexpr int kEntryIndent = 2;  // an option's names, under its heading
constexpr int kEntryGap = 2;     // between the names and the description

// Whether a terminal gives `c` two columns: East Asian wide and full-width
// characters (Unicode's East Asian Width W and F).
bool isWide(char32_t c)
{
    constexpr std::pair<char32_t, char32_t> kWideRanges[] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
        {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD},
    };
    return std::any_of(std::begin(kWideRanges), std::end(kWideRanges),
                       [c](const auto &range) { return c >= range.first && c <= range.second; });
}

int columnsOf(const QString &text)
{
    int columns = 0;
    for (const char32_t c : text.toUcs4())
        columns += isWide(c) ? 2 : 1;
    return columns;
}

// Marks that stay with the text before them (a line never starts with one),
// and those that stay with the text after them (a line never ends with one).
bool isClosing(QChar c)
{
    return QStringView(u"。、，．）」』】〕・ー：；！？.,;:!?)]>").contains(c);
}
bool isOpening(QChar c)
{
    return QStringView(u"（「『【〔([<").contains(c);
}

// `line` in lines of at most `width` columns. English breaks only at its
// spaces, which the break takes; Japanese also between any two of its
// characters, keeping its marks with their text. A word wider than `width`
// stays whole on a line of its own.
QStringList wrapped(const QString &line, int width)
{
    // The pieces a line may break between: each wide character, each run of
    // other characters, and each space.
    QStringList pieces;
    QString run;
    for (const char32_t c : line.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        if (c == U' ' || isWide(c)) {
            if (!run.isEmpty())
                pieces << std::exchange(run, QString());
            pieces << character;
        } else {
            run += character;
        }
    }
    if (!run.isEmpty())
        pieces << run;
    // Pieces that may not be parted are joined.
    QStringList units;
    for (const QString &piece : pieces) {
        const bool joins = !units.isEmpty() && piece != u' ' && units.last() != u' ' &&
                           (isClosing(piece.front()) || isOpening(units.last().back()));
        if (joins)
            units.last() += piece;
        else
            units << piece;
    }
    QStringList lines;
    QString current;
    int columns = 0;
    bool space = false;  // a space before the next unit, unless a line breaks there
    for (const QString &unit : units) {
        if (unit == u' ') {
            space = !current.isEmpty();
            continue;
        }
        const int wide = columnsOf(unit) + (space ? 1 : 0);
        if (!current.isEmpty() && columns + wide > width) {
            lines << current;
            current = unit;
            columns = columnsOf(unit);
        } else {
            if (space)
                current += u' ';
            current += unit;
            columns += wide;
        }
        space = false;
    }
    if (!current.isEmpty() || lines.isEmpty())
        lines << current;
    return lines;
}

// "日本語 / English", as a heading gives both.
QString headingOf(const Bilingual &words)
{
    return words.japanese + QStringLiteral(" / ") + words.english;
}

// The entries of a heading: names in a column, each description's lines
// (Japanese, then English) wrapped beside them.
void writeEntries(QStringList &page, const QList<std::pair<QString, QString>> &entries)
{
    int namesWidth = 0;
    for (const auto &entry : entries)
        namesWidth = std::max(namesWidth, columnsOf(entry.first));
    const int indent = kEntryIndent + namesWidth + kEntryGap;
    const QString blank(indent, u' ');
    for (const auto &[names, description] : entries) {
        QString first = QString(kEntryIndent, u' ') + names;
        first += QString(indent - columnsOf(first), u' ');
        bool firstLine = true;
        for (const QString &paragraph : description.split(u'\n')) {
            for (const QString &line : wrapped(paragraph, kHelpColumns - indent)) {
                page << (firstLine ? first : blank) + line;
                firstLine = false;
            }
        }
    }
}

// --help's page: usage, what the program does, the options and the file,
// each heading and description in Japanese, then in English.
QString helpPage(const QString &program)
{
    const CommandLineArgument file = commandLineFile();
    const QString usage =
        QStringLiteral("%1 [%2] %3")
            .arg(program, headingOf(bilingual(MessageId::OptionsInUsage)), file.syntax);
    QStringList page;
    for (const QString &line :
         wrapped(headingOf(bilingual(MessageId::HeadingUsage, {usage})), kHelpColumns))
        page << line;
    for (const QString &paragraph : commandLineDescription().split(u'\n'))
        page << wrapped(paragraph, kHelpColumns);
    page << QString() << headingOf(bilingual(MessageId::HeadingOptions));
    QList<std::pair<QString, QString>> options;
    for (const QCommandLineOption &option : commandLineOptions()) {
        QStringList names;
        for (const QString &name : option.names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString shown = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            shown += QStringLiteral(" <%1>").arg(option.valueName());
        options.append({shown, option.description()});
    }
    writeEntries(page, options);
    page << QString() << headingOf(bilingual(MessageId::HeadingArguments));
    writeEntries(page, {{file.name, file.description}});
    return page.join(u'\n') + u'\n';
}

}  // namespace

// Takes its argument by value and changes only the fields that were given. Called with {} it
// yields the built-in defaults with the command line's choices laid over them, which is how the
// melody readers get their fallback options.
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
    // Both texts go into one arg call, so a percent sign in a name is never taken for the next
    // placeholder.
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
    Tempo,
    Link,
    Site
};

struct OptionRow {
    Option option;
    const char *name;
    const char *valueName;  // as --help shows the value; null for an option that takes none
    QString (*help)();      // a line in Japanese, then the same in English
};

constexpr std::array<OptionRow, 11> kOptionRows = {{
    {Option::ListOutputs, "list-outputs", nullptr,
     [] { return helpText(MessageId::HelpListOutputs); }},
    {Option::Output, "output", "NAME", [] { return helpText(MessageId::HelpOutput); }},
    {Option::Plain, "plain", nullptr, [] { return helpText(MessageId::HelpPlain); }},
    {Option::Export, "export", "OUT",
     [] {
         return helpText(MessageId::HelpExport,
                         {toQString(exportSuffixList(" ")), toQString(exportSuffixList(", "))});
     }},
    {Option::ExportTo, "export-to", "DIR", [] { return helpText(MessageId::HelpExportTo); }},
    {Option::Format, "format", "FORM",
     [] {
         return helpText(MessageId::HelpFormat, {toQString(exportSuffixList(" ")).remove(u'.'),
                                                 toQString(exportSuffixList(", ")).remove(u'.')});
     }},
    {Option::Scale, "scale", "ID",
     [] { return helpText(MessageId::HelpScale, {choicesOf(kScales)}); }},
    {Option::Instrument, "instrument", "ID",
     [] { return helpText(MessageId::HelpInstrument, {choicesOf(kInstruments)}); }},
    {Option::Tempo, "tempo", "MS",
     [] {
         return helpText(MessageId::HelpTempo,
                         {qlonglong(kMinQuarterMs), qlonglong(kMaxQuarterMs)});
     }},
    {Option::Link, "link", nullptr, [] { return helpText(MessageId::HelpLink); }},
    {Option::Site, "site", "URL", [] { return helpText(MessageId::HelpSite); }},
}};

// Runs at compile time. Format has the value 5, so row 5 must carry Option::Format; a swapped pair
// stops the build. So does a row left out at the end: the array then fills it with value 0, which
// does not match its index of 8.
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
    return helpText(MessageId::HelpAbout);
}

QList<QCommandLineOption> commandLineOptions()
{
    // Qt's own --help and --version would be described in one language only.
    QList<QCommandLineOption> options = {
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                           helpText(MessageId::HelpHelp)),
        QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                           helpText(MessageId::HelpVersion)),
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
    return {QStringLiteral("FILE"), helpText(MessageId::HelpFile), QStringLiteral("[FILE]")};
}

namespace {

// Reads the arguments against the table; each step below either carries on
// (true) or writes its answer or its one line of complaint and sets the code
// the program ends with (false).
class CommandLine {
public:
    // The catalog and both streams are borrowed and must outlive this object. The application's
    // name is copied here, so it has to be set before construction. The options are registered at
    // once, so parse can be called right away.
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
    bool readSite(StartChoice &choice);
    bool printLink(const StartChoice &choice);
    bool readMelody(StartChoice &choice);
    bool readExport(StartChoice &choice);
    bool readClassSet(StartChoice &choice);
    bool readExportTo(StartChoice &choice);
    bool openOutput(StartChoice &choice);

private:
    void addOptions();
    bool end(int exitCode);
    // Writes a usage error and ends with kExitBadUsage.
    bool refuse(const Bilingual &message);
    Bilingual parseError() const;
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

// The result is false for every code, 0 included, so a step can write "return end(code)". False
// means that the program stops here, not that something failed: --help ends this way with 0.
bool CommandLine::end(int exitCode)
{
    exitCode_ = exitCode;
    return false;
}

bool CommandLine::refuse(const Bilingual &message)
{
    Say(err_, withHelp(message));
    return end(kExitBadUsage);
}

// QCommandLineParser's error, which BilingualParserText keeps in Qt's own
// English, in both languages.
Bilingual CommandLine::parseError() const
{
    QStringList unknown = parser_.unknownOptionNames();
    if (!unknown.isEmpty()) {
        for (QString &name : unknown)
            name.prepend(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"));
        return bilingual(unknown.size() == 1 ? MessageId::UnknownOption : MessageId::UnknownOptions,
                         {cutForMessage(unknown.join(QStringLiteral(", ")))});
    }
    const QString error = parser_.errorText();
    static const QRegularExpression missing(QStringLiteral("\\AMissing value after '(.*)'\\.\\z"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression unexpected(
        QStringLiteral("\\AUnexpected value after '(.*)'\\.\\z"),
        QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch match = missing.match(error); match.hasMatch())
        return bilingual(MessageId::MissingValue, {cutForMessage(match.captured(1))});
    if (const QRegularExpressionMatch match = unexpected.match(error); match.hasMatch())
        return bilingual(MessageId::UnexpectedValue, {cutForMessage(match.captured(1))});
    return bilingual(MessageId::UnreadableOptions, {cutForMessage(error)});
}

bool CommandLine::parse(const QStringList &arguments)
{
    if (parser_.parse(arguments))
        return true;
    return refuse(parseError());
}

bool CommandLine::refuseRepeats()
{
    for (const OptionRow &row : kOptionRows) {
        const QString name = QLatin1StringView(row.name);
        if (row.valueName && parser_.values(name).size() > 1) {
            return refuse(bilingual(MessageId::GivenTwice, {QStringLiteral("--") + name}));
        }
    }
    return true;
}

bool CommandLine::answerIfAsked()
{
    if (parser_.isSet(QStringLiteral("help"))) {
        out_ << helpPage(program_) << Qt::flush;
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
        Say(err_, bilingual(MessageId::NotReachable,
                            {catalog_.unreachable().join(QStringLiteral("; "))}));
    }
}

bool CommandLine::badValue(Option option)
{
    return refuse(bilingual(MessageId::BadValue, {cutForMessage(parser_.value(nameOf(option))),
                                                  QStringLiteral("--") + nameOf(option)}));
}

// Fills in only the options that were given; an empty field means "not on the command line" to
// appliedTo. It has to run before any melody file is read, since those reads take their fallback
// options from here.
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
        // Text such as "fast" or "12.5", or a number too large for int, leaves isNumber false. A
        // proper number outside the permitted range fails the second test. quarterMs is set only
        // after both pass, which keeps its stated range.
        const int ms = parser_.value(nameOf(Option::Tempo)).toInt(&isNumber);
        if (!isNumber || !isValidQuarterMs(ms))
            return badValue(Option::Tempo);
        lesson.quarterMs = ms;
    }
    return true;
}

bool CommandLine::readSite(StartChoice &choice)
{
    if (isSet(Option::Site)) {
        const QString site = parser_.value(nameOf(Option::Site));
        if (!isSiteAddress(site))
            return refuse(bilingual(MessageId::BadSite, {cutForMessage(site)}));
        choice.site = site;
        return true;
    }
    // The settings' address, where it can be used; one that cannot is said
    // and stands for none.
    const QString path = LessonSettingsFile::defaultPath();
    const QString site = LessonSettingsFile::siteIn(path);
    if (site.isEmpty())
        return true;
    if (isSiteAddress(site))
        choice.site = site;
    else
        Say(err_, bilingual(MessageId::BadSiteSetting, {cutForMessage(site), Shown(path)}));
    return true;
}

bool CommandLine::printLink(const StartChoice &choice)
{
    if (!choice.melody) {
        Say(err_, bilingual(MessageId::LinkNeedsFile));
        return end(kExitBadFile);
    }
    if (choice.site.isEmpty()) {
        Say(err_, bilingual(MessageId::LinkNeedsSite));
        return end(kExitBadFile);
    }
    out_ << QString::fromStdString(melodyLink(choice.site.toStdString(), *choice.melody, false))
         << Qt::endl;
    return end(0);
}

bool CommandLine::readMelody(StartChoice &choice)
{
    const QStringList files = parser_.positionalArguments();
    if (files.size() > 1) {
        // Several files are a class set for --export, read by readClassSet.
        if (isSet(Option::Export))
            return true;
        return refuse(bilingual(MessageId::OneFileAtMost));
    }
    if (files.isEmpty())
        return true;
    // What the command line gives stands in for the options the file leaves out.
    MelodyReadResult read = readMelodyFile(files.constFirst(), choice.lesson.appliedTo({}));
    if (!read.melody) {
        Say(err_, bilingual(MessageId::CannotOpen, {Shown(files.constFirst()), read.why()}));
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
        Say(err_, bilingual(MessageId::SeveralNeedAPdf, {Shown(path)}));
        return end(kExitBadFile);
    }
    const QStringList files = parser_.positionalArguments();
    for (const QString &file : files) {
        if (isSameFile(path, file)) {
            Say(err_, bilingual(MessageId::CannotExportTo,
                                {Shown(path), bilingual(MessageId::OutIsAMelodyFile)}));
            return end(kExitBadFile);
        }
    }
    // A file that cannot be read, or one given again (by any path), is left
    // out with a line that names it; the others still make their pages.
    std::vector<std::pair<std::pair<quint64, quint64>, QString>> taken;
    for (const QString &file : files) {
        Bilingual why;
        const auto identity = fileIdentity(file);
        const auto earlier = std::find_if(taken.begin(), taken.end(), [&](const auto &seen) {
            return identity && seen.first == *identity;
        });
        MelodyReadResult read;
        if (earlier != taken.end()) {
            why = bilingual(MessageId::SameFileAs, {Shown(earlier->second)});
        } else {
            read = readMelodyFile(file, choice.lesson.appliedTo({}));
            why = read.why();
        }
        if (!read.melody) {
            choice.leftOut << messageLine(program_, bilingual(MessageId::CannotExportFileTo,
                                                              {Shown(file), Shown(path), why}));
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
        Say(err_, bilingual(MessageId::ExportNeedsFile));
        return end(kExitBadFile);
    }
    if (!exportKindOfPath(path)) {
        Say(err_, bilingual(MessageId::CannotExportTo,
                            {Shown(path), bilingual(MessageId::NameItForAForm,
                                                    {toQString(exportSuffixList(" ")),
                                                     toQString(exportSuffixList(", ", " or "))})}));
        return end(kExitBadFile);
    }
    if (isSameFile(path, choice.melodyPath)) {
        Say(err_, bilingual(MessageId::CannotExportTo,
                            {Shown(path), bilingual(MessageId::OutIsTheMelodyFile)}));
        return end(kExitBadFile);
    }
    choice.exportPath = path;
    return true;
}

bool CommandLine::readExportTo(StartChoice &choice)
{
    if (isSet(Option::Export)) {
        return refuse(bilingual(MessageId::ExportWithExportTo));
    }
    if (!isSet(Option::Format)) {
        return refuse(bilingual(MessageId::ExportToNeedsFormat));
    }
    const std::optional<ExportKind> kind =
        exportKindOfSuffix(parser_.value(nameOf(Option::Format)).toStdString());
    if (!kind)
        return badValue(Option::Format);
    const QString dir = parser_.value(nameOf(Option::ExportTo));
    // A missing folder is made by runBatchExport, in a folder that is there.
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir()) {
        Say(err_,
            bilingual(MessageId::CannotExportTo, {Shown(dir), bilingual(MessageId::DirIsAFile)}));
        return end(kExitBadFile);
    }
    const QString parent = QFileInfo(QDir::cleanPath(dir)).path();
    if (!info.exists() && !QFileInfo(parent).isDir()) {
        Say(err_,
            bilingual(MessageId::CannotExportTo,
                      {Shown(dir), bilingual(MessageId::NoFolderToMakeItIn, {Shown(parent)})}));
        return end(kExitBadFile);
    }
    choice.batch.files = parser_.positionalArguments();
    if (choice.batch.files.isEmpty()) {
        Say(err_, bilingual(MessageId::ExportToNeedsFiles));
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
    if (catalog_.unreachable().isEmpty()) {
        Say(err_, bilingual(MessageId::NoSuchOutput, {cutForMessage(wanted)}));
    } else {
        Say(err_,
            bilingual(MessageId::NoSuchOutputNotReachable,
                      {cutForMessage(wanted), catalog_.unreachable().join(QStringLiteral("; "))}));
    }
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
        !line.readLesson(choice.lesson) || !line.readSite(choice))
        return endWith(line.exitCode());
    // --export-to reads its files itself, each on its own.
    if (line.isSet(Option::ExportTo)) {
        if (!line.readExportTo(choice))
            return endWith(line.exitCode());
        return choice;
    }
    if (line.isSet(Option::Format)) {
        Say(err, withHelp(bilingual(MessageId::FormatNeedsExportTo)));
        return endWith(kExitBadUsage);
    }
    if (!line.readMelody(choice))
        return endWith(line.exitCode());
    if (line.isSet(Option::Link)) {
        line.printLink(choice);
        return endWith(line.exitCode());
    }
    // An export opens no output and no window.
    if (line.isSet(Option::Export)) {
        if (!line.readExport(choice))
            return endWith(line.exitCode());
        return choice;
    }
    if (!line.openOutput(choice))
        return endWith(line.exitCode());
    choice.plain = line.isSet(Option::Plain);
    // The window as designed prints as designed: the settings' address is
    // left aside (one given with --site still counts).
    if (choice.plain && !line.isSet(Option::Site))
        choice.site.clear();
    return choice;
}

int runExport(const StartChoice &choice, QTextStream &err)
{
    const std::optional<ExportKind> kind = exportKindOfPath(choice.exportPath);
    Bilingual error;
    if (!choice.sheets.empty() || !choice.leftOut.isEmpty()) {
        // A class set: the pages of the files that could be read, then a
        // line for each file left out.
        const bool written =
            choice.sheets.empty() || exportLessonSheets(choice.exportPath, choice.sheets, &error);
        if (!written) {
            Say(err, bilingual(MessageId::CannotExportTo, {Shown(choice.exportPath), error}));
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
    Say(err, bilingual(MessageId::CannotExportTo, {Shown(choice.exportPath), error}));
    return kExitBadFile;
}

int runBatchExport(const StartChoice &choice, QTextStream &err)
{
    // The folder named is made when it is not there (its parent is, as
    // readCommandLine checked); only that one folder.
    const QByteArray dir = encodeFileName(QDir::cleanPath(choice.batch.dir));
    if (::mkdir(dir.constData(), 0777) != 0 && errno != EEXIST) {
        Say(err,
            bilingual(MessageId::CannotMakeFolder, {Shown(choice.batch.dir), fileError(errno)}));
        return kExitBadFile;
    }
    if (!QFileInfo(choice.batch.dir).isDir()) {
        Say(err, bilingual(MessageId::CannotExportTo,
                           {Shown(choice.batch.dir), bilingual(MessageId::NotAFolder)}));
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
    // A batch takes its form from --format, as its path is a folder without a telling extension; a
    // single export takes it from the file name. When neither gives a form, nothing is drawn and
    // the answer is false.
    const std::optional<ExportKind> kind =
        choice.batch.files.isEmpty() ? exportKindOfPath(choice.exportPath) : choice.batch.kind;
    return kind && (*kind == ExportKind::Png || *kind == ExportKind::Pdf);
}

}  // namespace onkai
