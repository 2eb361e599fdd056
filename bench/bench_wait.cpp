// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The 22 waits of the four-bar phrase through the real wait on the Qt event
// loop: how far each one overruns, how far the whole phrase drifts, and how
// much CPU the waiting costs.
#include "common.h"
#include "module1.h"
#include "qteventpump.h"
#include "recordingout.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace onkai;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int kPhraseMs[] = {400, 200, 200, 400, 400, 400, 200, 200, 400, 400, 400,
                                 200, 200, 400, 200, 200, 200, 200, 200, 200, 400, 400};
    int nominalMs = 0;
    for (int ms : kPhraseMs)
        nominalMs += ms;

    SteadyTickClock clock;
    QtEventPump pump;
    RecordingOut out(clock);
    Module1 sound(out, clock, pump);

    QTextStream os(stdout);
    // Ten phrases give 220 waits, enough for a 99th percentile that is not just
    // the single worst wait.
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    QList<double> overruns;
    double worstTotalError = 0;
    double cpuPct = 0;
    for (int round = 0; round < rounds; ++round) {
        const double cpuStart = bench::CpuSeconds();
        const qint64 phraseStart = clock.nowNs();
        for (int ms : kPhraseMs) {
            const qint64 start = clock.nowNs();
            sound.WaitMs(ms);
            overruns.append(double(clock.nowNs() - start) / 1e6 - ms);
        }
        const double totalMs = double(clock.nowNs() - phraseStart) / 1e6;
        const double cpu = bench::CpuSeconds() - cpuStart;
        const double error = totalMs - nominalMs;
        if (std::abs(error) > std::abs(worstTotalError))
            worstTotalError = error;
        cpuPct = std::max(cpuPct, 100.0 * cpu / (totalMs / 1000.0));
        // Each round's line as it ends, also into a pipe: a round takes seconds.
        os << QString::asprintf("round %d: total %.3f ms (nominal %d), cpu %.3f %%", round + 1,
                                totalMs, nominalMs, 100.0 * cpu / (totalMs / 1000.0))
           << Qt::endl;
    }
    os << QString::asprintf("overrun per wait (ms): median %.4f, p99 %.4f, max %.4f, min %.4f\n",
                            bench::Quantile(overruns, 0.5), bench::Quantile(overruns, 0.99),
                            bench::Quantile(overruns, 1.0), bench::Quantile(overruns, 0.0));
    os << QString::asprintf("wait overrun_p99_ms=%.4f total_error_ms=%.4f cpu_pct=%.3f\n",
                            bench::Quantile(overruns, 0.99), worstTotalError, cpuPct);
    return 0;
}
