// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "portclient.h"

#include <jack/jack.h>

#include <memory>

namespace onkai {

// The clients of a JACK server that has stopped, put aside for the rest of
// the process. They are never closed: once a new server answers, libjack's
// shared state belongs to it, and closing a client of the old one crashes.
// Neither are they destroyed at exit; they stay reachable to the end.
class RetiredClients {
public:
    // Keeps an output's client and a watcher's own libjack client; either
    // may be null. Safe to call from any thread.
    static void keep(std::unique_ptr<PortClient> client, jack_client_t *watch);
};

}  // namespace onkai
