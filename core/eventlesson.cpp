// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "eventlesson.h"

#include <algorithm>
#include <cassert>

namespace onkai {

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

}  // namespace

EventLesson::EventLesson(Lesson &lesson, Module1 &sound) : lesson_(lesson), sound_(sound) {}

std::int64_t EventLesson::timeOf(std::int64_t nowNs) const
{
    return std::max(nowNs, nowNs_);
}

void EventLesson::catchUp(std::int64_t nowNs)
{
    advance(nowNs);
    nowNs_ = timeOf(nowNs);
}

void EventLesson::click(int index, std::int64_t nowNs)
{
    catchUp(nowNs);
    if (ended_)
        return;
    const std::optional<Lesson::Pick> pick = lesson_.beginClick(index);
    if (!pick)
        return;
    sound_.startNote(pick->offset);
    Waiting waiting{Waiting::Kind::Pick};
    waiting.pick = *pick;
    startWait(waiting, kPickMs);
    waiting_.push_back(waiting);
    // A wait of zero or less is already due, so it ends within this call.
    advance(nowNs_);
}

void EventLesson::play(int steps, std::int64_t nowNs)
{
    assert(steps >= 0 && static_cast<std::size_t>(steps) <= lesson_.plan().steps.size());
    catchUp(nowNs);
    if (ended_ || steps == 0)
        return;
    Waiting phrase{Waiting::Kind::Phrase};
    phrase.steps = steps;
    startStep(phrase);
    waiting_.push_back(phrase);
    advance(nowNs_);
}

void EventLesson::reset(std::int64_t nowNs)
{
    catchUp(nowNs);
    if (!ended_)
        lesson_.reset();
}

// Waits due by nowNs still finish; the rest are dropped without their endNote or finishPick.
void EventLesson::exit(std::int64_t nowNs)
{
    catchUp(nowNs);
    sound_.closeOutput();
    waiting_.clear();
    ended_ = true;
}

void EventLesson::startWait(Waiting &waiting, std::int32_t ms)
{
    waiting.startNs = nowNs_;
    waiting.ms = ms;
}

bool EventLesson::due(const Waiting &waiting, std::int64_t nowNs) const
{
    if (waiting.ms <= 0)
        return true;
    // nowNs is never before the wait's start (timeOf), so the counter's
    // modulo difference is the time since then, across its wraps too.
    assert(nowNs >= waiting.startNs);
    const std::uint32_t elapsed = tickCountOf(nowNs) - tickCountOf(waiting.startNs);
    return static_cast<std::int64_t>(elapsed) >= waiting.ms;
}

// Only the newest wait counts, as those beneath it cannot resume until it is popped. A 10 ms wait
// begun at 5,700,000 ns is due at 15,000,000, not 15,700,000.
std::optional<std::int64_t> EventLesson::nextDueNs() const
{
    if (waiting_.empty())
        return std::nullopt;
    const Waiting &top = waiting_.back();
    if (top.ms <= 0)
        return top.startNs;
    // The millisecond counter first reads start + ms here.
    return (top.startNs / kNsPerMs + top.ms) * kNsPerMs;
}

void EventLesson::startStep(Waiting &phrase)
{
    phrase.sound = lesson_.phraseSound(phrase.step);
    if (phrase.sound.rest)
        sound_.endNote(phrase.sound.offset);
    else
        sound_.startNote(phrase.sound.offset);
    startWait(phrase, phrase.sound.ms);
}

void EventLesson::advance(std::int64_t nowNs)
{
    // A time before the lesson's own (a press that was under way while the
    // timer ran the lesson ahead to a wait's end) is the lesson's time.
    while (!ended_ && !waiting_.empty() && due(waiting_.back(), timeOf(nowNs))) {
        // The wait ended when it was due, or when the handlers nested in it
        // had ended if that was later.
        nowNs_ = std::max(nowNs_, *nextDueNs());
        resume();
    }
}

void EventLesson::resume()
{
    Waiting &top = waiting_.back();
    if (top.kind == Waiting::Kind::Pick) {
        const Lesson::Pick pick = top.pick;
        waiting_.pop_back();
        sound_.endNote(pick.offset);
        lesson_.finishPick(pick);
        if (pickEnded)
            pickEnded();
        return;
    }
    if (!top.sound.rest)
        sound_.endNote(top.sound.offset);
    if (++top.step >= top.steps) {
        waiting_.pop_back();
        return;
    }
    startStep(top);
}

}  // namespace onkai
