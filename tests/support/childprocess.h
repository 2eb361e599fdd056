// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

// Processes a test starts: each dies with the test, and a server among them
// is asked to end first so that it cleans up after itself.
#include <QProcess>

#include <csignal>

#include <sys/prctl.h>

namespace onkai::test {

constexpr int kServerStartMs = 15'000;  // a server to come up, on a loaded machine

// The child gets SIGTERM when this process dies: servers then remove what
// they registered (a jackd killed outright keeps its slot in JACK's table of
// servers, which has room for eight).
inline void DieWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Asks a process to end; kills it only when it will not.
inline void StopServer(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

}  // namespace onkai::test
