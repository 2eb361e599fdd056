// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodyfilenames.h"

#include "melodyformat.h"

#include <cstddef>

namespace onkai {

namespace {

// Leaves every byte outside A to Z alone, so the bytes of a multi-byte UTF-8 character pass
// through unchanged.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string fileBaseOf(std::string_view fileName)
{
    // Only the last dot counts: "a.b.onkai" gives "a.b".
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::string(fileName);
    return std::string(fileName.substr(0, dot));
}

bool hasMelodySuffix(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    // A name ending in its dot gives an empty suffix here, not an error, since substr accepts a
    // start equal to the size.
    const std::string_view suffix = fileName.substr(dot + 1);
    const std::string_view wanted = kMelodyFileSuffix;
    if (suffix.size() != wanted.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        // Only the name's letter is lowered, so kMelodyFileSuffix itself must be in lower case to
        // match.
        if (asciiLower(suffix[i]) != wanted[i])
            return false;
    }
    return true;
}

std::string melodyFileName(std::string_view base)
{
    return std::string(base) + '.' + kMelodyFileSuffix;
}

std::string typedMelodyFileName(std::string_view typed)
{
    // Another suffix is kept as part of the name: "a.txt" becomes "a.txt.onkai".
    return hasMelodySuffix(typed) ? std::string(typed) : melodyFileName(typed);
}

std::string offeredMelodyBase(const PupilName &pupil, std::string_view keptFileName)
{
    // Before any file is opened or saved, fileBaseOf passes the empty name on as an empty base.
    const std::string offered = melodyFileBase(pupil, fileBaseOf(keptFileName));
    return offered.empty() ? std::string(kUnnamedMelodyBase) : offered;
}

std::string exportFileBase(std::string_view keptFileName)
{
    // Testing the whole name is enough, because fileBaseOf never returns an empty base for a name
    // that has characters.
    return keptFileName.empty() ? std::string(kUnnamedMelodyBase) : fileBaseOf(keptFileName);
}

std::string exportFileName(std::string_view keptFileName, ExportKind kind)
{
    return exportFileBase(keptFileName) + '.' + exportFormatOf(kind).suffix;
}

}  // namespace onkai
