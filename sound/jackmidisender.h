// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "portclient.h"

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace onkai {

// A JACK client with one MIDI output port of its own, "out", that sends
// short messages to one receiving port. Messages go from the sending thread
// to JACK's process thread through a lock-free ring buffer and leave in the
// next cycle, in the order sent.
//
// Why not RtMidi's JACK output: it unregisters its port while the client is
// still active, and libjack walks a client's port list on its notification
// thread (to work out latencies after any change to the graph) while
// jack_port_unregister takes the port out of that list on the caller's
// thread, which now and then crashes the process. This client never
// unregisters: its port goes with the client, which is deactivated first.
//
// One thread at a time may call connectTo() and send(); the owner serialises
// them. Nothing here writes to standard error.
class JackMidiSender final : public PortClient {
public:
    // A client called clientName on the default server, already active; null
    // when no server answers (none is started).
    static std::unique_ptr<JackMidiSender> open(const std::string &clientName);
    ~JackMidiSender() override;
    JackMidiSender(const JackMidiSender &) = delete;
    JackMidiSender &operator=(const JackMidiSender &) = delete;

    // Whether a MIDI input called portName ("client:port") is there to send to.
    bool lists(const std::string &portName) const override;
    // Registers the own port on first use and connects it to portName; true
    // when they are connected.
    bool connectTo(const std::string &portName) override;
    // Queues one message of 1 to 3 bytes for the next cycle; false, queueing
    // nothing, before connectTo() succeeded or while the queue is full.
    bool send(const unsigned char *bytes, std::size_t length) override;

private:
    JackMidiSender(jack_client_t *client, jack_ringbuffer_t *queue);
    static int process(jack_nframes_t frames, void *self);

    jack_client_t *client_;
    jack_ringbuffer_t *queue_;
    std::atomic<jack_port_t *> port_{nullptr};  // read on JACK's process thread
};

}  // namespace onkai
