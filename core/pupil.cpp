// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "pupil.h"

#include <string>

namespace onkai {

namespace {

// The code point of the UTF-8 sequence at `text[at]` and its length, or a
// length of 0 where the bytes are not well-formed UTF-8 (overlong forms,
// surrogates and values past U+10FFFF included).
struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

// `at` must lie inside `text`, because the lead byte is read before any length check. A zero
// length is the failure signal, and callers have to handle it before advancing by it, or their
// loops would stand still.
Decoded decodeAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t value = 0;
    // The smallest value that needs this many bytes. The pair C0 AF carries 0x2F, below 0x80, so
    // the final range check turns it down as overlong.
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
    // Checked ahead of the loop, so that a sequence cut off by the end of the text is not read
    // past it.
    if (at + length > text.size())
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {};
        // Six payload bits a byte: E5 B9 B4 gives 0x5, then 0x39 and 0x34, which makes 0x5E74 (年).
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
    // Empty text skips the loop and passes, which is what lets a part be left out.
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

std::string melodyFileBase(const PupilName &pupil, std::string_view fileBase)
{
    constexpr std::size_t kNumberDigits = 2;  // 番 as a class list writes it, 03
    std::string number = pupil.number;
    const bool isNumber =
        !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
    // "3" becomes "03" and "12" stays. An empty number is not padded, so `add` still leaves out
    // its caption.
    if (isNumber && number.size() < kNumberDigits)
        number.insert(0, kNumberDigits - number.size(), '0');

    std::string out;
    const auto add = [&out](const std::string &part, const char *caption) {
        if (!part.empty())
            out += part + caption;
    };
    add(pupil.grade, "年");
    add(pupil.group, "組");
    add(number, "番");
    const std::string_view last = !pupil.name.empty() ? std::string_view(pupil.name) : fileBase;
    // A file already named by its class part keeps that name, not twice.
    if (!last.empty() && last != out) {
        if (!out.empty())
            out += '_';
        out += last;
    } else if (out.empty()) {
        out = last;
    }

    // Cleaned after joining, so `fileBase`, which nothing has checked until here, gets the same
    // treatment as the parts.
    std::string safe;
    for (std::size_t at = 0; at < out.size();) {
        const Decoded decoded = decodeAt(out, at);
        // A malformed byte counts as one, so the loop moves on and can pick up the next
        // well-formed sequence.
        const std::size_t length = decoded.length == 0 ? 1 : decoded.length;
        const char32_t c = decoded.codePoint;
        const bool unfit =
            decoded.length == 0 || isControl(c) ||
            std::u32string_view(U"/\\:*?\"<>|").find(c) != std::u32string_view::npos ||
            (at == 0 && c == U'.');
        if (unfit)
            safe += '_';
        else
            safe.append(out, at, length);
        at += length;
    }
    return safe;
}

bool MelodyPupil::setDevice(const PupilName &entry)
{
    if (!isPupilName(entry))
        return false;
    device_ = entry;
    // While `followsDevice_` holds, `melody_` equals `device_`; both setters keep it so.
    if (followsDevice_)
        melody_ = entry;
    return true;
}

void MelodyPupil::melodyTaken(const PupilName &fromFile)
{
    // Names equal to the entry count as following it, so a later `setDevice` changes them too.
    followsDevice_ = fromFile.empty() || fromFile == device_;
    melody_ = followsDevice_ ? device_ : fromFile;
}

}  // namespace onkai
