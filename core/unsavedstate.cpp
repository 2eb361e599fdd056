// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "unsavedstate.h"

#include "layout.h"

#include <algorithm>
#include <utility>

namespace onkai {

void UnsavedState::keep(const MelodyFile &melody, std::string fileName)
{
    kept_ = melody;
    fileName_ = std::move(fileName);
}

void UnsavedState::keepUnknown(std::string fileName)
{
    // With no melody kept, isModified falls through to its slot test; one left from an earlier
    // file would be compared instead.
    kept_.reset();
    fileName_ = std::move(fileName);
}

bool UnsavedState::isModified(const MelodyFile &now) const
{
    if (kept_)
        return now != *kept_;
    // Only the slots count here, so changed options alone leave the melody unmodified.
    return std::any_of(now.choices.begin(), now.choices.end(), [](int c) { return c != 0; });
}

std::string UnsavedState::title(const MelodyFile &now) const
{
    return windowTitle(fileName_, isModified(now));
}

std::string windowTitle(std::string_view fileName, bool modified)
{
    // The name "a" with changes gives "*a - " before the program's title.
    std::string title = modified ? "*" : "";
    if (!fileName.empty())
        title.append(fileName).append(" - ");
    return title.append(layout::kWindowTitle);
}

}  // namespace onkai
