// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace onkai {

class Module1;

// Ends the program without leaving a note sounding when it is told to stop
// from outside: on SIGTERM, SIGINT, SIGHUP or SIGQUIT, and when the window
// system's connection is lost.
//
// A signal only writes its number to a pipe (a self-pipe: nothing else is
// safe in a signal handler); the pipe wakes the event loop, also the loop of
// a wait inside a note, which silences every sounding key through
// Module1::closeOutput, as the exit button does, and ends the process with
// status 128 + the signal's number. A lost X connection makes Qt end the
// process with exit(); a handler run by exit() closes the output first.
//
// Until an event loop has run on the window thread, nothing would read the
// pipe (start-up may be waiting on a file or on the synthesizer's thread), so
// a signal then ends the process at once with status 128 + its number. Either
// way the hidden temporaries of writes under way are removed first
// (endRemovingTemporaries), also during an export, which has no loop.
//
// One per process, made on the window thread after the QApplication, and
// destroyed before `sound`. Signals that arrive before it exists take the
// action endAtOnceOnSignals set, else their default; after it is gone, their
// default.
class SafeEnding : public QObject {
    Q_OBJECT

public:
    // `end` ends the process after the output is closed; the default
    // flushes the standard streams and calls endRemovingTemporaries. It is
    // given the exit status.
    explicit SafeEnding(Module1 &sound, std::function<void(int status)> end = {},
                        QObject *parent = nullptr);
    ~SafeEnding() override;

    // Makes the ending signals end the process at once with 128 + the
    // signal's number, for the start-up before a SafeEnding exists.
    static void endAtOnceOnSignals();

    // Run on the window thread when a signal ends the process, after the
    // output is closed and before `end`: for work that must reach the disk
    // first, briefly.
    void setBeforeEnd(std::function<void()> beforeEnd) { beforeEnd_ = std::move(beforeEnd); }

private:
    void onSignal();

    Module1 &sound_;
    std::function<void(int)> end_;
    std::function<void()> beforeEnd_;
    QSocketNotifier *notifier_ = nullptr;
};

}  // namespace onkai
