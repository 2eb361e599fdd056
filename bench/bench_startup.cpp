// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// How soon the program maps its window, next to a bare Qt window started the
// same way in the same run, and how much memory it then holds. Each program is
// started in turn, several times, on an X server and a PulseAudio server of
// the benchmark's own; the time runs from the start of the process to the X
// server's report that its top-level window is mapped.
//
//   bench_startup [--rounds N]
//
// Without DISPLAY it runs itself again under xvfb-run.
#include "common.h"
#include "privatepulse.h"

#include <xcb/xcb.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <poll.h>

using namespace onkai;

namespace {

constexpr int kMapTimeoutMs = 20'000;
constexpr int kSettleMs = 500;  // after mapping, before the memory is read

// Watches the root window for top-level windows being mapped.
class MapWatcher {
public:
    MapWatcher() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        ok_ = true;
    }
    ~MapWatcher() { xcb_disconnect(connection_); }

    bool ok() const { return ok_; }

    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection_))
            free(event);
    }

    // Waits for the next top-level window to be mapped; false on timeout.
    bool waitForMap(const QElapsedTimer &since, int timeoutMs)
    {
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (since.elapsed() < timeoutMs) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
                const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
                free(event);
                if (mapped)
                    return true;
            }
            ::poll(&fd, 1, int(timeoutMs - since.elapsed()));
        }
        return false;
    }

private:
    xcb_connection_t *connection_;
    bool ok_ = false;
};

double RssMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

struct Start {
    double mapMs = -1;
    double rssMb = 0;
};

Start StartOnce(MapWatcher &watcher, const QString &program, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    test::DieWithTest(process);
    watcher.drain();
    QElapsedTimer since;
    since.start();
    process.start(program, {});
    Start result;
    if (process.waitForStarted(kMapTimeoutMs) && watcher.waitForMap(since, kMapTimeoutMs)) {
        result.mapMs = double(since.nsecsElapsed()) / 1e6;
        QThread::msleep(kSettleMs);
        result.rssMb = RssMb(process.processId());
    }
    process.kill();
    process.waitForFinished(5000);
    return result;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        // xvfb-run waits for the server to be ready before it starts us.
        std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                 const_cast<char *>("-s"),
                                 const_cast<char *>("-screen 0 1600x1000x24 -nolisten tcp")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("xvfb-run", args.data());
        std::perror("bench_startup: xvfb-run");
        return 1;
    }
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("starts of each"), QStringLiteral("N"),
                                          QStringLiteral("10"));
    parser.addOption(roundsOption);
    parser.process(app);
    const int rounds = parser.value(roundsOption).toInt();
    QTextStream os(stdout);

    test::PrivatePulse pulse;
    QString error;
    if (!pulse.start(&error)) {
        os << "bench_startup: " << error << Qt::endl;
        return 1;
    }
    MapWatcher watcher;
    if (!watcher.ok()) {
        os << "bench_startup: cannot reach the X server" << Qt::endl;
        return 1;
    }
    QProcessEnvironment env = pulse.clientEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A cache of the benchmark's own: the first start meets the soundfont as
    // new and loads it in full before the window; the others find it
    // recorded, as every start after a program's first does.
    QTemporaryDir cache;
    if (!cache.isValid()) {
        os << "bench_startup: no temporary folder" << Qt::endl;
        return 1;
    }
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    // Recovery copies and their locks stay in the benchmark's own folder.
    env.insert(QStringLiteral("XDG_DATA_HOME"), cache.filePath(QStringLiteral("data")));
    const QString dir = QCoreApplication::applicationDirPath();
    const QString onkai = dir + QStringLiteral("/onkai");
    const QString bare = dir + QStringLiteral("/onkai-barewindow");

    QList<double> onkaiMs, bareMs, rss;
    for (int round = 0; round < rounds; ++round) {
        // Alternating, so that a busy moment of the machine hits both alike.
        const Start b = StartOnce(watcher, bare, env);
        const Start o = StartOnce(watcher, onkai, env);
        if (b.mapMs < 0 || o.mapMs < 0) {
            os << "bench_startup: a window was not mapped within " << kMapTimeoutMs << " ms"
               << Qt::endl;
            return 1;
        }
        bareMs.append(b.mapMs);
        onkaiMs.append(o.mapMs);
        rss.append(o.rssMb);
        os << QString::asprintf("round %d: onkai %.1f ms (%.1f MB), bare window %.1f ms%s\n",
                                round + 1, o.mapMs, o.rssMb, b.mapMs,
                                round == 0 ? " (the soundfont new)" : "");
        os.flush();
    }
    const double window = bench::Quantile(onkaiMs, 0.5);
    const double bareWindow = bench::Quantile(bareMs, 0.5);
    os << QString::asprintf(
        "median: onkai %.1f ms, bare window %.1f ms (ratio %.2f); largest RSS %.1f MB\n", window,
        bareWindow, window / bareWindow, bench::Quantile(rss, 1.0));
    os << QString::asprintf("startup window_ms=%.1f bare_window_ms=%.1f rss_mb=%.1f\n", window,
                            bareWindow, bench::Quantile(rss, 1.0));
    return 0;
}
