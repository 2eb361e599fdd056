// SPDX-FileCopyrightText: 2027 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

// The embedded synthesizer as the core's offline render loop drives it:
// messages go in and frames come out on demand, on the caller's thread. The
// engine is borrowed and must outlive this.
#include "fluidsynthengine.h"
#include "wavfile.h"

namespace onkai {

class EngineRender final : public OfflineSynth {
public:
    explicit EngineRender(FluidSynthEngine &engine) : engine_(engine) {}
    double sampleRate() const override { return engine_.sampleRate(); }
    void send(std::uint32_t message) override { engine_.sendShort(message); }
    void render(float *left, float *right, int frames) override
    {
        engine_.render(left, right, frames);
    }

private:
    FluidSynthEngine &engine_;
};

}  // namespace onkai
