// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "formscaler.h"

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

namespace onkai {

// A push button that paints its own face: a face colour, a raised (or, while
// pressed, sunken) edge, and on it either a picture, centred and clipped to
// the button, or a centred caption in the button-text colour. The focused
// button carries a solid frame inside its edge.
//
// Scaled (see FormScaler), the picture is drawn at the scaled size from the
// sharpest version it has, resampled once per scale rather than stretched
// while painting.
class FaceButton : public QAbstractButton, public ScaledContent {
    Q_OBJECT

public:
    explicit FaceButton(QWidget *parent = nullptr);

    // An invalid colour means the system's button face.
    void setFaceColour(const QColor &colour);
    QColor faceColour() const;

    // Replaces the picture; a null pixmap shows the caption instead.
    // `sharper`, if given, is the same picture at a higher device pixel
    // ratio, used when the button is drawn enlarged.
    void setPicture(const QPixmap &picture, const QPixmap &sharper = QPixmap());
    const QPixmap &picture() const { return picture_; }

    void setContentScale(qreal scale) override;
    qreal contentScale() const { return scale_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // A press or release only schedules the new look (QAbstractButton would
    // repaint at once), so the click's handler, and a pick's note-on, start
    // without waiting for a paint; the pressed and released looks are painted
    // in the next paint pass, within the handler's note at the latest.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    const QPixmap &scaledPicture();
    void resumeUpdates();

    QColor face_;
    QPixmap picture_;
    QPixmap sharper_;
    qreal scale_ = 1;
    QPixmap scaled_;  // picture at scale_, in device pixels; null until needed
};

}  // namespace onkai
