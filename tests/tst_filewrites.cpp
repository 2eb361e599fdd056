// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// Saves and exports: only a regular file or a new name is written, a full
// disk is called so, a failure says the earlier file is kept only when there
// was one, and temporary files left by a killed writer are cleaned up.
#include "melodyfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <utime.h>

using namespace onkai;

namespace {

constexpr int kToolTimeoutMs = 120'000;  // a WAV export renders its sound first
const MelodyFile kMelody{{1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 2}, {}, {}};

struct Run {
    int exitCode = -1;
    QString err;
};

// The program with no display or audio server to reach. With `maxFileBytes`
// it may write no file larger, and is killed (SIGXFSZ) when it tries.
Run RunOnkai(const QStringList &arguments, rlim_t maxFileBytes = RLIM_INFINITY)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/onkai-no-pulse"));
    static QTemporaryDir runtimeDir;  // made private to its owner, as a session's
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.setChildProcessModifier([maxFileBytes] {
        const rlimit limit{maxFileBytes, maxFileBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    });
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/onkai"), arguments);
    Run run;
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("the program did not run to its end");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// What lies at a name, links not followed: its type and device number.
QString KindAt(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("nothing");
    if (S_ISCHR(status.st_mode))
        return QStringLiteral("character device %1:%2")
            .arg(major(status.st_rdev))
            .arg(minor(status.st_rdev));
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("link to ") + QFile::symLinkTarget(path);
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("fifo");
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("folder");
    return S_ISREG(status.st_mode) ? QStringLiteral("file") : QStringLiteral("other");
}

QStringList Entries(const QString &dir)
{
    QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

// A small file system of the test's own, to fill up; needs root.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes)
    {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        mounted_ = dir_.isValid() && ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(),
                                             "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    QString filePath(const QString &name) const { return dir_.filePath(name); }
    QString path() const { return dir_.path(); }

    // Writes a filler file until the disk takes no more but `leave` bytes.
    void fill(qint64 leave)
    {
        QFile filler(filePath(QStringLiteral("filler")));
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(1024, 'f');
        while (freeBytes() > leave && filler.write(block) == block.size() && filler.flush()) {
        }
    }
    qint64 freeBytes() const { return QStorageInfo(dir_.path()).bytesFree(); }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

}  // namespace

class TestFileWrites : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void exportWritesOnlyAFileOrANewName_data();
    void exportWritesOnlyAFileOrANewName();
    void fullDiskIsCalledSoAndKeepsTheEarlierFile();
    void saveFailureMentionsAnEarlierFileOnlyWhenThereWasOne();
    void temporariesOfEndedWritersAreRemoved();
    void writerKilledMidWriteLeavesNothingAfterTheNextSave();

private:
    QTemporaryDir dir_;
    QString input_;
};

void TestFileWrites::initTestCase()
{
    QVERIFY(dir_.isValid());
    input_ = dir_.filePath(QStringLiteral("in.onkai"));
    QVERIFY(WriteBytes(input_, toQByteArray(melodyBytes(kMelody))));
}

void TestFileWrites::exportWritesOnlyAFileOrANewName_data()
{
    QTest::addColumn<QString>("kind");  // what is put at the output's name
    QTest::addColumn<int>("exitCode");
    QTest::newRow("nothing yet") << "nothing" << 0;
    QTest::newRow("a file") << "file" << 0;
    QTest::newRow("link to a file") << "link to a file" << 0;
    QTest::newRow("device node") << "device node" << 2;
    QTest::newRow("link to a device node") << "link to a device node" << 2;
    QTest::newRow("fifo") << "fifo" << 2;
    QTest::newRow("link to a fifo") << "link to a fifo" << 2;
    QTest::newRow("dangling link") << "dangling link" << 2;
    QTest::newRow("folder") << "folder" << 2;
}

void TestFileWrites::exportWritesOnlyAFileOrANewName()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("x.mid"));
    const QString other = dir.filePath(QStringLiteral("other"));
    const QByteArray otherNative = QFile::encodeName(other);
    if (kind.contains(QLatin1String("device"))) {
        // A node for the null device, made here rather than touching /dev.
        if (::mknod(otherNative.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("cannot make a device node here (not root)");
    } else if (kind.contains(QLatin1String("fifo"))) {
        QCOMPARE(::mkfifo(otherNative.constData(), 0644), 0);
    } else if (kind.contains(QLatin1String("file"))) {
        QVERIFY(WriteBytes(other, "earlier"));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(other));
    }
    if (kind.startsWith(QLatin1String("link")) || kind == QLatin1String("dangling link"))
        QVERIFY(QFile::link(other, out));
    else if (kind != QLatin1String("nothing"))
        QVERIFY(QFile::rename(other, out));
    const QString target = kind.startsWith(QLatin1String("link")) ? other : out;
    const QString kindBefore = KindAt(out);
    const QString targetBefore = KindAt(target);
    const QStringList entriesBefore = Entries(dir.path());

    const Run run = RunOnkai({QStringLiteral("--export"), out, input_});
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode == 0) {
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        // A link stays a link; its file holds the export.
        QCOMPARE(KindAt(out),
                 kind == QLatin1String("nothing") ? QStringLiteral("file") : kindBefore);
        QVERIFY(ReadBytes(target).startsWith("MThd"));
    } else {
        QVERIFY2(
            QRegularExpression(QStringLiteral("\\Aonkai: [^\n]* / cannot export to [^\n]*x\\.mid: "
                                              "[^\n]+\n\\z"))
                .match(run.err)
                .hasMatch(),
            qPrintable(run.err));
        QCOMPARE(KindAt(out), kindBefore);
        QCOMPARE(KindAt(target), targetBefore);
    }
    // No temporary file is left beside it.
    QStringList entriesAfter = Entries(dir.path());
    if (kind == QLatin1String("nothing"))
        entriesAfter.removeOne(QStringLiteral("x.mid"));
    QCOMPARE(entriesAfter, entriesBefore);
}

void TestFileWrites::fullDiskIsCalledSoAndKeepsTheEarlierFile()
{
    constexpr qint64 kDiskBytes = 256 * 1024;
    constexpr qint64 kLeftBytes = 12 * 1024;  // room for a few blocks, not for a WAV file
    SmallDisk disk(kDiskBytes);
    if (!disk.mounted())
        QSKIP("cannot mount a small file system here (not root)");
    const QString wav = disk.filePath(QStringLiteral("old.wav"));
    QVERIFY(WriteBytes(wav, "earlier"));
    disk.fill(kLeftBytes);
    QVERIFY(disk.freeBytes() <= kLeftBytes);

    const Run run = RunOnkai({QStringLiteral("--export"), wav, input_});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("ディスクがいっぱいです")), qPrintable(run.err));
    QCOMPARE(ReadBytes(wav), QByteArray("earlier"));
    QCOMPARE(Entries(disk.path()),
             (QStringList{QStringLiteral("filler"), QStringLiteral("old.wav")}));
}

void TestFileWrites::saveFailureMentionsAnEarlierFileOnlyWhenThereWasOne()
{
    const QString kept = QStringLiteral("前のファイルはそのまま残っています");
    SmallDisk disk(64 * 1024);
    if (!disk.mounted())
        QSKIP("cannot mount a small file system here (not root)");
    const QString earlier = disk.filePath(QStringLiteral("earlier.onkai"));
    QVERIFY(WriteBytes(earlier, "earlier"));
    disk.fill(0);

    // No file had the name: none is said to be kept.
    QString error;
    QVERIFY(
        !writeMelodyFile(dir_.filePath(QStringLiteral("no/such/folder.onkai")), kMelody, &error));
    QVERIFY2(!error.contains(kept), qPrintable(error));
    QVERIFY(!writeMelodyFile(disk.filePath(QStringLiteral("new.onkai")), kMelody, &error));
    QVERIFY2(!error.contains(kept), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("ディスクがいっぱいです")), qPrintable(error));

    QVERIFY(!writeMelodyFile(earlier, kMelody, &error));
    QVERIFY2(error.contains(kept) && error.contains(QStringLiteral("ディスクがいっぱいです")),
             qPrintable(error));
    QCOMPARE(ReadBytes(earlier), QByteArray("earlier"));
}

void TestFileWrites::temporariesOfEndedWritersAreRemoved()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("tune.onkai"));
    QVERIFY(WriteBytes(target, "earlier"));
    // A writer that has ended: a process that ran and was waited for.
    QProcess ended;
    ended.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
    QVERIFY(ended.waitForStarted());
    const QString gone = QString::number(ended.processId());
    QVERIFY(ended.waitForFinished());
    const QString alive = QString::number(QCoreApplication::applicationPid());
    const QString prefix = QStringLiteral(".tune.onkai.onkai-");
    const QStringList removed = {prefix + gone + "-k9x", prefix + alive + "-old"};
    const QStringList kept = {
        prefix + alive + "-now",  // a write under way in a living process
        QStringLiteral(".other.onkai.onkai-") + gone + "-z1",  // another file's
        QStringLiteral("tune.onkai.AbCdEf"),                   // not the program's
    };
    for (const QString &name : removed + kept)
        QVERIFY(WriteBytes(dir.filePath(name), "partial"));
    const QByteArray old = QFile::encodeName(dir.filePath(prefix + alive + "-old"));
    const utimbuf hourAgo{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
    QCOMPARE(::utime(old.constData(), &hourAgo), 0);

    QString error;
    QVERIFY2(writeMelodyFile(target, kMelody, &error), qPrintable(error));
    QStringList expected = kept;
    expected << QStringLiteral("tune.onkai");
    expected.sort();
    QCOMPARE(Entries(dir.path()), expected);
}

void TestFileWrites::writerKilledMidWriteLeavesNothingAfterTheNextSave()
{
    constexpr rlim_t kDiesAtBytes = 4096;  // far less than the WAV file of a melody
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tune.wav"));
    QVERIFY(WriteBytes(wav, "earlier"));
    // Killed by the kernel in the middle of writing its file, as by kill -9.
    const Run killed = RunOnkai({QStringLiteral("--export"), wav, input_}, kDiesAtBytes);
    QCOMPARE(killed.exitCode, -1);
    QCOMPARE(ReadBytes(wav), QByteArray("earlier"));
    const QStringList left = Entries(dir.path()).filter(QStringLiteral("tune.wav"));
    QVERIFY2(left.size() == 2, qPrintable(left.join(u' ')));  // the file and what was being written

    const Run run = RunOnkai({QStringLiteral("--export"), wav, input_});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("tune.wav")});
    QVERIFY(ReadBytes(wav).startsWith("RIFF"));
}

QTEST_MAIN(TestFileWrites)
#include "tst_filewrites.moc"
