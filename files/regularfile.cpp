// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "regularfile.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace onkai {

namespace {

constexpr char16_t kFirstEscapedByte = 0xDC80;  // stands for byte 0x80
constexpr char16_t kLastEscapedByte = 0xDCFF;   // stands for byte 0xFF
constexpr int kMaxLinkHops = 40;                // as the kernel's own limit (ELOOP)
constexpr char kTemporaryMark[] = ".onkai-";    // ".<name>.onkai-<pid>-<random>"
constexpr size_t kTemporaryNameBytes = 200;     // of the target's name, leaving room for the mark
constexpr std::time_t kStaleTemporarySeconds = 10 * 60;  // no write takes this long

// The temporary files this process has made and not yet renamed or removed,
// for endRemovingTemporaries, which may run in a signal handler: a list of
// fixed blocks of slots that only grows, read with lock-free atomics alone.
enum SlotState : int { kSlotFree, kSlotTaken, kSlotHeld };
struct TemporaryBlock;
struct TemporarySlot {
    std::atomic<int> state{kSlotFree};
    TemporaryBlock *block = nullptr;  // the block it is in, set by whoever holds it
    char path[PATH_MAX];
};
struct TemporaryBlock {
    static constexpr int kSlots = 32;  // more than the threads that write at once
    std::array<TemporarySlot, kSlots> entries;
    std::atomic<TemporaryBlock *> next{nullptr};
};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<TemporaryBlock *>::is_always_lock_free);
TemporaryBlock gFirstBlock;  // the blocks after it are never freed
// Where a free slot was last seen: the search for one starts here, not at the
// first block, so that holding many names at once (sameTargets' probes)
// costs the same for each. A new block is added only when every slot from
// here on is taken, so the list grows with the names held at once, no more.
std::atomic<TemporaryBlock *> gFreeHint{&gFirstBlock};
// Set once the process is ending: no temporary is made after it.
std::atomic<bool> gEnding{false};
// Threads between deciding to make a temporary and holding it in a slot.
std::atomic<int> gMaking{0};

// The block after `block`, added when there is none.
TemporaryBlock *nextBlock(TemporaryBlock *block)
{
    TemporaryBlock *next = block->next.load();
    if (!next) {
        auto *fresh = new TemporaryBlock;
        if (block->next.compare_exchange_strong(next, fresh))
            next = fresh;
        else
            delete fresh;
    }
    return next;
}

// Holds `path` in a free slot (a new block when all are taken); null when
// the path is too long to be made at all.
TemporarySlot *holdTemporary(const QByteArray &path)
{
    if (path.size() >= PATH_MAX)
        return nullptr;
    for (TemporaryBlock *block = gFreeHint.load();; block = nextBlock(block)) {
        for (TemporarySlot &slot : block->entries) {
            int expected = kSlotFree;
            if (slot.state.compare_exchange_strong(expected, kSlotTaken)) {
                slot.block = block;
                std::memcpy(slot.path, path.constData(), size_t(path.size()) + 1);
                slot.state.store(kSlotHeld);
                gFreeHint.store(block);
                return &slot;
            }
        }
    }
}

// Adds a block when every slot from the hint on is taken, so that
// holdTemporary seldom allocates while the ending signals are blocked (a
// handler that interrupted malloc on another thread would wait for it).
void keepASlotFree()
{
    for (TemporaryBlock *block = gFreeHint.load();;) {
        for (const TemporarySlot &slot : block->entries) {
            if (slot.state.load() == kSlotFree)
                return;
        }
        if (!block->next.load()) {
            nextBlock(block);
            return;
        }
        block = block->next.load();
    }
}

void letGo(TemporarySlot *slot)
{
    if (slot) {
        slot->state.store(kSlotFree);
        gFreeHint.store(slot->block);
    }
}

// Makes a file at `path` (O_CREAT | O_EXCL, with `flags`) and holds its name
// for endRemovingTemporaries; the descriptor, or -1 with errno set (ECANCELED
// once the process is ending). The ending signals are blocked on this thread
// meanwhile, so that a handler never waits here for its own thread.
int makeHeld(const QByteArray &path, int flags, mode_t mode, TemporarySlot **slot)
{
    keepASlotFree();
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    gMaking.fetch_add(1);
    int fd = -1;
    int error = ECANCELED;
    if (!gEnding.load()) {
        *slot = holdTemporary(path);
        fd = ::open(path.constData(), flags | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        error = errno;
        if (fd < 0) {
            letGo(*slot);
            *slot = nullptr;
        }
    }
    gMaking.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return fd;
}

// The length of the valid UTF-8 sequence at `at`, or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF included).
int validSequenceLength(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    int length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool isEscapedByte(QChar c)
{
    return c.unicode() >= kFirstEscapedByte && c.unicode() <= kLastEscapedByte;
}

// The folder and the name of a native path.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// What a chain of links ends at: the path that is written, and its status
// (exists false when nothing is there). A name that cannot be looked at
// gives the errno.
struct Resolved {
    QByteArray path;
    bool exists = false;
    bool throughLink = false;
    struct stat status {};
    int error = 0;
};

Resolved resolveLinks(QByteArray path)
{
    Resolved resolved;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        resolved.path = path;
        if (::lstat(path.constData(), &resolved.status) != 0) {
            if (errno != ENOENT)
                resolved.error = errno;
            return resolved;
        }
        if (!S_ISLNK(resolved.status.st_mode)) {
            resolved.exists = true;
            return resolved;
        }
        resolved.throughLink = true;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        if (length < 0 || length >= static_cast<ssize_t>(sizeof target)) {
            resolved.error = length < 0 ? errno : ENAMETOOLONG;
            return resolved;
        }
        const QByteArray next(target, length);
        path = next.startsWith('/') ? next : folderOf(path) + '/' + next;
    }
    resolved.error = ELOOP;
    return resolved;
}

QByteArray temporaryPrefix(const QByteArray &name)
{
    return '.' + name.left(kTemporaryNameBytes) + kTemporaryMark;
}

// Whether `entryName` in `folder`, one of the program's temporaries as its
// `rest` after the mark says (the writer's pid, a dash, a token), was left by
// a writer that has ended or is older than any write takes.
bool isStaleTemporary(const QByteArray &folder, const QByteArray &entryName, const QByteArray &rest,
                      std::time_t now)
{
    bool isNumber = false;
    const qlonglong pid = rest.left(rest.indexOf('-')).toLongLong(&isNumber);
    const QByteArray path = folder + '/' + entryName;
    struct stat status {};
    if (!isNumber || pid <= 0 || ::lstat(path.constData(), &status) != 0 ||
        !S_ISREG(status.st_mode))
        return false;
    const bool writerGone = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    return writerGone || now - status.st_mtime > kStaleTemporarySeconds;
}

// Reads `folder` once and removes the stale temporaries (isStaleTemporary)
// of the names whose temporaryPrefix is among `prefixes`.
void removeStaleTemporariesIn(const QByteArray &folder, const QSet<QByteArray> &prefixes)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const std::time_t now = std::time(nullptr);
    const qsizetype markLength = qsizetype(std::strlen(kTemporaryMark));
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (!entryName.startsWith('.'))
            continue;
        // The target's name may hold the mark itself: each place it is
        // found may end the prefix.
        for (qsizetype at = entryName.indexOf(kTemporaryMark, 1); at >= 0;
             at = entryName.indexOf(kTemporaryMark, at + 1)) {
            const qsizetype end = at + markLength;
            if (!prefixes.contains(entryName.left(end)))
                continue;
            if (isStaleTemporary(folder, entryName, entryName.mid(end), now))
                ::unlink((folder + '/' + entryName).constData());
            break;
        }
    }
    ::closedir(dir);
}

QByteArray randomToken()
{
    return QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

// Creates a new temporary file in `folder` for `name`, held for
// endRemovingTemporaries in *slot; the descriptor, or -1 with errno set.
int createTemporary(const QByteArray &folder, const QByteArray &name, mode_t mode,
                    QByteArray *temporary, TemporarySlot **slot)
{
    constexpr int kTries = 16;  // names are random; a clash twice is already unlikely
    for (int attempt = 0; attempt < kTries; ++attempt) {
        *temporary = folder + '/' + temporaryPrefix(name) + QByteArray::number(::getpid()) + '-' +
                     randomToken();
        const int fd = makeHeld(*temporary, O_WRONLY, mode, slot);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Whether a failed fchmod only says that the file system keeps no
// permissions of its own (FAT, some network and FUSE file systems).
bool keepsNoPermissions(int error)
{
    return error == ENOSYS || error == EPERM || error == EOPNOTSUPP || error == ENOTSUP;
}

// Writes all of `bytes`, carrying on after short writes; false with errno
// set when the file system takes no more (ENOSPC on a full disk).
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

}  // namespace

QString decodeFileName(const QByteArray &bytes)
{
    QString name;
    name.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype run = at;
        while (run < bytes.size()) {
            const int length = validSequenceLength(bytes, run);
            if (length == 0)
                break;
            run += length;
        }
        name += QString::fromUtf8(bytes.constData() + at, run - at);
        if (run < bytes.size()) {
            name += QChar(char16_t(0xDC00 + static_cast<unsigned char>(bytes[run])));
            ++run;
        }
        at = run;
    }
    return name;
}

QByteArray encodeFileName(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype at = 0;
    while (at < name.size()) {
        qsizetype run = at;
        while (run < name.size() && !isEscapedByte(name[run]))
            ++run;
        bytes += QStringView(name).mid(at, run - at).toUtf8();
        if (run < name.size()) {
            bytes += static_cast<char>(name[run].unicode() - 0xDC00);
            ++run;
        }
        at = run;
    }
    return bytes;
}

QString escapedForMessage(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\n') {
            shown += QStringLiteral("\\n");
        } else if (code == u'\t') {
            shown += QStringLiteral("\\t");
        } else if (code == u'\r') {
            shown += QStringLiteral("\\r");
        } else if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) {
            shown += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'));
        } else if (isEscapedByte(c)) {
            shown += QStringLiteral("\\x%1").arg(int(code - 0xDC00), 2, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    return shown;
}

RegularRead readRegularFile(const QString &path, qint64 maxBytes)
{
    RegularRead result;
    const QByteArray native = encodeFileName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.error = errno;
        result.refusal =
            errno == ENOENT ? RegularRead::Refusal::Missing : RegularRead::Refusal::System;
        return result;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        result.error = errno;
        result.refusal = RegularRead::Refusal::System;
    } else if (!S_ISREG(status.st_mode)) {
        result.refusal = RegularRead::Refusal::NotRegular;
    } else if (status.st_size > maxBytes) {
        result.refusal = RegularRead::Refusal::TooLarge;
    } else {
        // One byte more than allowed is asked for, to notice a file that
        // grew after its size was looked at.
        QByteArray bytes(static_cast<qsizetype>(maxBytes) + 1, Qt::Uninitialized);
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n =
                ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n < 0) {
                    result.error = errno;
                    result.refusal = RegularRead::Refusal::System;
                }
                break;
            }
            got += n;
        }
        if (result.refusal == RegularRead::Refusal::None) {
            if (got > maxBytes) {
                result.refusal = RegularRead::Refusal::TooLarge;
            } else {
                bytes.truncate(got);
                result.bytes = std::move(bytes);
            }
        }
    }
    ::close(fd);
    return result;
}

AtomicWrite writeFileAtomically(const QString &path, const QByteArray &bytes, Leftovers leftovers)
{
    AtomicWrite result;
    const Resolved target = resolveLinks(encodeFileName(path));
    result.hadEarlier = target.exists || target.throughLink;
    if (target.error != 0) {
        result.error = target.error;
        return result;
    }
    // A dangling link is refused too: only a file or nothing is written.
    if ((target.exists && !S_ISREG(target.status.st_mode)) ||
        (!target.exists && target.throughLink)) {
        result.notRegular = true;
        return result;
    }
    const QByteArray folder = folderOf(target.path);
    const QByteArray name = nameOf(target.path);
    if (leftovers == Leftovers::Remove)
        removeStaleTemporariesIn(folder, {temporaryPrefix(name)});

    constexpr mode_t kNewFileMode = 0666;  // less the umask, as any new file
    QByteArray temporary;
    TemporarySlot *slot = nullptr;
    const int fd = createTemporary(folder, name, kNewFileMode, &temporary, &slot);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    const bool modeKept = !target.exists || ::fchmod(fd, target.status.st_mode & 07777) == 0 ||
                          keepsNoPermissions(errno);
    bool written = modeKept && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.constData(), target.path.constData()) != 0) {
        written = false;
        error = errno;
    }
    if (!written)
        ::unlink(temporary.constData());
    letGo(slot);
    if (!written) {
        result.error = error;
        return result;
    }
    result.ok = true;
    return result;
}

void removeStaleTemporaries(const QStringList &paths)
{
    QHash<QByteArray, QSet<QByteArray>> prefixesByFolder;
    for (const QString &path : paths) {
        const Resolved target = resolveLinks(encodeFileName(path));
        if (target.error == 0)
            prefixesByFolder[folderOf(target.path)].insert(temporaryPrefix(nameOf(target.path)));
    }
    for (auto folder = prefixesByFolder.cbegin(); folder != prefixesByFolder.cend(); ++folder)
        removeStaleTemporariesIn(folder.key(), folder.value());
}

namespace {

// Whether the file system that holds `folder` takes a name only as it is
// spelt: probes made there, beside `name` as its temporaries are, are found
// neither by their names in another case nor in another Unicode form. False
// when a probe cannot be made. One probe a folder, where one a name would
// leave as many freed inodes behind for the writes that follow to step over.
bool spellsNamesApart(const QByteArray &folder, const QByteArray &name, const QByteArray &mark)
{
    const QByteArray stem = folder + '/' + temporaryPrefix(name) + mark;
    // Each as it is made, and as the same name in another spelling.
    const std::array<std::pair<QByteArray, QByteArray>, 2> spellings = {{
        {stem + "-Case", stem + "-cASE"},
        {stem + "-\xC3\xA9", stem + "-e\xCC\x81"},  // e acute, composed and not
    }};
    for (const auto &[made, other] : spellings) {
        TemporarySlot *slot = nullptr;
        const int fd = makeHeld(made, O_WRONLY, 0600, &slot);
        if (fd < 0)
            return false;
        ::close(fd);
        struct stat status {};
        const bool found = ::lstat(other.constData(), &status) == 0;
        ::unlink(made.constData());
        letGo(slot);
        if (found)
            return false;
    }
    return true;
}

}  // namespace

std::vector<qsizetype> sameTargets(const QStringList &paths)
{
    const qsizetype count = paths.size();
    std::vector<qsizetype> same(static_cast<size_t>(count), -1);
    struct Target {
        Resolved resolved;
        QByteArray probe;  // empty: none made
        TemporarySlot *slot = nullptr;
    };
    std::vector<Target> targets(static_cast<size_t>(count));
    // One token for the whole call: two spellings of one name give one probe.
    const QByteArray mark = QByteArray::number(::getpid()) + '-' + randomToken();
    const auto root = [&](qsizetype i) {
        while (same[size_t(i)] >= 0)
            i = same[size_t(i)];
        return i;
    };
    // The first index at which each file and each resolved path was met.
    QHash<std::pair<quint64, quint64>, qsizetype> firstWithIdentity;
    QHash<QByteArray, qsizetype> firstWithPath;
    // By folder: whether its file system tells every spelling apart, so
    // that equal paths are the only names of one file there.
    QHash<QByteArray, bool> spelledApart;
    for (qsizetype i = 0; i < count; ++i) {
        Target &target = targets[size_t(i)];
        target.resolved = resolveLinks(encodeFileName(paths.at(i)));
        if (target.resolved.error != 0)
            continue;
        // The same file already: through links, hard links, or a name in
        // another case on a file system that ignores case and says so. The
        // earliest such path is the one named.
        const struct stat &status = target.resolved.status;
        const std::pair identity{quint64(status.st_dev), quint64(status.st_ino)};
        qsizetype earliest = count;
        if (target.resolved.exists)
            earliest = firstWithIdentity.value(identity, count);
        earliest = std::min(earliest, firstWithPath.value(target.resolved.path, count));
        if (earliest < count)
            same[size_t(i)] = root(earliest);
        if (target.resolved.exists && !firstWithIdentity.contains(identity))
            firstWithIdentity.insert(identity, i);
        if (!firstWithPath.contains(target.resolved.path))
            firstWithPath.insert(target.resolved.path, i);
        if (same[size_t(i)] >= 0)
            continue;
        const QByteArray folder = folderOf(target.resolved.path);
        auto apart = spelledApart.find(folder);
        if (apart == spelledApart.end())
            apart = spelledApart.insert(
                folder, spellsNamesApart(folder, nameOf(target.resolved.path), mark));
        if (*apart)
            continue;
        // A probe beside the name, holding its index: when the file system
        // takes the name for an earlier one's (a FAT stick, a share that
        // ignores case, even one that gives each spelling an inode number of
        // its own), the probe is already there and says whose it is.
        const QByteArray probe =
            folder + '/' + temporaryPrefix(nameOf(target.resolved.path)) + mark;
        const int fd = makeHeld(probe, O_WRONLY, 0600, &target.slot);
        if (fd >= 0) {
            target.probe = probe;
            const QByteArray index = QByteArray::number(i);
            [[maybe_unused]] const bool kept = writeAll(fd, index);
            ::close(fd);
            continue;
        }
        if (errno != EEXIST)
            continue;
        const RegularRead held = readRegularFile(decodeFileName(probe), 32);
        bool isIndex = false;
        const qsizetype earlier = held.bytes ? held.bytes->toLongLong(&isIndex) : -1;
        if (isIndex && earlier >= 0 && earlier < i && !targets[size_t(earlier)].probe.isEmpty())
            same[size_t(i)] = root(earlier);
    }
    for (Target &target : targets) {
        if (!target.probe.isEmpty())
            ::unlink(target.probe.constData());
        letGo(target.slot);
    }
    return same;
}

void endRemovingTemporaries(int status)
{
    gEnding.store(true);
    // A thread that is making a file holds its name within moments; a file
    // system that hangs in open() is not waited for longer than this.
    constexpr long kMakingWaitNs = 2'000'000'000;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    while (gMaking.load() != 0) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1'000'000'000L + (now.tv_nsec - start.tv_nsec) >
            kMakingWaitNs)
            break;
    }
    for (TemporaryBlock *block = &gFirstBlock; block; block = block->next.load()) {
        for (TemporarySlot &slot : block->entries) {
            if (slot.state.load() == kSlotHeld)
                ::unlink(slot.path);
        }
    }
    ::_exit(status);
}

bool removeIfNotRegular(const QString &path)
{
    const QByteArray native = encodeFileName(path);
    struct stat entry {};
    if (::lstat(native.constData(), &entry) != 0 || S_ISDIR(entry.st_mode) ||
        S_ISREG(entry.st_mode))
        return false;
    struct stat target {};
    if (S_ISLNK(entry.st_mode) && ::stat(native.constData(), &target) == 0 &&
        (S_ISREG(target.st_mode) || S_ISDIR(target.st_mode)))
        return false;
    return ::unlink(native.constData()) == 0;
}

}  // namespace onkai
