// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// A stand-alone program that the exit tests start as a child process: it
// builds the real window over an output that prints every call on standard
// output at once, drives a scenario, and lets the exit button end it.
#include "facebutton.h"
#include "fontsubstitutes.h"
#include "form1.h"
#include "formcontrols.h"
#include "qteventpump.h"
#include "safeending.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

using onkai::test::Command2;
using onkai::test::Command3;
using onkai::test::Command5;

namespace {

class PrintingOut final : public onkai::MidiOut {
public:
    std::string name() const override { return "printing"; }
    int outputCount() override { return 1; }
    onkai::MidiHandle openDefault() override
    {
        print("open");
        return kHandle;
    }
    bool sendShort(onkai::MidiHandle handle, quint32 message) override
    {
        if (handle != kHandle)
            return false;
        std::printf("send %02X %02X %02X\n", message & 0xFF, (message >> 8) & 0xFF,
                    (message >> 16) & 0xFF);
        std::fflush(stdout);
        if (onSent)
            onSent(message);
        return true;
    }
    void close(onkai::MidiHandle) override { print("close"); }

    static void print(const char *line)
    {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }

    // Told of every message once it is printed.
    std::function<void(quint32)> onSent;

private:
    static constexpr onkai::MidiHandle kHandle = 7;
};

}  // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    onkai::installFontSubstitutes();
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    onkai::SteadyTickClock clock;
    onkai::QtEventPump pump;
    PrintingOut output;
    onkai::Module1 sound(output, clock, pump);
    // The nested plays put their clicks into a note: at the slow tempo a
    // click late by a loaded machine's 150 ms still lands in the same note.
    onkai::LessonOptions options;
    if (scenario == QLatin1String("nested-plays"))
        options.quarterMs = onkai::kSlowQuarterMs;
    onkai::Form1 window({&sound, QCoreApplication::applicationDirPath(), {}, {}, false, options});
    window.Load();
    window.show();

    // Signals are watched for as the program watches them; the test sends
    // them once the scenario has printed where it stands.
    if (scenario == QLatin1String("blocked-start")) {
        // Start-up stuck before any event loop, as on a file that never
        // answers: a signal must still end the process.
        onkai::SafeEnding ending(sound);
        PrintingOut::print("blocked");
        std::this_thread::sleep_for(std::chrono::minutes(1));
        PrintingOut::print("woke");
        return 3;
    }
    std::optional<onkai::SafeEnding> ending;
    // Lives until the event loop ends: the scenarios' timers call it.
    std::function<void(int)> playRun;
    std::function<void()> atSecondNote;  // the nested plays': posted at the next C4's note-on
    if (scenario == QLatin1String("signal-in-loop")) {
        ending.emplace(sound);
        QTimer::singleShot(0, [] { PrintingOut::print("looping"); });
    } else if (scenario == QLatin1String("nested-notes")) {
        // A note, a second note nested in its wait, and the exit button
        // clicked from inside the inner wait.
        QTimer::singleShot(0, [&] {
            sound.PlayNote(9, 400);
            PrintingOut::print("resumed outer");
        });
        QTimer::singleShot(100, [&] {
            sound.PlayNote(12, 400);
            PrintingOut::print("resumed inner");
        });
        QTimer::singleShot(200, [&] { QTest::mouseClick(Command5(window), Qt::LeftButton); });
    } else if (scenario == QLatin1String("play-exit")) {
        // Two-bar playback, and the exit button during its fourth step.
        QTimer::singleShot(0, [&] {
            QTest::mouseClick(Command2(window), Qt::LeftButton);
            PrintingOut::print("resumed playback");
        });
        QTimer::singleShot(950, [&] { QTest::mouseClick(Command5(window), Qt::LeftButton); });
    } else if (scenario == QLatin1String("nested-plays")) {
        // Fifty play clicks, each nested in the run before it: most in its
        // first note (A4), every tenth in its second (slot 0, C4), so both keys
        // are held when the exit button is clicked from the deepest run's first
        // note. A click nested in a first note is posted just before its run
        // starts, and so comes in that note's wait; one nested in a second note
        // is posted once that note has been sent. (Timers into the second note
        // missed it on a loaded machine.)
        constexpr int kRuns = 50;
        output.onSent = [&](quint32 message) {
            const bool c4On = (message & 0xFFFF) == 0x3C90 && (message >> 16) != 0;
            if (c4On && atSecondNote) {
                QTimer::singleShot(0, Qt::PreciseTimer, atSecondNote);
                atSecondNote = nullptr;
            }
        };
        playRun = [&](int run) {
            const bool last = run == kRuns;
            const auto next = [&, run, last] {
                if (last)
                    QTest::mouseClick(Command5(window), Qt::LeftButton);
                else
                    playRun(run + 1);
            };
            if (!last && run % 10 == 5)
                atSecondNote = next;
            else
                QTimer::singleShot(0, Qt::PreciseTimer, next);
            QTest::mouseClick(run % 2 ? Command2(window) : Command3(window), Qt::LeftButton);
            PrintingOut::print("resumed playback");
        };
        QTimer::singleShot(0, [&] { playRun(1); });
    } else if (scenario == QLatin1String("close-window")) {
        QTimer::singleShot(0, [&] {
            sound.PlayNote(7, 400);
            PrintingOut::print("resumed");
        });
        QTimer::singleShot(100, [&] { window.close(); });
    } else {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }
    const int rc = app.exec();
    PrintingOut::print("event loop returned");
    return rc;
}
