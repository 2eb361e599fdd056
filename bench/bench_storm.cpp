// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// Click storms through the composing handlers on a fake clock: random grid
// clicks, play clicks and resets nested inside one another's waits, checked
// each time every handler has returned. Prints how stormy the sequences were,
// what was violated, and how fast they ran.
//
// Usage: bench_storm [sequences]   (default 100000; seeds 1 to sequences)
#include "storm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <map>

using namespace onkai;
using namespace onkai::test;

namespace {

constexpr int kDefaultSequences = 100000;
constexpr quint32 kFirstSeed = 1;
// This caps only the failure texts that are kept; the counts of failing sequences and violations
// go on past it.
constexpr qsizetype kReportedFailures = 10;

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream os(stdout);
    int sequences = kDefaultSequences;
    if (argc > 1) {
        bool ok = false;
        // toInt clears ok for text that is not a whole number and for values too big for an int,
        // so "abc", "1e5" and "3000000000" all end in the usage message with status 2, as do 0 and
        // negative numbers.
        sequences = QString::fromLocal8Bit(argv[1]).toInt(&ok);
        if (!ok || sequences < 1) {
            QTextStream(stderr) << "usage: bench_storm [sequences]\n";
            return 2;
        }
    }

    const StormLimits limits;
    qint64 violations = 0;
    qint64 calls = 0;
    qint64 nested = 0;
    int maxDepth = 0;
    int failing = 0;
    std::array<qint64, kStormKinds> byKind{};
    // The map keeps its keys sorted, so the depths print from shallowest to deepest, and a depth
    // that no sequence reached has no entry.
    std::map<int, int> sequencesByDepth;
    QStringList failures;

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < sequences; ++i) {
        const StormResult result = RunLessonStorm(kFirstSeed + quint32(i), limits);
        violations += result.violations;
        calls += result.calls;
        nested += result.nested;
        maxDepth = std::max(maxDepth, result.maxDepth);
        ++sequencesByDepth[result.maxDepth];
        for (size_t k = 0; k < byKind.size(); ++k)
            byKind[k] += result.callsByKind[k];
        // A sequence counts once here however many violations it had: one with three adds 3 to
        // violations but 1 to failing.
        if (result.violations != 0) {
            ++failing;
            if (failures.size() < kReportedFailures)
                failures << QStringLiteral("  seed %1: %2")
                                .arg(result.seed)
                                .arg(result.problems.join(QStringLiteral("; ")));
        }
    }
    // The clock is read before any printing, so the rate covers the storms and the tallying in the
    // loop but not the output.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    os << QString::asprintf(
        "storm: %d sequences, seeds %u to %u; limits: depth %d, %d calls, "
        "%d top-level calls\n",
        sequences, kFirstSeed, kFirstSeed + quint32(sequences) - 1, limits.maxDepth,
        limits.maxCalls, limits.topLevelCalls);
    os << QString::asprintf("handler calls: %lld (%lld nested)", qlonglong(calls),
                            qlonglong(nested));
    // The index is cast back to a kind, so this relies on the kinds being numbered from 0 in the
    // order callsByKind uses.
    for (size_t k = 0; k < byKind.size(); ++k)
        os << QString::asprintf(", %s %lld", StormKindName(StormAction::Kind(k)),
                                qlonglong(byKind[k]));
    os << "\nsequences by deepest nesting:";
    for (const auto &[depth, count] : sequencesByDepth)
        os << QString::asprintf(" %d:%d", depth, count);
    os << QString::asprintf("\nfailing sequences: %d\n", failing);
    for (const QString &failure : failures)
        os << failure << '\n';
    // The division is done in double: 100000 sequences in 4 s print as 25000 sequences/s.
    os << QString::asprintf("time: %.2f s, %.0f sequences/s\n", seconds, sequences / seconds);
    os << QString::asprintf("storm sequences=%d violations=%lld max_depth=%d\n", sequences,
                            qlonglong(violations), maxDepth);
    // Violations show only in the printed text; the exit status is 0 with or without them.
    return 0;
}
