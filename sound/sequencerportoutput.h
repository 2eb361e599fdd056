// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "jackwatcher.h"
#include "midiout.h"
#include "portclient.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace onkai {

// One port of an external MIDI system: an ALSA sequencer port (a USB
// synthesizer, a software synthesizer), reached through RtMidi, or a JACK
// MIDI input, reached through a JACK client of this program's own (see
// JackMidiSender). Both systems are listed through RtMidi. It counts as one
// output while that port is listed, and as none otherwise.
//
// Failure behaviour: nothing here throws and nothing is written to standard
// error. A system that cannot be reached (no /dev/snd/seq, no JACK server)
// simply has no ports. When the port disappears while the output is open (the
// synthesizer is unplugged, the JACK client quits), every later send returns
// false and sends nothing, until the output is closed and opened again.
//
// A JACK output comes back by itself: a thread of its own (JackWatcher)
// watches the server while the output is open. When a port of the same name
// appears again, it is connected to; when the server stops, the sends return
// false until a server of the same name answers again, and then the output
// reconnects to it. After each reconnection the last program change sent is
// sent again, so the receiver plays the same instrument. None of that blocks the caller: a send
// waits at most for the watcher to swap its client, a matter of microseconds.
// The clients of a server that stopped are kept, unused, to the end of the
// process (RetiredClients): libjack cannot close them safely once a new
// server runs.
//
// The first use routes libjack's and alsa-lib's own messages into the
// "onkai.sound.ports" logging category (debug level, off by default) for the
// rest of the run. All calls come from the window thread.
class SequencerPortOutput final : public MidiOut, private JackWatcher::Output {
public:
    using System = PortSystem;

    struct Port {
        System system;
        std::string name;  // as RtMidi lists it, UTF-8
    };

    // Sends to the port that RtMidi lists as portName on system. The
    // system's client is made on first use and is called clientName there.
    SequencerPortOutput(System system, std::string portName,
                        QString clientName = QStringLiteral("onkai"));
    ~SequencerPortOutput() override;

    // Every port that can be sent to now, ALSA sequencer ports first. A
    // system that cannot be reached adds no ports, and one entry such as
    // "JACK (JACK server not running?)" to *unreachable when that is not null.
    static std::vector<Port> listPorts(QStringList *unreachable = nullptr);
    // The port's name as listings show it, prefixed with its system.
    static QString displayName(System system, const std::string &portName);

    std::string name() const override;
    // Makes the system's client on first use; a failure is tried again next time.
    int outputCount() override;
    // Connects to the port; 0 when it is not listed or the connection fails.
    MidiHandle openDefault() override;
    // False, having sent nothing, also for a status byte below 0x80, a data
    // byte of 0x80 or more, a status that is not a complete short message
    // (system exclusive, undefined ones), or a port that has gone.
    bool sendShort(MidiHandle handle, quint32 message) override;
    // Disconnects and releases the system's client.
    void close(MidiHandle handle) override;

private:
    bool ensureClient();
    // Sends lastProgram_ again through client_, if there are both; called
    // under the lock.
    void resendProgramLocked();

    // What the watcher changes, each under the lock.
    void lose() override;
    std::unique_ptr<PortClient> takeClient() override;
    std::unique_ptr<PortClient> replaceClient(std::unique_ptr<PortClient> client) override;
    void reconnected() override;

    static constexpr MidiHandle kHandle = 0x5E0A;

    System system_;
    std::string port_;
    QString clientName_;
    std::unique_ptr<PortClient> client_;  // the system's client, made on first use
    bool open_ = false;
    bool lost_ = false;
    quint32 lastProgram_ = 0;  // the last program change sent; 0 for none
    // The lock that client_, lost_ and lastProgram_ are under while a
    // watcher runs; it is held only for a send or a swap of the client.
    std::unique_ptr<std::mutex> mutex_;
    std::unique_ptr<JackWatcher> watcher_;  // a JACK output's, while open
};

}  // namespace onkai
