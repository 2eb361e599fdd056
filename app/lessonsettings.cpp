// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "lessonsettings.h"
#include "qtgeometry.h"

#include <QSettings>

namespace onkai {

namespace {

const QString kScaleKey = QStringLiteral("lesson/scale");
const QString kInstrumentKey = QStringLiteral("lesson/instrument");
const QString kQuarterMsKey = QStringLiteral("lesson/quarter_ms");

}  // namespace

LessonOptions readLessonOptions(const QSettings &settings)
{
    LessonOptions options;
    if (const auto scale = scaleIdFromName(settings.value(kScaleKey).toString().toStdString()))
        options.scale = *scale;
    if (const auto instrument =
            instrumentIdFromName(settings.value(kInstrumentKey).toString().toStdString()))
        options.instrument = *instrument;
    bool isNumber = false;
    const int ms = settings.value(kQuarterMsKey).toInt(&isNumber);
    if (isNumber && isValidQuarterMs(ms))
        options.quarterMs = ms;
    return options;
}

void writeLessonOptions(QSettings &settings, const LessonOptions &options)
{
    settings.setValue(kScaleKey, toQString(scaleIdName(options.scale)));
    settings.setValue(kInstrumentKey, toQString(instrumentIdName(options.instrument)));
    settings.setValue(kQuarterMsKey, options.quarterMs);
    settings.sync();  // the program ends with _Exit, which writes nothing back
}

}  // namespace onkai
