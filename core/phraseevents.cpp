// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "phraseevents.h"

#include "midimessage.h"
#include "phrase.h"

#include <algorithm>

namespace onkai {

std::vector<TimedMessage> phraseEvents(std::span<const int> choices, const LessonOptions &options,
                                       const LessonPlan &plan)
{
    struct Ordered {
        TimedMessage timed;
        int order;  // at the same time: program, then silencing, then sounding
    };
    std::vector<Ordered> events;
    // Tick 0 with the lowest order keeps the program change ahead of a first note that also starts
    // at tick 0.
    if (options.instrument != kOutputsOwnInstrument)
        events.push_back({{0, 0, programChangeMessage(gmProgram(options.instrument) - 1)}, 0});

    const std::array<std::int16_t, kPitchOffsetCount> offsets = pitchOffsetsOf(options.scale);
    int tick = 0;
    int ms = 0;
    for (const PhraseStep &step : plan.steps) {
        const StepSound sound = soundOfStep(step, choices, offsets, options.quarterMs);
        const int lengthTicks = step.ticks;
        if (!sound.rest) {
            events.push_back({{ms, tick, soundingMessage(sound.offset)}, 2});
            // Ends exactly where the next step starts, since tick and ms advance by these same
            // lengths below.
            events.push_back(
                {{ms + sound.ms, tick + lengthTicks, silencingMessage(sound.offset)}, 1});
        }
        tick += lengthTicks;
        // Adds up lengths already rounded down: at 375 ms a quarter, two eighths take 187 + 187 =
        // 374 ms. phraseLengthMs sums the same way, so its total matches the end reached here.
        ms += sound.ms;
    }
    // Compares ticks, which carry no rounding. When a key is repeated without a rest, its
    // silencing (1) must precede the new sounding (2), or it would cut off the note just begun.
    std::stable_sort(events.begin(), events.end(), [](const Ordered &a, const Ordered &b) {
        return a.timed.tick != b.timed.tick ? a.timed.tick < b.timed.tick : a.order < b.order;
    });
    std::vector<TimedMessage> messages;
    messages.reserve(events.size());
    for (const Ordered &event : events)
        messages.push_back(event.timed);
    return messages;
}

int phraseLengthMs(const LessonOptions &options, const LessonPlan &plan)
{
    int ms = 0;
    for (const PhraseStep &step : plan.steps)
        ms += stepMs(step, options.quarterMs);
    return ms;
}

int phraseLengthTicks(const LessonPlan &plan)
{
    return phraseTicks(plan);
}

}  // namespace onkai
