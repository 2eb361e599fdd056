// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "melodyformat.h"
#include "messagetext.h"
#include "regularfile.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace onkai {

// The outcome of reading a melody file: the melody, or a message in Japanese
// for the pupil saying why the file was refused, and the same in English.
struct MelodyReadResult {
    std::optional<MelodyFile> melody;
    QString error;
    QString errorInEnglish;

    Bilingual why() const { return {error, errorInEnglish}; }
};

// Reads a melody file (see parseMelodyBytes: `defaults` fill the options it
// leaves out). Only a regular file is opened, and only up to
// kMaxMelodyFileBytes; anything else is refused with a message that says
// what stood in the way (nothing there, a loop of links, a path too long,
// not a file). `path` is a name as decodeFileName gives it.
MelodyReadResult readMelodyFile(const QString &path, const LessonOptions &defaults = {});

// Writes `bytes` to `path` atomically (see regularfile.h): the whole new file
// takes the name, or what was at the path is left as it was and *systemError
// says why ("ディスクがいっぱいです" for a full disk). A path that
// holds anything but a regular file is refused. *hadEarlier, when given, says
// whether a file was at the path before (and, on failure, still is).
// `leftovers` as onkai::writeFileAtomically takes it.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, Bilingual *systemError,
                         bool *hadEarlier = nullptr, Leftovers leftovers = Leftovers::Remove);
// The same, saying why in Japanese only.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *systemError,
                         bool *hadEarlier = nullptr);

// Why a file operation failed, in Japanese, for an errno value.
QString fileErrorText(int error);

// Writes the file atomically: either the whole new file takes the name, or
// the earlier file is left as it was and *error (in Japanese) says why, and
// that the earlier file is still there when there was one.
bool writeMelodyFile(const QString &path, const MelodyFile &melody, QString *error);

// The core's bytes as Qt holds them.
inline QByteArray toQByteArray(const std::string &bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace onkai
