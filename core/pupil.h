// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace onkai {

// Who made a melody, as the pupil entered it on the device: 年, 組, 番 and
// 名前, each UTF-8 text and each optional (empty when not given). A class's
// files carry it so that the teacher's copies can be told apart; it leaves
// the device only in a file or a link that the pupil hands in.
struct PupilName {
    std::string grade;   // 年, such as "5"
    std::string group;   // 組, such as "2" or "い"
    std::string number;  // 番, such as "3"
    std::string name;    // 名前, such as "やまだ"

    bool empty() const { return grade.empty() && group.empty() && number.empty() && name.empty(); }

    friend bool operator==(const PupilName &, const PupilName &) = default;
};

// The longest each part may be, in bytes of UTF-8: 年, 組 and 番 are a few
// characters, a name about twenty.
constexpr std::size_t kMaxPupilShortBytes = 12;
constexpr std::size_t kMaxPupilNameBytes = 64;

// Whether `text` may stand as one part of a PupilName: valid UTF-8 of at most
// `maxBytes` bytes with no control character (a file or a link could carry
// anything; these parts end up in titles, file names and printed lines).
bool isPupilText(std::string_view text, std::size_t maxBytes);

// Whether every part of `pupil` is such text, within its limit.
bool isPupilName(const PupilName &pupil);

}  // namespace onkai
