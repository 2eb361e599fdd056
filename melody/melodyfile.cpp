// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodyfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace onkai {

namespace {

// The keys of the file, as documented in the README.
constexpr char kFormatKey[] = "format";
constexpr char kVersionKey[] = "version";
constexpr char kSlotsKey[] = "slots";
constexpr char kScaleKey[] = "scale";
constexpr char kInstrumentKey[] = "instrument";
constexpr char kQuarterMsKey[] = "quarter_ms";

constexpr int kMaxChoice = kRowCount;  // SlotChoice values run 0..6

MelodyReadResult Refuse(const QString &message)
{
    return {std::nullopt, message};
}

// A JSON number that is a whole number, as an int; otherwise nothing.
std::optional<int> WholeNumber(const QJsonValue &value)
{
    // A number in quotes, such as "400", is a JSON string and stops here.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The limit of 1e9 keeps the cast below within the range of int. 400.0 passes as 400, while
    // 400.5 differs from its floor and is turned down.
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 1e9)
        return std::nullopt;
    return static_cast<int>(number);
}

}  // namespace

// The names go in without JSON escaping, which holds because the tables behind ScaleIdName and
// InstrumentIdName contain only plain lower-case ASCII letters. A name with a quote or backslash
// would break the text. Values are not checked here, so the caller must supply slots and a tempo
// within the limits of ParseMelody if the file is to be read again.
QByteArray SerializeMelody(const MelodyFile &melody)
{
    // Written by hand rather than through QJsonObject, which sorts its keys:
    // a teacher reading the file sees it in the documented order.
    QByteArray out = QByteArrayLiteral("{\"format\": \"");
    out += kMelodyFormatName;
    out += "\", \"version\": " + QByteArray::number(kMelodyFormatVersion) + ", \"slots\": [";
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // The comma goes before every slot but the first, since JSON allows none after the last.
        if (slot > 0)
            out += ", ";
        out += QByteArray::number(melody.choices.at(static_cast<size_t>(slot)));
    }
    out += "], \"scale\": \"" + ScaleIdName(melody.options.scale).toUtf8();
    out += "\", \"instrument\": \"" + InstrumentIdName(melody.options.instrument).toUtf8();
    out += "\", \"quarter_ms\": " + QByteArray::number(melody.options.quarterMs) + "}\n";
    return out;
}

// Checks run from the outside in: JSON syntax, format, version, slots, then options. The first one
// that fails decides the message, and the partly filled melody is dropped, so a caller gets either
// a complete melody or none.
MelodyReadResult ParseMelody(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return Refuse(
            QStringLiteral("旋律のファイルとして読めません (JSON の形式ではありません)。"));
    const QJsonObject object = document.object();

    // A missing or non-string "format" turns into an empty string, which differs from the format
    // name and is refused by the same test.
    if (object.value(QLatin1StringView(kFormatKey)).toString() !=
        QLatin1StringView(kMelodyFormatName))
        return Refuse(QStringLiteral("このプログラムの旋律のファイルではありません。"));
    const std::optional<int> version = WholeNumber(object.value(QLatin1StringView(kVersionKey)));
    if (!version || *version < 1)
        return Refuse(QStringLiteral("旋律のファイルの版が読めません。"));
    // Tested before the slots, so that a newer file with a different layout is reported as newer
    // and not as having the wrong number of notes.
    if (*version > kMelodyFormatVersion)
        return Refuse(QStringLiteral("新しい版のプログラムで作られたファイルです (版 %1)。"
                                     "このプログラムでは開けません。")
                          .arg(*version));

    const QJsonValue slotsValue = object.value(QLatin1StringView(kSlotsKey));
    if (!slotsValue.isArray() || slotsValue.toArray().size() != kSlotCount)
        return Refuse(QStringLiteral("音の数が違います (%1 個の音が必要です)。").arg(kSlotCount));
    MelodyFile melody;
    const QJsonArray choices = slotsValue.toArray();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::optional<int> choice = WholeNumber(choices.at(slot));
        // The message counts slots from one: a bad value in slot 0 is reported as note 1.
        if (!choice || *choice < 0 || *choice > kMaxChoice)
            return Refuse(QStringLiteral("%1番目の音の値が正しくありません (0 から %2 まで)。")
                              .arg(slot + 1)
                              .arg(kMaxChoice));
        melody.choices.at(static_cast<size_t>(slot)) = *choice;
    }

    const QJsonValue scale = object.value(QLatin1StringView(kScaleKey));
    // Only an absent key keeps the default. An explicit null counts as present, is not a string,
    // and is refused.
    if (!scale.isUndefined()) {
        const std::optional<ScaleId> id = ScaleIdFromName(scale.toString());
        if (!scale.isString() || !id)
            return Refuse(QStringLiteral("音階の名前が正しくありません。"));
        melody.options.scale = *id;
    }
    const QJsonValue instrument = object.value(QLatin1StringView(kInstrumentKey));
    if (!instrument.isUndefined()) {
        const std::optional<InstrumentId> id = InstrumentIdFromName(instrument.toString());
        if (!instrument.isString() || !id)
            return Refuse(QStringLiteral("楽器の名前が正しくありません。"));
        melody.options.instrument = *id;
    }
    const QJsonValue quarter = object.value(QLatin1StringView(kQuarterMsKey));
    if (!quarter.isUndefined()) {
        const std::optional<int> ms = WholeNumber(quarter);
        // Both ends are accepted: 300 and 800 pass, 299 and 801 do not.
        if (!ms || *ms < kMinQuarterMs || *ms > kMaxQuarterMs)
            return Refuse(QStringLiteral("速さの値が正しくありません (%1 から %2 ミリ秒まで)。")
                              .arg(kMinQuarterMs)
                              .arg(kMaxQuarterMs));
        melody.options.quarterMs = *ms;
    }
    return {melody, {}};
}

MelodyReadResult ReadMelodyFile(const QString &path)
{
    const QFileInfo info(path);
    // Gives a missing file its own message. It is no guarantee for the open below, which reports
    // its own failure through errno.
    if (!info.exists())
        return Refuse(QStringLiteral("ファイルが見つかりません。"));
    // Opened without blocking and checked on the open descriptor, so a FIFO
    // or device put in the file's place after the look above is refused too
    // rather than read for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Refuse(QStringLiteral("ファイルを読めません (%1)。")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
    struct stat status {};
    // A directory can be opened read-only on POSIX systems, so it is this test, not the open, that
    // turns it away.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Refuse(QStringLiteral("普通のファイルではないので開けません。"));
    }
    QFile file;
    // Once this succeeds, AutoCloseHandle makes QFile the owner of the descriptor and the later
    // returns need no close. Up to this point each failing path has to close fd itself.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Refuse(QStringLiteral("ファイルを読めません (%1)。").arg(file.errorString()));
    }
    // One byte more than allowed is read to notice a file that is too large,
    // whatever its size said.
    const QByteArray bytes = file.read(kMaxMelodyFileBytes + 1);
    // Must come before the size test and the parse: a read that failed can leave few or no bytes,
    // which would otherwise be reported as bad JSON.
    if (file.error() != QFileDevice::NoError)
        return Refuse(QStringLiteral("ファイルを読めません (%1)。").arg(file.errorString()));
    // 65536 bytes are still accepted; the extra byte, making 65537, is what shows that the file is
    // over the limit.
    if (bytes.size() > kMaxMelodyFileBytes)
        return Refuse(QStringLiteral("旋律のファイルとしては大きすぎます (%1 KiB まで)。")
                          .arg(kMaxMelodyFileBytes / 1024));
    return ParseMelody(bytes);
}

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *systemError)
{
    // QSaveFile writes to a temporary file and gives it the real name only in commit(). The chain
    // below stops at its first failure, so commit() is not reached after a short write or failed
    // flush, and the destructor then discards the temporary file.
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

bool WriteMelodyFile(const QString &path, const MelodyFile &melody, QString *error)
{
    QString why;
    // The message tells the pupil that the earlier file is still there, which rests on
    // WriteFileAtomically replacing it only on success. *error is left untouched when the write
    // succeeds.
    if (!WriteFileAtomically(path, SerializeMelody(melody), &why)) {
        *error = QStringLiteral("保存できませんでした (%1)。前のファイルはそのまま残っています。")
                     .arg(why);
        return false;
    }
    return true;
}

}  // namespace onkai
