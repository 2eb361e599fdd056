// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "sequencerportoutput.h"

#include "jackmidisender.h"
#include "midimessage.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <QLoggingCategory>
#include <QRegularExpression>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace onkai {

Q_LOGGING_CATEGORY(lcPorts, "onkai.sound.ports", QtInfoMsg)

// Filled by RtMidi's error callback: from the moment the callback is set,
// RtMidi reports every problem here instead of printing or throwing.
struct SequencerErrorLog {
    bool failed = false;
    std::string last;
};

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

constexpr int ShortMessageLength(quint8 status)
{
    if (status < kStatusFlag)
        return 0;
    if (status < kSystemStatus)
        return kChannelMessageLength.at((status - kStatusFlag) >> 4);
    return kSystemMessageLength.at(status - kSystemStatus);
}

constexpr const char *kOwnPortName = "out";  // this program's port on the system

void RouteJackMessage(const char *text)
{
    qCDebug(lcPorts, "libjack: %s", text);
}

void RouteAlsaMessage(const char *file, int line, const char *function, int err, const char *format,
                      ...)
{
    std::array<char, 512> text{};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    qCDebug(lcPorts, "alsa-lib %s:%d (%s): %s (error %d)", file, line, function, text.data(), err);
}

// libjack prints its complaints (no server, a server gone) from its own
// threads too, so its handlers stay routed for the rest of the run.
void RouteNativeMessages()
{
    static const bool routed = [] {
        jack_set_error_function(RouteJackMessage);
        jack_set_info_function(RouteJackMessage);
        snd_lib_error_set_handler(RouteAlsaMessage);
        return true;
    }();
    Q_UNUSED(routed);
}

// Keeps what is written to std::cerr for as long as it lives. RtMidi reports
// problems met while its objects are being built there, before an error
// callback can be set.
class CerrHold {
public:
    CerrHold() : saved_(std::cerr.rdbuf(held_.rdbuf())) {}
    ~CerrHold() { std::cerr.rdbuf(saved_); }
    CerrHold(const CerrHold &) = delete;
    CerrHold &operator=(const CerrHold &) = delete;

    std::string text() const { return held_.str(); }

private:
    std::ostringstream held_;
    std::streambuf *saved_;
};

RtMidi::Api ApiOf(SequencerPortOutput::System system)
{
    return system == SequencerPortOutput::System::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

QString SystemName(SequencerPortOutput::System system)
{
    return system == SequencerPortOutput::System::Jack ? QStringLiteral("JACK")
                                                       : QStringLiteral("ALSA");
}

void OnRtMidiError(RtMidiError::Type type, const std::string &text, void *log)
{
    auto *errors = static_cast<SequencerErrorLog *>(log);
    errors->failed = true;
    errors->last = text;
    qCDebug(lcPorts, "RtMidi (%d): %s", int(type), text.c_str());
}

// Makes RtMidi's client of system, reporting to errors from then on. Null
// when the system cannot be reached now, with the reason in errors.last.
std::unique_ptr<RtMidiOut> MakeClient(SequencerPortOutput::System system, const QString &clientName,
                                      SequencerErrorLog &errors)
{
    RouteNativeMessages();
    errors = {};
    std::unique_ptr<RtMidiOut> midi;
    CerrHold hold;
    try {
        midi = std::make_unique<RtMidiOut>(ApiOf(system), clientName.toStdString());
    } catch (const RtMidiError &error) {
        errors.failed = true;
        errors.last = error.getMessage();
        return nullptr;
    }
    // RtMidi falls back on another system when the one asked for is not
    // compiled in, and only warns when the JACK server does not answer.
    if (midi->getCurrentApi() != ApiOf(system)) {
        errors.failed = true;
        errors.last = "not supported by this RtMidi";
        return nullptr;
    }
    if (const std::string complaint = QString::fromStdString(hold.text()).trimmed().toStdString();
        !complaint.empty()) {
        errors.failed = true;
        errors.last = complaint;
        return nullptr;
    }
    midi->setErrorCallback(OnRtMidiError, &errors);
    return midi;
}

// An RtMidi message without the "Class::function: " that starts it.
QString WithoutPlace(const std::string &message)
{
    QString text = QString::fromStdString(message).trimmed();
    static const QRegularExpression place(QStringLiteral("^\\w+::\\w+: "));
    text.remove(place);
    return text;
}

// Where RtMidi now lists portName, if it does.
std::optional<unsigned> IndexOf(RtMidiOut &midi, const std::string &portName)
{
    const unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        if (midi.getPortName(i) == portName)
            return i;
    }
    return std::nullopt;
}

// The message's bytes, and how many of them make it up; 0 when it is no
// complete short message.
int ShortMessageBytes(quint32 message, std::array<unsigned char, 3> &bytes)
{
    bytes = {static_cast<unsigned char>(message & kByteMask),
             static_cast<unsigned char>((message >> 8) & kByteMask),
             static_cast<unsigned char>((message >> 16) & kByteMask)};
    const int length = ShortMessageLength(bytes[0]);
    for (int i = 1; i < length; ++i) {
        if (bytes.at(static_cast<size_t>(i)) & kStatusFlag)
            return 0;
    }
    return length;
}

constexpr auto kWatchEvery = std::chrono::milliseconds(200);
constexpr const char *kWatchClientName = "onkai-watch";
constexpr const char *kJackSocketDir = "/dev/shm";  // where Debian's JACK 2 puts its sockets

}  // namespace

// A system's client with this program's port on it, as an output uses it.
// Called under the owner's lock, one thread at a time.
class PortClient {
public:
    virtual ~PortClient() = default;
    // Whether portName is listed now.
    virtual bool lists(const std::string &portName) = 0;
    // Opens this program's port and connects it to portName.
    virtual bool connectTo(const std::string &portName) = 0;
    // Sends one complete short message; false when the system refuses it.
    virtual bool send(const unsigned char *bytes, size_t length) = 0;
};

namespace {

// An ALSA sequencer client, through RtMidi.
class SequencerClient final : public PortClient {
public:
    explicit SequencerClient(const QString &clientName)
        : midi_(MakeClient(SequencerPortOutput::System::AlsaSequencer, clientName, errors_))
    {
    }
    bool made() const { return midi_ != nullptr; }

    bool lists(const std::string &portName) override
    {
        return IndexOf(*midi_, portName).has_value();
    }
    bool connectTo(const std::string &portName) override
    {
        const std::optional<unsigned> index = IndexOf(*midi_, portName);
        if (!index)
            return false;
        errors_.failed = false;
        midi_->openPort(*index, kOwnPortName);
        if (errors_.failed || !midi_->isPortOpen()) {
            midi_->closePort();
            return false;
        }
        return true;
    }
    bool send(const unsigned char *bytes, size_t length) override
    {
        errors_.failed = false;
        midi_->sendMessage(bytes, length);
        return !errors_.failed;
    }

private:
    // Before midi_, whose error callback writes here: it goes after it.
    SequencerErrorLog errors_;
    std::unique_ptr<RtMidiOut> midi_;
};

class JackClient final : public PortClient {
public:
    explicit JackClient(std::unique_ptr<JackMidiSender> sender) : sender_(std::move(sender)) {}

    bool lists(const std::string &portName) override { return sender_->lists(portName); }
    bool connectTo(const std::string &portName) override { return sender_->connectTo(portName); }
    bool send(const unsigned char *bytes, size_t length) override
    {
        return sender_->send(bytes, length);
    }

private:
    std::unique_ptr<JackMidiSender> sender_;
};

// The system's client called clientName; null when the system cannot be
// reached now.
std::unique_ptr<PortClient> MakePortClient(SequencerPortOutput::System system,
                                           const QString &clientName)
{
    RouteNativeMessages();
    if (system == SequencerPortOutput::System::Jack) {
        std::unique_ptr<JackMidiSender> sender = JackMidiSender::Open(clientName.toStdString());
        return sender ? std::make_unique<JackClient>(std::move(sender)) : nullptr;
    }
    auto client = std::make_unique<SequencerClient>(clientName);
    return client->made() ? std::move(client) : nullptr;
}

}  // namespace

// Watches a JACK output's server on a thread of its own and puts the output
// back together when its receiver or its server returns (see the class
// comment of SequencerPortOutput). Everything of the owner that the window
// thread also touches is taken under the owner's mutex.
class JackWatcher {
public:
    explicit JackWatcher(SequencerPortOutput &owner) : owner_(owner), thread_([this] { Run(); }) {}
    ~JackWatcher()
    {
        {
            std::lock_guard lock(stopMutex_);
            stop_ = true;
        }
        stopCv_.notify_all();
        thread_.join();
        CloseWatch();
    }
    JackWatcher(const JackWatcher &) = delete;
    JackWatcher &operator=(const JackWatcher &) = delete;

private:
    void Run()
    {
        for (bool first = true; first || !WaitOrStop(); first = false) {
            if (watch_ && shutdown_.load() && !serverDown_) {
                serverDown_ = true;
                stoppedSocket_ = SocketInode();
                SetLost(true);
            }
            // libjack must not be asked while the server is away: a failed
            // open, or closing a client while libjack's own threads still
            // wind it down, crashes the clients that are still in the
            // process. The old clients go once the server answers again.
            if (serverDown_ && !clientsDropped_) {
                if (!ServerAnswers())
                    continue;
                DropClients();
                clientsDropped_ = true;
            }
            if (!watch_ && !OpenWatch())
                continue;
            if (serverDown_) {
                if (Rebuild())
                    serverDown_ = clientsDropped_ = false;
                continue;
            }
            Check();
        }
    }

    // True when asked to stop; otherwise after one watching interval.
    bool WaitOrStop()
    {
        std::unique_lock lock(stopMutex_);
        return stopCv_.wait_for(lock, kWatchEvery, [this] { return stop_; });
    }

    // The server's socket, where JACK 2 keeps it.
    static std::string SocketPath()
    {
        const QByteArray server = qEnvironmentVariableIsEmpty("JACK_DEFAULT_SERVER")
                                      ? QByteArrayLiteral("default")
                                      : qgetenv("JACK_DEFAULT_SERVER");
        return QStringLiteral("%1/jack_%2_%3_0")
            .arg(QLatin1String(kJackSocketDir), QString::fromLocal8Bit(server))
            .arg(::getuid())
            .toStdString();
    }

    // The socket file's inode; 0 when there is none.
    static ino_t SocketInode()
    {
        struct stat info {};
        return ::stat(SocketPath().c_str(), &info) == 0 ? info.st_ino : 0;
    }

    // Whether a new server answers, asked without libjack: its socket is
    // another file than the stopped server's (which may linger while that
    // one winds down) and takes connections. Where JACK keeps its sockets
    // elsewhere, the answer is yes and libjack decides.
    bool ServerAnswers() const
    {
        if (::access(kJackSocketDir, F_OK) != 0)
            return true;
        const std::string path = SocketPath();
        const ino_t inode = SocketInode();
        sockaddr_un address{};
        if (inode == 0 || inode == stoppedSocket_ || path.size() >= sizeof(address.sun_path))
            return false;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool answers =
            ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
        ::close(fd);
        return answers;
    }

    bool OpenWatch()
    {
        shutdown_ = false;
        jack_status_t status{};
        watch_ = jack_client_open(kWatchClientName, JackNoStartServer, &status);
        if (!watch_)
            return false;
        jack_on_shutdown(
            watch_, [](void *self) { static_cast<JackWatcher *>(self)->shutdown_ = true; }, this);
        jack_activate(watch_);
        return true;
    }

    // The server has stopped and answers again: the old clients are put
    // aside before new ones are made. They are never closed: libjack's
    // shared state now belongs to the new server, and closing a client of
    // the old one crashes.
    void DropClients()
    {
        std::unique_ptr<PortClient> client;
        {
            std::lock_guard lock(*owner_.mutex_);
            std::swap(owner_.client_, client);
            owner_.lost_ = true;
        }
        static std::mutex graveyardMutex;
        // Reachable until the process ends, and never destroyed.
        static auto *graveyard = new std::vector<std::unique_ptr<PortClient>>;
        static auto *watchGraveyard = new std::vector<jack_client_t *>;
        std::lock_guard lock(graveyardMutex);
        if (client)
            graveyard->push_back(std::move(client));
        if (watch_)
            watchGraveyard->push_back(watch_);
        watch_ = nullptr;
        ownPort_.clear();
    }

    void CloseWatch()
    {
        if (!watch_)
            return;
        jack_client_close(watch_);
        watch_ = nullptr;
        ownPort_.clear();
    }

    void SetLost(bool lost)
    {
        std::lock_guard lock(*owner_.mutex_);
        owner_.lost_ = lost;
    }

    // The receiver is there: make sure the output's port is connected to it.
    void Check()
    {
        const std::string &receiver = owner_.port_;
        jack_port_t *receiverPort = jack_port_by_name(watch_, receiver.c_str());
        if (!receiverPort)
            return;
        if (ownPort_.empty()) {
            // The output's own port is the one of its client connected there.
            const std::string prefix = owner_.clientName_.toStdString();
            if (const char **connections = jack_port_get_all_connections(watch_, receiverPort)) {
                for (const char **c = connections; *c; ++c) {
                    if (std::string_view(*c).starts_with(prefix))
                        ownPort_ = *c;
                }
                jack_free(connections);
            }
            return;
        }
        jack_port_t *own = jack_port_by_name(watch_, ownPort_.c_str());
        if (!own || jack_port_connected_to(own, receiver.c_str()))
            return;
        // A receiver of the same name came back.
        if (jack_connect(watch_, ownPort_.c_str(), receiver.c_str()) == 0) {
            qCDebug(lcPorts, "JACK: connected to %s again", receiver.c_str());
            std::lock_guard lock(*owner_.mutex_);
            owner_.lost_ = false;
            ResendProgramLocked();
        }
    }

    // The server answers again: a new client and port in place of the old.
    bool Rebuild()
    {
        std::unique_ptr<PortClient> client =
            MakePortClient(SequencerPortOutput::System::Jack, owner_.clientName_);
        if (!client || !client->lists(owner_.port_) || !client->connectTo(owner_.port_))
            return false;
        ownPort_.clear();
        {
            std::lock_guard lock(*owner_.mutex_);
            std::swap(owner_.client_, client);
            owner_.lost_ = false;
            ResendProgramLocked();
        }
        qCDebug(lcPorts, "JACK: server back, connected to %s again", owner_.port_.c_str());
        return true;
    }

    void ResendProgramLocked()
    {
        std::array<unsigned char, 3> bytes{};
        if (owner_.lastProgram_ == 0)
            return;
        const int length = ShortMessageBytes(owner_.lastProgram_, bytes);
        if (owner_.client_)
            owner_.client_->send(bytes.data(), static_cast<size_t>(length));
    }

    SequencerPortOutput &owner_;
    jack_client_t *watch_ = nullptr;
    std::atomic<bool> shutdown_{false};  // set on JACK's thread when the server stops
    bool serverDown_ = false;
    ino_t stoppedSocket_ = 0;      // the stopped server's socket, while it lingers
    bool clientsDropped_ = false;  // the stopped server's clients are put aside
    std::string ownPort_;          // the output's port, as JACK names it
    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stop_ = false;
    std::thread thread_;  // last: it starts running at once
};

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

std::vector<SequencerPortOutput::Port> SequencerPortOutput::ListPorts(QStringList *unreachable)
{
    std::vector<Port> ports;
    for (System system : {System::AlsaSequencer, System::Jack}) {
        SequencerErrorLog errors;
        if (std::unique_ptr<RtMidiOut> midi = MakeClient(system, QStringLiteral("onkai"), errors)) {
            const unsigned count = midi->getPortCount();
            for (unsigned i = 0; i < count; ++i) {
                std::string name = midi->getPortName(i);
                if (!name.empty())
                    ports.push_back({system, std::move(name)});
            }
        }
        if (errors.failed && unreachable)
            unreachable->append(SystemName(system) + QStringLiteral(" (") +
                                WithoutPlace(errors.last) + QStringLiteral(")"));
    }
    return ports;
}

QString SequencerPortOutput::DisplayName(System system, const std::string &portName)
{
    return SystemName(system) + QStringLiteral(": ") + QString::fromStdString(portName);
}

std::string SequencerPortOutput::name() const
{
    return DisplayName(system_, port_).toStdString();
}

bool SequencerPortOutput::ensureClient()
{
    if (!client_)
        client_ = MakePortClient(system_, clientName_);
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
    if (system_ == System::Jack)
        watcher_ = std::make_unique<JackWatcher>(*this);
    return kHandle;
}

bool SequencerPortOutput::sendShort(MidiHandle handle, quint32 message)
{
    if (handle != kHandle || !open_)
        return false;
    std::array<unsigned char, 3> bytes{};
    const int length = ShortMessageBytes(message, bytes);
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

}  // namespace onkai
