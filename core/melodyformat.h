// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonoptions.h"
#include "lessonplan.h"
#include "melodymodel.h"
#include "messages.h"
#include "pupil.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace onkai {

// A pupil's melody as it is kept in a file: the slots' choices (SlotChoice
// values, 0 none, 1..6 the rows top to bottom), the lesson's options and the
// lesson it was made in.
struct MelodyFile {
    std::array<int, kSlotCount> choices{};
    LessonOptions options;
    PupilName pupil;                              // who made it, where the file says
    const LessonPlan *lesson = &kDesignedLesson;  // never null

    friend bool operator==(const MelodyFile &, const MelodyFile &) = default;
};

constexpr char kMelodyFileSuffix[] = "onkai";  // file names end in ".onkai"
constexpr char kMelodyFormatName[] = "onkai-melody";
// Version 1 is a melody of the designed lesson; version 2 adds the "lesson"
// key, naming one of kLessons (without it, the designed lesson).
constexpr int kMelodyFormatVersion = 2;                  // the newest version this program reads
constexpr std::int64_t kMaxMelodyFileBytes = 64 * 1024;  // far above any real melody file

// The outcome of reading a melody: the melody, or (only then) the message
// saying why it was refused, which the edition puts into words.
struct MelodyParse {
    std::optional<MelodyFile> melody;
    std::optional<Message> refusal;
};

// Why a melody file of more than kMaxMelodyFileBytes is refused: the reader
// refuses such bytes with it, and so does an edition that looks at a file's
// size before reading it.
inline Message melodyFileTooLarge()
{
    return {MessageId::MelodyFileTooLarge, {std::to_string(kMaxMelodyFileBytes / 1024)}};
}

// The file's bytes: UTF-8 JSON, one object on one line, keys in a fixed order;
// the pupil's parts ("grade", "class", "number", "name") follow the options,
// each only when not empty. A melody of the designed lesson is written as
// version 1, which every earlier program reads; one of another lesson as
// version 2 with the lesson's name after the version. `melody.pupil` must
// hold isPupilName text, and `melody.lesson` have a name unless it is the
// designed lesson.
std::string melodyBytes(const MelodyFile &melody);

// Reads the bytes of a melody file; a UTF-8 byte-order mark before them is
// passed over, as a browser reading the file as text does. Unknown keys are ignored; a missing
// "scale", "instrument" or "quarter_ms" takes its value from `defaults`. Refuses bytes that
// are more than kMaxMelodyFileBytes, not one JSON object, of another format,
// of a newer version, of version 2 naming a lesson not in `lessons` (or with
// a "lesson" that is no string), without the lesson's number of slots in
// 0..6, with options outside their names and range, or with a pupil's part
// that is no string or no isPupilText within its limit. Version 1 files
// are the designed lesson's, whatever else they hold.
// REQUIRES: no lesson in `lessons` has more than kSlotCount slots.
MelodyParse parseMelodyBytes(std::string_view bytes, const LessonOptions &defaults = {},
                             std::span<const LessonPlan *const> lessons = kLessons);

}  // namespace onkai
