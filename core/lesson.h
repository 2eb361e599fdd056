// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonoptions.h"
#include "melodymodel.h"
#include "module1.h"
#include "phrase.h"

#include <array>
#include <cstdint>
#include <optional>

namespace onkai {

// What the composing handlers need of the window (or the page).
class LessonView {
public:
    virtual ~LessonView() = default;
    // Reads the row's normal or chosen picture file and shows it on grid
    // button `index`, replacing its picture; the view may put the read off
    // until it next paints, so that a note sent next leaves first. Never
    // throws; a file that cannot be read is the view's to handle.
    virtual void setGridPicture(int index, int row, bool chosen) = 0;
    // Clears the staff and draws every chosen slot from the model.
    virtual void DrawScore() = 0;
    // Clears the staff back to its printed picture, drawing nothing.
    virtual void clearScore() = 0;
};

constexpr std::int16_t kPickMs = 100;  // a pick sounds briefly, whatever the tempo

// The composing handlers: grid selection, phrase playback and reset. They
// run on the window thread; every note waits in Module1::WaitMs, so any of
// them may run nested inside another's note and find the model changed.
class Lesson {
public:
    // All four are borrowed and must outlive the lesson; `plan` is the
    // phrase that playPhrase plays.
    Lesson(MelodyModel &model, Module1 &sound, LessonView &view,
           const LessonPlan &plan = kDesignedLesson);

    // A click on grid button `index` (0..83): a pick on an unlit button
    // (sounds the pitch for kPickMs, then stores it and redraws), a clear on
    // the lit one (no sound). A pick that finds its own button put out by a
    // handler nested in its note stores nothing, so that once every handler
    // has returned each column has at most one lit button and it matches
    // SlotChoice.
    void gridClick(int index);

    // Plays the first `steps` steps of the phrase (the plan's twoBarSteps or
    // fourBarSteps), reading each slot when its step begins.
    void playPhrase(int steps);

    // Puts every grid button back to its normal picture, clears the melody and
    // the staff. Sends nothing.
    void reset();

    // Opening a kept melody: lights the grid buttons of `choices` (SlotChoice
    // values), puts out the others, stores the choices and redraws the staff,
    // as picking those buttons would, but sends nothing and does not wait.
    // Only buttons whose state changes get a new picture.
    // REQUIRES: every value in 0..6.
    void setMelody(const std::array<int, kSlotCount> &choices);
    // Takes the lesson's options, the tempo clamped to its range: the tempo
    // and the scale from the next note on, the model's PitchOffset for the
    // scale (unless start-up left it all 0, without an output), a program
    // change for a new instrument (at the start, none for the piano, which
    // every output plays first), and for a new scale every grid button's
    // picture again. `atStart` is the window's first call, made before it
    // shows: the lesson's own scale then needs no new pictures.
    void applyOptions(const LessonOptions &options, bool atStart);
    const LessonOptions &options() const { return options_; }
    const LessonPlan &plan() const { return plan_; }

    // Which scale a pick sounds (its row's offset) and how long a quarter of
    // the phrase lasts. The phrase's pitches come from the model's
    // PitchOffset, filled for the same scale.
    ScaleId scale() const { return options_.scale; }
    int quarterMs() const { return options_.quarterMs; }

    // The handlers in parts, for a caller whose notes do not block (see
    // EventLesson). gridClick is beginClick, then for a pick the note and
    // finishPick; playPhrase sounds phraseSound(i) for each step in turn.
    struct Pick {
        int index;  // the grid button
        int slot;
        int row;
        int offset;  // what the pick sounds, for kPickMs
    };
    // Does the whole of a clear and returns nothing; for a pick, sets the
    // flags and pictures and returns the note to sound.
    std::optional<Pick> beginClick(int index);
    // The rest of a pick once its note has sounded: stores the choice unless a
    // nested handler put the button out, and redraws the staff.
    void finishPick(const Pick &pick);
    // What step `step` of the phrase sends, reading the model now.
    StepSound phraseSound(int step) const;

private:
    MelodyModel &model_;
    Module1 &sound_;  // only gridClick and playPhrase use it
    LessonView &view_;
    const LessonPlan &plan_;
    LessonOptions options_;
};

}  // namespace onkai
