// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_io_event;
struct pa_time_event;
struct pa_mainloop_api;
struct pa_buffer_attr;

namespace onkai {

// A playback stream on the desktop's audio server (PulseAudio, or PipeWire's
// PulseAudio server) that asks its owner for each block of sound as the
// server needs it, so that the buffer is as long as the server is told and
// never a period shorter. The buffer starts short, for a quick answer to a
// note; each time the server runs dry in sound because the stream's thread
// was late (a busy machine), it grows by one period, up to maxPeriods, and
// keeps that length for as long as the stream lives, across reconnections.
// Running dry on a buffer of silence is not heard, and changes nothing.
//
// The period asked for is the server's minimum request. A server that
// raises it (PipeWire's PulseAudio server keeps at least 256 frames) is
// asked again for the same number of its own, longer periods: a short
// period with the buffer's periods then counted in it would lengthen the
// buffer further (see bufferAttr).
//
// At rest it costs nothing: once the owner reports silence for idleCorkMs,
// the stream is corked with its buffer of silence; wake() uncorks it. How the
// sound that wakes it meets that buffered silence is Options::resume: by
// default it is written over it, but for a lead that keeps the note after a
// rest at most Options::resumeAdvanceMs sooner than the notes that follow it
// (a phrase keeps its time within that).
//
// When the server goes away, the stream says so once on standard error and
// tries to connect again in the background every retryMs, for as long as it
// lives; once connected it calls Options::back, before it renders anything,
// and plays again. Nothing of that runs on the caller's thread.
//
// Threading: render, silent and back are called on the stream's own thread,
// never at the same time, and must not block. wake() and connected() may be
// called from any thread and never block or take a lock.
class PulseStream {
public:
    // How a corked stream starts again.
    enum class Resume {
        AfterBuffered,  // the silence it held plays first, then the new sound
        OverBuffered,   // the new sound replaces it, after a lead (see resumeAdvanceMs)
        FirstPeriod,    // one period of new sound replaces it; the rest on request
    };

    struct Options {
        double sampleRate = 48000;
        int periodFrames = 128;  // the server's minimum request and prebuffer
        int periods = 3;         // first target length: periods x periodFrames
        int maxPeriods = 16;     // the longest it grows to after dropouts
        int idleCorkMs = 1000;   // silence after which the stream stops
        Resume resume = Resume::OverBuffered;
        // With OverBuffered: how much sooner than the notes that follow it a
        // note after a rest may come, in ms. Of the silence the stream held,
        // the target length less this stays ahead of the new sound.
        double resumeAdvanceMs = 8;
        int retryMs = 250;            // between attempts to reach a lost server
        int connectTimeoutMs = 3000;  // for the first connection only
        QString clientName = QStringLiteral("onkai");
        // Called on the stream's thread when it has its server again, before
        // it renders: what was to sound while the server was away is past,
        // and the owner silences it here. Must not block. May be empty.
        std::function<void()> back;
    };

    // Fills frames of interleaved stereo float samples.
    using Render = std::function<void(float *interleaved, int frames)>;
    // Whether nothing sounds now (no voice playing).
    using Silent = std::function<bool()>;

    // Connects and starts playing. Null, with the reason in *error, when no
    // server can be reached within connectTimeoutMs or the stream is refused.
    static std::unique_ptr<PulseStream> open(const Options &options, Render render, Silent silent,
                                             QString *error);

    ~PulseStream();
    PulseStream(const PulseStream &) = delete;
    PulseStream &operator=(const PulseStream &) = delete;

    // Something is about to sound: uncork if corked and restart the count of
    // silence. Costs one write to an event counter.
    void wake();

    // Whether the stream is connected to a server now.
    bool connected() const
    {
        return state_.load() == State::Playing || state_.load() == State::Corked;
    }
    bool corked() const { return state_.load() == State::Corked; }
    // How many times the stream was connected again after losing its server.
    int reconnects() const { return reconnects_.load(); }
    // The target length now, in periods, and the dropouts the server
    // reported, in sound or in silence.
    int periods() const { return periods_.load(); }
    int underruns() const { return underruns_.load(); }
    // The period in frames now: as asked, or the server's longer minimum.
    int periodFrames() const { return periodFrames_.load(); }

private:
    enum class State { Connecting, Playing, Corked, Lost, Failed };

    PulseStream(const Options &options, Render render, Silent silent);

    // All of these run on the stream's thread with its lock held.
    void connect();
    void tearDown();
    void serverLost();
    void scheduleRetry();
    void startStream();
    // Renders and writes up to bytes at offset bytes from the write index
    // or, with PA_SEEK_RELATIVE_ON_READ, from the read index.
    void write(size_t bytes, int seek, int64_t offset = 0);
    void cork();
    void uncork();
    void onWake();
    pa_buffer_attr bufferAttr() const;
    // Takes the server's minimum request for the period when it is longer
    // than the one asked for, and asks again.
    void takeServersPeriod(pa_stream *stream, const pa_buffer_attr &granted);

    static void onContextState(pa_context *context, void *self);
    static void onStreamState(pa_stream *stream, void *self);
    static void onWriteRequest(pa_stream *stream, size_t bytes, void *self);
    static void onUnderflow(pa_stream *stream, void *self);
    static void onRetry(pa_mainloop_api *api, pa_time_event *event, const struct timeval *tv,
                        void *self);

    Options options_;
    Render render_;
    Silent silent_;
    pa_threaded_mainloop *loop_ = nullptr;
    pa_mainloop_api *api_ = nullptr;
    pa_context *context_ = nullptr;
    pa_stream *stream_ = nullptr;
    pa_io_event *wakeEvent_ = nullptr;
    pa_time_event *retryEvent_ = nullptr;
    int wakeFd_ = -1;
    std::atomic<State> state_{State::Connecting};
    std::atomic<int> reconnects_{0};
    std::atomic<int> periods_{0};
    std::atomic<int> periodFrames_{0};
    std::atomic<int> underruns_{0};
    bool everConnected_ = false;
    bool lostSaid_ = false;
    bool priorityTried_ = false;
    long silentFrames_ = 0;
    QString error_;  // why the first connection failed
};

}  // namespace onkai
