// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The real program told to stop from outside while a phrase plays: by each of
// SIGTERM, SIGINT, SIGHUP and SIGQUIT, and by its X server going away. Its
// notes go to a JACK receiver of the test's own; once the program has ended
// no key may be left sounding there. Each case is tried several times, the
// stop landing wherever the phrase happens to be.
#include "jackrig.h"
#include "layout.h"
#include "qtgeometry.h"
#include "xserver.h"

#include <RtMidi.h>

#include <QTemporaryDir>
#include <QTest>

using namespace onkai;
using namespace onkai::test;

namespace {

constexpr int kTries = 10;
constexpr int kStartMs = 15'000;  // the program to come up, on a loaded machine
constexpr int kEndMs = 10'000;    // the program to end once told
constexpr int kQuietMs = 300;     // no further arrival this long: the output has drained
constexpr int kClickTries = 5;
constexpr int kFirstNoteMs = 3000;  // from the click on play to its first note

}  // namespace

class TestEnding : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stopFromOutsideLeavesNoKeySounding_data();
    void stopFromOutsideLeavesNoKeySounding();

private:
    std::unique_ptr<JackServer> server_;
    std::unique_ptr<KeyReceiver> receiver_;
    QTemporaryDir runtimeDir_;
};

void TestEnding::initTestCase()
{
    for (const char *tool : {"jackd", "jack_wait", "Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(
                qPrintable(QStringLiteral("%1 is not installed (tools/install-deps.sh installs it)")
                               .arg(QLatin1String(tool))));
    }
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    if (std::find(apis.begin(), apis.end(), RtMidi::UNIX_JACK) == apis.end())
        QSKIP("this RtMidi was built without JACK support");
    server_ = std::make_unique<JackServer>();
    QString why;
    QVERIFY2(server_->start(&why), qPrintable(why));
    receiver_ = std::make_unique<KeyReceiver>();
    QVERIFY2(receiver_->ok(), qPrintable(receiver_->error()));
}

void TestEnding::stopFromOutsideLeavesNoKeySounding_data()
{
    QTest::addColumn<int>("signal");  // 0: the X server goes away
    QTest::addColumn<int>("status");  // the program's exit status
    QTest::newRow("SIGTERM") << int(SIGTERM) << 128 + SIGTERM;
    QTest::newRow("SIGINT") << int(SIGINT) << 128 + SIGINT;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 128 + SIGHUP;
    QTest::newRow("SIGQUIT") << int(SIGQUIT) << 128 + SIGQUIT;
    QTest::newRow("lost display") << 0 << 1;  // Qt's own exit(1)
}

void TestEnding::stopFromOutsideLeavesNoKeySounding()
{
    QFETCH(int, signal);
    QFETCH(int, status);
    const QPoint play =
        toQRect(layout::kClientArea).topLeft() + toQRect(layout::kCommand3.geometry).center();

    for (int attempt = 0; attempt < kTries; ++attempt) {
        const QString at = QStringLiteral("try %1: ").arg(attempt + 1);
        XServer x;
        QString why;
        QVERIFY2(x.start(&why), qPrintable(at + why));
        receiver_->clear();

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_RUNTIME_DIR", runtimeDir_.path());
        env.insert("JACK_DEFAULT_SERVER", server_->name());
        env.insert("JACK_NO_START_SERVER", "1");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        DieWithTest(program);
        program.start(QCoreApplication::applicationDirPath() + "/onkai",
                      {"--output", KeyReceiver::portName()});
        QVERIFY2(program.waitForStarted(kStartMs), qPrintable(at + program.errorString()));
        QVERIFY2(Xdotool(x.display(), {"search", "--sync", "--all", "--onlyvisible", "--pid",
                                       QString::number(program.processId()), "--name", "Veltan"}),
                 qPrintable(at + "the window did not appear: " + program.readAll()));

        // Play all four bars; stop it at a varying point while a key sounds.
        // A click that lands before the window takes input is lost: click
        // again until the phrase starts.
        bool playing = false;
        for (int click = 0; click < kClickTries && !playing; ++click) {
            QVERIFY(Xdotool(x.display(), {"mousemove", QString::number(play.x()),
                                          QString::number(play.y()), "click", "1"}));
            playing = QTest::qWaitFor([&] { return receiver_->count() > 0; }, kFirstNoteMs);
        }
        QVERIFY2(playing, qPrintable(at + "the phrase did not start: " + program.readAll()));
        QTRY_VERIFY_WITH_TIMEOUT(
            receiver_->count() >= 1 + 2 * (attempt % 6) && receiver_->anySounding(), kStartMs);
        if (signal != 0)
            ::kill(pid_t(program.processId()), signal);
        else
            x.stop();

        QVERIFY2(program.waitForFinished(kEndMs), qPrintable(at + "the program did not end"));
        QTRY_VERIFY_WITH_TIMEOUT(receiver_->msSinceLast() >= kQuietMs, kEndMs);
        const auto keys = receiver_->sounding();
        QStringList left;
        for (int key = 0; key < int(keys.size()); ++key) {
            if (keys[size_t(key)])
                left << QString::number(key);
        }
        QVERIFY2(left.isEmpty(), qPrintable(at + "left sounding: " + left.join(' ') + "\n" +
                                            QString::fromLocal8Bit(program.readAll())));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
    }
}

QTEST_GUILESS_MAIN(TestEnding)
#include "tst_ending.moc"
