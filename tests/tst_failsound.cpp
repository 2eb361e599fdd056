// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// Failing sound: no audio server, a missing or spoiled soundfont, and the
// audio server dying while a phrase plays.
#include "fakeclock.h"
#include "fluidsynthoutput.h"
#include "form1.h"
#include "modalanswerer.h"
#include "module1.h"
#include "privatepulse.h"
#include "qteventpump.h"
#include "soundfontrecord.h"
#include "stderrcapture.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <signal.h>

using namespace onkai;
using namespace onkai::test;

namespace {

const QString kNoSoundMessage = QStringLiteral("ご使用の環境では、MIDI音源を使用できません。");

// Sets environment variables for as long as it lives, then restores them.
class EnvironmentOverride {
public:
    EnvironmentOverride() = default;
    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;
    ~EnvironmentOverride()
    {
        for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
            if (it->wasSet)
                qputenv(it->name.constData(), it->value);
            else
                qunsetenv(it->name.constData());
        }
    }

    void set(const char *name, const QString &value)
    {
        saved_.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv(name, QFile::encodeName(value));
    }

private:
    struct Saved {
        QByteArray name;
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> saved_;
};

// The first soundfont of the program's list that exists, or empty.
QString RealSoundfont()
{
    for (const QString &path : FluidSynthEngine::defaultSoundfonts()) {
        if (QFileInfo(path).isFile() && path.endsWith(QLatin1String(".sf2")))
            return path;
    }
    return {};
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The first `length` bytes of `from`, copied to `to`.
bool WriteCut(const QString &from, const QString &to, qint64 length)
{
    QFile::remove(to);
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        return false;
    constexpr qint64 kChunk = 4 << 20;
    for (qint64 done = 0; done < length;) {
        const QByteArray chunk = source.read(std::min(kChunk, length - done));
        if (chunk.isEmpty() || target.write(chunk) != chunk.size())
            return false;
        done += chunk.size();
    }
    return true;
}

}  // namespace

class TestFailSound : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutSoundTheWindowSaysSoOnce_data();
    void withoutSoundTheWindowSaysSoOnce();
    void serverKilledWhilePhrasePlays();
    void soundfontThatLoadedBeforeLoadsBehindTheWindow_data();
    void soundfontThatLoadedBeforeLoadsBehindTheWindow();
    void soundfontSpoiledInPlaceSaysSoAsTheWindowOpens();

private:
    // Keeps this machine's own sound out: libpulse finds no server (and
    // starts none), and ALSA, given an empty configuration, knows no device,
    // whether or not the machine has a sound card.
    void IsolateFromMachineSound(EnvironmentOverride &env) const;

    QTemporaryDir dir_;
    QString realSoundfont_;
};

void TestFailSound::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(WriteFile(dir_.filePath("client.conf"), "autospawn = no\n"));
    QVERIFY(WriteFile(dir_.filePath("alsa.conf"), {}));

    QRandomGenerator random(20240601);  // the same bytes on every run
    QByteArray noise(256 << 10, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    QVERIFY(WriteFile(dir_.filePath("random.sf2"), noise));
    // A RIFF header that names a soundfont, so that the file passes the
    // quick check by its first bytes and is refused only when loaded.
    QByteArray header("RIFF\0\0\0\0sfbk", 12);
    qToLittleEndian<quint32>(quint32(noise.size() + 4), header.data() + 4);
    QVERIFY(WriteFile(dir_.filePath("header-then-noise.sf2"), header + noise));

    realSoundfont_ = RealSoundfont();
    if (realSoundfont_.isEmpty())
        return;
    const qint64 size = QFileInfo(realSoundfont_).size();
    QVERIFY(WriteCut(realSoundfont_, dir_.filePath("cut-in-samples.sf2"), 1 << 20));
    QVERIFY(WriteCut(realSoundfont_, dir_.filePath("cut-in-presets.sf2"), size - 1024));
}

void TestFailSound::IsolateFromMachineSound(EnvironmentOverride &env) const
{
    env.set("PULSE_SERVER", QStringLiteral("unix:") + dir_.filePath("no-such-server"));
    env.set("PULSE_CLIENTCONFIG", dir_.filePath("client.conf"));
    env.set("ALSA_CONFIG_PATH", dir_.filePath("alsa.conf"));
}

void TestFailSound::withoutSoundTheWindowSaysSoOnce_data()
{
    QTest::addColumn<QStringList>("soundfonts");  // empty: the program's own list
    QTest::addColumn<bool>("needsRealSoundfont");
    QTest::addColumn<bool>("offline");  // no audio driver: only the soundfont can fail
    QTest::addColumn<int>("outputs");
    QTest::addColumn<QString>("reason");  // part of the output's explanation

    QTest::newRow("no audio server, no sound card")
        << QStringList() << true << false << 0 << "no audio output could be opened";
    QTest::newRow("no soundfont file") << QStringList{dir_.filePath("no-such-font.sf2")} << false
                                       << true << 0 << "no General MIDI soundfont";
    QTest::newRow("random bytes named .sf2") << QStringList{dir_.filePath("random.sf2")} << false
                                             << true << 0 << "no General MIDI soundfont";
    QTest::newRow("soundfont header over random bytes")
        << QStringList{dir_.filePath("header-then-noise.sf2")} << false << true << 0
        << "no General MIDI soundfont";
    QTest::newRow("real soundfont cut in its samples")
        << QStringList{dir_.filePath("cut-in-samples.sf2")} << true << true << 0
        << "no General MIDI soundfont";
    QTest::newRow("real soundfont cut in its presets")
        << QStringList{dir_.filePath("cut-in-presets.sf2")} << true << true << 0
        << "no General MIDI soundfont";
    // The same fixture succeeds when nothing is wrong.
    QTest::newRow("real soundfont, rendering offline")
        << QStringList() << true << true << 1 << QString();
}

void TestFailSound::withoutSoundTheWindowSaysSoOnce()
{
    QFETCH(QStringList, soundfonts);
    QFETCH(bool, needsRealSoundfont);
    QFETCH(bool, offline);
    QFETCH(int, outputs);
    QFETCH(QString, reason);
    if (needsRealSoundfont && realSoundfont_.isEmpty())
        QSKIP("no General MIDI soundfont installed");
    EnvironmentOverride env;
    IsolateFromMachineSound(env);

    FluidSynthEngine::Options options = FluidSynthOutput::defaultOptions();
    if (!soundfonts.isEmpty())
        options.soundfonts = soundfonts;
    if (offline)
        options.audioDrivers.clear();
    FluidSynthOutput output(options);
    FakeClock clock;
    FakePump pump(clock, 1'000'000);
    Module1 sound(output, clock, pump);
    int beeps = 0;
    Form1 window({&sound, {}, [&] { ++beeps; }, [] {}});
    ModalAnswerer answerer;
    QList<int> beepsBeforeBox;  // the beeps counted as each message box showed
    answerer.onMessageBox = [&](const QMessageBox &) { beepsBeforeBox.append(beeps); };

    StderrCapture said;
    const int counted = output.outputCount();
    window.Load();
    said.restore();
    const QByteArray log = said.text();

    QCOMPARE(counted, outputs);
    if (outputs > 0) {
        QCOMPARE(beeps, 0);
        QVERIFY(answerer.boxes.isEmpty());
        QCOMPARE(answerer.dialogs, 0);
        QVERIFY(sound.MidiOutHandle() != 0);
        QVERIFY(output.engine() != nullptr);
        return;
    }
    QCOMPARE(beeps, 1);
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.dialogs, 0);
    QCOMPARE(beepsBeforeBox, QList<int>{1});
    QCOMPARE(answerer.boxes[0].text, kNoSoundMessage);
    QCOMPARE(answerer.boxes[0].icon, QMessageBox::NoIcon);
    QCOMPARE(answerer.boxes[0].buttons.size(), 1);
    QCOMPARE(sound.MidiOutHandle(), MidiHandle(0));
    QVERIFY(output.engine() == nullptr);
    QVERIFY2(output.lastError().contains(reason), qPrintable(output.lastError()));
    // The model keeps its creation values, and a note still takes its time.
    QCOMPARE(window.model().PitchOffset, (std::array<qint16, 7>{}));
    const qint64 before = clock.nowNs();
    sound.PlayNote(9, 100);
    QVERIFY(clock.nowNs() - before >= FakeClock::msToNs(100));
    qInfo("%s; the synthesizer said: %s", qPrintable(output.lastError()),
          log.trimmed().replace('\n', " / ").constData());
}

void TestFailSound::serverKilledWhilePhrasePlays()
{
    if (PrivatePulse::Program().isEmpty())
        QSKIP("pulseaudio is not installed");
    if (realSoundfont_.isEmpty())
        QSKIP("no General MIDI soundfont installed");
    PrivatePulse pulse;
    QString error;
    QVERIFY2(pulse.start(&error), qPrintable(error));
    EnvironmentOverride env;
    IsolateFromMachineSound(env);
    env.set("PULSE_SERVER", pulse.address());

    SteadyTickClock clock;
    QtEventPump pump;
    FluidSynthOutput output;
    Module1 sound(output, clock, pump);
    int beeps = 0;
    Form1 window({&sound, QCoreApplication::applicationDirPath(), [&] { ++beeps; }, [] {}});
    const ModalAnswerer answerer;
    window.Load();
    QCOMPARE(beeps, 0);
    QVERIFY(output.engine() != nullptr);
    QCOMPARE(output.engine()->audioDriver(), QLatin1String(FluidSynthEngine::kPulseStream));

    // Everything below runs nested inside the phrase's waits.
    constexpr int kKillAtMs = 700;    // during bar 1, while its third note sounds
    constexpr int kProbeAtMs = 2500;  // well after the kill
    constexpr int kHeartbeatMs = 50;
    qint64 killedNs = 0, probePostedNs = 0, probeRanNs = 0, playedNs = 0;
    int heartbeatsAfterKill = 0;
    QTimer::singleShot(kKillAtMs, Qt::PreciseTimer, [&] {
        killedNs = clock.nowNs();
        ::kill(pid_t(pulse.pid()), SIGKILL);
    });
    QTimer::singleShot(kProbeAtMs, Qt::PreciseTimer, [&] {
        probePostedNs = clock.nowNs();
        QTimer::singleShot(0, [&] { probeRanNs = clock.nowNs(); });
    });
    QTimer heartbeat;
    heartbeat.callOnTimeout([&] { heartbeatsAfterKill += killedNs != 0 && playedNs == 0 ? 1 : 0; });
    heartbeat.start(kHeartbeatMs);

    StderrCapture said;
    const qint64 startNs = clock.nowNs();
    window.Command3_Click();
    playedNs = clock.nowNs();
    said.restore();
    heartbeat.stop();

    // The waits count whole milliseconds of the tick counter, as the phrase's
    // 6400 ms do.
    const quint32 playedTicks = tickCountOf(playedNs) - tickCountOf(startNs);
    const double playedMs = double(playedNs - startNs) / 1e6;
    const double killedAtMs = double(killedNs - startNs) / 1e6;
    const QByteArray synthSaid = said.text().trimmed().replace('\n', " / ");
    qInfo(
        "four bars took %u ticks (%.1f ms) with the server killed at %.1f ms; the zero-timer "
        "posted at %.1f ms ran %.2f ms later; %d heartbeats (every %d ms) came after the kill",
        playedTicks, playedMs, killedAtMs, double(probePostedNs - startNs) / 1e6,
        double(probeRanNs - probePostedNs) / 1e6, heartbeatsAfterKill, kHeartbeatMs);
    qInfo("the synthesizer said: %s", synthSaid.constData());
    QVERIFY2(killedNs != 0 && killedAtMs < 1600, "the server was to be killed during bar 1");
    // The kill reached the synthesizer's stream, which was on that server.
    QVERIFY2(synthSaid.contains("PulseAudio"), synthSaid.constData());
    QVERIFY2(playedTicks >= 6400, qPrintable(QString::number(playedTicks)));
    QVERIFY2(playedMs <= 8000, qPrintable(QString::number(playedMs)));
    // The window stayed live: what was set up during playback ran during it.
    QVERIFY(probeRanNs != 0);
    QVERIFY(probeRanNs < playedNs);
    const int expectedBeats = int((6400 - killedAtMs) / kHeartbeatMs);
    QVERIFY2(heartbeatsAfterKill >= expectedBeats * 8 / 10,
             qPrintable(QString::number(heartbeatsAfterKill)));
    QCOMPARE(beeps, 0);

    // Closing the output, as the exit button does, must return although the
    // server is gone; so must destroying it, within the function's time limit.
    sound.closeOutput();
}

void TestFailSound::soundfontThatLoadedBeforeLoadsBehindTheWindow_data()
{
    QTest::addColumn<bool>("spoiled");        // the file is cut in its presets
    QTest::addColumn<bool>("recorded");       // as having loaded in full before
    QTest::addColumn<bool>("changedSince");   // its modification time, since the record
    QTest::addColumn<bool>("counts");         // Create gives an engine
    QTest::addColumn<bool>("recordedAfter");  // and the record then says so

    QTest::newRow("new soundfont: loaded in full, then recorded")
        << false << false << false << true << true;
    QTest::newRow("recorded soundfont") << false << true << false << true << true;
    // It counts as loading, and when it then does not load, it is forgotten:
    // the next start loads it in full first and says there is no sound.
    QTest::newRow("spoiled behind an unchanged size and time")
        << true << true << false << true << false;
    QTest::newRow("changed since it loaded") << true << true << true << false << false;
}

void TestFailSound::soundfontThatLoadedBeforeLoadsBehindTheWindow()
{
    QFETCH(bool, spoiled);
    QFETCH(bool, recorded);
    QFETCH(bool, changedSince);
    QFETCH(bool, counts);
    QFETCH(bool, recordedAfter);
    if (PrivatePulse::Program().isEmpty())
        QSKIP("pulseaudio is not installed");
    if (realSoundfont_.isEmpty())
        QSKIP("no General MIDI soundfont installed");
    const QString version = FluidSynthEngine::version();
    QVERIFY(!version.isEmpty());
    QString error;
    PrivatePulse pulse;
    QVERIFY2(pulse.start(&error), qPrintable(error));
    EnvironmentOverride env;
    IsolateFromMachineSound(env);
    env.set("PULSE_SERVER", pulse.address());

    const QString soundfont = dir_.filePath(spoiled ? "cut-in-presets.sf2" : "real.sf2");
    if (!spoiled) {
        QFile::remove(soundfont);
        QVERIFY(QFile::link(realSoundfont_, soundfont));
    }
    QTemporaryDir cache;
    const SoundfontRecord record(cache.filePath("soundfonts"), version);
    if (recorded)
        record.remember(soundfont);
    if (changedSince) {
        QFile file(soundfont);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                 QFileDevice::FileModificationTime));
    }
    QCOMPARE(record.loadedBefore(soundfont), recorded && !changedSince);

    FluidSynthEngine::Options options = FluidSynthOutput::defaultOptions();
    options.soundfonts = {soundfont};
    options.audioDrivers = {QLatin1String(FluidSynthEngine::kPulseStream)};
    options.soundfontRecord = cache.filePath("soundfonts");
    if (spoiled && counts)  // fails the test unless it is said
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("did not load again"));
    std::unique_ptr<FluidSynthEngine> engine = FluidSynthEngine::create(options, &error);
    QCOMPARE(engine != nullptr, counts);
    if (engine) {
        // Waits for the load, wherever it ran.
        QCOMPARE(engine->soundfont(), spoiled ? QString() : soundfont);
        // A note finds its instrument, where there is one.
        QCOMPARE(engine->sendShort(kSoundingBase), !spoiled);
    } else {
        QVERIFY2(error.contains("no General MIDI soundfont"), qPrintable(error));
    }
    QCOMPARE(record.loadedBefore(soundfont), recordedAfter);
    if (spoiled && counts) {
        engine.reset();
        QVERIFY(!FluidSynthEngine::create(options, &error));
        QVERIFY2(error.contains("no General MIDI soundfont"), qPrintable(error));
    }
}

// The remembered soundfont fails behind the window and no other loads: the
// window says so with the same beep and box as a start without sound.
void TestFailSound::soundfontSpoiledInPlaceSaysSoAsTheWindowOpens()
{
    if (PrivatePulse::Program().isEmpty())
        QSKIP("pulseaudio is not installed");
    if (realSoundfont_.isEmpty())
        QSKIP("no General MIDI soundfont installed");
    QString error;
    PrivatePulse pulse;
    QVERIFY2(pulse.start(&error), qPrintable(error));
    EnvironmentOverride env;
    IsolateFromMachineSound(env);
    env.set("PULSE_SERVER", pulse.address());

    // Recorded as it is now, as if it had loaded in full like this.
    const QString soundfont = dir_.filePath("cut-in-presets.sf2");
    QTemporaryDir cache;
    const SoundfontRecord record(cache.filePath("soundfonts"), FluidSynthEngine::version());
    record.remember(soundfont);
    QVERIFY(record.loadedBefore(soundfont));
    FluidSynthEngine::Options options = FluidSynthOutput::defaultOptions();
    options.soundfonts = {soundfont, dir_.filePath("random.sf2")};
    options.audioDrivers = {QLatin1String(FluidSynthEngine::kPulseStream)};
    options.soundfontRecord = cache.filePath("soundfonts");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("did not load again"));

    FluidSynthOutput output(options);
    output.prepare();  // as the program starts it, before its window
    FakeClock clock;
    FakePump pump(clock, 1'000'000);
    Module1 sound(output, clock, pump);
    int beeps = 0;
    Form1 window({&sound, {}, [&] { ++beeps; }, [] {}});
    ModalAnswerer answerer;
    QList<int> beepsBeforeBox;
    answerer.onMessageBox = [&](const QMessageBox &) { beepsBeforeBox.append(beeps); };
    window.Load();
    QTRY_VERIFY_WITH_TIMEOUT(!answerer.boxes.isEmpty(), 10'000);
    QTest::qWait(200);  // and once only

    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(beepsBeforeBox, QList<int>{1});
    QCOMPARE(beeps, 1);
    QCOMPARE(answerer.boxes[0].text, kNoSoundMessage);
    QCOMPARE(answerer.boxes[0].icon, QMessageBox::NoIcon);
    QCOMPARE(answerer.boxes[0].buttons.size(), 1);
    QCOMPARE(answerer.dialogs, 0);
    // Forgotten, so that the next start checks it in full before its window.
    QVERIFY(!record.loadedBefore(soundfont));
    sound.closeOutput();
}

QTEST_MAIN(TestFailSound)
#include "tst_failsound.moc"
