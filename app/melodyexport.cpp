// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodyexport.h"

#include "fluidsynthengine.h"
#include "layout.h"
#include "lessonpage.h"
#include "qtgeometry.h"
#include "standardmidifile.h"
#include "wavfile.h"

#include <QBuffer>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace onkai {

namespace {

constexpr int kPdfDpi = 300;

// The embedded synthesizer, rendering on demand.
class EngineRender final : public OfflineSynth {
public:
    explicit EngineRender(FluidSynthEngine &engine) : engine_(engine) {}
    double sampleRate() const override { return engine_.sampleRate(); }
    void send(std::uint32_t message) override { engine_.sendShort(message); }
    void render(float *left, float *right, int frames) override
    {
        engine_.render(left, right, frames);
    }

private:
    FluidSynthEngine &engine_;
};

bool commit(const QString &path, const QByteArray &bytes, QString *error)
{
    QString why;
    if (!writeFileAtomically(path, bytes, &why)) {
        *error = QStringLiteral("書き出せませんでした (%1)。").arg(why);
        return false;
    }
    return true;
}

}  // namespace

bool exportLessonSheets(const QString &path, const std::vector<LessonSheet> &sheets, QString *error)
{
    const QByteArray pdf = lessonPdf(sheets, kPdfDpi);
    if (pdf.isEmpty()) {
        *error = QStringLiteral("PDF を作れませんでした。");
        return false;
    }
    return commit(path, pdf, error);
}

std::optional<ExportKind> exportKindOfPath(const QString &path)
{
    return exportKindOfSuffix(QFileInfo(path).suffix().toStdString());
}

QByteArray renderWav(const MelodyFile &melody, QString *error)
{
    FluidSynthEngine::Options options;
    options.soundfonts = FluidSynthEngine::defaultSoundfonts();
    options.sampleRate = kWavSampleRate;
    QString why;
    std::unique_ptr<FluidSynthEngine> engine = FluidSynthEngine::create(options, &why);
    if (!engine) {
        *error = QStringLiteral("音を作れませんでした (%1)。").arg(why);
        return {};
    }
    EngineRender synth(*engine);
    return toQByteArray(renderPhraseWav(synth, melody));
}

bool exportMelody(const QString &path, ExportKind kind, const MelodyFile &melody,
                  const QImage &staff, QString *error)
{
    switch (kind) {
        case ExportKind::Midi:
            return commit(path, toQByteArray(standardMidiFile(melody)), error);
        case ExportKind::Wav: {
            const QByteArray wav = renderWav(melody, error);
            return !wav.isEmpty() && commit(path, wav, error);
        }
        case ExportKind::Png: {
            const QImage image =
                staff.isNull() ? staffImage(melody.choices, melody.options.scale) : staff;
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG")) {
                *error = QStringLiteral("PNG の画像を作れませんでした。");
                return false;
            }
            return commit(path, bytes, error);
        }
        case ExportKind::Pdf:
            return exportLessonSheets(path, {{melody, {}}}, error);
    }
    return false;
}

}  // namespace onkai
