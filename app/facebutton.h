#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

namespace onkai {

// A push button that paints its own face: a face colour, a raised (or, while
// pressed, sunken) edge, and on it either a picture, centred and clipped to
// the button, or a centred caption in the button-text colour.
class FaceButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit FaceButton(QWidget *parent = nullptr);

    // An invalid colour means the system's button face.
    void setFaceColour(const QColor &colour);
    QColor faceColour() const;

    // Replaces the picture; a null pixmap shows the caption instead.
    void setPicture(const QPixmap &picture);
    const QPixmap &picture() const { return picture_; }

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
    void ResumeUpdates();

    QColor face_;
    QPixmap picture_;
};

}  // namespace onkai
