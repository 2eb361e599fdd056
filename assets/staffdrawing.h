// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "staffink.h"

#include <QPainterPath>

#include <vector>

class QPainter;

namespace onkai {

// One of the core's ink outlines as a path for QPainter: the same points in
// the same order, with its fill rule.
QPainterPath toQPainterPath(const InkPath &ink);

// The staff picture's printed ink for the designed lesson (staffInk()) as
// QPainter paths, in picture pixels (staffpicture::kSize, origin at the
// picture's top-left corner), each to be filled by its own fill rule in the
// ink colour, in order.
std::vector<QPainterPath> staffPictureInk();

// Fills staffPictureInk() on whatever `painter` draws on, scaled by its
// transform, with the outlines made once for the calling thread. Paints no
// ground: the caller fills the paper first. Leaves the painter's pen, brush
// and transform as they were.
void paintStaffPicture(QPainter &painter);

}  // namespace onkai
