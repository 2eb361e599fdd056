// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonoptions.h"
#include "melodymodel.h"
#include "pupil.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace onkai {

// A pupil's melody as it is kept in a file: the 14 slots' choices (SlotChoice
// values, 0 none, 1..6 the rows top to bottom) and the lesson's options.
struct MelodyFile {
    std::array<int, kSlotCount> choices{};
    LessonOptions options;
    PupilName pupil;  // who made it, where the file says

    friend bool operator==(const MelodyFile &, const MelodyFile &) = default;
};

constexpr char kMelodyFileSuffix[] = "onkai";  // file names end in ".onkai"
constexpr char kMelodyFormatName[] = "onkai-melody";
constexpr int kMelodyFormatVersion = 1;                  // the newest version this program reads
constexpr std::int64_t kMaxMelodyFileBytes = 64 * 1024;  // far above any real melody file

// The outcome of reading a melody: the melody, or a message in Japanese
// (UTF-8) for the pupil saying why the file was refused, and the same in
// English for the command line, which gives both.
struct MelodyParse {
    std::optional<MelodyFile> melody;
    std::string error;
    std::string errorInEnglish;
};

// The file's bytes: UTF-8 JSON, one object on one line, keys in a fixed order;
// the pupil's parts ("grade", "class", "number", "name") follow the options,
// each only when not empty. `melody.pupil` must hold isPupilName text.
std::string melodyBytes(const MelodyFile &melody);

// Reads the bytes of a melody file; a UTF-8 byte-order mark before them is
// passed over, as a browser reading the file as text does. Unknown keys are ignored; a missing
// "scale", "instrument" or "quarter_ms" takes its value from `defaults`. Refuses bytes that
// are more than kMaxMelodyFileBytes, not one JSON object, of another format,
// of a newer version, without 14 slots in 0..6, with options outside their
// names and range, or with a pupil's part that is no string or no
// isPupilText within its limit.
MelodyParse parseMelodyBytes(std::string_view bytes, const LessonOptions &defaults = {});

}  // namespace onkai
