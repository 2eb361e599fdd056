// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <utility>
#include <vector>

namespace onkai::test {

class PrivatePulse;

// Runs the event loop for ms, handling each event as it comes. QTest::qWait
// sleeps 10 ms between its passes, which would date parec's data up to 10 ms
// late; the time base needs it read the moment it arrives.
void RunEventsFor(int ms);

// A PrivatePulse null sink's monitor, recorded by parec as it plays (signed
// 16-bit at the sink's rate, kept as floats from -1 to 1; of a stereo sink,
// each frame's louder channel), with the
// monotonic time (std::chrono::steady_clock, as SteadyTickClock counts it) at
// which each piece of data reached the test. Data is taken from parec in the
// event loop, so the test must run it (QTest::qWait, QTRY_*, RunEventsFor).
//
// Time base. The sink mixes about a millisecond at a time, just before it is
// due to play, and hands it to its monitor; the server sends the monitor's
// data on once a fragment (fragmentMs, see start()) has gathered, and the
// test reads it as soon as it comes (RunEventsFor). No sample can reach the
// test before it was mixed, so for every piece
//     arrival >= anchor + (index of its last sample + 1) / rate,
// where anchor + i / rate is when sample i played. Pieces read without delay
// lie on that bound, late ones (read while the test waited for xdotool, say)
// above it, so the anchor is the low envelope of (arrival - end / rate). It
// is taken over the second around the moment of interest, because the sink's
// sample clock runs a little fast against the monotonic clock (about 0.7 per
// mille here). The error is about the sink's mixing block, 1.3 ms with 2 ms
// fragments. What this dates is the moment the server mixed the sound for the
// device; a sound card adds its own buffer to that.
//
// parec dies with the test process, and is killed when this goes.
class MonitorRecorder {
public:
    using Samples = std::vector<float>;

    // parec's full path; empty when it is not installed.
    static QString Program();

    MonitorRecorder() = default;
    ~MonitorRecorder() { stop(); }
    MonitorRecorder(const MonitorRecorder &) = delete;
    MonitorRecorder &operator=(const MonitorRecorder &) = delete;

    // Starts recording pulse's monitor, asking the server for fragments of
    // fragmentMs, and returns once parec runs. False with a reason in *error
    // when it does not start within 5 s.
    bool start(const PrivatePulse &pulse, int fragmentMs, QString *error);
    // Runs the event loop until leadMs of sound has been recorded (parec may
    // take a couple of seconds before data flows). False with parec's
    // complaint in *error when that takes over 10 s or parec ends.
    bool waitForSound(int leadMs, QString *error);
    void stop();

    const Samples &samples() const { return samples_; }
    // The loudest sample recorded so far, 0 to 1.
    double peak() const { return peak_; }

    // The sample that played at monotonic time ns. Needs half a second of
    // recording on both sides of ns.
    double IndexAt(qint64 ns) const;

    // How long after the bound the pieces around ns arrived, in ms: the
    // median, and the 95th percentile.
    std::pair<double, double> LatenessNear(qint64 ns) const;

private:
    struct Piece {
        qint64 arrivalNs;
        qsizetype end;  // index of the sample after its last
    };
    struct Envelope {
        qint64 anchorNs = 0;
        double medianMs = 0;
        double highMs = 0;
    };

    void take(qint64 arrivalNs, const QByteArray &bytes);
    Envelope Near(qint64 ns) const;

    QProcess process_;
    Samples samples_;
    double peak_ = 0;
    QByteArray pending_;  // a frame's first bytes waiting for the rest
    int channels_ = 1;
    std::vector<Piece> pieces_;
};

}  // namespace onkai::test
