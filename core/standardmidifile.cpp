// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "standardmidifile.h"

#include "midimessage.h"
#include "phraseevents.h"

#include <algorithm>
#include <cstdint>

namespace onkai {

namespace {

// Serialises a melody's phrase into the bytes of a MIDI file. The track is built first in a string
// of its own, because the chunk header in front of it needs its finished length. Inside the track
// each event is a delta time from putVariable followed by the event's bytes, so events have to
// come in time order, as phraseEvents returns them.
constexpr std::uint8_t kMeta = 0xFF;
constexpr std::uint8_t kMetaTrackName = 0x03;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kMetaTimeSignature = 0x58;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint32_t kUsPerMs = 1000;

void putByte(std::string &out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
}

// Writes the highest byte first: 400000 in 3 bytes is 06 1A 80 in hex. Bits above the given width
// are dropped without notice.
void putBigEndian(std::string &out, std::uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        putByte(out, value >> shift);
}

// A MIDI variable-length quantity: seven bits a byte, high bit on all but the last.
void putVariable(std::string &out, std::uint32_t value)
{
    // Five groups of seven bits hold any 32-bit value. They are collected lowest first and written
    // in reverse: 240 gives 70 and 01 in hex, sent as 81 70. Zero still takes one byte.
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        putByte(out, groups[--count] | 0x80u);
    putByte(out, groups[0]);
}

// The time signature's denominator as MIDI writes it, a power of two.
unsigned log2Of(int beatUnit)
{
    unsigned power = 0;
    while ((1 << (power + 1)) <= beatUnit)
        ++power;
    return power;
}

}  // namespace

std::string standardMidiFile(const MelodyFile &melody, std::string_view trackName)
{
    const LessonPlan &plan = *melody.lesson;
    std::string track;
    if (!trackName.empty()) {
        putVariable(track, 0);
        putByte(track, kMeta);
        putByte(track, kMetaTrackName);
        putVariable(track, static_cast<std::uint32_t>(trackName.size()));
        track += trackName;
    }
    // Tempo and the meter at tick 0: numerator, denominator as a power of
    // two, a click a beat (24 MIDI clocks a quarter), 8 thirty-seconds a
    // quarter.
    const std::uint32_t usPerQuarter =
        static_cast<std::uint32_t>(melody.options.quarterMs) * kUsPerMs;
    putVariable(track, 0);
    for (unsigned b : {unsigned{kMeta}, unsigned{kMetaTempo}, 3u})
        putByte(track, b);
    putBigEndian(track, usPerQuarter, 3);
    putVariable(track, 0);
    const Meter &meter = plan.meter;
    for (unsigned b : {unsigned{kMeta}, unsigned{kMetaTimeSignature}, 4u,
                       static_cast<unsigned>(meter.beatsPerBar), log2Of(meter.beatUnit),
                       static_cast<unsigned>(24 * 4 / meter.beatUnit), 8u})
        putByte(track, b);

    int tick = 0;
    int end = 0;
    for (const TimedMessage &event : phraseEvents(melody.choices, melody.options, plan)) {
        putVariable(track, static_cast<std::uint32_t>(event.tick - tick));
        const auto bytes = shortMessageBytes(event.message);
        for (int i = 0; i < shortMessageLength(event.message); ++i)
            putByte(track, bytes.at(static_cast<std::size_t>(i)));
        tick = event.tick;
        end = std::max(end, event.tick);
    }
    // The track lasts to the end of the final rest.
    putVariable(track, static_cast<std::uint32_t>(std::max(end, phraseLengthTicks(plan)) - tick));
    for (unsigned b : {unsigned{kMeta}, unsigned{kMetaEndOfTrack}, 0u})
        putByte(track, b);

    std::string file = "MThd";
    putBigEndian(file, 6, 4);
    putBigEndian(file, 0, 2);  // format 0
    putBigEndian(file, 1, 2);  // one track
    putBigEndian(file, kTicksPerQuarter, 2);
    file += "MTrk";
    putBigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
    file += track;
    return file;
}

}  // namespace onkai
