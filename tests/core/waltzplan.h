// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// A made-up lesson for the tests: two bars of 3/4. Bar 1, shifted 10 units
// right: a printed D5 quarter and slot 0 as a half note. Bar 2: slots 1 and
// 2 as an eighth pair, a printed G4 quarter and a quarter rest.
#pragma once

#include "lessonplan.h"

#include <array>

namespace onkai::test {

inline constexpr std::array<PhraseStep, 6> kWaltzSteps = {{
    fixedNote(480, 1),
    slotNote(0, 960),
    slotNote(1, 240),
    slotNote(2, 240),
    fixedNote(480, 4),
    rest(480),
}};
inline constexpr std::array<PlanBar, 2> kWaltzBars = {{{0, 10}, {2, 0}}};
inline constexpr std::array<PlanSlot, 3> kWaltzSlots = {
    {{1, 0, 100, 66}, {2, 1, 200, 33}, {3, 1, 240, 33}}};
inline constexpr std::array<SlotPair, 1> kWaltzPairs = {{{1, 2}}};
inline constexpr LessonPlan kWaltz{{3, 4}, kWaltzBars, kWaltzSteps, kWaltzSlots, kWaltzPairs, 2, 6};
static_assert(isConsistent(kWaltz));

}  // namespace onkai::test
