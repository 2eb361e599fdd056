#pragma once

#include <QFrame>
#include <QImage>

namespace onkai {

// The staff picture box: a 2-px sunken border around a picture shown
// unscaled at the inside's top-left corner. What it shows is another
// object's image (the staff's drawing layer), repainted on request.
class PictureBox : public QFrame {
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

    // The image to show; borrowed, must outlive the box or be reset to null.
    void setSource(const QImage *image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QImage *source_ = nullptr;
};

}  // namespace onkai
