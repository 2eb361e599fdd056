// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "picturebox.h"

#include "staffmirror.h"

#include <QPainter>

namespace onkai {

PictureBox::PictureBox(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setFocusPolicy(Qt::StrongFocus);
    // Qt fills the box with the palette's Window colour before paintEvent runs, so the white set
    // below shows wherever the picture does not reach.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
}

void PictureBox::setSource(const QImage *image)
{
    source_ = image;
    update();
}

void PictureBox::setMirror(StaffMirror *mirror)
{
    mirror_ = mirror;
    if (mirror_)
        mirror_->setDisplayResolution(scale_ * devicePixelRatioF());
    update();
}

void PictureBox::setContentScale(qreal scale)
{
    // The scale is kept even with no mirror set, and setMirror passes it on later, so the two
    // calls may come in either order. A scale of 1.5 on a screen of ratio 2 asks the mirror for 3.
    scale_ = scale;
    if (mirror_)
        mirror_->setDisplayResolution(scale_ * devicePixelRatioF());
    update();
}

void PictureBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    const QImage *shown = source_;
    if (scale_ != 1) {
        if (mirror_ && mirror_->displayImage())
            shown = mirror_->displayImage();
    }
    if (!shown)
        return;
    QPainter painter(this);
    // A picture larger than the inside would otherwise paint over the border just drawn.
    painter.setClipRect(contentsRect());
    if (scale_ != 1 && shown == source_) {
        // No drawing at this resolution: stretch the design's smoothly.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A design of ratio 2 shown at scale 2 on a screen of ratio 1 also comes here, and its
        // pixels then land one to one.
        painter.drawImage(QRectF(contentsRect().topLeft(), shown->deviceIndependentSize() * scale_),
                          *shown);
        return;
    }
    if (scale_ != 1) {
        // Drawn for this size: one image pixel to one device pixel.
        painter.drawImage(
            QRectF(contentsRect().topLeft(), QSizeF(shown->size()) / devicePixelRatioF()), *shown);
        return;
    }
    painter.drawImage(contentsRect().topLeft(), *shown);
}

}  // namespace onkai
