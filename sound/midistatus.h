// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace onkai {

// The kinds of channel message by their status byte's high nibble; the low
// nibble is the channel (0 for channel 1).
constexpr quint8 kNoteOffStatus = 0x80;
constexpr quint8 kNoteOnStatus = 0x90;  // a velocity of 0 releases the key
constexpr quint8 kControlChangeStatus = 0xB0;
constexpr quint8 kProgramChangeStatus = 0xC0;
constexpr quint8 kPitchBendStatus = 0xE0;
constexpr quint8 kStatusKindMask = 0xF0;
constexpr quint8 kChannelMask = 0x0F;

}  // namespace onkai
