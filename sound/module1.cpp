// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "module1.h"

#include <algorithm>

namespace onkai {

namespace {

constexpr qint64 kNsPerMs = 1'000'000;
// The wait stops blocking this long before its deadline and polls the rest, so
// that it ends within microseconds of it: enough to absorb the event loop's
// wake-up lateness, short enough to cost well under 1 % of a core.
constexpr qint64 kPollMarginNs = 1'500'000;

}  // namespace

Module1::Module1(MidiOut &out, TickClock &clock, EventPump &pump)
    : out_(out), clock_(clock), pump_(pump)
{
}

qint16 Module1::CountOutputs()
{
    return static_cast<qint16>(out_.outputCount());
}

bool Module1::OpenDefault()
{
    if (closed_)
        return false;
    handle_ = out_.openDefault();
    if (handle_ != 0 && program_)
        Send(ProgramChangeMessage(*program_));
    return handle_ != 0;
}

void Module1::CloseOutput()
{
    if (closed_)
        return;
    for (int key = 0; key < static_cast<int>(sounding_.size()); ++key) {
        if (sounding_.test(static_cast<size_t>(key)))
            Send(kNoteOnStatus | (static_cast<quint32>(key) << 8));
    }
    out_.close(handle_);
    closed_ = true;
}

void Module1::SetProgram(int program)
{
    Q_ASSERT(program >= 0 && program <= 127);
    program_ = program;
    if (handle_ != 0)
        Send(ProgramChangeMessage(program));
}

void Module1::PlayNote(int offset, qint16 ms)
{
    Send(SoundingMessage(offset));
    WaitMs(ms);
    Send(SilencingMessage(offset));
}

void Module1::PlayRest(int offset, qint16 ms)
{
    Send(SilencingMessage(offset));
    WaitMs(ms);
}

void Module1::WaitMs(qint32 ms)
{
    const qint64 startNs = clock_.nowNs();
    const quint32 start = TickCountOf(startNs);
    // When the counter will first read start + ms, on the finer time line.
    const qint64 deadlineNs = (startNs / kNsPerMs + ms) * kNsPerMs;
    quint32 now = start;
    while (static_cast<qint64>(static_cast<quint32>(now - start)) < ms) {
        const qint64 nowNs = clock_.nowNs();
        now = TickCountOf(nowNs);
        const qint64 blockNs = std::max<qint64>(0, deadlineNs - kPollMarginNs - nowNs);
        pump_.pump(std::chrono::nanoseconds(blockNs));
    }
}

void Module1::Send(quint32 message)
{
    if (closed_)
        return;
    out_.sendShort(handle_, message);
    const quint32 status = message & 0xFF;
    const auto key = static_cast<size_t>((message >> 8) & 0x7F);
    const quint32 velocity = (message >> 16) & 0x7F;
    if (status == kNoteOnStatus)
        sounding_.set(key, velocity > 0);
}

}  // namespace onkai
