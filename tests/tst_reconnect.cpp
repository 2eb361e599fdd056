// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The built-in synthesizer's stream when its audio server goes away and comes
// back: a PulseAudio server of the test's own is killed under it and started
// again on the same socket, and what it then plays is recorded from its sink.
#include "fluidsynthoutput.h"
#include "module1.h"
#include "monitorrecorder.h"
#include "privatepulse.h"
#include "pulsestream.h"
#include "stderrcapture.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

using namespace onkai;
using namespace onkai::test;

namespace {

constexpr quint32 kKotoOnChannel1 = 0x6BC0;  // program change, channel 1, program 107
constexpr int kKoto = 107;
// The stream plays again within this of the server's return. (What a fresh
// null sink then plays reaches its monitor up to two seconds late: the sink
// renders that far ahead until its first stream asks for less, so the time
// until the note is heard there is reported, not held to this.)
constexpr int kBackWithinMs = 2000;
constexpr int kHeartbeatMs = 10;
constexpr int kMonitorFragmentMs = 5;  // parec's requested latency
// Long enough for what the stream plays on its return to reach the fresh
// sink's monitor (see kBackWithinMs).
constexpr int kQuietAfterReturnMs = 2500;
constexpr double kHeard = 0.01;  // -40 dBFS; a note peaks near -25

}  // namespace

class TestReconnect : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void soundComesBackWithTheServer();
    void bufferGrowsAfterADropout();
    void bufferKeepsItsLengthAfterADropoutInSilence();
};

void TestReconnect::initTestCase()
{
    for (const char *tool : {"pulseaudio", "parec"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }
}

void TestReconnect::soundComesBackWithTheServer()
{
    PrivatePulse pulse;
    QString error;
    QVERIFY2(pulse.start(&error), qPrintable(error));
    qputenv("PULSE_SERVER", pulse.address().toLocal8Bit());
    qputenv("PULSE_CLIENTCONFIG", pulse.clientConfig().toLocal8Bit());

    FluidSynthOutput output;
    if (output.outputCount() == 0)
        QSKIP(qPrintable("no built-in synthesizer: " + output.lastError()));
    const MidiHandle handle = output.openDefault();
    QVERIFY(handle != 0);
    const FluidSynthEngine &engine = *output.engine();
    QCOMPARE(engine.audioDriver(), QLatin1String(FluidSynthEngine::kPulseStream));
    const PulseStream &stream = *engine.stream();
    QVERIFY(stream.connected());
    QVERIFY(output.sendShort(handle, kKotoOnChannel1));

    // The window thread stays live while the stream looks for its server.
    int beats = 0;
    QTimer heartbeat;
    heartbeat.callOnTimeout([&] { ++beats; });
    heartbeat.start(kHeartbeatMs);

    StderrCapture said;
    pulse.kill();
    QTRY_VERIFY_WITH_TIMEOUT(!stream.connected(), 10'000);
    QElapsedTimer away;
    away.start();
    // Notes sent meanwhile go nowhere, and nothing waits for the server.
    for (int i = 0; i < 5; ++i) {
        QVERIFY(output.sendShort(handle, soundingMessage(9)));
        QTest::qWait(100);
        QVERIFY(output.sendShort(handle, silencingMessage(9)));
    }
    QVERIFY(!stream.connected());

    QVERIFY2(pulse.start(&error), qPrintable(error));
    QElapsedTimer back;
    back.start();
    MonitorRecorder recorder;
    QVERIFY2(recorder.start(pulse, kMonitorFragmentMs, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(stream.connected(), 10'000);
    const qint64 connectedMs = back.elapsed();
    // The notes sent while it was away are past: none of them sounds late.
    QTest::qWait(kQuietAfterReturnMs);
    QVERIFY2(recorder.peak() < kHeard, qPrintable(QString::number(recorder.peak())));
    QVERIFY(output.sendShort(handle, soundingMessage(9)));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.peak() > kHeard, 10'000);
    const qint64 heardMs = back.elapsed();
    output.sendShort(handle, silencingMessage(9));
    heartbeat.stop();
    said.restore();

    const double expectedBeats = double(away.elapsed()) / kHeartbeatMs;
    qInfo(
        "server back: stream connected %lld ms later, the note heard %lld ms later; %d of about "
        "%.0f heartbeats while away",
        connectedMs, heardMs, beats, expectedBeats);
    QCOMPARE(stream.reconnects(), 1);
    QVERIFY2(connectedMs <= kBackWithinMs, qPrintable(QString::number(connectedMs)));
    QVERIFY2(beats >= expectedBeats / 2, qPrintable(QString::number(beats)));
    // Said once, however many attempts failed meanwhile.
    const QByteArray text = said.text();
    QCOMPARE(text.count("lost the PulseAudio server"), 1);
    // The synthesizer kept its channel state across the outage.
    QCOMPARE(engine.programOf(0), kKoto);
    output.close(handle);
}

// A writer late by far more than the stream's buffer: the server runs dry, and
// the stream lengthens its buffer by a period at each dropout, to its limit.
void TestReconnect::bufferGrowsAfterADropout()
{
    PrivatePulse pulse;
    QString error;
    QVERIFY2(pulse.start(&error), qPrintable(error));
    qputenv("PULSE_SERVER", pulse.address().toLocal8Bit());
    qputenv("PULSE_CLIENTCONFIG", pulse.clientConfig().toLocal8Bit());

    constexpr int kLateMs = 60;  // the buffer holds 2 x 128 frames: under 6 ms
    constexpr int kLateRenders = 3;
    std::atomic<int> renders{0};
    PulseStream::Options options;
    options.periods = 2;
    options.maxPeriods = 3;
    const auto stream = PulseStream::open(
        options,
        [&](float *interleaved, int frames) {
            std::fill(interleaved, interleaved + 2 * frames, 0.25f);
            // Late a few times, well apart, once the stream has played a while.
            const int n = ++renders;
            if (n % 100 == 0 && n / 100 <= kLateRenders)
                QThread::msleep(kLateMs);
        },
        [] { return false; }, &error);
    QVERIFY2(stream, qPrintable(error));
    QCOMPARE(stream->periods(), 2);

    QTRY_VERIFY_WITH_TIMEOUT(stream->underruns() >= 2, 10'000);
    QVERIFY(stream->connected());
    // Grown once for each dropout, and no further than its limit.
    QCOMPARE(stream->periods(), 3);
}

// The same late writer rendering silence: the server runs dry on nothing to
// be heard, and the buffer keeps its length (choosing an instrument holds
// the synthesizer up so, before the instrument's first note).
void TestReconnect::bufferKeepsItsLengthAfterADropoutInSilence()
{
    PrivatePulse pulse;
    QString error;
    QVERIFY2(pulse.start(&error), qPrintable(error));
    qputenv("PULSE_SERVER", pulse.address().toLocal8Bit());
    qputenv("PULSE_CLIENTCONFIG", pulse.clientConfig().toLocal8Bit());

    constexpr int kLateMs = 60;
    constexpr int kLateRenders = 3;
    std::atomic<int> renders{0};
    PulseStream::Options options;
    options.periods = 2;
    options.maxPeriods = 3;
    options.idleCorkMs = 60'000;  // it keeps asking for silence
    const auto stream = PulseStream::open(
        options,
        [&](float *interleaved, int frames) {
            std::fill(interleaved, interleaved + 2 * frames, 0.0f);
            const int n = ++renders;
            if (n % 100 == 0 && n / 100 <= kLateRenders)
                QThread::msleep(kLateMs);
        },
        [] { return true; }, &error);
    QVERIFY2(stream, qPrintable(error));

    QTRY_VERIFY_WITH_TIMEOUT(stream->underruns() >= 2, 10'000);
    QVERIFY(stream->connected());
    QCOMPARE(stream->periods(), 2);
}

QTEST_GUILESS_MAIN(TestReconnect)
#include "tst_reconnect.moc"
