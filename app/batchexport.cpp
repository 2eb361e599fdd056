// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "batchexport.h"

#include "fontsubstitutes.h"
#include "melodyexport.h"
#include "melodyfile.h"
#include "messagetext.h"
#include "regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace onkai {

QString batchOutputPath(const BatchExport &batch, const QString &file)
{
    return QDir(batch.dir).filePath(QFileInfo(file).completeBaseName() + u'.' +
                                    QLatin1StringView(exportFormatOf(batch.kind).suffix));
}

namespace {

// The count line, which the workers move on under its lock.
class BatchProgress {
public:
    BatchProgress(QTextStream &err, bool shown, qsizetype total)
        : err_(err), shown_(shown), total_(total)
    {
    }

    void fileDone()
    {
        if (!shown_)
            return;
        const std::lock_guard lock(mutex_);
        ++done_;
        err_ << "\r" << QCoreApplication::applicationName() << ": " << done_ << "/" << total_
             << Qt::flush;
    }

    void finish()
    {
        if (shown_ && done_ > 0)
            err_ << Qt::endl;
    }

private:
    QTextStream &err_;
    const bool shown_;
    const qsizetype total_;
    std::mutex mutex_;
    qsizetype done_ = 0;  // guarded by mutex_
};

}  // namespace

int exportAll(const BatchExport &batch, QTextStream &err, bool progress, int threads)
{
    const qsizetype count = batch.files.size();
    std::vector<QString> outputs(static_cast<size_t>(count));
    std::vector<Bilingual> errors(static_cast<size_t>(count));
    std::vector<bool> skipped(static_cast<size_t>(count), false);

    // Outputs that collide, or that would overwrite an input, are refused
    // before anything is written. Which outputs are one file is what the
    // file system says, not how they are spelt: on a FAT stick Song.mid and
    // song.mid are one.
    QSet<std::pair<quint64, quint64>> inputs;
    for (const QString &input : batch.files) {
        if (const auto identity = fileIdentity(input))
            inputs.insert(*identity);
    }
    for (qsizetype i = 0; i < count; ++i)
        outputs[static_cast<size_t>(i)] = batchOutputPath(batch, batch.files.at(i));
    const std::vector<qsizetype> same = sameTargets(QStringList(outputs.begin(), outputs.end()));
    for (qsizetype i = 0; i < count; ++i) {
        const auto at = static_cast<size_t>(i);
        if (const qsizetype earlier = same[at]; earlier >= 0) {
            errors[at] =
                bilingual(MessageId::SameOutputAs,
                          {cutForMessage(QDir::toNativeSeparators(batch.files.at(earlier)))});
        } else if (const auto identity = fileIdentity(outputs[at]);
                   identity && inputs.contains(*identity)) {
            // An output that does not exist yet is no input's file.
            errors[at] = bilingual(MessageId::OutputIsItsInput);
        }
        skipped[at] = !errors[at].japanese.isEmpty();
    }

    // Each folder is read once here for what earlier writers left, rather
    // than once a file by each write, which costs more the fuller it is.
    QStringList written;
    for (qsizetype i = 0; i < count; ++i) {
        if (!skipped[static_cast<size_t>(i)])
            written << outputs[static_cast<size_t>(i)];
    }
    removeStaleTemporaries(written);

    // Done once here: drawing then only reads Qt's font tables.
    if (batch.kind == ExportKind::Pdf)
        installFontSubstitutes();

    BatchProgress shown(err, progress, count);
    // Exports one file with what `worker`'s thread keeps; false when it failed.
    const auto exportOne = [&](qsizetype i, ExportWorker &worker) {
        const auto at = static_cast<size_t>(i);
        if (!skipped[at]) {
            const QString &file = batch.files.at(i);
            const MelodyReadResult read = readMelodyFile(file, batch.defaults);
            if (!read.melody) {
                errors[at] = read.why();
            } else if (!writeExport(outputs[at], batch.kind, *read.melody,
                                    QFileInfo(file).fileName(), QImage(), &errors[at], &worker) &&
                       errors[at].japanese.isEmpty()) {
                errors[at] = bilingual(MessageId::NotWritten);
            }
        }
        shown.fileDone();
        return errors[at].japanese.isEmpty();
    };
    constexpr bool kLeftoversRemoved = true;  // just above
    ExportWorker callersWorker(kLeftoversRemoved);
    std::atomic<qsizetype> next = 0;
    // Until one file is written, on this thread alone: FluidSynth and Qt's
    // painting set up their process-wide tables on first use, and a render
    // on a synthesizer made during that set-up sounds different.
    while (next < count && !exportOne(next++, callersWorker)) {
    }
    const auto work = [&](ExportWorker &worker) {
        for (qsizetype i = next++; i < count; i = next++)
            exportOne(i, worker);
    };
    const int wanted = threads > 0 ? threads : std::max(1, QThread::idealThreadCount());
    const int workers = static_cast<int>(std::min<qsizetype>(wanted, count - next));
    std::vector<std::thread> pool;
    for (int i = 1; i < workers; ++i) {
        pool.emplace_back([&] {
            ExportWorker worker(kLeftoversRemoved);
            work(worker);
        });
    }
    work(callersWorker);
    for (std::thread &worker : pool)
        worker.join();
    shown.finish();

    int failed = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const Bilingual &error = errors[static_cast<size_t>(i)];
        if (error.japanese.isEmpty())
            continue;
        ++failed;
        err << messageLine(
                   QCoreApplication::applicationName(),
                   bilingual(
                       MessageId::CannotExportFileTo,
                       {cutForMessage(QDir::toNativeSeparators(batch.files.at(i))),
                        cutForMessage(QDir::toNativeSeparators(outputs[static_cast<size_t>(i)])),
                        error}))
            << Qt::endl;
    }
    return failed;
}

}  // namespace onkai
