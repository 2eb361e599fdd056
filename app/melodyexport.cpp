// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodyexport.h"

#include "fluidsynthengine.h"
#include "layout.h"
#include "lessonpage.h"
#include "midistatus.h"
#include "phrasenotes.h"
#include "standardmidifile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace onkai {

namespace {

constexpr int kRenderBlockFrames = 512;
constexpr int kMaxTailMs = 5000;       // a release tail never lasts longer
constexpr float kSilentLevel = 1e-4f;  // below this a block counts as silent (about -80 dBFS)
constexpr int kPdfDpi = 300;

void PutLittleEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

qint16 ToSample(float value)
{
    const float clipped = std::clamp(value, -1.0f, 1.0f);
    return static_cast<qint16>(std::lround(clipped * 32767.0f));
}

struct TimedMessage {
    qint64 frame;
    int order;  // at the same frame: silencing before sounding
    quint32 message;
};

bool Commit(const QString &path, const QByteArray &bytes, QString *error)
{
    QString why;
    if (!WriteFileAtomically(path, bytes, &why)) {
        *error = QStringLiteral("書き出せませんでした (%1)。").arg(why);
        return false;
    }
    return true;
}

}  // namespace

std::optional<ExportKind> ExportKindOfPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"mid" || suffix == u"midi")
        return ExportKind::Midi;
    if (suffix == u"wav")
        return ExportKind::Wav;
    if (suffix == u"png")
        return ExportKind::Png;
    if (suffix == u"pdf")
        return ExportKind::Pdf;
    return std::nullopt;
}

QByteArray RenderWav(const MelodyFile &melody, QString *error)
{
    FluidSynthEngine::Options options;
    options.soundfonts = FluidSynthEngine::DefaultSoundfonts();
    options.sampleRate = kWavSampleRate;
    QString why;
    std::unique_ptr<FluidSynthEngine> engine = FluidSynthEngine::Create(options, &why);
    if (!engine) {
        *error = QStringLiteral("音を作れませんでした (%1)。").arg(why);
        return {};
    }
    const double rate = engine->sampleRate();
    const auto frameAt = [rate](int ms) {
        return static_cast<qint64>(std::llround(ms * rate / 1000));
    };

    std::vector<TimedMessage> messages;
    if (melody.options.instrument != InstrumentId::Piano) {
        const auto program = static_cast<quint32>(GmProgram(melody.options.instrument) - 1);
        messages.push_back({0, 0, kProgramChangeStatus | (program << 8)});
    }
    for (const PhraseNote &note : PhraseNotes(melody.choices, melody.options)) {
        const auto key = static_cast<quint32>(note.key) << 8;
        messages.push_back(
            {frameAt(note.startMs), 2, kNoteOnStatus | key | (quint32{kNoteVelocity} << 16)});
        messages.push_back({frameAt(note.startMs + note.lengthMs), 1, kNoteOnStatus | key});
    }
    std::stable_sort(messages.begin(), messages.end(), [](const auto &a, const auto &b) {
        return a.frame != b.frame ? a.frame < b.frame : a.order < b.order;
    });

    std::vector<float> left(kRenderBlockFrames);
    std::vector<float> right(kRenderBlockFrames);
    QByteArray pcm;
    const auto renderFrames = [&](qint64 frames) {
        float peak = 0;
        while (frames > 0) {
            const int n = static_cast<int>(std::min<qint64>(frames, kRenderBlockFrames));
            engine->render(left.data(), right.data(), n);
            for (int i = 0; i < n; ++i) {
                peak = std::max({peak, std::fabs(left[static_cast<size_t>(i)]),
                                 std::fabs(right[static_cast<size_t>(i)])});
                PutLittleEndian(pcm, static_cast<quint16>(ToSample(left[static_cast<size_t>(i)])),
                                2);
                PutLittleEndian(pcm, static_cast<quint16>(ToSample(right[static_cast<size_t>(i)])),
                                2);
            }
            frames -= n;
        }
        return peak;
    };

    qint64 frame = 0;
    for (const TimedMessage &message : messages) {
        renderFrames(message.frame - frame);
        frame = message.frame;
        engine->sendShort(message.message);
    }
    // To the end of the final rest, then on until the release has died away.
    const qint64 phraseEnd = frameAt(PhraseLengthMs(melody.options));
    renderFrames(phraseEnd - frame);
    const qint64 tailLimit = frameAt(kMaxTailMs);
    for (qint64 tail = 0; tail < tailLimit; tail += kRenderBlockFrames) {
        if (renderFrames(kRenderBlockFrames) < kSilentLevel)
            break;
    }

    const int blockAlign = kWavChannels * kWavBitsPerSample / 8;
    QByteArray wav("RIFF");
    PutLittleEndian(wav, static_cast<quint32>(36 + pcm.size()), 4);
    wav += "WAVEfmt ";
    PutLittleEndian(wav, 16, 4);  // PCM format chunk size
    PutLittleEndian(wav, 1, 2);   // PCM
    PutLittleEndian(wav, kWavChannels, 2);
    PutLittleEndian(wav, static_cast<quint32>(rate), 4);
    PutLittleEndian(wav, static_cast<quint32>(rate) * static_cast<quint32>(blockAlign), 4);
    PutLittleEndian(wav, static_cast<quint32>(blockAlign), 2);
    PutLittleEndian(wav, kWavBitsPerSample, 2);
    wav += "data";
    PutLittleEndian(wav, static_cast<quint32>(pcm.size()), 4);
    wav += pcm;
    return wav;
}

bool ExportMelody(const QString &path, ExportKind kind, const MelodyFile &melody,
                  const QImage &staff, QString *error)
{
    switch (kind) {
        case ExportKind::Midi:
            return Commit(path, StandardMidiFile(melody), error);
        case ExportKind::Wav: {
            const QByteArray wav = RenderWav(melody, error);
            return !wav.isEmpty() && Commit(path, wav, error);
        }
        case ExportKind::Png: {
            const QImage image = staff.isNull() ? StaffImage(melody.choices, melody.options.scale) : staff;
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "PNG")) {
                *error = QStringLiteral("PNG の画像を作れませんでした。");
                return false;
            }
            return Commit(path, bytes, error);
        }
        case ExportKind::Pdf: {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            {
                QPdfWriter writer(&buffer);
                writer.setResolution(kPdfDpi);
                writer.setTitle(QString::fromUtf8(layout::kLabel1.text));
                writer.setCreator(QStringLiteral("onkai"));
                SetUpLessonPage(writer);
                if (!PaintLessonPage(writer, melody)) {
                    *error = QStringLiteral("PDF を作れませんでした。");
                    return false;
                }
            }
            return Commit(path, bytes, error);
        }
    }
    return false;
}

}  // namespace onkai
