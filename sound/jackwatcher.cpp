// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "jackwatcher.h"

#include "retiredclients.h"

#include <QByteArray>

#include <chrono>
#include <cstring>
#include <string_view>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace onkai {

namespace {

constexpr auto kWatchEvery = std::chrono::milliseconds(200);
constexpr const char *kWatchClientName = "onkai-watch";
constexpr const char *kJackSocketDir = "/dev/shm";  // where Debian's JACK 2 puts its sockets

// The server's socket, where JACK 2 keeps it.
std::string socketPath()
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
ino_t socketInode()
{
    struct stat info {};
    return ::stat(socketPath().c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

JackWatcher::JackWatcher(Output &output, std::string receiver, QString clientName)
    : output_(output),
      receiver_(std::move(receiver)),
      clientName_(std::move(clientName)),
      thread_([this] { Run(); })
{
}

JackWatcher::~JackWatcher()
{
    {
        std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopCv_.notify_all();
    thread_.join();
    closeWatch();
}

void JackWatcher::Run()
{
    for (bool first = true; first || !waitOrStop(); first = false) {
        if (watch_ && shutdown_.load() && !serverDown_) {
            serverDown_ = true;
            stoppedSocket_ = socketInode();
            output_.lose();
        }
        // libjack must not be asked while the server is away: a failed
        // open, or closing a client while libjack's own threads still
        // wind it down, crashes the clients that are still in the
        // process. The old clients go once the server answers again.
        if (serverDown_ && !clientsDropped_) {
            if (!serverAnswers())
                continue;
            dropClients();
            clientsDropped_ = true;
        }
        if (!watch_ && !openWatch())
            continue;
        if (serverDown_) {
            if (rebuild())
                serverDown_ = clientsDropped_ = false;
            continue;
        }
        check();
    }
}

bool JackWatcher::waitOrStop()
{
    std::unique_lock lock(stopMutex_);
    return stopCv_.wait_for(lock, kWatchEvery, [this] { return stop_; });
}

// Whether a new server answers, asked without libjack: its socket is
// another file than the stopped server's (which may linger while that
// one winds down) and takes connections. Where JACK keeps its sockets
// elsewhere, the answer is yes and libjack decides.
bool JackWatcher::serverAnswers() const
{
    if (::access(kJackSocketDir, F_OK) != 0)
        return true;
    const std::string path = socketPath();
    const ino_t inode = socketInode();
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

bool JackWatcher::openWatch()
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
void JackWatcher::dropClients()
{
    RetiredClients::keep(output_.takeClient(), watch_);
    watch_ = nullptr;
    ownPort_.clear();
}

void JackWatcher::closeWatch()
{
    if (!watch_)
        return;
    jack_client_close(watch_);
    watch_ = nullptr;
    ownPort_.clear();
}

// The receiver is there: make sure the output's port is connected to it.
void JackWatcher::check()
{
    jack_port_t *receiverPort = jack_port_by_name(watch_, receiver_.c_str());
    if (!receiverPort)
        return;
    if (ownPort_.empty()) {
        // The output's own port is the one of its client connected there.
        const std::string prefix = clientName_.toStdString();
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
    if (!own || jack_port_connected_to(own, receiver_.c_str()))
        return;
    // A receiver of the same name came back.
    if (jack_connect(watch_, ownPort_.c_str(), receiver_.c_str()) == 0) {
        qCDebug(lcPorts, "JACK: connected to %s again", receiver_.c_str());
        output_.reconnected();
    }
}

// The server answers again: a new client and port in place of the old.
bool JackWatcher::rebuild()
{
    std::unique_ptr<PortClient> client = makePortClient(PortSystem::Jack, clientName_);
    if (!client || !client->lists(receiver_) || !client->connectTo(receiver_))
        return false;
    ownPort_.clear();
    const std::unique_ptr<PortClient> replaced = output_.replaceClient(std::move(client));
    qCDebug(lcPorts, "JACK: server back, connected to %s again", receiver_.c_str());
    return true;
}

}  // namespace onkai
