// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// How long each export of a full melody takes, and how much faster than real
// time the WAV is rendered; then a school's exports: 1,000 melody files in
// each of the four forms, one `onkai --export-to` command a form, against
// the loop of one `onkai --export` process a file, both run here, for all
// forms together and for each. The loop is timed on a sample of the files
// (the second argument, 25 unless given) and scaled to 1,000. Then how a
// batch's cost a file grows with the batch: 1,000 files and a large batch
// (the third argument, 10,000 unless given) in one folder for MIDI, WAV, PNG
// and PDF, each file's share being the run's time less that of a run of one
// file (the program's start and first loads), over the files after the
// first; each size is run in turn twice (the fourth argument), so that a
// one-off stall of the shared machine shows as one round's figure, and the
// growth named is the larger of the rounds'; the same again in processor
// time (cpu_growth), which leaves out the waits for a busy machine's cores. Each run writes into a
// new folder and the outputs are removed only once the form is done (WAV's, gigabytes, at once): on
// a file system without a journal, files made just after many were removed are slower to make,
// which would charge the runs for the bench's own removals. Then what share of a batch WAV's time a
// worker spends setting up synthesizers, for the files one worker writes in a batch of 1,000 here.
// With ONKAI_BENCH_BASELINE naming another onkai program (a build of an
// earlier version), the growth is timed for it too, run for run in turn
// with this one, and its figures are named base_...; the set-up share of
// the earlier way (a synthesizer and its soundfont loaded for each file) is
// base_wav_setup_pct. Ends with one line of name=value figures.
#include "common.h"
#include "enginerender.h"
#include "fluidsynthengine.h"
#include "melodyexport.h"
#include "melodyfile.h"
#include "phraseevents.h"
#include "wavfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <memory>

#include <sys/resource.h>

using namespace onkai;

namespace {

constexpr int kSchoolFiles = 1000;
constexpr std::array<const char *, 4> kSchoolForms = {"mid", "wav", "png", "pdf"};
constexpr int kSmallBatch = 1000;
constexpr std::array<const char *, 4> kGrowthForms = {"mid", "wav", "png", "pdf"};

QString ThisOnkai()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/onkai");
}

// Runs the program to its end; false (with what it said) when it failed.
bool RunOnkai(const QStringList &arguments, QTextStream &out, const QString &program = ThisOnkai(),
              const QString &workingDir = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        out << "onkai " << arguments.join(u' ') << ": "
            << QString::fromLocal8Bit(process.readAllStandardError()) << Qt::endl;
        return false;
    }
    return true;
}

// The processor time of the children this process has waited for.
double ChildrenCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct BatchTime {
    double seconds = -1;    // negative when the run failed
    double cpuSeconds = 0;  // the program's, user and system
};

// How long one `--export-to` run of `files` (names relative to `folder`)
// takes, into the new folder `folder`/`into`, and the processor time it
// used: the time it waited for a core on a busy machine is in the first, not
// the second. The outputs are left there.
BatchTime TimeBatch(const QString &program, const QString &folder, const QString &into,
                    const char *form, const QStringList &files, QTextStream &out)
{
    const QString outDir = folder + u'/' + into;
    QDir().mkpath(outDir);
    const double cpuBefore = ChildrenCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    const bool ran = RunOnkai(QStringList{QStringLiteral("--export-to"), into,
                                          QStringLiteral("--format"), QLatin1String(form)} +
                                  files,
                              out, program, folder);
    BatchTime time{timer.nsecsElapsed() / 1e9, ChildrenCpuSeconds() - cpuBefore};
    const qsizetype written = QDir(outDir).entryList(QDir::Files).size();
    if (ran && written != files.size())
        out << form << ": " << written << " of " << files.size() << " files written" << Qt::endl;
    if (!ran || written != files.size())
        time.seconds = -1;
    return time;
}

// The share (percent) of `files` WAV exports' time spent making and ending
// synthesizers and loading the soundfont, on this thread: with `shared`, one
// soundfont loaded for all and a fresh copy a file (as a batch's worker
// does), else an engine a file; negative when none could be made.
double WavSetupPercent(const MelodyFile &melody, int files, bool shared, const QString &path)
{
    FluidSynthEngine::Options options;
    options.soundfonts = FluidSynthEngine::defaultSoundfonts();
    options.sampleRate = kWavSampleRate;
    QString why;
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<FluidSynthEngine> owner =
        shared ? FluidSynthEngine::create(options, &why) : nullptr;
    qint64 setupNs = timer.nsecsElapsed();
    qint64 totalNs = setupNs;
    if (shared && !owner)
        return -1;
    for (int i = 0; i < files; ++i) {
        timer.restart();
        std::unique_ptr<FluidSynthEngine> engine =
            shared ? owner->freshCopy(&why) : FluidSynthEngine::create(options, &why);
        if (!engine)
            return -1;
        const qint64 made = timer.nsecsElapsed();
        EngineRender synth(*engine);
        const StereoSamples sound = renderPhrase(synth, melody);
        const std::string wav = wavFileBytes(sound.left, sound.right, sound.rate);
        Bilingual error;
        if (!writeFileAtomically(path, toQByteArray(wav), &error))
            return -1;
        const qint64 written = timer.nsecsElapsed();
        engine.reset();
        const qint64 ended = timer.nsecsElapsed();
        setupNs += made + (ended - written);
        totalNs += ended;
    }
    timer.restart();
    owner.reset();
    const qint64 ended = timer.nsecsElapsed();
    setupNs += ended;
    totalNs += ended;
    return 100.0 * double(setupNs) / double(std::max<qint64>(totalNs, 1));
}

}  // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;
    const int loopSample = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 25;
    const int largeBatch = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 10000;
    const int growthRounds = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 2;
    QTemporaryDir dir;
    const MelodyFile melody{{1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 2}, {}, {}};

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
    QHash<QString, double> batchFormS;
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
        batchFormS[QLatin1String(form)] = formTimer.nsecsElapsed() / 1e9;
        out << "batch " << form << ": " << kSchoolFiles << " files in "
            << batchFormS[QLatin1String(form)] << " s" << Qt::endl;
    }
    const double batchS = timer.nsecsElapsed() / 1e9;
    const qsizetype written = QDir(outDir).entryList(QDir::Files).size();
    if (written != kSchoolFiles * qsizetype(kSchoolForms.size())) {
        out << "batch: " << written << " files written" << Qt::endl;
        return 1;
    }

    QHash<QString, double> loopFormS;
    for (int i = 0; i < loopSample; ++i) {
        const QString &file = files.at(i * kSchoolFiles / loopSample);
        for (const char *form : kSchoolForms) {
            const QString to = QDir(outDir).filePath(QFileInfo(file).completeBaseName() + u'.' +
                                                     QLatin1String(form));
            timer.restart();
            if (!RunOnkai({QStringLiteral("--export"), to, file}, out))
                return 1;
            loopFormS[QLatin1String(form)] +=
                timer.nsecsElapsed() / 1e9 * kSchoolFiles / loopSample;
        }
    }
    double loopS = 0;
    for (const char *form : kSchoolForms) {
        const QString name = QLatin1String(form);
        loopS += loopFormS[name];
        out << "batch " << form << ": " << batchFormS[name] << " s, the loop " << loopFormS[name]
            << " s; ratio " << batchFormS[name] / loopFormS[name] << Qt::endl;
        figures << QStringLiteral("batch_to_loop_%1=%2")
                       .arg(name)
                       .arg(batchFormS[name] / loopFormS[name], 0, 'f', 3);
    }
    out << "batch: " << batchS << " s for " << kSchoolFiles << " files in " << kSchoolForms.size()
        << " forms; the loop of one process a file: " << loopS << " s (" << loopSample
        << " files timed, scaled); ratio " << batchS / loopS << Qt::endl;
    figures << QStringLiteral("batch_1000_s=%1").arg(batchS, 0, 'f', 2)
            << QStringLiteral("loop_1000_s=%1").arg(loopS, 0, 'f', 2)
            << QStringLiteral("loop_sampled_files=%1").arg(loopSample)
            << QStringLiteral("batch_to_loop=%1").arg(batchS / loopS, 0, 'f', 3);

    // How a file's cost grows with the batch, for this program and the
    // baseline, run for run in turn.
    struct Program {
        QString prefix;  // of its figures' names
        QString path;
    };
    QList<Program> programs{{QString(), ThisOnkai()}};
    const QString baseline = qEnvironmentVariable("ONKAI_BENCH_BASELINE");
    if (!baseline.isEmpty())
        programs.prepend({QStringLiteral("base_"), baseline});
    const QString growth = dir.filePath(QStringLiteral("growth"));
    QDir().mkpath(growth + QStringLiteral("/in"));
    QStringList names;  // short, relative names: 10,000 of them fit one command line
    for (int i = 0; i < largeBatch; ++i) {
        MelodyFile pupil = melody;
        pupil.choices.at(static_cast<size_t>(i % kSlotCount)) = i % 7;
        names << QStringLiteral("in/p%1.onkai").arg(i, 5, 10, QLatin1Char('0'));
        QString error;
        if (!writeMelodyFile(growth + u'/' + names.last(), pupil, &error)) {
            out << names.last() << ": " << error << Qt::endl;
            return 1;
        }
    }
    int runs = 0;  // names each run's output folder
    for (const char *form : kGrowthForms) {
        // By prefix, a round's ms a file for the small batch and the large
        // one, in time and in processor time.
        struct Round {
            double small = 0;
            double large = 0;
            double smallCpu = 0;
            double largeCpu = 0;
        };
        QHash<QString, QList<Round>> msPerFile;
        for (int round = 0; round < growthRounds; ++round) {
            QHash<QString, Round> ms;
            for (const int files : {kSmallBatch, largeBatch}) {
                for (const Program &program : programs) {
                    const QString into = QStringLiteral("out%1").arg(runs++);
                    const BatchTime one =
                        TimeBatch(program.path, growth, into + u'a', form, names.mid(0, 1), out);
                    const BatchTime all =
                        TimeBatch(program.path, growth, into, form, names.mid(0, files), out);
                    if (one.seconds < 0 || all.seconds < 0)
                        return 1;
                    if (QLatin1String(form) == QLatin1String("wav")) {
                        QDir(growth + u'/' + into).removeRecursively();
                        QDir(growth + u'/' + into + u'a').removeRecursively();
                    }
                    const double perFile = (all.seconds - one.seconds) * 1000 / (files - 1);
                    const double cpuPerFile =
                        (all.cpuSeconds - one.cpuSeconds) * 1000 / (files - 1);
                    Round &figure = ms[program.prefix];
                    (files == kSmallBatch ? figure.small : figure.large) = perFile;
                    (files == kSmallBatch ? figure.smallCpu : figure.largeCpu) = cpuPerFile;
                    out << program.prefix << form << ": " << files << " files in " << all.seconds
                        << " s, one in " << one.seconds << " s: " << perFile << " ms a file, "
                        << cpuPerFile << " ms of processor time" << Qt::endl;
                    if (files == largeBatch && QLatin1String(form) == QLatin1String("pdf"))
                        figures << QStringLiteral("%1pdf_%2_s_r%3")
                                           .arg(program.prefix)
                                           .arg(largeBatch)
                                           .arg(round + 1) +
                                       QStringLiteral("=%1").arg(all.seconds, 0, 'f', 2);
                }
            }
            for (const Program &program : programs)
                msPerFile[program.prefix] << ms[program.prefix];
        }
        for (const Program &program : programs) {
            const QString name = program.prefix + QLatin1String(form);
            double worst = 0;
            double worstCpu = 0;
            for (qsizetype round = 0; round < msPerFile[program.prefix].size(); ++round) {
                const Round &ms = msPerFile[program.prefix].at(round);
                worst = std::max(worst, ms.large / ms.small);
                worstCpu = std::max(worstCpu, ms.largeCpu / ms.smallCpu);
                const QString r = QStringLiteral("_r%1").arg(round + 1);
                figures << QStringLiteral("%1_1k_ms%2=%3").arg(name, r).arg(ms.small, 0, 'f', 3)
                        << QStringLiteral("%1_large_ms%2=%3").arg(name, r).arg(ms.large, 0, 'f', 3)
                        << QStringLiteral("%1_growth%2=%3")
                               .arg(name, r)
                               .arg(ms.large / ms.small, 0, 'f', 3)
                        << QStringLiteral("%1_cpu_growth%2=%3")
                               .arg(name, r)
                               .arg(ms.largeCpu / ms.smallCpu, 0, 'f', 3);
            }
            figures << QStringLiteral("%1_cpu_growth=%2").arg(name).arg(worstCpu, 0, 'f', 3);
            figures << QStringLiteral("%1_growth=%2").arg(name).arg(worst, 0, 'f', 3);
        }
        // The outputs go only now, once every run of this form is timed.
        for (int i = 0; i < runs; ++i) {
            QDir(growth + QStringLiteral("/out%1").arg(i)).removeRecursively();
            QDir(growth + QStringLiteral("/out%1a").arg(i)).removeRecursively();
        }
    }

    // The set-up share of a batch WAV, for as many files as one worker
    // writes in a batch of 1,000 here; the median of three runs each way,
    // in turn.
    const int perWorker = std::max(1, kSchoolFiles / std::max(1, QThread::idealThreadCount()));
    const QString setupWav = dir.filePath(QStringLiteral("setup.wav"));
    QList<double> sharedPct;
    QList<double> freshPct;
    constexpr int kSetupRounds = 3;
    for (int round = 0; round < kSetupRounds; ++round) {
        sharedPct << WavSetupPercent(melody, perWorker, true, setupWav);
        freshPct << WavSetupPercent(melody, perWorker, false, setupWav);
        if (sharedPct.last() < 0 || freshPct.last() < 0) {
            out << "wav set-up: no synthesizer could be made" << Qt::endl;
            return 1;
        }
    }
    out << "wav set-up over " << perWorker
        << " files on one worker: " << bench::Quantile(sharedPct, 0.5)
        << " % with one soundfont a worker, " << bench::Quantile(freshPct, 0.5)
        << " % with a synthesizer and soundfont a file" << Qt::endl;
    figures
        << QStringLiteral("wav_setup_pct=%1").arg(bench::Quantile(sharedPct, 0.5), 0, 'f', 2)
        << QStringLiteral("base_wav_setup_pct=%1").arg(bench::Quantile(freshPct, 0.5), 0, 'f', 2);
    out << figures.join(u' ') << Qt::endl;
    return 0;
}
