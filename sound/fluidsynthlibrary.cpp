// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "fluidsynthlibrary.h"

#include "sharedlibrary.h"

namespace onkai {

namespace {

bool Fill(void *library, FluidSynthLibrary &table, QString *error)
{
#define ONKAI_FLUIDSYNTH_LOOKUP(name)                                                    \
    if (!FindSharedFunction(library, ONKAI_FLUIDSYNTH_SONAME, #name, table.name, error)) \
        return false;
    ONKAI_FLUIDSYNTH_FUNCTIONS(ONKAI_FLUIDSYNTH_LOOKUP)
#undef ONKAI_FLUIDSYNTH_LOOKUP
    return true;
}

}  // namespace

const FluidSynthLibrary *FluidSynthLibrary::Get(QString *error)
{
    return LoadSharedLibraryOnce<FluidSynthLibrary>(ONKAI_FLUIDSYNTH_SONAME, Fill, error);
}

}  // namespace onkai
