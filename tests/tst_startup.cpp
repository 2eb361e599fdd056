// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "facebutton.h"
#include "form1.h"
#include "formcontrols.h"
#include "modalanswerer.h"
#include "soundrig.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace onkai;
using namespace onkai::test;

// The first three tests run Form1 in this process on a SoundRig, with lambdas in place of the beep
// and of the program's end, so both can be counted. The last two are about how a process ends, so
// they start onkai-exitprobe with a scenario name and compare the lines it prints with the
// expected ones.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void noOutputBeepsAndShowsTheMessage_data();
    void noOutputBeepsAndShowsTheMessage();
    void outputOpensAndFillsTheModel();
    void exitButtonClosesTheOutput();
    void exitFromNestedWaitsEndsTheProgramAtOnce_data();
    void exitFromNestedWaitsEndsTheProgramAtOnce();
    void signalEndsTheProgramInEveryPhase_data();
    void signalEndsTheProgramInEveryPhase();
};

// Two ways to have no sound, nothing counted or a counted output that will not open, which must
// look alike to the user.
void TestStartup::noOutputBeepsAndShowsTheMessage_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("openFails");
    QTest::newRow("no output") << 0 << false;
    QTest::newRow("output counted but open fails") << 1 << true;
}

void TestStartup::noOutputBeepsAndShowsTheMessage()
{
    QFETCH(int, count);
    QFETCH(bool, openFails);
    SoundRig rig;
    rig.out.setOutputCount(count);
    rig.out.setOpenFails(openFails);
    int beeps = 0;
    Form1 window({&rig.sound, {}, [&] { ++beeps; }, [] {}});

    ModalAnswerer answerer;
    // Stays -1 if no box comes. The callback copies the beep count while the box is up, so 1
    // proves that the beep came first. The answerer is set up before Load(), because the box is
    // shown and answered inside that call.
    int beepsBeforeBox = -1;
    answerer.onMessageBox = [&](const QMessageBox &) { beepsBeforeBox = beeps; };
    window.Load();

    QCOMPARE(answerer.boxes.size(), 1);
    const ModalAnswerer::Box &seen = answerer.boxes.first();
    QCOMPARE(beepsBeforeBox, 1);
    QCOMPARE(beeps, 1);
    QCOMPARE(seen.text, QStringLiteral("ご使用の環境では、MIDI音源を使用できません。"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons.size(), 1);
    // Titled with the program's Japanese name, as its window is.
    QCOMPARE(seen.title, QStringLiteral("日本の音楽\u3000by Veltan"));
    QCOMPARE(rig.sound.MidiOutHandle(), MidiHandle(0));
    // The model keeps its creation values: no pitch offsets were filled.
    QCOMPARE(window.model().PitchOffset, (std::array<qint16, 7>{}));

    // The program goes on silent: a note still takes its time, sends nothing.
    rig.sound.PlayNote(14, 100);
    QVERIFY(rig.out.messages().empty());
    QVERIFY(rig.clock.nowNs() >= FakeClock::msToNs(100));
}

void TestStartup::outputOpensAndFillsTheModel()
{
    SoundRig rig;
    int beeps = 0;
    Form1 window({&rig.sound, {}, [&] { ++beeps; }, [] {}});
    // Filled with values other than zero, so the zeros checked after Load() prove a reset and not
    // just untouched fields.
    window.model().SlotChoice.fill(4);
    window.model().ButtonOn.fill(1);

    window.Load();

    QCOMPARE(beeps, 0);
    QVERIFY(rig.out.isOpen());
    QVERIFY(rig.sound.MidiOutHandle() != 0);
    QCOMPARE(window.model().SlotChoice, (std::array<int, kSlotCount>{}));
    QCOMPARE(window.model().ButtonOn, (std::array<int, kGridButtonCount>{}));
    QCOMPARE(window.model().PitchOffset, (std::array<qint16, 7>{0, 14, 12, 9, 7, 4, 2}));
    // Opening the output must not send anything by itself.
    QVERIFY(rig.out.messages().empty());
}

void TestStartup::exitButtonClosesTheOutput()
{
    SoundRig rig;
    int ended = 0;
    // The last callback only counts, so the test outlives the click and can check that the output
    // was closed once and the end asked for once.
    Form1 window({&rig.sound, {}, [] {}, [&] { ++ended; }});
    window.Load();
    window.show();

    QTest::mouseClick(Command5(window), Qt::LeftButton);
    QCOMPARE(rig.out.closeCount(), 1);
    QCOMPARE(ended, 1);
    QCOMPARE(Command5(window)->text(), QStringLiteral("終了"));
    QCOMPARE(window.windowTitle(), QStringLiteral("日本の音楽\u3000by Veltan"));
}

void TestStartup::exitFromNestedWaitsEndsTheProgramAtOnce_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("expected");
    // Left to unwind, the inner note 48 would stop before the outer 45. Here 45 goes first,
    // because the close silences the held keys, lowest first.
    QTest::newRow("exit button inside two nested notes")
        << "nested-notes" << QStringList{"open",          "send 90 45 7F", "send 90 48 7F",
                                         "send 90 45 00", "send 90 48 00", "close"};
    QTest::newRow("exit button during two-bar playback")
        << "play-exit"
        << QStringList{"open",          "send 90 45 7F", "send 90 45 00", "send 90 3C 7F",
                       "send 90 3C 00", "send 90 3C 7F", "send 90 3C 00", "send 90 45 7F",
                       "send 90 45 00", "close"};
    QTest::newRow("window closed through its frame during a note")
        << "close-window" << QStringList{"open", "send 90 43 7F", "send 90 43 00", "close"};
    QStringList fiftyRuns{"open"};
    // Each run starts key 45. In runs 5, 15, 25, 35 and 45 the next click comes during the second
    // note, so 45 is released and 3C is sounding when the next run starts. That makes 1 + 50 + 5 *
    // 2 + 3 = 64 lines in all.
    for (int run = 1; run <= 50; ++run) {
        fiftyRuns << "send 90 45 7F";
        if (run % 10 == 5)  // nested from its second note, slot 0's C4
            fiftyRuns << "send 90 45 00"
                      << "send 90 3C 7F";
    }
    // However many runs still hold them, 3C and 45 are each silenced once, and none of the fifty
    // runs sends anything more.
    fiftyRuns << "send 90 3C 00"
              << "send 90 45 00"
              << "close";
    QTest::newRow("exit button in the deepest of fifty nested play clicks")
        << "nested-plays" << fiftyRuns;
}

void TestStartup::exitFromNestedWaitsEndsTheProgramAtOnce()
{
    QFETCH(QString, scenario);
    QFETCH(QStringList, expected);
    QProcess probe;
    probe.start(QCoreApplication::applicationDirPath() + "/onkai-exitprobe", {scenario});
    // The time limit turns a probe that hangs in a nested wait into a failure instead of a stalled
    // test run.
    QVERIFY(probe.waitForFinished(30000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    // The output ends in a newline; without SkipEmptyParts the split would add an empty last entry
    // and the lists would differ.
    const QStringList lines =
        QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Held keys are silenced by the close itself; nothing resumes after it.
    QCOMPARE(lines, expected);
}

// Two signals in two phases give four rows. A stuck start-up ends without printing more, while a
// running loop still closes the output first.
void TestStartup::signalEndsTheProgramInEveryPhase_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("ready");  // the line printed once the phase is reached
    QTest::addColumn<int>("signal");
    QTest::addColumn<QStringList>("after");  // what is printed after `ready`
    for (int signal : {SIGTERM, SIGINT}) {
        const char *name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        // Nothing has sounded yet and no loop would read the signal's pipe.
        QTest::addRow("%s while start-up is stuck", name) << "blocked-start"
                                                          << "blocked" << signal << QStringList{};
        QTest::addRow("%s once the event loop runs", name)
            << "signal-in-loop"
            << "looping" << signal << QStringList{"close"};
    }
}

void TestStartup::signalEndsTheProgramInEveryPhase()
{
    QFETCH(QString, scenario);
    QFETCH(QString, ready);
    QFETCH(int, signal);
    QFETCH(QStringList, after);
    constexpr int kEndMs = 10'000;  // far less than the stuck start-up's minute
    QProcess probe;
    probe.start(QCoreApplication::applicationDirPath() + "/onkai-exitprobe", {scenario});
    QByteArray out;
    // The signal must wait for the `ready` line, or it could strike before the phase under test.
    // Output can arrive in pieces, so it is gathered in `out` and searched for the whole line each
    // time.
    QVERIFY(QTest::qWaitFor(
        [&] {
            probe.waitForReadyRead(50);
            out += probe.readAllStandardOutput();
            return out.split('\n').contains(ready.toUtf8());
        },
        kEndMs));
    ::kill(pid_t(probe.processId()), signal);
    QVERIFY2(probe.waitForFinished(kEndMs), "the signal did not end the program");
    // A process killed outright by the signal would count as CrashExit. NormalExit with 128 +
    // signal, 143 for SIGTERM (15) and 130 for SIGINT (2), shows that the program caught it and
    // exited by itself.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 128 + signal);
    out += probe.readAllStandardOutput();
    const QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    // Whatever came before `ready` is left out of the comparison. The wait above has found that
    // line, so indexOf cannot give -1 here.
    QCOMPARE(lines.mid(lines.indexOf(ready) + 1), after);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
