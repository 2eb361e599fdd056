// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

// The built-in synthesizer played through a PipeWire stream of its own
// (pw_stream), for bench_sound to set beside the PulseAudio-protocol stream:
// the synthesizer renders each quantum in the graph's own callback, on the
// stream's real-time thread, with the node's latency asked for in frames.
// It never stops at rest. Only the benchmark uses it.

#include "fluidsynthengine.h"
#include "midiout.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

namespace onkai::bench {

// Plays the built-in engine through a stream that opens on demand: asking for the output count or
// opening the default output both run start(), which builds the engine, then the loop, then the
// stream. From then on sendShort feeds messages to the engine, while onProcess pulls audio out of
// it whenever the graph wants a buffer. close() and the destructor both go through stop(), which
// takes everything down in reverse order, so a later open builds it all anew.
class PipeWireOut final : public MidiOut {
public:
    PipeWireOut(FluidSynthEngine::Options options, int latencyFrames)
        : options_(std::move(options)), latencyFrames_(latencyFrames)
    {
    }
    ~PipeWireOut() override { stop(); }

    std::string name() const override { return "FluidSynth on a PipeWire stream"; }
    int outputCount() override { return start() ? 1 : 0; }
    MidiHandle openDefault() override { return start() ? kHandle : 0; }
    bool sendShort(MidiHandle handle, quint32 message) override
    {
        // After close() the engine is gone, so a message sent with the old handle returns false.
        return handle == kHandle && engine_ && engine_->sendShort(message);
    }
    void close(MidiHandle) override { stop(); }
    QString lastError() const { return error_; }

private:
    // Nonzero, because openDefault() returns 0 for failure.
    static constexpr MidiHandle kHandle = 0x9E01;
    static constexpr size_t kMaxFrames = 8192;

    bool start()
    {
        // A set stream_ marks the output as running, so counting outputs and then opening one
        // starts it once.
        if (stream_)
            return true;
        options_.audioDrivers.clear();  // the engine renders; this stream plays
        engine_ = FluidSynthEngine::create(options_, &error_);
        if (!engine_)
            return false;
        pw_init(nullptr, nullptr);
        loop_ = pw_thread_loop_new("onkai-pw", nullptr);
        // A fraction of a second as frames over rate: 256 frames at 48000 Hz gives "256/48000".
        const QString latency =
            QStringLiteral("%1/%2").arg(latencyFrames_).arg(int(options_.sampleRate));
        pw_properties *props = pw_properties_new(
            PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE,
            "Music", PW_KEY_NODE_LATENCY, latency.toLatin1().constData(), nullptr);
        // Static because the stream keeps a pointer to this table rather than a copy.
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.process = &PipeWireOut::onProcess;
            return e;
        }();
        // Locked before the thread starts, so the loop dispatches nothing until stream_ is
        // assigned and the connect call has been made.
        pw_thread_loop_lock(loop_);
        pw_thread_loop_start(loop_);
        stream_ =
            pw_stream_new_simple(pw_thread_loop_get_loop(loop_), "onkai", props, &events, this);
        uint8_t podBuffer[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(podBuffer, sizeof podBuffer);
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = uint32_t(options_.sampleRate);
        info.channels = 2;
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        const spa_pod *params[1] = {
            spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
        const int result = pw_stream_connect(
            stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
            pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                            PW_STREAM_FLAG_RT_PROCESS),
            params, 1);
        pw_thread_loop_unlock(loop_);
        if (result < 0) {
            error_ = QStringLiteral("pw_stream_connect failed: %1").arg(result);
            // Also clears stream_; left set, it would make the next start() report success.
            stop();
            return false;
        }
        return true;
    }

    void stop()
    {
        if (loop_) {
            // The stream must be destroyed under the loop's lock, but the lock has to be released
            // before the stop, which waits for the loop thread to finish.
            pw_thread_loop_lock(loop_);
            if (stream_)
                pw_stream_destroy(stream_);
            stream_ = nullptr;
            pw_thread_loop_unlock(loop_);
            pw_thread_loop_stop(loop_);
            pw_thread_loop_destroy(loop_);
            loop_ = nullptr;
        }
        // Last, since onProcess uses the engine for as long as the stream exists.
        engine_.reset();
    }

    static void onProcess(void *data)
    {
        auto *self = static_cast<PipeWireOut *>(data);
        pw_buffer *b = pw_stream_dequeue_buffer(self->stream_);
        if (!b)
            return;
        spa_buffer *buf = b->buffer;
        auto *out = static_cast<float *>(buf->datas[0].data);
        if (!out) {
            // Handed back even though unfilled, or the stream would have one buffer fewer to give
            // out.
            pw_stream_queue_buffer(self->stream_, b);
            return;
        }
        constexpr int kStride = 2 * sizeof(float);
        // What the graph asks for this cycle; without that, the latency asked for.
        const int room = std::min(int(buf->datas[0].maxsize / kStride), int(kMaxFrames));
        // With room for 8192 frames and 256 requested, 256 are rendered; a request of 0 falls back
        // to latencyFrames_, still capped by the room.
        const int frames = std::min(room, b->requested ? int(b->requested) : self->latencyFrames_);
        self->engine_->render(self->left_.data(), self->right_.data(), frames);
        // The engine renders each channel separately, while the agreed format interleaves them as
        // left, right.
        for (int i = 0; i < frames; ++i) {
            out[2 * i] = self->left_[size_t(i)];
            out[2 * i + 1] = self->right_[size_t(i)];
        }
        buf->datas[0].chunk->offset = 0;
        buf->datas[0].chunk->stride = kStride;
        // In bytes: 256 frames of two floats make 2048.
        buf->datas[0].chunk->size = uint32_t(frames * kStride);
        pw_stream_queue_buffer(self->stream_, b);
    }

    FluidSynthEngine::Options options_;
    int latencyFrames_;
    std::unique_ptr<FluidSynthEngine> engine_;
    pw_thread_loop *loop_ = nullptr;
    pw_stream *stream_ = nullptr;
    // Sized once for kMaxFrames, the cap onProcess puts on a cycle, so the real-time thread never
    // allocates.
    std::vector<float> left_ = std::vector<float>(kMaxFrames);
    std::vector<float> right_ = std::vector<float>(kMaxFrames);
    QString error_;
};

}  // namespace onkai::bench
