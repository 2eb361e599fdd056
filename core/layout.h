// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "geometry.h"
#include "lessonplan.h"

#include <array>
#include <cstddef>

namespace onkai::layout {

// The window's fixed layout, in pixels of its client area (stored in twips at
// 15 twips per pixel). Nothing moves at run time and resizing moves nothing.
// Both editions lay their form out from these tables.

constexpr Rect kClientArea{8, 31, 1424, 921};  // on the screen, not centred
constexpr Rgba kBackColour{192, 255, 255};     // pale cyan

constexpr char kWindowTitle[] = "日本の音楽　by Veltan";  // UTF-8, U+3000 after 音楽

struct LabelLayout {
    const char *name;
    Point topLeft;
    Size storedSize;      // the size of the text in the design fonts
    const char *text;     // UTF-8
    DesignColour colour;  // system: the system's text colour
    bool gothic;          // else Mincho
    int pixelSize;
};

constexpr LabelLayout kLabel1{
    "Label1", {24, 16}, {938, 64}, "日本の音階を使って旋律を作ろう。", DesignColour::own(0, 0, 255),
    true,     64};
constexpr LabelLayout kLabel2{"Label2", {328, 240}, {125, 27}, "２小節再生", DesignColour::System(),
                              false,    27};
constexpr LabelLayout kLabel3{"Label3", {736, 240}, {125, 27}, "４小節再生", DesignColour::System(),
                              false,    27};

struct ButtonLayout {
    const char *name;
    Rect geometry;
    const char *caption;  // UTF-8; null for picture buttons
    DesignColour face;    // system: the system's button face
};

constexpr ButtonLayout kCommand1{
    "Command1", {1224, 32, 81, 41}, "初期画面", DesignColour::own(0, 255, 255)};
constexpr ButtonLayout kCommand2{"Command2", {360, 152, 68, 72}, nullptr, DesignColour::System()};
constexpr ButtonLayout kCommand3{"Command3", {752, 144, 100, 80}, nullptr, DesignColour::System()};
constexpr ButtonLayout kCommand5{
    "Command5", {1328, 16, 81, 57}, "終了", DesignColour::own(255, 192, 255)};
constexpr int kCaptionPixelSize = 16;  // 12 pt Gothic

// The staff picture box: a 2-px sunken border around the unscaled picture.
constexpr Rect kPicture1{16, 312, 1394, 254};
constexpr int kPicture1Border = 2;

// Fixed columns: read-only marks of the printed A4 quarters (Text1) and
// quarter rests (Text2), the grid's full height.
constexpr int kFixedColumnTop = 616;
constexpr Size kFixedColumnSize{57, 241};
constexpr Rgba kFixedColumnBack{128, 255, 255};
constexpr int kFixedColumnPixelSize = 29;  // 21.75 pt Gothic
// Their left edges, the printed steps' own in the designed lesson.
template <std::size_t N>
constexpr std::array<int, N> columnsOf(PhraseStep::Kind kind)
{
    std::array<int, N> x{};
    std::size_t next = 0;
    for (const PhraseStep &step : kDesignedLesson.steps) {
        if (step.kind == kind)
            x.at(next++) = step.columnX;
    }
    return x;
}
constexpr std::size_t kText1Count = stepCountOf(kDesignedLesson, PhraseStep::Kind::FixedNote);
constexpr std::size_t kText2Count = stepCountOf(kDesignedLesson, PhraseStep::Kind::Rest);
constexpr std::array<int, kText1Count> kText1X =
    columnsOf<kText1Count>(PhraseStep::Kind::FixedNote);
constexpr std::array<int, kText2Count> kText2X = columnsOf<kText2Count>(PhraseStep::Kind::Rest);
// Three blank-looking lines put the mark on the fourth, level with the A4 row.
constexpr char16_t kText1Text[] = u"\u0020\r\n\u3000\u0020\r\n\u3000\r\n\u30E9\r\n";
constexpr char16_t kText2Text[] = u"\u3000\r\n\u3000\r\n\u3000\r\n\u25CF\r\n";

// The grid: slot s, row r at (kSlotX[s], kRowY[r]), kSlotWidth[s] x kRowHeight,
// the columns the designed lesson gives its slots.
constexpr std::size_t kGridColumnCount = designed::kSlots.size();
constexpr std::array<int, kGridColumnCount> kSlotX = [] {
    std::array<int, kGridColumnCount> x{};
    for (std::size_t s = 0; s < x.size(); ++s)
        x.at(s) = kDesignedLesson.pupilSlots[s].gridX;
    return x;
}();
constexpr std::array<int, kGridColumnCount> kSlotWidth = [] {
    std::array<int, kGridColumnCount> width{};
    for (std::size_t s = 0; s < width.size(); ++s)
        width.at(s) = kDesignedLesson.pupilSlots[s].gridWidth;
    return width;
}();
constexpr std::array<int, 6> kRowY = {616, 656, 696, 736, 776, 816};
constexpr int kRowHeight = 41;

// Controls added beyond the design stand only in the free area right of the
// play buttons, between the title line and the staff; the plain form leaves
// them out.
constexpr Rect kExtrasArea{880, 88, 530, 216};
// The melody file's buttons: open, save, export, print.
constexpr std::array<const char *, 4> kFileButtonCaptions = {"開く", "保存", "書き出し", "印刷"};
constexpr std::array<Rect, 4> kFileButtons = {
    {{880, 152, 96, 34}, {984, 152, 96, 34}, {1088, 152, 96, 34}, {1192, 152, 96, 34}}};
// Their faces, in the designed buttons' colours: keeping the melody in the
// reset button's cyan, handing it in in the exit button's pink.
constexpr std::array<Rgba, 4> kFileButtonFaces = {
    {{0, 255, 255}, {0, 255, 255}, {255, 192, 255}, {255, 192, 255}}};
// The class lesson's buttons, a row above the file buttons and of their size:
// who made the melody (名前), handing it in by link and QR code (共有), and,
// in the web edition, the teacher's class view (クラス).
constexpr std::array<const char *, 3> kClassButtonCaptions = {"名前", "共有", "クラス"};
constexpr std::array<Rect, 3> kClassButtons = {
    {{880, 104, 96, 34}, {984, 104, 96, 34}, {1088, 104, 96, 34}}};
// Where a save says that it happened, below the selectors, and for how long.
constexpr Rect kStatusLine{880, 256, 530, 28};
constexpr int kStatusShownMs = 5000;
// The lesson's selectors (scale, instrument, tempo), each a caption then a list.
constexpr std::array<const char *, 3> kSelectorCaptionTexts = {"音階", "音色", "速さ"};
// The letters that reach the lists with Alt (a page's access keys), shown
// after the captions as 音階(S).
constexpr std::array<char, 3> kSelectorKeys = {'S', 'I', 'T'};
// A caption is wide enough for its text and the list's access key, 音階(S).
constexpr std::array<Rect, 3> kSelectorCaptions = {
    {{880, 214, 60, 30}, {1058, 214, 60, 30}, {1236, 214, 60, 30}}};
constexpr std::array<Rect, 3> kSelectorLists = {
    {{940, 214, 110, 30}, {1118, 214, 110, 30}, {1296, 214, 110, 30}}};

// The design fonts, asked for by name; where missing, Japanese proportional
// faces of the same pixel sizes keep the layout.
constexpr char16_t kGothicFace[] = u"ＭＳ Ｐゴシック";
constexpr char16_t kMinchoFace[] = u"ＭＳ Ｐ明朝";
constexpr const char *kGothicSubstitutes[] = {"MS PGothic", "IPAPGothic", "IPAGothic"};
constexpr const char *kMinchoSubstitutes[] = {"MS PMincho", "IPAPMincho", "IPAMincho"};

}  // namespace onkai::layout
