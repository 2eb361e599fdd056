// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "jackmidisender.h"

#include <jack/midiport.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace onkai {

namespace {

constexpr const char *kOwnPortName = "out";
// A message in the queue: its length, then up to three bytes.
constexpr std::size_t kRecordBytes = 4;
constexpr std::size_t kMaxMessageBytes = kRecordBytes - 1;
// Room for 1,024 messages: more than a whole phrase even while JACK's
// process thread stalls for a second.
constexpr std::size_t kQueueBytes = 1024 * kRecordBytes;

}  // namespace

JackMidiSender::JackMidiSender(jack_client_t *client, jack_ringbuffer_t *queue)
    : client_(client), queue_(queue)
{
}

std::unique_ptr<JackMidiSender> JackMidiSender::open(const std::string &clientName)
{
    jack_client_t *client = jack_client_open(clientName.c_str(), JackNoStartServer, nullptr);
    if (!client)
        return nullptr;
    std::unique_ptr<JackMidiSender> sender(
        new JackMidiSender(client, jack_ringbuffer_create(kQueueBytes)));
    if (!sender->queue_ || jack_set_process_callback(client, &process, sender.get()) != 0 ||
        jack_activate(client) != 0)
        return nullptr;
    return sender;
}

// Deactivated before it is closed, so that no notification is at work on the
// port list when the server takes the port away with the client. The
// deactivation waits for the server's next cycle, in which what was queued
// last still leaves.
JackMidiSender::~JackMidiSender()
{
    jack_deactivate(client_);
    jack_client_close(client_);
    if (queue_)
        jack_ringbuffer_free(queue_);
}

bool JackMidiSender::lists(const std::string &portName) const
{
    const jack_port_t *port = jack_port_by_name(client_, portName.c_str());
    return port && (jack_port_flags(port) & JackPortIsInput) &&
           std::strcmp(jack_port_type(port), JACK_DEFAULT_MIDI_TYPE) == 0;
}

bool JackMidiSender::connectTo(const std::string &portName)
{
    if (!port_.load()) {
        jack_port_t *own =
            jack_port_register(client_, kOwnPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!own)
            return false;
        port_.store(own);
    }
    const int result = jack_connect(client_, jack_port_name(port_.load()), portName.c_str());
    return result == 0 || result == EEXIST;
}

bool JackMidiSender::send(const unsigned char *bytes, std::size_t length)
{
    if (length == 0 || length > kMaxMessageBytes || !port_.load())
        return false;
    std::array<char, kRecordBytes> record{static_cast<char>(length)};
    std::memcpy(record.data() + 1, bytes, length);
    if (jack_ringbuffer_write_space(queue_) < kRecordBytes)
        return false;
    jack_ringbuffer_write(queue_, record.data(), kRecordBytes);
    return true;
}

// On JACK's process thread. What does not fit in this cycle's buffer stays
// queued for the next one.
int JackMidiSender::process(jack_nframes_t frames, void *self)
{
    auto *sender = static_cast<JackMidiSender *>(self);
    jack_port_t *port = sender->port_.load();
    if (!port)
        return 0;
    void *buffer = jack_port_get_buffer(port, frames);
    jack_midi_clear_buffer(buffer);
    std::array<char, kRecordBytes> record{};
    while (jack_ringbuffer_read_space(sender->queue_) >= kRecordBytes) {
        jack_ringbuffer_peek(sender->queue_, record.data(), kRecordBytes);
        const auto *message = reinterpret_cast<const jack_midi_data_t *>(record.data() + 1);
        if (jack_midi_event_write(buffer, 0, message, static_cast<size_t>(record[0])) != 0)
            break;
        jack_ringbuffer_read_advance(sender->queue_, kRecordBytes);
    }
    return 0;
}

}  // namespace onkai
