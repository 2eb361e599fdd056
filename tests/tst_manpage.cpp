// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The manual page made at build time: it renders without a warning, names
// every option of the table --help lists, with its value, and the melody file,
// in --help's order of languages, and gives for each case the exit code the
// program ends with.
#include "commandline.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace onkai;

namespace {

constexpr int kRenderTimeoutMs = 30'000;
// Longer than any answer or small export takes; a program that opened its
// window instead would still be running.
constexpr int kAnswerTimeoutMs = 20'000;

// The page under test: the build's own, or another named by ONKAI_MANPAGE_FILE
// (an installed one, say).
QString PagePath()
{
    const QString other = qEnvironmentVariable("ONKAI_MANPAGE_FILE");
    return other.isEmpty() ? QStringLiteral(ONKAI_MANPAGE) : other;
}

struct Rendered {
    bool ran = false;
    QString text;
    QString warnings;
};

// The page as groff's man macros set it in UTF-8 text, with every warning on.
Rendered Render(const QString &path)
{
    QProcess groff;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MANWIDTH", "80");
    groff.setProcessEnvironment(env);
    groff.start(QStringLiteral("groff"), {"-man", "-Tutf8", "-ww", "-P", "-cbou", path});
    Rendered out;
    out.ran = groff.waitForFinished(kRenderTimeoutMs) &&
              groff.exitStatus() == QProcess::NormalExit && groff.exitCode() == 0;
    out.text = QString::fromUtf8(groff.readAllStandardOutput());
    out.warnings = QString::fromUtf8(groff.readAllStandardError());
    return out;
}

// The text of section `name` (from its heading to the next one).
QString Section(const QString &page, const QString &name)
{
    const QRegularExpression section(
        QStringLiteral("^%1\\n(.*?)(?=^\\S|\\z)").arg(name),
        QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    return section.match(page).captured(1);
}

// Set text as running words: words groff hyphenated at a line's end joined
// again, and every run of spaces and line breaks one space.
QString Words(QString text)
{
    text.replace(QRegularExpression(QStringLiteral("\\x{2010}\\n\\s*")), QString());
    return text.simplified();
}

// The EXIT STATUS section's entries: each code's text, as running words.
std::map<QString, QString> ExitEntries(const QString &page)
{
    std::map<QString, QString> entries;
    const QRegularExpression entry(
        QStringLiteral("^       (\\S+) +(.*?)(?=^       \\S|\\z)"),
        QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch &match :
         entry.globalMatch(Section(page, QStringLiteral("EXIT STATUS"))))
        entries[match.captured(1)] = Words(match.captured(2));
    return entries;
}

// A melody file the program reads, and one it refuses.
constexpr char kMelody[] =
    R"({"format": "onkai-melody", "version": 1, "slots": [1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0]})";
constexpr char kNotAMelody[] = "not a melody\n";

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class TestManpage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rendersWithoutWarnings();
    void namesEveryOptionOfTheTable_data();
    void namesEveryOptionOfTheTable();
    void exitStatusHasEveryCode();
    void exitStatusIsWhatTheProgramEndsWith_data();
    void exitStatusIsWhatTheProgramEndsWith();

private:
    Rendered page_;
};

void TestManpage::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("groff")).isEmpty())
        QSKIP("groff is not installed");
    QVERIFY2(QFile::exists(PagePath()), qPrintable(PagePath()));
    page_ = Render(PagePath());
    QVERIFY2(page_.ran, qPrintable(page_.warnings));
}

void TestManpage::rendersWithoutWarnings()
{
    QCOMPARE(page_.warnings, QString());
    QVERIFY2(!page_.text.contains(QLatin1Char('@')), "a template mark is left in the page");
}

void TestManpage::namesEveryOptionOfTheTable_data()
{
    QTest::addColumn<QString>("heading");  // the entry's first line, as set
    QTest::addColumn<QString>("description");
    for (const QCommandLineOption &option : commandLineOptions()) {
        QStringList names;
        for (const QString &name : option.names())
            names << (name.size() == 1 ? "-" : "--") + name;
        QString heading = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            heading += ' ' + option.valueName();
        QTest::newRow(qPrintable(heading)) << heading << option.description();
    }
    const CommandLineArgument file = commandLineFile();
    QTest::newRow(qPrintable(file.name)) << file.name << file.description;
}

void TestManpage::namesEveryOptionOfTheTable()
{
    QFETCH(QString, heading);
    QFETCH(QString, description);
    const QString options = Section(page_.text, QStringLiteral("OPTIONS"));
    QVERIFY2(QRegularExpression("^       " + QRegularExpression::escape(heading) + "(\\n|  )",
                                QRegularExpression::MultilineOption)
                 .match(options)
                 .hasMatch(),
             qPrintable(options));
    // Its English line, as --help has it, words wrapped anywhere.
    QString english = QRegularExpression::escape(description.section('\n', -1).simplified());
    english.replace(QStringLiteral("\\ "), QStringLiteral("\\s+"));
    QVERIFY2(QRegularExpression(english).match(options).hasMatch(), qPrintable(description));
    // In the order --help gives them: the Japanese, then the English, both
    // under this entry's heading (words compared with the breaks taken out).
    const qsizetype at = options.indexOf(QRegularExpression(
        "^       " + QRegularExpression::escape(heading), QRegularExpression::MultilineOption));
    const qsizetype next = options.indexOf(
        QRegularExpression(QStringLiteral("^       \\S"), QRegularExpression::MultilineOption),
        at + 1);
    const QString entry = Words(options.mid(at, next < 0 ? -1 : next - at)).remove(' ');
    const QString japanese = description.section('\n', 0, -2).simplified().remove(' ');
    const QString inEnglish = description.section('\n', -1).remove(' ');
    const qsizetype japaneseAt = entry.indexOf(japanese);
    QVERIFY2(japaneseAt > 0, qPrintable(description + '\n' + entry));
    QVERIFY2(entry.indexOf(inEnglish, japaneseAt) > japaneseAt,
             qPrintable(description + '\n' + entry));
    // And the synopsis names it.
    const QString synopsis = Section(page_.text, QStringLiteral("SYNOPSIS"));
    const QString longest = heading.section(QStringLiteral(", "), -1).section(' ', 0, 0);
    QVERIFY2(synopsis.contains(longest), qPrintable(synopsis));
}

void TestManpage::exitStatusHasEveryCode()
{
    const QString status = Section(page_.text, QStringLiteral("EXIT STATUS"));
    for (int code : {0, kExitBadUsage, kExitNoSuchOutput, kExitBadFile}) {
        QVERIFY2(QRegularExpression(QStringLiteral("^       %1 ").arg(code),
                                    QRegularExpression::MultilineOption)
                     .match(status)
                     .hasMatch(),
                 qPrintable(QString::number(code) + '\n' + status));
    }
}

void TestManpage::exitStatusIsWhatTheProgramEndsWith_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("words");  // what the page says of the case
    // Run in a folder holding good.onkai and other.onkai (melodies), bad.onkai
    // (not one) and an empty folder out/.
    const auto row = [](const QString &words, const QStringList &arguments) {
        QTest::newRow(qPrintable(arguments.join(' '))) << arguments << words;
    };
    row("an option that answers", {"--version"});
    row("--export wrote OUT", {"--export", "good.mid", "good.onkai"});
    row("--export-to wrote every file",
        {"--export-to", "out", "--format", "mid", "good.onkai", "other.onkai"});
    row("An unknown option", {"--bogus"});
    row("with a value it does not take", {"--tempo", "fast"});
    row("an option that takes a value given twice", {"--scale", "ritsu", "--scale", "ritsu"});
    row("--format without --export-to", {"--format", "mid", "good.onkai"});
    row("more than one FILE with neither --export nor --export-to", {"good.onkai", "other.onkai"});
    row("No output's name contains the NAME given to --output", {"--output", "no-such-output"});
    row("A FILE cannot be opened as a melody file", {"bad.onkai"});
    row("--export was given no FILE", {"--export", "good.mid"});
    row("several FILEs with an OUT that is not a .pdf",
        {"--export", "class.png", "good.onkai", "other.onkai"});
    row("an OUT whose extension names no form it writes", {"--export", "good.txt", "good.onkai"});
    row("could not read or write one of its FILEs",
        {"--export-to", "out", "--format", "mid", "good.onkai", "bad.onkai"});
}

void TestManpage::exitStatusIsWhatTheProgramEndsWith()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, words);

    // The one entry that says it.
    QStringList codes;
    for (const auto &[code, text] : ExitEntries(page_.text)) {
        if (text.contains(words))
            codes << code;
    }
    QVERIFY2(codes.size() == 1, qPrintable(codes.join(' ') + ": " + words));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(WriteFile(dir.filePath("good.onkai"), kMelody));
    QVERIFY(WriteFile(dir.filePath("other.onkai"), kMelody));
    QVERIFY(WriteFile(dir.filePath("bad.onkai"), kNotAMelody));
    QVERIFY(QDir(dir.path()).mkdir("out"));
    // No display, bus or JACK server to reach: every case ends before any
    // window, and --output finds nothing by that name wherever it looks.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER"})
        env.remove(name);
    env.insert("HOME", dir.path());
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    env.insert("JACK_DEFAULT_SERVER", "onkai-no-server-here");
    env.insert("JACK_NO_START_SERVER", "1");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.start(QCoreApplication::applicationDirPath() + "/onkai", arguments);
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    if (!program.waitForFinished(kAnswerTimeoutMs)) {
        program.kill();
        program.waitForFinished();
        QFAIL("the program did not end by itself");
    }
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(QString::number(program.exitCode()) == codes.constFirst(),
             qPrintable(QStringLiteral("the program ended with %1, the page says %2 (%3)")
                            .arg(program.exitCode())
                            .arg(codes.constFirst(), program.readAllStandardError())));
}

QTEST_GUILESS_MAIN(TestManpage)
#include "tst_manpage.moc"
