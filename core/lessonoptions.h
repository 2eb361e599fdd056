// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "tableorder.h"

#include <array>
#include <optional>
#include <string_view>

namespace onkai {

// The lesson's choices beyond the melody itself: which scale the rows stand
// for, which instrument sounds them and how fast the phrase is played. The
// defaults are the lesson as first designed (folk-song scale, piano, 400 ms
// quarters) and change nothing that is sent or shown.
enum class ScaleId { Minyo, Miyakobushi, Ritsu, Ryukyu };
enum class InstrumentId { Piano, Koto, Shamisen, Shakuhachi };

constexpr int kDefaultQuarterMs = 400;
constexpr int kMinQuarterMs = 300;
constexpr int kMaxQuarterMs = 800;
// The tempo presets offered on screen, as the length of a quarter note in ms.
constexpr int kSlowQuarterMs = 600;
constexpr int kFastQuarterMs = 300;

constexpr bool isValidQuarterMs(int ms)
{
    return ms >= kMinQuarterMs && ms <= kMaxQuarterMs;
}

// The tempi the selector offers, slowest first.
struct TempoPreset {
    const char *label;  // UTF-8
    int quarterMs;
};
inline constexpr std::array<TempoPreset, 3> kTempoPresets = {{
    {"ゆっくり", kSlowQuarterMs},
    {"ふつう", kDefaultQuarterMs},
    {"はやい", kFastQuarterMs},
}};

struct LessonOptions {
    ScaleId scale = ScaleId::Minyo;
    InstrumentId instrument = InstrumentId::Piano;
    int quarterMs = kDefaultQuarterMs;  // kMinQuarterMs..kMaxQuarterMs

    friend bool operator==(const LessonOptions &, const LessonOptions &) = default;
};

// One instrument: everything that names, shows or sounds it. The selectors,
// --help, settings and melody files all take their names from this table;
// adding an instrument is one row here (and its soundfont preset).
struct Instrument {
    InstrumentId id;
    const char *name;   // the identifier in files, settings and on the command line
    const char *label;  // UTF-8, the Japanese name the selector shows
    int gmProgram;      // General MIDI program, one-based (1..128); the data byte is one less
};

inline constexpr std::array<Instrument, 4> kInstruments = {{
    {InstrumentId::Piano, "piano", "ピアノ", 1},  // acoustic grand, the output's own first sound
    {InstrumentId::Koto, "koto", "箏", 108},
    {InstrumentId::Shamisen, "shamisen", "三味線", 107},
    {InstrumentId::Shakuhachi, "shakuhachi", "尺八", 78},
}};
static_assert(rowsInEnumOrder(kInstruments, &Instrument::id, InstrumentId::Shakuhachi),
              "kInstruments lists every InstrumentId in the enum's order");

// The instrument an output plays before any program change: no program
// change is ever sent for it.
constexpr InstrumentId kOutputsOwnInstrument = InstrumentId::Piano;

constexpr const Instrument &instrumentOf(InstrumentId id)
{
    for (const Instrument &instrument : kInstruments) {
        if (instrument.id == id)
            return instrument;
    }
    return kInstruments.front();
}

constexpr int gmProgram(InstrumentId instrument)
{
    return instrumentOf(instrument).gmProgram;
}

// The identifiers used on the command line, in settings and in melody files.
std::string_view scaleIdName(ScaleId scale);
std::optional<ScaleId> scaleIdFromName(std::string_view name);
std::string_view instrumentIdName(InstrumentId instrument);
std::optional<InstrumentId> instrumentIdFromName(std::string_view name);

}  // namespace onkai
