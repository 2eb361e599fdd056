// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>
#include <QObject>

namespace onkai {

class Form1;

// Composing without a mouse. Over the grid the arrow keys move the focus (up
// and down within a column, left and right to the same row of the next
// column, stopping at the edges) and Space or Enter picks the focused button
// as a click would. The play and reset buttons get shortcuts, named in their
// tooltips.
//
// A child of the form; everything runs on the window thread. A pick made with
// Enter runs inside the key handler, nested waits included, as a click does.
class KeyboardControl : public QObject {
    Q_OBJECT

public:
    explicit KeyboardControl(Form1 &form);

    static const QKeySequence kPlayTwoBars;   // Command2
    static const QKeySequence kPlayFourBars;  // Command3
    static const QKeySequence kReset;         // Command1

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Form1 &form_;
};

}  // namespace onkai
