// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lesson.h"
#include "melodymodel.h"
#include "module1.h"
#include "phrase.h"
#include "soundrig.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace onkai::test {

// One handler call of a click storm.
struct StormAction {
    enum class Kind { Grid, TwoBars, FourBars, Reset };
    Kind kind = Kind::Grid;
    int index = 0;  // grid button 0..83; Grid only
};

constexpr int kStormKinds = 4;

inline const char *StormKindName(StormAction::Kind kind)
{
    switch (kind) {
        case StormAction::Kind::Grid:
            return "grid";
        case StormAction::Kind::TwoBars:
            return "two-bar play";
        case StormAction::Kind::FourBars:
            return "four-bar play";
        case StormAction::Kind::Reset:
            return "reset";
    }
    return "?";
}

// The bounds that make every storm end.
struct StormLimits {
    int maxDepth = 8;       // handlers on the stack at once, the top-level one included
    int maxCalls = 24;      // handler calls in one sequence, nested ones included
    int topLevelCalls = 3;  // top-level calls in one sequence, one after the other
    // The chance, per millisecond of a wait, that a nested call starts there;
    // each sequence draws its own between these two.
    double minRatePerMs = 1.0 / 1000;
    double maxRatePerMs = 1.0 / 20;
};

// A seeded storm of handler calls: a few top-level calls one after the other,
// and nested calls started from inside their waits, to a bounded depth and
// number. The same seed over the same handlers gives the same storm.
//
// Each sequence draws its own nesting rate (log-uniform between the limits)
// and one to three "hot" slots that half of its grid clicks go to, so that
// nested clicks often meet in one column; the other half are spread over all
// 84 buttons.
class Storm {
public:
    using Perform = std::function<void(const StormAction &)>;

    // `passMs` is how far the fake clock moves per dispatch pass; the chance
    // of a nested call per pass is scaled by it.
    Storm(quint32 seed, StormLimits limits, int passMs) : rng_(seed), limits_(limits)
    {
        const double logRate =
            std::log(limits.minRatePerMs) +
            rng_.generateDouble() * (std::log(limits.maxRatePerMs) - std::log(limits.minRatePerMs));
        passChance_ = std::min(1.0, std::exp(logRate) * passMs);
        hotSlotCount_ = 1 + int(rng_.bounded(kMaxHotSlots));
        for (int &slot : hotSlots_)
            slot = int(rng_.bounded(kSlotCount));
    }

    // Runs the sequence. `perform` runs one handler to its end (it must get
    // the handlers' waits to call Pass() on each dispatch pass); `settled` is
    // called after each top-level handler has returned.
    void Run(const Perform &perform, const std::function<void()> &settled)
    {
        perform_ = &perform;
        for (int i = 0; i < limits_.topLevelCalls && calls_ < limits_.maxCalls; ++i) {
            Call(Draw());
            settled();
        }
        perform_ = nullptr;
    }

    // One dispatch pass of a wait: may start a nested handler, which runs to
    // its end before this returns.
    void Pass()
    {
        if (!perform_ || depth_ >= limits_.maxDepth || calls_ >= limits_.maxCalls)
            return;
        if (rng_.generateDouble() >= passChance_)
            return;
        ++nested_;
        Call(Draw());
    }

    int calls() const { return calls_; }
    int nested() const { return nested_; }
    int maxDepth() const { return maxDepth_; }
    // Handler calls that ended in std::out_of_range, and what they said.
    int outOfRange() const { return outOfRange_; }
    const QStringList &outOfRangeWhat() const { return outOfRangeWhat_; }
    const std::array<int, kStormKinds> &callsByKind() const { return byKind_; }

private:
    StormAction Draw()
    {
        StormAction action;
        const quint32 roll = rng_.bounded(100u);
        if (roll < kGridPercent) {
            action.kind = StormAction::Kind::Grid;
            if (rng_.bounded(2u) == 0) {
                const int slot = hotSlots_[rng_.bounded(quint32(hotSlotCount_))];
                action.index = gridIndex(slot, int(rng_.bounded(kRowCount)));
            } else {
                action.index = int(rng_.bounded(kGridButtonCount));
            }
        } else if (roll < kGridPercent + kTwoBarsPercent) {
            action.kind = StormAction::Kind::TwoBars;
        } else if (roll < kGridPercent + kTwoBarsPercent + kFourBarsPercent) {
            action.kind = StormAction::Kind::FourBars;
        } else {
            action.kind = StormAction::Kind::Reset;
        }
        return action;
    }

    void Call(const StormAction &action)
    {
        ++calls_;
        ++byKind_[size_t(action.kind)];
        ++depth_;
        maxDepth_ = std::max(maxDepth_, depth_);
        try {
            (*perform_)(action);
        } catch (const std::out_of_range &e) {
            ++outOfRange_;
            if (outOfRangeWhat_.size() < kKeptProblems)
                outOfRangeWhat_ << QStringLiteral("%1 threw out_of_range: %2")
                                       .arg(QLatin1String(StormKindName(action.kind)),
                                            QString::fromLocal8Bit(e.what()));
        }
        --depth_;
    }

    static constexpr qsizetype kKeptProblems = 8;
    // Shares of the calls drawn, in percent; resets take the rest (10).
    static constexpr quint32 kGridPercent = 64;
    static constexpr quint32 kTwoBarsPercent = 14;
    static constexpr quint32 kFourBarsPercent = 12;
    static constexpr int kMaxHotSlots = 3;

    QRandomGenerator rng_;
    StormLimits limits_;
    double passChance_ = 0;
    std::array<int, kMaxHotSlots> hotSlots_{};
    int hotSlotCount_ = 1;
    const Perform *perform_ = nullptr;
    int depth_ = 0;
    int maxDepth_ = 0;
    int calls_ = 0;
    int nested_ = 0;
    int outOfRange_ = 0;
    QStringList outOfRangeWhat_;
    std::array<int, kStormKinds> byKind_{};
};

// What must hold whenever no handler is suspended in a wait, over the model
// and the sound path. Each check() reads the messages recorded since the one
// before, so one checker follows one output for its whole life.
class SettledChecks {
public:
    SettledChecks(const MelodyModel &model, const Module1 &sound, const RecordingOut &out)
        : model_(model), sound_(sound), out_(out)
    {
    }

    // The problems found, one line each; empty when everything holds.
    QStringList check()
    {
        QStringList problems;
        CheckRanges(problems);
        CheckColumns(problems);
        CheckSound(problems);
        return problems;
    }

private:
    struct KeyLedger {
        int sounded = 0;
        int silenced = 0;
        bool on = false;  // the last message for the key had velocity 127
    };

    static bool IsPlayedKey(int key)
    {
        static constexpr std::array<int, 7> kKeys = {60, 62, 64, 67, 69, 72, 74};
        return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
    }

    void CheckRanges(QStringList &problems) const
    {
        if (model_.CurrentSlot < 0 || model_.CurrentSlot >= kSlotCount)
            problems << QStringLiteral("CurrentSlot %1 out of range").arg(model_.CurrentSlot);
        if (model_.CurrentRow < 0 || model_.CurrentRow >= kRowCount)
            problems << QStringLiteral("CurrentRow %1 out of range").arg(model_.CurrentRow);
        for (int s = 0; s < kSlotCount; ++s) {
            const int choice = model_.SlotChoice[size_t(s)];
            if (choice < 0 || choice >= kPitchOffsetCount)
                problems << QStringLiteral("SlotChoice(%1) = %2 out of range").arg(s).arg(choice);
        }
        for (int i = 0; i < kGridButtonCount; ++i) {
            const int on = model_.ButtonOn[size_t(i)];
            if (on != 0 && on != 1)
                problems << QStringLiteral("ButtonOn(%1) = %2").arg(i).arg(on);
        }
    }

    void CheckColumns(QStringList &problems) const
    {
        for (int s = 0; s < kSlotCount; ++s) {
            int lit = 0;
            int litRow = -1;
            for (int r = 0; r < kRowCount; ++r) {
                if (model_.ButtonOn[size_t(gridIndex(s, r))] != 0) {
                    ++lit;
                    litRow = r;
                }
            }
            if (lit > 1)
                problems << QStringLiteral("slot %1 has %2 lit buttons").arg(s).arg(lit);
            else if (model_.SlotChoice[size_t(s)] != litRow + 1)
                problems << QStringLiteral("slot %1: SlotChoice %2 but lit row %3")
                                .arg(s)
                                .arg(model_.SlotChoice[size_t(s)])
                                .arg(litRow);
        }
    }

    void CheckSound(QStringList &problems)
    {
        const auto &messages = out_.messages();
        for (; seen_ < messages.size(); ++seen_) {
            const auto &bytes = messages[seen_].bytes;
            const int key = bytes[1];
            if (bytes[0] != kNoteOnStatus || !IsPlayedKey(key) ||
                (bytes[2] != 0 && bytes[2] != 0x7F)) {
                problems << QStringLiteral("message %1 is %2 %3 %4")
                                .arg(seen_)
                                .arg(bytes[0], 2, 16, QLatin1Char('0'))
                                .arg(bytes[1], 2, 16, QLatin1Char('0'))
                                .arg(bytes[2], 2, 16, QLatin1Char('0'));
                continue;
            }
            KeyLedger &ledger = keys_[size_t(key)];
            ledger.on = bytes[2] != 0;
            ++(ledger.on ? ledger.sounded : ledger.silenced);
        }
        for (int key = 0; key < int(keys_.size()); ++key) {
            const KeyLedger &ledger = keys_[size_t(key)];
            if (ledger.on)
                problems << QStringLiteral("key %1 was left sounding").arg(key);
            // Only a rest silences a key it did not sound, and rests use key 60.
            const bool balanced = key == kBaseKey ? ledger.silenced >= ledger.sounded
                                                  : ledger.silenced == ledger.sounded;
            if (!balanced)
                problems << QStringLiteral("key %1 sounded %2 times, silenced %3 times")
                                .arg(key)
                                .arg(ledger.sounded)
                                .arg(ledger.silenced);
        }
        if (sound_.soundingKeys().any())
            problems << QStringLiteral("Module1 still counts %1 keys sounding")
                            .arg(sound_.soundingKeys().count());
    }

    const MelodyModel &model_;
    const Module1 &sound_;
    const RecordingOut &out_;
    size_t seen_ = 0;
    std::array<KeyLedger, 128> keys_{};
};

// A window stand-in that keeps only what it was told to show: which picture
// each grid button shows and which melody the staff shows.
class StormView final : public LessonView {
public:
    explicit StormView(const MelodyModel &model) : model_(model) { shown_.fill(kDesignTime); }

    void setGridPicture(int index, int row, bool chosen) override
    {
        if (row != rowOfIndex(index))
            wrongRow_ = true;
        shown_.at(size_t(index)) = chosen ? kChosen : kNormal;
    }
    void DrawScore() override { staff_ = model_.SlotChoice; }
    void clearScore() override { staff_.fill(0); }

    // Each button shows the picture its flag calls for (a button never set
    // still shows its design-time picture, which is its normal look), the
    // staff shows the model's melody, and every picture was that of the
    // button's own row.
    QStringList check() const
    {
        QStringList problems;
        for (int i = 0; i < kGridButtonCount; ++i) {
            const bool chosen = shown_[size_t(i)] == kChosen;
            if (chosen != (model_.ButtonOn[size_t(i)] != 0))
                problems << QStringLiteral("button %1 shows its %2 picture, ButtonOn is %3")
                                .arg(i)
                                .arg(chosen ? "chosen" : "normal")
                                .arg(model_.ButtonOn[size_t(i)]);
        }
        if (staff_ != model_.SlotChoice)
            problems << QStringLiteral("the staff does not show the model's melody");
        if (wrongRow_)
            problems << QStringLiteral("a button was given another row's picture");
        return problems;
    }

private:
    enum Shown : signed char { kDesignTime = -1, kNormal = 0, kChosen = 1 };

    const MelodyModel &model_;
    std::array<Shown, kGridButtonCount> shown_{};
    std::array<int, kSlotCount> staff_{};
    bool wrongRow_ = false;
};

// What one storm sequence found.
struct StormResult {
    quint32 seed = 0;
    int violations = 0;    // failed checks, plus handler calls that threw out_of_range
    QStringList problems;  // the first few, for the report
    int calls = 0;
    int nested = 0;
    int maxDepth = 0;
    std::array<int, kStormKinds> callsByKind{};
};

// Fake-clock step of the Lesson storms: a pick's note gets 20 dispatch passes,
// a four-bar run 1280.
constexpr int kLessonStormPassMs = 5;

// The Lesson handlers over a light view, a recording output that is open,
// and a fake clock that moves `passMs` per dispatch pass.
struct LessonRig : SoundRig {
    explicit LessonRig(int passMs) : SoundRig(FakeClock::msToNs(passMs))
    {
        sound.openDefault();
        fillPitchOffsets(model);
    }

    MelodyModel model;
    StormView view{model};
    Lesson lesson{model, sound, view};
    SettledChecks checks{model, sound, out};
};

// One storm sequence through the Lesson handlers of a LessonRig.
inline StormResult RunLessonStorm(quint32 seed, const StormLimits &limits,
                                  int passMs = kLessonStormPassMs)
{
    constexpr qsizetype kKeptProblems = 8;
    LessonRig rig(passMs);
    FakePump &pump = rig.pump;
    Lesson &lesson = rig.lesson;
    SettledChecks &checks = rig.checks;
    StormView &view = rig.view;

    StormResult result;
    result.seed = seed;
    Storm storm(seed, limits, passMs);
    pump.onPass = [&storm] { storm.Pass(); };
    storm.Run(
        [&lesson](const StormAction &action) {
            switch (action.kind) {
                case StormAction::Kind::Grid:
                    lesson.gridClick(action.index);
                    break;
                case StormAction::Kind::TwoBars:
                    lesson.playPhrase(kTwoBarSteps);
                    break;
                case StormAction::Kind::FourBars:
                    lesson.playPhrase(kFourBarSteps);
                    break;
                case StormAction::Kind::Reset:
                    lesson.reset();
                    break;
            }
        },
        [&] {
            const QStringList found = checks.check() + view.check();
            result.violations += int(found.size());
            for (const QString &problem : found) {
                if (result.problems.size() < kKeptProblems)
                    result.problems << problem;
            }
        });
    pump.onPass = nullptr;

    result.violations += storm.outOfRange();
    result.problems += storm.outOfRangeWhat();
    result.calls = storm.calls();
    result.nested = storm.nested();
    result.maxDepth = storm.maxDepth();
    result.callsByKind = storm.callsByKind();
    return result;
}

}  // namespace onkai::test
