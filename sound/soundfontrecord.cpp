// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "soundfontrecord.h"

#include "regularfile.h"
#include "soundlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstring>

#include <sys/stat.h>

namespace onkai {

namespace {

constexpr QChar kSeparator = u'\t';
constexpr int kFieldsBeforePath = 4;  // version, size, modification time, file number
constexpr int kMaxLines = 16;         // more soundfonts than any machine has
// Far above kMaxLines lines of four numbers and a path each.
constexpr qint64 kMaxRecordBytes = kMaxLines * (PATH_MAX + 256);

QString pathOf(const QString &line)
{
    return line.section(kSeparator, kFieldsBeforePath);
}

// A record that is not a small regular file (a FIFO, a link to a device, a
// huge file) is read as empty, and said so unless `quiet`.
QStringList readLines(const QString &file, bool quiet = false)
{
    if (file.isEmpty())
        return {};
    const RegularRead read = readRegularFile(file, kMaxRecordBytes);
    if (!read.bytes) {
        if (!quiet && (read.refusal == RegularRead::Refusal::NotRegular ||
                       read.refusal == RegularRead::Refusal::TooLarge)) {
            qCWarning(lcSound, "ignoring the soundfont record %s: %s",
                      qPrintable(escapedForMessage(file)),
                      read.refusal == RegularRead::Refusal::TooLarge ? "too large"
                                                                     : "not a regular file");
        }
        return {};
    }
    return QString::fromUtf8(*read.bytes).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

SoundfontRecord::SoundfontRecord(QString file, QString loaderVersion)
    : file_(std::move(file)), loaderVersion_(std::move(loaderVersion))
{
}

QString SoundfontRecord::lineFor(const QString &soundfont) const
{
    const QString path = QFileInfo(soundfont).canonicalFilePath();
    struct stat info {};
    if (path.isEmpty() || path.contains(u'\n') || ::stat(QFile::encodeName(path), &info) != 0)
        return {};
    const qint64 modifiedNs = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return QStringList{
        loaderVersion_, QString::number(qint64(info.st_size)), QString::number(modifiedNs),
        QStringLiteral("%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino)), path}
        .join(kSeparator);
}

bool SoundfontRecord::loadedBefore(const QString &soundfont) const
{
    const QString line = lineFor(soundfont);
    return !line.isEmpty() && readLines(file_).contains(line);
}

void SoundfontRecord::remember(const QString &soundfont) const
{
    const QString line = lineFor(soundfont);
    if (!line.isEmpty())
        rewrite(soundfont, line);
}

void SoundfontRecord::forget(const QString &soundfont) const
{
    rewrite(soundfont, {});
}

void SoundfontRecord::rewrite(const QString &soundfont, const QString &line) const
{
    if (file_.isEmpty())
        return;
    const QString path = QFileInfo(soundfont).canonicalFilePath();
    QStringList lines;
    // What was wrong with the record was said when it was read.
    for (const QString &kept : readLines(file_, true)) {
        if (pathOf(kept) != path && lines.size() < kMaxLines - 1)
            lines.append(kept);
    }
    if (!line.isEmpty())
        lines.append(line);
    QDir().mkpath(QFileInfo(file_).absolutePath());
    // The record is the program's own: whatever else has its name is
    // replaced by a fresh file.
    if (removeIfNotRegular(file_))
        qCWarning(lcSound, "replaced the soundfont record %s",
                  qPrintable(escapedForMessage(file_)));
    const AtomicWrite written = writeFileAtomically(file_, lines.join(u'\n').toUtf8() + '\n');
    if (!written.ok)
        qCDebug(lcSound, "could not write the soundfont record %s: %s",
                qPrintable(escapedForMessage(file_)),
                written.notRegular ? "not a regular file" : std::strerror(written.error));
}

}  // namespace onkai
