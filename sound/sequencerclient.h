// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "portclient.h"
#include "rtmidiclient.h"

#include <QString>

#include <memory>

namespace onkai {

// An ALSA sequencer client, through RtMidi, with one port of this program's
// own, "out", opened on the first connectTo(). Its errors are RtMidi's,
// caught: nothing is thrown or written to standard error.
class SequencerClient final : public PortClient {
public:
    explicit SequencerClient(const QString &clientName);
    // Whether the sequencer could be reached; every other call needs it.
    bool made() const { return midi_ != nullptr; }

    bool lists(const std::string &portName) const override;
    bool connectTo(const std::string &portName) override;
    bool send(const unsigned char *bytes, std::size_t length) override;

private:
    // Before midi_, whose error callback writes here: it goes after it.
    RtMidiErrorLog errors_;
    std::unique_ptr<RtMidiOut> midi_;
};

}  // namespace onkai
