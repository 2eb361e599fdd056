// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "keyboardcontrol.h"

#include "facebutton.h"
#include "melodymodel.h"

#include <QKeyEvent>

#include <algorithm>

namespace onkai {

// Turns key presses on the grid buttons, and on the staff when asked, into focus moves and clicks
// through one event filter. The constructor gives the three command buttons their shortcuts and
// installs the filter; eventFilter then finds the watched button by comparing pointers, splits its
// index into slot and row, and joins the changed pair again with gridIndex. No position is stored,
// so a press starts from the button that received it.
const QKeySequence KeyboardControl::kPlayTwoBars(Qt::CTRL | Qt::Key_2);
const QKeySequence KeyboardControl::kPlayFourBars(Qt::CTRL | Qt::Key_4);
const QKeySequence KeyboardControl::kReset(Qt::CTRL | Qt::Key_R);

namespace {

void giveShortcut(FaceButton *button, const QKeySequence &keys, const QString &what)
{
    button->setShortcut(keys);
    button->setToolTip(
        QStringLiteral("%1（%2）").arg(what, keys.toString(QKeySequence::NativeText)));
}

}  // namespace

KeyboardControl::KeyboardControl(KeyboardView &buttons, bool staffArrows, QObject *parent)
    : QObject(parent), buttons_(buttons)
{
    setObjectName(QStringLiteral("KeyboardControl"));
    giveShortcut(buttons.Command2(), kPlayTwoBars, QStringLiteral("２小節再生"));
    giveShortcut(buttons.Command3(), kPlayFourBars, QStringLiteral("４小節再生"));
    giveShortcut(buttons.Command1(), kReset, QStringLiteral("初期画面"));
    for (int index = 0; index < kGridButtonCount; ++index)
        buttons.Command4(index)->installEventFilter(this);
    if (staffArrows)
        buttons.Picture1()->installEventFilter(this);
}

bool KeyboardControl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Keypad arrows and the keypad's Enter carry KeypadModifier, so that bit is ignored; a press
    // with Ctrl, Shift or Alt goes on to the widget untouched.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                       key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
    if (watched == buttons_.Picture1()) {
        if (!arrow)
            return false;
        buttons_.Command4(0)->setFocus(Qt::OtherFocusReason);
        return true;
    }
    int index = -1;
    for (int i = 0; i < kGridButtonCount; ++i) {
        if (buttons_.Command4(i) == watched)
            index = i;
    }
    if (index < 0)
        return false;
    int slot = slotOfIndex(index);
    int row = rowOfIndex(index);
    switch (key->key()) {
        case Qt::Key_Up:
            // At an edge the clamp gives the same button again, and the key is still consumed, so
            // the button's own arrow handling never sees it.
            row = std::max(0, row - 1);
            break;
        case Qt::Key_Down:
            row = std::min(kRowCount - 1, row + 1);
            break;
        case Qt::Key_Left:
            slot = std::max(0, slot - 1);
            break;
        case Qt::Key_Right:
            slot = std::min(kSlotCount - 1, slot + 1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A held Enter clicks once: its repeats skip the click but are consumed all the same.
            if (!key->isAutoRepeat())
                buttons_.Command4(index)->click();
            return true;
        default:
            return false;  // Space and Tab as any button has them
    }
    buttons_.Command4(gridIndex(slot, row))->setFocus(Qt::OtherFocusReason);
    return true;
}

}  // namespace onkai
