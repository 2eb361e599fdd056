// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "clickqueue.h"

#include <QMetaObject>
#include <QObject>

namespace onkai {

// The resume depth is half the bound, rounded down: 128 gives 64, while a bound of 1 gives 0, so
// there a waiting click starts only when no handler is running.
ClickQueue::ClickQueue(QObject *context, int maxDepth)
    : context_(context),
      maxDepth_(maxDepth),
      resumeDepth_(maxDepth / 2),
      alive_(std::make_shared<bool>(true))
{
    Q_ASSERT(context);
    Q_ASSERT(maxDepth >= 1);
}

ClickQueue::~ClickQueue()
{
    *alive_ = false;
}

void ClickQueue::click(Handler handler)
{
    if (depth_ < maxDepth_ && waiting_.empty()) {
        Run(handler);
        return;
    }
    // With handlers already waiting, even a click made at low depth goes behind them, or it would
    // overtake earlier clicks.
    waiting_.push_back(std::move(handler));
    if (depth_ <= resumeDepth_)
        postNext();
}

void ClickQueue::Run(Handler &handler)
{
    ++depth_;
    deepest_ = std::max(deepest_, depth_);
    // The destructor also runs when the handler throws, so the depth cannot stay raised. It holds
    // its own share of the flag because the handler may destroy the queue, after which no member
    // may be touched.
    struct Leave {
        ClickQueue &queue;
        std::shared_ptr<bool> alive;
        ~Leave()
        {
            if (!*alive)
                return;
            --queue.depth_;
            if (!queue.waiting_.empty() && queue.depth_ <= queue.resumeDepth_)
                queue.postNext();
        }
    } leave{*this, alive_};
    handler();
}

void ClickQueue::postNext()
{
    if (posted_ || !context_)
        return;
    posted_ = true;
    QMetaObject::invokeMethod(
        context_,
        [this, alive = alive_] {
            if (*alive)
                runNext();
        },
        Qt::QueuedConnection);
}

void ClickQueue::runNext()
{
    // Cleared first, so that this call or a nested handler can post the next one.
    posted_ = false;
    if (waiting_.empty() || depth_ >= maxDepth_)
        return;
    Handler handler = std::move(waiting_.front());
    waiting_.pop_front();
    // Post the next before running this one, so it can start inside this
    // one's wait, nesting as a fresh click would, up to the bound.
    if (!waiting_.empty() && depth_ + 1 < maxDepth_)
        postNext();
    Run(handler);
}

}  // namespace onkai
