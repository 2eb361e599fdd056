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

}  // namespace onkai
