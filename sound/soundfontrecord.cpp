// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "soundfontrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace onkai {

namespace {

constexpr QChar kSeparator = u'\t';
constexpr int kFieldsBeforePath = 4;  // version, size, modification time, file number
constexpr int kMaxLines = 16;         // more soundfonts than any machine has

QString pathOf(const QString &line)
{
    return line.section(kSeparator, kFieldsBeforePath);
}

QStringList readLines(const QString &file)
{
    QFile in(file);
    if (file.isEmpty() || !in.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts);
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
    for (const QString &kept : readLines(file_)) {
        if (pathOf(kept) != path && lines.size() < kMaxLines - 1)
            lines.append(kept);
    }
    if (!line.isEmpty())
        lines.append(line);
    QDir().mkpath(QFileInfo(file_).absolutePath());
    QSaveFile out(file_);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    out.write(lines.join(u'\n').toUtf8() + '\n');
    out.commit();
}

}  // namespace onkai
