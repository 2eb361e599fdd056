// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "eventpump.h"

namespace onkai {

// The Qt event loop of the calling thread.
class QtEventPump final : public EventPump {
public:
    void pump(std::chrono::nanoseconds maxBlock) override;
};

}  // namespace onkai
