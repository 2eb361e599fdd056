// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "lessonoptions.h"

#include <array>
#include <utility>

namespace onkai {

namespace {

// One table serves both directions of the mapping, so a name written from it reads back as the
// same ScaleId. A scale added to the enum needs a row here; until then NameOf gives an empty
// string for it and IdOf cannot find it.
constexpr std::array<std::pair<ScaleId, const char *>, 4> kScaleNames = {{
    {ScaleId::Minyo, "minyo"},
    {ScaleId::Miyakobushi, "miyakobushi"},
    {ScaleId::Ritsu, "ritsu"},
    {ScaleId::Ryukyu, "ryukyu"},
}};

constexpr std::array<std::pair<InstrumentId, const char *>, 4> kInstrumentNames = {{
    {InstrumentId::Piano, "piano"},
    {InstrumentId::Koto, "koto"},
    {InstrumentId::Shamisen, "shamisen"},
    {InstrumentId::Shakuhachi, "shakuhachi"},
}};

template <typename Id, size_t N>
QString NameOf(const std::array<std::pair<Id, const char *>, N> &table, Id id)
{
    for (const auto &[entry, name] : table) {
        if (entry == id)
            return QString::fromLatin1(name);
    }
    // An id without a row gives a null QString, not an error.
    return {};
}

template <typename Id, size_t N>
std::optional<Id> IdOf(const std::array<std::pair<Id, const char *>, N> &table, QStringView name)
{
    for (const auto &[entry, entryName] : table) {
        // The match is exact and case-sensitive: "koto" is found, "Koto" is not and ends in
        // nullopt.
        if (name == QLatin1StringView(entryName))
            return entry;
    }
    return std::nullopt;
}

}  // namespace

QString InstrumentDisplayName(InstrumentId instrument)
{
    // Without a default label, compilers that check switches over enums can report an instrument
    // that has no case. The return after it covers values outside the enumerators.
    switch (instrument) {
        case InstrumentId::Piano:
            return QStringLiteral("ピアノ");
        case InstrumentId::Koto:
            return QStringLiteral("箏");
        case InstrumentId::Shamisen:
            return QStringLiteral("三味線");
        case InstrumentId::Shakuhachi:
            return QStringLiteral("尺八");
    }
    return {};
}

QString ScaleIdName(ScaleId scale)
{
    return NameOf(kScaleNames, scale);
}

std::optional<ScaleId> ScaleIdFromName(QStringView name)
{
    return IdOf(kScaleNames, name);
}

QString InstrumentIdName(InstrumentId instrument)
{
    return NameOf(kInstrumentNames, instrument);
}

std::optional<InstrumentId> InstrumentIdFromName(QStringView name)
{
    return IdOf(kInstrumentNames, name);
}

}  // namespace onkai
