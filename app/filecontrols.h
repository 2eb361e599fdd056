// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "melodyexport.h"
#include "unsavedstate.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <optional>

class QImage;
class QLabel;
class QPrinter;
class QPushButton;
class QWidget;

namespace onkai {

// What the file controls need of the window: the melody it shows and the
// staff as it is drawn.
class MelodyView {
public:
    virtual ~MelodyView() = default;
    // The melody on screen as a file keeps it, with the lesson's options.
    virtual MelodyFile currentMelody() const = 0;
    // Shows a kept melody: sets the options, the grid and the staff as
    // picking its buttons would, without a sound.
    virtual void applyMelody(const MelodyFile &melody) = 0;
    // The staff picture as drawn on screen, at the window's device pixel
    // ratio; valid while the view lives.
    virtual const QImage &staffImage() const = 0;
};

// Keeping and handing in the pupil's work: open, save, export and print, as
// buttons in the window's free area (left out when the window is plain), as
// shortcuts (Ctrl+O, Ctrl+S, Ctrl+Shift+S, Ctrl+E, Ctrl+P, always), and as a
// file dropped on the window. Every failure is shown to the pupil in a modal
// message box and leaves the melody on screen as it was.
//
// Unless the window is plain, a melody is never lost without asking: opening
// another one first asks whether to save unsaved changes (mayDiscard), the
// window's title names the file and marks unsaved changes with a leading
// "*", and a save says so in a status line in the free area. A dropped file
// is always taken as a copy, so its source never deletes it.
//
// Lives on the window thread. Its buttons, shortcuts and dialogs belong to
// `window`, which owns it; `window` and `melody` (the same window, as a rule)
// outlive it.
class RecoveryCopy;

class FileControls : public QObject {
    Q_OBJECT

public:
    FileControls(QWidget &window, MelodyView &melody, bool plain);
    ~FileControls() override;

    // Opens a melody file and shows it; false (after the message) if refused.
    // Asks nothing about the melody it replaces (see mayDiscard).
    bool open(const QString &path);
    // Asks whether to save unsaved changes, then for a melody file, then
    // opens it.
    bool openAsked();
    // Saves to the file last opened or saved, asking for a name if none.
    bool save();
    // Asks for a name, then saves there.
    bool saveAs();
    // Asks for a name and a form (MIDI, WAV, PNG, PDF), then writes it.
    bool exportChosen();
    // Opens the print dialog over a printer set up with the lesson's page and
    // prints the page if the dialog is accepted.
    bool print();

    // The same without a file dialog.
    bool saveTo(const QString &path);
    bool exportTo(const QString &path);
    // The print dialog over `printer`, which is set up with the lesson's page
    // first; prints if the dialog is accepted. Printing into a PDF file
    // replaces the file only with the whole page, atomically; a failure
    // leaves the earlier file, shows a message box and returns false.
    bool printWith(QPrinter &printer);

    // The melody file last opened or saved; empty before either.
    QString currentPath() const { return currentPath_; }
    // The name, without its suffix, that a save's dialog offers and a print
    // into a file is given: made from who made the melody and the melody
    // file's name (melodyFileBase); empty when there is neither.
    QString offeredName() const;
    // Takes the melody on screen as opened from `path` (a file named on the
    // command line, say): it has no unsaved changes.
    void setCurrentPath(const QString &path);

    // Whether the melody on screen (its slots and options) differs from the
    // one last opened or saved, or, before either, holds any note. Never with
    // a plain window.
    bool isModified() const;
    // Before the melody on screen is replaced or the program ends. With
    // unsaved changes, asks 保存しますか？ in a modal box: 保存 saves as save()
    // does, and the caller may go on only if that save succeeded; 保存しない
    // goes on; キャンセル (or Escape) stops. True, asking nothing, without
    // unsaved changes.
    bool mayDiscard();
    // To be called whenever the melody or its options changed on screen:
    // brings the title's mark and the recovery copy up to date.
    void melodyChanged();

    // Keeps the melody in `copy` while it has unsaved changes, and removes
    // it once nothing is unsaved or 保存しない let it go; null (the default,
    // and always with a plain window) keeps none. `copy` outlives this.
    void setRecovery(RecoveryCopy *copy);
    // Offers, one at a time, the melodies that programs which have ended
    // left in the recovery folder: 復元 shows one as an unsaved melody of
    // the file it belonged to (the copies after it wait for a later start),
    // 破棄 deletes it. Nothing without a recovery copy.
    void offerLeftMelodies();
    // Shows `melody` as changes to the melody file `belongsTo` (empty: no
    // file), unsaved where it differs from what that file holds now.
    void restore(const MelodyFile &melody, const QString &belongsTo);

    // Whether one of the questions (保存しますか？, or whether to bring back a
    // left melody) is open: no second one is asked meanwhile.
    bool asking() const { return asking_; }

    // Open, save, export, print; null when the window is plain.
    QPushButton *button(int index) const { return buttons_.at(static_cast<size_t>(index)); }
    // Where a save says it happened; null when the window is plain.
    QLabel *statusLine() const { return status_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showFailure(const QString &message);
    QString askForMelodyPath(bool saving);
    QString currentFileName() const;  // shown on the printed page; empty before any file
    void keep(const MelodyFile &melody);
    void showTitle();
    void showStatus(const QString &text);
    void openDropped(const QString &path);
    // 復元 (true), 破棄 (false), or nothing when the box was left unanswered.
    std::optional<bool> askToRestore(const QString &belongsTo);

    QWidget &window_;
    MelodyView &melody_;
    const bool plain_;
    QString currentPath_;
    UnsavedState unsaved_;  // the melody as last opened or saved, and its file's name
    bool asking_ = false;
    RecoveryCopy *recovery_ = nullptr;
    std::array<QPushButton *, 4> buttons_{};
    QLabel *status_ = nullptr;  // a child of the window
    QTimer statusTimer_;        // clears the status line
};

}  // namespace onkai
