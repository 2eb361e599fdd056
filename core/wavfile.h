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
// An export's sound is scaled so that its loudest sample sits this far below
// full scale (dBFS): as loud as it can be with room left for a player's
// resampling and a lossy encoder's overshoot.
constexpr double kExportPeakDbfs = -1.0;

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

// The two channels of a render, frame by frame, in -1..1.
struct StereoSamples {
    std::vector<float> left;
    std::vector<float> right;
    int rate = kWavSampleRate;  // frames a second
};

// Scales both channels by one factor so that the loudest sample of either is
// at `peakDbfs`. Sound whose peak is below about -80 dBFS (silence included)
// is left as it is, so that no noise floor is brought up to full level.
void normalizePeak(std::vector<float> &left, std::vector<float> &right,
                   double peakDbfs = kExportPeakDbfs);

// A RIFF WAVE file of 16-bit stereo PCM at `rate` from two channels of
// floats in -1..1 (clipped outside), frame by frame; the shorter channel
// sets the length.
std::string wavFileBytes(const std::vector<float> &left, const std::vector<float> &right, int rate);

// The phrase rendered by `synth` at its rate: phraseEvents applied at their
// frames (the message at frame round(ms * rate / 1000)), to the end of the
// final rest and then the release tail until a block stays below about
// -80 dBFS, at most 5 s; then normalised to kExportPeakDbfs. The same synth
// state and melody give the same samples.
StereoSamples renderPhrase(OfflineSynth &synth, const MelodyFile &melody);

// renderPhrase as 16-bit stereo PCM in a RIFF WAVE file.
std::string renderPhraseWav(OfflineSynth &synth, const MelodyFile &melody);

}  // namespace onkai
