// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "midiout.h"
#include "tickclock.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace onkai {

// An output for tests: it keeps every message it is sent, with the time of
// the send on the clock it was given, and can pretend to have no output or to
// fail its open.
class RecordingOut final : public MidiOut {
public:
    struct Message {
        std::array<std::uint8_t, 3> bytes;  // in sending order: status, key, velocity
        std::int64_t timeNs;
    };

    explicit RecordingOut(TickClock &clock) : clock_(clock) {}

    void setOutputCount(int count) { count_ = count; }
    void setOpenFails(bool fails) { openFails_ = fails; }
    // Called after each recorded message, for tests that stream them out.
    void setObserver(std::function<void(const Message &)> observer)
    {
        observer_ = std::move(observer);
    }

    std::string name() const override { return "recording"; }
    int outputCount() override { return count_; }
    MidiHandle openDefault() override;
    bool sendShort(MidiHandle handle, std::uint32_t message) override;
    void close(MidiHandle handle) override;

    const std::vector<Message> &messages() const { return messages_; }
    void clearMessages() { messages_.clear(); }
    bool isOpen() const { return open_; }
    int closeCount() const { return closeCount_; }

private:
    static constexpr MidiHandle kHandle = 0x5EC0;

    TickClock &clock_;
    int count_ = 1;
    bool openFails_ = false;
    bool open_ = false;
    int closeCount_ = 0;
    std::vector<Message> messages_;
    std::function<void(const Message &)> observer_;
};

}  // namespace onkai
