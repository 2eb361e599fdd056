// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "melodyexport.h"

#include <QObject>
#include <QString>

#include <array>

class QImage;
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
// Lives on the window thread. Its buttons, shortcuts and dialogs belong to
// `window`, which owns it; `window` and `melody` (the same window, as a rule)
// outlive it.
class FileControls : public QObject {
    Q_OBJECT

public:
    FileControls(QWidget &window, MelodyView &melody, bool plain);
    ~FileControls() override;

    // Opens a melody file and shows it; false (after the message) if refused.
    bool open(const QString &path);
    // Asks for a melody file, then opens it.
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
    void setCurrentPath(const QString &path) { currentPath_ = path; }

    // Open, save, export, print; null when the window is plain.
    QPushButton *button(int index) const { return buttons_.at(static_cast<size_t>(index)); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showFailure(const QString &message);
    QString askForMelodyPath(bool saving);
    QString currentFileName() const;  // shown on the printed page; empty before any file

    QWidget &window_;
    MelodyView &melody_;
    QString currentPath_;
    std::array<QPushButton *, 4> buttons_{};
};

}  // namespace onkai
