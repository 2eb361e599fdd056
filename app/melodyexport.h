// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "exportformats.h"
#include "lessonpage.h"
#include "melodyfile.h"

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace onkai {

// The form that the extension of `path` names (kExportFormats), in any case;
// nothing for any other.
std::optional<ExportKind> exportKindOfPath(const QString &path);

// The phrase rendered offline by the embedded synthesizer with its soundfont:
// 16-bit stereo PCM in a RIFF WAVE file, the notes as the four-bar button
// plays them at options.quarterMs, then the release tail until it has died
// away. Null with *error set when no soundfont loads.
QByteArray renderWav(const MelodyFile &melody, QString *error);

// Writes `melody` to `path` in the form `kind`, atomically (the earlier file
// stays on failure). `staff` is the staff picture a PNG shows; a null image
// draws it from the melody as the window would. Returns false with a
// Japanese *error. PNG and PDF need a QGuiApplication (any platform,
// offscreen included).
bool exportMelody(const QString &path, ExportKind kind, const MelodyFile &melody,
                  const QImage &staff, QString *error);

// Writes one PDF at `path`, a page for each of `sheets` in order (a class
// set: one pupil's melody a page), atomically as exportMelody does. Returns
// false with a Japanese *error.
bool exportLessonSheets(const QString &path, const std::vector<LessonSheet> &sheets,
                        QString *error);

}  // namespace onkai
