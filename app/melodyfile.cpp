// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodyfile.h"

#include "regularfile.h"

#include <cerrno>
#include <cstring>

namespace onkai {

namespace {

// The empty melody is what marks a refusal; both languages are filled, so the result's why() works
// for each refusal made here.
MelodyReadResult refuse(const Bilingual &why)
{
    return {std::nullopt, why.japanese, why.english};
}

}  // namespace

QString fileErrorText(int error)
{
    return fileError(error).japanese;
}

MelodyReadResult readMelodyFile(const QString &path, const LessonOptions &defaults)
{
    // The limit goes in with the read, so an oversized file comes back as TooLarge and never
    // reaches the parser.
    const RegularRead read = readRegularFile(path, kMaxMelodyFileBytes);
    switch (read.refusal) {
        case RegularRead::Refusal::None:
            break;
        case RegularRead::Refusal::Missing:
            return refuse(bilingual(MessageId::NoSuchFile));
        case RegularRead::Refusal::NotRegular:
            return refuse(bilingual(MessageId::NotRegularToOpen));
        case RegularRead::Refusal::TooLarge:
            return refuse(bilingual(melodyFileTooLarge()));
        case RegularRead::Refusal::System:
            return refuse(bilingual(MessageId::CannotRead, {fileError(read.error)}));
    }
    // Each refusal has returned by now, so the bytes may be dereferenced.
    const QByteArray &bytes = *read.bytes;
    const MelodyParse parsed = parseMelodyBytes(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), defaults);
    // The parser's refusal is already a core Message with its own arguments, so it is only put
    // into both languages here.
    if (!parsed.melody)
        return refuse(bilingual(*parsed.refusal));
    return {parsed.melody, {}, {}};
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, Bilingual *systemError,
                         bool *hadEarlier, Leftovers leftovers)
{
    // Three arguments ending in a Leftovers pick the function of regularfile.h that returns an
    // AtomicWrite; a pointer in third place would pick an overload of this file.
    const AtomicWrite written = onkai::writeFileAtomically(path, bytes, leftovers);
    // Set before the outcome is looked at, so the caller has it on success and on failure alike. A
    // folder or device at the path does not count as an earlier file.
    if (hadEarlier)
        *hadEarlier = written.hadEarlier && !written.notRegular;
    if (written.ok)
        return true;
    *systemError =
        written.notRegular ? bilingual(MessageId::NotRegularToWrite) : fileError(written.error);
    return false;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *systemError,
                         bool *hadEarlier)
{
    Bilingual why;
    const bool written = writeFileAtomically(path, bytes, &why, hadEarlier);
    // As in the overload called here, the caller's text is left untouched on success.
    if (!written)
        *systemError = why.japanese;
    return written;
}

bool writeMelodyFile(const QString &path, const MelodyFile &melody, QString *error)
{
    QString why;
    bool hadEarlier = false;
    // The QString pointer selects the Japanese-only overload, as this message is for the pupil.
    if (!writeFileAtomically(path, toQByteArray(melodyBytes(melody)), &why, &hadEarlier)) {
        *error = QStringLiteral("保存できませんでした (%1)。").arg(why);
        // A failed write leaves the earlier file in place, so having had one means that it is
        // still there.
        if (hadEarlier)
            *error += QStringLiteral("前のファイルはそのまま残っています。");
        return false;
    }
    return true;
}

}  // namespace onkai
