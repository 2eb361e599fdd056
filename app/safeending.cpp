// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "safeending.h"

#include "module1.h"

#include <QSocketNotifier>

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

// What exit() may still silence: set while a SafeEnding exists. Only read on
// the thread that made it.
std::atomic<Module1 *> gSound{nullptr};
std::thread::id gWindowThread;
bool gAtExitInstalled = false;

extern "C" void onEndingSignal(int signal)
{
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

}  // namespace

SafeEnding::SafeEnding(Module1 &sound, std::function<void(int)> end, QObject *parent)
    : QObject(parent), sound_(sound), end_(std::move(end))
{
    if (!end_) {
        end_ = [](int status) {
            std::fflush(nullptr);
            std::_Exit(status);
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

    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kEndingSignals)
        ::sigaction(signal, &action, nullptr);
}

SafeEnding::~SafeEnding()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals)
        ::sigaction(signal, &action, nullptr);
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
    end_(kSignalStatusBase + byte);
}

}  // namespace onkai
