// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The child process of bench_badfiles: builds the real window over a picture
// folder that the bench has spoiled, performs the clicks that read one of its
// files and a reset, and compares the melody, the sound and the staff after
// each click with the same clicks over the good pictures beside the program.
//
// Usage: onkai-badfileprobe <folder> <row 0..5> <normal|chosen>
// Exit status: 0 when all went as over good files; 2 for bad usage; 3 when the
// melody, the sound or the staff differed (said on standard error). Prints
// "slowest_click_ms=<ms> rss_growth_kb=<kB>" on standard output: the longest
// click over the spoiled folder, wall time, with the notes on a fake clock,
// and how far the process's peak resident size grew over the clicks.
#include "facebutton.h"
#include "formcontrols.h"
#include "formfixture.h"
#include "spoiledpictures.h"
#include "staffcanvas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

#include <sys/resource.h>

using namespace onkai;
using namespace onkai::test;

namespace {

constexpr int kUsage = 2;
constexpr int kMelodyDiffers = 3;

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

FaceButton *ButtonOf(Form1 &window, int button)
{
    return button < 0 ? Command1(window) : Command4(window, button);
}

bool SameSound(const RecordingOut &a, const RecordingOut &b)
{
    if (a.messages().size() != b.messages().size())
        return false;
    for (size_t i = 0; i < a.messages().size(); ++i) {
        if (a.messages()[i].bytes != b.messages()[i].bytes)
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool rowOk = false;
    const int row = args.size() == 4 ? args[2].toInt(&rowOk) : -1;
    if (!rowOk || row < 0 || row >= kRowCount ||
        (args[3] != QLatin1String("normal") && args[3] != QLatin1String("chosen"))) {
        std::fprintf(stderr, "usage: onkai-badfileprobe <folder> <row 0..5> <normal|chosen>\n");
        return kUsage;
    }

    FormFixture good;
    good.window.Load();
    good.window.show();
    FormFixture bad(args[1]);
    bad.window.Load();
    bad.window.show();

    QCoreApplication::processEvents();
    const long peakBefore = PeakRssKb();
    qint64 slowestNs = 0;
    int status = 0;
    for (const LoadingClick &click : LoadingClicks(row)) {
        QTest::mouseClick(ButtonOf(good.window, click.button), Qt::LeftButton);
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(ButtonOf(bad.window, click.button), Qt::LeftButton);
        slowestNs = std::max(slowestNs, timer.nsecsElapsed());

        const MelodyModel &want = good.window.model();
        const MelodyModel &got = bad.window.model();
        const bool same = got.SlotChoice == want.SlotChoice && got.ButtonOn == want.ButtonOn &&
                          SameSound(bad.out, good.out) &&
                          bad.window.staff().image() == good.window.staff().image() &&
                          bad.ended == 0;
        if (!same) {
            std::fprintf(stderr, "probe: after \"%s\" the melody differs from over good files\n",
                         click.what);
            status = kMelodyDiffers;
        }
    }
    std::printf("slowest_click_ms=%.3f rss_growth_kb=%ld\n", double(slowestNs) / 1e6,
                PeakRssKb() - peakBefore);
    return status;
}
