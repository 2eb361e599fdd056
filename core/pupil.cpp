// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "pupil.h"

namespace onkai {

namespace {

// The code point of the UTF-8 sequence at `text[at]` and its length, or a
// length of 0 where the bytes are not well-formed UTF-8 (overlong forms,
// surrogates and values past U+10FFFF included).
struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

Decoded decodeAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80)
        return {lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (at + length > text.size())
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {};
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {};
    return {value, length};
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

bool isPupilText(std::string_view text, std::size_t maxBytes)
{
    if (text.size() > maxBytes)
        return false;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = decodeAt(text, at);
        if (decoded.length == 0 || isControl(decoded.codePoint))
            return false;
        at += decoded.length;
    }
    return true;
}

bool isPupilName(const PupilName &pupil)
{
    return isPupilText(pupil.grade, kMaxPupilShortBytes) &&
           isPupilText(pupil.group, kMaxPupilShortBytes) &&
           isPupilText(pupil.number, kMaxPupilShortBytes) &&
           isPupilText(pupil.name, kMaxPupilNameBytes);
}

}  // namespace onkai
