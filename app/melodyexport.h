// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "exportformats.h"
#include "lessonpage.h"
#include "melodyfile.h"
#include "messagetext.h"
#include "wavfile.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace onkai {

class FluidSynthEngine;

// The form that the extension of `path` names (kExportFormats), in any case;
// nothing for any other.
std::optional<ExportKind> exportKindOfPath(const QString &path);

// The phrase rendered offline by the embedded synthesizer with its soundfont
// at kWavSampleRate, normalised (renderPhrase). Each call renders on a
// synthesizer of its own, so that a melody always gives the same samples
// (FluidSynth keeps traces of earlier notes through a reset); calls on
// different threads may run at once. Empty channels with *error set when no
// soundfont loads.
StereoSamples renderSound(const MelodyFile &melody, Bilingual *error);

// What one thread of a batch keeps from one export to the next, so that an
// export costs only its own work: the soundfont its sounds are played with,
// loaded for its first sound (each sound is still rendered by a synthesizer
// of its own that plays it, so that it has the very samples renderSound
// gives; see FluidSynthEngine::freshCopy), and whether the batch removed the
// leftover temporaries beside its outputs before it began
// (removeStaleTemporaries). Use each from one thread.
class ExportWorker {
public:
    explicit ExportWorker(bool leftoversRemoved = false);
    ~ExportWorker();
    ExportWorker(const ExportWorker &) = delete;
    ExportWorker &operator=(const ExportWorker &) = delete;

    // As renderSound, but with the soundfont loaded once for this worker.
    StereoSamples renderSound(const MelodyFile &melody, Bilingual *error);
    bool leftoversRemoved() const { return leftoversRemoved_; }

private:
    std::unique_ptr<FluidSynthEngine> soundfont_;  // renders nothing itself
    const bool leftoversRemoved_;
};

// Writes `melody` to `path` in the form `kind`, atomically (the earlier file
// stays on failure). `sourceName` is the melody file's name: the page names
// it, and its base name names the MIDI file's track (empty: neither has a
// name); `staff` is the staff picture a PNG shows, where a null image
// draws it from the melody as the window would. Returns false with *error
// saying why. PNG and PDF need a QGuiApplication (any platform,
// offscreen included). Any form may be written from several threads at
// once, each with a `worker` of its own when one is given (a batch's; null:
// nothing is kept); a PDF's text on other threads only once the main thread
// has installed the font substitutes (installFontSubstitutes) and drawn one
// page, which sets up Qt's font database (a batch does both).
bool writeExport(const QString &path, ExportKind kind, const MelodyFile &melody,
                 const QString &sourceName, const QImage &staff, Bilingual *error,
                 ExportWorker *worker = nullptr);

// Whether the two paths name one file: the same device and inode when both
// exist (through links, hard links and any spelling of the path), else the
// same absolute path once "." and ".." are taken out.
bool isSameFile(const QString &a, const QString &b);

// The device and inode of an existing file, which every path to it shares;
// nothing when `path` names no file.
std::optional<std::pair<quint64, quint64>> fileIdentity(const QString &path);

// Writes one PDF at `path`, a page for each of `sheets` in order (a class
// set: one pupil's melody a page), atomically as writeExport does (with
// `worker` as it takes it). Returns false with *error saying why.
bool exportLessonSheets(const QString &path, const std::vector<LessonSheet> &sheets,
                        Bilingual *error, const ExportWorker *worker = nullptr);

// The sound in the compressed form `kind` (FLAC, Ogg Opus or MP3), made by
// libsndfile; null with *error saying why when it cannot encode it.
QByteArray encodeSound(const StereoSamples &sound, ExportKind kind, Bilingual *error);

}  // namespace onkai
