// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "pupil.h"

#include <doctest/doctest.h>

#include <string>

using namespace onkai;

// Empty class parts drop out together with their 年, 組 or 番. A one-digit number is padded to two (3
// gives 03番), while 12, 123 and 3a stay as they are. The file's own base stands in only where the
// name is empty, and is not appended when it equals the class part, so 5年2組03番 is not doubled.
TEST_CASE("a melody file's offered name is made from who made it")
{
    struct Row {
        PupilName pupil;
        std::string fileBase;
        std::string expected;
    };
    // Characters that Windows file names cannot hold, and the tab, become one underscore each; of
    // leading dots only the first is replaced.
    const Row rows[] = {
        {{"5", "2", "3", "やまだ"}, "", "5年2組03番_やまだ"},
        {{"5", "2", "3", "やまだ"}, "lesson", "5年2組03番_やまだ"},
        {{"5", "2", "12", "やまだ"}, "", "5年2組12番_やまだ"},
        {{"5", "2", "123", ""}, "", "5年2組123番"},
        {{"5", "い", "3a", "x"}, "", "5年い組3a番_x"},
        {{"", "2", "", "やまだ"}, "", "2組_やまだ"},
        {{"", "", "", "やまだ"}, "lesson", "やまだ"},
        {{"5", "2", "3", ""}, "lesson", "5年2組03番_lesson"},
        {{"5", "2", "3", ""}, "5年2組03番", "5年2組03番"},
        {{}, "lesson", "lesson"},
        {{}, "", ""},
        {{"", "", "", "a/b\\c:d*e?f\"g<h>i|j"}, "", "a_b_c_d_e_f_g_h_i_j"},
        {{}, "tab\there", "tab_here"},
        {{"", "", "", ".hidden"}, "", "_hidden"},
        {{"", "", "", "..."}, "", "_.."},
    };
    for (const Row &row : rows) {
        CAPTURE(row.expected);
        CHECK(melodyFileBase(row.pupil, row.fileBase) == row.expected);
    }
}

// The limit is inclusive and counts bytes, not characters; empty text passes.
TEST_CASE("pupil text is short UTF-8 without control characters")
{
    CHECK(isPupilText("やまだ", kMaxPupilNameBytes));
    CHECK(isPupilText("", kMaxPupilShortBytes));
    CHECK(isPupilText(std::string(kMaxPupilShortBytes, '1'), kMaxPupilShortBytes));
    CHECK_FALSE(isPupilText(std::string(kMaxPupilShortBytes + 1, '1'), kMaxPupilShortBytes));
    CHECK_FALSE(isPupilText("a\nb", kMaxPupilNameBytes));
    CHECK_FALSE(isPupilText("\xC2\x85", kMaxPupilNameBytes));      // NEL, a C1 control
    CHECK_FALSE(isPupilText("\xE3\x82", kMaxPupilNameBytes));      // cut short
    CHECK_FALSE(isPupilText("\xC0\xAF", kMaxPupilNameBytes));      // overlong "/"
    CHECK_FALSE(isPupilText("\xED\xA0\x80", kMaxPupilNameBytes));  // a surrogate
}

TEST_CASE("a melody carries the device's names unless its file has its own")
{
    const PupilName pupil{"5", "2", "3", "やまだ"};
    const PupilName teacher{"", "", "", "先生"};
    MelodyPupil names;
    REQUIRE(names.setDevice(pupil));
    CHECK(names.melody() == pupil);  // a new melody

    // Without names of its own the melody keeps following the device, so the correction below
    // reaches it too.
    names.melodyTaken({});  // a file without names
    CHECK(names.melody() == pupil);
    const PupilName corrected{"5", "2", "3", "山田"};
    REQUIRE(names.setDevice(corrected));
    CHECK(names.melody() == corrected);

    REQUIRE(names.setDevice(teacher));
    names.melodyTaken(pupil);  // a pupil's file, opened by the teacher
    CHECK(names.melody() == pupil);
    // Names that came from a differing file stay put when the device's entry changes.
    REQUIRE(names.setDevice({"", "", "", "ほかの先生"}));
    CHECK(names.melody() == pupil);
    CHECK(names.device().name == "ほかの先生");

    // Equality with the device's entry at this call decides it, so the order of these two calls
    // matters.
    names.melodyTaken({"", "", "", "ほかの先生"});  // one's own file follows one's entry
    REQUIRE(names.setDevice(teacher));
    CHECK(names.melody() == teacher);

    // The tab makes the entry invalid, and a refused entry leaves the previous one in place.
    CHECK_FALSE(names.setDevice({"", "", "", "a\tb"}));
    CHECK(names.device() == teacher);
}
