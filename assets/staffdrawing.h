// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

class QPainter;

namespace onkai {

// Fills the staff picture's printed ink: the five lines, the bar lines and the
// final double bar, the treble clef, 4/4 and the fixed A4 quarter notes and
// rests, all as filled paths in picture pixels (staffpicture::kSize, origin at
// the picture's top-left corner) on whatever `painter` draws on, scaled by its
// transform. Paints no ground: the caller fills the paper first. Leaves the
// painter's pen, brush and transform as they were.
void paintStaffPicture(QPainter &painter);

}  // namespace onkai
