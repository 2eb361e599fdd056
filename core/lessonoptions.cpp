// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "lessonoptions.h"

#include "scale.h"

namespace onkai {

namespace {

// The id of the table's entry of that name.
template <typename Table>
auto idNamed(const Table &table, std::string_view name) -> std::optional<decltype(table[0].id)>
{
    for (const auto &entry : table) {
        if (name == entry.name)
            return entry.id;
    }
    return std::nullopt;
}

}  // namespace

std::string_view scaleIdName(ScaleId scale)
{
    return scaleOf(scale).name;
}

std::optional<ScaleId> scaleIdFromName(std::string_view name)
{
    return idNamed(kScales, name);
}

std::string_view instrumentIdName(InstrumentId instrument)
{
    return instrumentOf(instrument).name;
}

std::optional<InstrumentId> instrumentIdFromName(std::string_view name)
{
    return idNamed(kInstruments, name);
}

}  // namespace onkai
