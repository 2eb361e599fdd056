// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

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

constexpr bool IsValidQuarterMs(int ms)
{
    return ms >= kMinQuarterMs && ms <= kMaxQuarterMs;
}

struct LessonOptions {
    ScaleId scale = ScaleId::Minyo;
    InstrumentId instrument = InstrumentId::Piano;
    int quarterMs = kDefaultQuarterMs;  // kMinQuarterMs..kMaxQuarterMs

    friend bool operator==(const LessonOptions &, const LessonOptions &) = default;
};

// The identifiers used on the command line, in settings and in melody files.
QString ScaleIdName(ScaleId scale);
std::optional<ScaleId> ScaleIdFromName(QStringView name);
QString InstrumentIdName(InstrumentId instrument);
std::optional<InstrumentId> InstrumentIdFromName(QStringView name);

// The General MIDI program (one-based, 1 to 128) that sounds an instrument:
// acoustic grand piano, koto, shamisen, shakuhachi. The program change's data
// byte is one less.
constexpr int GmProgram(InstrumentId instrument)
{
    switch (instrument) {
        case InstrumentId::Piano:
            return 1;
        case InstrumentId::Koto:
            return 108;
        case InstrumentId::Shamisen:
            return 107;
        case InstrumentId::Shakuhachi:
            return 78;
    }
    return 1;
}

// The instrument's Japanese name, as the selector shows it.
QString InstrumentDisplayName(InstrumentId instrument);

}  // namespace onkai
