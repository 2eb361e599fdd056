// SPDX-FileCopyrightText: 2027 onkai developers
// SPDX-License-Identifier: MIT
//
// onkai-testbox: runs one test (or benchmark) in a world of its own and ends
// everything it started.
//
//   onkai-testbox [--name NAME] [--timeout SECONDS] [--grace SECONDS]
//                 -- COMMAND [ARGUMENTS...]
//
// The command gets a fresh folder (under TMPDIR or /tmp, kept short for the
// sockets made in it) as HOME, XDG_RUNTIME_DIR, XDG_CONFIG_HOME,
// XDG_STATE_HOME, XDG_CACHE_HOME and XDG_DATA_HOME; no session bus
// (DBUS_SESSION_BUS_ADDRESS=disabled:, so that nothing forks one either); no
// X display, no Wayland display, no session manager, no sound server named in
// the environment, and a JACK server name no other process uses. What the
// caller runs (its display, its sound server, its settings) is out of reach.
//
// The command runs in a process group of its own, and this program is the
// subreaper of everything below it: a process that outlives its parent is
// still ours. When the command ends, or when it has run for --timeout
// seconds, every process left below is sent SIGTERM, and SIGKILL after
// --grace seconds (default 5). A process still running 5 seconds after the
// command ended (a server that was asked to end has that long) is named on
// standard error, and a command that passed then fails with 1. A hang is
// reported with the test's name and what was running, and exits 124.
// Otherwise the exit status is the command's (128 + N for a signal N).
// SIGINT, SIGTERM and SIGHUP to this program are passed on to the command's
// group.
// The folder is removed at the end.

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kPollMs = 20;           // how often a waiting loop looks again
constexpr int kDefaultGraceS = 5;     // from SIGTERM to SIGKILL
constexpr int kSettleS = 5;           // for what is already ending when the command ends
constexpr int kLeftExitStatus = 1;    // a passing test that left processes fails
constexpr int kHangExitStatus = 124;  // as timeout(1) reports a time-out
constexpr int kUsageExitStatus = 125;

// Variables that name a world outside the test's: removed.
constexpr const char *kRemoved[] = {
    "DISPLAY",
    "WAYLAND_DISPLAY",
    "XAUTHORITY",
    "SESSION_MANAGER",
    "PULSE_SERVER",
    "PULSE_SINK",
    "PULSE_SOURCE",
    "PULSE_CLIENTCONFIG",
    "PULSE_RUNTIME_PATH",
    "PULSE_STATE_PATH",
    "PULSE_COOKIE",
    "PIPEWIRE_REMOTE",
    "PIPEWIRE_RUNTIME_DIR",
    "AT_SPI_BUS_ADDRESS",
    "XDG_SESSION_ID",
    "XDG_SEAT",
    "XDG_VTNR",
    "DBUS_STARTER_ADDRESS",
    "DBUS_STARTER_BUS_TYPE",
};

volatile sig_atomic_t gForwarded = 0;  // a signal asked to pass on, else 0

void Remember(int signal)
{
    gForwarded = signal;
}

// The file's bytes, or nothing when it cannot be read: a process's /proc
// file opened just before the process ended fails its read with ESRCH,
// which the stream's buffer throws through the iterator.
std::string Slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    try {
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure &) {
        return {};
    }
}

struct ProcessInfo {
    pid_t parent = 0;
    std::string name;
};

// Every process on the machine with its parent and name, from /proc.
std::map<pid_t, ProcessInfo> ProcessTable()
{
    std::map<pid_t, ProcessInfo> table;
    DIR *proc = opendir("/proc");
    if (!proc)
        return table;
    while (dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0)
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const std::string stat = Slurp(std::string("/proc/") + entry->d_name + "/stat");
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
            continue;
        ProcessInfo info;
        info.name = stat.substr(open + 1, close - open - 1);
        info.parent = static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
        table[static_cast<pid_t>(pid)] = info;
    }
    closedir(proc);
    return table;
}

// The living processes below `root`, parents before their children.
std::vector<pid_t> Descendants(pid_t root, std::map<pid_t, ProcessInfo> *table)
{
    *table = ProcessTable();
    std::multimap<pid_t, pid_t> children;
    for (const auto &[pid, info] : *table)
        children.emplace(info.parent, pid);
    std::vector<pid_t> found;
    std::vector<pid_t> queue{root};
    while (!queue.empty()) {
        const pid_t parent = queue.back();
        queue.pop_back();
        const auto range = children.equal_range(parent);
        for (auto it = range.first; it != range.second; ++it) {
            found.push_back(it->second);
            queue.push_back(it->second);
        }
    }
    return found;
}

// Reaps every ended child of ours without waiting; the command's status goes
// to *status when it is among them.
void Reap(pid_t command, int *status, bool *commandEnded)
{
    for (;;) {
        int s = 0;
        const pid_t pid = waitpid(-1, &s, WNOHANG);
        if (pid <= 0)
            return;
        if (pid == command) {
            *status = s;
            *commandEnded = true;
        }
    }
}

void Sleep(int ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string Describe(const std::vector<pid_t> &pids, const std::map<pid_t, ProcessInfo> &table)
{
    std::string text;
    for (const pid_t pid : pids) {
        const auto it = table.find(pid);
        if (!text.empty())
            text += ", ";
        text += std::to_string(pid) + " (" + (it == table.end() ? "?" : it->second.name) + ")";
    }
    return text;
}

// Ends every process below this one: SIGTERM, then SIGKILL after graceS.
// Returns what was running when it started, described.
std::string EndEverything(pid_t self, pid_t command, int graceS, int *status, bool *commandEnded)
{
    std::map<pid_t, ProcessInfo> table;
    std::vector<pid_t> left = Descendants(self, &table);
    const std::string described = Describe(left, table);
    if (left.empty())
        return described;
    kill(-command, SIGTERM);
    for (const pid_t pid : left)
        kill(pid, SIGTERM);
    const double deadline = Now() + graceS;
    while (!left.empty() && Now() < deadline) {
        Sleep(kPollMs);
        Reap(command, status, commandEnded);
        left = Descendants(self, &table);
    }
    // A process may fork while it is being ended: kill until none is left.
    for (int round = 0; round < 50 && !left.empty(); ++round) {
        for (const pid_t pid : left)
            kill(pid, SIGKILL);
        Sleep(kPollMs);
        Reap(command, status, commandEnded);
        left = Descendants(self, &table);
    }
    return described;
}

int RemoveEntry(const char *path, const struct stat *, int, FTW *)
{
    return remove(path);
}

// A new folder for the test's world, 0700; empty on failure.
std::string MakeWorld()
{
    std::string base = "/tmp";
    // A long TMPDIR would make the sockets made in the world too long for
    // sockaddr_un (108 bytes): it is used only when it is short.
    if (const char *tmp = std::getenv("TMPDIR"); tmp && *tmp && std::strlen(tmp) < 40)
        base = tmp;
    std::string pattern = base + "/onkai-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return {};
    const std::string world(buffer.data());
    for (const char *sub : {"home", "runtime", "config", "state", "cache", "data"}) {
        if (mkdir((world + "/" + sub).c_str(), 0700) != 0)
            return {};
    }
    return world;
}

void Usage()
{
    std::fprintf(stderr,
                 "usage: onkai-testbox [--name NAME] [--timeout SECONDS] [--grace SECONDS] "
                 "-- COMMAND [ARGUMENTS...]\n");
}

}  // namespace

int main(int argc, char **argv)
{
    std::string name;
    int timeoutS = 0;
    int graceS = kDefaultGraceS;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string option = argv[first];
        if (option == "--") {
            ++first;
            break;
        }
        if (first + 1 >= argc) {
            Usage();
            return kUsageExitStatus;
        }
        const char *value = argv[++first];
        if (option == "--name")
            name = value;
        else if (option == "--timeout")
            timeoutS = std::atoi(value);
        else if (option == "--grace")
            graceS = std::atoi(value);
        else {
            Usage();
            return kUsageExitStatus;
        }
    }
    if (first >= argc) {
        Usage();
        return kUsageExitStatus;
    }
    if (name.empty())
        name = argv[first];

    const std::string world = MakeWorld();
    if (world.empty()) {
        std::fprintf(stderr, "onkai-testbox: %s: cannot make a folder for the test: %s\n",
                     name.c_str(), std::strerror(errno));
        return kUsageExitStatus;
    }
    setenv("HOME", (world + "/home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (world + "/runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (world + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (world + "/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (world + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (world + "/data").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    const std::string jackName = "onkai-testbox-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", jackName.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    for (const char *variable : kRemoved)
        unsetenv(variable);

    // Orphans below us come to us, not to init: none can slip away.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    struct sigaction action {};
    action.sa_handler = Remember;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);

    const pid_t self = getpid();
    const pid_t command = fork();
    if (command < 0) {
        std::perror("onkai-testbox: fork");
        return kUsageExitStatus;
    }
    if (command == 0) {
        setpgid(0, 0);
        // Should this program be killed outright, the command goes too.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != self)
            _exit(kUsageExitStatus);
        struct sigaction restore {};
        restore.sa_handler = SIG_DFL;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaction(signal, &restore, nullptr);
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "onkai-testbox: cannot run %s: %s\n", argv[first],
                     std::strerror(errno));
        _exit(127);
    }
    setpgid(command, command);

    int status = 0;
    bool commandEnded = false;
    bool hung = false;
    const double started = Now();
    while (!commandEnded) {
        Sleep(kPollMs);
        Reap(command, &status, &commandEnded);
        if (gForwarded != 0) {
            kill(-command, gForwarded);
            gForwarded = 0;
        }
        if (!commandEnded && timeoutS > 0 && Now() - started > timeoutS) {
            hung = true;
            break;
        }
    }

    int exitStatus = 0;
    if (hung) {
        std::map<pid_t, ProcessInfo> table;
        const std::string running = Describe(Descendants(self, &table), table);
        std::fprintf(stderr, "onkai-testbox: %s hung: still running after %d s: %s\n", name.c_str(),
                     timeoutS, running.c_str());
        EndEverything(self, command, graceS, &status, &commandEnded);
        exitStatus = kHangExitStatus;
    } else {
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::map<pid_t, ProcessInfo> table;
        const double settled = Now() + kSettleS;
        while (!Descendants(self, &table).empty() && Now() < settled) {
            Sleep(kPollMs);
            Reap(command, &status, &commandEnded);
        }
        const std::string left = EndEverything(self, command, graceS, &status, &commandEnded);
        if (!left.empty()) {
            std::fprintf(
                stderr,
                "onkai-testbox: %s left processes running %d s after it ended, now ended: %s\n",
                name.c_str(), kSettleS, left.c_str());
            if (exitStatus == 0)
                exitStatus = kLeftExitStatus;
        }
    }
    // Whatever is still a zombie of ours.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }

    nftw(world.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return exitStatus;
}
