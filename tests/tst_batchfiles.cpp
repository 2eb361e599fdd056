// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The files a class's exports leave: outputs told apart as the file system
// sees them (links, a FAT stick that ignores case), nothing hidden left by a
// signal, class sets that leave out what they cannot use and say so, the
// folder --export-to makes, and a byte-order mark read as the web reads it.
#include "batchexport.h"
#include "melodyexport.h"
#include "melodyfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <limits>

#include <unistd.h>

using namespace onkai;

namespace {

constexpr int kToolTimeoutMs = 120'000;
constexpr std::array<int, kSlotCount> kFirst = {1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 2};
constexpr std::array<int, kSlotCount> kSecond = {6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 2, 2};

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The program's environment: no display, no audio server, no bus, and a
// runtime folder of the test's own unless `runtimeDir` is false.
QProcessEnvironment ToolEnvironment(bool runtimeDir = true)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/onkai-no-pulse"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    static QTemporaryDir runtime;
    if (runtimeDir)
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    return env;
}

Run RunTool(const QString &program, const QStringList &arguments, const QString &workingDir = {},
            const QProcessEnvironment &env = ToolEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    Run run;
    if (!process.waitForStarted() || !process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = program + QStringLiteral(" did not run to its end");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString Onkai()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/onkai");
}

QString Tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

bool WriteMelody(const QString &path, const std::array<int, kSlotCount> &choices,
                 const LessonOptions &options = {})
{
    QString error;
    return writeMelodyFile(path, {choices, options, {}}, &error);
}

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What `--export` alone writes for one melody, as MIDI: the bytes an output
// should hold.
QByteArray MidiOf(const QString &melody, const QString &scratch)
{
    const QString out = QDir(scratch).filePath(QFileInfo(melody).completeBaseName() + ".mid");
    const Run run = RunTool(Onkai(), {QStringLiteral("--export"), out, melody});
    return run.exitCode == 0 ? Contents(out) : QByteArray();
}

// What `--export` alone writes for one melody as WAV: a fresh synthesizer's.
QByteArray WavOf(const QString &melody, const QString &scratch)
{
    const QString out = QDir(scratch).filePath(QFileInfo(melody).completeBaseName() + ".wav");
    const Run run = RunTool(Onkai(), {QStringLiteral("--export"), out, melody});
    return run.exitCode == 0 ? Contents(out) : QByteArray();
}

// Hidden files in `dir` as a writer's temporaries are named.
QStringList Temporaries(const QString &dir)
{
    QStringList found;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.startsWith(u'.') && name.contains(QStringLiteral(".onkai-")))
            found << name;
    }
    return found;
}

int PageCount(const QString &pdf)
{
    const Run info = RunTool(Tool("pdfinfo"), {pdf});
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages: +([0-9]+)\n")).match(info.out);
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

// A FAT file system in an image, mounted through FUSE for the fixture's
// life: names on it are one file in any case, as on a school's USB stick.
// Needs mkfs.vfat, fusefat and /dev/fuse with the right to mount (root, as
// the tests run); elsewhere mounted() is false and why() says what lacked.
class FatStick {
public:
    FatStick()
    {
        const QString mkfs = Tool("mkfs.vfat");
        const QString fusefat = Tool("fusefat");
        const QString image = dir_.filePath(QStringLiteral("stick.img"));
        mountPoint_ = dir_.filePath(QStringLiteral("stick"));
        if (mkfs.isEmpty() || fusefat.isEmpty()) {
            why_ = QStringLiteral("mkfs.vfat or fusefat is not installed (tools/install-deps.sh)");
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = QStringLiteral("/dev/fuse cannot be opened here");
            return;
        }
        QFile img(image);
        constexpr qint64 kImageBytes = 8 << 20;
        if (!img.open(QIODevice::WriteOnly) || !img.resize(kImageBytes) ||
            !QDir().mkpath(mountPoint_)) {
            why_ = QStringLiteral("cannot make the image");
            return;
        }
        img.close();
        const Run made = RunTool(mkfs, {image});
        if (made.exitCode != 0) {
            why_ = QStringLiteral("mkfs.vfat: ") + made.err;
            return;
        }
        const Run mount =
            RunTool(fusefat, {QStringLiteral("-o"), QStringLiteral("rw+"), image, mountPoint_});
        if (mount.exitCode != 0) {
            why_ = QStringLiteral("fusefat cannot mount here: ") + mount.err;
            return;
        }
        mounted_ = true;
        // A name on it in another case must be the same file, or the test
        // would show nothing.
        QFile probe(QDir(mountPoint_).filePath(QStringLiteral("Probe")));
        if (!probe.open(QIODevice::WriteOnly) ||
            !QFileInfo::exists(QDir(mountPoint_).filePath(QStringLiteral("probe"))))
            why_ = QStringLiteral("the FAT mount tells case apart");
        probe.close();
        probe.remove();
    }
    ~FatStick()
    {
        if (mounted_)
            RunTool(Tool("fusermount"), {QStringLiteral("-u"), mountPoint_});
    }
    FatStick(const FatStick &) = delete;
    FatStick &operator=(const FatStick &) = delete;

    bool usable() const { return mounted_ && why_.isEmpty(); }
    QString why() const { return why_; }
    QString path() const { return mountPoint_; }

private:
    QTemporaryDir dir_;
    QString mountPoint_;
    bool mounted_ = false;
    QString why_;
};

}  // namespace

class TestBatchFiles : public QObject {
    Q_OBJECT

private slots:
    void outputsThatAreOneFileAreWrittenOnce();
    void namesInAnotherCaseOnAFatStick();
    void signalDuringABatchLeavesNoTemporaries_data();
    void signalDuringABatchLeavesNoTemporaries();
    void classSetLeavesOutWhatItCannotUse_data();
    void classSetLeavesOutWhatItCannotUse();
    void exportToMakesItsFolder_data();
    void exportToMakesItsFolder();
    void drawingExportsSayNothingWithoutARuntimeFolder_data();
    void drawingExportsSayNothingWithoutARuntimeFolder();
    void byteOrderMarkIsRead();
    void batchWavIsWhatEachFileAloneGives();
    void batchPdfsOnManyThreadsAreEachFilesOwn();
    void batchRemovesOnlyItsOutputsStaleTemporaries();
};

void TestBatchFiles::outputsThatAreOneFileAreWrittenOnce()
{
    // b.mid is a link to a.mid, kept from last week: the two names are one
    // file, whatever their spelling, and b's melody must not replace a's.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString a = dir.filePath(QStringLiteral("a.onkai"));
    const QString b = dir.filePath(QStringLiteral("b.onkai"));
    QVERIFY(WriteMelody(a, kFirst));
    QVERIFY(WriteMelody(b, kSecond));
    QFile old(QDir(out).filePath(QStringLiteral("a.mid")));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("last week") > 0);
    old.close();
    QVERIFY(QFile::link(QStringLiteral("a.mid"), QDir(out).filePath(QStringLiteral("b.mid"))));

    BatchExport batch{out, ExportKind::Midi, {a, b}, {}};
    QString text;
    QTextStream err(&text);
    QCOMPARE(exportAll(batch, err, false, 1), 1);
    err.flush();
    QVERIFY2(text.startsWith(QCoreApplication::applicationName() + QStringLiteral(": ")) &&
                 text.contains(QStringLiteral(" / cannot export %1 to ").arg(b)),
             qPrintable(text));
    QCOMPARE(text.count(u'\n'), 1);
    QCOMPARE(Contents(QDir(out).filePath(QStringLiteral("a.mid"))),
             MidiOf(a, dir.filePath(QStringLiteral("."))));
    QVERIFY(QFileInfo(QDir(out).filePath(QStringLiteral("b.mid"))).isSymLink());
    QCOMPARE(Temporaries(out), QStringList());
}

void TestBatchFiles::namesInAnotherCaseOnAFatStick()
{
    FatStick stick;
    if (!stick.usable())
        QSKIP(qPrintable(stick.why()));
    QTemporaryDir dir;
    const QString upper = dir.filePath(QStringLiteral("Song.onkai"));
    const QString lower = dir.filePath(QStringLiteral("song.onkai"));
    const QString other = dir.filePath(QStringLiteral("other.onkai"));
    QVERIFY(WriteMelody(upper, kFirst));
    QVERIFY(WriteMelody(lower, kSecond));
    QVERIFY(WriteMelody(other, kSecond));

    const Run run =
        RunTool(Onkai(), {QStringLiteral("--export-to"), stick.path(), QStringLiteral("--format"),
                          QStringLiteral("mid"), upper, lower, other});
    QCOMPARE(run.exitCode, 2);
    const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(QStringLiteral(" / cannot export %1 to ").arg(lower)),
             qPrintable(run.err));
    QVERIFY2(lines[0].contains(upper), qPrintable(run.err));
    const QStringList written = QDir(stick.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(written.size(), 2);
    QCOMPARE(Contents(QDir(stick.path()).filePath(QStringLiteral("Song.mid"))),
             MidiOf(upper, dir.path()));
    QCOMPARE(Contents(QDir(stick.path()).filePath(QStringLiteral("other.mid"))),
             MidiOf(other, dir.path()));
}

void TestBatchFiles::signalDuringABatchLeavesNoTemporaries_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("format");
    QTest::newRow("SIGINT, wav") << SIGINT << QStringLiteral("wav");
    QTest::newRow("SIGTERM, flac") << SIGTERM << QStringLiteral("flac");
    QTest::newRow("SIGHUP, pdf") << SIGHUP << QStringLiteral("pdf");
}

void TestBatchFiles::signalDuringABatchLeavesNoTemporaries()
{
    QFETCH(int, signal);
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    constexpr int kFiles = 120;
    QStringList arguments{QStringLiteral("--export-to"), out, QStringLiteral("--format"), format};
    for (int i = 0; i < kFiles; ++i) {
        arguments << dir.filePath(QStringLiteral("pupil%1.onkai").arg(i));
        QVERIFY(WriteMelody(arguments.last(), i % 2 ? kFirst : kSecond));
    }

    // Starts the batch and returns once its first file is being written:
    // the signals below fall inside the batch, not in the start-up before it.
    const auto startBatch = [&](QProcess &process) {
        process.setProcessEnvironment(ToolEnvironment());
        process.start(Onkai(), arguments);
        if (!process.waitForStarted())
            return false;
        QDeadlineTimer deadline(kToolTimeoutMs);
        while (QDir(out).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                 QDir::NoDotAndDotDot)) {
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return false;
            QThread::usleep(200);
        }
        return true;
    };
    const auto emptyOut = [&] { return QDir(out).removeRecursively() && QDir().mkpath(out); };

    // The signals fall at points spread over the batch's progress: the i-th
    // once i in kInterrupts of the files are written, however quick the
    // machine is at that moment. (Times measured beforehand put the signals
    // past the batches' ends when the machine was busier while measuring.)
    constexpr int kInterrupts = 24;
    int interrupted = 0;
    const auto written = [&] { return QDir(out).entryList(QDir::Files).size(); };
    for (int i = 0; i < kInterrupts; ++i) {
        const qsizetype before = qsizetype{kFiles} * i / kInterrupts;
        QProcess process;
        QVERIFY(startBatch(process));
        QDeadlineTimer deadline(kToolTimeoutMs);
        while (written() < before && process.state() == QProcess::Running && !deadline.hasExpired())
            QThread::usleep(200);
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(kToolTimeoutMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const int code = process.exitCode();
        QVERIFY2(code == 128 + signal || code == 0, qPrintable(QString::number(code)));
        interrupted += code != 0;
        QVERIFY2(Temporaries(out).isEmpty(),
                 qPrintable(QStringLiteral("after a signal once %1 of %2 files were written: %3")
                                .arg(before)
                                .arg(kFiles)
                                .arg(Temporaries(out).join(u' '))));
        // What was written is whole.
        for (const QString &name : QDir(out).entryList(QDir::Files)) {
            const QByteArray bytes = Contents(QDir(out).filePath(name));
            QVERIFY2(!bytes.isEmpty(), qPrintable(name));
        }
        QVERIFY(emptyOut());
    }
    qInfo("%d of %d runs were ended by the signal", interrupted, kInterrupts);
    QVERIFY(interrupted > kInterrupts / 2);
}

void TestBatchFiles::classSetLeavesOutWhatItCannotUse_data()
{
    // Each input as a word: a, b, c are melody files; "again" is a given a
    // second time by the same name, "dotted" by another spelling, "linked"
    // through a link; "junk" is not a melody file and "missing" is not there.
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<int>("pages");  // -1: no PDF at all
    QTest::addColumn<QStringList>("leftOut");
    QTest::newRow("all good") << QStringList{"a", "b", "c"} << 3 << QStringList{};
    QTest::newRow("the same file twice")
        << QStringList{"a", "b", "again", "c"} << 3 << QStringList{"again"};
    QTest::newRow("by other spellings")
        << QStringList{"a", "dotted", "b", "linked"} << 2 << QStringList{"dotted", "linked"};
    QTest::newRow("unreadable among them")
        << QStringList{"a", "junk", "b", "missing", "c"} << 3 << QStringList{"junk", "missing"};
    QTest::newRow("none readable")
        << QStringList{"junk", "missing"} << -1 << QStringList{"junk", "missing"};
}

void TestBatchFiles::classSetLeavesOutWhatItCannotUse()
{
    QFETCH(QStringList, inputs);
    QFETCH(int, pages);
    QFETCH(QStringList, leftOut);
    if (Tool("pdfinfo").isEmpty())
        QSKIP("pdfinfo is not installed (tools/install-deps.sh installs poppler-utils)");
    QTemporaryDir dir;
    QHash<QString, QString> path;
    for (const char *name : {"a", "b", "c"}) {
        path[QString::fromLatin1(name)] = dir.filePath(QStringLiteral("%1.onkai").arg(name));
        QVERIFY(WriteMelody(path[QString::fromLatin1(name)], name[0] == 'b' ? kSecond : kFirst));
    }
    path[QStringLiteral("again")] = path[QStringLiteral("a")];
    path[QStringLiteral("dotted")] =
        dir.filePath(QStringLiteral("../%1/a.onkai").arg(QFileInfo(dir.path()).fileName()));
    path[QStringLiteral("linked")] = dir.filePath(QStringLiteral("link.onkai"));
    QVERIFY(QFile::link(path[QStringLiteral("b")], path[QStringLiteral("linked")]));
    path[QStringLiteral("junk")] = dir.filePath(QStringLiteral("junk.onkai"));
    QFile junk(path[QStringLiteral("junk")]);
    QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not json") > 0);
    junk.close();
    path[QStringLiteral("missing")] = dir.filePath(QStringLiteral("missing.onkai"));

    const QString pdf = dir.filePath(QStringLiteral("class.pdf"));
    QStringList arguments{QStringLiteral("--export"), pdf};
    for (const QString &input : inputs)
        arguments << path.value(input);
    const Run run = RunTool(Onkai(), arguments);
    QCOMPARE(run.exitCode, leftOut.isEmpty() ? 0 : 2);
    QCOMPARE(QFileInfo::exists(pdf), pages > 0);
    if (pages > 0)
        QCOMPARE(PageCount(pdf), pages);
    // One line for each file left out, naming it, in the order given.
    QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), leftOut.size());
    for (qsizetype i = 0; i < leftOut.size(); ++i)
        QVERIFY2(lines[i].contains(
                     QStringLiteral(" / cannot export %1 to ").arg(path.value(leftOut[i]))),
                 qPrintable(run.err));
}

void TestBatchFiles::exportToMakesItsFolder_data()
{
    QTest::addColumn<QString>("folder");  // relative to the working folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrPattern");
    // The README's own example: a folder that is not there yet.
    QTest::newRow("a new folder") << QStringLiteral("out") << 0 << QStringLiteral("\\A\\z");
    QTest::newRow("an existing folder") << QStringLiteral("kept") << 0 << QStringLiteral("\\A\\z");
    QTest::newRow("a new folder, written with a slash")
        << QStringLiteral("out/") << 0 << QStringLiteral("\\A\\z");
    QTest::newRow("its parent missing")
        << QStringLiteral("none/out") << 2
        << QStringLiteral(
               "\\Aonkai: [^\n]* / cannot export to none/out: the folder none, in which it "
               "would be made, does not exist\n\\z");
    QTest::newRow("a file") << QStringLiteral("a.onkai") << 2
                            << QStringLiteral(
                                   "\\Aonkai: [^\n]* / cannot export to a.onkai: it is a file, "
                                   "not a folder\n\\z");
}

void TestBatchFiles::exportToMakesItsFolder()
{
    QFETCH(QString, folder);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrPattern);
    QTemporaryDir dir;
    QVERIFY(WriteMelody(dir.filePath(QStringLiteral("a.onkai")), kFirst));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("kept"))));
    const QByteArray melody = Contents(dir.filePath(QStringLiteral("a.onkai")));

    const Run run = RunTool(Onkai(),
                            {QStringLiteral("--export-to"), folder, QStringLiteral("--format"),
                             QStringLiteral("mid"), QStringLiteral("a.onkai")},
                            dir.path());
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(QRegularExpression(stderrPattern).match(run.err).hasMatch(), qPrintable(run.err));
    const QString written = QDir(dir.filePath(folder)).filePath(QStringLiteral("a.mid"));
    QCOMPARE(QFileInfo(written).isFile(), exitCode == 0);
    if (exitCode == 0)
        QCOMPARE(Contents(written), MidiOf(dir.filePath(QStringLiteral("a.onkai")), dir.path()));
    else
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("none"))));
    QCOMPARE(Contents(dir.filePath(QStringLiteral("a.onkai"))), melody);
}

void TestBatchFiles::drawingExportsSayNothingWithoutARuntimeFolder_data()
{
    QTest::addColumn<QStringList>("arguments");  // {DIR} is the test's folder
    QTest::newRow("png") << QStringList{"--export", "{DIR}/a.png", "{DIR}/a.onkai"};
    QTest::newRow("pdf") << QStringList{"--export", "{DIR}/a.pdf", "{DIR}/a.onkai"};
    QTest::newRow("class set") << QStringList{"--export", "{DIR}/class.pdf", "{DIR}/a.onkai",
                                              "{DIR}/b.onkai"};
    QTest::newRow("--export-to png")
        << QStringList{"--export-to", "{DIR}/out", "--format", "png", "{DIR}/a.onkai"};
}

void TestBatchFiles::drawingExportsSayNothingWithoutARuntimeFolder()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QVERIFY(WriteMelody(dir.filePath(QStringLiteral("a.onkai")), kFirst));
    QVERIFY(WriteMelody(dir.filePath(QStringLiteral("b.onkai")), kSecond));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("{DIR}"), dir.path());
    const Run run = RunTool(Onkai(), arguments, {}, ToolEnvironment(false));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
}

void TestBatchFiles::byteOrderMarkIsRead()
{
    // A melody file saved by an editor that starts UTF-8 with a byte-order
    // mark: the web edition opens it, and so must the desktop.
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.onkai"));
    QVERIFY(WriteMelody(plain, kFirst));
    const QString marked = dir.filePath(QStringLiteral("marked.onkai"));
    QFile file(marked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("\xEF\xBB\xBF" + Contents(plain)) > 3);
    file.close();

    const MelodyReadResult read = readMelodyFile(marked);
    QVERIFY2(read.melody, qPrintable(read.error));
    QCOMPARE(read.melody->choices, kFirst);
    const QString out = dir.filePath(QStringLiteral("marked.mid"));
    const Run run = RunTool(Onkai(), {QStringLiteral("--export"), out, marked});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(QFileInfo(out).size() > 0);
}

void TestBatchFiles::batchWavIsWhatEachFileAloneGives()
{
    // Each worker of a batch plays its files on the soundfont it loaded for
    // the first: every file must still sound as when exported alone, after
    // any other melody, instrument and tempo on the same worker.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString alone = dir.filePath(QStringLiteral("alone"));
    QVERIFY(QDir().mkpath(out) && QDir().mkpath(alone));
    struct Kind {
        std::array<int, kSlotCount> choices;
        InstrumentId instrument;
        int quarterMs;
    };
    const std::array<Kind, 6> kinds = {{
        {kFirst, InstrumentId::Piano, kDefaultQuarterMs},
        {kSecond, InstrumentId::Koto, kMinQuarterMs},
        {kFirst, InstrumentId::Shamisen, kMaxQuarterMs},
        {kSecond, InstrumentId::Shakuhachi, 550},
        {{6, 0, 0, 6, 1, 1, 0, 0, 3, 3, 0, 5, 5, 5}, InstrumentId::Koto, 650},
        {kSecond, InstrumentId::Piano, kMinQuarterMs},
    }};
    constexpr int kCopies = 50;  // of the first kind, the others among them
    QStringList files;
    QList<int> kindOf;
    const auto add = [&](int i, int k) {
        files << dir.filePath(QStringLiteral("f%1-%2.onkai").arg(i).arg(k));
        kindOf << k;
        const Kind &kind = kinds[size_t(k)];
        return WriteMelody(files.last(), kind.choices,
                           {ScaleId::Minyo, kind.instrument, kind.quarterMs});
    };
    for (int i = 0; i < kCopies; ++i) {
        QVERIFY(add(i, 0));
        if (i % 10 == 0 && i / 10 + 1 < int(kinds.size()))
            QVERIFY(add(i, i / 10 + 1));
    }
    QList<QByteArray> expected;
    for (qsizetype k = 0; k < qsizetype(kinds.size()); ++k) {
        expected << WavOf(files.at(kindOf.indexOf(int(k))), alone);
        QVERIFY(expected.last().startsWith("RIFF"));
    }

    // Three workers, each playing some eighteen files one after another.
    BatchExport batch{out, ExportKind::Wav, files, {}};
    QString text;
    QTextStream err(&text);
    QCOMPARE(exportAll(batch, err, false, 3), 0);
    int differing = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString wav = batchOutputPath(batch, files.at(i));
        if (Contents(wav) != expected.at(kindOf.at(i))) {
            qWarning("%s differs from its export alone", qPrintable(wav));
            ++differing;
        }
    }
    QCOMPARE(differing, 0);
}

// A PDF's bytes without the moment it was made.
QByteArray WithoutCreationDate(QByteArray pdf)
{
    static const QRegularExpression date(QStringLiteral(R"(/CreationDate \(D:\d+Z\))"));
    return QString::fromLatin1(pdf).remove(date).toLatin1();
}

void TestBatchFiles::batchPdfsOnManyThreadsAreEachFilesOwn()
{
    // Fifteen threads drawing pages at once, each page with text in two
    // faces: every file must come out whole, and as this process writes it
    // alone on its main thread afterwards.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    constexpr int kFiles = 150;
    const std::array<LessonOptions, 3> options = {{
        {},
        {ScaleId::Ryukyu, InstrumentId::Koto, kMinQuarterMs},
        {ScaleId::Minyo, InstrumentId::Shakuhachi, 550},
    }};
    QStringList files;
    for (int i = 0; i < kFiles; ++i) {
        files << dir.filePath(QStringLiteral("pupil%1.onkai").arg(i));
        QVERIFY(WriteMelody(files.last(), i % 2 ? kFirst : kSecond, options[size_t(i % 3)]));
    }
    BatchExport batch{out, ExportKind::Pdf, files, {}};
    QString text;
    QTextStream err(&text);
    QCOMPARE(exportAll(batch, err, false, 15), 0);
    QVERIFY2(text.isEmpty(), qPrintable(text));

    int differing = 0;
    for (const QString &file : files) {
        const QString pdf = batchOutputPath(batch, file);
        const QString alone = dir.filePath(QStringLiteral("alone.pdf"));
        const MelodyReadResult read = readMelodyFile(file, {});
        QVERIFY(read.melody);
        Bilingual error;
        QVERIFY(writeExport(alone, ExportKind::Pdf, *read.melody, QFileInfo(file).fileName(),
                            QImage(), &error));
        const QByteArray expected = WithoutCreationDate(Contents(alone));
        QVERIFY(expected.startsWith("%PDF-"));
        if (WithoutCreationDate(Contents(pdf)) != expected) {
            qWarning("%s differs from its export alone", qPrintable(pdf));
            ++differing;
        }
    }
    QCOMPARE(differing, 0);
}

void TestBatchFiles::batchRemovesOnlyItsOutputsStaleTemporaries()
{
    // A batch reads its folder once before writing rather than at each
    // write: what each write would have removed must still go, and nothing
    // else. One name holds the temporaries' mark itself.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString plain = dir.filePath(QStringLiteral("tune.onkai"));
    const QString marked = dir.filePath(QStringLiteral("x.onkai-9.onkai"));
    QVERIFY(WriteMelody(plain, kFirst));
    QVERIFY(WriteMelody(marked, kSecond));
    QProcess ended;
    ended.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
    QVERIFY(ended.waitForStarted());
    const QString gone = QString::number(ended.processId());
    QVERIFY(ended.waitForFinished());
    const QString alive = QString::number(QCoreApplication::applicationPid());
    const QStringList removed = {
        QStringLiteral(".tune.mid.onkai-") + gone + "-a1",
        QStringLiteral(".x.onkai-9.mid.onkai-") + gone + "-b2",
    };
    const QStringList kept = {
        QStringLiteral(".tune.mid.onkai-") + alive + "-c3",  // a living writer's
        QStringLiteral(".other.mid.onkai-") + gone + "-d4",  // no output of this batch
        QStringLiteral(".x.onkai-") + gone + "-e5",          // the mark, but no output's
        QStringLiteral(".tune.mid.onkai-notapid-f6"),
    };
    for (const QString &name : removed + kept) {
        QFile file(QDir(out).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("partial") > 0);
    }

    BatchExport batch{out, ExportKind::Midi, {plain, marked}, {}};
    QString text;
    QTextStream err(&text);
    QCOMPARE(exportAll(batch, err, false, 2), 0);
    QStringList expected = kept;
    expected << QStringLiteral("tune.mid") << QStringLiteral("x.onkai-9.mid");
    expected.sort();
    QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.sort();
    QCOMPARE(left, expected);
}

QTEST_MAIN(TestBatchFiles)
#include "tst_batchfiles.moc"
