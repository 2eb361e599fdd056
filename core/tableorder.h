// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace onkai {

// Whether row i of `table` is the row of the enum value i, for every row, and
// the table ends with the enum's last value `last`. The tables of scales,
// instruments and export forms are read by position as well as by value (the
// page's lists pass a row's position as the value), so a row out of place or
// missing must not compile.
template <typename Table, typename Row, typename Enum>
constexpr bool rowsInEnumOrder(const Table &table, Enum Row::*id, Enum last)
{
    if (table.size() != static_cast<std::size_t>(last) + 1)
        return false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].*id) != i)
            return false;
    }
    return true;
}

}  // namespace onkai
