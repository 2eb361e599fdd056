// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The built-in synthesizer heard at the sink: four-bar phrases played through
// the real sound path into a stereo null sink of a private PulseAudio server,
// whose monitor is recorded here. Counts the dropouts inside sounding notes
// (runs of exact digital silence of 1 ms or more), on an idle machine and
// with every core kept busy by this program; times each phrase's first note
// from its note-on to its first sound at the sink; measures each
// instrument's peak in the louder channel; and measures the CPU used at rest.
//
//   bench_sound [--phrases N] [--driver NAME] [--period FRAMES] [--periods N]
//               [--no-load] [--all-samples] [--resume WAY]
//               [--server ADDRESS --monitor SOURCE]
//   bench_sound --compare-resume ROUNDS [--server ADDRESS --monitor SOURCE]
//   bench_sound --candidates ROUNDS [--only NAME,...] [--pipewire]
//               [--server ADDRESS --monitor SOURCE]
//
// --candidates plays the phrases through each way of playing in turn, in
// blocks of five (the first after a rest), ROUNDS blocks idle and as many
// with every core busy, each block with an output of its own: the own stream
// at 3 x 256, 2 x 256 and 3 x 128 frames, and FluidSynth's ALSA driver on
// the ALSA device "pulse" (the server's ALSA plugin; there is no sound card
// here). With --pipewire (on PipeWire's server, see pipewire-sound.sh) also
// FluidSynth's ALSA driver on the device "pipewire" (PipeWire's ALSA plugin,
// which ALSA must find) and, when built with PipeWire's headers, a PipeWire
// stream of the benchmark's own (pipewireout.h) at 128 and 256 frames. It
// ends with a table and one line of figures named candidates.
//
// --compare-resume times single notes after a rest, on an idle machine and
// with every core busy, for each way the own stream can start again (and for
// shorter buffers), one stream each, in interleaved trials; it ends with one
// line of figures named resume.
//
// WAY is how the own stream starts again after a rest: over-buffered (the
// default), after-buffered or first-period (see PulseStream::Resume).
//
// --server plays on a running server (PipeWire's PulseAudio server, say)
// instead of a private PulseAudio, and records SOURCE there.
//
// NAME is an audio driver of the engine (pulse-stream, the default, or one of
// FluidSynth's: pulseaudio, sdl2, ...).
#include "common.h"
#include "fluidsynthoutput.h"
#include "lessonoptions.h"
#include "levelprobe.h"
#include "midimessage.h"
#include "module1.h"
#include "phrase.h"
#include "privatepulse.h"
#include "pulsestream.h"
#include "qteventpump.h"
#ifdef ONKAI_BENCH_PIPEWIRE
#include "pipewireout.h"
#endif

#include <pulse/pulseaudio.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMutex>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace onkai;

namespace {

constexpr double kRate = test::PrivatePulse::kRate;
constexpr int kFragmentFrames = 48;     // 1 ms pieces from the monitor: a fine time base
constexpr int kRecordChannels = 2;      // the usual desktop sink's
constexpr int kMinGapSamples = 48;      // 1 ms of exact zeros
constexpr float kLoud = 64.0f / 32768;  // sound on both sides of a gap
constexpr int kAroundSamples = 96;      // where that sound is looked for: 2 ms
constexpr float kFirstSound = 0.002f;   // -54 dBFS: the note has begun
// Between phrases; every fifth phrase starts after a rest long enough for the
// stream to stop, so that waking it is timed too.
constexpr int kPauseMs = 600;
constexpr int kRestingPauseMs = 3500;
constexpr int kRestingEvery = 5;
constexpr int kReleaseMs = 200;     // after a phrase, for its last sound to reach the sink
constexpr int kQuietBeforeMs = 20;  // a first note is timed only when this was silent
constexpr int kTimeBaseMs = 2;      // the sink's mixing block and more: the time base's error
constexpr int kIdleMeasureMs = 3000;
constexpr int kA4 = 9;  // offsets above key 60
constexpr std::array<int, 6> kSlotOffsets{2, 4, 7, 9, 12, 14};

qint64 nowNs()
{
    return SteadyTickClock().nowNs();
}

// Records the null sink's monitor as float, keeping when each piece arrived
// so that a sample's index can be put on the steady clock. Of a stereo
// monitor each frame keeps the sample of its louder channel: a level is then
// the louder channel's, and a gap is silence on both.
class MonitorRecorder {
public:
    ~MonitorRecorder() { stop(); }

    bool start(const QString &source, QString *error)
    {
        loop_ = pa_threaded_mainloop_new();
        pa_threaded_mainloop_lock(loop_);
        pa_threaded_mainloop_start(loop_);
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "bench-recorder");
        pa_context_set_state_callback(
            context_,
            [](pa_context *, void *l) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(l), 0);
            },
            loop_);
        pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                *error = QStringLiteral("recorder: ") + pa_strerror(pa_context_errno(context_));
                pa_threaded_mainloop_unlock(loop_);
                return false;
            }
            pa_threaded_mainloop_wait(loop_);
        }
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, uint32_t(kRate), kRecordChannels};
        stream_ = pa_stream_new(context_, "monitor", &format, nullptr);
        pa_stream_set_read_callback(stream_, &MonitorRecorder::OnRead, this);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = kFragmentFrames * kRecordChannels * sizeof(float);
        pa_stream_connect_record(stream_, source.toUtf8().constData(), &attr,
                                 PA_STREAM_ADJUST_LATENCY);
        pa_threaded_mainloop_unlock(loop_);
        return true;
    }

    void stop()
    {
        if (!loop_)
            return;
        pa_threaded_mainloop_lock(loop_);
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        stream_ = nullptr;
    }

    qsizetype size() const
    {
        QMutexLocker lock(&mutex_);
        return qsizetype(samples_.size());
    }

    // A copy of samples [from, to) and the steady time of sample `from`,
    // taken from the earliest arrival among the pieces in that range: the
    // piece that waited least says best when its samples were played.
    std::pair<std::vector<float>, double> take(qsizetype from, qsizetype to) const
    {
        QMutexLocker lock(&mutex_);
        to = std::min<qsizetype>(to, qsizetype(samples_.size()));
        std::vector<float> part(samples_.begin() + from, samples_.begin() + to);
        double best = 1e300;
        for (const Piece &p : pieces_) {
            if (p.end > from && p.end <= to)
                best = std::min(best, double(p.arrivalNs) - double(p.end - from) * 1e9 / kRate);
        }
        return {part, best};
    }

private:
    struct Piece {
        qint64 arrivalNs;
        qsizetype end;
    };

    static void OnRead(pa_stream *stream, size_t, void *data)
    {
        auto *self = static_cast<MonitorRecorder *>(data);
        const qint64 now = nowNs();
        const void *bytes = nullptr;
        size_t length = 0;
        while (pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &bytes, &length) < 0)
                return;
            if (length == 0)
                break;
            QMutexLocker lock(&self->mutex_);
            const size_t count = length / (kRecordChannels * sizeof(float));
            if (bytes) {
                const auto *f = static_cast<const float *>(bytes);
                for (size_t i = 0; i < count; ++i) {
                    const float left = f[kRecordChannels * i];
                    const float right = f[kRecordChannels * i + 1];
                    self->samples_.push_back(std::abs(right) > std::abs(left) ? right : left);
                }
            } else {
                self->samples_.insert(self->samples_.end(), count, 0.0f);  // a hole
            }
            self->pieces_.push_back({now, qsizetype(self->samples_.size())});
            pa_stream_drop(stream);
        }
    }

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    pa_stream *stream_ = nullptr;
    mutable QMutex mutex_;
    std::vector<float> samples_;
    std::vector<Piece> pieces_;
};

// Keeps every core busy while it lives.
class CpuLoad {
public:
    CpuLoad()
    {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i) {
            threads_.emplace_back([this] {
                volatile double x = 1;
                while (!stop_.load(std::memory_order_relaxed))
                    x = x * 1.0000001 + 1e-9;
            });
        }
    }
    ~CpuLoad()
    {
        stop_ = true;
        for (std::thread &t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Notes the steady time of every sounding note-on that goes out.
class TimedOut final : public MidiOut {
public:
    explicit TimedOut(MidiOut &inner) : inner_(inner) {}
    std::string name() const override { return inner_.name(); }
    int outputCount() override { return inner_.outputCount(); }
    MidiHandle openDefault() override { return inner_.openDefault(); }
    bool sendShort(MidiHandle handle, quint32 message) override
    {
        const qint64 now = nowNs();
        const bool sent = inner_.sendShort(handle, message);
        if ((message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) > 0)
            noteOns.push_back(now);
        return sent;
    }
    void close(MidiHandle handle) override { inner_.close(handle); }

    std::vector<qint64> noteOns;

private:
    MidiOut &inner_;
};

void PlayFourBars(Module1 &sound)
{
    for (const PhraseStep &step : kPhrase) {
        switch (step.kind) {
            case PhraseStep::Kind::FixedNote:
                sound.PlayNote(kA4, stepMs(step, kQuarterMs));
                break;
            case PhraseStep::Kind::SlotNote:
                sound.PlayNote(kSlotOffsets.at(size_t(step.slot) % kSlotOffsets.size()),
                               stepMs(step, kQuarterMs));
                break;
            case PhraseStep::Kind::Rest:
                sound.PlayRest(0, stepMs(step, kQuarterMs));
                break;
        }
    }
}

struct RunResult {
    int gaps = 0;
    double longestGapMs = 0;
    QList<double> onsetsMs;      // every phrase's first note
    QList<double> restOnsetsMs;  // those after a rest long enough to stop the stream
    int phrases = 0;
    int gappedPhrases = 0;  // phrases with a gap
};

// When the first sound after noteOnNs is heard in x, whose sample 0 played
// at startNs, in ms after the note-on; NaN if the kQuietBeforeMs before the
// note-on were not silent or nothing is heard. A sound that comes as soon as
// the sink can play it may be dated up to kTimeBaseMs before its note-on (see
// MonitorRecorder::take); it is looked for from there, and its figure may
// then be that much below 0.
double OnsetMs(const std::vector<float> &x, double startNs, double noteOnNs)
{
    const auto noteOnAt = qsizetype(std::floor((noteOnNs - startNs) / 1e9 * kRate));
    const qsizetype first =
        std::max<qsizetype>(0, noteOnAt - kTimeBaseMs * qsizetype(kRate) / 1000);
    bool quiet = noteOnAt >= 0;
    for (qsizetype i = std::max<qsizetype>(0, first - kQuietBeforeMs * qsizetype(kRate) / 1000);
         i < first; ++i)
        quiet = quiet && std::abs(x[size_t(i)]) < kFirstSound / 2;
    for (qsizetype i = first; quiet && i < qsizetype(x.size()); ++i) {
        if (std::abs(x[size_t(i)]) > kFirstSound)
            return (startNs + double(i) * 1e9 / kRate - noteOnNs) / 1e6;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

int CountGaps(const std::vector<float> &x, double *longestMs)
{
    auto loudNear = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = std::max<qsizetype>(0, from);
             i < std::min<qsizetype>(to, qsizetype(x.size())); ++i) {
            if (std::abs(x[size_t(i)]) >= kLoud)
                return true;
        }
        return false;
    };
    int gaps = 0;
    qsizetype run = 0;
    for (qsizetype i = 0; i <= qsizetype(x.size()); ++i) {
        if (i < qsizetype(x.size()) && x[size_t(i)] == 0.0f) {
            ++run;
            continue;
        }
        if (run >= kMinGapSamples && loudNear(i - run - kAroundSamples, i - run) &&
            loudNear(i, i + kAroundSamples)) {
            ++gaps;
            *longestMs = std::max(*longestMs, double(run) / kRate * 1000);
        }
        run = 0;
    }
    return gaps;
}

// Plays one phrase after pauseMs of silence and adds what was heard to result.
void PlayOnePhrase(Module1 &sound, TimedOut &out, MonitorRecorder &recorder, int pauseMs,
                   bool afterRest, RunResult &result, QTextStream &os, const QString &label)
{
    sound.WaitMs(pauseMs);
    const qsizetype from = recorder.size();
    const size_t firstNote = out.noteOns.size();
    PlayFourBars(sound);
    sound.WaitMs(kReleaseMs);
    const auto [x, startNs] = recorder.take(from, recorder.size());
    double longest = 0;
    const int gaps = CountGaps(x, &longest);
    result.gaps += gaps;
    result.gappedPhrases += gaps > 0 ? 1 : 0;
    result.longestGapMs = std::max(result.longestGapMs, longest);

    // The phrase's first note starts from silence: its first sound is plain.
    const double onsetMs = firstNote < out.noteOns.size()
                               ? OnsetMs(x, startNs, double(out.noteOns[firstNote]))
                               : std::numeric_limits<double>::quiet_NaN();
    if (!std::isnan(onsetMs)) {
        result.onsetsMs.append(onsetMs);
        if (afterRest)
            result.restOnsetsMs.append(onsetMs);
    }
    ++result.phrases;
    os << label
       << QString::asprintf(
              " phrase %d: %d gap(s), longest %.2f ms; first note heard %.2f ms after its "
              "note-on\n",
              result.phrases, gaps, longest, onsetMs);
    os.flush();
}

RunResult PlayPhrases(Module1 &sound, TimedOut &out, MonitorRecorder &recorder, int phrases,
                      QTextStream &os, const char *label)
{
    RunResult result;
    for (int p = 0; p < phrases; ++p) {
        const bool afterRest = p % kRestingEvery == kRestingEvery - 1;
        PlayOnePhrase(sound, out, recorder, afterRest ? kRestingPauseMs : kPauseMs, afterRest,
                      result, os, QString::fromLatin1(label));
    }
    return result;
}

// One way of playing the built-in synthesizer, for --candidates.
struct Candidate {
    enum class Kind { OwnPulseStream, Alsa, OwnPipeWireStream };
    QString name;
    Kind kind;
    int periodFrames;
    int periods;
    QString alsaDevice;
    RunResult results[2];  // idle, loaded
    QString refused;       // why it could not play, if it could not
};

std::unique_ptr<MidiOut> MakeCandidateOutput(const Candidate &c,
                                             const FluidSynthEngine::Options &base)
{
    FluidSynthEngine::Options options = base;
    options.periodSize = c.periodFrames;
    switch (c.kind) {
        case Candidate::Kind::OwnPulseStream:
            options.audioDrivers = {QString::fromLatin1(FluidSynthEngine::kPulseStream)};
            options.streamPeriodFrames = c.periodFrames;
            options.streamPeriods = c.periods;
            options.streamMaxPeriods = std::max(options.streamMaxPeriods, c.periods);
            return std::make_unique<FluidSynthOutput>(options);
        case Candidate::Kind::Alsa:
            options.audioDrivers = {QStringLiteral("alsa")};
            options.periods = c.periods;
            options.alsaDevice = c.alsaDevice;
            return std::make_unique<FluidSynthOutput>(options);
        case Candidate::Kind::OwnPipeWireStream:
#ifdef ONKAI_BENCH_PIPEWIRE
            return std::make_unique<bench::PipeWireOut>(options, c.periodFrames);
#else
            return nullptr;
#endif
    }
    return nullptr;
}

QString CandidateError(MidiOut &out)
{
    if (auto *synth = dynamic_cast<FluidSynthOutput *>(&out))
        return synth->lastError();
#ifdef ONKAI_BENCH_PIPEWIRE
    if (auto *pw = dynamic_cast<bench::PipeWireOut *>(&out))
        return pw->lastError();
#endif
    return QStringLiteral("not built in");
}

// Every candidate in turn, one block of kRestingEvery phrases each, idle and
// loaded blocks alternating, a different candidate first in each round. A
// block starts a fresh output, plays a phrase that is not counted (the sink's
// latency and the time base settle), rests long enough for a stream to stop,
// then plays its phrases: the first after that rest, the others after the
// usual pause. Only one candidate's output lives at a time, so that none sets
// the sink's latency for another.
int CompareCandidates(MonitorRecorder &recorder, const FluidSynthEngine::Options &base,
                      std::vector<Candidate> &candidates, int rounds, QTextStream &os)
{
    SteadyTickClock clock;
    QtEventPump pump;
    for (int round = 0; round < rounds; ++round) {
        for (int loadedRun = 0; loadedRun < 2; ++loadedRun) {
            for (size_t k = 0; k < candidates.size(); ++k) {
                Candidate &c = candidates[(k + size_t(round)) % candidates.size()];
                if (!c.refused.isEmpty())
                    continue;
                std::unique_ptr<MidiOut> output = MakeCandidateOutput(c, base);
                if (!output) {
                    c.refused = QStringLiteral("not built in");
                    continue;
                }
                TimedOut out(*output);
                Module1 sound(out, clock, pump);
                if (sound.countOutputs() == 0 || !sound.openDefault()) {
                    c.refused = CandidateError(*output);
                    os << "bench_sound: " << c.name << " refused: " << c.refused << Qt::endl;
                    continue;
                }
                RunResult warmUp;
                PlayOnePhrase(sound, out, recorder, kPauseMs, false, warmUp, os,
                              c.name + QStringLiteral(" warm-up"));
                std::unique_ptr<CpuLoad> load(loadedRun ? new CpuLoad : nullptr);
                const QString label =
                    c.name + (loadedRun ? QStringLiteral(" loaded") : QStringLiteral(" idle"));
                for (int p = 0; p < kRestingEvery; ++p) {
                    PlayOnePhrase(sound, out, recorder, p == 0 ? kRestingPauseMs : kPauseMs, p == 0,
                                  c.results[loadedRun], os, label);
                }
                load.reset();
                sound.closeOutput();
            }
        }
    }
    os << "candidate           onset p50   p95  after rest p50  gapped idle  gapped loaded\n";
    QString line = QStringLiteral("candidates rounds=%1").arg(rounds);
    for (const Candidate &c : candidates) {
        const QList<double> onsets = c.results[0].onsetsMs + c.results[1].onsetsMs;
        const QList<double> rest = c.results[0].restOnsetsMs + c.results[1].restOnsetsMs;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double p50 = onsets.isEmpty() ? nan : bench::Quantile(onsets, 0.5);
        const double p95 = onsets.isEmpty() ? nan : bench::Quantile(onsets, 0.95);
        const double restP50 = rest.isEmpty() ? nan : bench::Quantile(rest, 0.5);
        if (!c.refused.isEmpty() && c.results[0].phrases == 0)
            os << QString::asprintf("%-18s refused: %s\n", qPrintable(c.name),
                                    qPrintable(c.refused));
        else
            os << QString::asprintf("%-18s %10.2f %5.2f %15.2f %8d/%-3d %10d/%-3d\n",
                                    qPrintable(c.name), p50, p95, restP50,
                                    c.results[0].gappedPhrases, c.results[0].phrases,
                                    c.results[1].gappedPhrases, c.results[1].phrases);
        QString key = c.name;
        key.replace(QLatin1Char('-'), QLatin1Char('_'));
        line += QStringLiteral(
                    " %1_onset_p50_ms=%2 %1_onset_p95_ms=%3 %1_rest_p50_ms=%4 "
                    "%1_gapped_idle=%5 %1_gapped_loaded=%6 %1_phrases=%7")
                    .arg(key)
                    .arg(p50, 0, 'f', 2)
                    .arg(p95, 0, 'f', 2)
                    .arg(restP50, 0, 'f', 2)
                    .arg(c.results[0].gappedPhrases)
                    .arg(c.results[1].gappedPhrases)
                    .arg(c.results[0].phrases);
    }
    os << line << Qt::endl;
    return 0;
}

// One way for the own stream to start again after a rest.
struct ResumeCandidate {
    ResumeCandidate(const char *n, PulseStream::Resume r, int p, double a = 8)
        : name(n), resume(r), periods(p), advanceMs(a)
    {
    }

    const char *name;
    PulseStream::Resume resume;
    int periods;
    double advanceMs;  // with OverBuffered
    std::unique_ptr<FluidSynthOutput> output;
    MidiHandle handle = 0;
    QList<double> onsetsMs[2];  // idle, loaded
    int gaps[2] = {0, 0};
};

// Waits until every candidate is silent and the stream of `next` is corked.
bool WaitForRest(const std::vector<ResumeCandidate> &candidates, const ResumeCandidate &next)
{
    constexpr int kPollMs = 10;
    constexpr int kLimitMs = 5000;
    constexpr int kTailMs = 50;  // what the last voice left in the buffers
    for (int waited = 0; waited < kLimitMs; waited += kPollMs) {
        bool silent = next.output->engine()->stream()->corked();
        for (const ResumeCandidate &c : candidates)
            silent = silent && c.output->engine()->activeVoices() == 0;
        if (silent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kTailMs));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return false;
}

int CompareResume(MonitorRecorder &recorder, const FluidSynthEngine::Options &base, int rounds,
                  QTextStream &os)
{
    constexpr int kNoteMs = 300;
    using Resume = PulseStream::Resume;
    std::vector<ResumeCandidate> candidates;
    candidates.emplace_back("after-buffered", Resume::AfterBuffered, 3);
    candidates.emplace_back("over-buffered", Resume::OverBuffered, 3, 8);
    candidates.emplace_back("over-2-periods", Resume::OverBuffered, 3, 10.67);
    candidates.emplace_back("over-all", Resume::OverBuffered, 3, 16);
    candidates.emplace_back("first-period", Resume::FirstPeriod, 3);
    candidates.emplace_back("short-2", Resume::AfterBuffered, 2);
    candidates.emplace_back("short-1", Resume::AfterBuffered, 1);
    for (ResumeCandidate &c : candidates) {
        FluidSynthEngine::Options options = base;
        options.streamResume = c.resume;
        options.streamPeriods = c.periods;
        options.streamResumeAdvanceMs = c.advanceMs;
        c.output = std::make_unique<FluidSynthOutput>(options);
        if (c.output->outputCount() == 0 || !(c.handle = c.output->openDefault()) ||
            !c.output->engine()->stream()) {
            os << "bench_sound: no own stream: " << c.output->lastError() << Qt::endl;
            return 1;
        }
    }
    for (int loadedRun = 0; loadedRun < 2; ++loadedRun) {
        std::unique_ptr<CpuLoad> load(loadedRun ? new CpuLoad : nullptr);
        for (int round = 0; round < rounds; ++round) {
            // A different candidate goes first in each round.
            for (size_t k = 0; k < candidates.size(); ++k) {
                ResumeCandidate &c = candidates[(k + size_t(round)) % candidates.size()];
                if (!WaitForRest(candidates, c)) {
                    os << "bench_sound: " << c.name << " did not come to rest" << Qt::endl;
                    return 1;
                }
                const qsizetype from = recorder.size();
                std::this_thread::sleep_for(std::chrono::milliseconds(2 * kQuietBeforeMs));
                const double noteOnNs = double(nowNs());
                c.output->sendShort(c.handle, soundingMessage(kA4));
                std::this_thread::sleep_for(std::chrono::milliseconds(kNoteMs));
                c.output->sendShort(c.handle, silencingMessage(kA4));
                std::this_thread::sleep_for(std::chrono::milliseconds(kReleaseMs));
                const auto [x, startNs] = recorder.take(from, recorder.size());
                double longest = 0;
                const int gaps = CountGaps(x, &longest);
                const double onsetMs = OnsetMs(x, startNs, noteOnNs);
                c.gaps[loadedRun] += gaps;
                if (!std::isnan(onsetMs))
                    c.onsetsMs[loadedRun].append(onsetMs);
                os << QString::asprintf(
                    "%s round %d %s: heard %.2f ms after its note-on, %d gap(s)\n",
                    loadedRun ? "loaded" : "idle", round + 1, c.name, onsetMs, gaps);
                os.flush();
            }
        }
    }
    os << "candidate        periods  idle p50  loaded p50  loaded max  gaps  underruns  periods at "
          "end\n";
    QString line = QStringLiteral("resume rounds=%1").arg(rounds);
    for (ResumeCandidate &c : candidates) {
        const PulseStream &stream = *c.output->engine()->stream();
        os << QString::asprintf("%-16s %7d  %8.2f  %10.2f  %10.2f  %4d  %9d  %d\n", c.name,
                                c.periods, bench::Quantile(c.onsetsMs[0], 0.5),
                                bench::Quantile(c.onsetsMs[1], 0.5),
                                bench::Quantile(c.onsetsMs[1], 1.0), c.gaps[0] + c.gaps[1],
                                stream.underruns(), stream.periods());
        QString key = QString::fromLatin1(c.name).replace(QLatin1Char('-'), QLatin1Char('_'));
        line += QStringLiteral(" %1_idle_p50_ms=%2 %1_loaded_p50_ms=%3 %1_gaps=%4")
                    .arg(key)
                    .arg(bench::Quantile(c.onsetsMs[0], 0.5), 0, 'f', 2)
                    .arg(bench::Quantile(c.onsetsMs[1], 0.5), 0, 'f', 2)
                    .arg(c.gaps[0] + c.gaps[1]);
    }
    os << line << Qt::endl;
    for (ResumeCandidate &c : candidates)
        c.output->close(c.handle);
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption phrasesOption(QStringLiteral("phrases"),
                                           QStringLiteral("phrases per run"), QStringLiteral("N"),
                                           QStringLiteral("20"));
    const QCommandLineOption driverOption(QStringLiteral("driver"), QStringLiteral("audio driver"),
                                          QStringLiteral("NAME"),
                                          QString::fromLatin1(FluidSynthEngine::kPulseStream));
    const QCommandLineOption periodOption(
        QStringLiteral("period"), QStringLiteral("period in frames (the engine's own unless set)"),
        QStringLiteral("FRAMES"));
    const QCommandLineOption noLoadOption(QStringLiteral("no-load"),
                                          QStringLiteral("skip the loaded run"));
    const QCommandLineOption allSamplesOption(QStringLiteral("all-samples"),
                                              QStringLiteral("load the whole soundfont up front"));
    const QCommandLineOption periodsOption(
        QStringLiteral("periods"), QStringLiteral("the own stream's target, in periods"),
        QStringLiteral("N"), QString::number(FluidSynthEngine::Options{}.streamPeriods));
    const QCommandLineOption maxPeriodsOption(
        QStringLiteral("max-periods"),
        QStringLiteral("the longest the own stream grows to after dropouts, in periods"),
        QStringLiteral("N"), QString::number(FluidSynthEngine::Options{}.streamMaxPeriods));
    const QCommandLineOption serverOption(QStringLiteral("server"),
                                          QStringLiteral("a running server to play on"),
                                          QStringLiteral("ADDRESS"));
    const QCommandLineOption monitorOption(QStringLiteral("monitor"),
                                           QStringLiteral("the source to record there"),
                                           QStringLiteral("SOURCE"));
    const QCommandLineOption compareOption(
        QStringLiteral("compare-resume"),
        QStringLiteral("compare the ways the own stream starts after a rest, ROUNDS trials each"),
        QStringLiteral("ROUNDS"));
    const QCommandLineOption resumeOption(
        QStringLiteral("resume"), QStringLiteral("how the own stream starts again after a rest"),
        QStringLiteral("WAY"), QStringLiteral("over-buffered"));
    const QCommandLineOption candidatesOption(
        QStringLiteral("candidates"),
        QStringLiteral(
            "compare the ways of playing, ROUNDS blocks of phrases each, idle and loaded"),
        QStringLiteral("ROUNDS"));
    const QCommandLineOption onlyOption(QStringLiteral("only"),
                                        QStringLiteral("with --candidates: just these, by name"),
                                        QStringLiteral("NAMES"));
    const QCommandLineOption pipewireOption(
        QStringLiteral("pipewire"),
        QStringLiteral("with --candidates: the server is PipeWire's; add its own stream and ALSA "
                       "plugin"));
    parser.addOptions({phrasesOption, driverOption, periodOption, periodsOption, maxPeriodsOption,
                       noLoadOption, allSamplesOption, serverOption, monitorOption, compareOption,
                       resumeOption, candidatesOption, onlyOption, pipewireOption});
    parser.process(app);
    const int phrases = parser.value(phrasesOption).toInt();
    QTextStream os(stdout);

    test::PrivatePulse pulse(kRecordChannels);
    QString error;
    QString monitor = parser.value(monitorOption);
    if (parser.isSet(serverOption)) {
        qputenv("PULSE_SERVER", parser.value(serverOption).toLocal8Bit());
    } else {
        if (!pulse.start(&error)) {
            os << "bench_sound: " << error << Qt::endl;
            return 1;
        }
        const QProcessEnvironment env = pulse.clientEnvironment();
        for (const QString &name :
             {QStringLiteral("PULSE_SERVER"), QStringLiteral("PULSE_CLIENTCONFIG")})
            qputenv(name.toLatin1().constData(), env.value(name).toLocal8Bit());
        monitor = pulse.monitor();
    }

    MonitorRecorder recorder;
    if (!recorder.start(monitor, &error)) {
        os << "bench_sound: " << error << Qt::endl;
        return 1;
    }
    FluidSynthEngine::Options options = FluidSynthOutput::defaultOptions();
    options.audioDrivers = {parser.value(driverOption)};
    if (parser.isSet(periodOption)) {
        options.periodSize = parser.value(periodOption).toInt();
        options.streamPeriodFrames = options.periodSize;
    }
    options.dynamicSamples = !parser.isSet(allSamplesOption);
    options.streamPeriods = parser.value(periodsOption).toInt();
    options.streamMaxPeriods =
        std::max(options.streamPeriods, parser.value(maxPeriodsOption).toInt());
    const QString resume = parser.value(resumeOption);
    const QStringList ways{QStringLiteral("after-buffered"), QStringLiteral("over-buffered"),
                           QStringLiteral("first-period")};
    if (!ways.contains(resume)) {
        os << "bench_sound: --resume takes one of " << ways.join(QStringLiteral(", ")) << Qt::endl;
        return 2;
    }
    constexpr PulseStream::Resume kWays[] = {PulseStream::Resume::AfterBuffered,
                                             PulseStream::Resume::OverBuffered,
                                             PulseStream::Resume::FirstPeriod};
    options.streamResume = kWays[ways.indexOf(resume)];
    if (parser.isSet(compareOption))
        return CompareResume(recorder, options, parser.value(compareOption).toInt(), os);
    if (parser.isSet(candidatesOption)) {
        using Kind = Candidate::Kind;
        std::vector<Candidate> all{
            {QStringLiteral("stream-3x256"), Kind::OwnPulseStream, 256, 3, {}, {}, {}},
            {QStringLiteral("stream-2x256"), Kind::OwnPulseStream, 256, 2, {}, {}, {}},
            {QStringLiteral("stream-3x128"), Kind::OwnPulseStream, 128, 3, {}, {}, {}},
            {QStringLiteral("alsa-pulse-2x256"),
             Kind::Alsa,
             256,
             2,
             QStringLiteral("pulse"),
             {},
             {}},
        };
        if (parser.isSet(pipewireOption)) {
            all.push_back({QStringLiteral("alsa-pipewire-2x256"),
                           Kind::Alsa,
                           256,
                           2,
                           QStringLiteral("pipewire"),
                           {},
                           {}});
            all.push_back(
                {QStringLiteral("pw-stream-128"), Kind::OwnPipeWireStream, 128, 1, {}, {}, {}});
            all.push_back(
                {QStringLiteral("pw-stream-256"), Kind::OwnPipeWireStream, 256, 1, {}, {}, {}});
        }
        const QStringList only =
            parser.value(onlyOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
        std::vector<Candidate> chosen;
        for (Candidate &c : all) {
            if (only.isEmpty() || only.contains(c.name))
                chosen.push_back(std::move(c));
        }
        return CompareCandidates(recorder, options, chosen, parser.value(candidatesOption).toInt(),
                                 os);
    }
    FluidSynthOutput synth(options);
    TimedOut out(synth);
    SteadyTickClock clock;
    QtEventPump pump;
    Module1 sound(out, clock, pump);
    if (sound.countOutputs() == 0 || !sound.openDefault()) {
        os << "bench_sound: no sound: " << synth.lastError() << Qt::endl;
        return 1;
    }
    const PulseStream *ownStream = synth.engine()->stream();
    os << "driver " << synth.engine()->audioDriver() << ", period "
       << (ownStream ? ownStream->periodFrames() : options.periodSize) << " frames, "
       << options.streamPeriods << " to " << options.streamMaxPeriods << " period(s) (own stream), "
       << phrases << " phrase(s) per run\n";
    if (ownStream)
        os << "own stream starts again after a rest: " << resume << "\n";

    // The first phrase settles the sink's latency and the recording's time
    // base; it is not counted.
    PlayPhrases(sound, out, recorder, 1, os, "warm-up");
    const RunResult idle = PlayPhrases(sound, out, recorder, phrases, os, "idle");
    RunResult loaded;
    if (!parser.isSet(noLoadOption)) {
        CpuLoad load;
        loaded = PlayPhrases(sound, out, recorder, phrases, os, "loaded");
    }

    // Each instrument's loudest at the sink, on an idle machine.
    QString levels;
    double loudestDbfs = -std::numeric_limits<double>::infinity();
    double quietestDbfs = std::numeric_limits<double>::infinity();
    for (const Instrument &instrument : kInstruments) {
        const qsizetype from = recorder.size();
        test::level::PlayProbe(sound, instrument.id);
        const std::vector<float> x = recorder.take(from, recorder.size()).first;
        const double peak = test::level::PeakDbfs(x, 0, x.size());
        os << QString::asprintf("level %s: peak %.2f dBFS\n", instrument.name, peak);
        os.flush();
        levels += QString::asprintf(" peak_dbfs_%s=%.2f", instrument.name, peak);
        loudestDbfs = std::max(loudestDbfs, peak);
        quietestDbfs = std::min(quietestDbfs, peak);
    }
    const long clipped = test::level::ClippedSamples(recorder.take(0, recorder.size()).first);
    os << "samples at full scale over the whole recording: " << clipped << "\n";

    // At rest: no note for well over a second, nothing recording.
    recorder.stop();
    sound.WaitMs(kRestingPauseMs);
    const double cpuStart = bench::CpuSeconds();
    const qint64 restStart = nowNs();
    sound.WaitMs(kIdleMeasureMs);
    const double idleCpuPct =
        100.0 * (bench::CpuSeconds() - cpuStart) / (double(nowNs() - restStart) / 1e9);

    const QList<double> onsets = idle.onsetsMs + loaded.onsetsMs;
    const QList<double> restOnsets = idle.restOnsetsMs + loaded.restOnsetsMs;
    if (const PulseStream *stream = synth.engine()->stream())
        os << "own stream: " << stream->underruns() << " underrun(s) reported by the server, "
           << stream->periods() << " period(s) of " << stream->periodFrames()
           << " frames at the end\n";
    os << QString::asprintf("gaps: idle %d (longest %.2f ms), loaded %d (longest %.2f ms)\n",
                            idle.gaps, idle.longestGapMs, loaded.gaps, loaded.longestGapMs);
    os << QString::asprintf(
        "onset: idle median %.2f max %.2f ms; loaded median %.2f max %.2f ms\n",
        bench::Quantile(idle.onsetsMs, 0.5), bench::Quantile(idle.onsetsMs, 1.0),
        bench::Quantile(loaded.onsetsMs, 0.5), bench::Quantile(loaded.onsetsMs, 1.0));
    // NaN when no phrase after a rest could be timed, rather than a figure.
    const double restOnsetP50 = restOnsets.isEmpty() ? std::numeric_limits<double>::quiet_NaN()
                                                     : bench::Quantile(restOnsets, 0.5);
    os << QString::asprintf("onset after a rest: %lld phrase(s), median %.2f max %.2f ms\n",
                            qlonglong(restOnsets.size()), restOnsetP50,
                            bench::Quantile(restOnsets, 1.0));
    os << QString::asprintf(
        "sound gaps_idle=%d gaps_loaded=%d phrases=%d onset_p50_ms=%.2f onset_max_ms=%.2f "
        "onset_after_rest_p50_ms=%.2f idle_cpu_pct=%.2f%s peak_dbfs_max=%.2f peak_dbfs_min=%.2f "
        "clipped_samples=%ld\n",
        idle.gaps, loaded.gaps, idle.phrases, bench::Quantile(onsets, 0.5),
        bench::Quantile(onsets, 1.0), restOnsetP50, idleCpuPct, qPrintable(levels), loudestDbfs,
        quietestDbfs, clipped);
    sound.closeOutput();
    return 0;
}
