// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The melody file's bytes: what is written, what is read, what is refused.
#include "melodyformat.h"
#include "casefile.h"
#include "standardmidifile.h"

#include <doctest/doctest.h>

#include <string>

using namespace onkai;

namespace {

// Must stay the same melody as kSampleJson's slots: the tests compare one with the other. Each
// choice from 0 to 6 occurs in it.
constexpr std::array<int, kSlotCount> kSample = {1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0};
// Compared byte for byte with what melodyBytes writes, so the spaces, the key order and the final
// line break all count. The rows below also depend on its wording, through SampleWith's patterns
// and the lengths given to substr.
const std::string kSampleJson =
    "{\"format\": \"onkai-melody\", \"version\": 1, \"slots\": [1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, "
    "2, 1, 0], \"scale\": \"minyo\", \"instrument\": \"piano\", \"quarter_ms\": 400}\n";

// Changes the first match alone. Call it inside a test case, since it uses REQUIRE.
std::string SampleWith(const std::string &from, const std::string &to)
{
    std::string json = kSampleJson;
    const size_t at = json.find(from);
    // Without this, a pattern that no longer matches would not be reported as the mistake in the
    // row that it is.
    REQUIRE(at != std::string::npos);
    return json.replace(at, from.size(), to);
}

// Why the bytes were refused, in `language`; "" when they were read.
std::string Why(const MelodyParse &read, Language language = Language::Japanese)
{
    return read.refusal ? text(*read.refusal, language) : std::string();
}

}  // namespace

// Writing is checked against fixed bytes once, then each scale and instrument pair goes through
// melodyBytes and parseMelodyBytes and must come back equal.
TEST_CASE("the documented bytes, and every scale, instrument and tempo read back")
{
    CHECK(melodyBytes({kSample, {}, {}}) == kSampleJson);
    for (ScaleId scale : {ScaleId::Minyo, ScaleId::Miyakobushi, ScaleId::Ritsu, ScaleId::Ryukyu}) {
        for (InstrumentId instrument : {InstrumentId::Piano, InstrumentId::Koto,
                                        InstrumentId::Shamisen, InstrumentId::Shakuhachi}) {
            // The tempo follows the scale's number, so each scale is tried with a different one.
            // It stays within 300 to 800 ms for scale numbers from 0 to 5.
            const MelodyFile melody{kSample, {scale, instrument, 300 + 100 * int(scale)}, {}};
            const MelodyParse read = parseMelodyBytes(melodyBytes(melody));
            // Stops the test with the refusal's words before the empty optional would be
            // dereferenced below.
            REQUIRE_MESSAGE(read.melody, Why(read));
            CHECK(*read.melody == melody);
        }
    }
}

TEST_CASE("reads what a script may write")
{
    const struct {
        const char *name;
        std::string json;
        LessonOptions options;
    } rows[] = {
        {"unknown keys ignored",
         SampleWith("\"version\": 1,", "\"version\": 1, \"pupil\": {\"name\": \"花子\"},"),
         {}},
        {"options missing take defaults",
         R"({"version":1,"format":"onkai-melody","slots":[1,2,3,4,5,6,0,6,5,4,3,2,1,0]})",
         {}},
        {"options read as given, in any order, a whole number written with a point",
         SampleWith(R"("scale": "minyo", "instrument": "piano", "quarter_ms": 400)",
                    R"("quarter_ms": 300.0, "instrument": "koto", "scale": "miyakobushi")"),
         {ScaleId::Miyakobushi, InstrumentId::Koto, 300}},
        {"escaped names, exponents, white space of every kind",
         "\t{ \"format\" : \"onkai\\u002dmelody\",\r\n\"version\":1e0,\"slots\":[1,2,3,4,5,6,0,6,"
         "5,4,3,2,1,0.0e5], \"scale\":\"\\u0072itsu\"}\n\n",
         {ScaleId::Ritsu, InstrumentId::Piano, 400}},
        {"a key given twice counts as last given",
         SampleWith("\"scale\": \"minyo\"", "\"scale\": \"ritsu\", \"scale\": \"ryukyu\""),
         {ScaleId::Ryukyu, InstrumentId::Piano, 400}},
    };
    for (const auto &row : rows) {
        CAPTURE(row.name);
        const MelodyParse read = parseMelodyBytes(row.json);
        REQUIRE_MESSAGE(read.melody, Why(read));
        CHECK(read.melody->choices == kSample);
        CHECK(read.melody->options == row.options);
    }
}

// Most rows spoil one thing in the valid sample, so that the refusal can be traced to it. Slots
// are counted from 1 in the messages: a bad first slot gives 1番目, a bad last one 14番目. The tempos
// 299 and 801 lie just past the limits. The padding alone is 65536 bytes, so the JSON around it
// takes the file over 64 KiB.
TEST_CASE("refuses what is not such a file, saying why")
{
    const struct {
        const char *name;
        // The cut rows count bytes of kSampleJson: 60 ends within the slots, after "3, ", and 118
        // ends inside the key "instrument", after "instr". Changing the sample's text moves both
        // cuts.
        std::string bytes;
        // A piece of the Japanese refusal, not the whole sentence; it tells which rule refused the
        // bytes.
        const char *says;
    } rows[] = {
        {"not JSON", "slots: 1 2 3", "JSON"},
        {"JSON but not an object", "[1, 2, 3]", "JSON"},
        {"cut short", kSampleJson.substr(0, 60), "JSON"},
        {"cut short inside a string after the slots", kSampleJson.substr(0, 118), "JSON"},
        {"a raw line break inside a string", SampleWith("minyo", "min\nyo"), "JSON"},
        {"something after the object", kSampleJson + "{}", "JSON"},
        {"a lone surrogate", SampleWith("minyo", "\\ud800"), "JSON"},
        {"invalid UTF-8", SampleWith("minyo", "min\xC3yo"), "JSON"},
        {"a number too large for any reader", SampleWith(": 400}", ": 1e400}"), "JSON"},
        {"nested deeper than any melody",
         SampleWith("\"version\": 1,", "\"x\": " + std::string(300, '[') + std::string(300, ']') +
                                           ", \"version\": 1,"),
         "JSON"},
        {"another format", SampleWith("onkai-melody", "other"), "旋律のファイルではありません"},
        {"no format", SampleWith("\"format\": \"onkai-melody\", ", ""),
         "旋律のファイルではありません"},
        {"newer version", SampleWith("\"version\": 1", "\"version\": 3"), "版 3"},
        {"13 slots", SampleWith("3, 2, 1, 0]", "3, 2, 1]"), "14"},
        {"15 slots", SampleWith("1, 0]", "1, 0, 0]"), "14"},
        {"slot 7", SampleWith("[1, 2,", "[7, 2,"), "1番目"},
        {"slot -1", SampleWith("2, 1, 0]", "2, 1, -1]"), "14番目"},
        {"slot 2.5", SampleWith("[1, 2,", "[1, 2.5,"), "2番目"},
        {"slot as text", SampleWith("[1, 2,", "[\"1\", 2,"), "1番目"},
        {"unknown scale", SampleWith("minyo", "blues"), "音階"},
        {"unknown instrument", SampleWith("piano", "organ"), "楽器"},
        {"too slow", SampleWith(": 400}", ": 801}"), "速さ"},
        {"too fast", SampleWith(": 400}", ": 299}"), "速さ"},
        {"larger than 64 KiB",
         SampleWith("\"version\": 1,",
                    "\"version\": 1, \"pad\": \"" + std::string(64 * 1024, 'x') + "\","),
         "64 KiB"},
    };
    for (const auto &row : rows) {
        CAPTURE(row.name);
        const MelodyParse read = parseMelodyBytes(row.bytes);
        // A refusal must leave no melody at all, not a partly read one.
        CHECK(!read.melody);
        CHECK_MESSAGE(Why(read).find(row.says) != std::string::npos, Why(read));
    }
}

// Each case gives a text and either "refused", with a piece of the Japanese reason, or the "slots"
// it must read as. "pupil", "lesson" and "written" are checked where a case has them.
TEST_CASE("the melody files' shared cases")
{
    const json::Value table = test::ReadCaseFile("melodyfiles.json");
    REQUIRE(table.member("cases"));
    // An empty list would otherwise pass without checking anything.
    REQUIRE(!table.member("cases")->array.empty());
    for (const json::Value &c : table.member("cases")->array) {
        CAPTURE(c.member("name")->string);
        const MelodyParse read = parseMelodyBytes(c.member("text")->string);
        // A refused case has no melody to look into, so it ends here.
        if (const json::Value *refused = c.member("refused")) {
            CHECK(!read.melody);
            CHECK_MESSAGE(Why(read).find(refused->string) != std::string::npos, Why(read));
            continue;
        }
        REQUIRE_MESSAGE(read.melody, Why(read));
        const json::Value *slots = c.member("slots");
        REQUIRE(slots);
        // Checked before the loop, which reads kSlotCount entries from the case's list.
        REQUIRE(slots->array.size() == kSlotCount);
        for (size_t i = 0; i < kSlotCount; ++i)
            CHECK(read.melody->choices.at(i) == int(slots->array.at(i).number));
        if (const json::Value *pupil = c.member("pupil")) {
            const PupilName &names = read.melody->pupil;
            CHECK(names.grade == pupil->member("grade")->string);
            // The file's key is "class", while the field is called group.
            CHECK(names.group == pupil->member("class")->string);
            CHECK(names.number == pupil->member("number")->string);
            CHECK(names.name == pupil->member("name")->string);
        }
        if (const json::Value *lesson = c.member("lesson"))
            CHECK(read.melody->lesson->name == lesson->string);
        // Writes back the melody just read, so "written" may differ from the case's "text", for
        // example in spacing or key order.
        if (const json::Value *written = c.member("written"))
            CHECK(melodyBytes(*read.melody) == written->string);
    }
}

// A small second lesson goes through writing and reading, first with a list of lessons that
// includes it, then with the default list, and last with a wrong number of slots.
TEST_CASE(
    "a melody of another lesson is written as version 2 with its name, and read by a "
    "program that has the lesson")
{
    // One bar of 2/4: a quarter slot and an eighth pair.
    static constexpr std::array<PhraseStep, 3> kSteps = {
        {slotNote(0, 480), slotNote(1, 240), slotNote(2, 240)}};
    // These tables are static because kShort and kBoth are constexpr and refer to them; the
    // address of an ordinary local is no constant expression.
    static constexpr std::array<PlanBar, 1> kBars = {{{0, 0}}};
    static constexpr std::array<PlanSlot, 3> kSlots = {
        {{0, 0, 100, 66}, {1, 0, 200, 33}, {2, 0, 240, 33}}};
    // Slots 1 and 2, the two eighths of 240 in kSteps.
    static constexpr std::array<SlotPair, 1> kPairs = {{{1, 2}}};
    static constexpr LessonPlan kShort{{2, 4}, kBars, kSteps, kSlots, kPairs, 3, 3, "mijikai"};
    // A mistake in the tables above stops the build here, rather than showing up as a puzzling
    // failure below.
    static_assert(isConsistent(kShort));
    // The lessons a reader knows, passed to parseMelodyBytes so that it can find "mijikai" by
    // name.
    static constexpr std::array<const LessonPlan *, 2> kBoth = {&kDesignedLesson, &kShort};

    MelodyFile melody;
    // The choices array keeps its full size, but this lesson has three slots. Slot 1 is left at 0,
    // so the file holds [6, 0, 1] and none of the unused entries.
    melody.choices.at(0) = 6;
    melody.choices.at(2) = 1;
    melody.options = {ScaleId::Ritsu, InstrumentId::Koto, 500};
    melody.lesson = &kShort;
    const std::string text = melodyBytes(melody);
    // Compare kSampleJson: the designed lesson is written as version 1 and without a "lesson" key.
    CHECK(text ==
          "{\"format\": \"onkai-melody\", \"version\": 2, \"lesson\": \"mijikai\", "
          "\"slots\": [6, 0, 1], \"scale\": \"ritsu\", \"instrument\": \"koto\", "
          "\"quarter_ms\": 500}\n");

    const MelodyParse read = parseMelodyBytes(text, {}, kBoth);
    REQUIRE_MESSAGE(read.melody, Why(read));
    CHECK(*read.melody == melody);

    // This program's own lessons do not include it.
    const MelodyParse here = parseMelodyBytes(text);
    // The same bytes were read just above; what differs is the list of lessons, so the refusal
    // must speak of the lesson, in both languages.
    CHECK(!here.melody);
    CHECK(Why(here).find("課題") != std::string::npos);
    CHECK(Why(here, Language::English).find("lesson") != std::string::npos);

    // The lesson's own number of slots, not the designed lesson's.
    std::string fourteen = kSampleJson;
    // 12 is the length of "version": 1 with its quotes. The result names the three-slot lesson but
    // still has the sample's fourteen slots.
    fourteen.replace(fourteen.find("\"version\": 1"), 12,
                     "\"version\": 2, \"lesson\": \"mijikai\"");
    const MelodyParse wrongCount = parseMelodyBytes(fourteen, {}, kBoth);
    CHECK(!wrongCount.melody);
    // The message must give this lesson's count, 3, and not 14.
    CHECK(Why(wrongCount).find("3 個") != std::string::npos);
}
