// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "lessonoptions.h"

#include "scale.h"

namespace onkai {

std::string_view scaleIdName(ScaleId scale)
{
    return scaleOf(scale).name;
}

std::optional<ScaleId> scaleIdFromName(std::string_view name)
{
    for (const Scale &scale : kScales) {
        if (name == scale.name)
            return scale.id;
    }
    return std::nullopt;
}

std::string_view instrumentIdName(InstrumentId instrument)
{
    return instrumentOf(instrument).name;
}

std::optional<InstrumentId> instrumentIdFromName(std::string_view name)
{
    for (const Instrument &instrument : kInstruments) {
        if (name == instrument.name)
            return instrument.id;
    }
    return std::nullopt;
}

}  // namespace onkai
