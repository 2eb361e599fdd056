// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "module1.h"

#include <algorithm>
#include <cassert>

namespace onkai {

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
// The wait stops blocking this long before its deadline and polls the rest, so
// that it ends within microseconds of it: enough to absorb the event loop's
// wake-up lateness, short enough to cost well under 1 % of a core.
constexpr std::int64_t kPollMarginNs = 1'500'000;

}  // namespace

Module1::Module1(MidiOut &out, TickClock &clock, EventPump &pump)
    : out_(out), clock_(clock), pump_(pump)
{
}

std::int16_t Module1::countOutputs()
{
    return static_cast<std::int16_t>(out_.outputCount());
}

bool Module1::openDefault()
{
    if (closed_)
        return false;
    handle_ = out_.openDefault();
    if (handle_ != 0 && program_)
        send(programChangeMessage(*program_));
    return handle_ != 0;
}

void Module1::closeOutput()
{
    if (closed_)
        return;
    for (int key = 0; key < static_cast<int>(sounding_.size()); ++key) {
        if (sounding_.test(static_cast<size_t>(key)))
            send(noteOnMessage(key, 0));
    }
    out_.close(handle_);
    closed_ = true;
}

void Module1::setProgram(int program)
{
    assert(program >= 0 && program <= 127);
    program_ = program;
    if (handle_ != 0)
        send(programChangeMessage(program));
}

void Module1::PlayNote(int offset, std::int16_t ms)
{
    startNote(offset);
    WaitMs(ms);
    endNote(offset);
}

void Module1::PlayRest(int offset, std::int16_t ms)
{
    endNote(offset);
    WaitMs(ms);
}

void Module1::WaitMs(std::int32_t ms)
{
    const std::int64_t startNs = clock_.nowNs();
    const std::uint32_t start = tickCountOf(startNs);
    // When the counter will first read start + ms, on the finer time line.
    const std::int64_t deadlineNs = (startNs / kNsPerMs + ms) * kNsPerMs;
    std::uint32_t now = start;
    while (static_cast<std::int64_t>(static_cast<std::uint32_t>(now - start)) < ms) {
        const std::int64_t nowNs = clock_.nowNs();
        now = tickCountOf(nowNs);
        const std::int64_t blockNs = std::max<std::int64_t>(0, deadlineNs - kPollMarginNs - nowNs);
        pump_.pump(std::chrono::nanoseconds(blockNs));
    }
}

void Module1::send(std::uint32_t message)
{
    if (closed_)
        return;
    out_.sendShort(handle_, message);
    const ShortMessage sent = parseShortMessage(message);
    if (sent.status == kNoteOnStatus)
        sounding_.set(sent.data1, sent.data2 > 0);
}

}  // namespace onkai
