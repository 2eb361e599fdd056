// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "melodylink.h"

#include "scale.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace onkai {

namespace {

// Packs a melody into the text of a link fragment and reads it back, the two directions mirroring
// each other bit for bit. Writing starts in melodyLinkFragment, which shifts the choices and
// options into one 56-bit number; withCrc then adds the check and base64Url makes the text.
// parseMelodyLink undoes these steps in reverse and returns at the first that fails, so values are
// taken out only after the check has matched. The optional name goes the same way as a second part
// with its own check. A field's width, place or order must change on both sides together.
constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr int kChoiceBits = 3;
constexpr int kOptionBits = 2;
constexpr int kTempoBits = 9;
// 7 bytes of values (14 * 3 + 2 + 2 + 9 + 1 = 56 bits) and 2 of CRC.
constexpr std::size_t kMelodyBytes = 9;  // 72 bits: 12 characters
constexpr char kNameFieldSeparator = '\n';
// A table that outgrew its field would have its later entries cut to a wrong index, so the build
// stops instead.
static_assert(kScales.size() <= (1u << kOptionBits) && kInstruments.size() <= (1u << kOptionBits));
static_assert(kMaxQuarterMs - kMinQuarterMs < (1 << kTempoBits) && kRowCount < (1 << kChoiceBits));

// Works from the top bit down, and takes the CRC so far as `crc`: feeding the version letter first
// and the bytes after it equals one run over both joined.
std::uint16_t crc16(std::uint16_t crc, std::string_view bytes)
{
    for (const char c : bytes) {
        crc = static_cast<std::uint16_t>(crc ^ (static_cast<unsigned char>(c) << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}
constexpr std::uint16_t kCrcStart = 0xFFFF;

std::string base64Url(std::string_view bytes)
{
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : bytes) {
        // Old bits run off the top unmasked; at most 12 of the low ones are still needed.
        bits = (bits << 8) | static_cast<unsigned char>(c);
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += kBase64Url[(bits >> count) & 0x3F];
        }
    }
    // The last 2 or 4 bits are filled with zeros on the right: the byte 0xFF gives 63, then 3 << 4
    // = 48, so "_w".
    if (count > 0)
        out += kBase64Url[(bits << (6 - count)) & 0x3F];
    return out;
}

// The bytes of base64url text, or nothing where a character is not one of
// its 64, the length is one no bytes give, or the bits left over are not 0.
std::optional<std::string> fromBase64Url(std::string_view text)
{
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        // The length of 64 leaves out the array's closing NUL, which would otherwise be found as a
        // 65th character.
        const std::string_view alphabet(kBase64Url, 64);
        const std::size_t value = alphabet.find(c);
        if (value == std::string_view::npos)
            return std::nullopt;
        bits = ((bits << 6) | static_cast<std::uint32_t>(value)) & 0xFFFF;
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    // Six bits left over mean a last character that completes no byte, as in a text of 5. Refusing
    // left-over bits that are not 0 gives each byte string a single spelling: "_w" reads as 0xFF,
    // "_x" is refused.
    if (count >= 6 || (bits & ((1u << count) - 1)) != 0)
        return std::nullopt;
    return out;
}

// The link messages have no %1 to fill, so they go without arguments.
MelodyParse refuse(MessageId why)
{
    return {std::nullopt, Message{why, {}}};
}

// Writes all three separators even around empty fields, as nameFromBytes counts them: a name alone
// is three line feeds and the name.
std::string nameBytes(const PupilName &pupil)
{
    std::string out = pupil.grade;
    for (const std::string *field : {&pupil.group, &pupil.number, &pupil.name}) {
        out += kNameFieldSeparator;
        out += *field;
    }
    return out;
}

std::optional<PupilName> nameFromBytes(std::string_view bytes)
{
    std::array<std::string, 4> fields;
    std::size_t field = 0;
    for (const char c : bytes) {
        if (c == kNameFieldSeparator) {
            // Stops at a fourth separator, before `field` could index past the array.
            if (++field == fields.size())
                return std::nullopt;
        } else {
            fields.at(field) += c;
        }
    }
    if (field != fields.size() - 1)
        return std::nullopt;
    PupilName pupil{fields[0], fields[1], fields[2], fields[3]};
    if (!isPupilName(pupil))
        return std::nullopt;
    return pupil;
}

// The high byte goes first, the order in which crcMatches compares them.
std::string withCrc(std::string bytes, std::uint16_t start)
{
    const std::uint16_t crc = crc16(start, bytes);
    bytes += static_cast<char>(crc >> 8);
    bytes += static_cast<char>(crc & 0xFF);
    return bytes;
}

// Whether the last two bytes of `bytes` are the CRC of those before them.
bool crcMatches(std::string_view bytes, std::uint16_t start)
{
    // Also keeps size() - 2 below from wrapping round.
    if (bytes.size() < 2)
        return false;
    const std::uint16_t crc = crc16(start, bytes.substr(0, bytes.size() - 2));
    return static_cast<unsigned char>(bytes[bytes.size() - 2]) == (crc >> 8) &&
           static_cast<unsigned char>(bytes.back()) == (crc & 0xFF);
}

// Where the name's check starts: from the count of the name's bytes, so
// that the bytes of a name and its check do not read as a longer name with
// a check of its own. (Without it they often do: a character more gives a
// zero byte more, and the check of a name and its check's first byte is the
// second byte then a zero whenever that second byte is below 0x80.)
std::uint16_t nameCrcStart(std::size_t nameBytes)
{
    return crc16(kCrcStart, std::string(1, static_cast<char>(nameBytes & 0xFF)));
}

// Where the entry for `id` stands in a table of the lesson's options.
template <typename Table, typename Id>
std::uint64_t indexIn(const Table &table, Id id)
{
    // The index goes into the link, so the order of kScales and kInstruments is part of the
    // format: moving an entry would change what links already given out mean.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].id == id)
            return i;
    }
    return 0;
}

}  // namespace

std::string melodyLinkFragment(const MelodyFile &melody, bool withName)
{
    std::uint64_t bits = 0;
    // Slot 0 ends up highest, in bits 53 to 55, and slot 13 in bits 14 to 16. The mask keeps a
    // choice from spilling into its neighbour.
    for (const int choice : melody.choices)
        bits = (bits << kChoiceBits) | static_cast<std::uint64_t>(choice & 7);
    bits = (bits << kOptionBits) | indexIn(kScales, melody.options.scale);
    bits = (bits << kOptionBits) | indexIn(kInstruments, melody.options.instrument);
    // With the shortest quarter at 300 ms, one of 500 ms is stored as 200.
    bits = (bits << kTempoBits) |
           static_cast<std::uint64_t>((melody.options.quarterMs - kMinQuarterMs) & 0x1FF);
    bits <<= 1;  // the zero bit, kept for a later use
    std::string bytes;
    for (int shift = 48; shift >= 0; shift -= 8)
        bytes += static_cast<char>((bits >> shift) & 0xFF);
    const std::string version(1, kLinkVersion);
    // The CRC starts from that of the version letter, so the letter is covered though it stands
    // outside the base64url text.
    std::string fragment = version + base64Url(withCrc(bytes, crc16(kCrcStart, version)));
    if (withName && !melody.pupil.empty()) {
        const std::string name = nameBytes(melody.pupil);
        fragment += kLinkNameSeparator + base64Url(withCrc(name, nameCrcStart(name.size())));
    }
    return fragment;
}

// `site` must hold no '#', since parseMelodyLink cuts at the first one.
std::string melodyLink(std::string_view site, const MelodyFile &melody, bool withName)
{
    return std::string(site) + '#' + melodyLinkFragment(melody, withName);
}

MelodyParse parseMelodyLink(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (const std::size_t hash = text.find('#'); hash != std::string_view::npos)
        text.remove_prefix(hash + 1);
    if (text.empty())
        return refuse(MessageId::LinkEmpty);
    // Tested before the length, so that a link of another version is named as such however long it
    // is.
    if (text.front() != kLinkVersion)
        return refuse(MessageId::LinkOtherVersion);

    const std::size_t separator = text.find(kLinkNameSeparator);
    // Without a separator the count is npos, and substr takes the whole text.
    const std::string_view melodyPart = text.substr(0, separator);
    if (melodyPart.size() != kLinkMelodyChars)
        return refuse(MessageId::LinkSpoiled);
    const std::optional<std::string> bytes = fromBase64Url(melodyPart.substr(1));
    if (!bytes || bytes->size() != kMelodyBytes ||
        !crcMatches(*bytes, crc16(kCrcStart, melodyPart.substr(0, 1))))
        return refuse(MessageId::LinkSpoiled);

    std::uint64_t bits = 0;
    // Leaves out the two CRC bytes.
    for (std::size_t i = 0; i + 2 < bytes->size(); ++i)
        bits = (bits << 8) | static_cast<unsigned char>((*bytes)[i]);
    MelodyFile melody;
    const int tempo = static_cast<int>((bits >> 1) & 0x1FF) + kMinQuarterMs;
    const auto instrument = static_cast<std::size_t>((bits >> 10) & 3);
    const auto scale = static_cast<std::size_t>((bits >> 12) & 3);
    bool inRange = (bits & 1) == 0 && isValidQuarterMs(tempo) && instrument < kInstruments.size();
    // Goes from the last slot to the first, as the last was shifted in last. A choice of 7 fits
    // its 3 bits but names no row, so it is refused.
    for (int slot = kSlotCount - 1, shift = 14; slot >= 0; --slot, shift += kChoiceBits) {
        const int choice = static_cast<int>((bits >> shift) & 7);
        inRange = inRange && choice <= kRowCount;
        melody.choices.at(static_cast<std::size_t>(slot)) = choice;
    }
    if (!inRange || scale >= kScales.size())
        return refuse(MessageId::LinkBadValues);
    melody.options = {kScales.at(scale).id, kInstruments.at(instrument).id, tempo};

    // A name part that fails refuses the whole link, though the melody was read; a '.' with
    // nothing after it fails here too.
    if (separator != std::string_view::npos) {
        const std::optional<std::string> name = fromBase64Url(text.substr(separator + 1));
        if (!name || name->size() < 2 || !crcMatches(*name, nameCrcStart(name->size() - 2)))
            return refuse(MessageId::LinkSpoiled);
        const std::optional<PupilName> pupil = nameFromBytes(name->substr(0, name->size() - 2));
        if (!pupil)
            return refuse(MessageId::LinkBadName);
        melody.pupil = *pupil;
    }
    return {melody, std::nullopt};
}

}  // namespace onkai
