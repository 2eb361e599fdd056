// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <chrono>

namespace onkai {

// A monotonic clock. WaitMs reads it as a wrapping 32-bit millisecond counter
// (TickCountOf); the finer reading only decides how long the wait may block.
class TickClock {
public:
    virtual ~TickClock() = default;
    // Nanoseconds on a monotonic time line; never decreases.
    virtual qint64 nowNs() = 0;
};

// The millisecond counter as the wait tests it: it wraps to 0 after 2^32 - 1.
constexpr quint32 TickCountOf(qint64 ns)
{
    return static_cast<quint32>(ns / 1'000'000);
}

// The system's monotonic clock (CLOCK_MONOTONIC, the clock Qt's timers use).
class SteadyTickClock final : public TickClock {
public:
    qint64 nowNs() override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace onkai
