// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonoptions.h"

class QSettings;

namespace onkai {

// The lesson options chosen last, kept between runs under "lesson/" with the
// ids of the command line and the melody file: "lesson/scale",
// "lesson/instrument" and "lesson/quarter_ms". A missing or unusable entry
// reads as its default, so a damaged settings file never stops the program.
LessonOptions readLessonOptions(const QSettings &settings);
void writeLessonOptions(QSettings &settings, const LessonOptions &options);

}  // namespace onkai
