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

// The name a melody's file is offered under, without its suffix:
// "5年2組03番_やまだ" from the parts (番 zero-padded to two digits when it is
// a number of ASCII digits; an empty part left out), with `fileBase` (the
// melody file's own name without its suffix) in place of an empty 名前, and
// empty when there is nothing at all (each edition then offers the name it
// always did). A character that cannot stand in a file name on common
// systems (/ \ : * ? " < > | and control characters) becomes "_", and so
// does a leading "." (a hidden file).
std::string melodyFileBase(const PupilName &pupil, std::string_view fileBase = {});

// Which names the melody on screen carries. A new melody and one whose file
// carries none take the device's entry and follow it when the pupil changes
// it; a file that carries names keeps its own (a teacher opening a pupil's
// file does not stamp her own name on it), unless they are the entry itself.
class MelodyPupil {
public:
    const PupilName &device() const { return device_; }
    const PupilName &melody() const { return melody_; }

    // The device's entry is now `entry`; false (changing nothing) when it is
    // no isPupilName.
    bool setDevice(const PupilName &entry);
    // A melody was taken (opened, restored) that carries `fromFile`.
    void melodyTaken(const PupilName &fromFile);

private:
    PupilName device_;
    PupilName melody_;
    bool followsDevice_ = true;
};

}  // namespace onkai
