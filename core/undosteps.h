// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "melodymodel.h"

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace onkai {

// What Ctrl+Z takes back: the slots as they were before each edit (a grid
// click or a reset) that changed them, the latest last, up to kDepth of them.
// Both editions keep one for the melody on screen and forget it when a
// melody file is opened.
class UndoSteps {
public:
    static constexpr std::size_t kDepth = 100;
    using Slots = std::array<int, kSlotCount>;

    // After an edit that began with the slots `before` and left `now`: keeps
    // `before`, unless the edit changed nothing or `before` is the latest
    // step kept already (an edit that ended inside another's note, which
    // began with the same slots). Past kDepth the oldest step goes.
    void edited(const Slots &before, const Slots &now);
    // Takes off and returns the latest step that differs from `now`,
    // passing over those that would change nothing (a nested edit may have
    // left the slots as they were); nothing when no step is left.
    std::optional<Slots> takeBack(const Slots &now);
    void clear() { steps_.clear(); }
    std::size_t size() const { return steps_.size(); }

private:
    std::vector<Slots> steps_;
};

}  // namespace onkai
