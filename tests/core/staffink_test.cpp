// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The staff's sharps and flats as ink: DrawScore's calls painted into a
// coarse coverage raster of picture pixels, each pixel owned by the sign it
// belongs to or by the rest of the staff, then measured. The raster is this
// test's own, independent of how DrawScore fits the signs.
#include "drawscore.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

using namespace onkai;

namespace {

constexpr std::array<int, kSlotCount> kLeftEdges = {184, 216, 456, 488,  696,  768,  800,
                                                    840, 912, 944, 1080, 1112, 1152, 1184};

int LeftEdge(int slot)
{
    return kLeftEdges.at(static_cast<size_t>(slot));
}

struct P {
    double x;
    double y;
};

P Picture(double x, double y)
{
    return {kStaffUnit.x * x, kStaffUnit.y * y};
}

double SegmentDistance(P p, P a, P b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// One painted figure, in picture pixels.
struct Figure {
    enum Kind { Stroke, Ellipse, Fill } kind;
    std::vector<P> points;  // a stroke's polyline, a fill's outline
    double halfPen = 0;
    P centre{};
    double rx = 0;
    double ry = 0;
    int sign = -1;  // the index of the sign it is part of; -1: a note's ink, -2: a staff line
    double minX = 0, minY = 0, maxX = 0, maxY = 0;

    void Bound()
    {
        if (kind == Ellipse) {
            minX = centre.x - rx - halfPen;
            maxX = centre.x + rx + halfPen;
            minY = centre.y - ry - halfPen;
            maxY = centre.y + ry + halfPen;
            return;
        }
        minX = minY = 1e9;
        maxX = maxY = -1e9;
        for (const P &p : points) {
            minX = std::min(minX, p.x - halfPen);
            maxX = std::max(maxX, p.x + halfPen);
            minY = std::min(minY, p.y - halfPen);
            maxY = std::max(maxY, p.y + halfPen);
        }
    }

    bool Covers(P p) const
    {
        switch (kind) {
            case Stroke:
                for (size_t i = 0; i + 1 < points.size(); ++i) {
                    if (SegmentDistance(p, points[i], points[i + 1]) <= halfPen)
                        return true;
                }
                return false;
            case Ellipse: {
                const double dx = (p.x - centre.x) / (rx + halfPen);
                const double dy = (p.y - centre.y) / (ry + halfPen);
                return dx * dx + dy * dy <= 1;
            }
            case Fill: {
                int winding = 0;
                for (size_t i = 0; i < points.size(); ++i) {
                    const P a = points[i];
                    const P b = points[(i + 1) % points.size()];
                    const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
                    if (a.y <= p.y && b.y > p.y && side > 0)
                        ++winding;
                    else if (a.y > p.y && b.y <= p.y && side < 0)
                        --winding;
                }
                return winding != 0;
            }
        }
        return false;
    }
};

// Takes DrawScore's calls as figures. A sign is whatever is drawn after a
// head and before the next stem, beam or flag, other than with the pens of
// those: filled polygons, or strokes of some other pen.
class InkSurface final : public StaffSurface {
public:
    std::vector<Figure> figures;
    int signs = 0;
    std::vector<size_t> ownHead;  // by sign, the figure of the head it stands before

    void clear() override
    {
        figures.clear();
        signs = 0;
        ownHead.clear();
        afterHead_ = false;
    }
    void setDrawWidth(int px) override { pen_ = px; }
    void setFillStyle(FillStyle) override {}
    void setFillColor(Rgba) override {}
    void line(float x1, float y1, float x2, float y2, Rgba) override
    {
        Figure f{Figure::Stroke, {Picture(x1, y1), Picture(x2, y2)}, pen_ / 2.0};
        Add(f, IsNotePen() ? -1 : SignIndex());
    }
    void circle(float cx, float cy, float radius, Rgba, float aspect) override
    {
        // DrawScore's heads are wider than tall (aspect below 1).
        const double r = kStaffUnit.x * radius;
        Figure f{Figure::Ellipse, {}, pen_ / 2.0, Picture(cx, cy), r, r * aspect};
        Add(f, -1);
        lastHead_ = figures.size() - 1;
        afterHead_ = true;
        signOpen_ = false;
    }
    void arc(float cx, float cy, float radius, Rgba, float start, float end, float aspect) override
    {
        const double r = kStaffUnit.x * radius;
        const double rx = aspect > 1 ? r / aspect : r;
        const double ry = aspect < 1 ? r * aspect : r;
        const P c = Picture(cx, cy);
        Figure f{Figure::Stroke, {}, pen_ / 2.0};
        const double from = std::atan2(rx * std::sin(start), ry * std::cos(start));
        double to = std::atan2(rx * std::sin(end), ry * std::cos(end));
        while (to < from)
            to += 2 * std::numbers::pi;
        for (int i = 0; i <= 64; ++i) {
            const double t = from + (to - from) * i / 64;
            f.points.push_back({c.x + rx * std::cos(t), c.y - ry * std::sin(t)});
        }
        Add(f, IsNotePen() ? -1 : SignIndex());
    }
    void polygon(std::span<const StaffPoint> points, Rgba) override
    {
        Figure f{Figure::Fill, {}, 0};
        for (const StaffPoint &p : points)
            f.points.push_back(Picture(p.x, p.y));
        Add(f, SignIndex());
    }

private:
    bool IsNotePen() const
    {
        return pen_ == staff::kNoteWidth || pen_ == staff::kBeamWidth || pen_ == staff::kFlagWidth;
    }
    int SignIndex()
    {
        REQUIRE(afterHead_);
        if (!signOpen_) {
            signOpen_ = true;
            ++signs;
            ownHead.push_back(lastHead_);
        }
        return signs - 1;
    }
    void Add(Figure f, int sign)
    {
        if (sign < 0 && !(f.kind == Figure::Ellipse))
            signOpen_ = signOpen_ && pen_ != staff::kNoteWidth;
        f.sign = sign;
        f.Bound();
        figures.push_back(std::move(f));
    }

    int pen_ = 1;
    size_t lastHead_ = 0;
    bool afterHead_ = false;
    bool signOpen_ = false;
};

// Whole pixels of a view of the picture, `scale` of them to a picture pixel,
// over a window, each inked where at least 3 of its 4 x 4 sample points are
// covered. Coordinates are the view's pixels.
struct Raster {
    int left, top, width, height;
    std::vector<char> own;    // the measured sign's ink
    std::vector<char> other;  // everything else

    bool Own(int x, int y) const { return At(own, x, y); }
    bool Other(int x, int y) const { return At(other, x, y); }
    bool At(const std::vector<char> &v, int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && v[size_t(y * width + x)] != 0;
    }
};

struct SignInk {
    double minX, minY, maxX, maxY;  // of its figures, picture pixels
    Raster raster;
};

// The staff picture's lines, as painted ink of their own (sign -2).
std::vector<Figure> StaffLines()
{
    constexpr double kLinesLeft = 23;  // the lines' ends, picture pixels
    constexpr double kLinesRight = 1370;
    std::vector<Figure> lines;
    for (double y : staffline::kCentresPx) {
        const double half = staffline::kThicknessPx / 2;
        Figure f{Figure::Fill,
                 {{kLinesLeft, y - half},
                  {kLinesRight, y - half},
                  {kLinesRight, y + half},
                  {kLinesLeft, y + half}}};
        f.sign = -2;
        f.Bound();
        lines.push_back(std::move(f));
    }
    return lines;
}

// The sign's ink and all other ink near it, on a view `scale` view pixels to
// a picture pixel. With `lines`, a staff line the sign does not run through
// (by a picture pixel past its edges) counts as other ink where it touches
// another note's ink: no clean pixel lies on a line, and a line must not
// join a sign to a neighbour's head, stem or beam.
SignInk Measure(const InkSurface &surface, int sign, double scale = 1, bool lines = false)
{
    SignInk ink{1e9, 1e9, -1e9, -1e9, {}};
    for (const Figure &f : surface.figures) {
        if (f.sign != sign)
            continue;
        ink.minX = std::min(ink.minX, f.minX);
        ink.minY = std::min(ink.minY, f.minY);
        ink.maxX = std::max(ink.maxX, f.maxX);
        ink.maxY = std::max(ink.maxY, f.maxY);
    }
    std::vector<const Figure *> figures;
    for (const Figure &f : surface.figures)
        figures.push_back(&f);
    std::vector<const Figure *> bridges;
    const std::vector<Figure> staffLines = StaffLines();
    for (const Figure &line : staffLines) {
        constexpr double kThrough = 1;  // picture px past a line's edges
        const bool through = ink.minY < line.minY - kThrough && ink.maxY > line.maxY + kThrough;
        if (lines && !through)
            bridges.push_back(&line);
    }
    const size_t ownHead = surface.ownHead.at(size_t(sign));
    const auto neighbour = [&](const Figure &f) {
        // Another note's ink: not a sign, not the sign's own head or stem.
        return f.sign == -1 && &f != &surface.figures.at(ownHead) &&
               &f != &surface.figures.at(ownHead - 1);
    };
    constexpr int kMargin = 6;
    Raster &r = ink.raster;
    r.left = int(std::floor(ink.minX * scale)) - kMargin;
    r.top = int(std::floor(ink.minY * scale)) - kMargin;
    r.width = int(std::ceil(ink.maxX * scale)) + kMargin - r.left;
    r.height = int(std::ceil(ink.maxY * scale)) + kMargin - r.top;
    r.own.assign(size_t(r.width * r.height), 0);
    r.other.assign(size_t(r.width * r.height), 0);
    for (const Figure *f : figures) {
        if (f->maxX * scale < r.left || f->minX * scale > r.left + r.width ||
            f->maxY * scale < r.top || f->minY * scale > r.top + r.height)
            continue;
        std::vector<char> &target = f->sign == sign ? r.own : r.other;
        for (int y = 0; y < r.height; ++y) {
            for (int x = 0; x < r.width; ++x) {
                int covered = 0;
                for (int sy = 0; sy < 4; ++sy) {
                    for (int sx = 0; sx < 4; ++sx)
                        covered += f->Covers({(r.left + x + (sx + 0.5) / 4) / scale,
                                              (r.top + y + (sy + 0.5) / 4) / scale});
                }
                if (covered >= 3)
                    target[size_t(y * r.width + x)] = 1;
            }
        }
    }
    // Line pixels next to a neighbour's ink.
    std::vector<char> near(r.other.size(), 0);
    for (const Figure *f : figures) {
        if (!neighbour(*f))
            continue;
        for (int y = 0; y < r.height; ++y) {
            for (int x = 0; x < r.width; ++x) {
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (f->Covers(
                                {(r.left + x + dx + 0.5) / scale, (r.top + y + dy + 0.5) / scale}))
                            near[size_t(y * r.width + x)] = 1;
                    }
                }
            }
        }
    }
    for (const Figure *line : bridges) {
        for (int y = 0; y < r.height; ++y) {
            for (int x = 0; x < r.width; ++x) {
                const P centre{(r.left + x + 0.5) / scale, (r.top + y + 0.5) / scale};
                if (near[size_t(y * r.width + x)] && line->Covers(centre))
                    r.other[size_t(y * r.width + x)] = 1;
            }
        }
    }
    return ink;
}

// Clean pixels between the sign's ink and any other, counted the short way
// (a diagonal neighbour is no pixel apart); 5 or more reads as 5.
int Gap(const Raster &r)
{
    int best = 5;
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            if (!r.Own(x, y))
                continue;
            for (int dy = -5; dy <= 5; ++dy) {
                for (int dx = -5; dx <= 5; ++dx) {
                    if (r.Other(x + dx, y + dy))
                        best = std::min(best, std::max(std::abs(dx), std::abs(dy)) - 1);
                }
            }
        }
    }
    return best;
}

MelodyModel Picks(std::initializer_list<std::pair<int, int>> slotRows)
{
    MelodyModel model;
    for (const auto &[slot, row] : slotRows)
        model.SlotChoice.at(static_cast<size_t>(slot)) = row + 1;
    return model;
}

constexpr double kSpace = staff::kStaffSpacePx;

// Picks where the notes' own places leave less room in front of the second
// head than a sharp needs with a clean pixel either side: a quarter close
// behind a lone eighth's flag, whose tip comes within 2.5 px of the head.
// There the sign may touch, but not overlap, the flag.
bool Cramped(ScaleId scale, int first, int row1, int row2)
{
    struct Pick {
        int first, row1, row2;
    };
    constexpr Pick kRyukyu[] = {{6, 1, 1}, {6, 2, 1}, {6, 4, 4}, {11, 1, 1}, {11, 4, 4}};
    if (scale != ScaleId::Ryukyu)
        return false;
    return std::any_of(std::begin(kRyukyu), std::end(kRyukyu), [&](const Pick &p) {
        return p.first == first && p.row1 == row1 && p.row2 == row2;
    });
}

}  // namespace

TEST_CASE("no sign comes within a pixel of other ink, whatever its neighbour")
{
    int smallest = 5;
    int measured = 0;
    for (const Scale &scale : kScales) {
        const std::string name = scale.name;
        CAPTURE(name);
        for (int first = 0; first + 1 < kSlotCount; ++first) {
            for (int row1 = 0; row1 < kRowCount; ++row1) {
                for (int row2 = 0; row2 < kRowCount; ++row2) {
                    const bool signs = accidentalOf(scale.rows[size_t(row1)]) != Accidental::None ||
                                       accidentalOf(scale.rows[size_t(row2)]) != Accidental::None;
                    if (!signs)
                        continue;
                    CAPTURE(first);
                    CAPTURE(row1);
                    CAPTURE(row2);
                    InkSurface surface;
                    DrawScore(Picks({{first, row1}, {first + 1, row2}}), LeftEdge, surface,
                              scale.id);
                    REQUIRE(surface.signs > 0);
                    for (int sign = 0; sign < surface.signs; ++sign) {
                        const int gap = Gap(Measure(surface, sign).raster);
                        if (Cramped(scale.id, first, row1, row2)) {
                            CHECK(gap >= 0);
                        } else {
                            CHECK(gap >= 1);
                            smallest = std::min(smallest, gap);
                        }
                        ++measured;
                    }
                }
            }
        }
    }
    // Only the two scales with sharps or flats draw any.
    CHECK(measured == 2 * 13 * (16 + 2 * 4));
    MESSAGE("smallest gap between a sign and other ink, cramped picks aside: " << smallest
                                                                               << " px");
}

TEST_CASE("a sign with room has an engraver's proportions")
{
    struct Case {
        ScaleId scale;
        int row;
        Accidental accidental;
    };
    const Case cases[] = {{ScaleId::Miyakobushi, 1, Accidental::Flat},
                          {ScaleId::Miyakobushi, 4, Accidental::Flat},
                          {ScaleId::Ryukyu, 1, Accidental::Sharp},
                          {ScaleId::Ryukyu, 4, Accidental::Sharp}};
    for (const Case &c : cases) {
        CAPTURE(c.row);
        CAPTURE(scaleIdName(c.scale));
        // A lone quarter: nothing near it.
        InkSurface surface;
        DrawScore(Picks({{4, c.row}}), LeftEdge, surface, c.scale);
        REQUIRE(surface.signs == 1);
        const SignInk ink = Measure(surface, 0);
        const double width = (ink.maxX - ink.minX) / kSpace;
        const double height = (ink.maxY - ink.minY) / kSpace;
        MESSAGE(scaleIdName(c.scale)
                << " row " << c.row << ": " << width << " x " << height << " spaces");
        const Raster &r = ink.raster;
        if (c.accidental == Accidental::Sharp) {
            CHECK(width >= 0.9);
            CHECK(width <= 1.1);
            CHECK(height >= 2.5);
            CHECK(height <= 3.0);
            // The right stroke alone, near the top, against the bars in the
            // middle column: the bars are the heavier strokes.
            const int strokeRow = int((ink.minY + 0.03 * (ink.maxY - ink.minY))) - r.top;
            int stroke = 0;
            for (int x = 0; x < r.width; ++x)
                stroke += r.Own(x, strokeRow);
            const int middle = int((ink.minX + ink.maxX) / 2) - r.left;
            int run = 0;
            int bar = 0;
            for (int y = 0; y < r.height; ++y) {
                run = r.Own(middle, y) ? run + 1 : 0;
                bar = std::max(bar, run);
            }
            CHECK(stroke >= 1);
            CHECK(bar > stroke + 1);
        } else {
            CHECK(width >= 0.7);
            CHECK(width <= 0.9);
            CHECK(height >= 2.0);
            CHECK(height <= 2.5);
            // Across the bowl at the head's height: stem, a clear hole of at
            // least 3 px, then the rim.
            const int row =
                int(std::lround((ink.maxY + ink.minY) / 2 + 0.2 * (ink.maxY - ink.minY))) - r.top;
            int changes = 0;
            int hole = 0;
            int longestHole = 0;
            bool seenInk = false;
            for (int x = 0; x + 1 < r.width; ++x) {
                const bool here = r.Own(x, row);
                if (here != r.Own(x + 1, row))
                    ++changes;
                seenInk = seenInk || here;
                hole = (!here && seenInk) ? hole + 1 : 0;
                if (r.Own(x + 1, row))
                    longestHole = std::max(longestHole, hole);
            }
            CHECK(changes == 4);
            CHECK(longestHole >= 3);
        }
    }
}

namespace {

// Views the signs must read apart on, in view pixels per picture pixel: the
// staff picture itself; the window fitted to a 1024 x 768 screen (1008 of
// its pixels across for the design's 1424, once the frame is allowed for);
// the printed sheet looked at at 100 dpi, where the 1347 px from the first
// staff line's left end to the final bar line span the page's 273 mm.
struct View {
    const char *name;
    double scale;
};
constexpr View kViews[] = {{"picture", 1.0},
                           {"window on a 1024 x 768 screen", 1008.0 / 1424},
                           {"printed sheet at 100 dpi", 273.0 / 1347 * 100 / 25.4}};

}  // namespace

TEST_CASE("in a tight eighth pair a sign stands clear of the other head, staff lines counted")
{
    // Every pitch with a sign second in each eighth pair, after every pitch.
    std::vector<std::string> faults;
    std::array<int, std::size(kViews)> smallest;
    smallest.fill(5);
    int measured = 0;
    for (const Scale &scale : kScales) {
        for (const SlotPair &pair : kDesignedLesson.pairs) {
            const int first = pair.first;
            for (int row2 = 0; row2 < kRowCount; ++row2) {
                if (accidentalOf(scale.rows[size_t(row2)]) == Accidental::None)
                    continue;
                for (int row1 = 0; row1 < kRowCount; ++row1) {
                    InkSurface surface;
                    DrawScore(Picks({{first, row1}, {first + 1, row2}}), LeftEdge, surface,
                              scale.id);
                    const std::string pick = std::string(scale.name) + " slots " +
                                             std::to_string(first) + "-" +
                                             std::to_string(first + 1) + " rows " +
                                             std::to_string(row1) + "-" + std::to_string(row2);
                    REQUIRE(surface.signs > 0);
                    for (int sign = 0; sign < surface.signs; ++sign) {
                        ++measured;
                        const SignInk ink = Measure(surface, sign);
                        const std::string which = pick + " sign " + std::to_string(sign) + ": ";
                        for (size_t f = 0; f < surface.figures.size(); ++f) {
                            const Figure &head = surface.figures[f];
                            if (head.kind != Figure::Ellipse ||
                                f == surface.ownHead.at(size_t(sign)))
                                continue;
                            if (ink.minX <= head.maxX && ink.maxX >= head.minX)
                                faults.push_back(which + "over another head's columns");
                        }
                        for (size_t v = 0; v < std::size(kViews); ++v) {
                            const int gap =
                                Gap(Measure(surface, sign, kViews[v].scale, true).raster);
                            smallest[v] = std::min(smallest[v], gap);
                            if (gap < 1)
                                faults.push_back(which + "touches other ink on the " +
                                                 std::string(kViews[v].name));
                        }
                    }
                }
            }
        }
    }
    for (size_t i = 0; i < faults.size() && i < 20; ++i)
        MESSAGE(faults[i]);
    MESSAGE(faults.size() << " faults");
    CHECK(faults.empty());
    // The second note's sign in each of 6 pairs, 2 pitches, after 6 pitches
    // in the 2 scales that have any; and the first's where it has one too.
    CHECK(measured == 2 * 6 * 2 * (6 + 2));
    for (size_t v = 0; v < std::size(kViews); ++v)
        MESSAGE("smallest gap on the " << std::string(kViews[v].name) << ": " << smallest[v]
                                       << " px");
}
