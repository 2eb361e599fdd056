// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

// A JACK server of a test's own on the dummy driver, and receiving JACK
// clients: one that keeps every MIDI message that arrives, one that keeps
// only which keys are sounding (for floods of notes).
#include "childprocess.h"
#include "midimessage.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace onkai::test {

constexpr int kSampleRate = 48000;
constexpr int kPeriodFrames = 256;  // one JACK cycle: 5.3 ms at kSampleRate
constexpr int kArrivalTimeoutMs = 5'000;
// Long enough for several JACK cycles, so a message sent after the expected
// ones would have arrived.
constexpr int kSettleMs = 50;

inline qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A JACK server of this test's own, under a name no other process uses, with
// JACK_DEFAULT_SERVER pointing this process's clients at it. It is stopped on
// destruction, and dies with the test process if that crashes. Clients do
// not start a server of their own when this one is down.
class JackServer {
public:
    // periodFrames: frames per JACK cycle. A cycle carries a MIDI buffer of
    // 4 bytes a frame, so a flood of notes needs long cycles to keep up.
    explicit JackServer(int periodFrames = kPeriodFrames)
        : jackd_(QStandardPaths::findExecutable(QStringLiteral("jackd"))),
          jackWait_(QStandardPaths::findExecutable(QStringLiteral("jack_wait"))),
          periodFrames_(periodFrames)
    {
    }
    ~JackServer() { stop(); }

    const QString &name() const { return name_; }

    // Starts the server and waits until it answers; false with why otherwise.
    bool start(QString *why)
    {
        static int serial = 0;
        name_ = QStringLiteral("onkai-test-%1-%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(++serial);
        qputenv("JACK_DEFAULT_SERVER", name_.toLocal8Bit());
        qputenv("JACK_NO_START_SERVER", "1");
        return launch(why);
    }

    // Starts the stopped server again under the same name.
    bool restart(QString *why)
    {
        stop();
        return launch(why);
    }

    void stop() { StopServer(process_); }

    // Stops it without waiting, as a server that quits under its clients.
    void terminate() { process_.terminate(); }

private:
    bool launch(QString *why)
    {
        process_.setProgram(jackd_);
        process_.setArguments({QStringLiteral("-n"), name_, QStringLiteral("-d"),
                               QStringLiteral("dummy"), QStringLiteral("-r"),
                               QString::number(kSampleRate), QStringLiteral("-p"),
                               QString::number(periodFrames_)});
        process_.setProcessChannelMode(QProcess::MergedChannels);
        DieWithTest(process_);
        process_.start();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kServerStartMs) {
            if (process_.state() == QProcess::NotRunning)
                break;
            if (answers())
                return true;
            QTest::qWait(20);
        }
        *why = QStringLiteral("jackd %1 did not answer: %2")
                   .arg(process_.arguments().join(' '), QString::fromLocal8Bit(process_.readAll()));
        stop();
        return false;
    }

    bool answers()
    {
        QProcess check;
        check.start(jackWait_, {QStringLiteral("-c"), QStringLiteral("-s"), name_});
        check.waitForFinished(5000);
        return check.readAllStandardOutput().trimmed() == "running";
    }

    QString jackd_;
    QString jackWait_;
    int periodFrames_;
    QString name_;
    QProcess process_;
};

struct Arrival {
    QByteArray bytes;
    qint64 ns;  // steady clock, in the receiver's JACK cycle
};

// A JACK client with one MIDI input, "in", that hands every message arriving
// there to onMessage on JACK's process thread. Like the program's own JACK
// client it is deactivated before it is closed and never unregisters its
// port: libjack's port list is not safe to change while the client is
// active.
class JackMidiInput {
public:
    using Handler = std::function<void(const jack_midi_data_t *, size_t)>;

    JackMidiInput(const std::string &clientName, Handler onMessage)
        : onMessage_(std::move(onMessage))
    {
        jack_status_t status{};
        client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
        if (!client_) {
            error_ = "no JACK server answered (status " + std::to_string(int(status)) + ")";
            return;
        }
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!port_)
            error_ = "JACK did not register the port";
        else if (jack_set_process_callback(client_, &JackMidiInput::process, this) != 0 ||
                 jack_activate(client_) != 0)
            error_ = "JACK did not activate the client";
    }
    ~JackMidiInput()
    {
        if (!client_)
            return;
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    JackMidiInput(const JackMidiInput &) = delete;
    JackMidiInput &operator=(const JackMidiInput &) = delete;

    const std::string &error() const { return error_; }

private:
    static int process(jack_nframes_t frames, void *self)
    {
        auto *input = static_cast<JackMidiInput *>(self);
        void *buffer = jack_port_get_buffer(input->port_, frames);
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) == 0)
                input->onMessage_(event.buffer, event.size);
        }
        return 0;
    }

    Handler onMessage_;
    std::string error_;
    jack_client_t *client_ = nullptr;
    jack_port_t *port_ = nullptr;
};

// A JACK client with one MIDI input that keeps what arrives.
class Receiver {
public:
    explicit Receiver(const std::string &clientName)
        : clientName_(clientName),
          in_(clientName,
              [this](const jack_midi_data_t *bytes, size_t size) { OnMessage(bytes, size); })
    {
    }

    bool ok() const { return in_.error().empty(); }
    QString error() const { return QString::fromStdString(in_.error()); }
    std::string portName() const { return clientName_ + ":in"; }

    QList<Arrival> arrivals() const
    {
        QMutexLocker lock(&mutex_);
        return arrivals_;
    }
    QList<QByteArray> bytes() const
    {
        QList<QByteArray> result;
        for (const Arrival &a : arrivals())
            result.append(a.bytes);
        return result;
    }
    qsizetype count() const { return arrivals().size(); }
    void clear()
    {
        QMutexLocker lock(&mutex_);
        arrivals_.clear();
    }
    // Called on JACK's thread after each arrival, with the count so far.
    void setOnArrival(std::function<void(qsizetype)> onArrival)
    {
        QMutexLocker lock(&mutex_);
        onArrival_ = std::move(onArrival);
    }

    // Waits for count messages, then a little longer for any extra one.
    bool waitFor(qsizetype wanted) const
    {
        QElapsedTimer waited;
        waited.start();
        while (count() < wanted && waited.elapsed() < kArrivalTimeoutMs)
            QTest::qWait(5);
        QTest::qWait(kSettleMs);
        return count() >= wanted;
    }

private:
    // On JACK's process thread.
    void OnMessage(const jack_midi_data_t *bytes, size_t size)
    {
        QMutexLocker lock(&mutex_);
        arrivals_.append(
            {QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size)), nowNs()});
        if (onArrival_)
            onArrival_(arrivals_.size());
    }

    std::string clientName_;
    mutable QMutex mutex_;
    QList<Arrival> arrivals_;
    std::function<void(qsizetype)> onArrival_;
    JackMidiInput in_;  // last: stopped first, before what its handler touches
};

// A JACK client with one MIDI input that keeps which keys are sounding and
// when the last message came, not the messages themselves.
class KeyReceiver {
public:
    KeyReceiver()
        : in_("onkai-rig-receiver",
              [this](const jack_midi_data_t *bytes, size_t size) { OnMessage(bytes, size); })
    {
    }

    bool ok() const { return in_.error().empty(); }
    QString error() const { return QString::fromStdString(in_.error()); }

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
    // On JACK's process thread.
    void OnMessage(const jack_midi_data_t *message, size_t size)
    {
        QMutexLocker lock(&mutex_);
        ++count_;
        sinceLast_.restart();
        if (size != 3 || message[1] >= sounding_.size())
            return;
        const quint8 kind = message[0] & kStatusKindMask;
        const quint8 key = message[1];
        if (kind == kNoteOnStatus) {
            sounding_[key] = message[2] != 0;
            soundings_ += message[2] != 0 ? 1 : 0;
        } else if (kind == kNoteOffStatus)
            sounding_[key] = false;
    }

    mutable QMutex mutex_;
    std::array<bool, 128> sounding_{};
    int count_ = 0;
    qint64 soundings_ = 0;
    QElapsedTimer sinceLast_ = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    JackMidiInput in_;  // last: stopped first, before what its handler touches
};

}  // namespace onkai::test
