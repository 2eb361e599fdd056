// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>

namespace onkai {

// A monotonic clock. WaitMs reads it as a wrapping 32-bit millisecond counter
// (tickCountOf); the finer reading only decides how long the wait may block.
class TickClock {
public:
    virtual ~TickClock() = default;
    // Nanoseconds on a monotonic time line; never decreases.
    virtual std::int64_t nowNs() = 0;
};

// The millisecond counter as the wait tests it: it wraps to 0 after 2^32 - 1.
constexpr std::uint32_t tickCountOf(std::int64_t ns)
{
    return static_cast<std::uint32_t>(ns / 1'000'000);
}

// The system's monotonic clock (CLOCK_MONOTONIC on Linux, the clock Qt's
// timers use; performance.now() in a browser).
class SteadyTickClock final : public TickClock {
public:
    std::int64_t nowNs() override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace onkai
