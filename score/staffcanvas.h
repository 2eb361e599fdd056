// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>

#include <functional>

#include "paintedstaff.h"

namespace onkai {

// The persistent drawing layer of the staff picture box: a background picture
// and the image drawn over it, which stays until the next Clear.
//
// Painting is as PaintedStaff paints. A background with a device pixel ratio (2 for high-DPI) is
// drawn at that ratio, so every coordinate and pen width stays in logical picture pixels. A null
// background gives a null image on which drawing does nothing.
//
// Start state: pen width 3, fill colour white, fill style transparent.
class StaffCanvas : public PaintedStaff {
public:
    explicit StaffCanvas(const QImage &background);

    void clear() override;

    // The background with everything drawn since the last Clear. The
    // reference is valid as long as the canvas; its contents change with
    // every operation that draws or clears.
    const QImage &image() const { return image_; }
    const QImage &background() const { return background_; }

    // Called, on the caller's thread and inside the drawing call, after every
    // change of image(); a widget uses it to schedule a repaint. It must not
    // draw on this canvas. An empty function removes the handler.
    void setChangedHandler(std::function<void()> handler);

protected:
    void paint(const std::function<void(QPainter &)> &draw) override;

private:
    void changed();

    QImage background_;
    QImage image_;
    std::function<void()> changed_;
};

}  // namespace onkai
