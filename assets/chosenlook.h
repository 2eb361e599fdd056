// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>

namespace onkai {

// The chosen look of a grid picture, made from its normal look: the normal
// picture's light paper becomes a strong coloured ground and its dark ink a
// light sign, with shades in between blended in proportion, so the sign keeps
// its shape and the two looks are told apart at a glance. The result has the
// size and device pixel ratio of `normal`, in Format_RGB32. A null image gives
// a null image.
QImage chosenLook(const QImage &normal);

}  // namespace onkai
