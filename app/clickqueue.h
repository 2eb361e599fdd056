// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>

#include <algorithm>
#include <memory>

#include <deque>
#include <functional>

class QObject;

namespace onkai {

// Bounds how deep click handlers nest inside one another's waits.
//
// A handler's note waits with window events dispatched, so a click made
// during it runs nested, one level deeper per click; a burst of thousands of
// clicks would overflow the stack. Up to maxDepth handlers run nested exactly
// as they always have. A click beyond that waits its turn: it is handled, in
// the order the clicks came, once the depth has fallen to half the bound, from
// a call posted to the event queue so that it nests like a fresh click, and
// the waiting clicks then nest up to the bound again. (Resuming at once, one
// level below the bound, would run them one at a time at the top of the
// stack, while the handlers below, their notes over, could not return.) No
// click is lost, none is handled twice, and while any click waits, later ones
// queue behind it.
//
// Everything runs on the thread of `context`; calls still posted when the
// context is destroyed are dropped. Not for handlers that end the program,
// which need not wait.
class ClickQueue {
public:
    // 128 levels: a person clicking by hand nests two or three picks at most,
    // and reaches 128 only by hammering a play button ten times a second for
    // some thirteen seconds. At about 4 kB of stack a level (more under the
    // sanitizers) 128 levels stay well inside the main thread's 8 MB.
    static constexpr int kDefaultMaxDepth = 128;

    using Handler = std::function<void()>;

    // REQUIRES: maxDepth >= 1. context is borrowed and must outlive the
    // queue, or the queue must be destroyed with it.
    explicit ClickQueue(QObject *context, int maxDepth = kDefaultMaxDepth);
    ~ClickQueue();
    ClickQueue(const ClickQueue &) = delete;
    ClickQueue &operator=(const ClickQueue &) = delete;

    // Runs handler now when fewer than maxDepth handlers are running and no
    // click waits; otherwise queues it.
    void click(Handler handler);

    int depth() const { return depth_; }
    int maxDepth() const { return maxDepth_; }
    // The most handlers that were running at once so far.
    int deepest() const { return deepest_; }
    qsizetype waiting() const { return qsizetype(waiting_.size()); }

private:
    void Run(Handler &handler);
    void postNext();
    void runNext();

    QPointer<QObject> context_;
    int maxDepth_;
    int resumeDepth_;  // waiting clicks start again at this depth or below
    int depth_ = 0;
    int deepest_ = 0;
    bool posted_ = false;  // a runNext call is in the event queue
    std::deque<Handler> waiting_;
    // Set to false when the queue goes away, so a posted call finds it gone.
    std::shared_ptr<bool> alive_;
};

}  // namespace onkai
