// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "clickqueue.h"
#include "filecontrols.h"
#include "gridpictures.h"
#include "keyboardcontrol.h"
#include "lesson.h"
#include "lessonoptions.h"
#include "melodyfile.h"
#include "melodymodel.h"
#include "module1.h"
#include "undosteps.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace onkai {

class FaceButton;
class LessonControls;
class PictureBox;
class StaffCanvas;
class StaffMirror;

// What the window is built with; main() or a test supplies each piece.
struct Form1Deps {
    Module1 *sound = nullptr;          // required; borrowed, outlives the window
    QString pictureDir;                // folder holding the grid's run-time pictures
    std::function<void()> beep;        // default: the desktop's beep
    std::function<void()> endProgram;  // default: end the process at once
    bool plain = false;                // show only the designed controls, nothing added
    LessonOptions options = {};        // the lesson's scale, instrument and tempo at start
    // Called after the user chose other options on screen; default: nothing.
    std::function<void(const LessonOptions &)> optionsChosen = {};
    // Who uses this device, as entered last; a new melody carries it.
    PupilName pupil = {};
    // Called after the user entered other names with 名前; default: nothing.
    std::function<void(const PupilName &)> pupilChosen = {};
};

// The program's only window: its fixed layout of 100 controls, start-up and
// exit. Clicks are handed to the Lesson, which edits the melody and sounds it;
// the window shows pictures and draws the staff for it.
class Form1 : public QWidget, private LessonView, private MelodyView, private KeyboardView {
    Q_OBJECT

public:
    explicit Form1(Form1Deps deps, QWidget *parent = nullptr);
    ~Form1() override;

    // Start-up, run once before the window is first shown: finds and opens
    // the sound output and fills the melody model. Without an output it
    // beeps, shows a modal message and carries on silent. An output that
    // opened but finds later that it cannot sound (its soundfont not
    // loading behind the window) gets the same beep and message then.
    void Load();

    // The click handlers. Each may run nested inside another's note.
    void Command1_Click();              // reset to the initial screen
    void Command2_Click();              // play bars 1 and 2
    void Command3_Click();              // play all four bars
    void Command4_Click(qint16 index);  // grid button 0..83
    // The exit button: closes the output, silencing what still sounds, and
    // ends the program at once, also from inside a nested wait. Unless the
    // window is plain, unsaved changes are first asked about
    // (FileControls::mayDiscard), and キャンセル leaves the program running.
    void Command5_Click();

    // Ctrl+Z: takes back the latest reset or grid click that changed the
    // melody, showing the slots as they were before it (without a sound);
    // repeated, the one before that, up to kUndoDepth steps back. Opening a
    // melody file forgets them. False if nothing is left to take back, and
    // always with a plain window, which keeps nothing.
    bool undo();
    static constexpr size_t kUndoDepth = UndoSteps::kDepth;

    // Clears the staff and draws every chosen slot, reading each slot's left
    // edge from its top grid button.
    void DrawScore() override;

    MelodyModel &model() { return model_; }
    // Where the buttons' clicks wait their turn when handlers nest too deep.
    const ClickQueue &clicks() const { return clicks_; }
    const StaffCanvas &staff() const { return *canvas_; }

    // The lesson's options: which scale the rows stand for, the instrument
    // and the tempo. setLessonOptions applies a whole set at once: a new
    // scale keeps every slot's row, sets the offsets, reloads the grid's
    // pictures and redraws the staff; a new instrument sends its program
    // change; a new tempo applies from the next note (one outside
    // kMinQuarterMs..kMaxQuarterMs is taken as the nearer end). The
    // selectors show it.
    // It may run inside a note; what is sounding goes on unchanged.
    const LessonOptions &lessonOptions() const { return lesson_->options(); }
    void setLessonOptions(const LessonOptions &options);

    // The accessible name of grid button `index`: its note, pitch and state.
    static QString gridButtonName(int index, bool chosen, ScaleId scale = ScaleId::Minyo);

    // Path of a run-time picture file in the picture folder, for the current
    // scale or for `scale`.
    QString picturePath(int row, bool chosen) const;
    QString picturePath(int row, bool chosen, ScaleId scale) const;

    // Kept melodies. The melody on screen as a file keeps it, with the
    // lesson's options; showing a kept one sets the grid and the staff as
    // picking its buttons would, without a sound.
    // A melody shown carries its own names when it has any, else the
    // device's (see MelodyPupil).
    MelodyFile currentMelody() const override;
    void applyMelody(const MelodyFile &melody) override;
    // Who uses this device, and which names the melody carries.
    const MelodyPupil &pupilNames() const { return names_; }
    // 名前: asks for the device's entry (askPupilName) and keeps what is
    // entered; false when the box was cancelled.
    bool askPupil();
    FileControls *fileControls() const { return files_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void setGridPicture(int index, int row, bool chosen) override;
    void clearScore() override;
    const QImage &staffImage() const override;
    FaceButton *Command1() const override { return command1_; }
    FaceButton *Command2() const override { return command2_; }
    FaceButton *Command3() const override { return command3_; }
    FaceButton *Command4(int index) const override
    {
        return command4_.at(static_cast<size_t>(index));
    }
    QWidget *Picture1() const override;

    void buildControls();
    void buildPicture1();
    void buildGrid();
    // Clicks that may wait in a note go through the queue of clicks.
    void connectClicks();
    void queueClick(void (Form1::*handler)());
    void queueGridClick(int index);
    void setTabOrder();
    // The beep and the modal message of a start without sound.
    void sayThereIsNoSound();
    void applyLessonOptions(const LessonOptions &options, bool atStart);
    void showPendingPictures();
    // Before the program ends: whether unsaved changes may be lost, asked
    // (FileControls::mayDiscard) with every sounding key silenced first.
    bool mayEnd();
    // After an edit that began with the slots `before`: keeps them for undo()
    // if the edit changed them, and has the title marked.
    void edited(const std::array<int, kSlotCount> &before);

    Form1Deps deps_;
    MelodyModel model_;
    std::unique_ptr<StaffCanvas> canvas_;
    std::unique_ptr<StaffMirror> mirror_;  // draws on canvas_, and scaled for the screen
    std::unique_ptr<Lesson> lesson_;
    std::unique_ptr<LessonControls> controls_;  // none with Form1Deps::plain
    GridPictures pictures_;
    ClickQueue clicks_;
    // Grid pictures set by a handler but not yet read, in the order they were
    // set. They are read and shown before the window next paints and when
    // the handler returns, so a pick's note-on leaves before its picture file
    // is read.
    struct PendingPicture {
        int index;
        int row;
        bool chosen;
    };
    std::vector<PendingPicture> pendingPictures_;
    // The slots before each edit that undo() can take back.
    UndoSteps undoSteps_;
    MelodyPupil names_;

    // The designed controls that the window works; all of them, the labels
    // and the columns too, are its children.
    FaceButton *command1_ = nullptr;
    FaceButton *command2_ = nullptr;
    FaceButton *command3_ = nullptr;
    FaceButton *command5_ = nullptr;
    std::array<FaceButton *, kGridButtonCount> command4_{};
    PictureBox *picture1_ = nullptr;

    FileControls *files_ = nullptr;  // owned as a child object
};

}  // namespace onkai
