// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "lesson.h"
#include "phrase.h"
#include "soundrig.h"

#include <QTest>

#include <functional>
#include <map>

using namespace onkai;
using namespace onkai::test;

namespace {

// Records what the handlers ask of the window, in order.
struct RecordingView final : LessonView {
    // One list for pictures, draws and clears, so that a test also checks their order relative to
    // each other.
    QStringList events;
    void SetGridPicture(int index, int row, bool chosen) override
    {
        // Encodes the picture as 30 + row when chosen and 20 + row when normal. Button 20 is in
        // row 2, so choosing it records "20<-32" and clearing it "20<-22".
        events << QStringLiteral("%1<-%2").arg(index).arg((chosen ? 30 : 20) + row);
    }
    void DrawScore() override { events << QStringLiteral("draw"); }
    void ClearScore() override { events << QStringLiteral("clear"); }
};

// A lesson over a fake clock that moves 1 ms per dispatch pass; `at(ms, f)`
// runs f nested inside whatever note is sounding when the clock reaches ms.
struct LessonFixture : SoundRig {
    LessonFixture()
    {
        sound.OpenDefault();
        FillPitchOffsets(model);
        // The callback holds this fixture's address, so a fixture must stay where it was built.
        pump.onPass = [this] {
            const qint64 now = clock.nowNs() / 1'000'000;
            // Several actions may be due in one pass. The loop starts again from begin() each time
            // because an action can itself play a note, which re-enters this callback and changes
            // the map.
            while (!scheduled.empty() && scheduled.begin()->first <= now) {
                auto action = scheduled.begin()->second;
                // Erased before it runs: the action's own note pumps again, and an entry still in
                // the map would be started a second time. The copy taken above keeps the function
                // alive meanwhile.
                scheduled.erase(scheduled.begin());
                action();
            }
        };
    }
    // The time is absolute on the fake clock, not relative to the call, so a test that has already
    // made clicks must add the current time. Actions with equal times run in the order they were
    // added.
    void at(qint64 ms, std::function<void()> action) { scheduled.emplace(ms, std::move(action)); }

    // Drops the time stamps, so whole sequences can be compared by content; tests about timing
    // read out.messages() themselves.
    QList<Bytes> bytes() const
    {
        QList<Bytes> result;
        for (const auto &m : out.messages())
            result.append(m.bytes);
        return result;
    }
    // Each column has at most one lit button, and it matches SlotChoice.
    bool invariantHolds() const
    {
        for (int s = 0; s < kSlotCount; ++s) {
            int lit = 0, litRow = -1;
            for (int r = 0; r < kRowCount; ++r) {
                if (model.ButtonOn[size_t(GridIndex(s, r))]) {
                    ++lit;
                    litRow = r;
                }
            }
            // SlotChoice is the row plus one, with 0 for an empty column. With nothing lit litRow
            // stays -1 and gives 0; row 2 gives 3.
            if (lit > 1 || model.SlotChoice[size_t(s)] != litRow + 1)
                return false;
        }
        return true;
    }

    // The lesson below holds references to the model and the view, so these must be declared
    // before it.
    MelodyModel model;
    RecordingView view;
    Lesson lesson{model, sound, view};
    std::multimap<qint64, std::function<void()>> scheduled;
};

// The messages of phrase steps [from, to) for the given slot keys.
QList<Bytes> Phrase(const std::array<int, kSlotCount> &slotKeys, int from, int to)
{
    QList<Bytes> result;
    for (int i = from; i < to; ++i) {
        const PhraseStep &step = kPhrase[size_t(i)];
        // A rest sends a single message, silencing key 60, where a note sends two. Code that walks
        // through the messages must allow for that.
        if (step.kind == PhraseStep::Kind::Rest) {
            result << SilencingBytes(60);
            continue;
        }
        // Fixed notes are A4 whatever the pupil chose; other notes take the key of their slot.
        const int key = step.kind == PhraseStep::Kind::FixedNote ? 69 : slotKeys[size_t(step.slot)];
        result << SoundingBytes(key) << SilencingBytes(key);
    }
    return result;
}

// An empty slot is not silent in playback: it sounds C4, key 60.
constexpr std::array<int, kSlotCount> kNothingChosen = {60, 60, 60, 60, 60, 60, 60,
                                                        60, 60, 60, 60, 60, 60, 60};

}  // namespace

// Lets Bytes travel through the data table columns and QFETCH. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Bytes)

class TestLesson : public QObject {
    Q_OBJECT

private slots:
    void gridTransitions_data();
    void gridTransitions();
    void twoBarsWithNothingChosen();
    void phraseLengthsAndSlotDurations_data();
    void phraseLengthsAndSlotDurations();
    void fullMelodyPlaysChosenKeys();
    void pickDuringPlaybackIsHeardInTheSameRun();
    void resetDuringPlaybackSilencesTheRestToC4();
    void nestedPlayRunsWholeBeforeTheOuterResumes();
    void clicksNestedInAPickKeepTheInvariant_data();
    void clicksNestedInAPickKeepTheInvariant();
    void resetLoadsEveryNormalPictureAndSendsNothing();
};

void TestLesson::gridTransitions_data()
{
    QTest::addColumn<QList<int>>("before");  // clicks made first
    QTest::addColumn<int>("click");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<Bytes>>("sound");
    QTest::addColumn<int>("slotChoice");

    // Button 20 is slot 3, row 2. The pick loads one picture, sounds A4 (69) and leaves the choice
    // at 2 + 1 = 3.
    QTest::newRow("button 20 in an empty column")
        << QList<int>{} << 20 << QStringList{"20<-32", "draw"}
        << QList<Bytes>{SoundingBytes(69), SilencingBytes(69)} << 3;
    QTest::newRow("button 83: slot 13, D4")
        << QList<int>{} << 83 << QStringList{"83<-35", "draw"}
        << QList<Bytes>{SoundingBytes(62), SilencingBytes(62)} << 6;
    QTest::newRow("button 0: slot 0, D5")
        << QList<int>{} << 0 << QStringList{"0<-30", "draw"}
        << QList<Bytes>{SoundingBytes(74), SilencingBytes(74)} << 1;
    // Slot 3 owns buttons 18 to 23. Moving the choice from 20 to 22 first puts all six back to
    // their normal pictures and then lights 22, so the lit button's old picture cannot remain.
    QTest::newRow("button 22 while 20 is lit")
        << QList<int>{20} << 22
        << QStringList{"18<-20", "19<-21", "20<-22", "21<-23", "22<-24", "23<-25", "22<-34", "draw"}
        << QList<Bytes>{SoundingBytes(64), SilencingBytes(64)} << 5;
    // Clicking the lit button empties the slot: one normal picture, a redraw, no note and choice
    // 0.
    QTest::newRow("button 20 again clears it")
        << QList<int>{20} << 20 << QStringList{"20<-22", "draw"} << QList<Bytes>{} << 0;
    // Button 46 is slot 7, row 4, so nothing in slot 3 may be reloaded even though 20 is lit
    // there.
    QTest::newRow("a pick in another column touches only its own")
        << QList<int>{20} << 46 << QStringList{"46<-34", "draw"}
        << QList<Bytes>{SoundingBytes(64), SilencingBytes(64)} << 5;
}

void TestLesson::gridTransitions()
{
    QFETCH(QList<int>, before);
    QFETCH(int, click);
    QFETCH(QStringList, events);
    QFETCH(QList<Bytes>, sound);
    QFETCH(int, slotChoice);
    LessonFixture f;
    for (int index : before)
        f.lesson.GridClick(index);
    // The setup clicks have left events and messages of their own; only those of the click under
    // test are compared.
    f.view.events.clear();
    f.out.clearMessages();
    // Read after the setup clicks, since their notes have moved the fake clock.
    const qint64 start = f.clock.nowNs();

    f.lesson.GridClick(click);

    QCOMPARE(f.view.events, events);
    QCOMPARE(f.bytes(), sound);
    QCOMPARE(f.model.SlotChoice[size_t(SlotOfIndex(click))], slotChoice);
    // The current slot and row follow the click even when it clears the button.
    QCOMPARE(f.model.CurrentSlot, SlotOfIndex(click));
    QCOMPARE(int(f.model.CurrentRow), RowOfIndex(click));
    QVERIFY(f.invariantHolds());
    if (!sound.isEmpty()) {
        const auto &m = f.out.messages();
        // The message comparison above has already established that there are exactly two, so both
        // indexes exist. The note is held for at least 100 ms.
        QVERIFY(m[1].timeNs - m[0].timeNs >= FakeClock::msToNs(100));
    } else {
        QCOMPARE(f.clock.nowNs(), start);  // a clear does not wait
    }
}

void TestLesson::twoBarsWithNothingChosen()
{
    LessonFixture f;
    f.lesson.PlayPhrase(kTwoBarSteps);
    // Five steps make nine messages: fixed A4, two empty slots heard as C4, fixed A4, and a rest
    // with its single silencing message.
    const QList<Bytes> bar = {SoundingBytes(69),  SilencingBytes(69), SoundingBytes(60),
                              SilencingBytes(60), SoundingBytes(60),  SilencingBytes(60),
                              SoundingBytes(69),  SilencingBytes(69), SilencingBytes(60)};
    QCOMPARE(f.bytes(), bar + bar);
    QVERIFY(f.view.events.isEmpty());  // playback changes nothing on screen
}

void TestLesson::phraseLengthsAndSlotDurations_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("nominalMs");
    // A bar lasts 1600 ms: 400 + 200 + 200 + 400 + 400 with the rest, so two bars take 3200.
    QTest::newRow("two bars") << kTwoBarSteps << 3200;
    QTest::newRow("four bars") << kFourBarSteps << 6400;
}

void TestLesson::phraseLengthsAndSlotDurations()
{
    QFETCH(int, steps);
    QFETCH(int, nominalMs);
    LessonFixture f;
    const qint64 start = f.clock.nowNs();
    f.lesson.PlayPhrase(steps);
    const qint64 took = f.clock.nowNs() - start;
    QVERIFY(took >= FakeClock::msToNs(nominalMs));
    // The fake clock moves in whole milliseconds, so a wait may end a little late; up to 2 ms a
    // step is accepted, but never an early finish.
    QVERIFY(took < FakeClock::msToNs(nominalMs + 2 * steps));

    // Each note's length is read from its on and off times: slots 4 and 7
    // (steps 11 and 14) and the fixed notes are quarters, other slots eighths.
    const auto &m = f.out.messages();
    // Index of the current step's first message. It advances by one for a rest and by two for a
    // note, and a wrong stride would pair one note's end with the next one's start.
    qsizetype i = 0;
    for (int s = 0; s < steps; ++s) {
        const PhraseStep &step = kPhrase[size_t(s)];
        if (step.kind == PhraseStep::Kind::Rest) {
            ++i;
            continue;
        }
        const qint64 heldMs = (m[i + 1].timeNs - m[i].timeNs) / 1'000'000;
        const int expected =
            (step.kind == PhraseStep::Kind::FixedNote || step.slot == 4 || step.slot == 7) ? 400
                                                                                           : 200;
        QVERIFY2(heldMs >= expected && heldMs <= expected + 1, qPrintable(QString::number(s)));
        i += 2;
    }
}

void TestLesson::fullMelodyPlaysChosenKeys()
{
    LessonFixture f;
    // One pick per slot, cycling through the rows.
    std::array<int, kSlotCount> keys{};
    const int rowKeys[] = {74, 72, 69, 67, 64, 62};
    for (int s = 0; s < kSlotCount; ++s) {
        // For example, slot 7 takes row 1: grid button 43, key 72.
        f.lesson.GridClick(GridIndex(s, s % 6));
        keys[size_t(s)] = rowKeys[s % 6];
    }
    // Every pick sounds its own note, which must not be mixed up with the playback compared below.
    f.out.clearMessages();
    f.lesson.PlayPhrase(kFourBarSteps);
    QCOMPARE(f.bytes(), Phrase(keys, 0, kFourBarSteps));
    // Step 2 with D5 in slot 0 (grid button 0): 90 4A 7F then 90 4A 00.
    QCOMPARE(f.bytes()[2], SoundingBytes(74));
    // Messages 0 and 1 belong to step 1. A note is ended by a note-on with velocity 0, hence the
    // same first two bytes.
    QCOMPARE(f.bytes()[3], SilencingBytes(74));
}

void TestLesson::pickDuringPlaybackIsHeardInTheSameRun()
{
    LessonFixture f;
    // Step 1 lasts 400 ms, so the pick and its 100 ms note fit inside it.
    f.at(300, [&] { f.lesson.GridClick(83); });  // slot 13, D4, during bar 1
    f.lesson.PlayPhrase(kFourBarSteps);

    std::array<int, kSlotCount> keys = kNothingChosen;
    // Expected because playback looks up a slot when it reaches it; keys gathered at the start of
    // the run would leave C4 here.
    keys[13] = 62;
    QList<Bytes> expected = Phrase(keys, 0, 1);  // step 1: A4 on, (pick), A4 off
    // The pick's two messages go between step 1's on and off, as the click runs while that A4 is
    // still sounding.
    expected.insert(1, SoundingBytes(62));
    expected.insert(2, SilencingBytes(62));
    expected += Phrase(keys, 1, kFourBarSteps);
    QCOMPARE(f.bytes(), expected);
    QCOMPARE(f.bytes().count(SoundingBytes(62)), 2);  // the pick's own note and step 20
    QVERIFY(f.invariantHolds());
}

void TestLesson::resetDuringPlaybackSilencesTheRestToC4()
{
    LessonFixture f;
    for (int s = 0; s < kSlotCount; ++s)
        f.lesson.GridClick(GridIndex(s, 2));  // A4 everywhere
    f.out.clearMessages();
    f.view.events.clear();
    // The 14 picks have already moved the clock, so the reset has to be scheduled from here.
    const qint64 now = f.clock.nowNs() / 1'000'000;
    // The first two bars take 3200 ms, which puts the reset about 100 ms into the quarter note of
    // slot 4.
    f.at(now + 3300, [&] { f.lesson.Reset(); });  // during step 11 (slot 4)
    f.lesson.PlayPhrase(kFourBarSteps);

    std::array<int, kSlotCount> a4{};
    a4.fill(69);
    // Step 11 is still written with A4 at both ends: a sounding note must be ended with the key it
    // began with, even though the reset has emptied its slot.
    QList<Bytes> expected = Phrase(a4, 0, 11);
    expected += Phrase(kNothingChosen, 11, kFourBarSteps);
    QCOMPARE(f.bytes(), expected);
    // 84 normal pictures and one clear. Playback adds no events of its own.
    QCOMPARE(f.view.events.size(), 85);
    QCOMPARE(f.view.events.last(), QStringLiteral("clear"));
    QCOMPARE(f.model.SlotChoice, (std::array<int, kSlotCount>{}));
}

void TestLesson::nestedPlayRunsWholeBeforeTheOuterResumes()
{
    LessonFixture f;
    // Step 1 ends near 400 ms, so this falls about 50 ms into step 2, the first empty slot.
    f.at(450, [&] { f.lesson.PlayPhrase(kTwoBarSteps); });  // during step 2
    f.lesson.PlayPhrase(kTwoBarSteps);

    QList<Bytes> expected = Phrase(kNothingChosen, 0, 1);
    expected << SoundingBytes(60);                        // step 2 sounding...
    expected += Phrase(kNothingChosen, 0, kTwoBarSteps);  // ...the whole nested run...
    expected << SilencingBytes(60);                       // ...then step 2 ends
    expected += Phrase(kNothingChosen, 2, kTwoBarSteps);
    QCOMPARE(f.bytes(), expected);
}

void TestLesson::clicksNestedInAPickKeepTheInvariant_data()
{
    QTest::addColumn<int>("pick");
    QTest::addColumn<QList<int>>("nested");  // clicks made inside the pick's note
    QTest::addColumn<bool>("reset");         // a reset inside the note first
    QTest::addColumn<int>("slotChoice");
    // The nested click finds the button already lit, because the choice is stored before the note
    // plays. Were it stored afterwards, the outer pick would put back what the nested click had
    // cleared.
    QTest::newRow("same button: clears it") << 20 << QList<int>{20} << false << 0;
    QTest::newRow("other row of the column") << 20 << QList<int>{22} << false << 5;
    QTest::newRow("other row, then the first again") << 20 << QList<int>{22, 20} << false << 3;
    QTest::newRow("another column") << 20 << QList<int>{83} << false << 3;
    // The outer pick still finishes its note after the reset, but must not bring its choice back.
    QTest::newRow("reset") << 20 << QList<int>{} << true << 0;
    // Button 19 is slot 3, row 1, so the final choice is 2.
    QTest::newRow("reset, then another row") << 20 << QList<int>{19} << true << 2;
}

void TestLesson::clicksNestedInAPickKeepTheInvariant()
{
    QFETCH(int, pick);
    QFETCH(QList<int>, nested);
    QFETCH(bool, reset);
    QFETCH(int, slotChoice);
    LessonFixture f;
    // Each nested click comes inside the note of the one before it.
    qint64 when = 20;
    if (reset)
        f.at(when++, [&] { f.lesson.Reset(); });
    // The index is captured by value, since the loop variable is gone by the time the action runs.
    // Without a reset, the clicks come at 40 and 60 ms, each inside the 100 ms note before it.
    for (int index : nested)
        f.at(when += 20, [&f, index] { f.lesson.GridClick(index); });
    f.lesson.GridClick(pick);

    // An action left over would mean that a click never happened inside the note, and the checks
    // below would prove nothing about nesting.
    QVERIFY(f.scheduled.empty());
    QVERIFY(f.invariantHolds());
    QCOMPARE(f.model.SlotChoice[size_t(SlotOfIndex(pick))], slotChoice);
    QVERIFY(f.sound.SoundingKeys().none());
    // The outer pick is the last to finish, and it redraws the score even when a reset has come in
    // between.
    QCOMPARE(f.view.events.last(), QStringLiteral("draw"));
}

void TestLesson::resetLoadsEveryNormalPictureAndSendsNothing()
{
    LessonFixture f;
    f.lesson.GridClick(20);
    f.lesson.GridClick(83);
    f.out.clearMessages();
    // The second round resets a grid that is already empty and must still load all 84 pictures, so
    // a shortcut that skips unlit buttons would fail.
    for (int round = 0; round < 2; ++round) {
        f.view.events.clear();
        f.lesson.Reset();
        QStringList expected;
        for (int i = 0; i < kGridButtonCount; ++i)
            expected << QStringLiteral("%1<-%2").arg(i).arg(20 + i % 6);
        expected << "clear";
        QCOMPARE(f.view.events, expected);
        QCOMPARE(f.model.SlotChoice, (std::array<int, kSlotCount>{}));
        QCOMPARE(f.model.ButtonOn, (std::array<int, kGridButtonCount>{}));
        // A reset empties the choices but leaves the pitch table whole; later picks still need it.
        QCOMPARE(f.model.PitchOffset, kPitchOffsets);
    }
    QVERIFY(f.out.messages().isEmpty());
    // The next click is a pick in an empty column: one picture, no reloads.
    f.view.events.clear();
    // Button 20 was lit before the resets. Had its state survived, this click would clear it
    // instead of choosing it.
    f.lesson.GridClick(20);
    QCOMPARE(f.view.events, (QStringList{"20<-32", "draw"}));
}

// The window is replaced by a recording view, so a QCoreApplication is enough and the test needs
// no display.
QTEST_GUILESS_MAIN(TestLesson)
#include "tst_lesson.moc"
