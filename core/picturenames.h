// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonoptions.h"

#include <string>

namespace onkai {

// File names of the built-in pictures, as the tool that draws them writes them
// and as both editions hold them: "row0.jpg" to "row5.jpg", "play.jpg" and
// "staff.jpg", and for the pictures drawn at twice the scale the same names
// with "@2x" before the extension. Empty for a row outside 0 to 5.
std::string rowPictureFileName(int row, bool highDpi);
// A grid row's built-in picture in `scale`: the names above for the lesson's
// own scale, and for every other one the same names in a folder named by its
// id ("ritsu/row1.jpg").
std::string rowPictureFileName(ScaleId scale, int row, bool highDpi);
std::string playPictureFileName(bool highDpi);
std::string staffPictureFileName(bool highDpi);

// The file name of a grid row's run-time picture, relative to the program's
// folder: "20.jpg" to "25.jpg" for the normal pictures of rows 0 to 5, "30.jpg"
// to "35.jpg" for the chosen ones. Empty for a row outside 0 to 5.
std::string runtimePictureName(int row, bool chosen);

// The same for the grid pictures of `scale`: the lesson's own scale (minyo)
// has the names above; every other scale has a folder of its own, named by
// its id, holding the same twelve names ("ritsu/21.jpg").
std::string runtimePictureName(ScaleId scale, int row, bool chosen);

}  // namespace onkai
