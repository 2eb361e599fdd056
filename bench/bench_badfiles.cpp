// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// Every spoiled-picture case (each way of spoiling x each of the twelve
// run-time files) in a child process of its own, onkai-badfileprobe, which
// builds the window over the spoiled folder, clicks through every load of that
// file and a reset, and exits. Counts the children that crashed: ended by a
// signal, exited non-zero, or did not exit within the time limit. Also sums up
// what they said on standard error and how long their slowest click took.
//
// Usage: bench_badfiles [time-limit-ms]   (default 10000, per child)
//
// Running as root, the unreadable-file cases run their child as user nobody,
// since permission bits do not stop the superuser's reads.
#include "qtgeometry.h"
#include "spoiledpictures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <map>
#include <set>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace onkai;
using namespace onkai::test;

namespace {

constexpr int kDefaultLimitMs = 10000;
constexpr uid_t kNobody = 65534;       // the unprivileged user and group on Debian
constexpr int kFiles = 2 * kRowCount;  // a normal and a chosen picture per row

struct KindTally {
    int cases = 0;
    int crashes = 0;
    double slowestClickMs = 0;
    long rssGrowthKb = 0;          // the largest growth of a child's peak resident size
    int reports = 0;               // the program's own "onkai:" lines
    int namingLines = 0;           // other lines that name the spoiled file
    int otherLines = 0;            // the rest, Qt's warnings mostly
    std::set<QString> otherTexts;  // with the paths taken out
};

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream os(stdout);
    int limitMs = kDefaultLimitMs;
    if (argc > 1) {
        bool ok = false;
        limitMs = QString::fromLocal8Bit(argv[1]).toInt(&ok);
        if (!ok || limitMs < 1) {
            QTextStream(stderr) << "usage: bench_badfiles [time-limit-ms]\n";
            return 2;
        }
    }
    const QString binDir = QCoreApplication::applicationDirPath();
    const QString probe = binDir + QStringLiteral("/onkai-badfileprobe");
    const bool asRoot = geteuid() == 0;

    std::map<int, KindTally> tallies;
    QStringList crashes;
    int crashCount = 0;
    QElapsedTimer wall;
    wall.start();
    for (size_t k = 0; k < kSpoils.size(); ++k) {
        const Spoil spoil = kSpoils[k];
        KindTally &tally = tallies[int(k)];
        const bool dropToNobody = spoil == Spoil::NoPermission && asRoot;
        for (bool chosen : {false, true}) {
            for (int row = 0; row < kRowCount; ++row) {
                const QString name = toQString(runtimePictureName(row, chosen));
                const QString tag =
                    QStringLiteral("%1 %2").arg(QLatin1String(SpoilName(spoil)), name);
                PictureFolder folder(binDir);
                const QString spoiled = folder.SpoilFile(row, chosen, spoil, quint32(row + 1));
                if (!folder.ok() || !spoiled.isEmpty()) {
                    QTextStream(stderr)
                        << "bench_badfiles: cannot spoil " << tag << ": " << spoiled << '\n';
                    return 1;
                }
                QTemporaryDir runtime;
                QProcess child;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
                env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
                if (dropToNobody) {
                    // The child must reach the folder and own its runtime folder.
                    chmod(QFile::encodeName(folder.path()).constData(), 0755);
                    if (chown(QFile::encodeName(runtime.path()).constData(), kNobody, kNobody) != 0)
                        return 1;
                    child.setChildProcessModifier([] {
                        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
                            setuid(kNobody) != 0)
                            _exit(125);
                    });
                }
                child.setProcessEnvironment(env);
                child.start(probe, {folder.path(), QString::number(row),
                                    chosen ? QStringLiteral("chosen") : QStringLiteral("normal")});
                QString how;
                if (!child.waitForStarted(limitMs)) {
                    how = QStringLiteral("did not start: ") + child.errorString();
                } else if (!child.waitForFinished(limitMs)) {
                    child.kill();
                    child.waitForFinished();
                    how = QStringLiteral("no exit within %1 ms").arg(limitMs);
                } else if (child.exitStatus() != QProcess::NormalExit) {
                    how = QStringLiteral("crashed (%1)").arg(child.errorString());
                } else if (child.exitCode() != 0) {
                    how = QStringLiteral("exit code %1").arg(child.exitCode());
                }
                ++tally.cases;
                const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
                const QString err = QString::fromLocal8Bit(child.readAllStandardError());
                if (!how.isEmpty()) {
                    ++tally.crashes;
                    ++crashCount;
                    const QString lastWords = err.trimmed().section('\n', -1);
                    crashes << QStringLiteral("  %1: %2; last on standard error: %3")
                                   .arg(tag, how, lastWords);
                }
                const QRegularExpressionMatch ms =
                    QRegularExpression(QStringLiteral("slowest_click_ms=([0-9.]+)")).match(out);
                if (ms.hasMatch())
                    tally.slowestClickMs =
                        std::max(tally.slowestClickMs, ms.captured(1).toDouble());
                const QRegularExpressionMatch rss =
                    QRegularExpression(QStringLiteral("rss_growth_kb=([0-9-]+)")).match(out);
                if (rss.hasMatch())
                    tally.rssGrowthKb = std::max(tally.rssGrowthKb, rss.captured(1).toLong());
                const QString spoiledPath = folder.filePath(row, chosen);
                for (const QString &line : err.split('\n', Qt::SkipEmptyParts)) {
                    if (line.startsWith(QLatin1String("onkai:")))
                        ++tally.reports;
                    else if (line.contains(spoiledPath))
                        ++tally.namingLines;
                    else
                        ++tally.otherLines;
                    if (!line.startsWith(QLatin1String("onkai:")))
                        tally.otherTexts.insert(
                            QString(line)
                                .replace(spoiledPath, QStringLiteral("<file>"))
                                .replace(folder.path(), QStringLiteral("<folder>")));
                }
            }
        }
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;

    double slowestMs = 0;
    long rssGrowthKb = 0;
    os << QString::asprintf("%-17s %5s %7s %9s %10s %7s %12s %11s\n", "kind", "cases", "crashes",
                            "slowest", "rss growth", "reports", "naming file", "other lines");
    for (const auto &[k, tally] : tallies) {
        os << QString::asprintf("%-17s %5d %7d %6.2f ms %7ld kB %7d %12d %11d\n",
                                SpoilName(kSpoils[size_t(k)]), tally.cases, tally.crashes,
                                tally.slowestClickMs, tally.rssGrowthKb, tally.reports,
                                tally.namingLines, tally.otherLines);
        slowestMs = std::max(slowestMs, tally.slowestClickMs);
        rssGrowthKb = std::max(rssGrowthKb, tally.rssGrowthKb);
    }
    os << "what else the children said on standard error, by kind:\n";
    for (const auto &[k, tally] : tallies) {
        for (const QString &text : tally.otherTexts)
            os << "  " << SpoilName(kSpoils[size_t(k)]) << ": " << text << '\n';
    }
    if (asRoot)
        os << "running as root: the no-permission children ran as user nobody\n";
    for (const QString &crash : crashes)
        os << crash << '\n';
    os << QString::asprintf("time: %.2f s for %d children\n", seconds,
                            int(kSpoils.size()) * kFiles);
    os << QString::asprintf(
        "badfiles kinds=%d files=%d crashes=%d slowest_click_ms=%.2f max_rss_growth_kb=%ld\n",
        int(kSpoils.size()), kFiles, crashCount, slowestMs, rssGrowthKb);
    return 0;
}
