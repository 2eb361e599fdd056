// End to end: the built program plays on a PulseAudio server of the test's
// own, on the test's X server, clicked with real X events (xdotool), while the
// null sink's monitor is recorded (parec) and the sound analysed here.
#include "fluidsynthengine.h"
#include "module1.h"
#include "privatepulse.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

using namespace onkai;
using namespace onkai::test;

namespace {

using Samples = std::vector<float>;

constexpr double kRate = PrivatePulse::kRate;  // samples per second, sink and recording alike
constexpr double kSamplesPerMs = kRate / 1000;

// Where the window stands: its client area's top-left on the screen (there is
// no window manager), and two of its buttons in client coordinates.
constexpr QPoint kClientOrigin{8, 31};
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
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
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

// Power of one frequency in samples [from, from + length) under a Hann
// window (Goertzel). Samples outside the recording count as silence.
double PowerAt(const Samples &x, qsizetype from, qsizetype length, double hz)
{
    const double w = 2 * std::numbers::pi * hz / kRate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (qsizetype n = 0; n < length; ++n) {
        const qsizetype i = from + n;
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(n) + 0.5) / double(length));
        const double v = i >= 0 && i < qsizetype(x.size()) ? double(x[size_t(i)]) * hann : 0.0;
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / double(length);
}

double PeakAbs(const Samples &x, qsizetype from, qsizetype to)
{
    double peak = 0;
    for (qsizetype i = std::max<qsizetype>(0, from); i < std::min<qsizetype>(to, x.size()); ++i)
        peak = std::max(peak, double(std::abs(x[size_t(i)])));
    return peak;
}

// Finds note attacks by the broadband noise a struck note begins with. The
// energy of the second difference weights each partial by the fourth power
// of its frequency, so it jumps at an attack even when the same key is
// already sounding (a retriggered C4, whose fundamental may add out of phase
// to the voice being released) and hardly moves while notes decay or are let
// go.
class AttackFinder {
public:
    explicit AttackFinder(const Samples &x) : prefix_(x.size() + 1, 0.0)
    {
        for (size_t i = 2; i < x.size(); ++i) {
            const double d = double(x[i]) - 2 * double(x[i - 1]) + double(x[i - 2]);
            prefix_[i + 1] = prefix_[i] + d * d;
        }
        for (size_t i = 0; i < std::min<size_t>(2, x.size()); ++i)
            prefix_[i + 1] = prefix_[i];
    }

    // Mean energy over samples [from, to), clipped to the recording.
    double Energy(qsizetype from, qsizetype to) const
    {
        const qsizetype n = qsizetype(prefix_.size()) - 1;
        from = std::clamp<qsizetype>(from, 0, n);
        to = std::clamp<qsizetype>(to, 0, n);
        return to > from ? (prefix_[size_t(to)] - prefix_[size_t(from)]) / double(to - from) : 0.0;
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
            const double before = Energy(t - MsToSamples(25), t - MsToSamples(5));
            if (now <= floor || now <= kRise * before)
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

    std::vector<double> prefix_;
};

// What a note sounds like just after its attack: the power at each
// fundamental of kKeys, taken from onset + 10 ms for 60 ms.
using Colour = std::array<double, kKeys.size()>;

Colour ColourAt(const Samples &x, qsizetype onset)
{
    Colour colour{};
    for (size_t k = 0; k < kKeys.size(); ++k)
        colour[k] = std::sqrt(PowerAt(x, onset + MsToSamples(10), MsToSamples(60), KeyHz(kKeys[k])));
    return colour;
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

// Each key rendered offline with the program's soundfont: what its attack
// looks like to AttackFinder, and its colour.
struct Reference {
    int key = 0;
    double attackMs = 0;     // note-on to the onset AttackFinder reports
    double firstSoundMs = 0; // note-on to the first sample above 1/1000 of the peak
    double peakMs = 0;       // note-on to the loudest sample
    Colour colour{};
};

struct Heard {
    int key = 0;
    double similarity = 0;
};

Heard Identify(const std::vector<Reference> &references, const Colour &colour)
{
    Heard best;
    for (const Reference &r : references) {
        const double s = Similarity(r.colour, colour);
        if (s > best.similarity)
            best = {r.key, s};
    }
    return best;
}

// The null sink's monitor, recorded by parec as it plays, with the
// monotonic time at which each piece of data reached the test.
//
// Time base. The sink plays at exactly kRate on the system's monotonic clock,
// so sample i sounds at anchor + i / kRate. Every piece of data arrives after
// its first sample has been rendered by the sink, and never earlier; with a
// 2 ms fragment the server sends each render block as soon as it is made, so
// the earliest arrivals lie within a fragment of the moments of rendering.
// The anchor is therefore the lower envelope of (arrival - start / kRate)
// over the whole recording: late deliveries (a busy test, a blocked event
// loop) only raise points above it. The sink renders at most about one
// fragment ahead of its play-out, so the error is about ±2 ms.
class MonitorRecorder {
public:
    static QString Program() { return QStandardPaths::findExecutable(QStringLiteral("parec")); }

    bool start(const PrivatePulse &pulse, QString *error)
    {
        process_.setProcessEnvironment(pulse.clientEnvironment());
        DieWithTest(process_);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_,
                         [this] { take(NowNs(), process_.readAllStandardOutput()); });
        process_.start(Program(), {QStringLiteral("--device=") + pulse.monitor(),
                                   QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                   QStringLiteral("--channels=1"),
                                   QStringLiteral("--rate=%1").arg(PrivatePulse::kRate),
                                   QStringLiteral("--latency-msec=%1").arg(kFragmentMs)});
        if (!process_.waitForStarted(5000)) {
            *error = QStringLiteral("parec did not start: ") + process_.errorString();
            return false;
        }
        // parec may take a couple of seconds before data flows.
        QElapsedTimer waited;
        waited.start();
        while (samples_.size() < size_t(MsToSamples(300))) {
            if (waited.elapsed() > 10000 || process_.state() != QProcess::Running) {
                *error = QStringLiteral("no data from parec: ") +
                         QString::fromLocal8Bit(process_.readAllStandardError());
                return false;
            }
            QTest::qWait(10);
        }
        return true;
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(5000);
    }

    const Samples &samples() const { return samples_; }
    void DebugDump() const {
        FILE *f = fopen("/tmp/ana/rec.raw", "wb");
        for (float v : samples_) { qint16 s = qint16(std::lround(v * 32768)); fwrite(&s, 2, 1, f); }
        fclose(f);
        f = fopen("/tmp/ana/pieces.txt", "w");
        for (const Piece &p : pieces_) fprintf(f, "%lld %lld\n", (long long)p.arrivalNs, (long long)p.start);
        fclose(f);
    }

    // The sample index that sounded at monotonic time ns.
    double IndexAt(qint64 ns) const { return double(ns - anchorNs()) * kRate / 1e9; }

    // How far, in ms, the deliveries lay above the envelope: half of them
    // within the first figure, all but 1 % within the second.
    std::pair<double, double> Lateness() const
    {
        std::vector<double> late;
        const qint64 anchor = anchorNs();
        for (const Piece &p : pieces_)
            late.push_back(double(p.arrivalNs - anchor) / 1e6 - SamplesToMs(double(p.start)));
        std::sort(late.begin(), late.end());
        return {late[late.size() / 2], late[late.size() * 99 / 100]};
    }

private:
    struct Piece {
        qint64 arrivalNs;
        qsizetype start;  // index of its first sample
    };

    static constexpr int kFragmentMs = 2;

    void take(qint64 arrivalNs, const QByteArray &bytes)
    {
        pending_.append(bytes);
        const qsizetype count = pending_.size() / 2;
        if (count == 0)
            return;
        pieces_.push_back({arrivalNs, qsizetype(samples_.size())});
        const auto *data = reinterpret_cast<const uchar *>(pending_.constData());
        for (qsizetype i = 0; i < count; ++i) {
            const auto value = qint16(quint16(data[2 * i]) | quint16(data[2 * i + 1]) << 8);
            samples_.push_back(float(value) / 32768.0f);
        }
        pending_.remove(0, count * 2);
    }

    qint64 anchorNs() const
    {
        qint64 anchor = std::numeric_limits<qint64>::max();
        for (const Piece &p : pieces_)
            anchor = std::min(anchor, p.arrivalNs - qint64(double(p.start) * 1e9 / kRate));
        return anchor;
    }

    QProcess process_;
    Samples samples_;
    QByteArray pending_;  // an odd byte waiting for its other half
    std::vector<Piece> pieces_;
};

struct Click {
    qint64 sentNs = 0;   // the releasing xdotool had delivered it by then
    qint64 startNs = 0;  // that xdotool was started then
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
    void twoBarButtonPlaysTheFirstBarsInTime();

private:
    bool Xdotool(const QStringList &arguments, QString *out = nullptr);
    Click ClickAt(const QRect &button);
    void RecordFor(int ms) { QTest::qWait(ms); }
    const Reference &ReferenceOf(int key) const;
    QString Logs() const;

    PrivatePulse pulse_;
    MonitorRecorder recorder_;
    QProcess program_;
    QString programLog_;
    std::vector<Reference> references_;
    double pickPeak_ = 0;
};

void TestE2eSound::initTestCase()
{
    if (qEnvironmentVariableIsSet("ONKAI_NO_XVFB") || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("no X server: Xvfb is not installed");
    for (const char *tool : {"xdotool", "pulseaudio", "parec"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/onkai");
    QVERIFY2(QFile::exists(program), qPrintable(program));

    // The program's own note attacks, rendered offline with the soundfont it
    // will load (the first of the same list that loads).
    FluidSynthEngine::Options options;
    options.soundfonts = FluidSynthEngine::DefaultSoundfonts();
    options.sampleRate = kRate;
    QString error;
    auto engine = FluidSynthEngine::Create(options, &error);
    if (!engine)
        QSKIP(qPrintable("no General MIDI soundfont installed: " + error));
    for (int key : kKeys) {
        const qsizetype lead = MsToSamples(100);
        std::vector<float> left(size_t(lead + MsToSamples(600))), right(left.size());
        engine->render(left.data(), right.data(), int(lead));
        QVERIFY(engine->sendShort(SoundingMessage(key - kC4)));
        engine->render(left.data() + lead, right.data() + lead, int(MsToSamples(300)));
        QVERIFY(engine->sendShort(SilencingMessage(key - kC4)));
        engine->render(left.data() + lead + MsToSamples(300), right.data() + lead + MsToSamples(300),
                       int(MsToSamples(300)));
        Samples mono(left.size());
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = (left[i] + right[i]) / 2;  // as the mono sink mixes it
        const std::vector<qsizetype> attacks = AttackFinder(mono).Find(0, qsizetype(mono.size()));
        QCOMPARE(attacks.size(), size_t(1));
        Reference r;
        r.key = key;
        r.attackMs = SamplesToMs(double(attacks[0] - lead));
        const double peak = PeakAbs(mono, lead, lead + MsToSamples(300));
        for (qsizetype i = lead; i < qsizetype(mono.size()); ++i) {
            if (std::abs(mono[size_t(i)]) > peak / 1000) {
                r.firstSoundMs = SamplesToMs(double(i - lead));
                break;
            }
        }
        for (qsizetype i = lead; i < lead + MsToSamples(300); ++i) {
            if (std::abs(mono[size_t(i)]) == peak) {
                r.peakMs = SamplesToMs(double(i - lead));
                break;
            }
        }
        r.colour = ColourAt(mono, attacks[0]);
        references_.push_back(r);
    }
    // Each key must be told from every other by its colour alone.
    for (const Reference &r : references_) {
        const Heard heard = Identify(references_, r.colour);
        QCOMPARE(heard.key, r.key);
    }

    QVERIFY2(pulse_.start(&error), qPrintable(error));
    QVERIFY2(recorder_.start(pulse_, &error), qPrintable(error));

    programLog_ = QDir(QDir::tempPath()).filePath(QStringLiteral("tst_e2e_sound-onkai.log"));
    program_.setProcessEnvironment(pulse_.clientEnvironment());
    program_.setProcessChannelMode(QProcess::MergedChannels);
    program_.setStandardOutputFile(programLog_);
    DieWithTest(program_);
    program_.start(program, {});
    QVERIFY2(program_.waitForStarted(5000), qPrintable(program_.errorString()));

    QString found;
    QVERIFY2(Xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                      QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                      QString::number(program_.processId()), QStringLiteral("--name"),
                      QStringLiteral("Veltan")},
                     &found),
             qPrintable(Logs()));
    QString geometry;
    QVERIFY(Xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                     found.split('\n', Qt::SkipEmptyParts).first()},
                    &geometry));
    // The clicks below aim at screen positions: the window must stand where
    // its layout puts it.
    const QStringList expected{QStringLiteral("X=%1").arg(kClientArea.x()),
                               QStringLiteral("Y=%1").arg(kClientArea.y()),
                               QStringLiteral("WIDTH=%1").arg(kClientArea.width()),
                               QStringLiteral("HEIGHT=%1").arg(kClientArea.height())};
    for (const QString &line : expected)
        QVERIFY2(geometry.contains(line), qPrintable(geometry));
    // Let the first paint and the sound stream settle.
    QTest::qWait(500);
    QVERIFY2(program_.state() == QProcess::Running, qPrintable(Logs()));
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
    if (!programLog_.isEmpty())
        QFile::remove(programLog_);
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

// Presses on the middle of a button and, in a second xdotool, releases: the
// button acts on the release, so the time of that short second run brackets
// the moment of the click.
Click TestE2eSound::ClickAt(const QRect &button)
{
    const QPoint at = kClientOrigin + button.center();
    Click click;
    if (!Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                  QStringLiteral("mousedown"), QStringLiteral("1")}))
        return click;
    QTest::qWait(30);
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
    QFile log(programLog_);
    const QString programText =
        log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    return QStringLiteral("--- onkai:\n%1--- pulseaudio:\n%2").arg(programText, pulse_.log());
}

void TestE2eSound::pickSoundsA4SoonAfterTheClick()
{
    const Click click = ClickAt(kGridButton20);
    QVERIFY(click.sentNs != 0);
    RecordFor(700);

    const Samples &x = recorder_.samples();
    const auto clickAt = qsizetype(recorder_.IndexAt(click.sentNs));
    QVERIFY(clickAt > MsToSamples(300));
    // Silence before the click, so that what follows is the pick.
    QVERIFY2(PeakAbs(x, clickAt - MsToSamples(300), clickAt) < 1e-4,
             qPrintable(QString::number(PeakAbs(x, clickAt - MsToSamples(300), clickAt))));

    const std::vector<qsizetype> attacks =
        AttackFinder(x).Find(clickAt - MsToSamples(20), clickAt + MsToSamples(500));
    QCOMPARE(attacks.size(), size_t(1));
    const qsizetype onset = attacks[0];
    const double latencyMs = SamplesToMs(double(onset - clickAt));
    const double releaseRunMs = double(click.sentNs - click.startNs) / 1e6;

    // A tone at 440 Hz, well above its neighbours a semitone and more away.
    const qsizetype from = onset + MsToSamples(10);
    const qsizetype length = MsToSamples(80);
    const double at440 = PowerAt(x, from, length, 440);
    for (double other : {261.6, 329.6, 392.0, 415.3, 466.2, 493.9, 523.3})
        QVERIFY2(at440 > 10 * PowerAt(x, from, length, other), qPrintable(QString::number(other)));
    const Heard heard = Identify(references_, ColourAt(x, onset));
    QCOMPARE(heard.key, kA4);

    double firstSoundMs = 0;
    pickPeak_ = PeakAbs(x, onset, onset + MsToSamples(100));
    for (qsizetype i = clickAt - MsToSamples(20); i < onset + MsToSamples(20); ++i) {
        if (std::abs(x[size_t(i)]) > pickPeak_ / 1000) {
            firstSoundMs = SamplesToMs(double(i - clickAt));
            break;
        }
    }
    const Reference &a4 = ReferenceOf(kA4);
    const auto [lateHalf, late99] = recorder_.Lateness();
    qInfo("pick of grid button 20: click to attack %.1f ms; the A4's own attack %.1f ms "
          "(offline render), so %.1f ms beyond it (target: at most 10 ms)",
          latencyMs, a4.attackMs, latencyMs - a4.attackMs);
    qInfo("  first sound %.1f ms after the click (offline: %.1f ms after note-on; peak at %.1f ms); "
          "the release took xdotool %.1f ms to send, the click is timed at its end",
          firstSoundMs, a4.firstSoundMs, a4.peakMs, releaseRunMs);
    qInfo("  recording time base: deliveries %.2f ms (median) and %.2f ms (99 %%) above the envelope",
          lateHalf, late99);
    QVERIFY2(latencyMs > 0 && latencyMs < 250, qPrintable(QString::number(latencyMs)));
}

void TestE2eSound::clearingThePickIsSilent()
{
    QVERIFY(pickPeak_ > 0);
    // The pick's release and reverb die away first.
    RecordFor(800);
    const Click click = ClickAt(kGridButton20);
    QVERIFY(click.sentNs != 0);
    RecordFor(600);

    const Samples &x = recorder_.samples();
    const auto clickAt = qsizetype(recorder_.IndexAt(click.sentNs));
    const double after = PeakAbs(x, clickAt, clickAt + MsToSamples(500));
    QVERIFY2(after < pickPeak_ / 100, qPrintable(QString::number(after / pickPeak_)));
}

void TestE2eSound::twoBarButtonPlaysTheFirstBarsInTime()
{
    RecordFor(300);
    const Click click = ClickAt(kCommand2);
    QVERIFY(click.sentNs != 0);
    RecordFor(3200 + 700);

    const Samples &x = recorder_.samples();
    const auto clickAt = qsizetype(recorder_.IndexAt(click.sentNs));
    QVERIFY(PeakAbs(x, clickAt - MsToSamples(300), clickAt) < pickPeak_ / 100);
    const std::vector<qsizetype> attacks =
        AttackFinder(x).Find(clickAt - MsToSamples(20), clickAt + MsToSamples(3600));
    QStringList found;
    for (qsizetype a : attacks) {
        const Heard heard = Identify(references_, ColourAt(x, a));
        found << QStringLiteral("%1 at %2 ms (%3)")
                     .arg(heard.key)
                     .arg(SamplesToMs(double(a - attacks[0])), 0, 'f', 1)
                     .arg(heard.similarity, 0, 'f', 2);
    }
    recorder_.DebugDump();
    qInfo("clickAt %lld", (long long)clickAt);
    QVERIFY2(attacks.size() == kTwoBarsUnchosen.size(), qPrintable(found.join("; ")));

    const double latencyMs = SamplesToMs(double(attacks[0] - clickAt));
    qInfo("two-bar button: click to first attack %.1f ms (%.1f ms beyond the A4's own attack)",
          latencyMs, latencyMs - ReferenceOf(kA4).attackMs);
    QVERIFY2(latencyMs > 0 && latencyMs < 250, qPrintable(QString::number(latencyMs)));

    double worstMs = 0;
    QStringList report;
    for (size_t i = 0; i < attacks.size(); ++i) {
        const Heard heard = Identify(references_, ColourAt(x, attacks[i]));
        const double atMs = SamplesToMs(double(attacks[i] - attacks[0]));
        const double errorMs = atMs - kTwoBarsUnchosen[i].startMs;
        worstMs = std::max(worstMs, std::abs(errorMs));
        report << QStringLiteral("%1 %2 ms (%3%4)")
                      .arg(heard.key == kA4 ? "A4" : heard.key == kC4 ? "C4" : "?")
                      .arg(atMs, 0, 'f', 1)
                      .arg(errorMs >= 0 ? "+" : "")
                      .arg(errorMs, 0, 'f', 1);
        QVERIFY2(heard.key == kTwoBarsUnchosen[i].key, qPrintable(found.join("; ")));
        QVERIFY2(std::abs(errorMs) <= kOnsetToleranceMs, qPrintable(found.join("; ")));
    }
    qInfo("  onsets from the first: %s; worst error %.1f ms", qPrintable(report.join(", ")),
          worstMs);
}

QTEST_GUILESS_MAIN(TestE2eSound)
#include "tst_e2e_sound.moc"
