// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "sharedlibrary.h"

#include <dlfcn.h>

namespace onkai {

// Wraps dlopen and dlsym, writing a readable reason to *error only on failure, so error must not
// be null.
void *openSharedLibrary(const char *soname, QString *error)
{
    // RTLD_NOW makes an unresolved function fail the load here instead of at its first call.
    void *library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        *error = QStringLiteral("%1 could not be loaded: %2")
                     .arg(QLatin1String(soname), QString::fromLocal8Bit(::dlerror()));
    return library;
}

void *findSharedSymbol(void *library, const char *soname, const char *name, QString *error)
{
    void *symbol = ::dlsym(library, name);
    if (!symbol)
        *error =
            QStringLiteral("%1 has no function %2").arg(QLatin1String(soname), QLatin1String(name));
    return symbol;
}

}  // namespace onkai
