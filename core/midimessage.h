// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

namespace onkai {

// The MIDI wire format the program speaks: channel messages as one 32-bit
// short message, status in the lowest byte, then the two data bytes (the way
// an output takes them, and the order they go out on a byte stream). Every
// message is built and read through this header.

// The kinds of channel message by their status byte's high nibble; the low
// nibble is the channel (0 for channel 1).
constexpr std::uint8_t kNoteOffStatus = 0x80;
constexpr std::uint8_t kNoteOnStatus = 0x90;  // a velocity of 0 releases the key
constexpr std::uint8_t kControlChangeStatus = 0xB0;
constexpr std::uint8_t kProgramChangeStatus = 0xC0;
constexpr std::uint8_t kPitchBendStatus = 0xE0;
constexpr std::uint8_t kStatusKindMask = 0xF0;
constexpr std::uint8_t kChannelMask = 0x0F;
constexpr std::uint8_t kDataMask = 0x7F;

constexpr int kBaseKey = 60;        // MIDI key of pitch offset 0
constexpr int kNoteVelocity = 127;  // every note sounds at full velocity

// Short messages are built as base + 256 * offset: note-on, channel 1, key
// 60 + offset in the middle byte, velocity in the top byte.
constexpr std::uint32_t kSoundingBase = 8338576;  // 0x7F3C90: note-on, key 60, velocity 127
constexpr std::uint32_t kSilencingBase = 15504;   // 0x003C90: note-on, key 60, velocity 0

// Formed in 64 bits and then taken modulo 2^32, so no offset can overflow.
constexpr std::uint32_t soundingMessage(int offset)
{
    return static_cast<std::uint32_t>(std::int64_t{kSoundingBase} + std::int64_t{256} * offset);
}
constexpr std::uint32_t silencingMessage(int offset)
{
    return static_cast<std::uint32_t>(std::int64_t{kSilencingBase} + std::int64_t{256} * offset);
}

// A note-on on channel 1; velocity 0 silences the key.
constexpr std::uint32_t noteOnMessage(int key, int velocity)
{
    return kNoteOnStatus | (static_cast<std::uint32_t>(key & kDataMask) << 8) |
           (static_cast<std::uint32_t>(velocity & kDataMask) << 16);
}

// A program change on channel 1 to `program` (the data byte, 0..127).
constexpr std::uint32_t programChangeMessage(int program)
{
    return kProgramChangeStatus | (static_cast<std::uint32_t>(program & kDataMask) << 8);
}

// A short message taken apart.
struct ShortMessage {
    std::uint8_t status;  // the whole status byte
    std::uint8_t data1;
    std::uint8_t data2;

    constexpr std::uint8_t kind() const { return status & kStatusKindMask; }
    constexpr int channel() const { return status & kChannelMask; }
    // A note-on with a velocity above 0.
    constexpr bool sounds() const { return kind() == kNoteOnStatus && data2 > 0; }
    // A note-off, or a note-on with velocity 0.
    constexpr bool silences() const
    {
        return kind() == kNoteOffStatus || (kind() == kNoteOnStatus && data2 == 0);
    }
};

constexpr ShortMessage parseShortMessage(std::uint32_t message)
{
    return {static_cast<std::uint8_t>(message & 0xFF),
            static_cast<std::uint8_t>((message >> 8) & kDataMask),
            static_cast<std::uint8_t>((message >> 16) & kDataMask)};
}

// How many bytes the message takes on the wire: program changes (and
// channel pressure) carry one data byte, the other channel messages two.
constexpr int shortMessageLength(std::uint32_t message)
{
    const std::uint8_t kind = (message & 0xFF) & kStatusKindMask;
    return kind == kProgramChangeStatus || kind == 0xD0 ? 2 : 3;
}

// The message's bytes in sending order; the first shortMessageLength count.
constexpr std::array<std::uint8_t, 3> shortMessageBytes(std::uint32_t message)
{
    return {static_cast<std::uint8_t>(message & 0xFF),
            static_cast<std::uint8_t>((message >> 8) & 0xFF),
            static_cast<std::uint8_t>((message >> 16) & 0xFF)};
}

}  // namespace onkai
