// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The settings file the program keeps for itself: read only when it is a
// small regular file, replaced when it is anything else, written as QSettings
// writes it, and a change that cannot be kept said once.
#include "facebutton.h"
#include "formcontrols.h"
#include "formfixture.h"
#include "lessonsettings.h"
#include "qtgeometry.h"
#include "stderrcapture.h"

#include <QComboBox>
#include <QMessageBox>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace onkai;
using namespace onkai::test;

// Lets LessonOptions travel in a QVariant, which is how addColumn and QFETCH carry a table row.
// The macro specialises a template of Qt's, so it has to stand at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(onkai::LessonOptions)

namespace {

// The two sets differ in each field, so a comparison tells which one was read. kStored must also
// differ from LessonOptions{}, or a file that was read could not be told from one that was
// ignored.
const LessonOptions kStored{ScaleId::Ritsu, InstrumentId::Koto, 300};
const LessonOptions kChosen{ScaleId::Miyakobushi, InstrumentId::Shamisen, 650};

// Puts `kind` at `path`; empty when done, else why not.
// Writes `options` as QSettings does, the way earlier versions kept them.
bool WriteWithQSettings(const QString &path, const LessonOptions &options)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue("lesson/scale", toQString(scaleIdName(options.scale)));
    settings.setValue("lesson/instrument", toQString(instrumentIdName(options.instrument)));
    settings.setValue("lesson/quarter_ms", options.quarterMs);
    // sync() makes QSettings write now and record how that went; without it, status() would be
    // asked before the file had been tried.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// The options QSettings reads from `path`, or nothing for an entry it lacks.
LessonOptions ReadWithQSettings(const QString &path)
{
    const QSettings settings(path, QSettings::IniFormat);
    LessonOptions options;
    // The fallbacks Minyo, Piano and 0 are values kChosen does not hold, so an entry that is lost
    // or unreadable fails a comparison with kChosen instead of slipping through.
    options.scale = scaleIdFromName(settings.value("lesson/scale").toString().toStdString())
                        .value_or(ScaleId::Minyo);
    options.instrument =
        instrumentIdFromName(settings.value("lesson/instrument").toString().toStdString())
            .value_or(InstrumentId::Piano);
    options.quarterMs = settings.value("lesson/quarter_ms", 0).toInt();
    return options;
}

// Returns an empty string on success and otherwise a word or message for QVERIFY2 to print. The
// kinds are the row values of the _data slot; an unknown one is reported, so a misspelt row cannot
// pass as a missing file. The parent folder has to exist already, as mkfifo, link and QFile do not
// create it.
QString Put(const QString &path, const QString &kind)
{
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("missing"))
        return {};
    if (kind == QLatin1String("good")) {
        return WriteWithQSettings(path, kStored) ? QString() : QStringLiteral("QSettings");
    }
    // An ordinary open for reading waits on a FIFO until a writer comes, and none comes here, so a
    // reader that opened before looking at the file type would hang.
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(native.constData(), 0644) == 0 ? QString() : QStringLiteral("mkfifo");
    // /dev/zero gives bytes without end, so reading it to the end would never finish.
    if (kind == QLatin1String("link to /dev/zero"))
        return QFile::link(QStringLiteral("/dev/zero"), path) ? QString() : QStringLiteral("link");
    if (kind == QLatin1String("huge")) {
        // Good entries, then junk far past any real settings file.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        // The good entries come first on purpose: a reader that cut the file at its limit and
        // parsed the start would return kStored, while the row expects the defaults.
        file.write(lessonOptionsIni(kStored) + "[junk]\n");
        const QByteArray line = "k=" + QByteArray(1000, 'x') + '\n';
        // Each line adds 2 + 1000 + 1 = 1003 bytes, and the loop stops only once the size is
        // beyond twice the limit, so the file is too large by a wide margin.
        while (file.size() <= 2 * LessonSettingsFile::kMaxBytes)
            file.write(line);
        return {};
    }
    return QStringLiteral("unknown kind");
}

}  // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void textIsWhatQSettingsWrites_data();
    void textIsWhatQSettingsWrites();
    void onlyASmallRegularFileIsReadAndAnyOtherReplaced_data();
    void onlyASmallRegularFileIsReadAndAnyOtherReplaced();
    void twoWindowsKeepEachOthersChanges();
    void writeKeepsTheSiteWrittenByHand();
    void changeThatCannotBeKeptIsSaidOnce();
    void windowSaysItOnceInABoxAndGoesOn();
};

void TestSettingsFile::textIsWhatQSettingsWrites_data()
{
    QTest::addColumn<LessonOptions>("options");
    QTest::newRow("the defaults") << LessonOptions{};
    QTest::newRow("ritsu, koto, 300") << kStored;
    QTest::newRow("ryukyu, shakuhachi, 555")
        << LessonOptions{ScaleId::Ryukyu, InstrumentId::Shakuhachi, 555};
}

// Compares byte for byte with a file QSettings has just written, so section, key order and line
// ends must all agree, then parses those same bytes back to the options they came from.
void TestSettingsFile::textIsWhatQSettingsWrites()
{
    QFETCH(LessonOptions, options);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("onkai.conf"));
    QVERIFY(WriteWithQSettings(path, options));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QCOMPARE(lessonOptionsIni(options), written);
    QCOMPARE(lessonOptionsFromIni(written), options);
}

// The two flags are separate because a missing file is neither read nor complained of, while the
// last three kinds are both ignored and reported.
void TestSettingsFile::onlyASmallRegularFileIsReadAndAnyOtherReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("read");  // the stored options are read
    QTest::addColumn<bool>("said");  // one line says the file is ignored
    QTest::newRow("missing") << "missing" << false << false;
    QTest::newRow("good") << "good" << true << false;
    QTest::newRow("fifo") << "fifo" << false << true;
    QTest::newRow("link to /dev/zero") << "link to /dev/zero" << false << true;
    QTest::newRow("huge") << "huge" << false << true;
}

void TestSettingsFile::onlyASmallRegularFileIsReadAndAnyOtherReplaced()
{
    QFETCH(QString, kind);
    QFETCH(bool, read);
    QFETCH(bool, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("onkai/onkai.conf"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString put = Put(path, kind);
    QVERIFY2(put.isEmpty(), qPrintable(put));

    LessonSettingsFile settings(path);
    StderrCapture capture;
    QCOMPARE(settings.read(), read ? kStored : LessonOptions{});
    const QString err = QString::fromLocal8Bit(capture.text());
    capture.restore();
    QCOMPARE(err.count(QStringLiteral("onkai: ignoring the settings file")), said ? 1 : 0);

    // A change is kept in a fresh small file that QSettings reads too.
    QSignalSpy failed(&settings, &LessonSettingsFile::failed);
    // flush() and one round of events come before the count, so that a failure delivered late
    // through the event loop would be seen too.
    settings.write(kChosen);
    settings.flush();
    QCoreApplication::processEvents();
    QCOMPARE(failed.count(), 0);
    const QFileInfo info(path);
    // isFile() follows links and is true for a link to a regular file, hence the second condition:
    // the link itself must have been replaced.
    QVERIFY(info.isFile() && !info.isSymLink());
    // A single 1003-byte junk line kept beside the new entries would already go over this limit.
    QVERIFY(info.size() < 1024);
    // A new object is used so that the options come from the disk and not from anything the first
    // one remembers.
    QCOMPARE(LessonSettingsFile(path).read(), kChosen);
    QCOMPARE(ReadWithQSettings(path), kChosen);
    struct stat zero {};
    // Had the write gone through the link instead of replacing it, the device itself could have
    // suffered; it must still be a character device.
    QCOMPARE(::stat("/dev/zero", &zero), 0);
    QVERIFY(S_ISCHR(zero.st_mode));
}

void TestSettingsFile::twoWindowsKeepEachOthersChanges()
{
    // Two windows open at once, as on a shared classroom login: each writes
    // the choice made in it, never the other's older memory of the rest.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("onkai/onkai.conf"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(WriteWithQSettings(path, kStored));
    LessonSettingsFile first(path);
    LessonSettingsFile second(path);
    QCOMPARE(first.read(), kStored);
    QCOMPARE(second.read(), kStored);

    LessonOptions inFirst = kStored;
    LessonOptions inSecond = kStored;
    inFirst.instrument = InstrumentId::Shakuhachi;
    first.write(inFirst);
    first.flush();
    inSecond.scale = ScaleId::Ryukyu;
    second.write(inSecond);
    second.flush();
    QCOMPARE(LessonSettingsFile(path).read(),
             (LessonOptions{ScaleId::Ryukyu, InstrumentId::Shakuhachi, kStored.quarterMs}));

    // Many changes from both at once: the last of each window's keys stays,
    // and the file stays what QSettings writes.
    for (int round = 0; round < 50; ++round) {
        inFirst.quarterMs = 300 + round;
        first.write(inFirst);
        inSecond.instrument = round % 2 ? InstrumentId::Koto : InstrumentId::Piano;
        second.write(inSecond);
    }
    first.flush();
    second.flush();
    const LessonOptions both{ScaleId::Ryukyu, InstrumentId::Koto, 349};
    QCOMPARE(LessonSettingsFile(path).read(), both);
    QCOMPARE(ReadWithQSettings(path), both);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), lessonOptionsIni(both));
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("onkai.conf")});
}

// The web edition's address is the teacher's: a change of the lesson's
// options keeps it as written, and QSettings reads it back.
void TestSettingsFile::writeKeepsTheSiteWrittenByHand()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("onkai.conf"));
    const QString site = QStringLiteral("https://school.example/onkai/?class=5-2");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[lesson]\nsite=" + site.toUtf8() + "\nscale=ritsu\n");
    }
    QCOMPARE(LessonSettingsFile::siteIn(path), site);
    LessonSettingsFile settings(path);
    LessonOptions options = settings.read();
    QCOMPARE(options.scale, ScaleId::Ritsu);
    options.quarterMs = 444;
    settings.write(options);
    settings.flush();
    QCOMPARE(LessonSettingsFile::siteIn(path), site);
    QCOMPARE(LessonSettingsFile(path).read(), options);
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("lesson/site")).toString(),
             site);
    QCOMPARE(LessonSettingsFile::siteIn(dir.filePath(QStringLiteral("none.conf"))), QString());
}

void TestSettingsFile::changeThatCannotBeKeptIsSaidOnce()
{
    QTemporaryDir dir;
    // Under a file rather than a folder: not even root can write there.
    const QString blocker = dir.filePath(QStringLiteral("onkai"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    LessonSettingsFile settings(blocker + QStringLiteral("/onkai.conf"));
    QSignalSpy failed(&settings, &LessonSettingsFile::failed);
    StderrCapture capture;
    for (int change = 0; change < 3; ++change) {
        // The options alternate kStored, kChosen, kStored, so no write repeats the one before it
        // and none could be skipped as unchanged.
        settings.write(change % 2 ? kChosen : kStored);
        settings.flush();
        QCoreApplication::processEvents();
    }
    const QString err = QString::fromLocal8Bit(capture.text());
    capture.restore();
    QCOMPARE(failed.count(), 1);
    QVERIFY2(failed.at(0).at(0).toString().startsWith(QStringLiteral("設定を保存できませんでした")),
             qPrintable(failed.at(0).at(0).toString()));
    QCOMPARE(err.count(QStringLiteral("onkai: cannot save the settings")), 1);
}

void TestSettingsFile::windowSaysItOnceInABoxAndGoesOn()
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("onkai"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    LessonSettingsFile settings(blocker + QStringLiteral("/onkai.conf"));
    FormFixture f;
    f.window.Load();
    f.window.show();
    // Connected before the first failing write: the signal comes once for a run of failures, so a
    // later connection would miss it.
    showSettingsFailures(settings, f.window);

    // Two choices in the scale list, each kept as the program keeps them.
    auto *scales = Named<QComboBox>(f.window, QStringLiteral("ScaleList"));
    QVERIFY(scales);
    StderrCapture capture;
    for (int index : {1, 2}) {
        scales->setFocus();
        // Down moves the list from entry 0 to 1 and then to 2, so each round is a real change of
        // options.
        QTest::keyClick(scales, Qt::Key_Down);
        QCOMPARE(scales->currentIndex(), index);
        QVERIFY(!f.chosenOptions.isEmpty());
        // The test hands the window's latest choice to the settings file itself, so both rounds
        // reach a save that fails.
        settings.write(f.chosenOptions.constLast());
        settings.flush();
        QCoreApplication::processEvents();
    }
    capture.restore();
    QList<QMessageBox *> boxes;
    for (QMessageBox *box : f.window.findChildren<QMessageBox *>()) {
        // Only visible boxes count, since a hidden one can remain a child of the window.
        if (box->isVisible())
            boxes << box;
    }
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0]->text().startsWith(QStringLiteral("設定を保存できませんでした")),
             qPrintable(boxes[0]->text()));
    // A modal box would keep the click below from reaching the lesson.
    QVERIFY(!boxes[0]->isModal());
    // The lesson goes on with the box open: a pick still sounds.
    const size_t sent = f.out.messages().size();
    QTest::mouseClick(Command4(f.window, 0), Qt::LeftButton);
    QVERIFY(f.out.messages().size() > sent);
}

QTEST_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
