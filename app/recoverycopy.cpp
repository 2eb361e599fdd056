// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "recoverycopy.h"

#include "json.h"
#include "melodyfile.h"
#include "regularfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace onkai {

namespace {

// Saves an unsaved melody to a recovery folder and hands back the melodies that ended programs
// left there. Calls such as keep() and drop() note a request under mutex_ and signal changed_;
// workLoop() takes the requests in rounds and does their disk work with the mutex released. A
// flock on an id's lock file marks its copy as in use, so claimLeftMelodies() takes a copy only
// once it holds that lock, and the caller then passes the claim to drop() or release().
constexpr char kBelongsToKey[] = "belongs_to";
constexpr char kFileScheme[] = "file://";
const QString kCopySuffix = QStringLiteral(".onkai");
const QString kLockSuffix = QStringLiteral(".lock");

QByteArray nativePath(const QString &path)
{
    return encodeFileName(path);
}

// Opens `path` and takes its lock without waiting; -1 when another program
// holds it or the file cannot be opened (errno says which).
int lockedFile(const QString &path, bool create)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path.
    const int fd = ::open(nativePath(path).constData(),
                          O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close() may change errno, and the constructor reports the errno left by flock.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

void removeFile(const QString &path)
{
    ::unlink(nativePath(path).constData());
}

QString instanceId()
{
    constexpr int kRandomHexDigits = 8;  // a pid used again still gives a new id
    const quint32 random = QRandomGenerator::system()->generate();
    // Pid 4321 with random 0xbeef gives "4321-0000beef".
    return QStringLiteral("%1-%2")
        .arg(::getpid())
        .arg(random, kRandomHexDigits, 16, QLatin1Char('0'));
}

}  // namespace

QByteArray recoveryBytes(const MelodyFile &melody, const QString &belongsTo)
{
    QByteArray bytes = toQByteArray(melodyBytes(melody));
    // The melody file's object ends in "}\n": the key goes in before it.
    const qsizetype end = bytes.lastIndexOf('}');
    QByteArray url;
    if (!belongsTo.isEmpty()) {
        url = kFileScheme +
              nativePath(QFileInfo(belongsTo).absoluteFilePath()).toPercentEncoding("/");
    }
    bytes.insert(end, QByteArray(", \"") + kBelongsToKey + "\": \"" + url + '"');
    return bytes;
}

std::optional<RecoveredMelody> parseRecoveryBytes(const QByteArray &bytes)
{
    const std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));
    // The bytes are parsed twice: here for the melody, whose parser has to accept the extra key,
    // then as plain JSON for that key.
    const MelodyParse parsed = parseMelodyBytes(text);
    if (!parsed.melody)
        return std::nullopt;
    RecoveredMelody recovered{*parsed.melody, {}};
    const std::optional<json::Value> document = json::parse(text);
    const json::Value *url = document ? document->member(kBelongsToKey) : nullptr;
    // A missing key, a value that is not a string or one without the scheme leaves belongsTo
    // empty; the melody is still recovered.
    if (url && url->isString() && url->string.starts_with(kFileScheme)) {
        const std::string encoded = url->string.substr(std::strlen(kFileScheme));
        recovered.belongsTo = decodeFileName(QByteArray::fromPercentEncoding(
            QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size()))));
    }
    return recovered;
}

RecoveryCopy::RecoveryCopy(QString folder) : folder_(std::move(folder))
{
    const QString id = instanceId();
    copyPath_ = folder_ + QLatin1Char('/') + id + kCopySuffix;
    lockPath_ = folder_ + QLatin1Char('/') + id + kLockSuffix;
    if (!QDir().mkpath(folder_))
        say(QStringLiteral("cannot make the folder"));
    else if ((lockFd_ = lockedFile(lockPath_, true)) < 0)
        say(QString::fromLocal8Bit(std::strerror(errno)));
    // Started last, since the thread reads the paths set above. It runs even without a lock,
    // because drop() still needs it.
    worker_ = std::thread([this] { workLoop(); });
}

RecoveryCopy::~RecoveryCopy()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
    for (LeftMelody &left : drops_)
        release(left);
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString RecoveryCopy::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/recovery");
}

void RecoveryCopy::say(const QString &what)
{
    // Called on either thread; only the first failure is said.
    std::lock_guard lock(failureMutex_);
    if (std::exchange(failureSaid_, true))
        return;
    std::fprintf(stderr, "onkai: cannot keep a recovery copy in %s: %s\n",
                 qPrintable(escapedForMessage(QDir::toNativeSeparators(folder_))),
                 qPrintable(what));
}

void RecoveryCopy::keep(const MelodyFile &melody, const QString &belongsTo)
{
    // Without its lock this program's id is not claimed, so no copy is written under it.
    if (lockFd_ < 0)
        return;
    {
        std::lock_guard lock(mutex_);
        pending_ = std::optional<QByteArray>(recoveryBytes(melody, belongsTo));
    }
    changed_.notify_all();
}

void RecoveryCopy::forget()
{
    if (lockFd_ < 0)
        return;
    {
        std::lock_guard lock(mutex_);
        // The outer optional is set and the inner one empty, which asks for removal; an unset
        // outer one would ask for nothing.
        pending_ = std::optional<QByteArray>();
    }
    changed_.notify_all();
}

void RecoveryCopy::flush(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    // Empty queues are not enough: the worker empties them before it touches the disk, and
    // working_ covers that time.
    changed_.wait_for(lock, limit,
                      [this] { return !pending_ && drops_.empty() && !working_ && !removeLock_; });
}

void RecoveryCopy::finish(std::chrono::milliseconds limit)
{
    if (lockFd_ < 0)
        return;
    {
        std::lock_guard lock(mutex_);
        // Replaces a write still waiting; one already under way is followed by this removal in the
        // next round.
        pending_ = std::optional<QByteArray>();
        removeLock_ = true;
    }
    changed_.notify_all();
    flush(limit);
}

std::vector<LeftMelody> RecoveryCopy::claimLeftMelodies()
{
    std::vector<LeftMelody> found;
    const QDir folder(folder_);
    // Locks of ended programs that kept no copy.
    for (const QFileInfo &lock :
         folder.entryInfoList({QLatin1Char('*') + kLockSuffix}, QDir::Files)) {
        const QString path = lock.absoluteFilePath();
        // A lock with a copy beside it, as "12-0000beef.lock" with "12-0000beef.onkai", is left
        // for the second loop.
        if (path == lockPath_ || QFileInfo::exists(path.chopped(kLockSuffix.size()) + kCopySuffix))
            continue;
        if (const int fd = lockedFile(path, false); fd >= 0) {
            removeFile(path);
            ::close(fd);
        }
    }
    for (const QFileInfo &copy :
         folder.entryInfoList({QLatin1Char('*') + kCopySuffix}, QDir::Files, QDir::Time)) {
        const QString path = copy.absoluteFilePath();
        if (path == copyPath_)
            continue;
        const QString lockPath = path.chopped(kCopySuffix.size()) + kLockSuffix;
        // Created if absent, so a copy that has lost its lock file can still be claimed.
        const int fd = lockedFile(lockPath, true);
        if (fd < 0)
            continue;  // its program runs
        const RegularRead read = readRegularFile(path, kMaxMelodyFileBytes);
        std::optional<RecoveredMelody> recovered;
        if (read.bytes)
            recovered = parseRecoveryBytes(*read.bytes);
        if (!recovered) {
            // The copy can vanish between the listing and the locking; the open above may then
            // have made a new lock file with nothing to guard.
            if (read.refusal == RegularRead::Refusal::Missing) {
                removeFile(lockPath);  // another program took it meanwhile
            } else {
                std::fprintf(stderr, "onkai: ignoring the recovery copy %s: not a melody\n",
                             qPrintable(escapedForMessage(QDir::toNativeSeparators(path))));
            }
            ::close(fd);
            continue;
        }
        // The open descriptor goes with the entry. LeftMelody has no destructor to close it, so
        // the claim lasts until drop() or release().
        found.push_back({path, lockPath, fd, *recovered});
    }
    return found;
}

void RecoveryCopy::drop(LeftMelody &left)
{
    {
        std::lock_guard lock(mutex_);
        // The caller's entry is left blank with lockFd -1, so a later release() of it does
        // nothing.
        drops_.push_back(std::exchange(left, {}));
    }
    changed_.notify_all();
}

void RecoveryCopy::release(LeftMelody &left)
{
    if (left.lockFd >= 0)
        ::close(left.lockFd);
    // Makes a second call harmless; otherwise it could close an unrelated file that had been given
    // the same number.
    left.lockFd = -1;
}

void RecoveryCopy::workLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock,
                      [this] { return pending_ || !drops_.empty() || removeLock_ || stopping_; });
        // stopping_ alone ends the loop only when no request is left, so work queued before the
        // destructor is still done.
        if (!pending_ && drops_.empty() && !removeLock_)
            return;
        // Two keep() calls before this point leave just the second melody to write; one made
        // during the write waits for the next round.
        const std::optional<std::optional<QByteArray>> wanted = std::exchange(pending_, {});
        std::vector<LeftMelody> drops = std::exchange(drops_, {});
        const bool removeLock = std::exchange(removeLock_, false);
        // Set before unlocking, or flush() could see empty queues and return with the disk work
        // unfinished.
        working_ = true;
        lock.unlock();
        // This program's copy first: a melody taken over from a left copy
        // is on the disk before that copy goes.
        if (wanted && *wanted) {
            const AtomicWrite written = writeFileAtomically(copyPath_, **wanted);
            if (!written.ok)
                say(written.notRegular ? QStringLiteral("not a regular file")
                                       : QString::fromLocal8Bit(std::strerror(written.error)));
        } else if (wanted) {
            removeFile(copyPath_);
        }
        for (LeftMelody &left : drops) {
            removeFile(left.copyPath);
            // The lock file goes after the copy: were its name free first, another program could
            // create it anew, lock it and claim the copy.
            removeFile(left.lockPath);
            release(left);
        }
        // Comes after the copy's removal above, for the same reason as with the dropped copies.
        if (removeLock)
            removeFile(lockPath_);
        lock.lock();
        working_ = false;
        // Wakes flush(), which waits on the same condition variable.
        changed_.notify_all();
    }
}

}  // namespace onkai
