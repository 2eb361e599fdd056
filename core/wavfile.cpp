// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "wavfile.h"

#include "phraseevents.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace onkai {

namespace {

constexpr int kRenderBlockFrames = 512;
constexpr int kMaxTailMs = 5000;       // a release tail never lasts longer
constexpr float kSilentLevel = 1e-4f;  // below this a block counts as silent (about -80 dBFS)

void putLittleEndian(std::string &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::int16_t toSample(float value)
{
    // Clipping comes before scaling because 1.5 would become 49151, which 16 bits cannot hold.
    // Full scale maps to 32767 and -32767, so -32768 is never written.
    const float clipped = std::clamp(value, -1.0f, 1.0f);
    return static_cast<std::int16_t>(std::lround(clipped * 32767.0f));
}

}  // namespace

void normalizePeak(std::vector<float> &left, std::vector<float> &right, double peakDbfs)
{
    float peak = 0;
    for (const std::vector<float> *channel : {&left, &right}) {
        for (const float sample : *channel)
            peak = std::max(peak, std::fabs(sample));
    }
    // Returning here also keeps the division below away from a peak of zero.
    if (peak < kSilentLevel)
        return;
    // For a peak of 0.5 and -1 dBFS, the target is about 0.891 and the gain about 1.78.
    const auto gain = static_cast<float>(std::pow(10.0, peakDbfs / 20) / peak);
    for (std::vector<float> *channel : {&left, &right}) {
        for (float &sample : *channel)
            sample *= gain;
    }
}

std::string wavFileBytes(const std::vector<float> &left, const std::vector<float> &right, int rate)
{
    const size_t frames = std::min(left.size(), right.size());
    const int blockAlign = kWavChannels * kWavBitsPerSample / 8;
    const auto dataBytes = static_cast<std::uint32_t>(frames * static_cast<size_t>(blockAlign));
    std::string wav = "RIFF";
    wav.reserve(44 + dataBytes);
    // The RIFF size leaves out the 8 bytes of the tag and of this field, so 36 of the 44 header
    // bytes count.
    putLittleEndian(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    putLittleEndian(wav, 16, 4);  // PCM format chunk size
    putLittleEndian(wav, 1, 2);   // PCM
    putLittleEndian(wav, kWavChannels, 2);
    putLittleEndian(wav, static_cast<std::uint32_t>(rate), 4);
    // Bytes a second: 48000 frames of 4 bytes each give 192000.
    putLittleEndian(wav, static_cast<std::uint32_t>(rate) * static_cast<std::uint32_t>(blockAlign),
                    4);
    putLittleEndian(wav, static_cast<std::uint32_t>(blockAlign), 2);
    putLittleEndian(wav, kWavBitsPerSample, 2);
    wav += "data";
    putLittleEndian(wav, dataBytes, 4);
    // The samples go straight into the room made for them, little-endian
    // whatever the machine's own order.
    const size_t headerBytes = wav.size();
    wav.resize(headerBytes + dataBytes);
    // Taken only after the resize, which could otherwise move the buffer and leave the pointer
    // dangling.
    auto *at = reinterpret_cast<unsigned char *>(wav.data() + headerBytes);
    const auto put = [&at](float value) {
        // Made unsigned so that the shift and mask split the two's complement bits: -2 becomes
        // 0xFFFE, written as FE then FF.
        const auto sample = static_cast<std::uint16_t>(toSample(value));
        *at++ = static_cast<unsigned char>(sample & 0xFF);
        *at++ = static_cast<unsigned char>(sample >> 8);
    };
    for (size_t i = 0; i < frames; ++i) {
        put(left[i]);
        put(right[i]);
    }
    return wav;
}

StereoSamples renderPhrase(OfflineSynth &synth, const MelodyFile &melody)
{
    const double rate = synth.sampleRate();
    // Times are converted from the phrase's start, not from the event before, so rounding errors
    // do not add up over the phrase.
    const auto frameAt = [rate](int ms) {
        return static_cast<std::int64_t>(std::llround(ms * rate / 1000));
    };

    // The first half holds the left channel and the second half the right, as render takes two
    // separate buffers.
    std::vector<float> block(2 * kRenderBlockFrames);
    StereoSamples samples;
    samples.rate = static_cast<int>(rate);
    std::vector<float> &left = samples.left;
    std::vector<float> &right = samples.right;
    // Renders `frames` more frames and returns their peak level.
    const auto renderFrames = [&](std::int64_t frames) {
        float peak = 0;
        // A count of zero or less renders nothing and returns a peak of 0, so events at the same
        // frame are sent one after another with no sound between them.
        while (frames > 0) {
            const int n = static_cast<int>(std::min<std::int64_t>(frames, kRenderBlockFrames));
            float *l = block.data();
            float *r = block.data() + kRenderBlockFrames;
            synth.render(l, r, n);
            for (size_t i = 0; i < static_cast<size_t>(n); ++i)
                peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
            left.insert(left.end(), l, l + n);
            right.insert(right.end(), r, r + n);
            frames -= n;
        }
        return peak;
    };

    std::int64_t frame = 0;
    for (const TimedMessage &event : phraseEvents(melody.choices, melody.options, *melody.lesson)) {
        const std::int64_t at = frameAt(event.ms);
        // The sound up to the event must be rendered before the event is sent, because a message
        // takes effect from the next frame rendered.
        renderFrames(at - frame);
        frame = at;
        synth.send(event.message);
    }
    renderFrames(frameAt(phraseLengthMs(melody.options, *melody.lesson)) - frame);
    const std::int64_t tailLimit = frameAt(kMaxTailMs);
    // The tail grows by whole blocks, each already appended when its level is tested, so the
    // silent block that ends it stays in the samples. At 48000 Hz the limit is 240000 frames,
    // reached after 469 blocks.
    for (std::int64_t tail = 0; tail < tailLimit; tail += kRenderBlockFrames) {
        if (renderFrames(kRenderBlockFrames) < kSilentLevel)
            break;
    }
    // Scaling waits until the end because the gain depends on the loudest sample of the whole
    // render, and the tail's silence test above needs the synth's own levels.
    normalizePeak(left, right);
    return samples;
}

std::string renderPhraseWav(OfflineSynth &synth, const MelodyFile &melody)
{
    const StereoSamples samples = renderPhrase(synth, melody);
    return wavFileBytes(samples.left, samples.right, samples.rate);
}

}  // namespace onkai
