// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "eventpump.h"
#include "tickclock.h"

#include <QtGlobal>

#include <functional>

namespace onkai::test {

// A clock that moves only when told to, so waits can start at any counter
// value (just before a wrap, say) and run in no real time.
class FakeClock final : public TickClock {
public:
    explicit FakeClock(qint64 startNs = 0) : ns_(startNs) {}
    qint64 nowNs() override { return ns_; }
    void advanceNs(qint64 ns) { ns_ += ns; }
    void setNs(qint64 ns) { ns_ = ns; }

    static constexpr qint64 kNsPerMs = 1'000'000;
    static qint64 msToNs(qint64 ms) { return ms * kNsPerMs; }

private:
    qint64 ns_;
};

// An event pump over a fake clock: each pass moves the clock by a fixed step,
// then runs whatever the test has queued for that pass and, if asked, the Qt
// events that are pending (posted clicks, zero timers), without blocking.
class FakePump final : public EventPump {
public:
    FakePump(FakeClock &clock, qint64 stepNs) : clock_(clock), stepNs_(stepNs) {}

    void pump(std::chrono::nanoseconds maxBlock) override;

    // Called on every pass, after the clock has moved; may run handlers.
    std::function<void()> onPass;
    bool dispatchQtEvents = false;
    int passes = 0;
    std::chrono::nanoseconds lastMaxBlock{0};

private:
    FakeClock &clock_;
    qint64 stepNs_;
};

}  // namespace onkai::test
