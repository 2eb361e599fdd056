// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The lesson's handlers against the shared table of cases, run twice: once
// with the blocking wait (notes wait in Module1::WaitMs over a fake clock,
// later actions run nested inside the pump), once through EventLesson (the
// web edition's runner). Both must send the same bytes in the same order,
// show the same pictures and leave the same melody.
#include "lesson.h"
#include "casefile.h"
#include "eventlesson.h"
#include "midimessage.h"
#include "soundrig.h"

#include <doctest/doctest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace onkai;
using namespace onkai::test;

namespace {

// Case files give times in milliseconds, while clocks and message stamps count nanoseconds, so
// times are scaled by this factor before they are compared.
constexpr std::int64_t kNsPerMs = 1'000'000;

// Turns the lesson's view calls into strings in call order, so a case can compare its whole "view"
// list at once.
struct RecordingView final : LessonView {
    std::vector<std::string> events;
    void setGridPicture(int index, int row, bool chosen) override
    {
        // Button 20 with row 2 gives "20<-32" when chosen and "20<-22" when not.
        events.push_back(std::to_string(index) + "<-" + std::to_string((chosen ? 30 : 20) + row));
    }
    void DrawScore() override { events.push_back("draw"); }
    void clearScore() override { events.push_back("clear"); }
};

std::string Hex(const RecordingOut::Message &m)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", m.bytes[0], m.bytes[1], m.bytes[2]);
    return text;
}

struct Action {
    std::int64_t atMs;
    enum class Kind { Click, Play, Reset, Exit } kind;
    int value;
    // Where the page's timer had already run the lesson when the action came
    // (the event runner only); at least atMs.
    std::optional<std::int64_t> aheadToMs;
};

std::vector<Action> ActionsOf(const json::Value &c)
{
    std::vector<Action> actions;
    for (const json::Value &a : c.member("actions")->array) {
        const auto at = static_cast<std::int64_t>(a.member("at")->number);
        if (const json::Value *index = a.member("click"))
            actions.push_back({at, Action::Kind::Click, int(index->number), {}});
        else if (const json::Value *steps = a.member("play"))
            actions.push_back({at, Action::Kind::Play, int(steps->number), {}});
        else if (a.member("reset"))
            actions.push_back({at, Action::Kind::Reset, 0, {}});
        else
            actions.push_back({at, Action::Kind::Exit, 0, {}});
        if (const json::Value *ahead = a.member("aheadTo")) {
            actions.back().aheadToMs = static_cast<std::int64_t>(ahead->number);
            REQUIRE(*actions.back().aheadToMs >= at);
        }
    }
    return actions;
}

// What a run leaves behind, for the checks.
struct Outcome {
    std::vector<RecordingOut::Message> messages;
    std::vector<std::string> view;
    MelodyModel model;
    bool silent = true;  // no key left sounding
    // Measured from after the "before" clicks until the last handler has ended.
    std::int64_t elapsedNs = 0;
};

// The melody, sound and view of one lesson; `clock` is whatever the runner
// keeps time with.
struct Bench {
    // Members are built in the order they are declared, so `out` must stay above `sound`, and
    // `model`, `view` and `sound` above `lesson`, which is handed all three.
    explicit Bench(TickClock &clock, EventPump &pump)
        : out(clock), sound(out, clock, pump), lesson(model, sound, view)
    {
        // Without an open output nothing would be sent, though notes would still take their time.
        sound.openDefault();
        fillPitchOffsets(model);
    }
    MelodyModel model;
    RecordingView view;
    RecordingOut out;
    Module1 sound;
    Lesson lesson;
};

// Only the first action is called from here. Its waits run the pump, and the pump's hook starts
// the later actions inside those waits, nested as deep as the case makes them.
Outcome RunBlocking(const json::Value &c)
{
    SoundRig rig;  // for its clock and 1-ms pump; the bench has its own output
    Bench b(rig.clock, rig.pump);
    // These clicks prepare the melody. The hook is not set yet, so nothing nests inside them.
    if (const json::Value *before = c.member("before")) {
        for (const json::Value &index : before->array)
            b.lesson.gridClick(int(index.number));
    }
    // Drops what the preparing clicks recorded but keeps the melody they left; `start` is read
    // afterwards for the same reason.
    b.out.clearMessages();
    b.view.events.clear();
    const std::int64_t start = rig.clock.nowNs();
    const std::vector<Action> actions = ActionsOf(c);
    const auto run = [&b](const Action &a) {
        switch (a.kind) {
            case Action::Kind::Click:
                b.lesson.gridClick(a.value);
                break;
            case Action::Kind::Play:
                b.lesson.playPhrase(a.value);
                break;
            case Action::Kind::Reset:
                b.lesson.reset();
                break;
            case Action::Kind::Exit:
                b.sound.closeOutput();
                break;
        }
    };
    // Action 0 is run directly below, so the hook begins with action 1.
    size_t next = 1;
    rig.pump.onPass = [&] {
        // `next` moves on before the handler is entered. That handler may wait and so come back
        // into this hook, which must then find the following action and not start the same one
        // again.
        while (next < actions.size() && rig.clock.nowNs() - start >= actions[next].atMs * kNsPerMs)
            run(actions[next++]);
    };
    // Runs at once whatever its `atMs` says; the case needs at least one action.
    run(actions.front());
    // The hook fires only while some handler waits, so an action timed after the last wait would
    // be left over and the case would prove less than it says.
    CHECK_MESSAGE(next == actions.size(), "an action came after every handler had ended");
    return {b.out.messages(), b.view.events, b.model, b.sound.soundingKeys().none(),
            rig.clock.nowNs() - start};
}

// The event runner keeps the lesson's own time; the output stamps each
// message with it.
class LessonTime final : public TickClock {
public:
    // The bench needs a clock before the EventLesson that supplies the time can exist; until
    // `lesson` is set the time is 0.
    std::int64_t nowNs() override { return lesson ? lesson->nowNs() : 0; }
    const EventLesson *lesson = nullptr;
};

class NoPump final : public EventPump {
public:
    // FAIL ends the test case, so a blocking wait reached through the event runner shows up at
    // once.
    void pump(std::chrono::nanoseconds) override { FAIL("the event runner never waits"); }
};

Outcome RunEvents(const json::Value &c)
{
    LessonTime time;
    NoPump pump;
    Bench b(time, pump);
    EventLesson events(b.lesson, b.sound);
    time.lesson = &events;
    std::int64_t now = 0;
    const auto drain = [&] {
        while (const std::optional<std::int64_t> due = events.nextDueNs()) {
            now = std::max(now, *due);
            events.advance(now);
        }
    };
    if (const json::Value *before = c.member("before")) {
        for (const json::Value &index : before->array) {
            events.click(int(index.number), now);
            drain();
        }
    }
    b.out.clearMessages();
    b.view.events.clear();
    const std::int64_t start = now;
    for (const Action &a : ActionsOf(c)) {
        const std::int64_t at = start + a.atMs * kNsPerMs;
        // The page's timer resumes waits a little before they end, so the
        // lesson may already stand past the time a press then comes with.
        const std::int64_t lead = start + a.aheadToMs.value_or(a.atMs) * kNsPerMs;
        while (const std::optional<std::int64_t> due = events.nextDueNs()) {
            if (*due > lead)
                break;
            events.advance(*due);
        }
        switch (a.kind) {
            case Action::Kind::Click:
                events.click(a.value, at);
                break;
            case Action::Kind::Play:
                events.play(a.value, at);
                break;
            case Action::Kind::Reset:
                events.reset(at);
                break;
            case Action::Kind::Exit:
                events.exit(at);
                break;
        }
        now = at;
    }
    drain();
    return {b.out.messages(), b.view.events, b.model, b.sound.soundingKeys().none(),
            events.nowNs() - start};
}

// A case whose actions lean on the event runner's lead is checked by the
// blocking wait only for what does not depend on when the action came in a
// note: the view, the melody and the keys left sounding.
bool LeansOnLead(const json::Value &c)
{
    for (const Action &a : ActionsOf(c)) {
        if (a.aheadToMs)
            return true;
    }
    return false;
}

enum class Runner { Blocking, Events };

void CheckOutcome(const json::Value &c, const Outcome &o, Runner runner)
{
    const bool timed = runner == Runner::Events || !LeansOnLead(c);
    if (const json::Value *messages = timed ? c.member("messages") : nullptr) {
        std::vector<std::string> expected;
        for (const json::Value &m : messages->array)
            expected.push_back(m.string);
        std::vector<std::string> sent;
        for (const auto &m : o.messages)
            sent.push_back(Hex(m));
        CHECK(sent == expected);
    }
    if (const json::Value *view = c.member("view")) {
        std::vector<std::string> expected;
        for (const json::Value &v : view->array)
            expected.push_back(v.string);
        CHECK(o.view == expected);
    }
    if (const json::Value *count = c.member("viewCount"))
        CHECK(o.view.size() == size_t(count->number));
    if (const json::Value *last = c.member("viewLast")) {
        REQUIRE(!o.view.empty());
        CHECK(o.view.back() == last->string);
    }
    if (const json::Value *slots = c.member("slots")) {
        for (const json::Member &slot : slots->object)
            CHECK_MESSAGE(o.model.SlotChoice.at(std::stoul(slot.key)) == int(slot.value.number),
                          "slot " << slot.key);
    }
    if (c.member("sounding"))
        CHECK(o.silent);
    if (const json::Value *durations = timed ? c.member("durations") : nullptr) {
        // Each sounding message against the next silencing one of its key.
        std::vector<std::int64_t> held;
        for (size_t i = 0; i < o.messages.size(); ++i) {
            if (o.messages[i].bytes[2] == 0)
                continue;
            for (size_t j = i + 1; j < o.messages.size(); ++j) {
                if (o.messages[j].bytes[1] == o.messages[i].bytes[1] &&
                    o.messages[j].bytes[2] == 0) {
                    held.push_back((o.messages[j].timeNs - o.messages[i].timeNs) / kNsPerMs);
                    break;
                }
            }
        }
        REQUIRE(held.size() == durations->array.size());
        for (size_t i = 0; i < held.size(); ++i) {
            const auto expected = static_cast<std::int64_t>(durations->array[i].number);
            CHECK_MESSAGE((held[i] >= expected && held[i] <= expected + 1),
                          "note " << i << " held " << held[i] << " ms");
        }
    }
    if (const json::Value *length = timed ? c.member("lengthMs") : nullptr) {
        const auto ms = static_cast<std::int64_t>(length->number);
        CHECK(o.elapsedNs >= ms * kNsPerMs);
        CHECK(o.elapsedNs < (ms + 50) * kNsPerMs);
    }
    // Once every handler has returned, each column has at most one lit
    // button and it matches SlotChoice. After an exit no handler returns.
    const std::vector<Action> actions = ActionsOf(c);
    for (const Action &a : actions) {
        if (a.kind == Action::Kind::Exit)
            return;
    }
    for (int s = 0; s < kSlotCount; ++s) {
        int lit = 0;
        int litRow = -1;
        for (int r = 0; r < kRowCount; ++r) {
            if (o.model.ButtonOn.at(size_t(gridIndex(s, r)))) {
                ++lit;
                litRow = r;
            }
        }
        CHECK_MESSAGE((lit <= 1 && o.model.SlotChoice.at(size_t(s)) == litRow + 1), "slot " << s);
    }
}

}  // namespace

TEST_CASE("the lesson's shared cases, with the blocking wait and with the event runner")
{
    const json::Value table = ReadCaseFile("lesson.json");
    REQUIRE(table.member("cases"));
    REQUIRE(!table.member("cases")->array.empty());
    for (const json::Value &c : table.member("cases")->array) {
        const std::string name = c.member("name")->string;
        SUBCASE((name + ", blocking").c_str())
        {
            CheckOutcome(c, RunBlocking(c), Runner::Blocking);
        }
        SUBCASE((name + ", events").c_str())
        {
            CheckOutcome(c, RunEvents(c), Runner::Events);
        }
    }
}

TEST_CASE("an event runner's late timer does not shift the phrase")
{
    // The page notices a wait's end a few milliseconds late; the notes after
    // it still start at their nominal times.
    LessonTime time;
    NoPump pump;
    Bench b(time, pump);
    EventLesson events(b.lesson, b.sound);
    time.lesson = &events;
    events.play(kTwoBarSteps, 0);
    // Every wait is reported 3 ms after it was due.
    while (const std::optional<std::int64_t> due = events.nextDueNs())
        events.advance(*due + 3 * kNsPerMs);
    std::vector<std::int64_t> starts;
    for (const auto &m : b.out.messages()) {
        if (m.bytes[2] != 0)
            starts.push_back(m.timeNs / kNsPerMs);
    }
    // If the delay were carried along, the second note would start at 403. The gap from 800 to
    // 1600 is a 400 ms note and a 400 ms rest.
    CHECK(starts == std::vector<std::int64_t>{0, 400, 600, 800, 1600, 2000, 2200, 2400});
    CHECK(events.depth() == 0);
}

TEST_CASE("a press from before the event runner's time runs at its time, across the counter's wrap")
{
    // The page's timer runs the lesson to step 2's start, 400 ms in; a
    // click that was under way then comes 10 ms earlier. It sounds at 400,
    // and the phrase keeps its times, wherever the millisecond counter is.
    constexpr std::int64_t kMsPerWrap = std::int64_t{1} << 32;
    for (const std::int64_t startMs :
         {std::int64_t{0}, kMsPerWrap - 100, kMsPerWrap / 2 - 100, kMsPerWrap - 395}) {
        CAPTURE(startMs);
        LessonTime time;
        NoPump pump;
        Bench b(time, pump);
        EventLesson events(b.lesson, b.sound);
        time.lesson = &events;
        const std::int64_t start = startMs * kNsPerMs;
        events.play(kTwoBarSteps, start);
        events.advance(*events.nextDueNs());
        events.click(20, start + 390 * kNsPerMs);
        CHECK(events.nowNs() == start + 400 * kNsPerMs);
        while (const std::optional<std::int64_t> due = events.nextDueNs())
            events.advance(*due);
        std::vector<std::int64_t> starts;
        for (const auto &m : b.out.messages()) {
            if (m.bytes[2] != 0)
                starts.push_back((m.timeNs - start) / kNsPerMs);
        }
        CHECK(starts == std::vector<std::int64_t>{0, 400, 400, 600, 800, 1600, 2000, 2200, 2400});
        CHECK(events.nowNs() - start == 3200 * kNsPerMs);
        CHECK(b.sound.soundingKeys().none());
    }
}

TEST_CASE("after an exit the event runner takes no more events")
{
    LessonTime time;
    NoPump pump;
    Bench b(time, pump);
    EventLesson events(b.lesson, b.sound);
    time.lesson = &events;
    events.play(kFourBarSteps, 0);
    events.exit(10 * kNsPerMs);
    // Counted after the exit, so whatever the exit itself sent to silence the held note is
    // included.
    const size_t sent = b.out.messages().size();
    // Button 20 is slot 3, row 2 (3 * 6 + 2); had the click been taken, that slot's choice would
    // be 3 and not 0.
    events.click(20, 20 * kNsPerMs);
    events.play(kTwoBarSteps, 30 * kNsPerMs);
    // Ten seconds lie well past the end of the four bars, which take 16 quarters of 400 ms, or 6.4
    // s.
    events.advance(10'000 * kNsPerMs);
    CHECK(events.ended());
    CHECK(b.out.messages().size() == sent);
    CHECK(!events.nextDueNs());
    CHECK(b.model.SlotChoice.at(3) == 0);
}
