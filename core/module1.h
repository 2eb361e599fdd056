// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "eventpump.h"
#include "midimessage.h"
#include "midiout.h"
#include "tickclock.h"

#include <bitset>
#include <cstdint>
#include <optional>

namespace onkai {

// The program's sound path: the one open output, notes and rests, and the
// timed wait that keeps the window live while a note sounds.
//
// Re-entrancy: WaitMs dispatches window events, so any handler may run to its
// end inside PlayNote or PlayRest, and may itself call them. The key that a
// note's silencing message names is fixed when PlayNote is called.
// Everything runs on the window thread.
class Module1 {
public:
    // The output, clock and pump are borrowed and must outlive this object.
    Module1(MidiOut &out, TickClock &clock, EventPump &pump);

    // Number of outputs, taken as a 16-bit signed count; 0 means none.
    std::int16_t countOutputs();

    // Opens the default output into MidiOutHandle. Returns false, leaving the
    // handle 0, when the output could not be opened.
    bool openDefault();

    // See MidiOut::onSoundLost: lost is called if the open output finds
    // later that it cannot sound, possibly on another thread.
    void onSoundLost(std::function<void()> lost) { out_.onSoundLost(std::move(lost)); }

    // Silences every key still sounding, with one velocity-0 note-on each,
    // then closes the output. Afterwards nothing more is ever sent. Harmless
    // with nothing open.
    void closeOutput();

    // Sounds key 60 + offset, waits ms, and silences the same key.
    void PlayNote(int offset, std::int16_t ms);

    // Silences key 60 + offset, then waits ms.
    void PlayRest(int offset, std::int16_t ms);

    // The messages of a note without its wait, for a caller that waits in
    // its own way (see EventLesson): PlayNote is startNote, WaitMs, endNote.
    void startNote(int offset) { send(soundingMessage(offset)); }
    void endNote(int offset) { send(silencingMessage(offset)); }

    // Selects the sound of channel 1: sends one program change with data byte
    // `program` (0..127) to the open output at once, and again after every
    // later openDefault that succeeds. Until it is first called no program
    // change is ever sent, so the output keeps its own first sound.
    void setProgram(int program);

    // Returns at the first check at which the millisecond counter reads ms or
    // more after its reading at entry (modulo 2^32), dispatching events at
    // least once on the way. With ms of 0 or less it returns at once and
    // dispatches nothing. It blocks in the event queue until the next event or
    // until shortly before the deadline, and polls only for that last moment.
    void WaitMs(std::int32_t ms);

    MidiHandle MidiOutHandle() const { return handle_; }
    // Keys whose last message sounded them and which have not been silenced.
    const std::bitset<128> &soundingKeys() const { return sounding_; }

private:
    void send(std::uint32_t message);

    MidiOut &out_;
    TickClock &clock_;
    EventPump &pump_;
    MidiHandle handle_ = 0;
    bool closed_ = false;
    std::optional<int> program_;  // set by setProgram, sent on every open
    std::bitset<128> sounding_;
};

}  // namespace onkai
