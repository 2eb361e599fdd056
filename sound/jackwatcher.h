// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "portclient.h"

#include <jack/jack.h>

#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

namespace onkai {

// Watches a JACK output's server on a thread of its own and puts the output
// back together when its receiver or its server returns (see the class
// comment of SequencerPortOutput). It reaches the output only through
// Output, whose calls take the output's lock themselves.
class JackWatcher {
public:
    // What the watcher may change in the output it watches. Each call comes
    // from the watcher's thread and takes the output's lock for itself.
    class Output {
    public:
        // The server has stopped: sends fail from now on.
        virtual void lose() = 0;
        // The client, taken out of the output (null if it had none); sends
        // fail from now on.
        virtual std::unique_ptr<PortClient> takeClient() = 0;
        // Puts client in the output, sends go through it from now on, and
        // the last program change sent goes to it first. Returns the client
        // it replaced, to be destroyed outside the output's lock.
        virtual std::unique_ptr<PortClient> replaceClient(std::unique_ptr<PortClient> client) = 0;
        // The output's port is connected to its receiver again: sends go
        // through from now on, and the last program change sent goes first.
        virtual void reconnected() = 0;

    protected:
        ~Output() = default;
    };

    // Starts watching at once for output, which sends to receiver (as JACK
    // names it) through a client called clientName. output must outlive the
    // watcher.
    JackWatcher(Output &output, std::string receiver, QString clientName);
    // Stops the thread and waits for it; then closes the watcher's own
    // client, unless it belongs to a server that has stopped.
    ~JackWatcher();
    JackWatcher(const JackWatcher &) = delete;
    JackWatcher &operator=(const JackWatcher &) = delete;

private:
    void Run();
    // True when asked to stop; otherwise after one watching interval.
    bool waitOrStop();
    bool serverAnswers() const;
    bool openWatch();
    void dropClients();
    void closeWatch();
    void check();
    bool rebuild();

    Output &output_;
    const std::string receiver_;
    const QString clientName_;
    jack_client_t *watch_ = nullptr;
    std::atomic<bool> shutdown_{false};  // set on JACK's thread when the server stops
    bool serverDown_ = false;
    ino_t stoppedSocket_ = 0;      // the stopped server's socket, while it lingers
    bool clientsDropped_ = false;  // the stopped server's clients are put aside
    std::string ownPort_;          // the output's port, as JACK names it
    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stop_ = false;
    std::thread thread_;  // last: it starts running at once
};

}  // namespace onkai
