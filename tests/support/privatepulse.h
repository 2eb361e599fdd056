// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace onkai::test {

// Makes a child process die with the test, so that a test that crashes or is
// killed by its time limit leaves no server or recorder behind.
inline void DieWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// A PulseAudio server of the test's own with one null sink, so that tests can
// play and record sound without a sound card or a desktop server. It runs
// from a private temporary folder (runtime, state, home, socket) and is
// reachable only through its socket there. It is killed when this object
// goes, and with the test process if that dies first.
//
// As root PulseAudio warns that it is not meant to run so, and runs. Its
// warnings go to a log file in the folder; log() reads them.
class PrivatePulse {
public:
    static constexpr const char *kSink = "onkai_test";
    static constexpr int kRate = 48000;  // the sink's rate: nothing is resampled

    static QString Program()
    {
        return QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    }

    PrivatePulse() = default;
    // A sink of that many channels; one unless said.
    explicit PrivatePulse(int channels) : channels_(channels) {}
    PrivatePulse(const PrivatePulse &) = delete;
    PrivatePulse &operator=(const PrivatePulse &) = delete;
    ~PrivatePulse() { kill(); }

    // Starts the server and waits until its socket takes connections.
    // Returns false, with a reason in *error, when it does not come up
    // within a few seconds.
    bool start(QString *error)
    {
        if (!dir_.isValid() || Program().isEmpty()) {
            *error = QStringLiteral("pulseaudio is not installed or no temporary folder");
            return false;
        }
        QFile clientConf(dir_.filePath(QStringLiteral("client.conf")));
        clientConf.open(QIODevice::WriteOnly);
        clientConf.write("autospawn = no\n");
        clientConf.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No X11 and no D-Bus: the server must not find or start anything
        // of the desktop's.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), dir_.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), clientConf.fileName());
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.setStandardOutputFile(logPath());
        DieWithTest(server_);
        server_.start(Program(),
                      {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                       QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                       QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                       QStringLiteral("module-null-sink sink_name=%1 rate=%2 channels=%3")
                           .arg(QLatin1String(kSink))
                           .arg(kRate)
                           .arg(channels_),
                       QStringLiteral("-L"),
                       QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1")
                           .arg(socketPath())});
        if (!server_.waitForStarted(5000)) {
            *error = QStringLiteral("pulseaudio did not start: ") + server_.errorString();
            return false;
        }
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (server_.state() != QProcess::Running) {
                *error = QStringLiteral("pulseaudio ended at once: ") + log();
                return false;
            }
            if (Accepts(socketPath()))
                return true;
            QThread::msleep(20);
        }
        *error = QStringLiteral("pulseaudio's socket did not come up: ") + log();
        return false;
    }

    // PULSE_SERVER for a client of this server.
    QString address() const { return QStringLiteral("unix:") + socketPath(); }
    QString monitor() const { return QLatin1String(kSink) + QStringLiteral(".monitor"); }

    // An environment for a child process that is to play or record here.
    QProcessEnvironment clientEnvironment(
        QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const
    {
        base.insert(QStringLiteral("PULSE_SERVER"), address());
        base.insert(QStringLiteral("PULSE_CLIENTCONFIG"), clientConfig());
        base.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        return base;
    }
    QString clientConfig() const { return dir_.filePath(QStringLiteral("client.conf")); }

    qint64 pid() const { return server_.processId(); }
    int channels() const { return channels_; }

    // Kills the server at once and reaps it. Harmless when it is not running.
    void kill()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.kill();
        server_.waitForFinished(5000);
    }

    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

private:
    QString socketPath() const { return dir_.filePath(QStringLiteral("native")); }
    QString logPath() const { return dir_.filePath(QStringLiteral("pulseaudio.log")); }

    // Whether a Unix socket at path accepts a connection now.
    static bool Accepts(const QString &path)
    {
        const QByteArray native = QFile::encodeName(path);
        sockaddr_un address{};
        if (native.size() >= qsizetype(sizeof(address.sun_path)))
            return false;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool ok =
            ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
        ::close(fd);
        return ok;
    }

    int channels_ = 1;
    QTemporaryDir dir_;
    QProcess server_;
};

}  // namespace onkai::test
