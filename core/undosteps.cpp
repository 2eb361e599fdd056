// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "undosteps.h"

namespace onkai {

void UndoSteps::edited(const Slots &before, const Slots &now)
{
    // The emptiness test comes first because back() on an empty vector is undefined.
    if (before == now || (!steps_.empty() && steps_.back() == before))
        return;
    // Dropping the front step before the push keeps the vector from ever holding more than kDepth
    // steps.
    if (steps_.size() == kDepth)
        steps_.erase(steps_.begin());
    steps_.push_back(before);
}

std::optional<UndoSteps::Slots> UndoSteps::takeBack(const Slots &now)
{
    while (!steps_.empty() && steps_.back() == now)
        steps_.pop_back();
    if (steps_.empty())
        return std::nullopt;
    // Copied, since pop_back destroys the element.
    const Slots previous = steps_.back();
    steps_.pop_back();
    return previous;
}

}  // namespace onkai
