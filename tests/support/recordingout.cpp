// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "recordingout.h"

namespace onkai {

MidiHandle RecordingOut::openDefault()
{
    if (count_ == 0 || openFails_)
        return 0;
    open_ = true;
    return kHandle;
}

bool RecordingOut::sendShort(MidiHandle handle, quint32 message)
{
    if (handle != kHandle || !open_)
        return false;
    Message m{{static_cast<quint8>(message & 0xFF), static_cast<quint8>((message >> 8) & 0xFF),
               static_cast<quint8>((message >> 16) & 0xFF)},
              clock_.nowNs()};
    messages_.append(m);
    if (observer_)
        observer_(m);
    return true;
}

void RecordingOut::close(MidiHandle handle)
{
    if (handle != kHandle || !open_)
        return;
    open_ = false;
    ++closeCount_;
}

}  // namespace onkai
