// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "fakeclock.h"
#include "module1.h"
#include "recordingout.h"

#include <array>
#include <cstdint>
#include <vector>

namespace onkai::test {

// The sound path over a recording output and a fake clock: each dispatch pass
// of the pump moves the clock by `stepNs`, so notes take no real time. The
// output reports one output and is not yet open.
struct SoundRig {
    explicit SoundRig(std::int64_t stepNs = FakeClock::kNsPerMs, std::int64_t startNs = 0)
        : clock(startNs), pump(clock, stepNs), out(clock), sound(out, clock, pump)
    {
    }
    SoundRig(const SoundRig &) = delete;
    SoundRig &operator=(const SoundRig &) = delete;

    FakeClock clock;
    FakePump pump;
    RecordingOut out;
    Module1 sound;
};

using Bytes = std::array<std::uint8_t, 3>;

// The bytes of every message the output was sent, in order.
inline std::vector<Bytes> BytesOf(const RecordingOut &out)
{
    std::vector<Bytes> result;
    for (const auto &m : out.messages())
        result.push_back(m.bytes);
    return result;
}

// The bytes of key `key` sounding and being silenced on channel 1, written
// out here rather than taken from the code under test.
inline Bytes SoundingBytes(int key)
{
    return {0x90, std::uint8_t(key), 0x7F};
}
inline Bytes SilencingBytes(int key)
{
    return {0x90, std::uint8_t(key), 0x00};
}

}  // namespace onkai::test
