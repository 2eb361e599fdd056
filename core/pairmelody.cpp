// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "pairmelody.h"

#include <algorithm>

namespace onkai {

namespace {

// `text` cut to at most `maxBytes` bytes at the start of a UTF-8 character.
std::string cutUtf8(const std::string &text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // text[end] is the first byte dropped. While it is a continuation byte (10xxxxxx), the cut
    // would split a character, so it moves back: two 3-byte characters cut to 4 bytes keep only
    // the first 3.
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

}  // namespace

std::string joinPupilText(const std::string &first, const std::string &second, std::size_t maxBytes)
{
    // Also settles two empty parts, which are equal and give an empty text.
    if (first == second || second.empty())
        return cutUtf8(first, maxBytes);
    if (first.empty())
        return cutUtf8(second, maxBytes);
    const std::string joiner = kPupilJoiner;
    if (first.size() + joiner.size() + second.size() <= maxBytes)
        return first + joiner + second;
    // Past this check the subtraction below can't wrap around, as both sizes are unsigned.
    if (maxBytes <= joiner.size())
        return cutUtf8(first, maxBytes);
    const std::size_t room = maxBytes - joiner.size();
    // The shorter keeps what it needs of its half; the longer takes the rest.
    const std::size_t half = room / 2;
    // With a room of 20, a second part of 6 bytes leaves the first 14; a first of 8 beside a
    // second of 30 takes 8 and leaves 12.
    const std::size_t firstRoom =
        second.size() < half ? room - second.size() : std::min(first.size(), room - half);
    const std::string head = cutUtf8(first, firstRoom);
    // Counts the bytes head really took, so what its cut gave up at a character's start goes to
    // the second part.
    return head + joiner + cutUtf8(second, room - head.size());
}

MelodyFile joinPair(const MelodyFile &opening, const MelodyFile &closing)
{
    MelodyFile pair = opening;
    // The same index on both sides keeps each choice in its own slot.
    std::copy(closing.choices.begin() + kOpeningSlotEnd, closing.choices.end(),
              pair.choices.begin() + kOpeningSlotEnd);
    pair.pupil = {joinPupilText(opening.pupil.grade, closing.pupil.grade, kMaxPupilShortBytes),
                  joinPupilText(opening.pupil.group, closing.pupil.group, kMaxPupilShortBytes),
                  joinPupilText(opening.pupil.number, closing.pupil.number, kMaxPupilShortBytes),
                  joinPupilText(opening.pupil.name, closing.pupil.name, kMaxPupilNameBytes)};
    return pair;
}

}  // namespace onkai
