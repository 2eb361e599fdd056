// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "formscaler.h"

#include <QFrame>
#include <QImage>

namespace onkai {

class StaffMirror;

// The staff picture box: a 2-px sunken border around a picture shown
// unscaled at the inside's top-left corner. What it shows is another
// object's image (the staff's drawing layer), repainted on request.
//
// Scaled (see FormScaler), it shows the mirror's display image, drawn at the
// scaled size's resolution, and asks the mirror for that resolution.
class PictureBox : public QFrame, public ScaledContent {
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

    // The image to show; borrowed, must outlive the box or be reset to null.
    void setSource(const QImage *image);
    // The drawing shown when scaled; borrowed, must outlive the box or be
    // reset to null.
    void setMirror(StaffMirror *mirror);

    void setContentScale(qreal scale) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QImage *source_ = nullptr;
    StaffMirror *mirror_ = nullptr;
    qreal scale_ = 1;
};

}  // namespace onkai
