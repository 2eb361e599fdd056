// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Prints the core's tables as one ES module: `layout`, from which the web
// page builds its form, and `tables`, the lesson's scales, instruments,
// tempi, export forms, play buttons' steps, the melody file's suffix and
// type and the keys it can sound, from which the page's lists and the
// soundfont cut are made: webtables > layout.js
// Rectangles are {x, y, width, height} in window pixels, colours [r, g, b, a]
// or null where the system's own colour is meant, texts UTF-8. `page` is the
// printed lesson page both editions draw, its places {x, y, width, height} in
// millimetres from the paper's top-left corner, and the staff picture's ink
// made from the lesson's plan, as the desktop fills it: SVG path data in
// picture pixels, with the picture's size and the picture pixels per staff
// unit. It needs the core alone.
#include "exportformats.h"
#include "filebuttons.h"
#include "layout.h"
#include "lessonoptions.h"
#include "lessonplan.h"
#include "lessonsheet.h"
#include "melodyfilenames.h"
#include "melodyformat.h"
#include "picturenames.h"
#include "scale.h"
#include "staffink.h"
#include "staffsurface.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace {

using namespace onkai;

std::string Quoted(std::string_view utf8)
{
    std::string out = "\"";
    for (const char c : utf8) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// The tables' UTF-16 texts hold no surrogate pairs; each unit is one code point.
std::string Utf8(std::u16string_view text)
{
    std::string out;
    for (const char16_t unit : text) {
        const auto c = static_cast<unsigned>(unit);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string of(const Rect &r)
{
    return "{x: " + std::to_string(r.x) + ", y: " + std::to_string(r.y) +
           ", width: " + std::to_string(r.width) + ", height: " + std::to_string(r.height) + "}";
}

std::string of(const Size &s)
{
    return "{width: " + std::to_string(s.width) + ", height: " + std::to_string(s.height) + "}";
}

std::string of(const Rgba &c)
{
    return "[" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ", " + std::to_string(c.a) + "]";
}

std::string of(const DesignColour &c)
{
    return c.system ? "null" : of(c.rgba);
}

std::string number(int v)
{
    return std::to_string(v);
}

template <typename List, typename Each>
std::string ListOf(const List &list, Each each)
{
    std::string out = "[";
    for (const auto &item : list) {
        if (out.size() > 1)
            out += ", ";
        out += each(item);
    }
    return out + "]";
}

std::string of(const layout::LabelLayout &l)
{
    return "{name: " + Quoted(l.name) + ", x: " + number(l.topLeft.x) +
           ", y: " + number(l.topLeft.y) + ", storedSize: " + of(l.storedSize) +
           ", text: " + Quoted(l.text) + ", colour: " + of(l.colour) +
           ", gothic: " + (l.gothic ? "true" : "false") + ", pixelSize: " + number(l.pixelSize) +
           "}";
}

std::string of(const layout::ButtonLayout &b)
{
    return "{name: " + Quoted(b.name) + ", geometry: " + of(b.geometry) +
           ", caption: " + (b.caption ? Quoted(b.caption) : "null") + ", face: " + of(b.face) + "}";
}

std::string of(const ScaleRow &row)
{
    return "{sign: " + Quoted(Utf8(row.sign)) + ", spokenName: " + Quoted(row.spokenName) +
           ", offset: " + number(row.offset) + "}";
}

// The folder (with its closing slash, or empty) a scale's pictures lie in,
// as the core names its run-time pictures.
std::string PictureFolder(ScaleId scale)
{
    const std::string name = runtimePictureName(scale, 0, false);
    return name.substr(0, name.rfind('/') + 1);
}

// Each row's pictures of a scale: [normal, chosen] run-time pictures and
// [normal, double-size] built-in ones, file names as the core gives them.
std::string PicturesOf(ScaleId scale, std::string (*name)(ScaleId, int, bool))
{
    std::string out = "[";
    for (int row = 0; row < kRowCount; ++row) {
        if (row > 0)
            out += ", ";
        out += "[" + Quoted(name(scale, row, false)) + ", " + Quoted(name(scale, row, true)) + "]";
    }
    return out + "]";
}

std::string of(const Scale &s)
{
    const auto runtime = [](ScaleId id, int row, bool chosen) {
        return runtimePictureName(id, row, chosen);
    };
    const auto builtin = [](ScaleId id, int row, bool highDpi) {
        return rowPictureFileName(id, row, highDpi);
    };
    return "{name: " + Quoted(s.name) + ", label: " + Quoted(s.label) +
           ", folder: " + Quoted(PictureFolder(s.id)) +
           ", runtimePictures: " + PicturesOf(s.id, runtime) +
           ", builtinPictures: " + PicturesOf(s.id, builtin) +
           ", rows: " + ListOf(s.rows, [](const ScaleRow &r) { return of(r); }) + "}";
}

std::string of(const Instrument &i)
{
    return "{name: " + Quoted(i.name) + ", label: " + Quoted(i.label) +
           ", gmProgram: " + number(i.gmProgram) +
           ", sendsProgramChange: " + (i.id == kOutputsOwnInstrument ? "false" : "true") + "}";
}

std::string of(const TempoPreset &t)
{
    return "{label: " + Quoted(t.label) + ", quarterMs: " + number(t.quarterMs) + "}";
}

std::string of(const ExportFormat &f)
{
    return "{suffix: " + Quoted(f.suffix) +
           ", otherSuffix: " + (f.otherSuffix ? Quoted(f.otherSuffix) : "null") +
           ", name: " + Quoted(f.name) + ", filter: " + Quoted(f.filter) +
           ", type: " + Quoted(f.mediaType) + "}";
}

constexpr int kLowestKey = 60;  // the key every pitch offset is counted from, and a rest's

// Every key the lesson can sound, ascending: an empty slot's, and each row of
// each scale.
std::set<int> SoundedKeys()
{
    std::set<int> keys = {kLowestKey};
    for (const Scale &scale : kScales) {
        for (const ScaleRow &row : scale.rows)
            keys.insert(kLowestKey + row.offset);
    }
    return keys;
}

std::string millimetres(double mm)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", mm);
    return text;
}

// `v` in the fewest digits that read back as the same double.
std::string shortest(double v)
{
    char text[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v)
            break;
    }
    return text;
}

std::string of(const StaffUnitScale &unit)
{
    return "{x: " + shortest(unit.x) + ", y: " + shortest(unit.y) + "}";
}

std::string of(const RectF &mm)
{
    return "{x: " + millimetres(mm.x) + ", y: " + millimetres(mm.y) +
           ", width: " + millimetres(mm.width) + ", height: " + millimetres(mm.height) + "}";
}

std::string of(const sheet::WritingPart &part)
{
    return "{caption: " + (part.caption ? Quoted(part.caption) : "null") +
           ", blankMm: " + millimetres(part.blankMm) + "}";
}

// `path` as SVG path data with its fill rule.
std::string of(const InkPath &path)
{
    std::string d;
    const auto point = [&d](PointF p) {
        char text[64];
        std::snprintf(text, sizeof text, " %.6g %.6g", p.x, p.y);
        d += text;
    };
    for (const PathSegment &s : path.segments) {
        switch (s.kind) {
            case PathSegment::Kind::MoveTo:
                d += d.empty() ? "M" : " M";
                point(s.to);
                break;
            case PathSegment::Kind::LineTo:
                d += " L";
                point(s.to);
                break;
            case PathSegment::Kind::CubicTo:
                d += " C";
                point(s.c1);
                point(s.c2);
                point(s.to);
                break;
        }
    }
    const bool evenOdd = path.rule == FillRule::EvenOdd;
    return "{rule: " + Quoted(evenOdd ? "evenodd" : "nonzero") + ", d: " + Quoted(d) + "}";
}

void Field(const char *name, const std::string &value)
{
    std::printf("  %s: %s,\n", name, value.c_str());
}

}  // namespace

int main()
{
    namespace l = layout;
    const auto quoted = [](const char *s) { return Quoted(s); };
    std::printf("// Generated by tools/web/webtables from the core's tables; do not edit.\n");
    std::printf("export const layout = Object.freeze({\n");
    Field("clientArea", of(l::kClientArea));
    Field("backColour", of(l::kBackColour));
    Field("windowTitle", Quoted(l::kWindowTitle));
    Field("label1", of(l::kLabel1));
    Field("label2", of(l::kLabel2));
    Field("label3", of(l::kLabel3));
    Field("command1", of(l::kCommand1));
    Field("command2", of(l::kCommand2));
    Field("command3", of(l::kCommand3));
    Field("command5", of(l::kCommand5));
    Field("captionPixelSize", number(l::kCaptionPixelSize));
    Field("picture1", of(l::kPicture1));
    Field("picture1Border", number(l::kPicture1Border));
    Field("fixedColumnTop", number(l::kFixedColumnTop));
    Field("fixedColumnSize", of(l::kFixedColumnSize));
    Field("fixedColumnBack", of(l::kFixedColumnBack));
    Field("fixedColumnPixelSize", number(l::kFixedColumnPixelSize));
    Field("text1X", ListOf(l::kText1X, number));
    Field("text2X", ListOf(l::kText2X, number));
    Field("text1Text", Quoted(Utf8(l::kText1Text)));
    Field("text2Text", Quoted(Utf8(l::kText2Text)));
    Field("slotX", ListOf(l::kSlotX, number));
    Field("slotWidth", ListOf(l::kSlotWidth, number));
    Field("rowY", ListOf(l::kRowY, number));
    Field("rowHeight", number(l::kRowHeight));
    Field("extrasArea", of(l::kExtrasArea));
    Field("fileButtons", ListOf(l::kFileButtons, [](const Rect &r) { return of(r); }));
    Field("fileButtonFaces", ListOf(l::kFileButtonFaces, [](const Rgba &c) { return of(c); }));
    Field("classButtons", ListOf(l::kClassButtons, [](const Rect &r) { return of(r); }));
    Field("statusLine", of(l::kStatusLine));
    Field("statusShownMs", number(l::kStatusShownMs));
    Field("selectorCaptions", ListOf(l::kSelectorCaptions, [](const Rect &r) { return of(r); }));
    Field("selectorLists", ListOf(l::kSelectorLists, [](const Rect &r) { return of(r); }));
    Field("gothicFace", Quoted(Utf8(l::kGothicFace)));
    Field("minchoFace", Quoted(Utf8(l::kMinchoFace)));
    Field("gothicSubstitutes", ListOf(l::kGothicSubstitutes, quoted));
    Field("minchoSubstitutes", ListOf(l::kMinchoSubstitutes, quoted));
    std::printf("});\n");

    std::printf("export const page = Object.freeze({\n");
    namespace page = sheet;
    const auto part = [](const page::WritingPart &p) { return of(p); };
    Field("widthMm", millimetres(page::kWidthMm));
    Field("heightMm", millimetres(page::kHeightMm));
    Field("marginMm", millimetres(page::kMarginMm));
    Field("textWidthMm", millimetres(page::kTextWidthMm));
    Field("title", of(page::kTitleMm));
    Field("lessonLine", of(page::kLessonLineMm));
    Field("staff", of(page::kStaffMm));
    Field("classLineYMm", millimetres(page::kClassLineYMm));
    Field("dateLineYMm", millimetres(page::kDateLineYMm));
    Field("writingTextMm", millimetres(page::kWritingTextMm));
    Field("linePenMm", millimetres(page::kLinePenMm));
    Field("titleTextShare", millimetres(page::kTitleTextShare));
    Field("lessonTextShare", millimetres(page::kLessonTextShare));
    Field("captionGapMm", millimetres(page::kCaptionGapMm));
    Field("fieldGapMm", millimetres(page::kFieldGapMm));
    Field("fillAboveLineMm", millimetres(page::kFillAboveLineMm));
    Field("classLine", ListOf(page::kClassLine, part));
    Field("dateLine", ListOf(page::kDateLine, part));
    Field("linkCode", of(page::kLinkCodeMm));
    Field("staffPaperColour", of(staffpicture::kPaper));
    Field("staffInkColour", of(staffpicture::kInk));
    Field("staffInk", ListOf(staffInk(), [](const InkPath &p) { return of(p); }));
    Field("staffPicture", of(staffpicture::kPictureSize));
    Field("staffUnit", of(kStaffUnit));
    std::printf("});\n");

    std::printf("export const tables = Object.freeze({\n");
    Field("scales", ListOf(kScales, [](const Scale &s) { return of(s); }));
    Field("instruments", ListOf(kInstruments, [](const Instrument &i) { return of(i); }));
    Field("tempoPresets", ListOf(kTempoPresets, [](const TempoPreset &t) { return of(t); }));
    Field("defaultQuarterMs", number(kDefaultQuarterMs));
    Field("minQuarterMs", number(kMinQuarterMs));
    Field("maxQuarterMs", number(kMaxQuarterMs));
    Field("maxMelodyFileBytes", number(static_cast<int>(kMaxMelodyFileBytes)));
    Field("fileButtonCaptions", ListOf(l::kFileButtonCaptions, quoted));
    // The page writes MIDI, WAV and PNG by its export chooser and PDF by
    // printing, and its export button's tip names those.
    constexpr std::array kPageChoices = {ExportKind::Midi, ExportKind::Wav, ExportKind::Png};
    constexpr std::array kPageExports = {kPageChoices[0], kPageChoices[1], kPageChoices[2],
                                         ExportKind::Pdf};
    Field("fileButtonNames", ListOf(kFileButtonNames, quoted));
    Field("fileButtonTips", ListOf(std::array{FileButton::Open, FileButton::Save,
                                              FileButton::Export, FileButton::Print},
                                   [&kPageExports](FileButton button) {
                                       return Quoted(fileButtonTip(button, kPageExports));
                                   }));
    Field("classButtonCaptions", ListOf(l::kClassButtonCaptions, quoted));
    Field("selectorCaptions", ListOf(l::kSelectorCaptionTexts, quoted));
    Field("selectorKeys",
          ListOf(l::kSelectorKeys, [](char key) { return Quoted(std::string(1, key)); }));
    Field("exportFormats", ListOf(kExportFormats, [](const ExportFormat &f) { return of(f); }));
    // The export chooser's rows, in its order.
    Field("exportChoices",
          ListOf(kPageChoices, [](ExportKind kind) { return of(exportFormatOf(kind)); }));
    // The melody file's suffix and type, and the name of a melody from no
    // file, which the page's status line shows (the font is cut from it).
    Field("melodyFile", "{suffix: " + Quoted(kMelodyFileSuffix) +
                            ", type: " + Quoted(kMelodyMediaType) +
                            ", unnamedBase: " + Quoted(kUnnamedMelodyBase) + "}");
    Field("playSteps", "{twoBars: " + number(kDesignedLesson.twoBarSteps) +
                           ", fourBars: " + number(kDesignedLesson.fourBarSteps) + "}");
    Field("keys", ListOf(SoundedKeys(), number));
    std::printf("});\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}
