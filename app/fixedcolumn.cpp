// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "fixedcolumn.h"

#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace onkai {

namespace {

// Disabled marks and border: still grey, but above 3:1 against the columns'
// pale cyan (5.8:1 against RGB 128, 255, 255).
constexpr QColor kDisabledInk{90, 90, 90};

}  // namespace

FixedColumn::FixedColumn(const QString &text, QWidget *parent) : QTextEdit(parent), text_(text)
{
    setReadOnly(true);
    setEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette ink = palette();
    ink.setColor(QPalette::Disabled, QPalette::Text, kDisabledInk);
    ink.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledInk);
    setPalette(ink);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    document()->setDocumentMargin(1);
    // The box shows lines, not line-end characters: each CR LF starts a line.
    QString shown = text_;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    setPlainText(shown);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
}

void FixedColumn::setLineHeight(int px)
{
    lineHeight_ = px;
    applyLineHeight(px);
}

void FixedColumn::setContentScale(qreal scale)
{
    if (lineHeight_ > 0)
        applyLineHeight(std::max(1, int(std::lround(lineHeight_ * scale))));
}

void FixedColumn::applyLineHeight(int px)
{
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat height;
    height.setLineHeight(px, QTextBlockFormat::FixedHeight);
    cursor.mergeBlockFormat(height);
}

}  // namespace onkai
