// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "exportformats.h"
#include "pupil.h"

#include <string>
#include <string_view>

namespace onkai {

// The names the web edition gives its downloads: the melody's file as a save
// offers it and the export forms' files. A download has no folder and no
// dialog that proposes a name, so every one of them is made here. Names are
// UTF-8; nothing here touches a file.

// The name of a melody that comes from no file and carries no one's name.
inline constexpr char kUnnamedMelodyBase[] = "旋律";

// The melody file's media type, as the desktop registers it.
inline constexpr char kMelodyMediaType[] = "application/x-onkai-melody";

// `fileName` without its last suffix (the dot and what follows it); as it is
// when it has no dot, or its only dot is its first character (".onkai" is a
// name, not a suffix).
std::string fileBaseOf(std::string_view fileName);

// Whether `fileName` ends in the melody file's suffix, in any case of ASCII
// letters ("a.onkai", "a.ONKAI"; not ".onkai" alone).
bool hasMelodySuffix(std::string_view fileName);

// `base` with the melody file's suffix always added: "a" gives "a.onkai",
// "a.onkai" gives "a.onkai.onkai".
std::string melodyFileName(std::string_view base);

// The melody file's name for a name typed by the user: as typed when it
// already has the suffix (hasMelodySuffix), else with the suffix added.
std::string typedMelodyFileName(std::string_view typed);

// The name, without its suffix, a save offers and a print gives its page:
// melodyFileBase of `pupil` with the base of `keptFileName` (the melody
// file last opened or saved, empty before either), or kUnnamedMelodyBase
// when that is empty.
std::string offeredMelodyBase(const PupilName &pupil, std::string_view keptFileName);

// The name an export's file is downloaded under: the base of `keptFileName`
// (kUnnamedMelodyBase when it is empty) with the form's suffix. Who made the
// melody plays no part: an export is named after the melody's file.
std::string exportFileName(std::string_view keptFileName, ExportKind kind);

// The base exportFileName puts the suffix on, which also names a MIDI
// file's track.
std::string exportFileBase(std::string_view keptFileName);

}  // namespace onkai
