// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace onkai {

// Libraries that the program loads when it first needs them rather than
// with itself, so that what they bring costs the window nothing: the sound
// libraries load on the synthesizer's thread while the window is built.

// Opens the library of that SONAME for good (it is never closed: its
// threads may run until the process ends). Null, with the reason in *error,
// when it cannot be loaded.
void *openSharedLibrary(const char *soname, QString *error);

// Looks up one symbol of a library openSharedLibrary opened; null, with the
// reason in *error, when the library lacks it.
void *findSharedSymbol(void *library, const char *soname, const char *name, QString *error);

template <typename Function>
bool findSharedFunction(void *library, const char *soname, const char *name, Function *&function,
                        QString *error)
{
    function = reinterpret_cast<Function *>(findSharedSymbol(library, soname, name, error));
    return function != nullptr;
}

// Fills a table of a library's functions once for the whole process, safe
// from any thread: `fill` looks each up with findSharedFunction. Returns
// null, with the reason in *error (when error is not null), if the library or
// a function is missing; the same answer every time after.
template <typename Table>
const Table *loadSharedLibraryOnce(const char *soname,
                                   bool (*fill)(void *library, Table &table, QString *error),
                                   QString *error)
{
    struct Loaded {
        Table table;
        QString error;  // empty once every function is found
    };
    static const Loaded loaded = [soname, fill] {
        Loaded made;
        if (void *library = openSharedLibrary(soname, &made.error))
            fill(library, made.table, &made.error);
        return made;
    }();
    if (!loaded.error.isEmpty()) {
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    return &loaded.table;
}

// Defines Table::Get(QString *error) for a struct Table of function
// pointers named as the functions that FUNCTIONS(X) lists, looked up in the
// library of that SONAME: see FluidSynthLibrary.
#define ONKAI_SHARED_LIBRARY_TABLE(Table, FUNCTIONS, SONAME)        \
    const Table *Table::get(QString *error)                         \
    {                                                               \
        return loadSharedLibraryOnce<Table>(                        \
            SONAME,                                                 \
            [](void *library, Table &table, QString *lookupError) { \
                constexpr const char *kSoname = SONAME;             \
                FUNCTIONS(ONKAI_SHARED_LIBRARY_LOOKUP)              \
                return true;                                        \
            },                                                      \
            error);                                                 \
    }
#define ONKAI_SHARED_LIBRARY_LOOKUP(name)                                      \
    if (!findSharedFunction(library, kSoname, #name, table.name, lookupError)) \
        return false;

}  // namespace onkai
