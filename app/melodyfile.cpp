// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodyfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace onkai {

namespace {

MelodyReadResult refuse(const QString &message)
{
    return {std::nullopt, message};
}

}  // namespace

MelodyReadResult readMelodyFile(const QString &path, const LessonOptions &defaults)
{
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(QStringLiteral("ファイルが見つかりません。"));
    // Opened without blocking and checked on the open descriptor, so a FIFO
    // or device put in the file's place after the look above is refused too
    // rather than read for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(QStringLiteral("ファイルを読めません (%1)。")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return refuse(QStringLiteral("普通のファイルではないので開けません。"));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(QStringLiteral("ファイルを読めません (%1)。").arg(file.errorString()));
    }
    // One byte more than allowed is read to notice a file that is too large,
    // whatever its size said.
    const QByteArray bytes = file.read(kMaxMelodyFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return refuse(QStringLiteral("ファイルを読めません (%1)。").arg(file.errorString()));
    if (bytes.size() > kMaxMelodyFileBytes)
        return refuse(QStringLiteral("旋律のファイルとしては大きすぎます (%1 KiB まで)。")
                          .arg(kMaxMelodyFileBytes / 1024));
    MelodyParse parsed = parseMelodyBytes(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), defaults);
    return {parsed.melody, QString::fromStdString(parsed.error)};
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *systemError)
{
    QSaveFile file(path);
    // The buffer is flushed before the commit: a write that fails only
    // then (a full disk) must still stop the rename.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        *systemError = file.errorString();
        return false;
    }
    return true;
}

bool writeMelodyFile(const QString &path, const MelodyFile &melody, QString *error)
{
    QString why;
    if (!writeFileAtomically(path, toQByteArray(melodyBytes(melody)), &why)) {
        *error = QStringLiteral("保存できませんでした (%1)。前のファイルはそのまま残っています。")
                     .arg(why);
        return false;
    }
    return true;
}

}  // namespace onkai
