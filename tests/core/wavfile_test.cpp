// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The phrase's render: its level, its silence and its bytes.
#include "wavfile.h"
#include "midimessage.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

using namespace onkai;

namespace {

// A synthesizer that sounds a sine at `level` while any key is down, the
// left channel at half the right's level, and nothing otherwise.
class SineSynth final : public OfflineSynth {
public:
    explicit SineSynth(float level) : level_(level) {}
    double sampleRate() const override { return kWavSampleRate; }
    void send(std::uint32_t message) override
    {
        const ShortMessage m = parseShortMessage(message);
        if (m.sounds())
            ++down_;
        else if (m.silences() && down_ > 0)
            --down_;
    }
    void render(float *left, float *right, int frames) override
    {
        for (int i = 0; i < frames; ++i, ++frame_) {
            const float s =
                down_ > 0 ? level_ * static_cast<float>(std::sin(2 * std::numbers::pi * 440 *
                                                                 double(frame_) / kWavSampleRate))
                          : 0.0f;
            left[i] = s / 2;
            right[i] = s;
        }
    }

private:
    float level_;
    int down_ = 0;
    std::int64_t frame_ = 0;
};

std::int16_t SampleAt(const std::string &wav, size_t frame, int channel)
{
    const size_t at = 44 + 4 * frame + 2 * size_t(channel);
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(wav.at(at)) |
                                     (static_cast<std::uint8_t>(wav.at(at + 1)) << 8));
}

}  // namespace

TEST_CASE("the render's loudest sample is at -1 dBFS whatever the synthesizer's level")
{
    const int expectedPeak = int(std::lround(std::pow(10.0, -1.0 / 20) * 32767));
    for (const float level : {0.1f, 0.01f, 0.9f}) {
        CAPTURE(level);
        SineSynth synth(level);
        const std::string wav = renderPhraseWav(synth, MelodyFile{});
        REQUIRE(wav.size() > 44);
        const size_t frames = (wav.size() - 44) / 4;
        int peakLeft = 0;
        int peakRight = 0;
        for (size_t i = 0; i < frames; ++i) {
            peakLeft = std::max(peakLeft, std::abs(int(SampleAt(wav, i, 0))));
            peakRight = std::max(peakRight, std::abs(int(SampleAt(wav, i, 1))));
        }
        // Both channels by one factor: the balance between them stays.
        CHECK(peakRight == expectedPeak);
        CHECK(std::abs(peakLeft - expectedPeak / 2) <= 1);
    }
}

TEST_CASE("the same render twice gives the same bytes, and silence stays silence")
{
    SineSynth first(0.2f);
    SineSynth second(0.2f);
    CHECK(renderPhraseWav(first, MelodyFile{}) == renderPhraseWav(second, MelodyFile{}));

    SineSynth silent(0.0f);
    const StereoSamples samples = renderPhrase(silent, MelodyFile{});
    CHECK(!samples.left.empty());
    for (size_t i = 0; i < samples.left.size(); ++i) {
        REQUIRE(samples.left[i] == 0.0f);
        REQUIRE(samples.right[i] == 0.0f);
    }
    // A floor far below audibility is not raised to full level either.
    std::vector<float> left(100, 1e-6f);
    std::vector<float> right(100, -1e-6f);
    normalizePeak(left, right);
    CHECK(left.front() == 1e-6f);
    CHECK(right.back() == -1e-6f);
}
