// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "melodyformat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace onkai {

constexpr int kWavSampleRate = 48000;  // as the live synthesizer plays
constexpr int kWavChannels = 2;
constexpr int kWavBitsPerSample = 16;

// A synthesizer that renders on demand, not in real time: the desktop's
// FluidSynth engine, or the browser's.
class OfflineSynth {
public:
    virtual ~OfflineSynth() = default;
    virtual double sampleRate() const = 0;
    // Applies a short message (see midimessage.h) before the next frame.
    virtual void send(std::uint32_t message) = 0;
    // Renders the next `frames` frames, one float a frame a channel in -1..1.
    virtual void render(float *left, float *right, int frames) = 0;
};

// A RIFF WAVE file of 16-bit stereo PCM at `rate` from two channels of
// floats in -1..1 (clipped outside), frame by frame; the shorter channel
// sets the length.
std::string wavFileBytes(const std::vector<float> &left, const std::vector<float> &right, int rate);

// The phrase rendered by `synth`: 16-bit stereo PCM in a RIFF WAVE file at
// the synth's rate, PhraseEvents applied at their frames (the message at
// frame round(ms * rate / 1000)), to the end of the final rest and then the
// release tail until a block stays below about -80 dBFS, at most 5 s.
std::string renderPhraseWav(OfflineSynth &synth, const MelodyFile &melody);

}  // namespace onkai
