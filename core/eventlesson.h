// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lesson.h"
#include "module1.h"
#include "tickclock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace onkai {

// The lesson's handlers advanced by events, for a runner that cannot block
// in a wait (a web page's thread). It keeps the order of the blocking
// handlers exactly: an event that comes while a note waits runs its handler
// at once, on top of the waiting ones, and a waiting handler resumes only
// when everything above it has ended and its own time is up. So a pick
// during a phrase sounds over the held note, a nested phrase plays whole
// before the outer one goes on, and the outer note is silenced only then.
//
// Time is the caller's: every call passes the clock's reading (nanoseconds
// on a monotonic line). The lesson keeps a time of its own that never runs
// backwards: a handler that resumes because its wait is over runs at its
// wait's end, however late the caller noticed, and every call (an event or
// advance) runs at the time given or, if the lesson has already run past
// that, at the lesson's time. A page that resumes waits a little early is
// ahead of the clock a press then comes with; such a press runs at the
// lesson's time, and no wait is ever judged before its own start.
// Messages are sent through `sound` while these calls run; nowNs() tells
// the output when each one is meant to sound.
//
// Waits count whole milliseconds as the blocking wait does (tickCountOf):
// a wait of ms ends at the first millisecond-counter reading ms or more
// after its start.
class EventLesson {
public:
    // Both are borrowed and must outlive this object. `sound` is used only
    // for startNote, endNote and closeOutput.
    EventLesson(Lesson &lesson, Module1 &sound);

    // The handlers, run at `nowNs` once every wait due by then has resumed.
    void click(int index, std::int64_t nowNs);
    void play(int steps, std::int64_t nowNs);  // the plan's twoBarSteps or fourBarSteps
    void reset(std::int64_t nowNs);
    // Silences every key still sounding and closes the output; every waiting
    // handler is dropped, and nothing runs or sounds after it.
    void exit(std::int64_t nowNs);

    // Resumes, in nesting order, every waiting handler whose time is up at
    // `nowNs`. Call it at or after nextDueNs().
    void advance(std::int64_t nowNs);

    // When the topmost waiting handler's wait ends; nothing when none waits.
    std::optional<std::int64_t> nextDueNs() const;

    // Called, when set, as each pick's handler ends: its note has sounded
    // and its choice is stored (Lesson::finishPick), and nothing below it has
    // resumed yet. The picks that exit() drops never end.
    std::function<void()> pickEnded;

    // The time at which the current call's messages are meant to sound.
    std::int64_t nowNs() const { return nowNs_; }
    int depth() const { return static_cast<int>(waiting_.size()); }
    bool ended() const { return ended_; }

private:
    struct Waiting {
        enum class Kind { Pick, Phrase } kind;
        Lesson::Pick pick{};  // Pick
        int steps = 0;        // Phrase: how many steps it plays
        int step = 0;         // Phrase: the step under way
        StepSound sound{};    // Phrase: what that step sent
        std::int64_t startNs = 0;
        std::int32_t ms = 0;
    };

    std::int64_t timeOf(std::int64_t nowNs) const;
    void catchUp(std::int64_t nowNs);
    void startWait(Waiting &waiting, std::int32_t ms);
    bool due(const Waiting &waiting, std::int64_t nowNs) const;
    void startStep(Waiting &phrase);
    void resume();

    Lesson &lesson_;
    Module1 &sound_;
    std::vector<Waiting> waiting_;  // innermost last
    std::int64_t nowNs_ = 0;
    bool ended_ = false;
};

}  // namespace onkai
