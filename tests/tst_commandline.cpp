// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "commandline.h"
#include "fluidsynthoutput.h"
#include "melodyfile.h"
#include "melodylink.h"
#include "outputcatalog.h"
#include "recordingout.h"
#include "standardmidifile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <clocale>
#include <cwchar>

using namespace onkai;

namespace {

// Longer than any listing takes; a program that opened its window instead
// would still be running.
constexpr int kAnswerTimeoutMs = 20'000;

// A JACK server name that no test starts, so the program always finds JACK
// unreachable.
constexpr char kNoServer[] = "onkai-no-server-here";

// Characters in an over-long argument: 128 KiB, less room for the option
// name within the kernel's limit on one argument.
constexpr int kHugeValue = 128 * 1024 - 16;
// An upper limit, not the exact length: the patterns accept 1 to 400 repeated characters before
// the dots. With 401 they fail, because the text before the run may not hold an x either.
constexpr int kEchoedAtMost = 400;  // characters of it that a message may repeat

// Runs the program with `arguments` and no display at all, as over ssh:
// true once it has ended by itself, as an answer must, without touching the
// window system.
bool answers(QProcess &program, const QStringList &arguments, const QString &configHome = QString())
{
    // Lives until this function returns. By then the program has ended, failed to start or been
    // killed, so the folder is there for the whole run.
    QTemporaryDir runtimeDir;  // keeps Qt from warning about a missing one
    // A copy of the test's own environment, so what the program needs to run at all (library
    // paths, locale) is kept. The changes below reach the child process and leave the test process
    // as it was.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An empty configHome leaves the inherited value as it is. linkIsTheSiteAndTheMelodysFragment
    // passes a folder of its own, so that the settings file it writes is the one read.
    if (!configHome.isEmpty())
        env.insert("XDG_CONFIG_HOME", configHome);
    // QT_QPA_PLATFORM goes as well as the two display variables: with an inherited value such as
    // offscreen, the program could bring up its GUI without a display and the test would not
    // notice.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(name);
    env.insert("XDG_RUNTIME_DIR", runtimeDir.path());
    env.insert("JACK_DEFAULT_SERVER", kNoServer);
    // Without this the JACK client library may start a server by itself when it finds none, and
    // JACK would then be reachable after all.
    env.insert("JACK_NO_START_SERVER", "1");
    program.setProcessEnvironment(env);
    // The program is looked for beside the test binary, so the build has to put both in one
    // folder. The path is absolute, which lets a caller set another working directory first.
    program.start(QCoreApplication::applicationDirPath() + "/onkai", arguments);
    // False when the program could not be launched, for example because it is not there. The
    // reason is logged, since the caller's QVERIFY would show no more than a false result.
    if (!program.waitForStarted()) {
        qWarning("%s", qPrintable(program.errorString()));
        return false;
    }
    if (!program.waitForFinished(kAnswerTimeoutMs)) {
        // kill() does not wait. The second waitForFinished collects the dead process, so that the
        // caller's QProcess is not destroyed while its child still runs.
        program.kill();
        program.waitForFinished();
        qWarning("the program did not end: it opened its window");
        return false;
    }
    // True means ended, not succeeded: a crash or a non-zero exit code also gets here. Callers
    // check exitStatus() and exitCode() for themselves.
    return true;
}

// Japanese letters (kana and kanji), and English words.
const QRegularExpression kJapanese(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"));
// At least two letters in a row, so a lone letter in a Japanese sentence does not count as
// English.
const QRegularExpression kEnglish(QStringLiteral("[A-Za-z]{2,}"));

}  // namespace

// Makes LessonOptions known to Qt's type system, so that it can be a data column that QFETCH reads
// back. The macro belongs outside any namespace, hence the full name.
Q_DECLARE_METATYPE(onkai::LessonOptions)

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // QTest pairs a slot with its data function by name: the one ending in _data runs first and
    // fills the table, then the test runs once for each row. Renaming one of a pair without the
    // other leaves the test without its rows.
    void programAnswersAndEndsWithoutAWindow_data();
    void programAnswersAndEndsWithoutAWindow();
    void outputIsChosenByName_data();
    void outputIsChosenByName();
    void lessonOptionsOverrideWhatIsGiven_data();
    void lessonOptionsOverrideWhatIsGiven();
    void exportTakesTheOptionsTheFileLeavesOut_data();
    void exportTakesTheOptionsTheFileLeavesOut();
    void helpIsInBothLanguages();
    void refusalsSayWhyInJapaneseThenEnglish_data();
    void refusalsSayWhyInJapaneseThenEnglish();
    void helpFitsEightyColumns();
    void argumentsGoIntoTheWordsAsTheyAre();
    void linkIsTheSiteAndTheMelodysFragment();
    void windowTakesTheSettingsSiteButNotUnderPlain();
};

void TestCommandLine::programAnswersAndEndsWithoutAWindow_data()
{
    // Both patterns are searched for anywhere in the stream. A row that means the whole output
    // says so with \A and \z, and "\A\z" demands that the stream is empty.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("stdoutPattern");
    QTest::addColumn<QString>("stderrPattern");

    // The name is asked of the output itself, so the row follows a change to it, and it is escaped
    // because it may hold characters that mean something in a pattern. The stdout pattern stops at
    // the newline after it without \z, so other outputs may be listed below, but the embedded one
    // must come first.
    const QString embedded =
        QRegularExpression::escape(QString::fromStdString(FluidSynthOutput().name()));
    // The external systems cannot be reached here (JACK has no server, and
    // ALSA may lack /dev/snd/seq): the listing says so on at most one line.
    QTest::newRow("--list-outputs")
        << QStringList{"--list-outputs"} << true << QString("\\A" + embedded + "\n")
        << QString(
               "\\A(onkai: つながりません: [^\n]*JACK[^\n]* / not reachable: "
               "[^\n]*JACK[^\n]*\n)\\z");
    // The version is escaped because a bare dot matches any character: "1.2" would also accept
    // "1x2".
    QTest::newRow("--version") << QStringList{"--version"} << true
                               << QString("\\Aonkai " +
                                          QRegularExpression::escape(PROJECT_VERSION) + "\n\\z")
                               << QString("\\A\\z");
    // A dot does not match a newline, so (.*\n)* steps over whole lines. The row therefore demands
    // that --output <NAME> stands on a later line than --list-outputs, with any number of lines
    // between.
    QTest::newRow("--help") << QStringList{"--help"} << true
                            << QString("--list-outputs.*\n(.*\n)*.*--output <NAME>")
                            << QString("\\A\\z");
    // Qt's --help-all is not offered; asked for, it is an unknown option.
    QTest::newRow("--help-all") << QStringList{"--help-all"} << false << QString("\\A\\z")
                                << QString("\\Aonkai: [^\n]*help-all[^\n]*\n\\z");
    // The name must come back quoted in both languages. [^\n]* keeps the match within one line and
    // \z ends it there, so a second line of complaint fails the row.
    QTest::newRow("--output with no match")
        << QStringList{"--output", "no-such-thing"} << false << QString("\\A\\z")
        << QString(
               "\\Aonkai: [^\n]*\"no-such-thing\"[^\n]* / no output's name contains "
               "\"no-such-thing\"[^\n]*\n\\z");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << false << QString("\\A\\z")
                                    << QString("\\Aonkai: [^\n]*bogus[^\n]*\n\\z");
    QTest::newRow("--output without its name")
        << QStringList{"--output"} << false << QString("\\A\\z")
        << QString("\\Aonkai: [^\n]*output[^\n]*\n\\z");
    // 299 and 801 lie one step outside the accepted tempos; lessonOptionsOverrideWhatIsGiven takes
    // both 300 and 800. If the range changes, both tables have to follow.
    for (const auto &[option, value] :
         std::initializer_list<std::pair<const char *, const char *>>{{"--scale", "pentatonic"},
                                                                      {"--instrument", "organ"},
                                                                      {"--tempo", "299"},
                                                                      {"--tempo", "801"},
                                                                      {"--tempo", "fast"}}) {
        // addRow builds the row's name from the option and its value, which tells the three
        // --tempo rows apart. arg(value, option) fills %1 with the value and %2 with the option in
        // a single pass, though %2 comes first in the text.
        QTest::addRow("%s %s", option, value)
            << QStringList{option, value} << false << QString("\\A\\z")
            << QString(
                   "\\Aonkai: %2 の値 \"%1\" [^\n]* / bad value \"%1\" for %2 \\(see "
                   "--help\\)\n\\z")
                   .arg(value, option);
    }
    // A huge value is cut where it is echoed: its start and its length.
    const QString huge(kHugeValue, QLatin1Char('x'));
    // kHugeValue is 131072 - 16 = 131056, and the message must state that number in both
    // languages. Since [^x\n]* allows no x outside the quoted parts, the name cannot be echoed
    // once more, whole or cut, elsewhere on the line.
    QTest::newRow("--output with a huge name")
        << QStringList{"--output", huge} << false << QString("\\A\\z")
        << QString(
               "\\Aonkai: [^x\n]*\"x{1,%1}\\.\\.\\. \\(全 %2 文字\\)\"[^x\n]* / no output's name "
               "contains \"x{1,%1}\\.\\.\\. \\(%2 characters\\)\"[^x\n]*\n\\z")
               .arg(kEchoedAtMost)
               .arg(kHugeValue);
    // With its two dashes the argument is 131058 characters, still within the room kHugeValue
    // leaves. The stated length may be any number here, unlike the row before, which pins it.
    QTest::newRow("huge unknown option")
        << QStringList{"--" + huge} << false << QString("\\A\\z")
        << QString(
               "\\Aonkai: [^x\n]*x{1,%1}\\.\\.\\. \\(全 [0-9]+ 文字\\)[^x\n]* / "
               "[^x\n]*x{1,%1}\\.\\.\\. \\([0-9]+ characters\\)[^x\n]*\n\\z")
               .arg(kEchoedAtMost);
}

// Runs the real program as a child process and judges it by what a shell would see: how it ended,
// its exit code and its two output streams.
void TestCommandLine::programAnswersAndEndsWithoutAWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, succeeds);
    QFETCH(QString, stdoutPattern);
    QFETCH(QString, stderrPattern);

    QProcess program;
    QVERIFY(answers(program, arguments));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    // Checked before the exit code, because answers() is also true after a crash and the exit code
    // means nothing then.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // Compares zero against non-zero and no more. Which non-zero code belongs to which refusal is
    // pinned down in refusalsSayWhyInJapaneseThenEnglish.
    QVERIFY2((program.exitCode() == 0) == succeeds,
             qPrintable(QString::number(program.exitCode())));
    QVERIFY2(QRegularExpression(stdoutPattern).match(out).hasMatch(), qPrintable(out));
    QVERIFY2(QRegularExpression(stderrPattern).match(err).hasMatch(), qPrintable(err));
}

void TestCommandLine::outputIsChosenByName_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("no options: the embedded output") << QStringList{} << "recording";
    // "ECOR" is the second to fifth letter of "recording" in capitals, so the row needs both a
    // match inside the name and one that ignores case.
    QTest::newRow("a part of its name, any case") << QStringList{"--output", "ECOR"} << "recording";
    QTest::newRow("its whole name") << QStringList{"--output=recording"} << "recording";
}

// Calls readCommandLine in the test's own process instead of starting the program, so that the
// catalog can be given a RecordingOut as its embedded output and be asked afterwards what it
// looked at.
void TestCommandLine::outputIsChosenByName()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, chosen);
    // Any look at JACK would find it unreachable and say so.
    qputenv("JACK_DEFAULT_SERVER", kNoServer);
    // answers() sets the JACK variables for a child process; with no child here they are set on
    // the test process itself, and they stay set for the tests that run after this one.
    qputenv("JACK_NO_START_SERVER", "1");

    SteadyTickClock clock;
    // The factory holds a reference to clock, so clock is declared first and thereby destroyed
    // after the catalog and the choice.
    OutputCatalog catalog([&clock] { return std::make_unique<RecordingOut>(clock); });
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    // readCommandLine takes the whole argument list, program name included, so "onkai" stands
    // where argv[0] would.
    const StartChoice choice = readCommandLine(QStringList{"onkai"} + arguments, catalog, out, err);

    // A refused command line leaves no output. QVERIFY returns from the test here, before the next
    // line would follow an empty pointer.
    QVERIFY(choice.output);
    QCOMPARE(QString::fromStdString(choice.output->name()), chosen);
    QVERIFY2(catalog.unreachable().isEmpty(),
             "the embedded output needed no look at the external systems");
    QCOMPARE(outText, QString());
    QCOMPARE(errText, QString());
}

void TestCommandLine::lessonOptionsOverrideWhatIsGiven_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<LessonOptions>("expected");

    // What the options are applied to: a stored choice other than every value below.
    const LessonOptions stored{ScaleId::Ritsu, InstrumentId::Koto, 600};
    QTest::newRow("none: the stored choice") << QStringList{} << stored;
    // One option changes one field: the scale goes from Ritsu to Ryukyu, while Koto and 600 come
    // through from the stored choice.
    QTest::newRow("--scale only") << QStringList{"--scale", "ryukyu"}
                                  << LessonOptions{ScaleId::Ryukyu, InstrumentId::Koto, 600};
    // Mixes the two spellings, --scale=minyo and --tempo 300, which must mean the same. 300 is the
    // lower end of the accepted tempos.
    QTest::newRow("all three") << QStringList{"--scale=minyo", "--instrument", "shakuhachi",
                                              "--tempo", "300"}
                               << LessonOptions{ScaleId::Minyo, InstrumentId::Shakuhachi, 300};
    // 800 is the upper end of the range and still accepted. The number is the length of a quarter
    // note, so the largest is the slowest.
    QTest::newRow("the slowest tempo, piano")
        << QStringList{"--tempo=800", "--instrument=piano"}
        << LessonOptions{ScaleId::Ritsu, InstrumentId::Piano, 800};
}

void TestCommandLine::lessonOptionsOverrideWhatIsGiven()
{
    QFETCH(QStringList, arguments);
    QFETCH(LessonOptions, expected);

    SteadyTickClock clock;
    OutputCatalog catalog([&clock] { return std::make_unique<RecordingOut>(clock); });
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const StartChoice choice = readCommandLine(QStringList{"onkai"} + arguments, catalog, out, err);
    QVERIFY2(choice.output, qPrintable(errText));
    // choice.lesson holds what the options gave, and appliedTo lays it over the choice passed in.
    // That choice repeats `stored` from the data function: change one without the other and the
    // rows that leave an option out fail.
    QVERIFY(choice.lesson.appliedTo({ScaleId::Ritsu, InstrumentId::Koto, 600}) == expected);
}

// The order of precedence for an export, taken field by field: the melody file, then the options,
// then the defaults. This differs from the stored choice above, which the options override.
void TestCommandLine::exportTakesTheOptionsTheFileLeavesOut_data()
{
    QTest::addColumn<QString>("options");  // the melody file's option keys, as JSON
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<LessonOptions>("expected");

    // Begins with a comma because it is inserted straight after the slots array in the file's
    // JSON. An empty string there leaves a well-formed object without option keys.
    const QString all =
        QStringLiteral(R"(, "scale": "ritsu", "instrument": "koto", "quarter_ms": 600)");
    QTest::newRow("the file gives all three: they stand")
        << all << QStringList{"--scale=ryukyu", "--instrument=shamisen", "--tempo=300"}
        << LessonOptions{ScaleId::Ritsu, InstrumentId::Koto, 600};
    QTest::newRow("the file gives none: the options")
        << QString() << QStringList{"--scale=ryukyu", "--instrument=shamisen", "--tempo=300"}
        << LessonOptions{ScaleId::Ryukyu, InstrumentId::Shamisen, 300};
    QTest::newRow("neither gives any: the defaults")
        << QString() << QStringList{} << LessonOptions{};
    // The three fields come from two places: the file's miyakobushi beats --scale=ryukyu, while
    // the instrument and the 750 are taken from the options.
    QTest::newRow("the file has the scale only")
        << QStringLiteral(R"(, "scale": "miyakobushi")")
        << QStringList{"--scale=ryukyu", "--instrument=shakuhachi", "--tempo=750"}
        << LessonOptions{ScaleId::Miyakobushi, InstrumentId::Shakuhachi, 750};
    QTest::newRow("the file lacks the tempo, the options give only it")
        << QStringLiteral(R"(, "scale": "ritsu", "instrument": "koto")")
        << QStringList{"--tempo=800"} << LessonOptions{ScaleId::Ritsu, InstrumentId::Koto, 800};
}

// Follows a melody from its JSON file through readCommandLine and runExport to the bytes on disk,
// so both the merged options and the file written with them are checked.
void TestCommandLine::exportTakesTheOptionsTheFileLeavesOut()
{
    QFETCH(QString, options);
    QFETCH(QStringList, arguments);
    QFETCH(LessonOptions, expected);

    QTemporaryDir dir;
    const QString input = dir.filePath("lesson.onkai");
    const QString output = dir.filePath("lesson.mid");
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"format": "onkai-melody", "version": 1, )"
                              R"("slots": [1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 2]%1})")
                   .arg(options)
                   .toUtf8());
    // Closing flushes the buffered text to disk. readCommandLine opens the file by its path and
    // might otherwise find it empty.
    file.close();

    SteadyTickClock clock;
    OutputCatalog catalog([&clock] { return std::make_unique<RecordingOut>(clock); });
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    // The output path follows --export as its value, and the input goes last as the argument that
    // belongs to no option.
    const StartChoice choice =
        readCommandLine(QStringList{"onkai", "--export", output} + arguments + QStringList{input},
                        catalog, out, err);
    // Without a melody the file was refused and errText says why. The check must come before
    // choice.melody is followed below.
    QVERIFY2(choice.melody, qPrintable(errText));
    QCOMPARE(choice.melody->options, expected);
    QCOMPARE(runExport(choice, err), 0);

    // The written file is the melody's with those options, pitches and all.
    QFile written(output);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The slots must be the same fourteen as in the JSON above, since the comparison is byte for
    // byte. "lesson" is the base name shared by the input and output paths.
    const MelodyFile melody{{1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 2}, expected, {}};
    QCOMPARE(written.readAll(), QByteArray::fromStdString(standardMidiFile(melody, "lesson")));
}

void TestCommandLine::helpIsInBothLanguages()
{
    QProcess program;
    QVERIFY(answers(program, {"--help"}));
    QCOMPARE(program.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);

    // Every heading (a line not indented) in both languages on its line; every
    // option and argument (an indented entry with the lines under it) in both.
    // What the program does is its two lines, one in each language.
    const QStringList about = commandLineDescription().split('\n');
    // These two lines hold one language each, so the loop below passes over them; the heading
    // check would refuse them otherwise.
    QCOMPARE(about.size(), 2);
    QVERIFY(kJapanese.match(about.first()).hasMatch() && kEnglish.match(about.last()).hasMatch());
    QStringList entries;
    int headings = 0;
    for (const QString &line : lines) {
        if (about.contains(line))
            continue;
        // Indentation sorts the lines: none is a heading, exactly two spaces begin an entry, and
        // anything deeper continues the entry before it.
        if (!line.startsWith(' ')) {
            ++headings;
            QVERIFY2(kJapanese.match(line).hasMatch() && kEnglish.match(line).hasMatch(),
                     qPrintable(line));
        } else if (QRegularExpression(QStringLiteral("^  \\S")).match(line).hasMatch()) {
            entries << line;
        } else {
            // A continuation line before the first entry has nothing to join, and last() may not
            // be called on an empty list.
            QVERIFY2(!entries.isEmpty(), qPrintable(line));
            entries.last() += '\n' + line;
        }
    }
    // Also catches a page that came out empty or without headings, which the loop would pass
    // without checking a thing.
    QVERIFY2(headings >= 3, "usage, options and arguments");
    const QList<QCommandLineOption> options = commandLineOptions();
    // Counted against the options table, so an option that the page omits shows up here, as does a
    // wrapped line indented by just two spaces and so taken for an entry.
    QCOMPARE(entries.size(), options.size() + 1);  // and FILE
    for (const QString &entry : entries) {
        const QString description = entry.section(QRegularExpression(QStringLiteral("\\s{2,}")), 1);
        // The Japanese first, the English on the last line, as the manual
        // page gives them too.
        QVERIFY2(kJapanese.match(description.section('\n', 0, 0)).hasMatch(), qPrintable(entry));
        QVERIFY2(kEnglish.match(description.section('\n', -1)).hasMatch(), qPrintable(entry));
        // An entry kept on one line cannot pass: its first line is then also its last, and would
        // need Japanese and have to be without it.
        QVERIFY2(!kJapanese.match(description.section('\n', -1)).hasMatch(), qPrintable(entry));
    }
}

// Rows run from command lines that are wrong in themselves (kExitBadUsage) to well-formed ones
// that fail on a file, a folder or an output. The exit code is compared exactly, so moving a
// refusal from one kind to the other fails its row.
void TestCommandLine::refusalsSayWhyInJapaneseThenEnglish_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // One line on stderr for each pattern pair: what its Japanese and its
    // English say, each a regular expression.
    QTest::addColumn<QStringList>("japanese");
    QTest::addColumn<QStringList>("english");

    // Run in a folder holding good.onkai and other.onkai (melodies),
    // bad.onkai (not one) and a plain file, afile.
    const auto row = [](const char *name, const QStringList &arguments, int exitCode,
                        const QStringList &japanese, const QStringList &english) {
        // Taking the lists as parameters lets the rows below give them as plain braces. Where <<
        // is used directly, as in the --site loop, each QStringList has to be spelled out.
        QTest::newRow(name) << arguments << exitCode << japanese << english;
    };
    row("a bad value", {"--tempo", "900"}, kExitBadUsage, {"--tempo の値 \"900\" は使えません"},
        {"bad value \"900\" for --tempo"});
    row("an unknown option", {"--bogus"}, kExitBadUsage, {"--bogus というオプションはありません"},
        {"unknown option --bogus"});
    row("a value missing", {"--output"}, kExitBadUsage, {"--output の後に値がありません"},
        {"missing value after --output"});
    row("a value where none goes", {"--plain=yes"}, kExitBadUsage, {"--plain は値をとりません"},
        {"--plain takes no value"});
    // Both values are the same, so the refusal is for the repetition itself and not for a conflict
    // between values.
    row("a value given twice", {"--scale", "ritsu", "--scale", "ritsu"}, kExitBadUsage,
        {"--scale が二度以上あります"}, {"--scale is given more than once"});
    row("two files to open", {"good.onkai", "other.onkai"}, kExitBadUsage,
        {"旋律のファイルは一つまでです"}, {"one melody file at most"});
    row("--export with --export-to",
        {"--export", "a.mid", "--export-to", "out", "--format", "mid", "good.onkai"}, kExitBadUsage,
        {"--export と --export-to は一緒に使えません"},
        {"--export and --export-to cannot go together"});
    row("--export-to without --format", {"--export-to", "out", "good.onkai"}, kExitBadUsage,
        {"--format が要ります"}, {"--export-to needs --format"});
    row("--format without --export-to", {"--format", "mid", "good.onkai"}, kExitBadUsage,
        {"--format は --export-to と一緒に使います"}, {"--format goes with --export-to"});
    // The patterns are searched for, so the English one may stop in the middle of the sentence.
    // Its bracket is escaped, as a bare one would open a group.
    row("--site not http", {"--link", "--site", "ftp://school.example/onkai/", "good.onkai"},
        kExitBadUsage, {"--site の \"ftp://school.example/onkai/\" は使えません"},
        {"--site \"ftp://school.example/onkai/\" cannot be used \\(it must be an http or https"});
    // In turn: a fragment already present, no host, no scheme, a space in the host, and a scheme
    // other than http or https.
    for (const char *site :
         {"https://school.example/onkai/#AAA", "https://", "school.example/onkai",
          "https://school example/", "javascript:alert(1)"}) {
        // escape() makes the address match literally. Unescaped, the brackets in
        // "javascript:alert(1)" would be a group and the pattern would look for "alert1".
        QTest::addRow("--site %s", site)
            << QStringList{"--site", site, "--link", "good.onkai"} << kExitBadUsage
            << QStringList{"--site の \"" + QRegularExpression::escape(site) + "\" は使えません"}
            << QStringList{"--site \"" + QRegularExpression::escape(site) + "\" cannot be used"};
    }
    // The options are well formed here but something they need is lacking, which gives
    // kExitBadFile; a missing --format above gives kExitBadUsage.
    row("--link without a site", {"--link", "good.onkai"}, kExitBadFile,
        {"リンクを作るには Web 版の場所が要ります。--site URL で指定してください"},
        {"a link needs the web edition's address: give it with --site URL"});
    row("--link without a file", {"--link", "--site", "https://school.example/"}, kExitBadFile,
        {"--link にはリンクにする旋律のファイルが要ります"},
        {"--link needs the melody file to make the link of"});
    row("--link of a bad file", {"--link", "--site", "https://school.example/", "bad.onkai"},
        kExitBadFile, {"bad.onkai を開けません: 旋律のファイルとして読めません"},
        {"cannot open bad.onkai: not readable as a melody file"});
    row("no output by that name", {"--output", "no-such-output"}, kExitNoSuchOutput,
        {"\"no-such-output\" を含む出力はありません"},
        {"no output's name contains \"no-such-output\""});
    row("not a melody file", {"bad.onkai"}, kExitBadFile,
        {"bad.onkai を開けません: 旋律のファイルとして読めません"},
        {"cannot open bad.onkai: not readable as a melody file"});
    row("no such file", {"none.onkai"}, kExitBadFile,
        {"none.onkai を開けません: ファイルが見つかりません"},
        {"cannot open none.onkai: no such file"});
    row("--export without a file", {"--export", "a.mid"}, kExitBadFile,
        {"--export には書き出す旋律のファイルが要ります"},
        {"--export needs a melody file to write from"});
    // The ".*" between .mid and .mp3 leaves the formats listed in the middle open, so adding one
    // there does not fail the row.
    row("an OUT of no form", {"--export", "out.txt", "good.onkai"}, kExitBadFile,
        {"out.txt に書き出せません: 名前の終わりを \\.mid .*\\.mp3 のどれかに"},
        {"cannot export to out.txt: name it \\.mid, .* or \\.mp3$"});
    row("several files to a PNG", {"--export", "class.png", "good.onkai", "other.onkai"},
        kExitBadFile, {"複数の旋律のファイルを class.png に書き出せません"},
        {"cannot export several melody files to class.png: only a \\.pdf takes them"});
    // The first good.onkai gets no line because it is accepted; the same name given again is
    // refused as a repeat. Complaints come in the order of the arguments, and one file left out is
    // enough for kExitBadFile.
    row("a class set leaves out what it cannot read",
        {"--export", "class.pdf", "good.onkai", "bad.onkai", "good.onkai"}, kExitBadFile,
        {"bad.onkai を class.pdf に書き出せません: 旋律のファイルとして読めません",
         "good.onkai を class.pdf に書き出せません: good.onkai と同じファイルです"},
        {"cannot export bad.onkai to class.pdf: not readable as a melody file",
         "cannot export good.onkai to class.pdf: the same file as good.onkai"});
    row("--export-to a file", {"--export-to", "afile", "--format", "mid", "good.onkai"},
        kExitBadFile, {"afile に書き出せません: フォルダーではなくファイルです"},
        {"cannot export to afile: it is a file, not a folder"});
    // The folder named may be new, but the one it would be made in must exist: for none/out that
    // is none.
    row("--export-to in no folder", {"--export-to", "none/out", "--format", "mid", "good.onkai"},
        kExitBadFile, {"none/out に書き出せません: それを作るはずのフォルダー none がありません"},
        {"cannot export to none/out: the folder none, in which it would be made, does not exist"});
    row("--export-to without files", {"--export-to", "out", "--format", "mid"}, kExitBadFile,
        {"--export-to には書き出す旋律のファイルが要ります"},
        {"--export-to needs melody files to write from"});
    // good.onkai stands between two bad files and gets no line, so reading goes on after the first
    // failure. Each complaint names the file that would have been written, such as out/bad.mid.
    row("--export-to names what it cannot read",
        {"--export-to", "out", "--format", "mid", "bad.onkai", "good.onkai", "none.onkai"},
        kExitBadFile,
        {"bad.onkai を out/bad.mid に書き出せません: 旋律のファイルとして読めません",
         "none.onkai を out/none.mid に書き出せません: ファイルが見つかりません"},
        {"cannot export bad.onkai to out/bad.mid: not readable as a melody file",
         "cannot export none.onkai to out/none.mid: no such file"});
}

void TestCommandLine::refusalsSayWhyInJapaneseThenEnglish()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, japanese);
    QFETCH(QStringList, english);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::pair<const char *, QByteArray> files[] = {
        {"good.onkai", R"({"format": "onkai-melody", "version": 1, )"
                       R"("slots": [1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0]})"},
        {"other.onkai", R"({"format": "onkai-melody", "version": 1, )"
                        R"("slots": [6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 0]})"},
        {"bad.onkai", "not a melody\n"},
        {"afile", "a file, not a folder\n"},
    };
    // write() returns the number of bytes taken, so a short write is caught. Each file closes at
    // the end of its turn in the loop, before the program starts.
    for (const auto &[name, bytes] : files) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    QProcess program;
    // Lets the rows use bare names such as good.onkai, which the messages then repeat as given,
    // without the temporary folder's path in them.
    program.setWorkingDirectory(dir.path());
    QVERIFY(answers(program, arguments));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitCode(), exitCode);

    // Each line: the program, what is wrong in Japanese, then " / " and the
    // same in English, with no Japanese left in it.
    const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
    // Has to come before the loop, which uses the line's number as an index into both pattern
    // lists.
    QVERIFY2(lines.size() == japanese.size(), qPrintable(err));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The lazy (.+?) splits at the first " / " with a space on each side: "onkai: A / B / C"
        // gives "A" and "B / C". The slash in a path such as none/out has no spaces round it and
        // does not split the line.
        const QRegularExpressionMatch parts =
            QRegularExpression(QStringLiteral("^onkai: (.+?) / (.+)$")).match(lines[i]);
        QVERIFY2(parts.hasMatch(), qPrintable(lines[i]));
        const QString inJapanese = parts.captured(1);
        const QString inEnglish = parts.captured(2);
        QVERIFY2(QRegularExpression(japanese[i]).match(inJapanese).hasMatch(),
                 qPrintable(japanese[i] + "\n" + lines[i]));
        QVERIFY2(QRegularExpression(english[i]).match(inEnglish).hasMatch(),
                 qPrintable(english[i] + "\n" + lines[i]));
        // Checked in one direction only: the Japanese half may well hold Latin letters, as option
        // and file names appear in it.
        QVERIFY2(!kJapanese.match(inEnglish).hasMatch(), qPrintable(lines[i]));
    }
}

// --link gives the core's link of the file's melody at the site given, or
// at the settings' site; a site in the settings that cannot be used is said
// and stands for none.
void TestCommandLine::linkIsTheSiteAndTheMelodysFragment()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // These options differ from the scale=ritsu that the settings file will hold, so a link that
    // took its scale from the settings would not match.
    const MelodyFile melody{{0, 6, 5, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6, 0},
                            {ScaleId::Miyakobushi, InstrumentId::Shamisen, 313},
                            {}};
    const QString file = dir.filePath("mine.onkai");
    QString why;
    QVERIFY2(writeMelodyFile(file, melody, &why), qPrintable(why));
    const QString config = dir.filePath("config");
    QVERIFY(QDir().mkpath(config + "/onkai"));
    // Opening with WriteOnly empties the file first, so no row inherits the site of the one
    // before. The file closes when the lambda returns, before the program reads it.
    const auto settingsSite = [&](const QByteArray &site) {
        QFile settings(config + "/onkai/onkai.conf");
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[lesson]\nscale=ritsu\nsite=" + site + "\n");
    };
    // The expected link comes from melodyLink itself, so the rows check which site and melody the
    // program passes on, not the form of the link. The newline is the one the program prints after
    // it.
    const auto link = [&melody](const char *site) {
        return QString::fromStdString(melodyLink(site, melody, false)) + "\n";
    };
    // A plain table instead of a _data function, as the rows need the file and config paths made
    // above.
    const struct {
        const char *name;
        QByteArray setting;  // the settings' site; empty for none
        QStringList arguments;
        int exitCode;
        QString out;
        QString errPattern;
    } rows[] = {
        {"--site",
         "",
         {"--link", "--site", "https://school.example/onkai/", file},
         0,
         link("https://school.example/onkai/"),
         "\\A\\z"},
        {"--site with a query and a port",
         "",
         {"--site", "http://192.168.1.20:8080/onkai/index.html?class=5-2", file, "--link"},
         0,
         link("http://192.168.1.20:8080/onkai/index.html?class=5-2"),
         "\\A\\z"},
        {"the setting",
         "https://settings.example/o/",
         {"--link", file},
         0,
         link("https://settings.example/o/"),
         "\\A\\z"},
        {"--site over the setting",
         "https://settings.example/o/",
         {"--link", file, "--site", "https://given.example/"},
         0,
         link("https://given.example/"),
         "\\A\\z"},
        {"a setting that cannot be used",
         "ftp://settings.example/",
         {"--link", file},
         kExitBadFile,
         "",
         "\\Aonkai: [^\n]*site \"ftp://settings.example/\"[^\n]*\nonkai: リンクを作るには[^\n]*"
         "--site URL\n\\z"},
    };
    for (const auto &row : rows) {
        settingsSite(row.setting);
        QProcess program;
        // config becomes the child's XDG_CONFIG_HOME, under which it finds the onkai/onkai.conf
        // that settingsSite has just written.
        QVERIFY(answers(program, row.arguments, config));
        const QString err = QString::fromUtf8(program.readAllStandardError());
        // QTest does not know the rows of this loop, so the message carries the row's name. Stderr
        // goes with it, since it tells why the exit code is not the one expected.
        QVERIFY2(program.exitCode() == row.exitCode, qPrintable(QString(row.name) + ": " + err));
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), row.out);
        QVERIFY2(QRegularExpression(row.errPattern).match(err).hasMatch(),
                 qPrintable(QString(row.name) + ": " + err));
    }
}

// The site in the settings reaches the window by default; --plain shuts it out, but a --site given
// beside --plain still counts.
void TestCommandLine::windowTakesTheSettingsSiteButNotUnderPlain()
{
    QTemporaryDir config;
    QVERIFY(config.isValid() && QDir().mkpath(config.filePath("onkai")));
    QFile settings(config.filePath("onkai/onkai.conf"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[lesson]\nsite=https://settings.example/onkai/\n");
    // Flushes the settings to disk before readCommandLine looks for them in this same process.
    settings.close();
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // Builds a fresh catalog for each call. A refused command line returns its error text in place
    // of a site, so the comparison below fails with the reason in view.
    const auto siteOf = [](const QStringList &arguments) {
        SteadyTickClock clock;
        OutputCatalog catalog([&clock] { return std::make_unique<RecordingOut>(clock); });
        QString outText;
        QString errText;
        QTextStream out(&outText);
        QTextStream err(&errText);
        const StartChoice choice =
            readCommandLine(QStringList{"onkai"} + arguments, catalog, out, err);
        return choice.output ? choice.site : QStringLiteral("(no window: %1)").arg(errText);
    };
    // The three sites are read first and compared only after XDG_CONFIG_HOME has been put back: a
    // failing QCOMPARE returns at once and would otherwise skip that step.
    const QString window = siteOf({});
    const QString plain = siteOf({"--plain"});
    const QString plainGiven = siteOf({"--plain", "--site", "https://given.example/"});
    qputenv("XDG_CONFIG_HOME", before);
    QCOMPARE(window, QStringLiteral("https://settings.example/onkai/"));
    QCOMPARE(plain, QString());
    QCOMPARE(plainGiven, QStringLiteral("https://given.example/"));
}

void TestCommandLine::argumentsGoIntoTheWordsAsTheyAre()
{
    // A name from the system may hold what UTF-8 cannot (a lone surrogate,
    // from a settings file's escape): it reaches the message as it is, as it
    // would on its own. Each language takes its own words of an argument, and
    // a "%2" inside an argument is not filled in again.
    const QString odd = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("%2");
    // The first argument is one text for both languages, the second a pair with its own words for
    // each. If they were filled in one after the other, the "%2" brought in by the first would be
    // replaced as well and the reason would appear twice.
    const Bilingual words =
        bilingual(MessageId::CannotExportTo, {odd, Bilingual{QStringLiteral("理由"), "why"}});
    QCOMPARE(words.japanese, odd + QStringLiteral(" に書き出せません: 理由"));
    QCOMPARE(words.english, QStringLiteral("cannot export to ") + odd + QStringLiteral(": why"));
}

void TestCommandLine::helpFitsEightyColumns()
{
    // Widths as a terminal counts them: wcwidth in a UTF-8 locale.
    QVERIFY(std::setlocale(LC_CTYPE, "C.UTF-8"));
    // Makes sure that the locale counts a kanji as two columns, so a line of forty of them fills
    // the eighty. Were it counted as one, lines twice too wide would pass.
    QCOMPARE(::wcwidth(L'音'), 2);
    QProcess program;
    QVERIFY(answers(program, {"--help"}));
    QCOMPARE(program.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n');
    // An empty or cut-off page would pass the width check with nothing to measure.
    QVERIFY(lines.size() > 20);
    for (const QString &line : lines) {
        const std::wstring wide = line.toStdWString();
        // wcswidth gives -1 for a line holding a character that cannot be printed, such as a tab;
        // the lower bound below catches that. The empty piece after the last newline counts as 0.
        const int columns = ::wcswidth(wide.c_str(), wide.size());
        QVERIFY2(columns >= 0 && columns <= 80,
                 qPrintable(QStringLiteral("%1 columns: %2").arg(columns).arg(line)));
    }
    // Wrapping keeps every word: the lines of each description, joined,
    // are the description as the options table holds it.
    const QString page = lines.join(u'\n');
    for (const QCommandLineOption &option : commandLineOptions()) {
        QString joined = page;
        // All white space goes from both sides, as a wrap adds a newline and an indent, in
        // Japanese even where no space stood: "ab cd" and "ab\n    cd" both become "abcd".
        joined.remove(QRegularExpression(QStringLiteral("\\s+")));
        for (const QString &paragraph : option.description().split(u'\n'))
            QVERIFY2(joined.contains(QString(paragraph).remove(QRegularExpression("\\s+"))),
                     qPrintable(paragraph));
    }
}

// Creates the application object before the tests run, which answers() relies on for
// applicationDirPath().
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
