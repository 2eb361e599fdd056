#include "facebutton.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace onkai {

FaceButton::FaceButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The face covers every pixel, so nothing beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Connected first, so it runs before any click handler: the handler,
    // which may wait long in a note, runs with painting allowed again.
    connect(this, &QAbstractButton::released, this, &FaceButton::ResumeUpdates);
}

void FaceButton::ResumeUpdates()
{
    // Enabling updates schedules one: the look is painted in the next pass.
    if (!updatesEnabled())
        setUpdatesEnabled(true);
}

void FaceButton::mousePressEvent(QMouseEvent *event)
{
    setUpdatesEnabled(false);
    QAbstractButton::mousePressEvent(event);
    ResumeUpdates();
}

void FaceButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Resumed when `released` is emitted, before `clicked`, or here when the
    // release clicks nothing.
    setUpdatesEnabled(false);
    QAbstractButton::mouseReleaseEvent(event);
    ResumeUpdates();
}

void FaceButton::setFaceColour(const QColor &colour)
{
    face_ = colour;
    update();
}

QColor FaceButton::faceColour() const
{
    return face_.isValid() ? face_ : palette().color(QPalette::Button);
}

void FaceButton::setPicture(const QPixmap &picture)
{
    picture_ = picture;
    update();
}

QSize FaceButton::sizeHint() const
{
    return size();
}

void FaceButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = rect();
    const bool sunken = isDown() || isChecked();
    painter.fillRect(area, faceColour());

    // The pressed look shifts the face's content by one pixel.
    const QPoint shift = sunken ? QPoint(1, 1) : QPoint(0, 0);
    if (!picture_.isNull()) {
        const QSize pictureSize = picture_.deviceIndependentSize().toSize();
        const QPoint topLeft((area.width() - pictureSize.width()) / 2,
                             (area.height() - pictureSize.height()) / 2);
        painter.setClipRect(area);
        painter.drawPixmap(topLeft + shift, picture_);
        painter.setClipping(false);
    } else if (!text().isEmpty()) {
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.setFont(font());
        painter.drawText(area.translated(shift), Qt::AlignCenter, text());
    }

    QPalette edge = palette();
    edge.setColor(QPalette::Button, faceColour());
    qDrawWinButton(&painter, area, edge, sunken, nullptr);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = area.adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

}  // namespace onkai
