// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "sequencerportoutput.h"

#include "midimessage.h"
#include "rtmidiclient.h"

#include <array>

namespace onkai {

namespace {

constexpr quint8 kStatusFlag = 0x80;    // set in a status byte, clear in a data byte
constexpr quint8 kSystemStatus = 0xF0;  // statuses from here up are system messages
constexpr quint8 kByteMask = 0xFF;

// Bytes in a short message, status byte included, by the high nibble of a
// channel status (0x8n to 0xEn): program change and channel pressure carry
// one data byte, the rest two.
constexpr std::array<int, 7> kChannelMessageLength{3, 3, 3, 3, 2, 2, 3};
// The same for each system status 0xF0 to 0xFF; 0 marks a status that starts
// no complete short message (system exclusive, its end, the undefined ones).
constexpr std::array<int, 16> kSystemMessageLength{0, 2, 3, 2, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1};

constexpr int shortMessageLength(quint8 status)
{
    if (status < kStatusFlag)
        return 0;
    if (status < kSystemStatus)
        return kChannelMessageLength.at((status - kStatusFlag) >> 4);
    return kSystemMessageLength.at(status - kSystemStatus);
}

QString systemName(SequencerPortOutput::System system)
{
    return system == SequencerPortOutput::System::Jack ? QStringLiteral("JACK")
                                                       : QStringLiteral("ALSA");
}

// The message's bytes, and how many of them make it up; 0 when it is no
// complete short message.
int shortMessageBytes(quint32 message, std::array<unsigned char, 3> &bytes)
{
    bytes = {static_cast<unsigned char>(message & kByteMask),
             static_cast<unsigned char>((message >> 8) & kByteMask),
             static_cast<unsigned char>((message >> 16) & kByteMask)};
    const int length = shortMessageLength(bytes[0]);
    for (int i = 1; i < length; ++i) {
        if (bytes.at(static_cast<size_t>(i)) & kStatusFlag)
            return 0;
    }
    return length;
}

}  // namespace

SequencerPortOutput::SequencerPortOutput(System system, std::string portName, QString clientName)
    : system_(system),
      port_(std::move(portName)),
      clientName_(std::move(clientName)),
      mutex_(std::make_unique<std::mutex>())
{
}

// The watcher stops first, before the client it swaps.
SequencerPortOutput::~SequencerPortOutput()
{
    watcher_.reset();
}

std::vector<SequencerPortOutput::Port> SequencerPortOutput::listPorts(QStringList *unreachable)
{
    std::vector<Port> ports;
    for (System system : {System::AlsaSequencer, System::Jack}) {
        RtMidiErrorLog errors;
        if (std::unique_ptr<RtMidiOut> midi =
                makeRtMidiClient(system, QStringLiteral("onkai"), errors)) {
            const unsigned count = midi->getPortCount();
            for (unsigned i = 0; i < count; ++i) {
                std::string name = midi->getPortName(i);
                if (!name.empty())
                    ports.push_back({system, std::move(name)});
            }
        }
        if (errors.failed && unreachable)
            unreachable->append(systemName(system) + QStringLiteral(" (") +
                                withoutRtMidiPlace(errors.last) + QStringLiteral(")"));
    }
    return ports;
}

QString SequencerPortOutput::displayName(System system, const std::string &portName)
{
    return systemName(system) + QStringLiteral(": ") + QString::fromStdString(portName);
}

std::string SequencerPortOutput::name() const
{
    return displayName(system_, port_).toStdString();
}

bool SequencerPortOutput::ensureClient()
{
    if (!client_)
        client_ = makePortClient(system_, clientName_);
    return client_ != nullptr;
}

int SequencerPortOutput::outputCount()
{
    std::lock_guard lock(*mutex_);
    return ensureClient() && client_->lists(port_) ? 1 : 0;
}

MidiHandle SequencerPortOutput::openDefault()
{
    if (open_)
        return kHandle;
    if (!ensureClient() || !client_->lists(port_) || !client_->connectTo(port_))
        return 0;
    open_ = true;
    lost_ = false;
    if (system_ == System::Jack) {
        JackWatcher::Output &watched = *this;
        watcher_ = std::make_unique<JackWatcher>(watched, port_, clientName_);
    }
    return kHandle;
}

bool SequencerPortOutput::sendShort(MidiHandle handle, quint32 message)
{
    if (handle != kHandle || !open_)
        return false;
    std::array<unsigned char, 3> bytes{};
    const int length = shortMessageBytes(message, bytes);
    if (length == 0)
        return false;
    std::lock_guard lock(*mutex_);
    if (lost_ || !client_)
        return false;
    // The system accepts sends to a port that has gone without complaint, so
    // the port is looked for before each one.
    if (!client_->lists(port_)) {
        lost_ = true;
        return false;
    }
    const bool sent = client_->send(bytes.data(), static_cast<size_t>(length));
    if (sent && (bytes[0] & kSystemStatus) == kProgramChangeStatus)
        lastProgram_ = message & 0xFFFF;
    return sent;
}

void SequencerPortOutput::close(MidiHandle handle)
{
    if (handle != kHandle || !open_)
        return;
    watcher_.reset();
    open_ = false;
    lost_ = false;
    client_.reset();
}

void SequencerPortOutput::resendProgramLocked()
{
    std::array<unsigned char, 3> bytes{};
    if (lastProgram_ == 0)
        return;
    const int length = shortMessageBytes(lastProgram_, bytes);
    if (client_)
        client_->send(bytes.data(), static_cast<size_t>(length));
}

void SequencerPortOutput::lose()
{
    std::lock_guard lock(*mutex_);
    lost_ = true;
}

std::unique_ptr<PortClient> SequencerPortOutput::takeClient()
{
    std::unique_ptr<PortClient> client;
    std::lock_guard lock(*mutex_);
    std::swap(client_, client);
    lost_ = true;
    return client;
}

std::unique_ptr<PortClient> SequencerPortOutput::replaceClient(std::unique_ptr<PortClient> client)
{
    std::lock_guard lock(*mutex_);
    std::swap(client_, client);
    lost_ = false;
    resendProgramLocked();
    return client;
}

void SequencerPortOutput::reconnected()
{
    std::lock_guard lock(*mutex_);
    lost_ = false;
    resendProgramLocked();
}

}  // namespace onkai
