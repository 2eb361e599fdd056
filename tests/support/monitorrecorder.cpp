// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "monitorrecorder.h"

#include "privatepulse.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace onkai::test {

namespace {

// Runs parec as a child process and turns its raw output into one float per frame, with a note of
// when each batch arrived. Data moves when the event loop runs: start() connects parec's output to
// take(), which fills the samples and pieces, and waitForSound() spins the loop until enough are
// there. IndexAt() and LatenessNear() then fit the pieces near a moment to map clock time to
// sample index.
constexpr double kRate = PrivatePulse::kRate;  // samples per second, sink and recording alike
// Applied on both sides, so the window is one second wide. A drift of 0.7 per mille shifts offsets
// by about 0.35 ms over half of it.
constexpr qint64 kAroundNs = 500'000'000;      // pieces that fix the envelope
constexpr int kProcessMs = 5000;               // for parec to start, or to end
constexpr int kSoundWithinMs = 10000;          // for its data to flow
constexpr int kPollMs = 10;                    // while waiting for that
constexpr double kFullScale = 32768;           // a signed 16-bit sample's

qint64 NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void RunEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

QString MonitorRecorder::Program()
{
    return QStandardPaths::findExecutable(QStringLiteral("parec"));
}

bool MonitorRecorder::start(const PrivatePulse &pulse, int fragmentMs, QString *error)
{
    // Set before any data can arrive, because take() cuts the byte stream into frames by this
    // count.
    channels_ = pulse.channels();
    process_.setProcessEnvironment(pulse.clientEnvironment());
    DieWithTest(process_);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_,
                     [this] { take(NowNs(), process_.readAllStandardOutput()); });
    process_.start(Program(), {QStringLiteral("--device=") + pulse.monitor(),
                               QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                               QStringLiteral("--channels=%1").arg(channels_),
                               QStringLiteral("--rate=%1").arg(PrivatePulse::kRate),
                               QStringLiteral("--latency-msec=%1").arg(fragmentMs)});
    if (!process_.waitForStarted(kProcessMs)) {
        *error = QStringLiteral("parec did not start: ") + process_.errorString();
        return false;
    }
    return true;
}

bool MonitorRecorder::waitForSound(int leadMs, QString *error)
{
    // Counts frames, not bytes or channel values, since take() stores one sample per frame.
    const auto lead = size_t(std::llround(leadMs * kRate / 1000));
    QElapsedTimer waited;
    waited.start();
    while (samples_.size() < lead) {
        if (waited.elapsed() > kSoundWithinMs || process_.state() != QProcess::Running) {
            *error = QStringLiteral("no data from parec: ") +
                     QString::fromLocal8Bit(process_.readAllStandardError());
            return false;
        }
        RunEventsFor(kPollMs);
    }
    return true;
}

void MonitorRecorder::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(kProcessMs);
}

double MonitorRecorder::IndexAt(qint64 ns) const
{
    // The result is fractional and not clamped to the recording, so check it before using it as an
    // index. At 48000 samples a second, 10 ms after the anchor gives 480.
    return double(ns - Near(ns).anchorNs) * kRate / 1e9;
}

std::pair<double, double> MonitorRecorder::LatenessNear(qint64 ns) const
{
    const Envelope e = Near(ns);
    return {e.medianMs, e.highMs};
}

void MonitorRecorder::take(qint64 arrivalNs, const QByteArray &bytes)
{
    pending_.append(bytes);
    const qsizetype frameBytes = 2 * qsizetype(channels_);
    // Reads may end inside a frame. With two channels a frame is 4 bytes, so 10 pending bytes give
    // 2 frames and leave 2 for the next call.
    const qsizetype count = pending_.size() / frameBytes;
    if (count == 0)
        return;
    const auto *data = reinterpret_cast<const uchar *>(pending_.constData());
    for (qsizetype i = 0; i < count; ++i) {
        // Of a frame's channels, the louder one.
        qint16 value = 0;
        for (int c = 0; c < channels_; ++c) {
            const qsizetype at = i * frameBytes + 2 * c;
            // Low byte first: 0x34 then 0x12 gives 0x1234, and the cast to signed restores
            // negative values.
            const auto v = qint16(quint16(data[at]) | quint16(data[at + 1]) << 8);
            if (std::abs(int(v)) > std::abs(int(value)))
                value = v;
        }
        samples_.push_back(float(value) / float(kFullScale));
        peak_ = std::max(peak_, std::abs(double(value)) / kFullScale);
    }
    pending_.remove(0, count * frameBytes);
    // Recorded after the samples are stored, so the end index includes this batch.
    pieces_.push_back({arrivalNs, qsizetype(samples_.size())});
}

MonitorRecorder::Envelope MonitorRecorder::Near(qint64 ns) const
{
    std::vector<qint64> offsets;
    for (const Piece &p : pieces_) {
        // Arrival minus playing time up to the piece's end: at 48000 a second, a piece ending at
        // 4800 that arrives at 5.1 s gives 5.0 s.
        if (std::abs(p.arrivalNs - ns) <= kAroundNs)
            offsets.push_back(p.arrivalNs - qint64(double(p.end) * 1e9 / kRate));
    }
    if (offsets.empty())
        return {};
    std::sort(offsets.begin(), offsets.end());
    // The position is rounded down: of 10 offsets, 0.95 picks index 8.
    auto at = [&](double q) { return offsets[size_t(q * double(offsets.size() - 1))]; };
    Envelope e;
    e.anchorNs = offsets.front();
    e.medianMs = double(at(0.5) - e.anchorNs) / 1e6;
    e.highMs = double(at(0.95) - e.anchorNs) / 1e6;
    return e;
}

}  // namespace onkai::test
