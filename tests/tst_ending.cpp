// The real program told to stop from outside while a phrase plays: by each of
// SIGTERM, SIGINT, SIGHUP and SIGQUIT, and by its X server going away. Its
// notes go to a JACK receiver of the test's own; once the program has ended
// no key may be left sounding there. Each case is tried several times, the
// stop landing wherever the phrase happens to be.
#include "layout.h"

#include <RtMidi.h>

#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <csignal>

#include <sys/prctl.h>

using namespace onkai;

namespace {

constexpr int kTries = 10;
constexpr int kStartMs = 15'000;  // a server or the program to come up, on a loaded machine
constexpr int kEndMs = 10'000;    // the program to end once told
constexpr int kQuietMs = 300;     // no further arrival this long: the output has drained
constexpr quint8 kNoteOn = 0x90;
constexpr quint8 kNoteOff = 0x80;
constexpr quint8 kStatusMask = 0xF0;

void DieWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// A private jackd on the dummy driver, under a name no other process uses.
class JackServer {
public:
    ~JackServer()
    {
        process_.kill();
        process_.waitForFinished();
    }

    bool start(QString *why)
    {
        const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
        const QString jackWait = QStandardPaths::findExecutable(QStringLiteral("jack_wait"));
        name_ = QStringLiteral("onkai-ending-%1").arg(QCoreApplication::applicationPid());
        qputenv("JACK_DEFAULT_SERVER", name_.toLocal8Bit());
        qputenv("JACK_NO_START_SERVER", "1");
        process_.setProcessChannelMode(QProcess::MergedChannels);
        DieWithTest(process_);
        process_.start(jackd, {"-n", name_, "-d", "dummy", "-r", "48000", "-p", "256"});
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kStartMs && process_.state() != QProcess::NotRunning) {
            QProcess check;
            check.start(jackWait, {"-c", "-s", name_});
            check.waitForFinished(5000);
            if (check.readAllStandardOutput().trimmed() == "running")
                return true;
        }
        *why = "jackd did not answer: " + QString::fromLocal8Bit(process_.readAll());
        return false;
    }

    const QString &name() const { return name_; }

private:
    QString name_;
    QProcess process_;
};

// A JACK client with one MIDI input; keeps every message and when the last
// one came. RtMidi calls it from JACK's thread.
class Receiver {
public:
    Receiver() : in_(RtMidi::UNIX_JACK, "onkai-ending-receiver")
    {
        in_.ignoreTypes(false, false, false);
        in_.setCallback(&Receiver::OnMessage, this);
        in_.openVirtualPort("in");
        sinceLast_.start();
    }

    static QString portName() { return QStringLiteral("onkai-ending-receiver:in"); }

    void clear()
    {
        QMutexLocker lock(&mutex_);
        sounding_ = {};
        count_ = 0;
    }
    // Keys whose last message sounded them.
    std::array<bool, 128> sounding() const
    {
        QMutexLocker lock(&mutex_);
        return sounding_;
    }
    bool anySounding() const
    {
        const auto keys = sounding();
        return std::find(keys.begin(), keys.end(), true) != keys.end();
    }
    qint64 msSinceLast() const
    {
        QMutexLocker lock(&mutex_);
        return sinceLast_.elapsed();
    }
    int count() const
    {
        QMutexLocker lock(&mutex_);
        return count_;
    }

private:
    static void OnMessage(double, std::vector<unsigned char> *message, void *self)
    {
        auto *r = static_cast<Receiver *>(self);
        QMutexLocker lock(&r->mutex_);
        ++r->count_;
        r->sinceLast_.restart();
        if (message->size() != 3)
            return;
        const quint8 kind = (*message)[0] & kStatusMask;
        const quint8 key = (*message)[1];
        if (kind == kNoteOn)
            r->sounding_[key] = (*message)[2] != 0;
        else if (kind == kNoteOff)
            r->sounding_[key] = false;
    }

    mutable QMutex mutex_;
    std::array<bool, 128> sounding_{};
    int count_ = 0;
    QElapsedTimer sinceLast_;
    RtMidiIn in_;  // last: stopped first, before what its callback touches
};

// An X server of the test's own, so that the test can take it away.
class XServer {
public:
    ~XServer() { stop(); }

    bool start(QString *why)
    {
        DieWithTest(process_);
        process_.start(QStringLiteral("Xvfb"),
                       {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        QElapsedTimer waited;
        waited.start();
        QByteArray said;
        while (waited.elapsed() < kStartMs && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(100);
            said += process_.readAllStandardOutput();
            if (said.endsWith('\n')) {
                display_ = ':' + QString::fromLatin1(said.trimmed());
                return true;
            }
        }
        *why = "Xvfb did not start: " + QString::fromLocal8Bit(process_.readAllStandardError());
        return false;
    }

    void stop()
    {
        process_.kill();
        process_.waitForFinished();
    }

    const QString &display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

bool Xdotool(const QString &display, const QStringList &arguments)
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xdotool.setProcessEnvironment(env);
    DieWithTest(xdotool);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(kStartMs)) {
        xdotool.kill();
        xdotool.waitForFinished();
        return false;
    }
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

}  // namespace

class TestEnding : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stopFromOutsideLeavesNoKeySounding_data();
    void stopFromOutsideLeavesNoKeySounding();

private:
    std::unique_ptr<JackServer> server_;
    std::unique_ptr<Receiver> receiver_;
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
    receiver_ = std::make_unique<Receiver>();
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
    const QPoint play = layout::kClientArea.topLeft() + layout::kCommand3.geometry.center();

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
                      {"--output", Receiver::portName()});
        QVERIFY2(program.waitForStarted(kStartMs), qPrintable(at + program.errorString()));
        QVERIFY2(Xdotool(x.display(), {"search", "--sync", "--onlyvisible", "--pid",
                                       QString::number(program.processId()), "--name", "Veltan"}),
                 qPrintable(at + "the window did not appear: " + program.readAll()));

        // Play all four bars; stop it at a varying point while a key sounds.
        QVERIFY(Xdotool(x.display(), {"mousemove", QString::number(play.x()),
                                      QString::number(play.y()), "click", "1"}));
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
