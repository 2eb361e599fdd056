// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "safeending.h"

#include "module1.h"
#include "regularfile.h"

#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace onkai {

namespace {

constexpr std::array<int, 4> kEndingSignals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int kSignalStatusBase = 128;  // the shell's convention for "ended by signal n"

int gPipe[2] = {-1, -1};  // read end, write end; written from signal handlers
// Set once an event loop has run on the window thread: from then on a signal
// is handed to the loop through the pipe; before, it ends the process at once.
std::atomic<bool> gLoopRunning{false};

// What exit() may still silence: set while a SafeEnding exists. Only read on
// the thread that made it.
std::atomic<Module1 *> gSound{nullptr};
std::thread::id gWindowThread;
bool gAtExitInstalled = false;

// Also removes the hidden temporaries of writes under way (an export's
// files, a settings write), which would otherwise stay in the user's folder.
extern "C" void endAtOnce(int signal)
{
    endRemovingTemporaries(kSignalStatusBase + signal);
}

extern "C" void onEndingSignal(int signal)
{
    // Start-up may be waiting on something that never comes (a file, the
    // synthesizer's thread); no loop would ever read the pipe.
    if (!gLoopRunning.load())
        endAtOnce(signal);
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // Non-blocking: with the pipe full, the signal is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

extern "C" void silenceAtExit()
{
    // exit() from another thread cannot touch the sound path safely.
    if (std::this_thread::get_id() != gWindowThread)
        return;
    if (Module1 *sound = gSound.exchange(nullptr))
        sound->closeOutput();
}

void setEndingAction(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kEndingSignals)
        ::sigaction(signal, &action, nullptr);
}

}  // namespace

void SafeEnding::endAtOnceOnSignals()
{
    setEndingAction(endAtOnce);
}

SafeEnding::SafeEnding(Module1 &sound, std::function<void(int)> end, QObject *parent)
    : QObject(parent), sound_(sound), end_(std::move(end))
{
    if (!end_) {
        end_ = [](int status) {
            std::fflush(nullptr);
            endRemovingTemporaries(status);
        };
    }
    gWindowThread = std::this_thread::get_id();
    gSound = &sound_;
    if (!gAtExitInstalled)
        gAtExitInstalled = std::atexit(silenceAtExit) == 0;

    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "onkai: cannot watch for signals: %s\n", std::strerror(errno));
        return;
    }
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SafeEnding::onSignal);
    gLoopRunning = false;
    QTimer::singleShot(0, this, [] { gLoopRunning = true; });
    setEndingAction(onEndingSignal);
}

SafeEnding::~SafeEnding()
{
    setEndingAction(SIG_DFL);
    gLoopRunning = false;
    gSound = nullptr;
    delete notifier_;
    for (int &fd : gPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SafeEnding::onSignal()
{
    unsigned char byte = 0;
    if (::read(gPipe[0], &byte, 1) != 1)
        return;
    notifier_->setEnabled(false);
    gSound = nullptr;
    sound_.closeOutput();
    if (beforeEnd_)
        beforeEnd_();
    end_(kSignalStatusBase + byte);
}

}  // namespace onkai
