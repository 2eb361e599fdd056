// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "facebutton.h"

#include <qdrawutil.h>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace onkai {

namespace {

constexpr QColor kFocusMark{224, 64, 0};  // orange-red: seen on white, blue and every face
constexpr int kFocusMarkWidth = 2;        // px
constexpr int kFocusMarkInset = 2;        // px, inside the button's edge

}  // namespace

FaceButton::FaceButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The face covers every pixel, so nothing beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Connected first, so it runs before any click handler: the handler,
    // which may wait long in a note, runs with painting allowed again.
    connect(this, &QAbstractButton::released, this, &FaceButton::resumeUpdates);
}

void FaceButton::resumeUpdates()
{
    // Enabling updates schedules one: the look is painted in the next pass.
    if (!updatesEnabled())
        setUpdatesEnabled(true);
}

void FaceButton::mousePressEvent(QMouseEvent *event)
{
    setUpdatesEnabled(false);
    QAbstractButton::mousePressEvent(event);
    resumeUpdates();
}

void FaceButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Resumed when `released` is emitted, before `clicked`, or here when the
    // release clicks nothing.
    setUpdatesEnabled(false);
    QAbstractButton::mouseReleaseEvent(event);
    resumeUpdates();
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

void FaceButton::setPicture(const QPixmap &picture, const QPixmap &sharper)
{
    picture_ = picture;
    sharper_ = sharper;
    scaled_ = QPixmap();
    update();
}

void FaceButton::setContentScale(qreal scale)
{
    if (scale == scale_)
        return;
    scale_ = scale;
    scaled_ = QPixmap();
    update();
}

const QPixmap &FaceButton::scaledPicture()
{
    const qreal dpr = devicePixelRatioF();
    if (!scaled_.isNull() && scaled_.devicePixelRatio() == dpr)
        return scaled_;
    // Resample from the version with the most pixels, by area, once.
    const QPixmap &source =
        !sharper_.isNull() && sharper_.width() > picture_.width() ? sharper_ : picture_;
    const QSizeF shown = picture_.deviceIndependentSize() * scale_;
    const QSize device(std::max(1, int(std::lround(shown.width() * dpr))),
                       std::max(1, int(std::lround(shown.height() * dpr))));
    scaled_ = QPixmap::fromImage(
        source.toImage().scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    scaled_.setDevicePixelRatio(dpr);
    return scaled_;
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
        const QPixmap &shown = scale_ == 1 ? picture_ : scaledPicture();
        const QSize pictureSize = shown.deviceIndependentSize().toSize();
        const QPoint topLeft((area.width() - pictureSize.width()) / 2,
                             (area.height() - pictureSize.height()) / 2);
        painter.setClipRect(area);
        painter.drawPixmap(topLeft + shift, shown);
        painter.setClipping(false);
    } else if (!text().isEmpty()) {
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.setFont(font());
        painter.drawText(area.translated(shift), Qt::AlignCenter, text());
    }

    QPalette edge = palette();
    edge.setColor(QPalette::Button, faceColour());
    const qreal dpr = painter.device()->devicePixelRatioF();
    if (dpr == 1) {
        qDrawWinButton(&painter, area, edge, sunken, nullptr);
    } else {
        // The edge's lines are whole pixels of the design: drawn straight
        // onto a denser device they would come out one device pixel thin,
        // so they are drawn at one pixel per pixel and enlarged.
        QImage edges(area.size(), QImage::Format_ARGB32_Premultiplied);
        edges.fill(Qt::transparent);
        {
            QPainter edgePainter(&edges);
            qDrawWinButton(&edgePainter, edges.rect(), edge, sunken, nullptr);
        }
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(area, edges);
        painter.restore();
    }

    if (hasFocus()) {
        painter.setPen(
            QPen(kFocusMark, kFocusMarkWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = kFocusMarkInset + kFocusMarkWidth / 2.0;
        painter.drawRect(QRectF(area).adjusted(inset, inset, -inset, -inset));
    }
}

}  // namespace onkai
