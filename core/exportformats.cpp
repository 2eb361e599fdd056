// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "exportformats.h"

namespace onkai {

namespace {

// Only `a` is folded to lower case, so `b` must already be lower case, as the table's suffixes
// are: "MID" matches "mid", but not the reverse.
bool sameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

}  // namespace

std::optional<ExportKind> exportKindOfSuffix(std::string_view suffix)
{
    for (const ExportFormat &format : kExportFormats) {
        // otherSuffix is tested first because a string_view must not be built from a null pointer.
        if (sameLetters(suffix, format.suffix) ||
            (format.otherSuffix && sameLetters(suffix, format.otherSuffix)))
            return format.kind;
    }
    return std::nullopt;
}

std::string exportSuffixList(std::string_view separator, std::string_view last)
{
    std::string list;
    for (size_t i = 0; i < kExportFormats.size(); ++i) {
        // Each joint goes before its entry, so `last` replaces the separator only ahead of the
        // final row, here between ".opus" and ".mp3".
        if (i > 0)
            list += !last.empty() && i + 1 == kExportFormats.size() ? last : separator;
        list += '.';
        list += kExportFormats.at(i).suffix;
    }
    return list;
}

}  // namespace onkai
