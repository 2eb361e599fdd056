// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonoptions.h"
#include "tableorder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace onkai {

constexpr int kRowCount = 6;  // pitches a slot can take, highest first
constexpr int kOctave = 12;   // semitones

// The sign in front of a note head on the staff, and after the katakana on
// the grid button.
enum class Accidental { None, Flat, Sharp };

constexpr char16_t kFlatSign = u'\u266D';
constexpr char16_t kSharpSign = u'\u266F';

// One row of the grid in one scale. Everything that shows or sounds a row
// reads it from here: the pick and the phrase (offset), the grid pictures
// (sign), screen readers (spokenName) and the staff (staffY).
struct ScaleRow {
    std::int16_t offset;     // semitones above MIDI key 60
    const char16_t *sign;    // katakana solfege sign, its accidental last
    const char *spokenName;  // UTF-8, what a screen reader says for the pitch
    double staffY;           // StaffY of the note in staff units; its head sits at staffY + 97
};

struct Scale {
    ScaleId id;
    const char *name;   // the identifier in files, settings, picture folders, on the command line
    const char *label;  // UTF-8, the scale's Japanese name
    std::array<ScaleRow, kRowCount> rows;
};

// The staff picture's five lines, top (F5) to bottom (E4), 16.1 px apart:
// their centres in picture pixels down from the picture's top edge, and how
// thick each is.
namespace staffline {
inline constexpr std::array<double, 5> kCentresPx{91.7, 107.8, 124.0, 140.1, 156.2};
inline constexpr double kThicknessPx = 2.0;
}  // namespace staffline

// Staff heights in staff units. The staff lines' centres lie at picture y
// 91.7 (F5), 107.8 (D5), 124.0 (B4), 140.1 (G4) and 156.2 (E4); a head sits
// 97 units below its StaffY, and one unit is 1.012502 pixels down. The folk-
// song scale's heights are the lesson's own; the others are fitted to the
// same lines and spaces.
namespace staffheight {
constexpr double kD5 = 10;    // on the second line from the top
constexpr double kC5 = 18;    // in the second space from the top
constexpr double kB4 = 25.5;  // on the middle line
constexpr double kA4 = 33;    // in the second space from the bottom
constexpr double kG4 = 42;    // on the second line from the bottom
constexpr double kF4 = 49.5;  // in the bottom space
constexpr double kE4 = 57;    // on the bottom line
constexpr double kD4 = 65;    // in the space below the bottom line
}  // namespace staffheight

// The four scales, rows from the top (D5) to the bottom (D4). Rows 0, 2, 3
// and 5 (D5, A4, G4, D4) are the same in every scale, so the printed A4
// quarters and the frame of the lesson stay valid. Adding a scale is one
// entry here and its row pictures. The build reads the scales' names from here
// (each entry opens with `{ScaleId::Name,` and the quoted name), so keep
// that shape.
inline constexpr std::array<Scale, 4> kScales = {{
    {ScaleId::Minyo,
     "minyo",
     "民謡音階",
     {{
         {14, u"レ", "高いレ", staffheight::kD5},
         {12, u"ド", "高いド", staffheight::kC5},
         {9, u"ラ", "ラ", staffheight::kA4},
         {7, u"ソ", "ソ", staffheight::kG4},
         {4, u"ミ", "ミ", staffheight::kE4},
         {2, u"レ", "レ", staffheight::kD4},
     }}},
    {ScaleId::Miyakobushi,
     "miyakobushi",
     "都節音階",
     {{
         {14, u"レ", "高いレ", staffheight::kD5},
         {10, u"シ\u266D", "シのフラット", staffheight::kB4},
         {9, u"ラ", "ラ", staffheight::kA4},
         {7, u"ソ", "ソ", staffheight::kG4},
         {3, u"ミ\u266D", "ミのフラット", staffheight::kE4},
         {2, u"レ", "レ", staffheight::kD4},
     }}},
    {ScaleId::Ritsu,
     "ritsu",
     "律音階",
     {{
         {14, u"レ", "高いレ", staffheight::kD5},
         {11, u"シ", "シ", staffheight::kB4},
         {9, u"ラ", "ラ", staffheight::kA4},
         {7, u"ソ", "ソ", staffheight::kG4},
         {4, u"ミ", "ミ", staffheight::kE4},
         {2, u"レ", "レ", staffheight::kD4},
     }}},
    {ScaleId::Ryukyu,
     "ryukyu",
     "沖縄音階",
     {{
         {14, u"レ", "高いレ", staffheight::kD5},
         {13, u"ド\u266F", "高いドのシャープ", staffheight::kC5},
         {9, u"ラ", "ラ", staffheight::kA4},
         {7, u"ソ", "ソ", staffheight::kG4},
         {6, u"ファ\u266F", "ファのシャープ", staffheight::kF4},
         {2, u"レ", "レ", staffheight::kD4},
     }}},
}};
static_assert(rowsInEnumOrder(kScales, &Scale::id, ScaleId::Ryukyu),
              "kScales lists every ScaleId in the enum's order");

constexpr const Scale &scaleOf(ScaleId id)
{
    for (const Scale &scale : kScales) {
        if (scale.id == id)
            return scale;
    }
    return kScales.front();
}

constexpr const ScaleRow &rowOf(ScaleId id, int row)
{
    return scaleOf(id).rows.at(static_cast<std::size_t>(row));
}

// The accidental a row's sign ends with.
constexpr Accidental accidentalOf(const ScaleRow &row)
{
    const std::u16string_view sign(row.sign);
    if (sign.ends_with(kFlatSign))
        return Accidental::Flat;
    if (sign.ends_with(kSharpSign))
        return Accidental::Sharp;
    return Accidental::None;
}

// A pitch of the upper octave (C5 and above) carries a bar over its sign.
constexpr bool inUpperOctave(const ScaleRow &row)
{
    return row.offset >= kOctave;
}

}  // namespace onkai
