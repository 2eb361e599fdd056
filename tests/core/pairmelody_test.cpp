// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// A pair's melody: which slots each half gives, whose options, whose names.
#include "pairmelody.h"

#include <doctest/doctest.h>

#include <string>

using namespace onkai;

TEST_CASE(
    "a pair's melody: bars 1-2 of the opening, bars 3-4 of the closing, the opening's options")
{
    const MelodyFile a{{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 1, 2},
                       {ScaleId::Ritsu, InstrumentId::Koto, 500},
                       {"5", "2", "3", "やまだ"}};
    const MelodyFile b{{6, 5, 4, 3, 2, 1, 0, 6, 5, 4, 3, 2, 1, 0},
                       {ScaleId::Ryukyu, InstrumentId::Shamisen, 700},
                       {"5", "2", "17", "すずき"}};
    // Slot 4 is bar 3's first note (the quarter after bar 2's rest).
    CHECK(kOpeningSlotEnd == 4);
    const MelodyFile ab = joinPair(a, b);
    CHECK(ab.choices == std::array<int, kSlotCount>{1, 2, 3, 4, 2, 1, 0, 6, 5, 4, 3, 2, 1, 0});
    CHECK(ab.options == a.options);
    CHECK(ab.pupil == PupilName{"5", "2", "3・17", "やまだ・すずき"});
    const MelodyFile ba = joinPair(b, a);
    CHECK(ba.choices == std::array<int, kSlotCount>{6, 5, 4, 3, 5, 6, 1, 2, 3, 4, 5, 6, 1, 2});
    CHECK(ba.options == b.options);
    CHECK(ba.pupil.name == "すずき・やまだ");
    CHECK(isPupilName(ab.pupil));
    // Written and read back as any melody file is.
    const MelodyParse read = parseMelodyBytes(melodyBytes(ab));
    REQUIRE(read.melody);
    CHECK(read.melody->choices == ab.choices);
    CHECK(read.melody->options == ab.options);
}

TEST_CASE("joined names stay within the limit, cut at characters, both kept")
{
    const auto repeated = [](const std::string &kana) {
        std::string s;
        for (int i = 0; i < 20; ++i)
            s += kana;  // 3 bytes each
        return s;
    };
    const std::string a20 = repeated("あ");
    const std::string i20 = repeated("い");
    struct Case {
        std::string first, second;
        std::size_t limit;
        std::string joined;
    };
    const Case cases[] = {
        {"やまだ", "", kMaxPupilNameBytes, "やまだ"},
        {"", "すずき", kMaxPupilNameBytes, "すずき"},
        {"やまだ", "やまだ", kMaxPupilNameBytes, "やまだ"},
        {"ab", "cd", 7, "ab・cd"},
        {"ab", "cd", 6, "ab・c"},
        // 9 bytes of room: the short one whole, the long one the rest.
        {"a", "abcdefghij", 12, "a・abcdefgh"},
        {"abcdefghij", "a", 12, "abcdefgh・a"},
        // Both long: about half each, never a broken character.
        {a20, i20, kMaxPupilNameBytes, a20.substr(0, 30) + "・" + i20.substr(0, 30)},
        {"あいう", "かきく", 12, "あ・かき"},
    };
    for (const Case &c : cases) {
        CAPTURE(c.first);
        CAPTURE(c.second);
        const std::string joined = joinPupilText(c.first, c.second, c.limit);
        CHECK(joined == c.joined);
        CHECK(isPupilText(joined, c.limit));
    }
}
