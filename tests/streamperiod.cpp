// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// Opens the own stream with its default period on the server named by
// --server (bench/pipewire-sound.sh starts PipeWire's and passes it, with a
// --monitor this ignores) and prints the period it plays with once
// connected: "own stream period=FRAMES periods=N".
#include "pulsestream.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption serverOption(QStringLiteral("server"),
                                          QStringLiteral("the server to play on"),
                                          QStringLiteral("ADDRESS"));
    const QCommandLineOption monitorOption(QStringLiteral("monitor"), QStringLiteral("ignored"),
                                           QStringLiteral("SOURCE"));
    parser.addOptions({serverOption, monitorOption});
    parser.process(app);
    if (parser.isSet(serverOption))
        qputenv("PULSE_SERVER", parser.value(serverOption).toLocal8Bit());
    QTextStream os(stdout);
    QString error;
    const auto stream = onkai::PulseStream::open(
        onkai::PulseStream::Options{},
        [](float *interleaved, int frames) {
            std::fill(interleaved, interleaved + 2 * frames, 0.0f);
        },
        [] { return true; }, &error);
    if (!stream) {
        os << "streamperiod: " << error << Qt::endl;
        return 1;
    }
    os << "own stream period=" << stream->periodFrames() << " periods=" << stream->periods()
       << Qt::endl;
    return 0;
}
