// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "sequencerclient.h"

namespace onkai {

namespace {

// Looks the port up by name on each query and connection, because RtMidi's indexes shift as ports
// come and go, and turns the errors RtMidi reports into errors_ into plain true or false results.
constexpr const char *kOwnPortName = "out";  // this program's port on the sequencer

}  // namespace

SequencerClient::SequencerClient(const QString &clientName)
    : midi_(makeRtMidiClient(PortSystem::AlsaSequencer, clientName, errors_))
{
}

bool SequencerClient::lists(const std::string &portName) const
{
    return rtMidiIndexOf(*midi_, portName).has_value();
}

bool SequencerClient::connectTo(const std::string &portName)
{
    const std::optional<unsigned> index = rtMidiIndexOf(*midi_, portName);
    if (!index)
        return false;
    // The callback only sets this flag, so one left from an earlier call would fail this one.
    errors_.failed = false;
    midi_->openPort(*index, kOwnPortName);
    if (errors_.failed || !midi_->isPortOpen()) {
        midi_->closePort();
        return false;
    }
    return true;
}

bool SequencerClient::send(const unsigned char *bytes, std::size_t length)
{
    errors_.failed = false;
    midi_->sendMessage(bytes, length);
    return !errors_.failed;
}

}  // namespace onkai
