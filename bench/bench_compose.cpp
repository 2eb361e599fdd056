// How long the composing paths take in the real window: redrawing a full
// staff, a reset (84 picture files read), and a grid click up to its note-on.
#include "common.h"
#include "facebutton.h"
#include "fontsubstitutes.h"
#include "form1.h"
#include "recordingout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextStream>

using namespace onkai;

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    SteadyTickClock clock;
    QtEventPump pump;
    RecordingOut out(clock);
    Module1 sound(out, clock, pump);
    Form1 window({&sound, QCoreApplication::applicationDirPath(), [] {}, [] {}});
    window.Load();
    window.show();
    QCoreApplication::processEvents();

    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50;
    auto timeMs = [](auto &&what) {
        QElapsedTimer timer;
        timer.start();
        what();
        return double(timer.nsecsElapsed()) / 1e6;
    };

    QList<double> draw, reset, clickToNoteOn;
    for (int s = 0; s < kSlotCount; ++s)
        window.model().SlotChoice[size_t(s)] = 1 + (s * 5) % 6;
    for (int i = 0; i < rounds; ++i)
        draw.append(timeMs([&] { window.DrawScore(); }));
    for (int i = 0; i < rounds; ++i)
        reset.append(timeMs([&] { window.Command1_Click(); }));
    for (int i = 0; i < rounds; ++i) {
        out.clearMessages();
        const int index = (i * 7) % kGridButtonCount;
        const qint64 start = clock.nowNs();
        QTest::mouseClick(window.Command4(index), Qt::LeftButton);
        if (out.messages().isEmpty())
            return 1;
        clickToNoteOn.append(double(out.messages().first().timeNs - start) / 1e6);
        if (window.model().ButtonOn[size_t(index)])
            window.Command4_Click(qint16(index));  // clear it again, silently
    }

    QTextStream os(stdout);
    auto line = [&](const char *what, const QList<double> &v) {
        os << QString::asprintf("%-22s median %.4f ms, p90 %.4f ms, max %.4f ms (%lld runs)\n",
                                what, bench::Quantile(v, 0.5), bench::Quantile(v, 0.9),
                                bench::Quantile(v, 1.0), qlonglong(v.size()));
    };
    line("DrawScore, 14 slots", draw);
    line("reset", reset);
    line("click to note-on", clickToNoteOn);
    os << QString::asprintf("compose draw_ms=%.4f reset_ms=%.4f click_to_noteon_ms=%.4f\n",
                            bench::Quantile(draw, 0.5), bench::Quantile(reset, 0.5),
                            bench::Quantile(clickToNoteOn, 0.5));
    return 0;
}
