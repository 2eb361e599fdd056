// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "melodyformat.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace onkai {

// A recovery copy's bytes: the melody file's object with one key more,
// "belongs_to", the file URL of the melody file the melody was opened from or
// saved to (empty before any), its bytes percent-encoded so that any name
// comes back as it was.
QByteArray recoveryBytes(const MelodyFile &melody, const QString &belongsTo);
// Reads them back; nothing when they are not a melody file's bytes.
struct RecoveredMelody {
    MelodyFile melody;
    QString belongsTo;
};
std::optional<RecoveredMelody> parseRecoveryBytes(const QByteArray &bytes);

// A copy of a melody left behind by a program that has ended without saving
// it, claimed by this one: no other program offers it while the claim holds.
struct LeftMelody {
    QString copyPath;
    QString lockPath;
    int lockFd = -1;  // holds the claim; closed by RecoveryCopy
    RecoveredMelody recovered;
};

// The unsaved melody kept on the disk while it is on screen, so that a
// program ended by a signal (a logout, a shutdown, a closed terminal) loses
// none of it: "<folder>/<id>.onkai" in the melody file's form (see
// recoveryBytes), where <id> is this program's own, "<pid>-<random>", so that
// programs running side by side keep a copy each. "<id>.lock" beside it is
// locked (flock) for as long as this program runs; the system lets go of the
// lock when the program ends however it ends, and a copy whose lock nobody
// holds was left by a program that has ended.
//
// Copies are written on a thread of their own, so the window never waits on
// the disk: keep() and forget() only note what is wanted, the newest wins,
// and the file is replaced atomically (a temporary beside it, renamed over
// it). The first failure is said once on standard error; the lesson goes on
// without a copy. Made and used on one thread.
class RecoveryCopy {
public:
    // Takes an id and its lock in `folder`, making the folder if need be.
    explicit RecoveryCopy(QString folder);
    // Waits for the disk work asked for so far; the files stay.
    ~RecoveryCopy();

    RecoveryCopy(const RecoveryCopy &) = delete;
    RecoveryCopy &operator=(const RecoveryCopy &) = delete;

    // AppLocalDataLocation/recovery (normally ~/.local/share/onkai/recovery).
    static QString defaultFolder();

    const QString &copyPath() const { return copyPath_; }

    // The melody on screen has unsaved changes: its copy is (re)written.
    void keep(const MelodyFile &melody, const QString &belongsTo);
    // Nothing on screen is unsaved any more: the copy is removed.
    void forget();
    // Waits until the disk work asked for so far is done, or `limit` passed.
    void flush(std::chrono::milliseconds limit);
    // At a clean end: removes the copy and the lock, waiting at most `limit`.
    void finish(std::chrono::milliseconds limit);

    // The copies of programs that have ended, newest first, each claimed
    // for this program until it is dropped or released. Copies that cannot
    // be read are left where they are (said on standard error), and locks
    // of ended programs without a copy are removed. Reads on this thread.
    std::vector<LeftMelody> claimLeftMelodies();
    // Removes a claimed copy and its lock, after this program's own copy is
    // written.
    void drop(LeftMelody &left);
    // Lets go of a claimed copy, leaving it for a later start.
    static void release(LeftMelody &left);

private:
    void workLoop();
    void say(const QString &what);

    const QString folder_;
    QString copyPath_;
    QString lockPath_;
    int lockFd_ = -1;

    std::mutex mutex_;
    std::condition_variable changed_;
    // What the copy should become, guarded by mutex_: bytes to write, or
    // nothing for no copy; unset when the disk is as asked.
    std::optional<std::optional<QByteArray>> pending_;
    std::vector<LeftMelody> drops_;  // guarded by mutex_
    bool removeLock_ = false;        // guarded by mutex_
    bool working_ = false;           // guarded by mutex_
    bool stopping_ = false;          // guarded by mutex_
    std::mutex failureMutex_;
    bool failureSaid_ = false;  // guarded by failureMutex_
    std::thread worker_;
};

}  // namespace onkai
