// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace onkai {

// A QR code symbol (ISO/IEC 18004, the model 2 symbols): its modules in
// rows, top row first, true for dark. Shown with a light margin of
// kQrQuietModules around it.
struct QrCode {
    int version = 0;  // 1..kMaxQrVersion
    int size = 0;     // modules on a side: 17 + 4 × version
    int mask = 0;     // the data mask chosen, 0..7
    std::vector<bool> modules;

    bool dark(int x, int y) const
    {
        return modules.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                          static_cast<std::size_t>(x));
    }
};

constexpr int kMaxQrVersion = 10;
constexpr int kQrQuietModules = 4;
// The most bytes a symbol here holds: version 10 at level M.
constexpr std::size_t kMaxQrBytes = 213;

// `bytes` in byte mode at error correction level M (up to 15 % of the
// symbol restored), in the smallest version that holds them, with the data
// mask of the lowest penalty (or `mask`, 0..7, where one is given). Nothing
// for more than kMaxQrBytes bytes.
std::optional<QrCode> encodeQr(std::string_view bytes, std::optional<int> mask = std::nullopt);

}  // namespace onkai
