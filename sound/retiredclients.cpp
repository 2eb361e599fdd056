// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "retiredclients.h"

#include <mutex>
#include <vector>

namespace onkai {

void RetiredClients::keep(std::unique_ptr<PortClient> client, jack_client_t *watch)
{
    static std::mutex graveyardMutex;
    // Reachable until the process ends, and never destroyed.
    static auto *graveyard = new std::vector<std::unique_ptr<PortClient>>;
    static auto *watchGraveyard = new std::vector<jack_client_t *>;
    std::lock_guard lock(graveyardMutex);
    if (client)
        graveyard->push_back(std::move(client));
    if (watch)
        watchGraveyard->push_back(watch);
}

}  // namespace onkai
