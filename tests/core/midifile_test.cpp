// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The Standard MIDI File and the short messages it is made of.
#include "midimessage.h"
#include "phrase.h"
#include "phraseevents.h"
#include "standardmidifile.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace onkai;

namespace {

struct Event {
    std::uint32_t tick;
    std::vector<std::uint8_t> bytes;
    friend bool operator==(const Event &, const Event &) = default;
};

std::uint32_t BigEndian(const std::string &s, size_t at, int n)
{
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(s.at(at + size_t(i)));
    return v;
}

// Reads a format 0 file back: header checks, then every event with its
// absolute tick.
std::vector<Event> ReadTrack(const std::string &file)
{
    REQUIRE(file.substr(0, 4) == "MThd");
    REQUIRE(BigEndian(file, 4, 4) == 6);
    REQUIRE(BigEndian(file, 8, 2) == 0);     // format 0
    REQUIRE(BigEndian(file, 10, 2) == 1);    // one track
    REQUIRE(BigEndian(file, 12, 2) == 480);  // ticks per quarter
    REQUIRE(file.substr(14, 4) == "MTrk");
    const size_t end = 22 + BigEndian(file, 18, 4);
    REQUIRE(end == file.size());
    std::vector<Event> events;
    std::uint32_t tick = 0;
    for (size_t at = 22; at < end;) {
        std::uint32_t delta = 0;
        std::uint8_t b = 0;
        do {
            b = static_cast<std::uint8_t>(file.at(at++));
            delta = (delta << 7) | (b & 0x7F);
        } while (b & 0x80);
        tick += delta;
        const auto status = static_cast<std::uint8_t>(file.at(at));
        size_t length = 0;
        if (status == 0xFF)
            length = 3 + static_cast<std::uint8_t>(file.at(at + 2));
        else
            length = (status & 0xF0) == 0xC0 ? 2 : 3;
        events.push_back({tick, std::vector<std::uint8_t>(file.begin() + long(at),
                                                          file.begin() + long(at + length))});
        at += length;
    }
    return events;
}

}  // namespace

TEST_CASE("short messages are built and taken apart in one place")
{
    CHECK(soundingMessage(9) == 0x7F4590u);
    CHECK(silencingMessage(0) == 0x003C90u);
    CHECK(noteOnMessage(74, 127) == soundingMessage(14));
    CHECK(programChangeMessage(107) == 0x6BC0u);
    const ShortMessage on = parseShortMessage(soundingMessage(2));
    CHECK(on.kind() == kNoteOnStatus);
    CHECK(on.channel() == 0);
    CHECK(on.data1 == 62);
    CHECK(on.sounds());
    CHECK(parseShortMessage(silencingMessage(2)).silences());
    CHECK(parseShortMessage(0x004580u).silences());  // a note-off, which this program never sends
    CHECK(shortMessageLength(programChangeMessage(1)) == 2);
    CHECK(shortMessageLength(soundingMessage(0)) == 3);
}

TEST_CASE("the MIDI file holds the phrase as the four-bar button plays it")
{
    // Slot 0 D5, slot 4 (a quarter) G4, slot 13 D4, the rest none (C4); koto
    // at 600 ms a quarter.
    MelodyFile melody;
    melody.choices.at(0) = 1;
    melody.choices.at(4) = 4;
    melody.choices.at(13) = 6;
    melody.options = {ScaleId::Minyo, InstrumentId::Koto, 600};
    const std::vector<Event> events = ReadTrack(standardMidiFile(melody, "曲 1"));

    // Written out from the phrase: quarters 480 ticks, eighths 240.
    std::vector<Event> expected = {
        {0, {0xFF, 0x03, 5, 0xE6, 0x9B, 0xB2, ' ', '1'}},  // the track's name, UTF-8
        {0, {0xFF, 0x51, 3, 0x09, 0x27, 0xC0}},            // 600,000 us a quarter
        {0, {0xFF, 0x58, 4, 4, 2, 24, 8}},
        {0, {0xC0, 107}},  // GM 108, koto
    };
    const struct {
        int key;
        std::uint32_t ticks;
    } notes[] = {{69, 480}, {74, 240}, {60, 240}, {69, 480}, {0, 480},   // bar 1
                 {69, 480}, {60, 240}, {60, 240}, {69, 480}, {0, 480},   // bar 2
                 {67, 480}, {60, 240}, {60, 240}, {60, 480}, {60, 240},  // bar 3
                 {60, 240}, {60, 240}, {60, 240}, {60, 240}, {62, 240},  // bar 4
                 {69, 480}, {0, 480}};
    std::uint32_t tick = 0;
    for (const auto &note : notes) {
        if (note.key != 0) {
            expected.push_back({tick, {0x90, std::uint8_t(note.key), 0x7F}});
            expected.push_back({tick + note.ticks, {0x90, std::uint8_t(note.key), 0x00}});
        }
        tick += note.ticks;
    }
    // (Each note's silencing thus comes before the next one's sounding at the
    // same tick.)
    expected.push_back({tick, {0xFF, 0x2F, 0}});
    CHECK(tick == 16 * 480);
    CHECK(events == expected);
}

TEST_CASE("the piano sends no program change; a file without a name has no name event")
{
    const std::vector<Event> events = ReadTrack(standardMidiFile(MelodyFile{}));
    CHECK(events.at(0).bytes.at(1) == 0x51);
    for (const Event &event : events)
        CHECK((event.bytes.front() & 0xF0) != 0xC0);
    CHECK(events.at(2).bytes == std::vector<std::uint8_t>{0x90, 69, 0x7F});
}

TEST_CASE("a step of any length sounds as long as the MIDI file writes it")
{
    // Lengths in ticks, and what each lasts at other tempi: the eighth and
    // the quarter as the lesson has them, and the longer notes a lesson may
    // bring (a half note once sounded as an eighth here while the MIDI file
    // wrote a half).
    const struct {
        int ticks;
        int quarterMs;
        std::int16_t lasts;
    } cases[] = {
        {240, 300, 150},  {240, 599, 299},   {240, 800, 400},  {480, 300, 300},
        {480, 599, 599},  {960, 300, 600},   {960, 599, 1198}, {960, 800, 1600},
        {1440, 300, 900}, {1920, 800, 3200}, {720, 599, 898},
    };
    for (const auto &c : cases) {
        const PhraseStep step = slotNote(0, c.ticks);
        CHECK_MESSAGE(stepMs(step, c.quarterMs) == c.lasts, c.ticks << " ticks at " << c.quarterMs);
        // The file's length of the step, in ms at that tempo.
        CHECK(c.ticks * c.quarterMs / kTicksPerQuarter == c.lasts);
    }
}
