// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// How long each export of a full melody takes, and how much faster than real
// time the WAV is rendered; then a school's exports: 1,000 melody files in
// each of the four forms, one `onkai --export-to` command a form, against
// the loop of one `onkai --export` process a file, both run here. The loop
// is timed on a sample of the files (the second argument, 25 unless given)
// and scaled to 1,000. Ends with one line of name=value figures.
#include "common.h"
#include "melodyexport.h"
#include "phraseevents.h"
#include "wavfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

using namespace onkai;

namespace {

constexpr int kSchoolFiles = 1000;
constexpr std::array<const char *, 4> kSchoolForms = {"mid", "wav", "png", "pdf"};

// Runs the program to its end; false (with what it said) when it failed.
bool RunOnkai(const QStringList &arguments, QTextStream &out)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/onkai"), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        out << "onkai " << arguments.join(u' ') << ": "
            << QString::fromLocal8Bit(process.readAllStandardError()) << Qt::endl;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;
    const int loopSample = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 25;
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
            Bilingual error;
            if (!writeExport(path, kind, melody, QStringLiteral("melody.onkai"), QImage(),
                             &error)) {
                out << name << ": " << error.english << Qt::endl;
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

    // A school's melodies, each pupil's a little different.
    QDir school(dir.filePath(QStringLiteral("school")));
    QDir(dir.path()).mkpath(QStringLiteral("school/out"));
    QStringList files;
    for (int i = 0; i < kSchoolFiles; ++i) {
        MelodyFile pupil = melody;
        pupil.choices.at(static_cast<size_t>(i % kSlotCount)) = i % 7;
        files << school.filePath(QStringLiteral("pupil%1.onkai").arg(i, 4, 10, QLatin1Char('0')));
        QString error;
        if (!writeMelodyFile(files.last(), pupil, &error)) {
            out << files.last() << ": " << error << Qt::endl;
            return 1;
        }
    }
    const QString outDir = school.filePath(QStringLiteral("out"));
    QElapsedTimer timer;
    timer.start();
    for (const char *form : kSchoolForms) {
        QElapsedTimer formTimer;
        formTimer.start();
        if (!RunOnkai(QStringList{QStringLiteral("--export-to"), outDir, QStringLiteral("--format"),
                                  QLatin1String(form)} +
                          files,
                      out))
            return 1;
        out << "batch " << form << ": " << kSchoolFiles << " files in "
            << formTimer.nsecsElapsed() / 1e9 << " s" << Qt::endl;
    }
    const double batchS = timer.nsecsElapsed() / 1e9;
    const qsizetype written = QDir(outDir).entryList(QDir::Files).size();
    if (written != kSchoolFiles * qsizetype(kSchoolForms.size())) {
        out << "batch: " << written << " files written" << Qt::endl;
        return 1;
    }

    timer.restart();
    for (int i = 0; i < loopSample; ++i) {
        const QString &file = files.at(i * kSchoolFiles / loopSample);
        for (const char *form : kSchoolForms) {
            const QString to = QDir(outDir).filePath(QFileInfo(file).completeBaseName() + u'.' +
                                                     QLatin1String(form));
            if (!RunOnkai({QStringLiteral("--export"), to, file}, out))
                return 1;
        }
    }
    const double loopS = timer.nsecsElapsed() / 1e9 * kSchoolFiles / loopSample;
    out << "batch: " << batchS << " s for " << kSchoolFiles << " files in " << kSchoolForms.size()
        << " forms; the loop of one process a file: " << loopS << " s (" << loopSample
        << " files timed, scaled); ratio " << batchS / loopS << Qt::endl;
    figures << QStringLiteral("batch_1000_s=%1").arg(batchS, 0, 'f', 2)
            << QStringLiteral("loop_1000_s=%1").arg(loopS, 0, 'f', 2)
            << QStringLiteral("loop_sampled_files=%1").arg(loopSample)
            << QStringLiteral("batch_to_loop=%1").arg(batchS / loopS, 0, 'f', 3);
    out << figures.join(u' ') << Qt::endl;
    return 0;
}
