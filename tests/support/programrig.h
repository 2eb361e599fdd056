#pragma once

// A private JACK server and X server for checks of the real program, a JACK
// MIDI receiver that keeps which keys are sounding, and xdotool. Every
// process started here dies with the process that started it.
#include <RtMidi.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <csignal>

#include <sys/prctl.h>

namespace onkai::test {

constexpr int kRigStartMs = 15'000;  // a server to come up, on a loaded machine

// The child gets SIGTERM when this process dies: servers then remove what
// they registered (a jackd killed outright keeps its slot in JACK's table of
// servers, which has room for eight).
inline void DieWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Asks a server to end, so that it cleans up after itself; kills it only when
// it will not.
inline void StopServer(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

// A private jackd on the dummy driver, under a name no other process uses.
class JackServer {
public:
    // periodFrames: frames per JACK cycle at 48 kHz. A cycle carries a MIDI
    // buffer of 4 bytes a frame; messages beyond what fits in one cycle are
    // dropped on the way, so a flood of notes needs long cycles.
    explicit JackServer(int periodFrames = 256) : periodFrames_(periodFrames) {}
    ~JackServer() { StopServer(process_); }

    bool start(QString *why)
    {
        const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
        const QString jackWait = QStandardPaths::findExecutable(QStringLiteral("jack_wait"));
        name_ = QStringLiteral("onkai-rig-%1").arg(QCoreApplication::applicationPid());
        qputenv("JACK_DEFAULT_SERVER", name_.toLocal8Bit());
        qputenv("JACK_NO_START_SERVER", "1");
        process_.setProcessChannelMode(QProcess::MergedChannels);
        DieWithTest(process_);
        process_.start(jackd, {"-n", name_, "-d", "dummy", "-r", "48000", "-p",
                               QString::number(periodFrames_)});
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kRigStartMs && process_.state() != QProcess::NotRunning) {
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
    int periodFrames_;
    QString name_;
    QProcess process_;
};

// A JACK client with one MIDI input; keeps every message and when the last
// one came. RtMidi calls it from JACK's thread.
class Receiver {
    static constexpr quint8 kNoteOn = 0x90;
    static constexpr quint8 kNoteOff = 0x80;
    static constexpr quint8 kStatusMask = 0xF0;

public:
    Receiver() : in_(RtMidi::UNIX_JACK, "onkai-rig-receiver")
    {
        in_.ignoreTypes(false, false, false);
        in_.setCallback(&Receiver::OnMessage, this);
        in_.openVirtualPort("in");
        sinceLast_.start();
    }

    static QString portName() { return QStringLiteral("onkai-rig-receiver:in"); }

    void clear()
    {
        QMutexLocker lock(&mutex_);
        sounding_ = {};
        count_ = 0;
        soundings_ = 0;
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
    // Note-ons with a velocity above 0.
    qint64 soundings() const
    {
        QMutexLocker lock(&mutex_);
        return soundings_;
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
        if (kind == kNoteOn) {
            r->sounding_[key] = (*message)[2] != 0;
            r->soundings_ += (*message)[2] != 0 ? 1 : 0;
        } else if (kind == kNoteOff)
            r->sounding_[key] = false;
    }

    mutable QMutex mutex_;
    std::array<bool, 128> sounding_{};
    int count_ = 0;
    qint64 soundings_ = 0;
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
        while (waited.elapsed() < kRigStartMs && process_.state() != QProcess::NotRunning) {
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

    void stop() { StopServer(process_); }

    const QString &display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

inline bool Xdotool(const QString &display, const QStringList &arguments)
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xdotool.setProcessEnvironment(env);
    DieWithTest(xdotool);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(kRigStartMs)) {
        xdotool.kill();
        xdotool.waitForFinished();
        return false;
    }
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

}  // namespace onkai::test
