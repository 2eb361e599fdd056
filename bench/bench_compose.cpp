// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// How long the composing paths take in the real window: redrawing a full
// staff, a reset (84 picture files read), and a grid click up to its note-on.
// The reset is set against the least it could cost, measured in the same run,
// round by round: the same 84 files read with plain system calls and decoded
// by TurboJPEG directly into one reused buffer ("direct"; reset_ratio is reset
// over this), and their decoding alone from memory (reset_over_decode).
#include "builtinpictures.h"
#include "common.h"
#include "drawscore.h"
#include "facebutton.h"
#include "fontsubstitutes.h"
#include "form1.h"
#include "formcontrols.h"
#include "layout.h"
#include "picturenames.h"
#include "qteventpump.h"
#include "recordingout.h"
#include "staffcanvas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTextStream>

#include <turbojpeg.h>

#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace onkai;
using onkai::test::Command4;

int main(int argc, char *argv[])
{
    // A screen on which the window has its designed size, as the tests have.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" ONKAI_OFFSCREEN_SCREEN);
    QApplication app(argc, argv);
    installFontSubstitutes();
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

    // The files a reset reads, in its order: every grid button's normal picture.
    QStringList resetFiles;
    for (int index = 0; index < kGridButtonCount; ++index)
        resetFiles << window.picturePath(rowOfIndex(index), false);
    tjhandle decoder = tjInitDecompress();
    std::vector<unsigned char> pixels;
    auto decode = [&](const QByteArray &jpeg) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(jpeg.constData());
        int width = 0, height = 0, subsampling = 0, colourspace = 0;
        if (tjDecompressHeader3(decoder, bytes, jpeg.size(), &width, &height, &subsampling,
                                &colourspace) != 0)
            return false;
        pixels.resize(size_t(width) * size_t(height) * 4);
        return tjDecompress2(decoder, bytes, jpeg.size(), pixels.data(), width, width * 4, height,
                             TJPF_BGRA, 0) == 0;
    };
    std::vector<QByteArray> inMemory;
    for (const QString &path : resetFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        inMemory.push_back(file.readAll());
    }
    bool decodedAll = true;
    // The cheapest whole read: open, one read of the known size, close.
    QByteArray buffer;
    auto readAndDecode = [&] {
        for (const QString &path : resetFiles) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            struct stat info {};
            if (fd < 0 || ::fstat(fd, &info) != 0) {
                decodedAll = false;
                continue;
            }
            buffer.resize(qsizetype(info.st_size));
            const bool whole = ::read(fd, buffer.data(), size_t(buffer.size())) == buffer.size();
            ::close(fd);
            decodedAll = whole && decode(buffer) && decodedAll;
        }
    };
    auto decodeOnly = [&] {
        for (const QByteArray &jpeg : inMemory)
            decodedAll = decode(jpeg) && decodedAll;
    };

    QList<double> draw, reset, direct, decodeAlone, clickToNoteOn;
    for (int s = 0; s < kSlotCount; ++s)
        window.model().SlotChoice[size_t(s)] = 1 + (s * 5) % 6;
    for (int i = 0; i < rounds; ++i)
        draw.append(timeMs([&] { window.DrawScore(); }));
    // The same staff in a scale with sharps, every note a C-sharp or F-sharp
    // close behind its neighbour, so that every sign is fitted into room
    // its neighbours leave: DrawScore alone, on a canvas of its own.
    QList<double> drawSigns;
    {
        MelodyModel signs;
        constexpr std::array<int, kSlotCount> kRows = {5, 1, 2, 4, 1, 0, 1, 1, 4, 4, 0, 4, 5, 1};
        for (int s = 0; s < kSlotCount; ++s)
            signs.SlotChoice[size_t(s)] = kRows.at(size_t(s)) + 1;
        StaffCanvas canvas(staffPicture());
        const auto leftEdge = [](int slot) { return onkai::layout::kSlotX.at(size_t(slot)); };
        for (int i = 0; i < rounds; ++i)
            drawSigns.append(timeMs([&] { DrawScore(signs, leftEdge, canvas, ScaleId::Ryukyu); }));
    }
    for (int i = 0; i < rounds; ++i) {
        reset.append(timeMs([&] { window.Command1_Click(); }));
        direct.append(timeMs(readAndDecode));
        decodeAlone.append(timeMs(decodeOnly));
    }
    tjDestroy(decoder);
    if (!decodedAll)
        return 1;
    for (int i = 0; i < rounds; ++i) {
        out.clearMessages();
        const int index = (i * 7) % kGridButtonCount;
        FaceButton *button = Command4(window, index);
        const qint64 start = clock.nowNs();
        QTest::mouseClick(button, Qt::LeftButton);
        if (out.messages().empty())
            return 1;
        clickToNoteOn.append(double(out.messages().front().timeNs - start) / 1e6);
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
    line("DrawScore, 14 sharps", drawSigns);
    line("reset", reset);
    line("read+decode directly", direct);
    line("decode alone", decodeAlone);
    line("click to note-on", clickToNoteOn);
    const double resetMs = bench::Quantile(reset, 0.5);
    os << QString::asprintf(
        "compose draw_ms=%.4f draw_signs_ms=%.4f reset_ms=%.4f direct_ms=%.4f decode_ms=%.4f "
        "reset_ratio=%.3f "
        "reset_over_decode=%.3f click_to_noteon_ms=%.4f\n",
        bench::Quantile(draw, 0.5), bench::Quantile(drawSigns, 0.5), resetMs,
        bench::Quantile(direct, 0.5), bench::Quantile(decodeAlone, 0.5),
        resetMs / bench::Quantile(direct, 0.5), resetMs / bench::Quantile(decodeAlone, 0.5),
        bench::Quantile(clickToNoteOn, 0.5));
    return 0;
}
