// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

// Reading and writing files by their names as the system has them, without
// ever blocking on, growing without bound over, or replacing anything that is
// not a regular file: a FIFO, a device, a socket or a link to one is refused.
// Safe to call from any thread; nothing here keeps state.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace onkai {

// A file name's bytes as a QString and back, losing nothing: valid UTF-8 is
// decoded as such, and each byte of an invalid sequence becomes the lone
// surrogate U+DC80..U+DCFF, which encodeFileName turns back into that byte.
// QFile::encodeName cannot give such a name back; these can.
QString decodeFileName(const QByteArray &bytes);
QByteArray encodeFileName(const QString &name);

// Text for a one-line message: control characters shown as \n, \t, \r or
// \xNN, and escaped bytes of a name that is not UTF-8 as \xNN.
QString escapedForMessage(const QString &text);

// The outcome of readRegularFile.
struct RegularRead {
    enum class Refusal {
        None,        // `bytes` holds the whole file
        Missing,     // nothing at the path (ENOENT)
        NotRegular,  // a folder, FIFO, device or socket, also through links
        TooLarge,    // more than the bytes allowed
        System,      // open or read failed with `error`
    };
    std::optional<QByteArray> bytes;
    Refusal refusal = Refusal::None;
    int error = 0;  // errno of the failure, or 0
};

// Reads a whole regular file of at most `maxBytes`. The file is opened
// without blocking and looked at on the open descriptor, so a FIFO or device
// put in its place is refused rather than waited on or read for ever.
RegularRead readRegularFile(const QString &path, qint64 maxBytes);

// The outcome of writeFileAtomically.
struct AtomicWrite {
    bool ok = false;
    // Something was at the path before (the file the write would have
    // replaced, or what refused it); on failure that is left as it was.
    bool hadEarlier = false;
    bool notRegular = false;  // refused: the path holds neither a file nor nothing
    int error = 0;            // errno of a failure; ENOSPC when the disk filled
};

// Writes `bytes` to `path` so that either the whole new file takes the name
// or nothing at the path changes. Only a regular file (also reached through
// links, which stay links) or an absent name is written; anything else is
// refused before anything is created. The bytes go first to a hidden file
// beside the target, ".<name>.onkai-<pid>-<random>", which takes the target's
// permissions and is renamed over it once written and synced; such files
// that an earlier writer left behind (it has ended, or the file is old) are
// removed first, unless `leftovers` says that the caller has already done so
// (removeStaleTemporaries), as a batch of many writes does. Short writes are
// carried on; a full disk reports ENOSPC.
enum class Leftovers { Remove, AlreadyRemoved };
AtomicWrite writeFileAtomically(const QString &path, const QByteArray &bytes,
                                Leftovers leftovers = Leftovers::Remove);

// Removes what writeFileAtomically would remove before writing each of
// `paths` (the temporaries of earlier writes to them whose writer has ended
// or that are old), reading each folder once however many paths it holds.
// A batch calls it before its writes and then writes with
// Leftovers::AlreadyRemoved, so that each write costs the same however full
// the folder is; temporaries that a writer ending during the batch leaves
// are then removed by the next write to their name.
void removeStaleTemporaries(const QStringList &paths);

// For each of `paths`, the index of the first earlier path that names the
// same file as the file system sees it, or -1: writing both would leave one
// file. Links are followed to the name they end at; names that exist are
// compared by device and inode. In a folder whose file system takes two
// spellings for one name (a FAT stick, a share that ignores case or Unicode
// forms: one probe a folder says so), names are also compared by probes,
// hidden files made beside each name as the temporaries are and removed
// before returning, so that the file system says which are one even when
// neither exists yet; there, names that agree in their first 200 bytes, as
// the file system compares them, are taken as one. A folder that cannot be
// written to gives no probe; its names are then told apart as they are
// spelt.
std::vector<qsizetype> sameTargets(const QStringList &paths);

// Removes every temporary file this process's writes still hold (their
// writers are on other threads, or were interrupted), and ends the process
// with `status` through _exit. Async-signal-safe: a signal handler may call
// it; from then on no write makes a temporary file.
[[noreturn]] void endRemovingTemporaries(int status);

// For a file the program keeps for itself: when `path` names anything but a
// regular file or nothing (a FIFO, a device node, a dangling link or a link
// to one), that name is removed, so that the next write makes a fresh file.
// A folder is left alone. True when something was removed.
bool removeIfNotRegular(const QString &path);

}  // namespace onkai
