// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>

namespace onkai {

// The external outputs' log: libjack's, alsa-lib's and RtMidi's own messages
// and the JACK watcher's reconnections, at debug level (off by default).
Q_DECLARE_LOGGING_CATEGORY(lcPorts)

// The external MIDI systems an output can send through.
enum class PortSystem { AlsaSequencer, Jack };

// A system's client with this program's port on it, as an output uses it.
// Called under the owner's lock, one thread at a time.
class PortClient {
public:
    virtual ~PortClient() = default;
    // Whether portName is listed now.
    virtual bool lists(const std::string &portName) const = 0;
    // Opens this program's port and connects it to portName.
    virtual bool connectTo(const std::string &portName) = 0;
    // Sends one complete short message; false when the system refuses it.
    virtual bool send(const unsigned char *bytes, std::size_t length) = 0;
};

// The system's client called clientName; null when the system cannot be
// reached now.
std::unique_ptr<PortClient> makePortClient(PortSystem system, const QString &clientName);

// Routes libjack's and alsa-lib's own messages into lcPorts from the first
// call on, for the rest of the run. Safe to call from any thread, any number
// of times.
void routeNativeMessages();

}  // namespace onkai
