// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodyfile.h"

#include "regularfile.h"

#include <cerrno>
#include <cstring>

namespace onkai {

namespace {

// Reads and writes melody files and turns what went wrong into Japanese text for the pupil.
// Reading passes through the size-limited reader first and reaches the parser only when that
// refuses nothing. Writing goes from writeMelodyFile through the wrapper writeFileAtomically,
// which translates the outcome of the lower-level write into a message.
MelodyReadResult refuse(const QString &message)
{
    return {std::nullopt, message};
}

}  // namespace

QString fileErrorText(int error)
{
    switch (error) {
        // A used-up quota reads as a full disk, since either way no room is left to write.
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("ディスクがいっぱいです");
        case ELOOP:
            return QStringLiteral("シンボリックリンクが循環しています (ELOOP)");
        case ENAMETOOLONG:
            return QStringLiteral("パスか名前が長すぎます (ENAMETOOLONG)");
        default:
            // strerror answers in the locale's encoding, hence the conversion from local 8-bit
            // text.
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

MelodyReadResult readMelodyFile(const QString &path, const LessonOptions &defaults)
{
    const RegularRead read = readRegularFile(path, kMaxMelodyFileBytes);
    switch (read.refusal) {
        case RegularRead::Refusal::None:
            break;
        case RegularRead::Refusal::Missing:
            return refuse(QStringLiteral("ファイルが見つかりません。"));
        case RegularRead::Refusal::NotRegular:
            return refuse(QStringLiteral("普通のファイルではないので開けません。"));
        case RegularRead::Refusal::TooLarge:
            return refuse(QStringLiteral("旋律のファイルとしては大きすぎます (%1 KiB まで)。")
                              .arg(kMaxMelodyFileBytes / 1024));
        case RegularRead::Refusal::System:
            return refuse(
                QStringLiteral("ファイルを読めません (%1)。").arg(fileErrorText(read.error)));
    }
    // Every refusal has returned above, so the bytes are present here.
    const QByteArray &bytes = *read.bytes;
    MelodyParse parsed = parseMelodyBytes(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), defaults);
    return {parsed.melody, QString::fromStdString(parsed.error)};
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *systemError,
                         bool *hadEarlier)
{
    // The call with two arguments picks the overload from regularfile.h, as the one defined here
    // needs at least three; it does not call itself.
    const AtomicWrite written = onkai::writeFileAtomically(path, bytes);
    // Set on success and failure alike. A directory or device at the path does not count as an
    // earlier file, so writeMelodyFile won't say that one was kept.
    if (hadEarlier)
        *hadEarlier = written.hadEarlier && !written.notRegular;
    if (written.ok)
        return true;
    *systemError =
        written.notRegular
            ? QStringLiteral("普通のファイルでもなく、新しい名前でもないので書き込めません")
            : fileErrorText(written.error);
    return false;
}

bool writeMelodyFile(const QString &path, const MelodyFile &melody, QString *error)
{
    QString why;
    bool hadEarlier = false;
    if (!writeFileAtomically(path, toQByteArray(melodyBytes(melody)), &why, &hadEarlier)) {
        *error = QStringLiteral("保存できませんでした (%1)。").arg(why);
        if (hadEarlier)
            *error += QStringLiteral("前のファイルはそのまま残っています。");
        return false;
    }
    return true;
}

}  // namespace onkai
