// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The melody in a link's fragment: what is written, what is read back, and
// what a spoiled or foreign fragment gives.
#include "melodylink.h"
#include "scale.h"

#include <doctest/doctest.h>

#include <string>

using namespace onkai;

namespace {

constexpr std::array<int, kSlotCount> kSample = {1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0};
const std::string kBase64Url = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

MelodyFile Sample(LessonOptions options = {}, PupilName pupil = {})
{
    return {kSample, options, std::move(pupil)};
}

MelodyFile ReadBack(const std::string &fragment)
{
    const MelodyParse read = parseMelodyLink(fragment);
    REQUIRE_MESSAGE(read.melody, fragment, ": ",
                    read.refusal ? text(*read.refusal, Language::English) : "");
    CHECK(!read.refusal);
    return *read.melody;
}

void CheckRefused(const std::string &text, MessageId why)
{
    const MelodyParse read = parseMelodyLink(text);
    CHECK_MESSAGE(!read.melody, "taken: ", text);
    REQUIRE_MESSAGE(read.refusal, text);
    CHECK_MESSAGE(read.refusal->id == why, text, ": ", messageName(read.refusal->id));
}

}  // namespace

TEST_CASE("every scale, instrument and tempo, and every choice of every slot, read back")
{
    for (const Scale &scale : kScales) {
        for (const Instrument &instrument : kInstruments) {
            for (int ms = kMinQuarterMs; ms <= kMaxQuarterMs; ++ms) {
                const MelodyFile melody = Sample({scale.id, instrument.id, ms});
                const std::string fragment = melodyLinkFragment(melody, false);
                CHECK(fragment.size() == kLinkMelodyChars);
                CHECK(fragment.size() <= 40);
                if (ReadBack(fragment) != melody)
                    FAIL_CHECK(fragment, " read back as another melody");
            }
        }
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        for (int choice = 0; choice <= kRowCount; ++choice) {
            MelodyFile melody = Sample({ScaleId::Ryukyu, InstrumentId::Shakuhachi, 800});
            melody.choices.at(std::size_t(slot)) = choice;
            CHECK(ReadBack(melodyLinkFragment(melody, false)) == melody);
        }
    }
    // The README's example: its melody file's melody, as a link.
    const MelodyFile readme{{1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0}, {}, {}};
    CHECK(melodyLink("https://school.example.jp/onkai/", readme, false) ==
          "https://school.example.jp/onkai/#AKcuGsaIAyFsd");
}

TEST_CASE("the name goes in only when asked, and reads back")
{
    const PupilName pupil{"5", "2", "03", "やまだ はなこ"};
    const MelodyFile named = Sample({ScaleId::Miyakobushi, InstrumentId::Koto, 555}, pupil);
    const std::string without = melodyLinkFragment(named, false);
    const std::string with = melodyLinkFragment(named, true);
    CHECK(with.starts_with(without + "."));
    CHECK(ReadBack(with) == named);
    MelodyFile unnamed = named;
    unnamed.pupil = {};
    CHECK(ReadBack(without) == unnamed);
    // An empty name adds nothing; a name of some parts keeps which is which.
    CHECK(melodyLinkFragment(unnamed, true) == without);
    const MelodyFile onlyName = Sample({}, {"", "", "", "花子"});
    CHECK(ReadBack(melodyLinkFragment(onlyName, true)) == onlyName);
    // The longest name allowed: 19 bytes and 15 kana of 3.
    const std::string kana = "あいうえおかきくけこさしすせそ";
    const MelodyFile longest = Sample(
        {}, {std::string(kMaxPupilShortBytes, '9'), "い", "12", std::string(19, 'a') + kana});
    REQUIRE(isPupilName(longest.pupil));
    CHECK(ReadBack(melodyLinkFragment(longest, true)) == longest);
}

TEST_CASE("a link is read from its fragment, whole or pasted with blanks")
{
    const MelodyFile melody = Sample({ScaleId::Ritsu, InstrumentId::Shamisen, 321});
    const std::string fragment = melodyLinkFragment(melody, false);
    for (const std::string &text :
         {fragment, "#" + fragment, "https://school.example/onkai/index.html#" + fragment,
          "  https://a.example/#" + fragment + "\r\n", "\t" + fragment + " "})
        CHECK(ReadBack(text) == melody);
}

TEST_CASE("every single change of a character is refused, in the melody and the name")
{
    const std::string alphabet = kBase64Url + ".#~%A ";
    for (const MelodyFile &melody :
         {Sample(),
          Sample({ScaleId::Ryukyu, InstrumentId::Shakuhachi, 800}, {"6", "1", "35", "田中"}),
          MelodyFile{{}, {ScaleId::Minyo, InstrumentId::Piano, 300}, {"", "", "", "x"}}}) {
        const std::string fragment = melodyLinkFragment(melody, true);
        int changes = 0;
        for (std::size_t at = 0; at < fragment.size(); ++at) {
            for (const char c : alphabet) {
                if (c == fragment[at])
                    continue;
                std::string changed = fragment;
                changed[at] = c;
                ++changes;
                const MelodyParse read = parseMelodyLink(changed);
                if (read.melody && *read.melody != melody)
                    FAIL_CHECK("a change at ", at, " to '", c,
                               "' read as another melody: ", changed);
                else if (read.melody && changed.find('.') == std::string::npos)
                    FAIL_CHECK("the name was lost without refusal: ", changed);
                else if (read.melody)
                    FAIL_CHECK("a change was taken: ", changed);
                else
                    CHECK(read.refusal);
            }
        }
        CHECK(changes > 0);
    }
}

// A character or two more after a name makes a byte more, which with the
// name's bytes and the first of their check must not read as a longer name
// with a check of its own: tried over every name of two letters or digits.
TEST_CASE("a name lengthened by a character or two is refused")
{
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    int taken = 0;
    for (const char first : letters) {
        for (const char second : letters) {
            const std::string named =
                melodyLinkFragment(Sample({}, {"", "", "", std::string{first, second}}), true);
            for (const char *more : {"A", "B", "Q", "g", "w", "AA", "Ag"}) {
                const MelodyParse read = parseMelodyLink(named + more);
                if (read.melody && ++taken <= 5)
                    FAIL_CHECK("taken: ", named, more, " as the name ", read.melody->pupil.name);
            }
        }
    }
    CHECK(taken == 0);
}

TEST_CASE("refused: empty, foreign, cut short, lengthened, out of range")
{
    const std::string good = melodyLinkFragment(Sample(), false);
    const std::string named = melodyLinkFragment(Sample({}, {"5", "2", "3", "山田"}), true);
    CheckRefused("", MessageId::LinkEmpty);
    CheckRefused("https://example.org/#", MessageId::LinkEmpty);
    CheckRefused("   ", MessageId::LinkEmpty);
    // (Made by replacing the letter: g++ 12 at -O3 warns falsely of an
    // overlapping copy for "B" + good.substr(1).)
    std::string later = good;
    later.front() = 'B';  // a later version
    CheckRefused(later, MessageId::LinkOtherVersion);
    later.front() = 'a';
    CheckRefused(later, MessageId::LinkOtherVersion);
    CheckRefused("https://example.org/", MessageId::LinkOtherVersion);  // no fragment
    for (std::size_t length = 1; length < good.size(); ++length)
        CheckRefused(good.substr(0, length), MessageId::LinkSpoiled);
    CheckRefused(good + "A", MessageId::LinkSpoiled);
    CheckRefused(good + "AAAA", MessageId::LinkSpoiled);
    CheckRefused(good + ".", MessageId::LinkSpoiled);
    for (std::size_t length = good.size() + 2; length < named.size(); ++length)
        CheckRefused(named.substr(0, length), MessageId::LinkSpoiled);
    CheckRefused(named + "A", MessageId::LinkSpoiled);
    CheckRefused(good + good.substr(1), MessageId::LinkSpoiled);
    // Values past the lesson's (slot 7, tempo 801+), though their check is
    // right, as only a hand-made link would have them.
    MelodyFile outside = Sample();
    outside.choices.at(3) = 7;
    CheckRefused(melodyLinkFragment(outside, false), MessageId::LinkBadValues);
    outside = Sample({ScaleId::Minyo, InstrumentId::Piano, kMaxQuarterMs + 1});
    CheckRefused(melodyLinkFragment(outside, false), MessageId::LinkBadValues);
    // A name that is no pupil's name (a control character), though its
    // check is right.
    CheckRefused(melodyLinkFragment(Sample({}, {"5", "2", "3", "a\x07"}), true),
                 MessageId::LinkBadName);
    CheckRefused(melodyLinkFragment(Sample({}, {"5", "2", "3", std::string(65, 'a')}), true),
                 MessageId::LinkBadName);
}
