// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QPainterPath>

#include <vector>

class QPainter;

namespace onkai {

// The staff picture's printed ink: the five lines, the bar lines and the
// final double bar, the treble clef, 4/4 and the fixed A4 quarter notes and
// rests, as outlines in picture pixels (staffpicture::kSize, origin at the
// picture's top-left corner), each to be filled by its own fill rule in the
// ink colour, in order.
std::vector<QPainterPath> staffPictureInk();

// Fills staffPictureInk() on whatever `painter` draws on, scaled by its
// transform, with the outlines made once for the calling thread. Paints no
// ground: the caller fills the paper first. Leaves the painter's pen, brush
// and transform as they were.
void paintStaffPicture(QPainter &painter);

}  // namespace onkai
