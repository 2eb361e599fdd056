// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>
#include <QObject>

class QWidget;

namespace onkai {

class FaceButton;

// The window's buttons that the keyboard works: children of the window that
// live as long as it.
class KeyboardView {
public:
    virtual ~KeyboardView() = default;
    virtual FaceButton *Command1() const = 0;           // reset
    virtual FaceButton *Command2() const = 0;           // play two bars
    virtual FaceButton *Command3() const = 0;           // play four bars
    virtual FaceButton *Command4(int index) const = 0;  // grid button 0..83
    virtual QWidget *Picture1() const = 0;              // the staff, focused at start
};

// Composing without a mouse. Over the grid the arrow keys move the focus (up
// and down within a column, left and right to the same row of the next
// column, stopping at the edges) and Space or Enter picks the focused button
// as a click would. With `staffArrows`, any arrow key on the staff, which
// holds the focus when the window opens, moves the focus to the grid's first
// button; without it (the window as designed) the staff takes no keys. The
// play and reset buttons get shortcuts, named in their tooltips.
//
// A child of `parent`, the window, which with `buttons` outlives it;
// everything runs on the window thread. A pick made with Enter runs inside the
// key handler, nested waits included, as a click does.
class KeyboardControl : public QObject {
    Q_OBJECT

public:
    KeyboardControl(KeyboardView &buttons, bool staffArrows, QObject *parent);

    static const QKeySequence kPlayTwoBars;   // Command2
    static const QKeySequence kPlayFourBars;  // Command3
    static const QKeySequence kReset;         // Command1

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KeyboardView &buttons_;
};

}  // namespace onkai
