// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace onkai {

constexpr int kTicksPerQuarter = 480;  // the lesson's unit of length, and the MIDI file's

// The time signature: beatsPerBar beats of a beatUnit note each (4: a
// quarter, 8: an eighth, 2: a half), a power of two from 1 to 32.
struct Meter {
    int beatsPerBar;
    int beatUnit;
};

constexpr int beatTicks(const Meter &meter)
{
    return kTicksPerQuarter * 4 / meter.beatUnit;
}
constexpr int barTicks(const Meter &meter)
{
    return meter.beatsPerBar * beatTicks(meter);
}

// One step of the phrase, in playing order: a printed note of its own pitch,
// a slot the pupil fills, or a rest.
struct PhraseStep {
    enum class Kind { FixedNote, SlotNote, Rest };
    Kind kind;
    int slot;    // SlotNote: which slot (0-based); -1 otherwise
    int ticks;   // its length, kTicksPerQuarter a quarter
    int choice;  // FixedNote: the PitchOffset entry it sounds (1..6, a row + 1); 0 otherwise
    // FixedNote and Rest: the left edge, in window pixels, of the read-only
    // column that marks it in the grid; -1 for none (and for a SlotNote).
    int columnX;
};

constexpr PhraseStep fixedNote(int ticks, int choice, int columnX = -1)
{
    return {PhraseStep::Kind::FixedNote, -1, ticks, choice, columnX};
}
constexpr PhraseStep slotNote(int slot, int ticks)
{
    return {PhraseStep::Kind::SlotNote, slot, ticks, 0, -1};
}
constexpr PhraseStep rest(int ticks, int columnX = -1)
{
    return {PhraseStep::Kind::Rest, -1, ticks, 0, columnX};
}

// A bar of the phrase: where its steps begin, and how far right the notes
// of its slots stand on the staff, beyond where their grid columns put them
// (staff units), to sit in the room the bar's printed notes leave.
struct PlanBar {
    int firstStep;
    double noteShift;
};

// A slot the pupil fills: its step, its bar, and its column of the grid
// (left edge and width in window pixels).
struct PlanSlot {
    int step;
    int bar;
    int gridX;
    int gridWidth;
};

// Two eighth-note slots, one after the other, joined by a beam when both are
// chosen; a flag on the one chosen when only one is.
struct SlotPair {
    int first;
    int second;
};

// The shape of one lesson: everything that plays, writes and draws its
// phrase reads it from here.
struct LessonPlan {
    Meter meter;
    std::span<const PlanBar> bars;
    std::span<const PhraseStep> steps;
    std::span<const PlanSlot> pupilSlots;  // the slots the pupil fills, in order
    std::span<const SlotPair> pairs;
    int twoBarSteps;   // what the two-bar play button plays
    int fourBarSteps;  // and the four-bar one
    // Its identifier in melody files (the "lesson" key), ASCII letters and
    // hyphens; null for a plan no file names.
    const char *name = nullptr;
};

// The phrase's length, the final rest included, in ticks.
constexpr int phraseTicks(const LessonPlan &plan)
{
    int ticks = 0;
    for (const PhraseStep &step : plan.steps)
        ticks += step.ticks;
    return ticks;
}

// How many of the plan's steps are of `kind`.
constexpr int stepCountOf(const LessonPlan &plan, PhraseStep::Kind kind)
{
    int count = 0;
    for (const PhraseStep &step : plan.steps)
        count += step.kind == kind ? 1 : 0;
    return count;
}

// Whether `slot` begins or ends one of the plan's eighth pairs.
constexpr bool isFirstOfPair(const LessonPlan &plan, int slot)
{
    for (const SlotPair &pair : plan.pairs) {
        if (pair.first == slot)
            return true;
    }
    return false;
}
constexpr bool isSecondOfPair(const LessonPlan &plan, int slot)
{
    for (const SlotPair &pair : plan.pairs) {
        if (pair.second == slot)
            return true;
    }
    return false;
}

// Whether the parts of a plan agree: every bar fills the meter exactly and
// the bars follow each other, the slots and their steps name each other in
// order, a pair is two slots one after the other, each slot in one pair at
// most, a fixed note sounds a row, and the play buttons end on bar lines.
constexpr bool isConsistent(const LessonPlan &plan)
{
    const int beatUnit = plan.meter.beatUnit;
    if (plan.meter.beatsPerBar < 1 || beatUnit < 1 || beatUnit > 32 ||
        (beatUnit & (beatUnit - 1)) != 0)
        return false;
    if (plan.bars.empty() || plan.bars.front().firstStep != 0)
        return false;
    const int stepCount = static_cast<int>(plan.steps.size());
    std::array<bool, 64> barLine{};  // after how many steps a bar ends
    if (stepCount >= static_cast<int>(barLine.size()))
        return false;
    barLine.at(0) = true;
    for (std::size_t b = 0; b < plan.bars.size(); ++b) {
        const int first = plan.bars[b].firstStep;
        const int end = b + 1 < plan.bars.size() ? plan.bars[b + 1].firstStep : stepCount;
        if (end <= first || end > stepCount)
            return false;
        int ticks = 0;
        for (int s = first; s < end; ++s)
            ticks += plan.steps[static_cast<std::size_t>(s)].ticks;
        if (ticks != barTicks(plan.meter))
            return false;
        barLine.at(static_cast<std::size_t>(end)) = true;
    }
    int slot = 0;
    for (int s = 0; s < stepCount; ++s) {
        const PhraseStep &step = plan.steps[static_cast<std::size_t>(s)];
        if (step.ticks <= 0)
            return false;
        switch (step.kind) {
            case PhraseStep::Kind::SlotNote:
                if (step.columnX != -1 || step.slot != slot ||
                    slot >= static_cast<int>(plan.pupilSlots.size()) ||
                    plan.pupilSlots[static_cast<std::size_t>(slot)].step != s)
                    return false;
                ++slot;
                break;
            case PhraseStep::Kind::FixedNote:
                if (step.slot != -1 || step.choice < 1 || step.choice > 6)
                    return false;
                break;
            case PhraseStep::Kind::Rest:
                if (step.slot != -1)
                    return false;
                break;
        }
    }
    if (slot != static_cast<int>(plan.pupilSlots.size()))
        return false;
    for (const PlanSlot &s : plan.pupilSlots) {
        if (s.bar < 0 || s.bar >= static_cast<int>(plan.bars.size()) ||
            s.step < plan.bars[static_cast<std::size_t>(s.bar)].firstStep ||
            (s.bar + 1 < static_cast<int>(plan.bars.size()) &&
             s.step >= plan.bars[static_cast<std::size_t>(s.bar + 1)].firstStep))
            return false;
    }
    std::array<int, 64> paired{};
    for (const SlotPair &pair : plan.pairs) {
        if (pair.first < 0 || pair.second != pair.first + 1 ||
            pair.second >= static_cast<int>(plan.pupilSlots.size()) ||
            pair.second >= static_cast<int>(paired.size()))
            return false;
        if (++paired.at(static_cast<std::size_t>(pair.first)) > 1 ||
            ++paired.at(static_cast<std::size_t>(pair.second)) > 1)
            return false;
    }
    return plan.twoBarSteps >= 0 && plan.twoBarSteps <= plan.fourBarSteps &&
           plan.fourBarSteps <= stepCount &&
           barLine.at(static_cast<std::size_t>(plan.twoBarSteps)) &&
           barLine.at(static_cast<std::size_t>(plan.fourBarSteps));
}

// The designed lesson: four bars of 4/4, printed A4 quarters and quarter
// rests with the pupil's 14 slots between them, slots 4 and 7 quarters and
// the rest eighths in pairs. Each printed note and rest has its column.
namespace designed {

constexpr int kQuarter = kTicksPerQuarter;
constexpr int kEighth = kTicksPerQuarter / 2;
constexpr int kA4 = 3;  // the scales' row 2, A4 in every one

inline constexpr std::array<PhraseStep, 22> kSteps = {{
    fixedNote(kQuarter, kA4, 120),   // bar 1, beat 1
    slotNote(0, kEighth),            // beat 2
    slotNote(1, kEighth),            // second eighth
    fixedNote(kQuarter, kA4, 256),   // beat 3
    rest(kQuarter, 320),             // beat 4
    fixedNote(kQuarter, kA4, 392),   // bar 2, beat 1
    slotNote(2, kEighth),            // beat 2
    slotNote(3, kEighth),            // second eighth
    fixedNote(kQuarter, kA4, 528),   // beat 3
    rest(kQuarter, 592),             // beat 4
    slotNote(4, kQuarter),           // bar 3, beat 1
    slotNote(5, kEighth),            // beat 2
    slotNote(6, kEighth),            // second eighth
    slotNote(7, kQuarter),           // beat 3
    slotNote(8, kEighth),            // beat 4
    slotNote(9, kEighth),            // second eighth
    slotNote(10, kEighth),           // bar 4, beat 1
    slotNote(11, kEighth),           // second eighth
    slotNote(12, kEighth),           // beat 2
    slotNote(13, kEighth),           // second eighth
    fixedNote(kQuarter, kA4, 1232),  // beat 3
    rest(kQuarter, 1296),            // beat 4
}};

// Bars 1 and 2 have room for their notes right of their grid columns.
inline constexpr std::array<PlanBar, 4> kBars = {{{0, 20}, {5, 15}, {10, 0}, {16, 0}}};

inline constexpr std::array<PlanSlot, 14> kSlots = {{
    {1, 0, 184, 33},
    {2, 0, 216, 33},
    {6, 1, 456, 33},
    {7, 1, 488, 33},
    {10, 2, 696, 66},
    {11, 2, 768, 33},
    {12, 2, 800, 33},
    {13, 2, 840, 66},
    {14, 2, 912, 33},
    {15, 2, 944, 33},
    {16, 3, 1080, 33},
    {17, 3, 1112, 33},
    {18, 3, 1152, 33},
    {19, 3, 1184, 33},
}};

inline constexpr std::array<SlotPair, 6> kPairs = {
    {{0, 1}, {2, 3}, {5, 6}, {8, 9}, {10, 11}, {12, 13}}};

}  // namespace designed

inline constexpr LessonPlan kDesignedLesson{
    .meter = {4, 4},
    .bars = designed::kBars,
    .steps = designed::kSteps,
    .pupilSlots = designed::kSlots,
    .pairs = designed::kPairs,
    .twoBarSteps = 10,
    .fourBarSteps = 22,
    .name = "tsukurou",
};
static_assert(isConsistent(kDesignedLesson));

// The lessons this program has, the designed one first: what a melody file's
// "lesson" key may name.
inline constexpr std::array<const LessonPlan *, 1> kLessons = {&kDesignedLesson};

// The lesson of `lessons` that files call `name`; null when none is.
constexpr const LessonPlan *lessonNamed(std::string_view name,
                                        std::span<const LessonPlan *const> lessons = kLessons)
{
    for (const LessonPlan *lesson : lessons) {
        if (lesson->name && name == lesson->name)
            return lesson;
    }
    return nullptr;
}

}  // namespace onkai
