// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "fluidsynthengine.h"
#include "fluidsynthoutput.h"
#include "lessonoptions.h"
#include "levelprobe.h"
#include "module1.h"
#include "monitorrecorder.h"
#include "privatepulse.h"
#include "qteventpump.h"
#include "soundrig.h"
#include "stderrcapture.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace onkai;
using namespace onkai::test;

namespace {

// Power of one frequency in a block of samples (Goertzel).
double PowerAt(const std::vector<float> &samples, double frequency, double rate)
{
    // Angle the tone turns through per sample. For 440 Hz at 44100 samples a second, w is about
    // 0.0627 and coeff about 1.9961.
    const double w = 2 * std::numbers::pi * frequency / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        // The filter remembers just its last two outputs, so s2 must take the old s1 before s1 is
        // overwritten.
        const double s0 = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude over the sample count. For a steady tone this still grows with the length
    // of the block, so compare powers taken from blocks of equal length. An empty block gives 0/0,
    // a NaN.
    return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / double(samples.size());
}

// Root mean square: a constant 0.5 gives 0.5, a full-scale sine about 0.707. An empty block gives
// a NaN, which fails either way it is compared.
double Rms(const std::vector<float> &samples)
{
    double sum = 0;
    for (float x : samples)
        sum += double(x) * x;
    return std::sqrt(sum / double(samples.size()));
}

}  // namespace

Q_DECLARE_METATYPE(Bytes)

class TestSound : public QObject {
    Q_OBJECT

private slots:
    void handlerPostedDuringNoteRunsNestedInside();
    void embeddedSynthSoundsA4AndFallsSilent();
    void embeddedSynthCountsNoOutputWithoutDriverOrSoundfont_data();
    void embeddedSynthCountsNoOutputWithoutDriverOrSoundfont();
    void soundfontFoundInTheDataFolders();
    void synthesizerLogGoesToTheSoundCategory();
    void loudestInstrumentPeaksNearMinus6DbfsLive();
};

// The second note starts from a timer that fires while the first PlayNote is still waiting, and it
// must finish before the first one goes on. Note 0 goes out as key 0x3C and note 9 as 0x45, nine
// semitones higher.
void TestSound::handlerPostedDuringNoteRunsNestedInside()
{
    SteadyTickClock clock;
    QtEventPump pump;
    RecordingOut out(clock);
    Module1 sound(out, clock, pump);
    QVERIFY(sound.openDefault());

    // Armed before the outer note because that call blocks; the timer can fire once the pump
    // handles events inside it.
    QTimer::singleShot(50, [&] { sound.PlayNote(9, 100); });
    const qint64 start = clock.nowNs();
    sound.PlayNote(0, 400);

    // On, on, off, off: the inner pair lies within the outer one. Notes played one after the other
    // would give 3C, 3C, 45, 45.
    QCOMPARE(BytesOf(out),
             (std::vector<Bytes>{
                 {0x90, 0x3C, 0x7F}, {0x90, 0x45, 0x7F}, {0x90, 0x45, 0x00}, {0x90, 0x3C, 0x00}}));
    const auto &m = out.messages();
    // Lower bounds alone, each a little under the nominal 50, 100 and 400 ms, so a slow machine
    // cannot fail them. The last one shows that the nested note did not cut the outer one short.
    QVERIFY(m[1].timeNs - start >= FakeClock::msToNs(45));
    QVERIFY(m[2].timeNs - m[1].timeNs >= FakeClock::msToNs(99));
    QVERIFY(m[3].timeNs - m[0].timeNs >= FakeClock::msToNs(399));
}

void TestSound::embeddedSynthSoundsA4AndFallsSilent()
{
    FluidSynthEngine::Options options;
    options.soundfonts = FluidSynthEngine::defaultSoundfonts();
    QString error;
    auto engine = FluidSynthEngine::create(options, &error);
    if (!engine)
        QSKIP(qPrintable("no General MIDI soundfont installed: " + error));
    const double rate = engine->sampleRate();
    // Each call carries the synthesizer on from where the last one stopped, so the order and
    // lengths of the calls below are the test's timeline. The right channel is rendered but
    // dropped.
    auto render = [&](double seconds) {
        std::vector<float> left(size_t(seconds * rate)), right(left.size());
        engine->render(left.data(), right.data(), int(left.size()));
        return left;
    };

    QVERIFY(Rms(render(0.1)) < 1e-6);
    QVERIFY(engine->sendShort(soundingMessage(9)));
    render(0.05);  // skip the attack
    const std::vector<float> held = render(0.5);
    const double at440 = PowerAt(held, 440, rate);
    // 415.3 and 466.2 are the semitones on either side of A4. Half a second of sound resolves
    // about 2 Hz, so neighbours some 25 Hz away are told apart.
    for (double other : {220.0, 330.0, 392.0, 415.3, 466.2, 523.3})
        QVERIFY2(at440 > 10 * PowerAt(held, other, rate), qPrintable(QString::number(other)));
    QVERIFY(Rms(held) > 1e-3);

    QVERIFY(engine->sendShort(silencingMessage(9)));
    render(2.5);  // release and reverb tail
    const double after = Rms(render(0.2));
    // A thousandth of the held level is 60 dB down. Being a ratio, it does not depend on how loud
    // the installed soundfont is.
    QVERIFY2(after < Rms(held) / 1000, qPrintable(QString::number(after)));
}

void TestSound::embeddedSynthCountsNoOutputWithoutDriverOrSoundfont_data()
{
    // Each row spoils one of the two lists and leaves the other at its default.
    QTest::addColumn<QStringList>("soundfonts");
    QTest::addColumn<QStringList>("drivers");
    const QString missing = QDir::temp().filePath("onkai-no-such-font.sf2");
    QTest::newRow("no soundfont") << QStringList{missing}
                                  << FluidSynthEngine::defaultAudioDrivers();
    QTest::newRow("no audio driver")
        << FluidSynthEngine::defaultSoundfonts() << QStringList{QStringLiteral("no-such-driver")};
}

// A failed start has to show in every answer: no outputs counted, handle 0 from opening, an error
// text, and a refused message.
void TestSound::embeddedSynthCountsNoOutputWithoutDriverOrSoundfont()
{
    QFETCH(QStringList, soundfonts);
    QFETCH(QStringList, drivers);
    FluidSynthEngine::Options options = FluidSynthOutput::defaultOptions();
    options.soundfonts = soundfonts;
    options.audioDrivers = drivers;
    FluidSynthOutput output(options);
    QCOMPARE(output.outputCount(), 0);
    QCOMPARE(output.openDefault(), MidiHandle(0));
    QVERIFY(!output.lastError().isEmpty());
    QVERIFY(!output.sendShort(0, soundingMessage(9)));
}

void TestSound::soundfontFoundInTheDataFolders()
{
    const QString real = QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2");
    if (!QFile::exists(real))
        QSKIP("no General MIDI soundfont installed");
    QTemporaryDir prefix;  // a data folder of its own, as /usr/local or a sandbox would be
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("sounds/sf2")));
    const QString own = prefix.filePath(QStringLiteral("sounds/sf2/default-GM.sf2"));
    // A link gives the same font a second path, so the checks below can tell which folder it was
    // found through.
    QVERIFY(QFile::link(real, own));
    const QByteArray saved = qgetenv("XDG_DATA_DIRS");
    // A failing check returns from the function at once, so the guard is what puts the variable
    // back. If it was unset it comes back empty, which the XDG rules treat alike.
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_DIRS", saved); });

    qputenv("XDG_DATA_DIRS", prefix.path().toLocal8Bit() + ":/usr/share");
    const QStringList found = FluidSynthEngine::defaultSoundfonts();
    // value(0) yields an empty string for an empty list, so finding nothing fails the comparison
    // instead of asserting.
    QCOMPARE(found.value(0), own);
    FluidSynthEngine::Options options;
    options.soundfonts = found;
    QString error;
    auto engine = FluidSynthEngine::create(options, &error);
    QVERIFY2(engine, qPrintable(error));
    QCOMPARE(engine->soundfont(), own);

    // Data folders that leave /usr/share out still find Debian's.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(QDir::tempPath()));
    QVERIFY(FluidSynthEngine::defaultSoundfonts().contains(real));
}

namespace {

// Global because a Qt message handler is a plain function and cannot capture. Entry i of both
// lists belongs to the same message.
QStringList gCategories;
QStringList gMessages;

void KeepMessage(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    gCategories << QString::fromLatin1(context.category ? context.category : "");
    gMessages << text;
}

}  // namespace

void TestSound::synthesizerLogGoesToTheSoundCategory()
{
    QTemporaryDir dir;
    // Text named as a soundfont: FluidSynth refuses it and says why. (A
    // RIFF header over nothing would also reach the DLS reader's library,
    // which asserts through GLib's own log, not FluidSynth's.)
    QFile bad(dir.filePath(QStringLiteral("bad.sf2")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray("this is no soundfont\n").repeated(4));
    bad.close();

    gCategories.clear();
    gMessages.clear();
    // Installed before the engine is created and taken out before the checks, so that Qt Test's
    // own handler is back when they report.
    const QtMessageHandler previous = qInstallMessageHandler(KeepMessage);
    StderrCapture said;
    FluidSynthEngine::Options options;
    options.soundfonts = {bad.fileName()};
    QString error;
    const auto engine = FluidSynthEngine::create(options, &error);
    said.restore();
    qInstallMessageHandler(previous);

    QVERIFY(!engine);
    // With no messages the loop below would pass without checking anything.
    QVERIFY2(!gMessages.isEmpty(), "FluidSynth said nothing about the bad soundfont");
    for (qsizetype i = 0; i < gMessages.size(); ++i) {
        QCOMPARE(gCategories[i], QStringLiteral("onkai.sound"));
        QVERIFY2(gMessages[i].startsWith(QStringLiteral("FluidSynth: ")), qPrintable(gMessages[i]));
    }
    // Nothing of FluidSynth's went around the category.
    QCOMPARE(said.text(), QByteArray());
}

// The live sound at a stereo sink, as a desktop's is: the loudest of the
// instruments, over each scale's highest and lowest notes and a phrase whose
// notes overlap, peaks near -6 dBFS in its louder channel, loud enough for a
// classroom with room left, and no sample reaches full scale.
void TestSound::loudestInstrumentPeaksNearMinus6DbfsLive()
{
    // As amplitudes the band runs from about 0.38 to 0.63 of full scale, around the 0.5 of -6
    // dBFS.
    constexpr double kLowestDbfs = -8.5;
    constexpr double kHighestDbfs = -4;
    constexpr int kFragmentMs = 10;  // the recording's timing does not matter here
    constexpr int kLeadMs = 100;
    if (PrivatePulse::Program().isEmpty() || MonitorRecorder::Program().isEmpty())
        QSKIP("pulseaudio or parec is not installed");
    bool haveSoundfont = false;
    for (const QString &path : FluidSynthEngine::defaultSoundfonts())
        haveSoundfont = haveSoundfont || QFile::exists(path);
    if (!haveSoundfont)
        QSKIP("no General MIDI soundfont installed");

    PrivatePulse pulse(2);
    MonitorRecorder recorder;
    QString error;
    // The order matters: the recorder needs the running server, and sound must be arriving before
    // anything is played.
    QVERIFY2(pulse.start(&error), qPrintable(error));
    QVERIFY2(recorder.start(pulse, kFragmentMs, &error), qPrintable(error));
    QVERIFY2(recorder.waitForSound(kLeadMs, &error), qPrintable(error));
    const QProcessEnvironment env = pulse.clientEnvironment();
    const QByteArray savedServer = qgetenv("PULSE_SERVER");
    const QByteArray savedConfig = qgetenv("PULSE_CLIENTCONFIG");
    // Declared before the output, so it runs after the output is destroyed, which therefore still
    // sees the private server's settings.
    const auto restore = qScopeGuard([&] {
        qputenv("PULSE_SERVER", savedServer);
        qputenv("PULSE_CLIENTCONFIG", savedConfig);
    });
    qputenv("PULSE_SERVER", env.value(QStringLiteral("PULSE_SERVER")).toLocal8Bit());
    qputenv("PULSE_CLIENTCONFIG", env.value(QStringLiteral("PULSE_CLIENTCONFIG")).toLocal8Bit());

    FluidSynthEngine::Options options = FluidSynthOutput::defaultOptions();
    // A single driver leaves nothing to fall back on; the stream() check below confirms that this
    // path is in use.
    options.audioDrivers = {QLatin1String(FluidSynthEngine::kPulseStream)};
    options.soundfontRecord.clear();
    FluidSynthOutput output(options);
    SteadyTickClock clock;
    QtEventPump pump;
    Module1 sound(output, clock, pump);
    QVERIFY2(sound.openDefault(), qPrintable(output.lastError()));
    QVERIFY(output.engine()->stream());

    // Any real peak replaces this, and if nothing sounds it stays below the band and the test
    // fails.
    double loudest = -std::numeric_limits<double>::infinity();
    QString peaks;
    for (const Instrument &instrument : kInstruments) {
        // The recording keeps growing, so each instrument is measured from the length it had just
        // before its probe.
        const size_t from = recorder.samples().size();
        level::PlayProbe(sound, instrument.id);
        const double peak = level::PeakDbfs(recorder.samples(), from, recorder.samples().size());
        peaks += QStringLiteral(" %1 %2").arg(QLatin1String(instrument.name)).arg(peak, 0, 'f', 2);
        loudest = std::max(loudest, peak);
    }
    sound.closeOutput();
    QVERIFY2(loudest >= kLowestDbfs && loudest <= kHighestDbfs,
             qPrintable(QStringLiteral("peaks in dBFS:") + peaks));
    // Counted over the whole recording, so clipping between two probes fails as well.
    QCOMPARE(level::ClippedSamples(recorder.samples()), 0L);
}

QTEST_GUILESS_MAIN(TestSound)
#include "tst_sound.moc"
