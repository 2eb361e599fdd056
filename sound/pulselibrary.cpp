// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "pulselibrary.h"

#include "sharedlibrary.h"

namespace onkai {

namespace {

bool Fill(void *library, PulseLibrary &table, QString *error)
{
#define ONKAI_PULSE_LOOKUP(name)                                                    \
    if (!FindSharedFunction(library, ONKAI_PULSE_SONAME, #name, table.name, error)) \
        return false;
    ONKAI_PULSE_FUNCTIONS(ONKAI_PULSE_LOOKUP)
#undef ONKAI_PULSE_LOOKUP
    return true;
}

}  // namespace

const PulseLibrary *PulseLibrary::Get(QString *error)
{
    return LoadSharedLibraryOnce<PulseLibrary>(ONKAI_PULSE_SONAME, Fill, error);
}

}  // namespace onkai
