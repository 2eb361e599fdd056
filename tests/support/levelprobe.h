// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonoptions.h"
#include "module1.h"
#include "phrase.h"
#include "scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

namespace onkai::test {

// What sets the loudness of the live sound, played through a Module1 for one
// instrument: a program change to it, each scale's highest and lowest notes
// alone (a quarter each, then the release), and the four-bar phrase at the
// fast tempo, whose notes overlap their neighbours' releases as when a
// lesson plays it, its slots taking every pitch of every scale in turn,
// highest first.
//
// Levels are given in dBFS of a sink's samples from -1 to 1; a sample at
// full scale or beyond (an s16 sink clips there) counts as clipped.
namespace level {

constexpr int kFixedNoteOffset = 9;             // the phrase's printed A4 quarters
constexpr int kReleaseMs = 1500;                // after a note or phrase, for its tail to end
constexpr float kFullScale = 32767.0f / 32768;  // the loudest an s16 sink plays

// Every pitch offset some scale's rows sound, highest first.
inline std::vector<int> ScalePitches()
{
    std::vector<int> pitches;
    for (const Scale &scale : kScales) {
        for (const ScaleRow &row : scale.rows) {
            if (std::find(pitches.begin(), pitches.end(), row.offset) == pitches.end())
                pitches.push_back(row.offset);
        }
    }
    std::sort(pitches.begin(), pitches.end(), std::greater<>());
    return pitches;
}

// Each scale's highest and lowest pitch offsets, each once.
inline std::vector<int> ScaleExtremes()
{
    std::vector<int> extremes;
    for (const Scale &scale : kScales) {
        for (const ScaleRow &row : {scale.rows.front(), scale.rows.back()}) {
            if (std::find(extremes.begin(), extremes.end(), row.offset) == extremes.end())
                extremes.push_back(row.offset);
        }
    }
    return extremes;
}

// Plays the probe for instrument; returns when its last release has had
// kReleaseMs. Takes about 10 s.
inline void PlayProbe(Module1 &sound, InstrumentId instrument)
{
    sound.setProgram(gmProgram(instrument) - 1);
    for (const int offset : ScaleExtremes()) {
        sound.PlayNote(offset, kQuarterMs);
        sound.WaitMs(kReleaseMs);
    }
    const std::vector<int> pitches = ScalePitches();
    for (const PhraseStep &step : kPhrase) {
        const std::int16_t ms = stepMs(step, kFastQuarterMs);
        switch (step.kind) {
            case PhraseStep::Kind::FixedNote:
                sound.PlayNote(kFixedNoteOffset, ms);
                break;
            case PhraseStep::Kind::SlotNote:
                sound.PlayNote(pitches.at(std::size_t(step.slot) % pitches.size()), ms);
                break;
            case PhraseStep::Kind::Rest:
                sound.PlayRest(0, ms);
                break;
        }
    }
    sound.WaitMs(kReleaseMs);
}

// The loudest sample of [first, last), in dBFS; -inf for silence.
template <typename Samples>
double PeakDbfs(const Samples &x, std::size_t first, std::size_t last)
{
    float peak = 0;
    for (std::size_t i = first; i < std::min(last, std::size(x)); ++i)
        peak = std::max(peak, std::abs(float(x[i])));
    return 20 * std::log10(double(peak));
}

// How many samples of x reach full scale.
template <typename Samples>
long ClippedSamples(const Samples &x)
{
    return long(std::count_if(std::begin(x), std::end(x),
                              [](auto v) { return std::abs(float(v)) >= kFullScale; }));
}

}  // namespace level

}  // namespace onkai::test
