// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "staffcanvas.h"

#include <QPainter>

#include <utility>

namespace onkai {

// Keeps two images, the converted background and the one drawn on; painting touches only the
// second, so clearing just copies the first back.
StaffCanvas::StaffCanvas(const QImage &background)
{
    if (!background.isNull()) {
        // QPainter cannot draw on indexed images, so any picture becomes 32-bit; alpha is kept
        // only where the background has it.
        const QImage::Format format = background.hasAlphaChannel()
                                          ? QImage::Format_ARGB32_Premultiplied
                                          : QImage::Format_RGB32;
        background_ = background.convertToFormat(format);
        background_.setDevicePixelRatio(background.devicePixelRatio());
    }
    image_ = background_;
}

void StaffCanvas::clear()
{
    image_ = background_;
    changed();
}

void StaffCanvas::paint(const std::function<void(QPainter &)> &draw)
{
    if (image_.isNull())
        return;
    {
        // This scope ends the painter before the handler runs, so the handler reads a finished
        // image.
        QPainter painter(&image_);
        draw(painter);
    }
    changed();
}

void StaffCanvas::setChangedHandler(std::function<void()> handler)
{
    changed_ = std::move(handler);
}

void StaffCanvas::changed()
{
    if (changed_)
        changed_();
}

}  // namespace onkai
