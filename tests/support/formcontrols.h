// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "facebutton.h"
#include "fixedcolumn.h"
#include "picturebox.h"

#include <QLabel>
#include <QString>
#include <QWidget>

namespace onkai::test {

// The window's designed controls, found as the window's own children by the
// object names they are built with. A control that is missing, or of another
// type, ends the test program with its name: every check after it would be
// about nothing.
template <typename Control>
Control *Named(const QWidget &window, const QString &name)
{
    auto *control = window.findChild<Control *>(name, Qt::FindDirectChildrenOnly);
    if (!control) {
        qFatal("%s has no %s named %s", qPrintable(window.objectName()),
               Control::staticMetaObject.className(), qPrintable(name));
    }
    return control;
}

inline FaceButton *Command1(const QWidget &window)
{
    return Named<FaceButton>(window, QStringLiteral("Command1"));
}

inline FaceButton *Command2(const QWidget &window)
{
    return Named<FaceButton>(window, QStringLiteral("Command2"));
}

inline FaceButton *Command3(const QWidget &window)
{
    return Named<FaceButton>(window, QStringLiteral("Command3"));
}

// Grid button `index`, 6 × slot + row.
inline FaceButton *Command4(const QWidget &window, int index)
{
    return Named<FaceButton>(window, QStringLiteral("Command4(%1)").arg(index));
}

inline FaceButton *Command5(const QWidget &window)
{
    return Named<FaceButton>(window, QStringLiteral("Command5"));
}

inline FixedColumn *Text1(const QWidget &window, int index)
{
    return Named<FixedColumn>(window, QStringLiteral("Text1(%1)").arg(index));
}

inline FixedColumn *Text2(const QWidget &window, int index)
{
    return Named<FixedColumn>(window, QStringLiteral("Text2(%1)").arg(index));
}

inline QLabel *Label1(const QWidget &window)
{
    return Named<QLabel>(window, QStringLiteral("Label1"));
}

inline QLabel *Label2(const QWidget &window)
{
    return Named<QLabel>(window, QStringLiteral("Label2"));
}

inline PictureBox *Picture1(const QWidget &window)
{
    return Named<PictureBox>(window, QStringLiteral("Picture1"));
}

}  // namespace onkai::test
