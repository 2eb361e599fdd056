// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "eventpump.h"
#include "tickclock.h"

#include <cstdint>
#include <functional>

namespace onkai::test {

// A clock that moves only when told to, so waits can start at any counter
// value (just before a wrap, say) and run in no real time.
class FakeClock final : public TickClock {
public:
    explicit FakeClock(std::int64_t startNs = 0) : ns_(startNs) {}
    std::int64_t nowNs() override { return ns_; }
    void advanceNs(std::int64_t ns) { ns_ += ns; }
    void setNs(std::int64_t ns) { ns_ = ns; }

    static constexpr std::int64_t kNsPerMs = 1'000'000;
    static std::int64_t msToNs(std::int64_t ms) { return ms * kNsPerMs; }

private:
    std::int64_t ns_;
};

// An event pump over a fake clock: each pass moves the clock by a fixed step,
// then runs whatever the test has queued for that pass and, if set, the
// dispatch of the window system's pending events (posted clicks, zero
// timers), which must not block.
class FakePump final : public EventPump {
public:
    FakePump(FakeClock &clock, std::int64_t stepNs) : clock_(clock), stepNs_(stepNs) {}

    void pump(std::chrono::nanoseconds maxBlock) override;

    // Called on every pass, after the clock has moved; may run handlers.
    std::function<void()> onPass;
    std::function<void()> dispatch;
    int passes = 0;
    std::chrono::nanoseconds lastMaxBlock{0};

private:
    FakeClock &clock_;
    std::int64_t stepNs_;
};

}  // namespace onkai::test
