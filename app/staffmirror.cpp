// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "staffmirror.h"

#include "qtgeometry.h"

#include "builtinpictures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace onkai {

// The design's present pen width and fill are the state a replay starts from until the first
// clear. Ink already on the design is not in the list and would not be replayed.
StaffMirror::StaffMirror(StaffCanvas &design)
    : design_(design),
      widthAtClear_(design.drawWidth()),
      styleAtClear_(design.fillStyle()),
      colourAtClear_(design.fillColor())
{
}

StaffMirror::~StaffMirror() = default;

void StaffMirror::record(Operation operation)
{
    operation(design_);
    reduced_ = QImage();
    if (display_)
        operation(*display_);
    // The operation is moved away last, since a moved-from function could no longer be run on the
    // canvases above.
    sinceClear_.push_back(std::move(operation));
}

void StaffMirror::clear()
{
    design_.clear();
    reduced_ = QImage();
    if (display_)
        display_->clear();
    sinceClear_.clear();
    // Setters called before the clear have just left the list, so their effect is kept here. A
    // width of 5 set earlier would otherwise be missing from a display canvas made later.
    widthAtClear_ = design_.drawWidth();
    styleAtClear_ = design_.fillStyle();
    colourAtClear_ = design_.fillColor();
}

void StaffMirror::setDrawWidth(int px)
{
    record([px](StaffSurface &s) { s.setDrawWidth(px); });
}

void StaffMirror::setFillStyle(FillStyle style)
{
    record([style](StaffSurface &s) { s.setFillStyle(style); });
}

void StaffMirror::setFillColor(Rgba colour)
{
    record([colour](StaffSurface &s) { s.setFillColor(colour); });
}

void StaffMirror::line(float x1, float y1, float x2, float y2, Rgba colour)
{
    record([=](StaffSurface &s) { s.line(x1, y1, x2, y2, colour); });
}

void StaffMirror::circle(float cx, float cy, float radius, Rgba colour, float aspect)
{
    record([=](StaffSurface &s) { s.circle(cx, cy, radius, colour, aspect); });
}

void StaffMirror::arc(float cx, float cy, float radius, Rgba colour, float startAngle,
                      float endAngle, float aspect)
{
    record([=](StaffSurface &s) { s.arc(cx, cy, radius, colour, startAngle, endAngle, aspect); });
}

void StaffMirror::polygon(std::span<const StaffPoint> points, Rgba colour)
{
    // The span only borrows the caller's points, while the recorded operation may run again long
    // after they are gone.
    std::vector<StaffPoint> copy(points.begin(), points.end());
    record([copy = std::move(copy), colour](StaffSurface &s) { s.polygon(copy, colour); });
}

void StaffMirror::setDisplayResolution(qreal ratio)
{
    // Zero stands for the design's own resolution, so this must be settled before the comparison
    // with ratio_, which then also catches a repeated request for that resolution.
    if (ratio == design_.image().devicePixelRatio() || ratio <= 0)
        ratio = 0;
    if (ratio == ratio_)
        return;
    ratio_ = ratio;
    display_.reset();
    reduced_ = QImage();
    if (ratio_ > design_.image().devicePixelRatio()) {
        // The background resampled by area from the double-size picture; the
        // notes are then drawn at this resolution, not resampled.
        const QImage sharp = staffPicture(2);
        const QSizeF logical = sharp.deviceIndependentSize();
        // Rounded up to whole pixels: a 1390 x 250 picture at ratio 1.25 becomes 1738 x 313.
        QImage background = sharp.scaled(int(std::ceil(logical.width() * ratio)),
                                         int(std::ceil(logical.height() * ratio)),
                                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        background.setDevicePixelRatio(ratio);
        display_ = std::make_unique<StaffCanvas>(background);
        // The state at the last clear, not the design's present one: the replay below runs the
        // later setters in their order, so each shape gets the pen it was first drawn with.
        display_->setDrawWidth(widthAtClear_);
        display_->setFillStyle(styleAtClear_);
        display_->setFillColor(toRgba(colourAtClear_));
        for (const Operation &operation : sinceClear_)
            operation(*display_);
        // Attached after the replay, so the replayed drawing does not pass through it; the call at
        // the end announces the finished picture once.
        display_->setChangedHandler([this] {
            if (changed_)
                changed_();
        });
    }
    if (changed_)
        changed_();
}

// The pointer leads into this object and may dangle after setDisplayResolution, so fetch it again
// for each paint.
const QImage *StaffMirror::displayImage() const
{
    if (ratio_ == 0)
        return nullptr;
    if (display_)
        return &display_->image();
    if (reduced_.isNull() && !design_.image().isNull()) {
        const QImage &design = design_.image();
        const qreal shrink = ratio_ / design.devicePixelRatio();
        // From a design of ratio 1, a ratio of 0.5 turns 1390 x 250 into 695 x 125. The floor of 1
        // keeps a tiny ratio from asking for an empty image.
        reduced_ = design.scaled(std::max(1, int(std::lround(design.width() * shrink))),
                                 std::max(1, int(std::lround(design.height() * shrink))),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        reduced_.setDevicePixelRatio(ratio_);
    }
    return reduced_.isNull() ? nullptr : &reduced_;
}

void StaffMirror::setChangedHandler(std::function<void()> handler)
{
    changed_ = std::move(handler);
}

}  // namespace onkai
