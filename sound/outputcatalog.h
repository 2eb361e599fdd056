// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "midiout.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace onkai {

// Every output the program can send to, by name: the embedded synthesizer
// first, then every ALSA sequencer port and every JACK MIDI input that can be
// reached now. External systems are looked at only when a listing or a name
// asks for them; the embedded synthesizer needs no look.
class OutputCatalog {
public:
    using Factory = std::function<std::unique_ptr<MidiOut>()>;

    // makeEmbedded builds the embedded synthesizer; by default a
    // FluidSynthOutput with its default options. Building it must be cheap and
    // must not start it: its name is read from a fresh one.
    explicit OutputCatalog(Factory makeEmbedded = {});

    // The name of every output, the embedded synthesizer's first. Each call
    // looks at the external systems again.
    QStringList names();

    // One line for each external system that the last look could not reach,
    // saying why; empty when every system answered or none was looked at.
    const QStringList &unreachable() const { return unreachable_; }

    // The output for the first name that contains text, ignoring case, or
    // null when none does. Empty text means the embedded synthesizer. The
    // external systems are looked at only when the embedded synthesizer's
    // name does not match. Nothing is opened.
    std::unique_ptr<MidiOut> create(const QString &text);

private:
    Factory makeEmbedded_;
    QStringList unreachable_;
};

}  // namespace onkai
