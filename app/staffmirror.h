// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "staffcanvas.h"
#include "staffsurface.h"

#include <functional>
#include <memory>
#include <vector>

namespace onkai {

// The staff surface the window draws on. Every operation goes to the design
// canvas, whose picture stays the reference at design size. While the staff
// box is shown enlarged, the operations also go to a display canvas drawn at
// that size's own resolution, so notes stay sharp instead of being stretched;
// it remembers the operations since the last Clear, so a display canvas made
// later shows the same drawing. Shown smaller, the design picture is reduced
// by area averaging, once per change.
//
// Borrows the design canvas, which must outlive it. Window thread only.
class StaffMirror : public StaffSurface {
public:
    explicit StaffMirror(StaffCanvas &design);
    ~StaffMirror() override;

    void clear() override;
    void setDrawWidth(int px) override;
    void setFillStyle(FillStyle style) override;
    void setFillColor(Rgba colour) override;
    void line(float x1, float y1, float x2, float y2, Rgba colour) override;
    void circle(float cx, float cy, float radius, Rgba colour, float aspect) override;
    void arc(float cx, float cy, float radius, Rgba colour, float startAngle, float endAngle,
             float aspect) override;
    void polygon(std::span<const StaffPoint> points, Rgba colour) override;

    // Device pixels per picture pixel at which the staff is now shown. At the
    // design canvas's own ratio no display canvas is kept.
    void setDisplayResolution(qreal devicePixelsPerPicturePixel);

    // The image to show at the display resolution, one pixel per device
    // pixel; null while the design's is shown as is.
    const QImage *displayImage() const;

    // Called after every change of the display image.
    void setChangedHandler(std::function<void()> handler);

private:
    using Operation = std::function<void(StaffSurface &)>;
    void record(Operation operation);

    StaffCanvas &design_;
    qreal ratio_ = 0;                       // display resolution; 0: the design's own
    std::unique_ptr<StaffCanvas> display_;  // enlarged
    mutable QImage reduced_;                // reduced; null when stale
    // Drawing state at the last Clear, then every operation since.
    int widthAtClear_;
    FillStyle styleAtClear_;
    QColor colourAtClear_;
    std::vector<Operation> sinceClear_;
    std::function<void()> changed_;
};

}  // namespace onkai
