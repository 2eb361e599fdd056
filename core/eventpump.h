// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

namespace onkai {

// Dispatches the window's pending events, the one place where handlers can run
// nested inside another handler's wait.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Runs every pending event handler to its end. When nothing is pending it
    // may block for up to maxBlock waiting for an event to arrive; with a
    // maxBlock of zero it never blocks.
    virtual void pump(std::chrono::nanoseconds maxBlock) = 0;
};

}  // namespace onkai
