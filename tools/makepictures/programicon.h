// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <array>

namespace onkai {

// The square sizes, in pixels, at which the program's icon is drawn; each is
// installed as share/icons/hicolor/<N>x<N>/apps/onkai.png.
inline constexpr std::array<int, 6> kProgramIconSizes{16, 32, 48, 64, 128, 256};

// The program's icon at `sizePx` x `sizePx` pixels, in Format_ARGB32 with a
// transparent surround: a small application window (blue frame and title bar,
// pale cyan inside) holding a staff with one note. Frame, title bar and staff
// lines stand on whole pixels at every size, so the small sizes stay sharp;
// the staff thins to three lines below 32 px. A size below 16 gives a null image.
QImage programIcon(int sizePx);

}  // namespace onkai
