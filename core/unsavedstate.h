// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "melodyformat.h"

#include <optional>
#include <string>
#include <string_view>

namespace onkai {

// What tells whether the melody on screen has unsaved changes, and what the
// window's title (the page's title, on the web) says of it. Both editions
// keep one beside their melody and tell it each time the melody is opened or
// saved; it holds no melody of its own beyond the one it was told.
class UnsavedState {
public:
    // The melody on screen is now the one the file named `fileName` (UTF-8,
    // without its folder; empty for none, as a link's melody) holds: opened
    // from it or saved to it.
    void keep(const MelodyFile &melody, std::string fileName);
    // The melody on screen belongs to the file named `fileName`, but what
    // that file holds is not known (it is gone, or spoilt): compared as if
    // nothing had been kept.
    void keepUnknown(std::string fileName);

    // Whether `now` differs from the melody last kept (slots, options, who
    // made it, lesson), or, with none kept, has any slot chosen.
    bool isModified(const MelodyFile &now) const;
    // windowTitle(fileName(), isModified(now)).
    std::string title(const MelodyFile &now) const;
    // The name given with the last keep; empty before any.
    const std::string &fileName() const { return fileName_; }

private:
    std::optional<MelodyFile> kept_;
    std::string fileName_;
};

// The window's title (UTF-8): the program's own, after "NAME - " when a file
// is named, and with a leading "*" while there are unsaved changes.
std::string windowTitle(std::string_view fileName, bool modified);

}  // namespace onkai
