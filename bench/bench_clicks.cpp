// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The real program under a flood of real X clicks: bursts of clicks at full
// speed (xdotool, no delay) on grid buttons, with a few clicks on the play
// buttons among them, its notes going to a JACK receiver. Afterwards: does it
// still live, did every click sound what it should (none lost, none twice),
// is every key silenced once the queued clicks have drained, and how large did
// its main thread's stack and its resident size grow.
//
// Usage: bench_clicks [clicks]   (default 100000, in bursts of 1000)
//
// Each burst is on one grid button, an even number of clicks, so half pick
// (one note each) and half clear; a burst is followed, every 20th time, by
// one click on a play button, alternately the two-bar and the four-bar one.
#include "jackrig.h"
#include "layout.h"
#include "melodymodel.h"
#include "phrase.h"
#include "qtgeometry.h"
#include "xserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

using namespace onkai;
using namespace onkai::test;

namespace {

constexpr int kDefaultClicks = 100'000;
constexpr int kBurst = 1000;           // clicks per xdotool run
constexpr int kPlayEvery = 20;         // bursts between play clicks
constexpr int kBurstLimitMs = 60'000;  // one xdotool run; it takes well under a second
constexpr int kDrainLimitMs = 30 * 60'000;
constexpr int kJackPeriodFrames = 4096;
constexpr int kQuietMs = 3000;       // longer than any note or rest: the queue has drained
constexpr int kProgressMs = 10'000;  // a line on stderr at most this far apart

// Notes (not rests) among the first `steps` steps of the phrase.
int NotesIn(int steps)
{
    int notes = 0;
    for (int i = 0; i < steps; ++i)
        notes += kPhrase[size_t(i)].kind != PhraseStep::Kind::Rest ? 1 : 0;
    return notes;
}

// A figure in kB from /proc/<pid>/status ("VmStk", "VmHWM"), or -1.
long StatusKb(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

QPoint OnScreen(const QRect &control)
{
    return toQRect(layout::kClientArea).topLeft() + control.center();
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream os(stdout);
    QTextStream err(stderr);
    const int clicks = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : kDefaultClicks;
    if (clicks < kBurst || clicks % kBurst != 0) {
        err << "usage: bench_clicks [clicks, a multiple of " << kBurst << "]\n";
        return 2;
    }
    for (const char *tool : {"jackd", "jack_wait", "Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            os << "bench_clicks: skipped, " << tool << " is not installed\n";
            os << "clicks skipped=1\n";
            return 0;
        }
    }

    // Long cycles (85 ms), so that the bursts of notes of many nested picks
    // ending at once fit in one cycle's MIDI buffer.
    JackServer jack(kJackPeriodFrames);
    XServer x;
    QString why;
    if (!jack.start(&why) || !x.start(&why)) {
        err << "bench_clicks: " << why << '\n';
        return 1;
    }
    KeyReceiver receiver;
    if (!receiver.ok()) {
        err << "bench_clicks: " << receiver.error() << '\n';
        return 1;
    }
    QTemporaryDir runtimeDir;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", runtimeDir.path());
    // The unsaved melody's recovery copy stays in the benchmark's own folder.
    env.insert("XDG_DATA_HOME", runtimeDir.filePath(QStringLiteral("data")));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setStandardOutputFile(runtimeDir.filePath(QStringLiteral("onkai.log")));
    DieWithTest(program);
    program.start(QCoreApplication::applicationDirPath() + "/onkai",
                  {"--output", KeyReceiver::portName()});
    if (!program.waitForStarted(kServerStartMs) ||
        !Xdotool(x.display(), {"search", "--sync", "--all", "--onlyvisible", "--pid",
                               QString::number(program.processId()), "--name", "Veltan"})) {
        err << "bench_clicks: the window did not appear\n";
        return 1;
    }
    const qint64 pid = program.processId();
    const long stackBeforeKb = StatusKb(pid, "VmStk");
    const long rssBeforeKb = StatusKb(pid, "VmHWM");

    // Progress goes to stderr, so that stdout keeps only the figures.
    QElapsedTimer wall;
    wall.start();
    QElapsedTimer progress;
    progress.start();
    qint64 expected = 0;
    int plays = 0;
    long stackKb = stackBeforeKb;
    bool burstsOk = true;
    for (int burst = 0; burst < clicks / kBurst; ++burst) {
        const int index = (burst * 37) % kGridButtonCount;
        const QPoint at = OnScreen(QRect(
            layout::kSlotX[size_t(slotOfIndex(index))], layout::kRowY[size_t(rowOfIndex(index))],
            layout::kSlotWidth[size_t(slotOfIndex(index))], layout::kRowHeight));
        QStringList arguments{"mousemove",
                              QString::number(at.x()),
                              QString::number(at.y()),
                              "click",
                              "--repeat",
                              QString::number(kBurst),
                              "--delay",
                              "0",
                              "1"};
        expected += kBurst / 2;
        if (burst % kPlayEvery == kPlayEvery - 1) {
            const bool fourBars = plays++ % 2 == 1;
            const QPoint play = OnScreen(fourBars ? toQRect(layout::kCommand3.geometry)
                                                  : toQRect(layout::kCommand2.geometry));
            arguments << "mousemove" << QString::number(play.x()) << QString::number(play.y())
                      << "click"
                      << "1";
            expected += NotesIn(fourBars ? kFourBarSteps : kTwoBarSteps);
        }
        QProcess xdotool;
        QProcessEnvironment xenv = QProcessEnvironment::systemEnvironment();
        xenv.insert("DISPLAY", x.display());
        xdotool.setProcessEnvironment(xenv);
        DieWithTest(xdotool);
        xdotool.start(QStringLiteral("xdotool"), arguments);
        if (!xdotool.waitForFinished(kBurstLimitMs) || xdotool.exitCode() != 0) {
            xdotool.kill();
            xdotool.waitForFinished();
            burstsOk = false;
            break;
        }
        stackKb = std::max(stackKb, StatusKb(pid, "VmStk"));
        if (progress.hasExpired(kProgressMs)) {
            err << QString::asprintf("bench_clicks: %d of %d clicks sent, %.0f s\n",
                                     (burst + 1) * kBurst, clicks, double(wall.elapsed()) / 1000)
                << Qt::flush;
            progress.restart();
        }
    }
    const double burstSeconds = double(wall.elapsed()) / 1000;

    // The queue has drained when nothing has arrived for longer than any note.
    QElapsedTimer draining;
    draining.start();
    while (program.state() == QProcess::Running && draining.elapsed() < kDrainLimitMs &&
           (receiver.msSinceLast() < kQuietMs || receiver.anySounding())) {
        QThread::msleep(100);
        stackKb = std::max(stackKb, StatusKb(pid, "VmStk"));
        if (progress.hasExpired(kProgressMs)) {
            err << QString::asprintf("bench_clicks: draining the queued clicks, %.0f s\n",
                                     double(draining.elapsed()) / 1000)
                << Qt::flush;
            progress.restart();
        }
    }
    const double drainSeconds = double(draining.elapsed()) / 1000;
    const bool lived = program.state() == QProcess::Running;
    stackKb = std::max(stackKb, StatusKb(pid, "VmStk"));
    const long rssKb = StatusKb(pid, "VmHWM");
    int left = 0;
    for (bool on : receiver.sounding())
        left += on ? 1 : 0;
    const qint64 soundings = receiver.soundings();

    program.terminate();
    program.waitForFinished(10'000);

    os << QString::asprintf("clicks %d in %.1f s of bursts (%s), %d on play buttons\n", clicks,
                            burstSeconds, burstsOk ? "all sent" : "xdotool failed", plays);
    os << QString::asprintf("drained %.1f s after the last burst; %s\n", drainSeconds,
                            lived ? "the program lives" : "the program died");
    os << QString::asprintf("notes sounded %lld, expected %lld; keys left sounding %d\n",
                            qlonglong(soundings), qlonglong(expected), left);
    os << QString::asprintf(
        "main stack %ld kB (at start %ld kB); peak resident %ld kB (at start "
        "%ld kB)\n",
        stackKb, stackBeforeKb, rssKb, rssBeforeKb);
    os << QString::asprintf(
        "clicks clicks=%d lived=%d sounded=%lld expected=%lld left_sounding=%d "
        "stack_kb=%ld peak_rss_kb=%ld burst_s=%.1f drain_s=%.1f\n",
        clicks, lived ? 1 : 0, qlonglong(soundings), qlonglong(expected), left, stackKb, rssKb,
        burstSeconds, drainSeconds);
    return burstsOk ? 0 : 1;
}
