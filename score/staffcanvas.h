// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QImage>
#include <functional>

#include "staffsurface.h"

namespace onkai {

// The persistent drawing layer of the staff picture box: a background picture
// and the image drawn over it, which stays until the next Clear.
//
// Painting is anti-aliased with the pen centred on the path and round caps and
// joins. A background with a device pixel ratio (2 for high-DPI) is drawn at
// that ratio, so every coordinate and pen width stays in logical picture
// pixels. A null background gives a null image on which drawing does nothing.
//
// Start state: pen width 3, fill colour white, fill style transparent.
class StaffCanvas : public StaffSurface {
public:
    explicit StaffCanvas(const QImage &background);

    void clear() override;
    void setDrawWidth(int px) override;  // widths below 1 are taken as 1
    void setFillStyle(FillStyle style) override;
    void setFillColor(Rgba colour) override;
    void line(float x1, float y1, float x2, float y2, Rgba colour) override;
    void circle(float cx, float cy, float radius, Rgba colour, float aspect) override;
    void arc(float cx, float cy, float radius, Rgba colour, float startAngle, float endAngle,
             float aspect) override;
    void polygon(std::span<const StaffPoint> points, Rgba colour) override;

    // The background with everything drawn since the last Clear. The
    // reference is valid as long as the canvas; its contents change with
    // every operation that draws or clears.
    const QImage &image() const { return image_; }
    const QImage &background() const { return background_; }

    int drawWidth() const { return drawWidth_; }
    FillStyle fillStyle() const { return fillStyle_; }
    QColor fillColor() const { return fillColour_; }

    // Called, on the caller's thread and inside the drawing call, after every
    // change of image(); a widget uses it to schedule a repaint. It must not
    // draw on this canvas. An empty function removes the handler.
    void setChangedHandler(std::function<void()> handler);

private:
    void changed();

    QImage background_;
    QImage image_;
    int drawWidth_ = 3;
    FillStyle fillStyle_ = FillStyle::Transparent;
    QColor fillColour_ = Qt::white;
    std::function<void()> changed_;
};

}  // namespace onkai
