// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "standardmidifile.h"

#include "module1.h"
#include "phrasenotes.h"

#include <algorithm>

namespace onkai {

namespace {

constexpr quint8 kMeta = 0xFF;
constexpr quint8 kMetaTempo = 0x51;
constexpr quint8 kMetaTimeSignature = 0x58;
constexpr quint8 kMetaEndOfTrack = 0x2F;
constexpr int kUsPerMs = 1000;

// Writes the lowest `bytes` bytes of the value, highest first: 480 in two bytes becomes 01 E0.
void PutBigEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// A MIDI variable-length quantity: seven bits a byte, high bit on all but the last.
void PutVariable(QByteArray &out, quint32 value)
{
    // Five groups of seven bits are enough for any 32-bit value.
    quint8 groups[5];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    // The groups were collected lowest first, so they are written backwards: 240 gives 70 and 1,
    // and goes out as 81 70. Zero still yields one byte.
    while (count > 1)
        out += static_cast<char>(groups[--count] | 0x80);
    out += static_cast<char>(groups[0]);
}

// Ticks are absolute here and become distances from the previous event only after sorting.
struct Event {
    int tick;
    int order;  // at the same tick: silencing before sounding
    QByteArray bytes;
};

}  // namespace

QByteArray StandardMidiFile(const MelodyFile &melody)
{
    std::vector<Event> events;
    const auto add = [&events](int tick, int order, std::initializer_list<quint8> bytes) {
        QByteArray data;
        for (quint8 b : bytes)
            data += static_cast<char>(b);
        events.push_back({tick, order, data});
    };

    const quint32 usPerQuarter = static_cast<quint32>(melody.options.quarterMs) * kUsPerMs;
    // The tempo is three bytes of microseconds per quarter: 400 ms is 400000, or 06 1A 80.
    add(0, 0,
        {kMeta, kMetaTempo, 3, quint8(usPerQuarter >> 16), quint8(usPerQuarter >> 8),
         quint8(usPerQuarter)});
    // 4/4: numerator, denominator as a power of two, 24 clocks a click, 8
    // thirty-seconds a quarter.
    add(0, 0, {kMeta, kMetaTimeSignature, 4, 4, 2, 24, 8});
    if (melody.options.instrument != InstrumentId::Piano)
        add(0, 0, {quint8(kProgramChangeStatus), quint8(GmProgram(melody.options.instrument) - 1)});
    int end = 0;
    for (const PhraseNote &note : PhraseNotes(melody.choices, melody.options)) {
        add(note.startTick, 2, {kNoteOnStatus, quint8(note.key), quint8(kNoteVelocity)});
        // Order 1 puts this before a note-on at the same tick. With a repeated key, the new note
        // would otherwise be silenced as it starts.
        add(note.startTick + note.lengthTicks, 1, {kNoteOnStatus, quint8(note.key), 0});
        end = std::max(end, note.startTick + note.lengthTicks);
    }
    // The track lasts to the end of the final rest.
    add(std::max(end, PhraseLengthTicks()), 3, {kMeta, kMetaEndOfTrack, 0});
    // Stability matters: tempo, time signature and program change share tick 0 and order 0, and
    // keep the order in which they were added.
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    QByteArray track;
    int tick = 0;
    for (const Event &event : events) {
        PutVariable(track, static_cast<quint32>(event.tick - tick));
        track += event.bytes;
        tick = event.tick;
    }

    QByteArray file("MThd");
    // Six bytes follow: the three two-byte fields below.
    PutBigEndian(file, 6, 4);
    PutBigEndian(file, 0, 2);  // format 0
    PutBigEndian(file, 1, 2);  // one track
    PutBigEndian(file, kTicksPerQuarter, 2);
    file += "MTrk";
    // The length precedes the data, which is why the track is built separately first.
    PutBigEndian(file, static_cast<quint32>(track.size()), 4);
    file += track;
    return file;
}

}  // namespace onkai
