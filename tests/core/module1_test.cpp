// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The sound path over a recording output and a fake clock: the bytes of
// notes and rests, the timed wait across the counter's wrap, and closing.
#include "module1.h"
#include "soundrig.h"

#include <doctest/doctest.h>

#include <limits>
#include <vector>

using namespace onkai;
using namespace onkai::test;

TEST_CASE("a note sends its two note-ons, 400 ms apart on the counter")
{
    const struct {
        int offset;
        Bytes sounding;
        Bytes silencing;
    } rows[] = {
        {0, {0x90, 0x3C, 0x7F}, {0x90, 0x3C, 0x00}},  {2, {0x90, 0x3E, 0x7F}, {0x90, 0x3E, 0x00}},
        {4, {0x90, 0x40, 0x7F}, {0x90, 0x40, 0x00}},  {7, {0x90, 0x43, 0x7F}, {0x90, 0x43, 0x00}},
        {9, {0x90, 0x45, 0x7F}, {0x90, 0x45, 0x00}},  {12, {0x90, 0x48, 0x7F}, {0x90, 0x48, 0x00}},
        {14, {0x90, 0x4A, 0x7F}, {0x90, 0x4A, 0x00}},
    };
    for (const auto &row : rows) {
        CAPTURE(row.offset);
        SoundRig rig(250'000, FakeClock::msToNs(5000) + 123'456);
        REQUIRE(rig.sound.openDefault());

        rig.sound.PlayNote(row.offset, 400);

        CHECK(BytesOf(rig.out) == std::vector<Bytes>{row.sounding, row.silencing});
        const auto &m = rig.out.messages();
        CHECK(tickCountOf(m[1].timeNs) - tickCountOf(m[0].timeNs) >= 400u);
        CHECK(m[1].timeNs - m[0].timeNs < FakeClock::msToNs(401));
        CHECK(rig.sound.soundingKeys().none());
    }
}

TEST_CASE("a rest sends one silencing message and then waits")
{
    SoundRig rig;
    REQUIRE(rig.sound.openDefault());
    rig.sound.PlayRest(0, 400);
    CHECK(BytesOf(rig.out) == std::vector<Bytes>{{0x90, 0x3C, 0x00}});
    CHECK(rig.clock.nowNs() >= FakeClock::msToNs(400));
}

TEST_CASE("a wait of zero or less dispatches nothing")
{
    for (int ms : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        CAPTURE(ms);
        SoundRig rig(FakeClock::kNsPerMs, FakeClock::msToNs(77));
        rig.sound.WaitMs(ms);
        CHECK(rig.pump.passes == 0);
        // The smallest positive wait dispatches at least once.
        rig.sound.WaitMs(1);
        CHECK(rig.pump.passes >= 1);
    }
}

TEST_CASE("a wait across the counter's wrap lasts its whole length")
{
    const struct {
        std::int64_t startMs;
        std::int64_t stepNs;
    } rows[] = {
        {(std::int64_t{1} << 32) - 100, 1'000'000},
        {(std::int64_t{1} << 32) - 100, 300'000},
        {(std::int64_t{1} << 31) - 100, 1'000'000},
        {(std::int64_t{1} << 31) - 100, 7'000'000},
    };
    for (const auto &row : rows) {
        CAPTURE(row.startMs);
        CAPTURE(row.stepNs);
        SoundRig rig(row.stepNs, FakeClock::msToNs(row.startMs));
        const std::uint32_t startTicks = tickCountOf(rig.clock.nowNs());
        // The counter as each check sees it: the reading taken before the
        // last pass is the one that ended the wait.
        std::vector<std::uint32_t> readings;
        rig.pump.onPass = [&] { readings.push_back(tickCountOf(rig.clock.nowNs() - row.stepNs)); };
        rig.sound.WaitMs(400);

        REQUIRE(!readings.empty());
        CHECK(std::uint32_t(readings.back() - startTicks) >= 400u);
        for (size_t i = 0; i + 1 < readings.size(); ++i)
            CHECK_MESSAGE(std::uint32_t(readings[i] - startTicks) < 400u, "reading " << i);
        const std::int64_t elapsedNs = rig.clock.nowNs() - FakeClock::msToNs(row.startMs);
        CHECK(elapsedNs >= FakeClock::msToNs(400));
        CHECK(elapsedNs <= FakeClock::msToNs(400) + 2 * row.stepNs);
    }
}

TEST_CASE("a wait blocks in the pump until just before its deadline")
{
    SoundRig rig(FakeClock::kNsPerMs, FakeClock::msToNs(10));
    std::vector<std::int64_t> blocks;
    rig.pump.onPass = [&] { blocks.push_back(rig.pump.lastMaxBlock.count()); };
    rig.sound.WaitMs(400);
    // The first pass may sleep until just before the deadline; the last ones
    // (within a couple of milliseconds of it) never block.
    REQUIRE(!blocks.empty());
    CHECK(blocks.front() >= FakeClock::msToNs(395));
    CHECK(blocks.front() < FakeClock::msToNs(400));
    CHECK(blocks.back() == 0);
}

TEST_CASE("with nothing open nothing is sent, and notes still take their time")
{
    SoundRig rig;
    rig.out.setOutputCount(0);
    CHECK(rig.sound.countOutputs() == 0);
    CHECK(rig.sound.MidiOutHandle() == MidiHandle(0));
    CHECK(!rig.out.sendShort(0, soundingMessage(9)));
    rig.sound.PlayNote(14, 100);
    CHECK(rig.out.messages().empty());
    CHECK(rig.clock.nowNs() >= FakeClock::msToNs(100));
    rig.sound.closeOutput();
    CHECK(rig.out.closeCount() == 0);
}

TEST_CASE("closing inside nested notes silences every held key and ends sending")
{
    SoundRig rig;
    REQUIRE(rig.sound.openDefault());
    // Two notes held, one inside the other, when the output is closed from
    // the innermost wait; neither suspended note may send afterwards.
    int depth = 0;
    rig.pump.onPass = [&] {
        if (depth == 0 && rig.pump.passes == 10) {
            depth = 1;
            rig.sound.PlayNote(12, 200);
        } else if (depth == 1 && rig.pump.passes == 20) {
            depth = 2;
            rig.sound.closeOutput();
        }
    };
    rig.sound.PlayNote(9, 400);
    // Silenced in key order at the close: only note-on velocity 0.
    CHECK(BytesOf(rig.out) ==
          std::vector<Bytes>{
              {0x90, 0x45, 0x7F}, {0x90, 0x48, 0x7F}, {0x90, 0x45, 0x00}, {0x90, 0x48, 0x00}});
    CHECK(rig.out.closeCount() == 1);
    CHECK(!rig.out.isOpen());
}

TEST_CASE("a program change goes out at once and after every open")
{
    SoundRig rig;
    rig.sound.setProgram(107);  // nothing open: kept for the open
    CHECK(rig.out.messages().empty());
    REQUIRE(rig.sound.openDefault());
    rig.sound.setProgram(77);
    CHECK(BytesOf(rig.out) == std::vector<Bytes>{{0xC0, 107, 0}, {0xC0, 77, 0}});
}
