// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "portclient.h"

#include "jackmidisender.h"
#include "sequencerclient.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <array>
#include <cstdarg>
#include <cstdio>

namespace onkai {

Q_LOGGING_CATEGORY(lcPorts, "onkai.sound.ports", QtInfoMsg)

namespace {

void routeJackMessage(const char *text)
{
    qCDebug(lcPorts, "libjack: %s", text);
}

void routeAlsaMessage(const char *file, int line, const char *function, int err, const char *format,
                      ...)
{
    std::array<char, 512> text{};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    qCDebug(lcPorts, "alsa-lib %s:%d (%s): %s (error %d)", file, line, function, text.data(), err);
}

}  // namespace

// libjack prints its complaints (no server, a server gone) from its own
// threads too, so its handlers stay routed for the rest of the run.
void routeNativeMessages()
{
    static const bool routed = [] {
        jack_set_error_function(routeJackMessage);
        jack_set_info_function(routeJackMessage);
        snd_lib_error_set_handler(routeAlsaMessage);
        return true;
    }();
    Q_UNUSED(routed);
}

std::unique_ptr<PortClient> makePortClient(PortSystem system, const QString &clientName)
{
    routeNativeMessages();
    if (system == PortSystem::Jack)
        return JackMidiSender::open(clientName.toStdString());
    auto client = std::make_unique<SequencerClient>(clientName);
    return client->made() ? std::move(client) : nullptr;
}

}  // namespace onkai
