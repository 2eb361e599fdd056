// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// How long each export of a full melody takes, and how much faster than real
// time the WAV is rendered. Ends with one line of name=value figures.
#include "common.h"
#include "melodyexport.h"
#include "phraseevents.h"
#include "wavfile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

using namespace onkai;

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;
    QTemporaryDir dir;
    const MelodyFile melody{{1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 2}, {}};

    QTextStream out(stdout);
    QStringList figures;
    for (const auto &[name, suffix] : {std::pair{"midi", "mid"}, std::pair{"wav", "wav"},
                                       std::pair{"png", "png"}, std::pair{"pdf", "pdf"}}) {
        const QString path = dir.filePath(QStringLiteral("melody.") + QLatin1String(suffix));
        const ExportKind kind = *exportKindOfPath(path);
        QList<double> ms;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer timer;
            timer.start();
            QString error;
            if (!exportMelody(path, kind, melody, QImage(), &error)) {
                out << name << ": " << error << Qt::endl;
                return 1;
            }
            ms << double(timer.nsecsElapsed()) / 1e6;
        }
        const double median = bench::Quantile(ms, 0.5);
        const qint64 bytes = QFileInfo(path).size();
        out << name << ": median " << median << " ms, max " << bench::Quantile(ms, 1.0)
            << " ms over " << rounds << " rounds, " << bytes << " bytes" << Qt::endl;
        figures << QStringLiteral("%1_median_ms=%2").arg(QLatin1String(name)).arg(median, 0, 'f', 2)
                << QStringLiteral("%1_bytes=%2").arg(QLatin1String(name)).arg(bytes);
        if (kind == ExportKind::Wav) {
            const double audioMs =
                double(bytes - 44) / (kWavChannels * kWavBitsPerSample / 8) / kWavSampleRate * 1000;
            out << "wav: " << audioMs << " ms of sound (phrase " << phraseLengthMs(melody.options)
                << " ms and its tail), " << audioMs / median << " times real time" << Qt::endl;
            figures << QStringLiteral("wav_realtime_factor=%1").arg(audioMs / median, 0, 'f', 1);
        }
    }
    out << figures.join(u' ') << Qt::endl;
    return 0;
}
