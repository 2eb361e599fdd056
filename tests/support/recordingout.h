// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "midiout.h"
#include "tickclock.h"

#include <QList>

#include <array>
#include <functional>

namespace onkai {

// An output for tests: it keeps every message it is sent, with the time of
// the send on the clock it was given, and can pretend to have no output or to
// fail its open.
class RecordingOut final : public MidiOut {
public:
    struct Message {
        std::array<quint8, 3> bytes;  // in sending order: status, key, velocity
        qint64 timeNs;
    };

    explicit RecordingOut(TickClock &clock) : clock_(clock) {}

    void setOutputCount(int count) { count_ = count; }
    void setOpenFails(bool fails) { openFails_ = fails; }
    // Called after each recorded message, for tests that stream them out.
    void setObserver(std::function<void(const Message &)> observer)
    {
        observer_ = std::move(observer);
    }

    QString name() const override { return QStringLiteral("recording"); }
    int outputCount() override { return count_; }
    MidiHandle openDefault() override;
    bool sendShort(MidiHandle handle, quint32 message) override;
    void close(MidiHandle handle) override;

    const QList<Message> &messages() const { return messages_; }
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
    QList<Message> messages_;
    std::function<void(const Message &)> observer_;
};

}  // namespace onkai
