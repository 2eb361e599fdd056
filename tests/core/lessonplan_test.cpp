// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// A lesson's plan: the checks of its parts, and a lesson other than the
// designed one (another meter, a half note, printed notes of other pitches)
// played, timed and written to a MIDI file as its plan says.
#include "lessonplan.h"
#include "lesson.h"
#include "phrase.h"
#include "phraseevents.h"
#include "soundrig.h"
#include "standardmidifile.h"
#include "waltzplan.h"

#include <doctest/doctest.h>

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

using namespace onkai;
using namespace onkai::test;

namespace {

// The waltz (waltzplan.h), and its parts for plans made from them.
constexpr const auto &kSteps = kWaltzSteps;
constexpr const auto &kBars = kWaltzBars;
constexpr const auto &kSlots = kWaltzSlots;
constexpr const auto &kPairs = kWaltzPairs;

// Slot 0 C5, slot 1 E4, slot 2 without a choice (C4).
std::array<int, kSlotCount> WaltzChoices()
{
    // An entry holds the chosen row plus one, so 2 is row 1 and 5 is row 4. The braces zero the
    // other entries, and zero means no choice: slot 2 then sounds as key 60.
    std::array<int, kSlotCount> choices{};
    choices.at(0) = 2;
    choices.at(1) = 5;
    return choices;
}

// One expected note: its MIDI key, its span in ticks at 480 a quarter and its span in
// milliseconds. Both spans are counted from the phrase's start, and each note ends exactly where
// the next begins.
struct Note {
    int key;
    int startTick;
    int endTick;
    int startMs;
    int endMs;
};

// The waltz's notes at 599 ms a quarter, each step's length rounded down
// on its own: 599, 1198, 299, 299, 599 and the rest's 599.
const std::vector<Note> kWaltzNotes = {
    {74, 0, 480, 0, 599},         {72, 480, 1440, 599, 1797},   {64, 1440, 1680, 1797, 2096},
    {60, 1680, 1920, 2096, 2395}, {67, 1920, 2400, 2395, 2994},
};

// Reads n bytes starting at `at`, the highest first; n may be at most 4, or the top bytes are
// shifted out. Bytes 00 00 00 41 give 65. A range past the string's end throws from at().
std::uint32_t BigEndian(const std::string &s, size_t at, int n)
{
    std::uint32_t v = 0;
    // The cast to an unsigned byte matters where char is signed: 0x90 would otherwise widen to a
    // negative number and set every higher bit of v.
    for (int i = 0; i < n; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(s.at(at + size_t(i)));
    return v;
}

}  // namespace

TEST_CASE("a plan's parts are checked against each other")
{
    // The unspoiled waltz has to pass first; otherwise the rejections further down would show
    // nothing about the one part each of them changes.
    CHECK(isConsistent(kDesignedLesson));
    CHECK(isConsistent(kWaltz));
    // A bar is its beats times the length of the beat unit: 4 quarters of 480 ticks make 1920, and
    // 6 eighths of 240 make 1440. The designed phrase is four bars of 1920, which is 16 quarters.
    CHECK(barTicks(kDesignedLesson.meter) == 1920);
    CHECK(barTicks(Meter{6, 8}) == 1440);
    CHECK(phraseTicks(kDesignedLesson) == 16 * 480);

    // Each of these spoils one part of the waltz.
    constexpr std::array<PhraseStep, 6> kShortBar = {{fixedNote(480, 1), slotNote(0, 480),
                                                      slotNote(1, 240), slotNote(2, 240),
                                                      fixedNote(480, 4), rest(480)}};
    // Only the first step differs from the waltz: the pitch argument is a row plus one, as in the
    // choices, so 0 names no row. The lengths still fill both bars.
    constexpr std::array<PhraseStep, 6> kNoPitch = {{fixedNote(480, 0), slotNote(0, 960),
                                                     slotNote(1, 240), slotNote(2, 240),
                                                     fixedNote(480, 4), rest(480)}};
    // The lengths stay right, but the steps meet slot 1 before slot 0, while slots must be
    // numbered in the order they are played.
    constexpr std::array<PhraseStep, 6> kSlotsSwapped = {{fixedNote(480, 1), slotNote(1, 960),
                                                          slotNote(0, 240), slotNote(2, 240),
                                                          fixedNote(480, 4), rest(480)}};
    // The printed notes and the rest carry their columns (20, 280, 320) as they may; the 60 on
    // slot 0's step is what spoils the plan.
    constexpr std::array<PhraseStep, 6> kMarkedSlot = {{fixedNote(480, 1, 20),
                                                        {PhraseStep::Kind::SlotNote, 0, 960, 0, 60},
                                                        slotNote(1, 240),
                                                        slotNote(2, 240),
                                                        fixedNote(480, 4, 280),
                                                        rest(480, 320)}};
    // Slot 1 names step 3, which plays slot 2, instead of its own step 2.
    constexpr std::array<PlanSlot, 3> kWrongStep = {
        {{1, 0, 100, 66}, {3, 1, 200, 33}, {3, 1, 240, 33}}};
    // Slot 1 keeps its right step, 2, but claims bar 0, although step 2 opens bar 1.
    constexpr std::array<PlanSlot, 3> kWrongBar = {
        {{1, 0, 100, 66}, {2, 0, 200, 33}, {3, 1, 240, 33}}};
    constexpr std::array<SlotPair, 1> kApart = {{{0, 2}}};
    constexpr std::array<SlotPair, 2> kTwice = {{{0, 1}, {1, 2}}};
    // The first bar starts at step 1, which leaves step 0 in no bar.
    constexpr std::array<PlanBar, 2> kLateFirstBar = {{{1, 10}, {2, 0}}};
    const struct {
        const char *what;
        LessonPlan plan;
    } spoiled[] = {
        {"a bar one quarter short", {{3, 4}, kBars, kShortBar, kSlots, kPairs, 2, 6}},
        {"a printed note without a pitch", {{3, 4}, kBars, kNoPitch, kSlots, kPairs, 2, 6}},
        {"slots out of order", {{3, 4}, kBars, kSlotsSwapped, kSlots, kPairs, 2, 6}},
        {"a slot with a printed note's column", {{3, 4}, kBars, kMarkedSlot, kSlots, kPairs, 2, 6}},
        {"a slot naming another's step", {{3, 4}, kBars, kSteps, kWrongStep, kPairs, 2, 6}},
        {"a slot in the wrong bar", {{3, 4}, kBars, kSteps, kWrongBar, kPairs, 2, 6}},
        {"a pair of slots apart", {{3, 4}, kBars, kSteps, kSlots, kApart, 2, 6}},
        {"a slot in two pairs", {{3, 4}, kBars, kSteps, kSlots, kTwice, 2, 6}},
        {"bars that do not start at the first step",
         {{3, 4}, kLateFirstBar, kSteps, kSlots, kPairs, 2, 6}},
        {"a button stopping inside a bar", {{3, 4}, kBars, kSteps, kSlots, kPairs, 3, 6}},
        {"a button playing more than the phrase", {{3, 4}, kBars, kSteps, kSlots, kPairs, 2, 7}},
        {"a meter of a beat unit not a power of two",
         {{3, 3}, kBars, kSteps, kSlots, kPairs, 2, 6}},
        {"the waltz's steps in 4/4", {{4, 4}, kBars, kSteps, kSlots, kPairs, 2, 6}},
    };
    // The check carries on after a failure, so one run names every spoiled plan that was wrongly
    // accepted.
    for (const auto &s : spoiled)
        CHECK_MESSAGE(!isConsistent(s.plan), s.what);
}

TEST_CASE("another lesson's plan drives its phrase, its lengths and its MIDI file")
{
    // An odd tempo makes the rounding visible: an eighth is 299.5 ms and must come out as 299. The
    // same 599 underlies kWaltzNotes, so the two have to change together.
    const LessonOptions options{ScaleId::Minyo, InstrumentId::Piano, 599};
    const std::array<int, kSlotCount> choices = WaltzChoices();

    std::vector<TimedMessage> expected;
    // Each note gives a sounding and then a silencing message, ten in all. The messages take the
    // distance from key 60, hence the subtraction. The final rest adds none here.
    for (const Note &note : kWaltzNotes) {
        expected.push_back({note.startMs, note.startTick, soundingMessage(note.key - 60)});
        expected.push_back({note.endMs, note.endTick, silencingMessage(note.key - 60)});
    }
    const std::vector<TimedMessage> events = phraseEvents(choices, options, kWaltz);
    REQUIRE(events.size() == expected.size());
    for (size_t i = 0; i < events.size(); ++i) {
        CAPTURE(i);
        CHECK(events[i].ms == expected[i].ms);
        CHECK(events[i].tick == expected[i].tick);
        CHECK(events[i].message == expected[i].message);
    }
    // The choices need be no longer than the plan's three slots; fewer are refused.
    const std::vector<TimedMessage> fromThree =
        phraseEvents(std::span(choices).first(3), options, kWaltz);
    REQUIRE(fromThree.size() == events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        CAPTURE(i);
        CHECK(fromThree[i].ms == events[i].ms);
        CHECK(fromThree[i].message == events[i].message);
    }
    // Slot 2 has no choice, yet its entry must exist: a zero there is played as C4, while a span
    // that ends before it throws.
    CHECK_THROWS_AS(phraseEvents(std::span(choices).first(2), options, kWaltz), std::out_of_range);
    CHECK(phraseLengthTicks(kWaltz) == 2880);
    // The sum of the steps rounded one by one: 599 + 1198 + 299 + 299 + 599 + 599 = 3593. Rounding
    // the whole phrase once would give 6 * 599 = 3594.
    CHECK(phraseLengthMs(options, kWaltz) == 3593);
    CHECK(stepMs(kSteps[1], 599) == 1198);  // the half note, twice a quarter

    // The MIDI file: 3/4 as its time signature, the half note 960 ticks,
    // and the track ending after the final rest.
    MelodyFile melody;
    melody.choices = choices;
    melody.options = options;
    // The melody holds a pointer to the plan, so the plan must outlive the writing of the file.
    melody.lesson = &kWaltz;
    const std::string file = standardMidiFile(melody);
    // Skips the 14-byte header chunk and the track chunk's 8 bytes of name and length.
    const std::string track = file.substr(22);
    // The tempo is in microseconds a quarter: 599 ms is 599000, or 09 23 D8. The strings are built
    // from lists of bytes because a plain literal would end at its first zero.
    const std::string head = {0x00,       char(0xFF), 0x51, 0x03,       0x09,
                              char(0x23), char(0xD8), 0x00, char(0xFF), 0x58,
                              0x04,       0x03,       0x02, 0x18,       0x08};
    CHECK(track.substr(0, head.size()) == head);
    // Delta times carry seven bits a byte, with the top bit set on all but the last: 480 is 3 *
    // 128 + 96, so 83 60; 960 is 87 40 and 240 is 81 70. A note is silenced by 90 with velocity 0,
    // and the status byte is repeated for every message.
    const std::string notes = {
        0x00,       char(0x90), 74,         0x7F,                          // D5 at 0
        char(0x83), 0x60,       char(0x90), 74,         0x00,              // 480 later silenced
        0x00,       char(0x90), 72,         0x7F,                          // C5, the half note
        char(0x87), 0x40,       char(0x90), 72,         0x00,              // 960 later
        0x00,       char(0x90), 64,         0x7F,       char(0x81), 0x70,  // E4, 240
        char(0x90), 64,         0x00,       0x00,       char(0x90), 60,
        0x7F,       char(0x81), 0x70,       char(0x90), 60,         0x00,  // C4, 240
        0x00,       char(0x90), 67,         0x7F,       char(0x83), 0x60,  // G4, 480
        char(0x90), 67,         0x00,       char(0x83), 0x60,       char(0xFF),
        0x2F,       0x00,  // the rest's 480, then the end
    };
    CHECK(track.substr(head.size()) == notes);
    // The length field at byte 18 counts what follows it: 15 bytes of tempo and meter, 45 for five
    // notes and 5 for the end, 65 in all.
    CHECK(BigEndian(file, 18, 4) == track.size());
}

TEST_CASE("the MIDI file's time signature is the plan's meter")
{
    // Numerator, the denominator's power of two, MIDI clocks a beat.
    const struct {
        // MIDI has 24 clocks a quarter, so a beat is 96 divided by the beat unit: 12 for an
        // eighth, 48 for a half, 6 for a sixteenth.
        Meter meter;
        std::array<int, 3> written;
    } cases[] = {
        {{4, 4}, {4, 2, 24}}, {{3, 4}, {3, 2, 24}}, {{6, 8}, {6, 3, 12}},
        {{2, 2}, {2, 1, 48}}, {{5, 16}, {5, 4, 6}},
    };
    for (const auto &c : cases) {
        // Only the meter changes and the waltz's steps stay, so a plan such as the 4/4 one would
        // fail isConsistent. The file is written all the same, and only its signature is looked
        // at.
        LessonPlan plan = kWaltz;
        plan.meter = c.meter;
        MelodyFile melody;
        melody.lesson = &plan;
        const std::string file = standardMidiFile(melody);
        // After the header (22 bytes) and the tempo (7): delta, FF 58 04, nn dd cc bb.
        const std::string signature = file.substr(29, 8);
        CAPTURE(c.meter.beatsPerBar);
        CAPTURE(c.meter.beatUnit);
        CHECK(signature == std::string{0x00, char(0xFF), 0x58, 0x04, char(c.written[0]),
                                       char(c.written[1]), char(c.written[2]), 0x08});
    }
}

TEST_CASE("the lesson plays another plan's steps at their lengths")
{
    struct NoView final : LessonView {
        void setGridPicture(int, int, bool) override {}
        void DrawScore() override {}
        void clearScore() override {}
    };
    SoundRig rig;
    NoView view;
    MelodyModel model;
    Lesson lesson(model, rig.sound, view, kWaltz);
    rig.sound.openDefault();
    fillPitchOffsets(model);
    lesson.applyOptions({ScaleId::Minyo, InstrumentId::Piano, 599}, true);
    // Set directly rather than by grid clicks, since a click sounds its note and would add
    // messages to the recording.
    model.SlotChoice = WaltzChoices();

    // Read after the setup, so that the recorded times count from the phrase's start. playPhrase
    // returns only when the phrase is over, so the messages are complete below.
    const std::int64_t start = rig.clock.nowNs();
    lesson.playPhrase(kWaltz.fourBarSteps);
    std::vector<Bytes> bytes;
    std::vector<std::int64_t> startsMs;
    for (const auto &m : rig.out.messages()) {
        bytes.push_back(m.bytes);
        if (m.bytes[2] != 0)
            startsMs.push_back((m.timeNs - start) / FakeClock::kNsPerMs);
    }
    // Eleven messages, one more than phraseEvents gives: when played live, the rest sends a
    // silencing message for key 60 although that key is no longer sounding.
    const std::vector<Bytes> expected = {
        SoundingBytes(74), SilencingBytes(74), SoundingBytes(72),  SilencingBytes(72),
        SoundingBytes(64), SilencingBytes(64), SoundingBytes(60),  SilencingBytes(60),
        SoundingBytes(67), SilencingBytes(67), SilencingBytes(60),  // the rest
    };
    CHECK(bytes == expected);
    REQUIRE(startsMs.size() == kWaltzNotes.size());
    for (size_t i = 0; i < startsMs.size(); ++i) {
        // The blocking wait may run a millisecond over a note, no more.
        CAPTURE(i);
        CHECK(startsMs[i] >= kWaltzNotes[i].startMs);
        // Overruns add up, one possible millisecond for each earlier note: the first note must
        // start at exactly 0, the fifth anywhere from 2395 to 2399.
        CHECK(startsMs[i] <= kWaltzNotes[i].startMs + int(i));
    }
    // The waltz's steps are numbered 0 to 5, so 6 is the first index past the plan.
    CHECK_THROWS_AS(lesson.phraseSound(6), std::out_of_range);
}
