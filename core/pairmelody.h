// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonplan.h"
#include "melodyformat.h"

namespace onkai {

// The slots of the phrase's bars 1 and 2 are those before this one; bars 3
// and 4 hold the rest. Counted from the lesson's slots, each of which names
// its bar; the play buttons' two bars end where the third bar begins.
constexpr int openingSlotCount(const LessonPlan &plan)
{
    int slots = 0;
    for (const PlanSlot &slot : plan.pupilSlots)
        slots += slot.bar < 2 ? 1 : 0;
    return slots;
}
constexpr int kOpeningSlotEnd = openingSlotCount(kDesignedLesson);
static_assert(kDesignedLesson.bars.size() == 4 &&
                  kDesignedLesson.bars[2].firstStep == kDesignedLesson.twoBarSteps,
              "the two-bar button and the bars split the phrase alike");

// Joins two parts of who made a melody with kPupilJoiner ("・"), fitted
// within `maxBytes`: equal parts stay one, an empty one gives way to the
// other, and where both do not fit whole each is cut (at a character's start)
// to about half the room, so that both stay readable.
constexpr char kPupilJoiner[] = "\u30fb";
std::string joinPupilText(const std::string &first, const std::string &second,
                          std::size_t maxBytes);

// A pair's melody: bars 1 and 2 of `opening` with bars 3 and 4 of `closing`,
// in `opening`'s scale, instrument and tempo (the choices are rows of the
// scale, so the second half sounds in the first half's scale), made by both:
// each part of who made it joined by joinPupilText within its limit. The
// other way round is joinPair(closing, opening).
MelodyFile joinPair(const MelodyFile &opening, const MelodyFile &closing);

}  // namespace onkai
