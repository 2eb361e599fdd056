// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "lessonsheet.h"

#include "layout.h"
#include "messages.h"
#include "scale.h"

#include <cmath>

namespace onkai::sheet {

namespace {
constexpr double kMsPerMinute = 60'000;
}  // namespace

std::string tempoText(int quarterMs)
{
    // kMsPerMinute is a double, so the quotient keeps its fraction for lround: 700 ms gives 85.7,
    // hence 86, where integer division would give 85.
    const std::string perMinute = text(MessageId::TempoPerMinute, Language::Japanese,
                                       {std::to_string(std::lround(kMsPerMinute / quarterMs))});
    // Compares lengths, not rounded tempi: 401 ms also comes to 150 a minute, but matches no
    // preset and gets the bare number.
    for (const TempoPreset &preset : kTempoPresets) {
        if (preset.quarterMs == quarterMs)
            return text(MessageId::TempoOfPreset, Language::Japanese, {preset.label, perMinute});
    }
    return perMinute;
}

std::string lessonLine(const LessonOptions &options)
{
    const auto &captions = layout::kSelectorCaptionTexts;
    // Each caption must stand directly before its own value.
    return text(
        MessageId::LessonLine, Language::Japanese,
        {captions[0], scaleOf(options.scale).label, captions[1],
         instrumentOf(options.instrument).label, captions[2], tempoText(options.quarterMs)});
}

}  // namespace onkai::sheet
