// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "melodyformat.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace onkai {

// A melody carried in a link's fragment (the part after '#', which a browser
// never sends to the server), as the README describes:
//
//   A<12 characters>[.<name>]
//
// 'A' is the format's version. The 12 characters are 72 bits in base64url
// (RFC 4648 §5, no padding), most significant first: the 14 slots' choices in
// 3 bits each, the scale (2 bits) and instrument (2 bits) by their order in
// the lesson's tables, the quarter's length less 300 ms (9 bits), a zero bit,
// and a CRC-16 (CCITT: polynomial 0x1021, start 0xFFFF) of the version letter
// and the 7 bytes before it. Any change of one or two characters there is
// caught by the check. The name part, only when the pupil asked for it, is
// base64url of 年, 組, 番 and 名前 as UTF-8 joined by line feeds, followed by
// a CRC-16 of the count of those bytes (one byte) and the bytes.
constexpr char kLinkVersion = 'A';
constexpr std::size_t kLinkMelodyChars = 13;  // the version letter and the 12
constexpr char kLinkNameSeparator = '.';

// The fragment (without '#') for `melody`, its pupil's name included when
// `withName` is true and the name is not empty.
std::string melodyLinkFragment(const MelodyFile &melody, bool withName);

// `site` + '#' + the fragment.
std::string melodyLink(std::string_view site, const MelodyFile &melody, bool withName);

// Reads a fragment, or a whole link (what follows its first '#'), with
// blanks around it passed over. Refuses, with the message why, a fragment
// that is empty, of another version, cut short, lengthened, spoiled in any
// character, or whose values or name are not the lesson's. A fragment read
// gives the melody with its name, if it had one.
MelodyParse parseMelodyLink(std::string_view text);

}  // namespace onkai
