// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "fluidsynthengine.h"
#include "midiout.h"

#include <future>
#include <memory>

namespace onkai {

// The default output: FluidSynth inside the program, played through the
// desktop's audio server. It counts as one output once its soundfont has
// loaded and an audio driver has opened, and as none otherwise.
class FluidSynthOutput final : public MidiOut {
public:
    explicit FluidSynthOutput(FluidSynthEngine::Options options = defaultOptions());
    ~FluidSynthOutput() override;

    static FluidSynthEngine::Options defaultOptions();

    std::string name() const override;
    // Starts the engine (soundfont and audio stream) on a thread of its own.
    void prepare() override;
    // Starts the engine on first use, or takes the one prepare() started; a
    // failed start is tried again next time.
    int outputCount() override;
    MidiHandle openDefault() override;
    bool sendShort(MidiHandle handle, quint32 message) override;
    void close(MidiHandle handle) override;
    // Called when the soundfont that loads behind the window does not load.
    void onSoundLost(std::function<void()> lost) override;

    // Why the engine could not start, or empty.
    QString lastError() const { return error_; }
    const FluidSynthEngine *engine() const { return engine_.get(); }

private:
    bool ensureEngine();

    static constexpr MidiHandle kHandle = 0xF1D0;

    struct Started {
        std::unique_ptr<FluidSynthEngine> engine;
        QString error;
    };

    FluidSynthEngine::Options options_;
    std::unique_ptr<FluidSynthEngine> engine_;
    std::future<Started> starting_;  // valid while prepare()'s start is pending
    bool open_ = false;
    QString error_;
};

}  // namespace onkai
