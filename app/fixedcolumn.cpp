#include "fixedcolumn.h"

#include <QTextBlock>
#include <QTextCursor>

namespace onkai {

FixedColumn::FixedColumn(const QString &text, QWidget *parent) : QTextEdit(parent), text_(text)
{
    setReadOnly(true);
    setEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat height;
    height.setLineHeight(px, QTextBlockFormat::FixedHeight);
    cursor.mergeBlockFormat(height);
}

}  // namespace onkai
