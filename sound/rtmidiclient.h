// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "portclient.h"

#include <RtMidi.h>

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace onkai {

// Filled by RtMidi's error callback: from the moment the callback is set,
// RtMidi reports every problem here instead of printing or throwing.
struct RtMidiErrorLog {
    bool failed = false;
    std::string last;
};

// Makes RtMidi's client of system, reporting to errors from then on: errors
// must outlive it. Null when the system cannot be reached now, with the
// reason in errors.last. Nothing is written to standard error meanwhile.
std::unique_ptr<RtMidiOut> makeRtMidiClient(PortSystem system, const QString &clientName,
                                            RtMidiErrorLog &errors);

// An RtMidi message without the "Class::function: " that starts it.
QString withoutRtMidiPlace(const std::string &message);

// Where RtMidi now lists portName, if it does.
std::optional<unsigned> rtMidiIndexOf(RtMidiOut &midi, const std::string &portName);

}  // namespace onkai
