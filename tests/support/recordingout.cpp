// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "recordingout.h"

#include "midimessage.h"

namespace onkai {

// Records time-stamped messages only between a successful open and its close; other sends return
// false and leave no trace.
MidiHandle RecordingOut::openDefault()
{
    if (count_ == 0 || openFails_)
        return 0;
    open_ = true;
    return kHandle;
}

bool RecordingOut::sendShort(MidiHandle handle, std::uint32_t message)
{
    if (handle != kHandle || !open_)
        return false;
    const Message m{shortMessageBytes(message), clock_.nowNs()};
    messages_.push_back(m);
    // The message is stored first, so the observer finds it last in messages().
    if (observer_)
        observer_(m);
    return true;
}

void RecordingOut::close(MidiHandle handle)
{
    if (handle != kHandle || !open_)
        return;
    open_ = false;
    // A second close without a reopen is not counted.
    ++closeCount_;
}

}  // namespace onkai
