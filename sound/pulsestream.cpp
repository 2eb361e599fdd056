// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "pulsestream.h"

#include "pulselibrary.h"
#include "soundlog.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace onkai {

namespace {

// Plays rendered stereo floats on a PulseAudio server from libpulse's own loop thread. open()
// starts that thread, calls connect() and waits; from there callbacks carry control: a ready
// context leads to startStream(), a ready stream to State::Playing, and write requests then lead
// to write(), which renders straight into the library's buffer. A lost server goes through
// serverLost() and a timer to onRetry(), which tears down and connects afresh. wake() reaches the
// loop thread through an event counter, so its caller needs no lock. The loop's lock guards the
// plain fields; the atomic ones can be read from other threads.
constexpr int kChannels = 2;
constexpr size_t kFrameBytes = kChannels * sizeof(float);
// A block whose every sample stays below this (-80 dBFS) counts as silent.
constexpr float kQuiet = 1e-4f;
// Priority asked for the stream's thread, low among real-time threads: the
// audio server's own run at 5 to 20.
constexpr int kRealtimePriority = 10;
// Pause between open()'s looks at state_ while the first connection is being made.
constexpr int kStartPollMs = 2;

// The library's functions; loaded once Open() has succeeded in loading them.
const PulseLibrary &pulse()
{
    return *PulseLibrary::get(nullptr);
}

void unref(pa_operation *operation)
{
    // libpulse returns a null operation when a request could not be issued, and its unref does not
    // accept null.
    if (operation)
        pulse().pa_operation_unref(operation);
}

// Renders in time even when every core is busy, where the system allows it;
// otherwise the thread keeps its ordinary priority.
void askForRealtime()
{
    // SCHED_RESET_ON_FORK keeps child processes from inheriting the real-time policy. The call
    // acts on the calling thread, so it has to be made from the stream's thread, as write() does.
    sched_param param{};
    param.sched_priority = kRealtimePriority;
    const int result =
        pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param);
    qCDebug(lcSound, "sound thread real-time priority %d: %s", kRealtimePriority,
            result == 0 ? "granted" : "refused");
}

}  // namespace

PulseStream::PulseStream(const Options &options, Render render, Silent silent)
    : options_(options), render_(std::move(render)), silent_(std::move(silent))
{
    // The maximum is raised to 1 first because std::clamp needs its lower bound no greater than
    // its upper one. With maxPeriods 16, a request for 20 periods starts at 16 and one for 0
    // starts at 1.
    options_.maxPeriods = std::max(options_.maxPeriods, 1);
    periods_ = std::clamp(options_.periods, 1, options_.maxPeriods);
    periodFrames_ = std::max(options_.periodFrames, 1);
}

std::unique_ptr<PulseStream> PulseStream::open(const Options &options, Render render, Silent silent,
                                               QString *error)
{
    // This has to come first: pulse() dereferences the loaded table without a check, here and in
    // the destructor.
    if (!PulseLibrary::get(error))
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<PulseStream> stream(
        new PulseStream(options, std::move(render), std::move(silent)));
    // Non-blocking, so that neither the write in wake() nor the read in onWake() can stall its
    // thread.
    stream->wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    stream->loop_ = pulse().pa_threaded_mainloop_new();
    if (stream->wakeFd_ < 0 || !stream->loop_) {
        *error = QStringLiteral("could not set up the PulseAudio stream");
        return nullptr;
    }
    pulse().pa_threaded_mainloop_set_name(stream->loop_, "onkai-sound");
    stream->api_ = pulse().pa_threaded_mainloop_get_api(stream->loop_);

    // Held from before the thread starts until the polling below, so that no callback runs while
    // the wake event and the context are still being set up.
    pulse().pa_threaded_mainloop_lock(stream->loop_);
    if (pulse().pa_threaded_mainloop_start(stream->loop_) < 0) {
        // The destructor runs on return and stops the loop, which must not be done while holding
        // its lock.
        pulse().pa_threaded_mainloop_unlock(stream->loop_);
        *error = QStringLiteral("could not start the PulseAudio thread");
        return nullptr;
    }
    PulseStream *self = stream.get();
    stream->wakeEvent_ = stream->api_->io_new(
        stream->api_, stream->wakeFd_, PA_IO_EVENT_INPUT,
        [](pa_mainloop_api *, pa_io_event *, int, pa_io_event_flags_t, void *data) {
            static_cast<PulseStream *>(data)->onWake();
        },
        self);
    stream->connect();
    const QDeadlineTimer deadline(options.connectTimeoutMs);
    // The lock is given up during each sleep, since the loop thread needs it to run the callbacks
    // that move state_ on. It is held again whenever the condition is tested, and after the loop,
    // so error_ can be read below.
    while (stream->state_.load() == State::Connecting && !deadline.hasExpired()) {
        pulse().pa_threaded_mainloop_unlock(stream->loop_);
        QThread::msleep(kStartPollMs);
        pulse().pa_threaded_mainloop_lock(stream->loop_);
    }
    const State reached = stream->state_.load();
    // Corked counts as success too: with a short idleCorkMs a silent stream can be playing and
    // corked again between two polls.
    if (reached != State::Playing && reached != State::Corked) {
        *error = reached == State::Connecting
                     ? QStringLiteral("the PulseAudio server did not answer within %1 ms")
                           .arg(options.connectTimeoutMs)
                     : QStringLiteral("PulseAudio: ") + stream->error_;
        pulse().pa_threaded_mainloop_unlock(stream->loop_);
        return nullptr;  // the destructor tears down what was made
    }
    pulse().pa_threaded_mainloop_unlock(stream->loop_);
    return stream;
}

PulseStream::~PulseStream()
{
    if (loop_) {
        // Events, stream and context are released under the lock while the loop still exists. The
        // lock must then be dropped before stopping, because stopping waits for a thread that may
        // itself be waiting for the lock. The descriptor is closed last, once no loop polls it.
        pulse().pa_threaded_mainloop_lock(loop_);
        if (wakeEvent_)
            api_->io_free(wakeEvent_);
        wakeEvent_ = nullptr;
        if (retryEvent_)
            api_->time_free(retryEvent_);
        retryEvent_ = nullptr;
        tearDown();
        pulse().pa_threaded_mainloop_unlock(loop_);
        pulse().pa_threaded_mainloop_stop(loop_);
        pulse().pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void PulseStream::wake()
{
    // The counter adds up, so several calls before the loop thread gets to run end in a single
    // onWake().
    const uint64_t one = 1;
    // A full counter (never reached) would only mean a wake-up is pending.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void PulseStream::connect()
{
    context_ = pulse().pa_context_new(api_, options_.clientName.toUtf8().constData());
    if (!context_) {
        // Before the first success a failure is final, which ends the polling in open(); after it,
        // the same failure only sets the timer again.
        error_ = QStringLiteral("could not make a context");
        if (everConnected_)
            scheduleRetry();
        else
            state_ = State::Failed;
        return;
    }
    pulse().pa_context_set_state_callback(context_, &PulseStream::onContextState, this);
    // Once the program has played, it never starts a server of its own: it
    // waits for the desktop's to come back.
    const auto flags = everConnected_ ? PA_CONTEXT_NOAUTOSPAWN : PA_CONTEXT_NOFLAGS;
    if (pulse().pa_context_connect(context_, nullptr, flags, nullptr) < 0) {
        error_ = QString::fromUtf8(pulse().pa_strerror(pulse().pa_context_errno(context_)));
        if (everConnected_)
            scheduleRetry();
        else
            state_ = State::Failed;
    }
}

void PulseStream::tearDown()
{
    // The state callbacks are cleared before disconnecting; otherwise our own disconnect would be
    // reported as a termination and end in serverLost(). Null pointers are skipped and reset, so
    // this also suits a half-made connection or a second call.
    if (stream_) {
        pulse().pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pulse().pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pulse().pa_stream_disconnect(stream_);
        pulse().pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pulse().pa_context_set_state_callback(context_, nullptr, nullptr);
        pulse().pa_context_disconnect(context_);
        pulse().pa_context_unref(context_);
        context_ = nullptr;
    }
}

void PulseStream::serverLost()
{
    if (!everConnected_) {
        state_ = State::Failed;
        return;
    }
    // The stream and its context can both report the same loss; the first report sets Lost and the
    // second stops here.
    if (state_.load() == State::Lost)
        return;
    state_ = State::Lost;
    if (!lostSaid_) {
        std::fprintf(stderr,
                     "onkai: lost the PulseAudio server (%s); the sound comes back when it does\n",
                     qPrintable(error_));
        std::fflush(stderr);
        lostSaid_ = true;
    }
    scheduleRetry();
}

void PulseStream::scheduleRetry()
{
    // Set here as well as in serverLost(), because connect() calls this directly while the state
    // is still Connecting.
    state_ = State::Lost;
    timeval when{};
    pulse().pa_timeval_add(pulse().pa_gettimeofday(&when),
                           pa_usec_t(options_.retryMs) * PA_USEC_PER_MSEC);
    // One timer event serves the stream's whole life: it is made on the first loss and set again
    // afterwards, so a second call moves the pending attempt instead of adding another.
    if (retryEvent_)
        api_->time_restart(retryEvent_, &when);
    else
        retryEvent_ = api_->time_new(api_, &when, &PulseStream::onRetry, this);
}

void PulseStream::onRetry(pa_mainloop_api *, pa_time_event *, const timeval *, void *data)
{
    auto *self = static_cast<PulseStream *>(data);
    // The old context and stream are dropped here, outside their own callbacks.
    self->tearDown();
    qCDebug(lcSound, "trying to reach the PulseAudio server again");
    // Leaving Lost matters: serverLost() returns early in that state, so a failure of this attempt
    // would otherwise schedule no further one.
    self->state_ = State::Connecting;
    self->connect();
}

void PulseStream::onContextState(pa_context *context, void *data)
{
    auto *self = static_cast<PulseStream *>(data);
    switch (pulse().pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            self->startStream();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->error_ =
                QString::fromUtf8(pulse().pa_strerror(pulse().pa_context_errno(context)));
            self->serverLost();
            break;
        default:
            break;
    }
}

void PulseStream::startStream()
{
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, uint32_t(std::lround(options_.sampleRate)),
                                kChannels};
    pa_proplist *properties = pulse().pa_proplist_new();
    pulse().pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    stream_ = pulse().pa_stream_new_with_proplist(context_, "onkai", &format, nullptr, properties);
    // The stream keeps its own copy of the properties.
    pulse().pa_proplist_free(properties);
    if (!stream_) {
        error_ = QString::fromUtf8(pulse().pa_strerror(pulse().pa_context_errno(context_)));
        serverLost();
        return;
    }
    // Callbacks are set before connecting so that no state change or request is missed.
    pulse().pa_stream_set_state_callback(stream_, &PulseStream::onStreamState, this);
    pulse().pa_stream_set_write_callback(stream_, &PulseStream::onWriteRequest, this);
    pulse().pa_stream_set_underflow_callback(stream_, &PulseStream::onUnderflow, this);
    const pa_buffer_attr attr = bufferAttr();
    if (pulse().pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY,
                                           nullptr, nullptr) < 0) {
        error_ = QString::fromUtf8(pulse().pa_strerror(pulse().pa_context_errno(context_)));
        serverLost();
    }
}

// With 128 frames of 8 bytes and 3 periods, minreq and prebuf are 1024 bytes and tlength is 3072:
// 384 frames, or 8 ms at 48 kHz. A prebuffer of one period lets playback start before the whole
// target is filled. The value -1 leaves maxlength to the server; fragsize concerns recording only.
pa_buffer_attr PulseStream::bufferAttr() const
{
    const auto period = uint32_t(size_t(periodFrames_.load()) * kFrameBytes);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = period * uint32_t(periods_.load());
    attr.prebuf = period;
    attr.minreq = period;
    attr.fragsize = uint32_t(-1);
    return attr;
}

void PulseStream::onUnderflow(pa_stream *stream, void *data)
{
    auto *self = static_cast<PulseStream *>(data);
    ++self->underruns_;
    // A server that ran dry on silence (the owner busy choosing an
    // instrument, say, before its first note) was not heard: the buffer
    // keeps its length.
    const long held = long(self->periodFrames_.load()) * self->periods_.load();
    // With 3 periods of 128 frames, 384 or more silent frames in a row mean that the whole buffer
    // held silence. Otherwise the target grows, here to 4 periods or 512 frames. periods_ is not
    // reset on a reconnection, so startStream() asks for the grown length again.
    if (self->silentFrames_ >= held || self->periods_.load() >= self->options_.maxPeriods)
        return;
    ++self->periods_;
    const pa_buffer_attr attr = self->bufferAttr();
    unref(pulse().pa_stream_set_buffer_attr(stream, &attr, nullptr, nullptr));
    qCDebug(lcSound, "dropout: the stream's buffer grows to %d periods", self->periods_.load());
}

void PulseStream::takeServersPeriod(pa_stream *stream, const pa_buffer_attr &granted)
{
    // A granted minreq of 2048 bytes is 256 frames; against 128 asked for, the target becomes 3 x
    // 256 = 768 frames. A shorter or equal grant changes nothing.
    const int serversPeriod = int(granted.minreq / kFrameBytes);
    if (serversPeriod <= periodFrames_.load())
        return;
    qCInfo(lcSound,
           "the server's shortest request is %d frames, not %d: asking for %d periods of it",
           serversPeriod, periodFrames_.load(), periods_.load());
    // Stored first, because bufferAttr() computes the new request from it.
    periodFrames_ = serversPeriod;
    const pa_buffer_attr attr = bufferAttr();
    unref(pulse().pa_stream_set_buffer_attr(stream, &attr, nullptr, nullptr));
}

void PulseStream::onStreamState(pa_stream *stream, void *data)
{
    auto *self = static_cast<PulseStream *>(data);
    switch (pulse().pa_stream_get_state(stream)) {
        case PA_STREAM_READY: {
            // Read before everConnected_ is set, so that the first connection is not taken for a
            // return.
            const bool back = self->everConnected_;
            self->everConnected_ = true;
            self->silentFrames_ = 0;
            self->state_ = State::Playing;
            if (const pa_buffer_attr *attr = pulse().pa_stream_get_buffer_attr(stream)) {
                qCDebug(lcSound, "stream ready: target %u, minimum request %u, prebuffer %u bytes",
                        attr->tlength, attr->minreq, attr->prebuf);
                self->takeServersPeriod(stream, *attr);
            }
            if (back) {
                // Callbacks run one after another on this thread, so no write request can render
                // before this call has finished.
                if (self->options_.back)
                    self->options_.back();
                ++self->reconnects_;
                // Lets the next loss be announced again.
                self->lostSaid_ = false;
                qCInfo(lcSound, "the PulseAudio server is back; playing again");
            }
            break;
        }
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            self->error_ = QString::fromUtf8(pulse().pa_strerror(
                pulse().pa_context_errno(pulse().pa_stream_get_context(stream))));
            self->serverLost();
            break;
        default:
            break;
    }
}

void PulseStream::onWriteRequest(pa_stream *, size_t bytes, void *data)
{
    auto *self = static_cast<PulseStream *>(data);
    // Requests that arrive while corked are dropped; uncork() writes what is needed when sound
    // resumes.
    if (self->state_.load() == State::Playing)
        self->write(bytes, PA_SEEK_RELATIVE);
}

void PulseStream::write(size_t bytes, int seek, int64_t offset)
{
    if (!priorityTried_) {
        priorityTried_ = true;
        askForRealtime();
    }
    void *buffer = nullptr;
    // Passed in as the size wanted and changed to the room the library offers, which is then cut
    // to whole frames: 1030 bytes give 128 frames, or 1024 bytes.
    size_t length = bytes;
    if (pulse().pa_stream_begin_write(stream_, &buffer, &length) < 0 || !buffer)
        return;
    const int frames = int(length / kFrameBytes);
    length = size_t(frames) * kFrameBytes;
    auto *samples = static_cast<float *>(buffer);
    render_(samples, frames);
    pulse().pa_stream_write(stream_, buffer, length, nullptr, offset, pa_seek_mode_t(seek));

    float peak = 0;
    for (int i = 0; i < frames * kChannels; ++i)
        peak = std::max(peak, std::abs(samples[i]));
    silentFrames_ = peak < kQuiet && silent_() ? silentFrames_ + frames : 0;
    // At 48 kHz an idleCorkMs of 1000 means 48000 frames, which is 375 blocks of 128.
    if (silentFrames_ >= long(options_.idleCorkMs * options_.sampleRate / 1000))
        cork();
}

void PulseStream::cork()
{
    state_ = State::Corked;
    // What stays buffered is silence; uncork() decides what becomes of it.
    unref(pulse().pa_stream_cork(stream_, 1, nullptr, nullptr));
    qCDebug(lcSound, "silent for %d ms: stream corked", options_.idleCorkMs);
}

void PulseStream::uncork()
{
    state_ = State::Playing;
    const int periodFrames = periodFrames_.load();
    const size_t period = size_t(periodFrames) * kFrameBytes;
    switch (options_.resume) {
        case Resume::AfterBuffered: {
            // The library returns size_t(-1) on error. With no room left nothing is written here,
            // and the server asks once it has played some of the silence.
            const size_t writable = pulse().pa_stream_writable_size(stream_);
            if (writable != size_t(-1) && writable > 0)
                write(writable, PA_SEEK_RELATIVE);
            break;
        }
        case Resume::OverBuffered: {
            // From the lead on, up to the whole target: the server asks for
            // nothing more until it has played a period of it.
            const long target = long(periodFrames) * periods_.load();
            const long advance = std::lround(options_.resumeAdvanceMs * options_.sampleRate / 1000);
            // At 48 kHz an advance of 8 ms is 384 frames. A target of 3 x 128 gives lead 0, so all
            // 384 frames are replaced; a target of 512 keeps 128 frames of silence and replaces
            // the other 384. The upper bound leaves at least one period to write, even for a tiny
            // advance.
            const long lead = std::clamp(target - advance, 0L, target - periodFrames);
            write(size_t(target - lead) * kFrameBytes, PA_SEEK_RELATIVE_ON_READ,
                  int64_t(lead) * int64_t(kFrameBytes));
            break;
        }
        case Resume::FirstPeriod:
            // The server asks for the rest of the target at once.
            write(period, PA_SEEK_RELATIVE_ON_READ);
            break;
    }
    // Uncorked only after the writes above, so that the new sound is already in place when
    // playback moves on.
    unref(pulse().pa_stream_cork(stream_, 0, nullptr, nullptr));
}

void PulseStream::onWake()
{
    // Reading resets the counter; left unread, the descriptor would stay readable and the loop
    // would call this again and again.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
    silentFrames_ = 0;
    // While playing, restarting the silence count is enough. In the other states there is no
    // corked stream to resume.
    if (state_.load() == State::Corked && stream_)
        uncork();
}

}  // namespace onkai
