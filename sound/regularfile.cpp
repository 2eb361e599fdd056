// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "regularfile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>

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
// Counting the leading dot, the seven bytes of the mark, a seven-digit pid, a dash and up to seven
// base-36 digits, the longest name comes to 223 bytes, under the usual limit of 255 for one name.
constexpr size_t kTemporaryNameBytes = 200;     // of the target's name, leaving room for the mark
constexpr std::time_t kStaleTemporarySeconds = 10 * 60;  // no write takes this long

// The length of the valid UTF-8 sequence at `at`, or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF included).
int validSequenceLength(const QByteArray &bytes, qsizetype at)
{
    // The caller must pass an `at` inside `bytes`, since the lead byte is read before any length
    // check.
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    int length = 0;
    char32_t code = 0;
    // `least` is the smallest code point that needs this many bytes; a smaller result means an
    // overlong form.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        // Continuation bytes (0x80 to 0xBF) and leads from 0xF8 up cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the name counts as invalid, and this check keeps the loop
    // below inside the array.
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits: E2 82 AC starts with 0x2, becomes 0x82 and then
        // 0x20AC, which passes because it is at least 0x800.
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // C0 AF would give 0x2F, below 0x80, and is refused as overlong. An encoded surrogate such as
    // ED B2 80 would give U+DC80, the same unit that stands for the raw byte 0x80, so
    // decodeFileName must escape its three bytes one by one instead.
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
    // "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can be opened as a
    // folder in each case.
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf('/') + 1);
}

// What a chain of links ends at: the path that is written, and its status
// (exists false when nothing is there). A name that cannot be looked at
// gives the errno.
struct Resolved {
    QByteArray path;
    bool exists = false;
    // Stays set when the chain ends at nothing, which is how writeFileAtomically tells a dangling
    // link from a name that is simply absent.
    bool throughLink = false;
    struct stat status {};
    int error = 0;
};

// Follows links by hand, one lstat per step, because the caller needs the final path itself:
// renaming over the link's own name would replace the link and leave its target untouched.
Resolved resolveLinks(QByteArray path)
{
    Resolved resolved;
    // The bound is inclusive: 40 links leave one last pass to look at what they end at, while a
    // 41st link, or a loop of links, ends in ELOOP.
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        resolved.path = path;
        if (::lstat(path.constData(), &resolved.status) != 0) {
            // ENOENT is a normal outcome, a name free to be created, so it leaves `error` at 0 and
            // `exists` false.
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
        // readlink adds no terminating null and cuts a long target silently, so a completely
        // filled buffer is taken as cut off.
        if (length < 0 || length >= static_cast<ssize_t>(sizeof target)) {
            resolved.error = length < 0 ? errno : ENAMETOOLONG;
            return resolved;
        }
        const QByteArray next(target, length);
        // A relative target counts from the folder that holds the link, not from the working
        // directory: "/a/b" pointing to "c/d" continues at "/a/c/d".
        path = next.startsWith('/') ? next : folderOf(path) + '/' + next;
    }
    resolved.error = ELOOP;
    return resolved;
}

// Shared by createTemporary and removeStaleTemporaries, which must agree on it or leftovers would
// no longer be found. For "song" it gives ".song.onkai-".
QByteArray temporaryPrefix(const QByteArray &name)
{
    return '.' + name.left(kTemporaryNameBytes) + kTemporaryMark;
}

// Removes the temporary files of earlier writes to `name` in `folder` whose
// writer has ended or that are older than any write takes.
void removeStaleTemporaries(const QByteArray &folder, const QByteArray &name)
{
    const QByteArray prefix = temporaryPrefix(name);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const std::time_t now = std::time(nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        if (!entryName.startsWith(prefix))
            continue;
        const QByteArray rest = entryName.mid(prefix.size());
        bool isNumber = false;
        const qlonglong pid = rest.left(rest.indexOf('-')).toLongLong(&isNumber);
        const QByteArray path = folder + '/' + entryName;
        struct stat status {};
        // The pid must be positive because kill treats 0 and negative numbers as process groups.
        // Names without a readable pid, and entries that are not regular files, are left alone.
        if (!isNumber || pid <= 0 || ::lstat(path.constData(), &status) != 0 ||
            !S_ISREG(status.st_mode))
            continue;
        // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH proves it
        // gone; EPERM means it runs under another user. The age test below covers a pid that a new
        // process has since taken over.
        const bool writerGone = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        if (writerGone || now - status.st_mtime > kStaleTemporarySeconds)
            ::unlink(path.constData());
    }
    ::closedir(dir);
}

// Creates a new temporary file in `folder` for `name`; the descriptor, or -1
// with errno set.
int createTemporary(const QByteArray &folder, const QByteArray &name, mode_t mode,
                    QByteArray *temporary)
{
    constexpr int kTries = 16;  // names are random; a clash twice is already unlikely
    for (int attempt = 0; attempt < kTries; ++attempt) {
        *temporary = folder + '/' + temporaryPrefix(name) + QByteArray::number(::getpid()) + '-' +
                     QByteArray::number(QRandomGenerator::global()->generate(), 36);
        // O_EXCL makes the open fail if the name exists, even as a link, so this call cannot write
        // into a file made by someone else.
        const int fd = ::open(temporary->constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        // Only a name clash is worth another random name; any other error would repeat, so it goes
        // back at once with its errno.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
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
            // A signal arrived before anything was written, so the same range is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write of zero bytes sets no errno. Giving it one ends the loop, which would otherwise
        // spin, and hands the caller a reason.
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

// Alternates between a run of valid UTF-8, decoded in one go, and a single escaped byte. For the
// bytes 'a', FF, 'b' it appends "a", then U+DCFF, then "b".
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
            // Bytes below 0x80 are valid sequences by themselves, so only 0x80 to 0xFF get here
            // and the result stays within U+DC80 to U+DCFF; 0xE9 becomes U+DCE9.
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
            // Two hex digits, padded with a zero: the escape character 0x1B is shown as \x1b and
            // 0x01 as \x01.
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
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before its type could be checked.
    // O_NOCTTY keeps a terminal at this path from becoming the process's controlling terminal.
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
        // Refuses by the reported size before the buffer is allocated; the count of bytes really
        // read is checked again below.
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
        // `bytes` is set only on this path, so a refusal leaves it empty of a value, while an
        // empty file yields a present array of length 0.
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

// Resolves links, clears leftovers, fills a temporary file beside the target and renames it into
// place. Until the rename the target is not touched, so each earlier failure only has to drop the
// temporary file.
AtomicWrite writeFileAtomically(const QString &path, const QByteArray &bytes)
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
    // The temporary file has to be in the target's own folder, since rename works only within one
    // file system.
    const QByteArray folder = folderOf(target.path);
    const QByteArray name = nameOf(target.path);
    removeStaleTemporaries(folder, name);

    constexpr mode_t kNewFileMode = 0666;  // less the umask, as any new file
    QByteArray temporary;
    const int fd = createTemporary(folder, name, kNewFileMode, &temporary);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    // The order matters: fsync comes before the rename so that the name does not pass to data
    // still waiting to be written out. fchmod is needed because the umask may have trimmed the
    // mode given to open; a new file keeps that trimmed mode.
    bool written = (!target.exists || ::fchmod(fd, target.status.st_mode & 07777) == 0) &&
                   writeAll(fd, bytes) && ::fsync(fd) == 0;
    // errno is saved at once, as close and unlink below may overwrite it.
    int error = written ? 0 : errno;
    // close can report a late write error, which still counts as failure; an error found earlier
    // is kept instead of this one.
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temporary.constData(), target.path.constData()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.constData());
        result.error = error;
        return result;
    }
    result.ok = true;
    return result;
}

bool removeIfNotRegular(const QString &path)
{
    const QByteArray native = encodeFileName(path);
    struct stat entry {};
    if (::lstat(native.constData(), &entry) != 0 || S_ISDIR(entry.st_mode) ||
        S_ISREG(entry.st_mode))
        return false;
    struct stat target {};
    // stat follows the link where lstat did not. A link to a file or folder stays; if stat fails,
    // as for a dangling link, the name goes on to be removed.
    if (S_ISLNK(entry.st_mode) && ::stat(native.constData(), &target) == 0 &&
        (S_ISREG(target.st_mode) || S_ISDIR(target.st_mode)))
        return false;
    // unlink removes the link itself, not what it points to. A failed removal also returns false.
    return ::unlink(native.constData()) == 0;
}

}  // namespace onkai
