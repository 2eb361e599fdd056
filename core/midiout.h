// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace onkai {

// Handle of an open output. 0 means that nothing is open; sends to it do nothing.
using MidiHandle = std::uintptr_t;

// The MIDI output functions the program relies on: count the outputs, open the
// default one, send one short message at once, close. Each backend (the
// embedded synthesizer, an external port, the browser's synthesizer, the
// recording output of the tests) implements it. All calls come from the
// thread the lesson runs on.
class MidiOut {
public:
    virtual ~MidiOut() = default;

    // Human-readable name of the default output (UTF-8), for listings and messages.
    virtual std::string name() const = 0;

    // Starts, in the background, the work that counting and opening would
    // otherwise do when called, so that they return sooner; they wait for it
    // then. Optional: without it they do all the work themselves.
    virtual void prepare() {}

    // How many outputs could be opened now; 0 means there is none.
    virtual int outputCount() = 0;

    // Opens the default output and returns its handle, or 0 if the open failed.
    virtual MidiHandle openDefault() = 0;

    // Sends a short message at once: status in the lowest byte, then the two
    // data bytes (see midimessage.h). Returns false, having sent nothing, for
    // handle 0, a handle this output did not give out, a closed output, or a
    // failed send.
    virtual bool sendShort(MidiHandle handle, std::uint32_t message) = 0;

    // Releases the output. Does nothing for handle 0 or an unknown handle.
    virtual void close(MidiHandle handle) = 0;

    // Sets what the output that is open calls, once, if it finds out after
    // opening that it cannot sound (the built-in synthesizer's soundfont
    // failing to load behind the window); at once if it already knows. The
    // call may come on any thread, until the output is closed or this is set
    // again; an empty function calls nothing. Optional: by default nothing is
    // ever called.
    virtual void onSoundLost(std::function<void()> lost) { (void)lost; }
};

}  // namespace onkai
