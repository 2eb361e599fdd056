// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "exportformats.h"
#include "melodyfile.h"
#include "wavfile.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace onkai {

// The form that the extension of `path` names (kExportFormats), in any case;
// nothing for any other.
std::optional<ExportKind> exportKindOfPath(const QString &path);

class FluidSynthEngine;

// Writes a melody's exports, one after another, keeping one synthesizer for
// all the sound it renders: the first sound export loads the soundfont, and
// each later one resets the synthesizer so that every file sounds as it would
// from a new one. Not safe to share between threads; an exporter per thread
// may run at once with others (PNG and PDF drawing aside, see write()).
class MelodyExporter {
public:
    MelodyExporter();
    ~MelodyExporter();
    MelodyExporter(const MelodyExporter &) = delete;
    MelodyExporter &operator=(const MelodyExporter &) = delete;

    // The phrase rendered offline by the embedded synthesizer with its
    // soundfont at kWavSampleRate, normalised (renderPhrase). Empty channels
    // with *error set when no soundfont loads.
    StereoSamples renderSound(const MelodyFile &melody, QString *error);

    // Writes `melody` to `path` in the form `kind`, atomically (the earlier
    // file stays on failure). `title` names the MIDI file's track (empty: the
    // file has no name); `staff` is the staff picture a PNG shows, where a
    // null image draws it from the melody as the window would. Returns false
    // with a Japanese *error. PNG and PDF need a QGuiApplication (any
    // platform, offscreen included) and draw with Qt's fonts: call them from
    // one thread at a time.
    bool write(const QString &path, ExportKind kind, const MelodyFile &melody, const QString &title,
               const QImage &staff, QString *error);

private:
    std::unique_ptr<FluidSynthEngine> engine_;
    bool engineUsed_ = false;
};

// One MelodyExporter's write, titled with the output's own base name.
bool exportMelody(const QString &path, ExportKind kind, const MelodyFile &melody,
                  const QImage &staff, QString *error);

// The sound in the compressed form `kind` (FLAC, Ogg Opus or MP3), made by
// libsndfile; null with a Japanese *error when it cannot encode it.
QByteArray encodeSound(const StereoSamples &sound, ExportKind kind, QString *error);

}  // namespace onkai
