// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonoptions.h"
#include "melodymodel.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace onkai {

// A pupil's melody as it is kept on disk: the 14 slots' choices (SlotChoice
// values, 0 none, 1..6 the rows top to bottom) and the lesson's options.
struct MelodyFile {
    std::array<int, kSlotCount> choices{};
    LessonOptions options;

    friend bool operator==(const MelodyFile &, const MelodyFile &) = default;
};

constexpr char kMelodyFileSuffix[] = "onkai";  // file names end in ".onkai"
constexpr char kMelodyFormatName[] = "onkai-melody";
constexpr int kMelodyFormatVersion = 1;            // the newest version this program reads
constexpr qint64 kMaxMelodyFileBytes = 64 * 1024;  // far above any real melody file

// The outcome of reading a melody: the melody, or a message in Japanese for
// the pupil saying why the file was refused.
struct MelodyReadResult {
    std::optional<MelodyFile> melody;
    QString error;
};

// The file's bytes: UTF-8 JSON, one object, keys in a fixed order.
QByteArray SerializeMelody(const MelodyFile &melody);

// Reads the JSON text of a melody file. Unknown keys are ignored; a missing
// "scale", "instrument" or "quarter_ms" takes its default. Refuses text that
// is not a JSON object, of another format, of a newer version, without 14
// slots in 0..6, or with options outside their names and range.
MelodyReadResult ParseMelody(const QByteArray &json);

// Reads a melody file. Only a regular file is opened, and only up to
// kMaxMelodyFileBytes; anything else is refused with a message.
MelodyReadResult ReadMelodyFile(const QString &path);

// Writes `bytes` to `path` atomically (QSaveFile): the whole new file takes
// the name, or the earlier file is left as it was and *systemError says why.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *systemError);

// Writes the file atomically: either the whole new file takes the name, or
// the earlier file is left as it was and *error (in Japanese) says why.
bool WriteMelodyFile(const QString &path, const MelodyFile &melody, QString *error);

}  // namespace onkai
