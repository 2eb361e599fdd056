// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// End to end: the built program plays on a PulseAudio server of the test's
// own, on the test's X server, clicked with real X events (xdotool), while the
// null sink's monitor is recorded (parec) and the sound analysed here.
#include "fluidsynthengine.h"
#include "module1.h"
#include "monitorrecorder.h"
#include "privatepulse.h"

#include <QFile>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

using namespace onkai;
using namespace onkai::test;

namespace {

using Samples = std::vector<float>;

constexpr double kRate = PrivatePulse::kRate;  // samples per second, sink and recording alike
constexpr double kSamplesPerMs = kRate / 1000;
// parec's requested latency: the recording's time base is about as exact
// as the sink's mixing block with fragments this short.
constexpr int kMonitorFragmentMs = 2;
constexpr int kMonitorLeadMs = 300;  // recorded before the program starts

// Where the window stands on the screen (there is no window manager to move
// it), and two of its buttons in client coordinates.
constexpr QRect kClientArea{8, 31, 1424, 921};
constexpr QRect kGridButton20{488, 696, 33, 41};  // slot 3, row 2: A4
constexpr QRect kCommand2{360, 152, 68, 72};      // plays bars 1 and 2

// The keys the program can sound: C4 (a slot left unchosen) and the six
// grid pitches.
constexpr std::array<int, 7> kKeys = {60, 62, 64, 67, 69, 72, 74};
constexpr int kA4 = 69;
constexpr int kC4 = 60;

// Bars 1 and 2 with nothing chosen: key and nominal start in ms.
struct PlayedNote {
    int key;
    double startMs;
};
constexpr std::array<PlayedNote, 8> kTwoBarsUnchosen = {{{kA4, 0},
                                                         {kC4, 400},
                                                         {kC4, 600},
                                                         {kA4, 800},
                                                         {kA4, 1600},
                                                         {kC4, 2000},
                                                         {kC4, 2200},
                                                         {kA4, 2400}}};
constexpr double kOnsetToleranceMs = 10;

qint64 NowNs()
{
    return SteadyTickClock().nowNs();
}

double KeyHz(int key)
{
    return 440.0 * std::pow(2.0, (key - kA4) / 12.0);
}

qsizetype MsToSamples(double ms)
{
    return qsizetype(std::llround(ms * kSamplesPerMs));
}

double SamplesToMs(double samples)
{
    return samples / kSamplesPerMs;
}

double PeakAbs(const Samples &x, qsizetype from, qsizetype to)
{
    double peak = 0;
    for (qsizetype i = std::max<qsizetype>(0, from); i < std::min<qsizetype>(to, x.size()); ++i)
        peak = std::max(peak, double(std::abs(x[size_t(i)])));
    return peak;
}

// One flag per sample: true where the sink played zeros because the
// synthesizer's stream had run dry (an underrun), so that the sample says
// nothing about the notes. A note of 64 steps of amplitude or more crosses
// zero in a sample or two, so 4 zeros in a row with such sound on both
// sides are a gap: even one that short leaves a step that would pass for an
// attack. Returns the flags and how many gaps [from, to) holds.
std::pair<std::vector<bool>, int> FindDropouts(const Samples &x, qsizetype from, qsizetype to)
{
    constexpr int kMinRun = 4;
    constexpr double kLoud = 64.0 / 32768;
    const qsizetype around = MsToSamples(2);
    std::vector<bool> missing(x.size(), false);
    int count = 0;
    from = std::max<qsizetype>(from, 0);
    to = std::min<qsizetype>(to, qsizetype(x.size()));
    qsizetype run = 0;
    for (qsizetype i = from; i <= to; ++i) {
        if (i < to && x[size_t(i)] == 0.0f) {
            ++run;
            continue;
        }
        if (run >= kMinRun && PeakAbs(x, i - run - around, i - run) >= kLoud &&
            PeakAbs(x, i, i + around) >= kLoud) {
            std::fill(missing.begin() + (i - run), missing.begin() + i, true);
            ++count;
        }
        run = 0;
    }
    return {missing, count};
}

// Amplitudes of sinusoids at the given frequencies, fitted by least squares
// under a Hann window to samples [from, from + length), leaving out missing
// ones. Unlike a DFT the fit is not thrown by a gap, and it keeps apart
// frequencies closer than one bin of the window (C4 and D4 are 32 Hz apart).
std::vector<double> Amplitudes(const Samples &x, qsizetype from, qsizetype length,
                               const std::vector<double> &hz, const std::vector<bool> &missing = {})
{
    const size_t m = 2 * hz.size();
    std::vector<double> a(m * m, 0.0), b(m, 0.0), basis(m);
    for (qsizetype n = 0; n < length; ++n) {
        const qsizetype i = from + n;
        if (i < 0 || i >= qsizetype(x.size()) || (!missing.empty() && missing[size_t(i)]))
            continue;
        const double w =
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(n) + 0.5) / double(length));
        for (size_t k = 0; k < hz.size(); ++k) {
            const double phase = 2 * std::numbers::pi * hz[k] * double(i) / kRate;
            basis[2 * k] = std::cos(phase);
            basis[2 * k + 1] = std::sin(phase);
        }
        for (size_t r = 0; r < m; ++r) {
            b[r] += w * basis[r] * double(x[size_t(i)]);
            for (size_t c = 0; c < m; ++c)
                a[r * m + c] += w * basis[r] * basis[c];
        }
    }
    // Gaussian elimination with partial pivoting on the normal equations.
    for (size_t col = 0; col < m; ++col) {
        size_t pivot = col;
        for (size_t r = col + 1; r < m; ++r) {
            if (std::abs(a[r * m + col]) > std::abs(a[pivot * m + col]))
                pivot = r;
        }
        if (std::abs(a[pivot * m + col]) < 1e-12)
            return std::vector<double>(hz.size(), 0.0);  // too little left to fit
        for (size_t c = 0; c < m; ++c)
            std::swap(a[col * m + c], a[pivot * m + c]);
        std::swap(b[col], b[pivot]);
        for (size_t r = col + 1; r < m; ++r) {
            const double f = a[r * m + col] / a[col * m + col];
            for (size_t c = col; c < m; ++c)
                a[r * m + c] -= f * a[col * m + c];
            b[r] -= f * b[col];
        }
    }
    std::vector<double> p(m);
    for (size_t r = m; r-- > 0;) {
        double sum = b[r];
        for (size_t c = r + 1; c < m; ++c)
            sum -= a[r * m + c] * p[c];
        p[r] = sum / a[r * m + r];
    }
    std::vector<double> amplitudes(hz.size());
    for (size_t k = 0; k < hz.size(); ++k)
        amplitudes[k] = std::hypot(p[2 * k], p[2 * k + 1]);
    return amplitudes;
}

// Finds note attacks by the broadband noise a struck note begins with. The
// energy of the second difference weights each partial by the fourth power
// of its frequency, so it jumps at an attack even when the same key is
// already sounding (a retriggered C4, whose fundamental may add out of phase
// to the voice being released) and hardly moves while notes decay or are let
// go. Missing samples, and the steps at the edges of a gap that would look
// like attacks, are left out of every mean: a gap is no silence, so the sound
// after it is no attack, and where most of the 20 ms before a moment is
// missing no attack is claimed there.
class AttackFinder {
public:
    explicit AttackFinder(const Samples &x, const std::vector<bool> &missing = {})
        : prefix_(x.size() + 1, 0.0), known_(x.size() + 1, 0)
    {
        auto gap = [&](size_t i) { return !missing.empty() && missing[i]; };
        for (size_t i = 0; i < x.size(); ++i) {
            double d2 = 0;
            const bool known = i >= 2 && !gap(i) && !gap(i - 1) && !gap(i - 2);
            if (known) {
                const double d = double(x[i]) - 2 * double(x[i - 1]) + double(x[i - 2]);
                d2 = d * d;
            }
            prefix_[i + 1] = prefix_[i] + d2;
            known_[i + 1] = known_[i] + (known ? 1 : 0);
        }
    }

    // Mean energy over the known samples of [from, to), clipped to the
    // recording; 0 when none is known.
    double Energy(qsizetype from, qsizetype to) const
    {
        const qsizetype n = qsizetype(prefix_.size()) - 1;
        from = std::clamp<qsizetype>(from, 0, n);
        to = std::clamp<qsizetype>(to, 0, n);
        const qsizetype known = Known(from, to);
        return known > 0 ? (prefix_[size_t(to)] - prefix_[size_t(from)]) / double(known) : 0.0;
    }

    // The attacks in [from, to), as sample indices: each is the moment at
    // which the attack's energy has climbed a quarter of the way from the
    // level before it to its peak.
    std::vector<qsizetype> Find(qsizetype from, qsizetype to) const
    {
        const qsizetype hop = MsToSamples(0.5);
        const qsizetype window = MsToSamples(4);
        double loudest = 0;
        for (qsizetype t = from; t < to; t += hop)
            loudest = std::max(loudest, Energy(t, t + window));
        // Ignore the quantisation noise of quiet tails.
        const double floor = kFloor * loudest;

        std::vector<qsizetype> attacks;
        for (qsizetype t = from; t < to; t += hop) {
            const double now = Energy(t, t + window);
            const qsizetype beforeFrom = t - MsToSamples(25), beforeTo = t - MsToSamples(5);
            const double before = Energy(beforeFrom, beforeTo);
            if (now <= floor || now <= kRise * before)
                continue;
            if (beforeFrom >= 0 && 2 * Known(beforeFrom, beforeTo) < beforeTo - beforeFrom)
                continue;
            double peak = 0;
            for (qsizetype u = t; u < t + MsToSamples(20); u += hop)
                peak = std::max(peak, Centred(u, window));
            const double threshold = before + kClimb * (peak - before);
            qsizetype onset = t;
            for (qsizetype u = t - MsToSamples(10); u < t + MsToSamples(20); ++u) {
                if (Centred(u, window) >= threshold) {
                    onset = u;
                    break;
                }
            }
            attacks.push_back(onset);
            t = onset + MsToSamples(kDeadMs);
        }
        return attacks;
    }

private:
    static constexpr double kFloor = 0.05;  // of the loudest 4 ms in the span
    static constexpr double kRise = 4;      // energy now over the 20 ms before
    static constexpr double kClimb = 0.25;  // where on the climb the onset lies
    static constexpr double kDeadMs = 60;   // notes here are at least 100 ms apart

    double Centred(qsizetype at, qsizetype window) const
    {
        return Energy(at - window / 2, at + window / 2);
    }

    // How many samples of [from, to) are known, clipped to the recording.
    qsizetype Known(qsizetype from, qsizetype to) const
    {
        const qsizetype n = qsizetype(known_.size()) - 1;
        from = std::clamp<qsizetype>(from, 0, n);
        to = std::clamp<qsizetype>(to, 0, n);
        return to > from ? known_[size_t(to)] - known_[size_t(from)] : 0;
    }

    std::vector<double> prefix_;
    std::vector<qsizetype> known_;  // known_[i]: known samples before i
};

// What a note sounds like just after its attack: the amplitude of each
// fundamental of kKeys, fitted from onset + 10 ms for 100 ms.
using Colour = std::vector<double>;

Colour ColourAt(const Samples &x, qsizetype onset, const std::vector<bool> &missing = {})
{
    std::vector<double> hz;
    for (int key : kKeys)
        hz.push_back(KeyHz(key));
    return Amplitudes(x, onset + MsToSamples(10), MsToSamples(100), hz, missing);
}

double Similarity(const Colour &a, const Colour &b)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        ab += a[k] * b[k];
        aa += a[k] * a[k];
        bb += b[k] * b[k];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// One key rendered offline with the program's soundfont: what its attack
// looks like to AttackFinder, and its colour.
struct Reference {
    int key = 0;
    double attackMs = 0;      // note-on to the onset AttackFinder reports
    double firstSoundMs = 0;  // note-on to the first sample above 1/1000 of the peak
    double peakMs = 0;        // note-on to the loudest sample
    Colour colour;
};

struct Heard {
    int key = 0;
    double likeness = 0;
};

Heard Identify(const std::vector<Reference> &references, const Colour &colour)
{
    Heard best;
    for (const Reference &r : references) {
        const double s = Similarity(r.colour, colour);
        if (s > best.likeness)
            best = {r.key, s};
    }
    return best;
}

const char *NoteName(int key)
{
    return key == kA4 ? "A4" : key == kC4 ? "C4" : "other";
}

// A click is timed from the start of the xdotool that releases the button:
// the window may act on the release, and a note after a rest sound, before
// that xdotool has ended.
struct Click {
    qint64 startNs = 0;  // the xdotool that releases the button was started
    qint64 sentNs = 0;   // it had sent the release and ended; 0 if it failed
};

}  // namespace

class TestE2eSound : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void pickSoundsA4SoonAfterTheClick();
    void clearingThePickIsSilent();
    void twoBarButtonPlaysTheBarsInTime();

private:
    void RenderReferences();
    bool Xdotool(const QStringList &arguments, QString *out = nullptr);
    Click ClickAt(const QRect &button);
    const Reference &ReferenceOf(int key) const;
    QString Logs() const;

    std::vector<Reference> references_;
    PrivatePulse pulse_;
    MonitorRecorder recorder_;
    QTemporaryDir logDir_;
    QProcess program_;
    double pickPeak_ = 0;
};

void TestE2eSound::initTestCase()
{
    if (qEnvironmentVariableIsSet("ONKAI_NO_XVFB"))
        QSKIP("no X server: Xvfb is not installed");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("no X server: DISPLAY is not set (run it through support/with-xvfb.sh)");
    for (const char *tool : {"xdotool", "pulseaudio", "parec"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/onkai");
    QVERIFY2(QFile::exists(program), qPrintable(program));
    RenderReferences();
    if (QTest::currentTestFailed() || references_.empty())
        return;

    QString error;
    QVERIFY2(pulse_.start(&error), qPrintable(error));
    QVERIFY2(recorder_.start(pulse_, kMonitorFragmentMs, &error), qPrintable(error));
    QVERIFY2(recorder_.waitForSound(kMonitorLeadMs, &error), qPrintable(error));

    QVERIFY(logDir_.isValid());
    program_.setProcessEnvironment(pulse_.clientEnvironment());
    program_.setProcessChannelMode(QProcess::MergedChannels);
    program_.setStandardOutputFile(logDir_.filePath(QStringLiteral("onkai.log")));
    DieWithTest(program_);
    program_.start(program, {});
    QVERIFY2(program_.waitForStarted(5000), qPrintable(program_.errorString()));

    QString found;
    QVERIFY2(Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--all"),
                      QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                      QString::number(program_.processId()), QStringLiteral("--name"),
                      QStringLiteral("Veltan")},
                     &found),
             qPrintable(Logs()));
    QString geometry;
    QVERIFY(Xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                     found.split('\n', Qt::SkipEmptyParts).value(0)},
                    &geometry));
    // The clicks aim at places on the screen: the window must stand where its
    // layout puts it.
    for (const QString &line :
         {QStringLiteral("X=%1").arg(kClientArea.x()), QStringLiteral("Y=%1").arg(kClientArea.y()),
          QStringLiteral("WIDTH=%1").arg(kClientArea.width()),
          QStringLiteral("HEIGHT=%1").arg(kClientArea.height())})
        QVERIFY2(geometry.split('\n').contains(line), qPrintable(geometry));
    // Let the first paint and the sound stream settle.
    RunEventsFor(500);
    QVERIFY2(program_.state() == QProcess::Running, qPrintable(Logs()));
}

// Each key rendered offline, note-on to note-off 300 ms later, with the
// soundfont the program loads (the first of the same list that loads).
void TestE2eSound::RenderReferences()
{
    FluidSynthEngine::Options options;
    options.soundfonts = FluidSynthEngine::defaultSoundfonts();
    options.sampleRate = kRate;
    QString error;
    auto engine = FluidSynthEngine::create(options, &error);
    if (!engine)
        QSKIP(qPrintable("no General MIDI soundfont installed: " + error));
    const qsizetype lead = MsToSamples(100);
    const qsizetype held = MsToSamples(300);
    for (int key : kKeys) {
        std::vector<float> left(size_t(lead + 2 * held)), right(left.size());
        engine->render(left.data(), right.data(), int(lead));
        QVERIFY(engine->sendShort(soundingMessage(key - kC4)));
        engine->render(left.data() + lead, right.data() + lead, int(held));
        QVERIFY(engine->sendShort(silencingMessage(key - kC4)));
        engine->render(left.data() + lead + held, right.data() + lead + held, int(held));
        Samples mono(left.size());
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = (left[i] + right[i]) / 2;  // as the mono sink mixes it

        const std::vector<qsizetype> attacks = AttackFinder(mono).Find(0, qsizetype(mono.size()));
        QCOMPARE(attacks.size(), size_t(1));
        Reference r;
        r.key = key;
        r.attackMs = SamplesToMs(double(attacks[0] - lead));
        const double peak = PeakAbs(mono, lead, lead + held);
        bool sounded = false;
        for (qsizetype i = lead; i < lead + held; ++i) {
            const double v = std::abs(mono[size_t(i)]);
            if (!sounded && v > peak / 1000) {
                r.firstSoundMs = SamplesToMs(double(i - lead));
                sounded = true;
            }
            if (v == peak) {
                r.peakMs = SamplesToMs(double(i - lead));
                break;
            }
        }
        r.colour = ColourAt(mono, attacks[0]);
        references_.push_back(r);
    }
    // Each key must be told from every other by its colour alone.
    for (const Reference &r : references_)
        QCOMPARE(Identify(references_, r.colour).key, r.key);
}

void TestE2eSound::cleanup()
{
    if (QTest::currentTestFailed())
        qWarning("%s", qPrintable(Logs()));
}

void TestE2eSound::cleanupTestCase()
{
    if (program_.state() != QProcess::NotRunning) {
        program_.kill();
        program_.waitForFinished(5000);
    }
    recorder_.stop();
    pulse_.kill();
}

bool TestE2eSound::Xdotool(const QStringList &arguments, QString *out)
{
    QProcess xdotool;
    DieWithTest(xdotool);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(15000)) {
        xdotool.kill();
        xdotool.waitForFinished();
        return false;
    }
    if (out)
        *out = QString::fromLocal8Bit(xdotool.readAllStandardOutput());
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

// Presses on the middle of a button, then releases in a second xdotool: the
// button acts on the release, so that short second run brackets the click.
Click TestE2eSound::ClickAt(const QRect &button)
{
    const QPoint at = kClientArea.topLeft() + button.center();
    Click click;
    if (!Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                  QStringLiteral("mousedown"), QStringLiteral("1")}))
        return click;
    RunEventsFor(30);
    click.startNs = NowNs();
    if (Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}))
        click.sentNs = NowNs();
    return click;
}

const Reference &TestE2eSound::ReferenceOf(int key) const
{
    return *std::find_if(references_.begin(), references_.end(),
                         [key](const Reference &r) { return r.key == key; });
}

QString TestE2eSound::Logs() const
{
    QFile log(logDir_.filePath(QStringLiteral("onkai.log")));
    const QString programText =
        log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    return QStringLiteral("--- onkai:\n%1--- pulseaudio:\n%2").arg(programText, pulse_.log());
}

void TestE2eSound::pickSoundsA4SoonAfterTheClick()
{
    const Click click = ClickAt(kGridButton20);
    QVERIFY(click.sentNs != 0);
    RunEventsFor(700);

    const Samples &x = recorder_.samples();
    const auto clickAt = qsizetype(recorder_.IndexAt(click.startNs));
    QVERIFY(clickAt > MsToSamples(300));
    // Silence before the click, so that what follows is the pick.
    const double before = PeakAbs(x, clickAt - MsToSamples(300), clickAt);
    QVERIFY2(before < 1e-4, qPrintable(QString::number(before)));

    const qsizetype from = clickAt - MsToSamples(20);
    const qsizetype to = clickAt + MsToSamples(500);
    const auto [missing, dropouts] = FindDropouts(x, from, to);
    const std::vector<qsizetype> attacks = AttackFinder(x, missing).Find(from, to);
    QCOMPARE(attacks.size(), size_t(1));
    const qsizetype onset = attacks[0];

    // A tone at 440 Hz, with ten times the power of each neighbour a
    // semitone or more away.
    const std::vector<double> hz = {440, 261.6, 329.6, 392.0, 415.3, 466.2, 493.9, 523.3};
    const std::vector<double> tone =
        Amplitudes(x, onset + MsToSamples(10), MsToSamples(80), hz, missing);
    for (size_t k = 1; k < hz.size(); ++k)
        QVERIFY2(tone[0] * tone[0] > 10 * tone[k] * tone[k], qPrintable(QString::number(hz[k])));
    QCOMPARE(Identify(references_, ColourAt(x, onset, missing)).key, kA4);

    pickPeak_ = PeakAbs(x, onset, onset + MsToSamples(100));
    double firstSoundMs = 0;
    for (qsizetype i = from; i < onset + MsToSamples(20); ++i) {
        if (std::abs(x[size_t(i)]) > pickPeak_ / 1000) {
            firstSoundMs = SamplesToMs(double(i - clickAt));
            break;
        }
    }
    const double latencyMs = SamplesToMs(double(onset - clickAt));
    const Reference &a4 = ReferenceOf(kA4);
    const auto [lateMedian, lateHigh] = recorder_.LatenessNear(click.startNs);
    qInfo(
        "pick (grid button 20): click to attack %.1f ms; the A4's own attack %.1f ms "
        "(offline render), so %.1f ms beyond it (target: at most 10 ms)",
        latencyMs, a4.attackMs, latencyMs - a4.attackMs);
    qInfo(
        "  first sound %.1f ms after the click (offline %.1f ms after note-on, loudest at "
        "%.1f ms); the release took xdotool %.1f ms, the click is timed at its start",
        firstSoundMs, a4.firstSoundMs, a4.peakMs, double(click.sentNs - click.startNs) / 1e6);
    qInfo(
        "  time base: pieces arrived %.2f ms (median), %.2f ms (95 %%) after the bound; "
        "%d dropout(s) in the note",
        lateMedian, lateHigh, dropouts);
    QVERIFY2(latencyMs > 0 && latencyMs < 250, qPrintable(QString::number(latencyMs)));
}

void TestE2eSound::clearingThePickIsSilent()
{
    QVERIFY(pickPeak_ > 0);
    RunEventsFor(800);  // the pick's release and reverb die away
    const Click click = ClickAt(kGridButton20);
    QVERIFY(click.sentNs != 0);
    RunEventsFor(600);

    const Samples &x = recorder_.samples();
    const auto clickAt = qsizetype(recorder_.IndexAt(click.startNs));
    const double after = PeakAbs(x, clickAt, clickAt + MsToSamples(500));
    QVERIFY2(after < pickPeak_ / 100, qPrintable(QString::number(after / pickPeak_)));
}

void TestE2eSound::twoBarButtonPlaysTheBarsInTime()
{
    QVERIFY(pickPeak_ > 0);
    RunEventsFor(300);
    const Click click = ClickAt(kCommand2);
    QVERIFY(click.sentNs != 0);
    RunEventsFor(3200 + 700);

    const Samples &x = recorder_.samples();
    const auto clickAt = qsizetype(recorder_.IndexAt(click.startNs));
    QVERIFY(PeakAbs(x, clickAt - MsToSamples(300), clickAt) < pickPeak_ / 100);
    const qsizetype from = clickAt - MsToSamples(20);
    const qsizetype to = clickAt + MsToSamples(3600);
    const auto [missing, dropouts] = FindDropouts(x, from, to);
    const std::vector<qsizetype> attacks = AttackFinder(x, missing).Find(from, to);
    QVERIFY(!attacks.empty());

    std::vector<Heard> heard;
    QStringList found;
    for (qsizetype a : attacks) {
        heard.push_back(Identify(references_, ColourAt(x, a, missing)));
        found << QStringLiteral("key %1 at %2 ms (likeness %3)")
                     .arg(heard.back().key)
                     .arg(SamplesToMs(double(a - attacks[0])), 0, 'f', 1)
                     .arg(heard.back().likeness, 0, 'f', 2);
    }
    const QByteArray foundText = found.join(QStringLiteral("; ")).toUtf8();
    QVERIFY2(attacks.size() == kTwoBarsUnchosen.size(), foundText.constData());

    const double latencyMs = SamplesToMs(double(attacks[0] - clickAt));
    QStringList onsets;
    double worstMs = 0;
    for (size_t i = 0; i < attacks.size(); ++i) {
        const double atMs = SamplesToMs(double(attacks[i] - attacks[0]));
        const double errorMs = atMs - kTwoBarsUnchosen[i].startMs;
        worstMs = std::max(worstMs, std::abs(errorMs));
        onsets << QStringLiteral("%1 %2 (%3%4)")
                      .arg(QLatin1String(NoteName(heard[i].key)))
                      .arg(atMs, 0, 'f', 1)
                      .arg(QLatin1String(errorMs >= 0 ? "+" : ""))
                      .arg(errorMs, 0, 'f', 1);
    }
    qInfo(
        "two-bar button: click to first attack %.1f ms (%.1f ms beyond the A4's own attack); "
        "%d dropout(s) in the phrase",
        latencyMs, latencyMs - ReferenceOf(kA4).attackMs, dropouts);
    qInfo("  onsets in ms from the first (error): %s; worst %.1f ms", qPrintable(onsets.join(", ")),
          worstMs);
    QVERIFY2(latencyMs > 0 && latencyMs < 250, qPrintable(QString::number(latencyMs)));
    for (size_t i = 0; i < attacks.size(); ++i) {
        QVERIFY2(heard[i].key == kTwoBarsUnchosen[i].key, foundText.constData());
        const double errorMs =
            SamplesToMs(double(attacks[i] - attacks[0])) - kTwoBarsUnchosen[i].startMs;
        QVERIFY2(std::abs(errorMs) <= kOnsetToleranceMs, foundText.constData());
    }
}

QTEST_GUILESS_MAIN(TestE2eSound)
#include "tst_e2e_sound.moc"
