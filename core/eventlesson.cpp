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

void EventLesson::CatchUp(std::int64_t nowNs)
{
    Advance(nowNs);
    nowNs_ = std::max(nowNs_, nowNs);
}

void EventLesson::Click(int index, std::int64_t nowNs)
{
    CatchUp(nowNs);
    if (ended_)
        return;
    const std::optional<Lesson::Pick> pick = lesson_.BeginClick(index);
    if (!pick)
        return;
    sound_.StartNote(pick->offset);
    Waiting waiting{Waiting::Kind::Pick};
    waiting.pick = *pick;
    StartWait(waiting, kPickMs);
    waiting_.push_back(waiting);
    Advance(nowNs_);
}

void EventLesson::Play(int steps, std::int64_t nowNs)
{
    assert(steps >= 0 && steps <= kFourBarSteps);
    CatchUp(nowNs);
    if (ended_ || steps == 0)
        return;
    Waiting phrase{Waiting::Kind::Phrase};
    phrase.steps = steps;
    StartStep(phrase);
    waiting_.push_back(phrase);
    Advance(nowNs_);
}

void EventLesson::Reset(std::int64_t nowNs)
{
    CatchUp(nowNs);
    if (!ended_)
        lesson_.Reset();
}

void EventLesson::Exit(std::int64_t nowNs)
{
    CatchUp(nowNs);
    sound_.CloseOutput();
    waiting_.clear();
    ended_ = true;
}

void EventLesson::StartWait(Waiting &waiting, std::int32_t ms)
{
    waiting.startNs = nowNs_;
    waiting.ms = ms;
}

bool EventLesson::Due(const Waiting &waiting, std::int64_t nowNs) const
{
    if (waiting.ms <= 0)
        return true;
    const std::uint32_t elapsed = TickCountOf(nowNs) - TickCountOf(waiting.startNs);
    return static_cast<std::int64_t>(elapsed) >= waiting.ms;
}

std::optional<std::int64_t> EventLesson::NextDueNs() const
{
    if (waiting_.empty())
        return std::nullopt;
    const Waiting &top = waiting_.back();
    if (top.ms <= 0)
        return top.startNs;
    // The millisecond counter first reads start + ms here.
    return (top.startNs / kNsPerMs + top.ms) * kNsPerMs;
}

void EventLesson::StartStep(Waiting &phrase)
{
    phrase.sound = lesson_.PhraseSound(phrase.step);
    if (phrase.sound.rest)
        sound_.EndNote(phrase.sound.offset);
    else
        sound_.StartNote(phrase.sound.offset);
    StartWait(phrase, phrase.sound.ms);
}

void EventLesson::Advance(std::int64_t nowNs)
{
    while (!ended_ && !waiting_.empty() && Due(waiting_.back(), nowNs)) {
        // The wait ended when it was due, or when the handlers nested in it
        // had ended if that was later.
        nowNs_ = std::max(nowNs_, *NextDueNs());
        Resume();
    }
}

void EventLesson::Resume()
{
    Waiting &top = waiting_.back();
    if (top.kind == Waiting::Kind::Pick) {
        const Lesson::Pick pick = top.pick;
        waiting_.pop_back();
        sound_.EndNote(pick.offset);
        lesson_.FinishPick(pick);
        return;
    }
    if (!top.sound.rest)
        sound_.EndNote(top.sound.offset);
    if (++top.step >= top.steps) {
        waiting_.pop_back();
        return;
    }
    StartStep(top);
}

}  // namespace onkai
