// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "builtinpictures.h"
#include "picturetables.h"
#include "qtgeometry.h"
#include "scale.h"

using namespace onkai;

namespace {

// Probes work in the 1x picture's pixels. On a 2x picture a pixel's value is
// the mean of its 2 x 2 block, which is what the 1x drawing's antialiasing
// would have given, so the same thresholds serve both.
constexpr int kInk = 96;       // a pixel at most this grey counts as ink
constexpr int kHalfInk = 128;  // a pixel below this grey is at least half covered
constexpr int kPaper = 200;    // one at least this grey as bare paper; JPEG ringing stays above it
// Rows within this distance of a staff line's centre belong to the line: its
// half thickness, plus its antialiased edge and JPEG ringing.
constexpr double kStaffLineReach = staffpicture::kLineThickness / 2 + 1.5;
constexpr int kEdgeReach = 2;         // ink must come this close to each side of a feature's box
constexpr int kClearRing = 4;         // and leave a ring this wide outside it, from 2 px out, clear
constexpr int kColourTolerance = 24;  // per channel, for flat colour away from edges
constexpr int kBoxTolerance = 1;      // a row picture's ink may spill this far past its box

QString RuntimeFile(int row, bool chosen)
{
    return QStringLiteral(ONKAI_SOURCE_DIR "/assets/runtime/") +
           toQString(runtimePictureName(row, chosen));
}

QString RuntimeFile(ScaleId scale, int row, bool chosen)
{
    return QStringLiteral(ONKAI_SOURCE_DIR "/assets/runtime/") +
           toQString(runtimePictureName(scale, row, chosen));
}

int PixelScale(const QImage &image)
{
    return qRound(image.devicePixelRatio());
}

// The colour at 1x pixel (x, y): the mean of the block it covers at the
// image's scale.
QRgb At(const QImage &image, int x, int y)
{
    const int scale = PixelScale(image);
    int r = 0, g = 0, b = 0;
    for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
            const QRgb p = image.pixel(x * scale + dx, y * scale + dy);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
    }
    const int n = scale * scale;
    return qRgb(r / n, g / n, b / n);
}

int Grey(const QImage &image, int x, int y)
{
    return qGray(At(image, x, y));
}

int ChannelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

QSize LogicalSize(const QImage &image)
{
    return image.size() / PixelScale(image);
}

QString Where(int x, int y, int value)
{
    return QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(value);
}

bool OnStaffLine(int y)
{
    return std::any_of(staffpicture::kLineCentresY.begin(), staffpicture::kLineCentresY.end(),
                       [y](double centre) { return std::abs(y + 0.5 - centre) < kStaffLineReach; });
}

// The first pixel of `region` (1x pixels, clipped to the image) that fails
// `ok`, as a message; empty when all pass. Rows on a staff line are skipped
// when `skipStaffLines` is set.
QString FirstFailure(const QImage &image, const QRect &region, bool skipStaffLines,
                     const std::function<bool(int grey)> &ok)
{
    const QRect r = region & QRect(QPoint(0, 0), LogicalSize(image));
    for (int y = r.top(); y <= r.bottom(); ++y) {
        if (skipStaffLines && OnStaffLine(y))
            continue;
        for (int x = r.left(); x <= r.right(); ++x) {
            const int grey = Grey(image, x, y);
            if (!ok(grey))
                return Where(x, y, grey);
        }
    }
    return {};
}

bool AnyInk(const QImage &image, const QRect &region, bool skipStaffLines)
{
    return !FirstFailure(image, region, skipStaffLines, [](int grey) {
                return grey > kInk;
            }).isEmpty();
}

QRect BoxRect(const PixelBox &box)
{
    return QRect(QPoint(box.x.first, box.y.first), QPoint(box.x.last, box.y.last));
}

// The bounding box of the ink in `region`, in 1x pixels.
QRect InkBounds(const QImage &image, const QRect &region)
{
    QRect bounds;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            if (Grey(image, x, y) <= kInk)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The typical width of the strokes in `box`, in 1x pixels: through each
// pixel at least half inked, the ink covered along each of four directions
// (summing each pixel's coverage, a diagonal step counting sqrt 2, until the
// paper is reached) gives the stroke's width across it, the least of the
// four; the result is the median over those pixels.
double StrokeWidth(const QImage &image, const QRect &box)
{
    constexpr int kTrace = 240;  // a pixel lighter than this ends a run
    const auto coverage = [&](int x, int y) {
        if (!box.contains(x, y))
            return 0.0;
        const int grey = Grey(image, x, y);
        return grey < kTrace ? (255 - grey) / 255.0 : 0.0;
    };
    const struct {
        int dx;
        int dy;
        double step;
    } directions[] = {{1, 0, 1}, {0, 1, 1}, {1, 1, std::sqrt(2.0)}, {1, -1, std::sqrt(2.0)}};
    std::vector<double> widths;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (Grey(image, x, y) >= kHalfInk)
                continue;
            double narrowest = box.width() + box.height();
            for (const auto &d : directions) {
                double run = coverage(x, y);
                for (int sign : {1, -1}) {
                    for (int k = 1;; ++k) {
                        const double c = coverage(x + sign * k * d.dx, y + sign * k * d.dy);
                        if (c == 0)
                            break;
                        run += c;
                    }
                }
                narrowest = std::min(narrowest, run * d.step);
            }
            widths.push_back(narrowest);
        }
    }
    if (widths.empty())
        return 0;
    std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
    return widths[widths.size() / 2];
}

double MeanGreyDifference(const QImage &a, const QImage &b)
{
    const QSize size = LogicalSize(a);
    double sum = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            sum += std::abs(Grey(a, x, y) - Grey(b, x, y));
    }
    return sum / (size.width() * size.height());
}

enum class Picture { Row0, Row1, Row2, Row3, Row4, Row5, Play, Staff };

QImage Builtin(Picture picture, qreal dpr)
{
    switch (picture) {
        case Picture::Play:
            return playPicture(dpr);
        case Picture::Staff:
            return staffPicture(dpr);
        default:
            return rowPicture(static_cast<int>(picture), dpr);
    }
}

void AddScaleRows(const char *name, const std::function<void(QTestData &)> &more = {})
{
    for (qreal dpr : {1.0, 2.0}) {
        QTestData &row = QTest::addRow("%s %gx", name, dpr) << dpr;
        if (more)
            more(row);
    }
}

}  // namespace

Q_DECLARE_METATYPE(Picture)
Q_DECLARE_METATYPE(onkai::ScaleId)

class TestPictures : public QObject {
    Q_OBJECT

private slots:
    void picturesHaveTheirSizes_data();
    void picturesHaveTheirSizes();
    void highDpiPicturesAgreeWithOneX_data();
    void highDpiPicturesAgreeWithOneX();

    void playTriangle_data();
    void playTriangle();

    void openSpacesHoldOnlyStaffLines_data();
    void openSpacesHoldOnlyStaffLines();
    void staffFeaturesFillTheirBoxes_data();
    void staffFeaturesFillTheirBoxes();
    void printedNoteHeadsSitBetweenTheG4AndB4Lines_data();
    void printedNoteHeadsSitBetweenTheG4AndB4Lines();

    void rowSignsStayInTheirBoxes_data();
    void rowSignsStayInTheirBoxes();
    void rowPicturesShowDifferentSigns();

    void runtimePictures_data();
    void runtimePictures();
    void runtimePicturesAreCopiedBesideThePrograms();
    void otherScalesPictures_data();
    void otherScalesPictures();
    void accidentalSignsFitNarrowButtons_data();
    void accidentalSignsFitNarrowButtons();
    void chosenLookSwapsPaperAndInk();
    void namesAndRowsOutsideTheGrid();
};

void TestPictures::picturesHaveTheirSizes_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QSize>("size");  // in device-independent pixels
    QTest::addColumn<qreal>("dpr");
    for (qreal dpr : {1.0, 2.0}) {
        for (int row = 0; row < rowpicture::kRowCount; ++row)
            QTest::addRow("row %d %gx", row, dpr)
                << rowPicture(row, dpr) << rowpicture::kSize << dpr;
        QTest::addRow("play %gx", dpr) << playPicture(dpr) << playpicture::kSize << dpr;
        QTest::addRow("staff %gx", dpr) << staffPicture(dpr) << staffpicture::kSize << dpr;
    }
    for (int row = 0; row < rowpicture::kRowCount; ++row) {
        for (bool chosen : {false, true}) {
            QTest::addRow("%s", qPrintable(toQString(runtimePictureName(row, chosen))))
                << QImage(RuntimeFile(row, chosen)) << rowpicture::kSize << 1.0;
        }
    }
}

void TestPictures::picturesHaveTheirSizes()
{
    QFETCH(QImage, image);
    QFETCH(QSize, size);
    QFETCH(qreal, dpr);
    QVERIFY2(!image.isNull(), "picture did not load");
    QCOMPARE(image.devicePixelRatio(), dpr);
    QCOMPARE(image.size(), size * dpr);
    // A full-colour JPEG decodes to RGB32; a greyscale one would come back as Grayscale8.
    QCOMPARE(image.format(), QImage::Format_RGB32);
}

void TestPictures::highDpiPicturesAgreeWithOneX_data()
{
    QTest::addColumn<Picture>("picture");
    QTest::newRow("row 0") << Picture::Row0;
    QTest::newRow("row 1") << Picture::Row1;
    QTest::newRow("row 2") << Picture::Row2;
    QTest::newRow("row 3") << Picture::Row3;
    QTest::newRow("row 4") << Picture::Row4;
    QTest::newRow("row 5") << Picture::Row5;
    QTest::newRow("play") << Picture::Play;
    QTest::newRow("staff") << Picture::Staff;
}

void TestPictures::highDpiPicturesAgreeWithOneX()
{
    QFETCH(Picture, picture);
    const QImage one = Builtin(picture, 1);
    const QImage two = Builtin(picture, 2);
    QCOMPARE(two.size(), one.size() * 2);
    QCOMPARE(LogicalSize(two), one.size());

    // The same geometry drawn at twice the scale: each 2 x 2 block averages
    // to the 1x pixel, apart from JPEG noise. A feature shifted, missing or
    // merely upscaled shows as pixels that are ink in one and paper in the other.
    double sum = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y);
            const QRgb b = At(two, x, y);
            const int distance = ChannelDistance(a, b);
            QVERIFY2(distance < 128, qPrintable(QStringLiteral("(%1, %2): 1x %3, 2x %4")
                                                    .arg(x)
                                                    .arg(y)
                                                    .arg(a, 6, 16)
                                                    .arg(b, 6, 16)));
            sum += distance;
        }
    }
    const double mean = sum / (one.width() * one.height());
    QVERIFY2(mean < 4, qPrintable(QStringLiteral("mean difference %1").arg(mean)));

    // Drawn, not upscaled: edges fall inside 2 x 2 blocks, which an upscaled
    // picture never has (its blocks vary by JPEG noise alone, about 15 levels).
    constexpr int kEdgeInBlock = 64;
    int widestSpread = 0;
    for (int y = 0; y + 1 < two.height(); y += kHighDpiScale) {
        for (int x = 0; x + 1 < two.width(); x += kHighDpiScale) {
            const int greys[] = {qGray(two.pixel(x, y)), qGray(two.pixel(x + 1, y)),
                                 qGray(two.pixel(x, y + 1)), qGray(two.pixel(x + 1, y + 1))};
            const auto [lo, hi] = std::minmax_element(std::begin(greys), std::end(greys));
            widestSpread = std::max(widestSpread, *hi - *lo);
        }
    }
    QVERIFY2(widestSpread > kEdgeInBlock,
             qPrintable(QStringLiteral("widest spread in a block %1").arg(widestSpread)));
}

void TestPictures::playTriangle_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<bool>("nearEdge");  // near an edge only the nearer colour is checked

    using namespace playpicture;
    const struct {
        const char *name;
        QPoint point;
        bool inside;
        bool nearEdge;
    } probes[] = {
        {"upper corner, inside", {kLeftX, kTopY + 1}, true, true},
        {"upper corner, left of it", {kLeftX - 1, kTopY + 1}, false, true},
        {"upper corner, above it", {kLeftX, kTopY - 2}, false, true},
        {"lower corner, inside", {kLeftX, kBottomY - 1}, true, true},
        {"lower corner, left of it", {kLeftX - 1, kBottomY - 1}, false, true},
        {"lower corner, below it", {kLeftX, kBottomY + 2}, false, true},
        {"left side, middle", {kLeftX, kTipY}, true, true},
        {"left of the left side", {kLeftX - 1, kTipY}, false, true},
        {"tip, inside", {kTipX - 2, kTipY}, true, true},
        {"tip, beyond it", {kTipX + 2, kTipY}, false, true},
        {"tip, above it", {kTipX - 1, kTipY - 2}, false, true},
        {"tip, below it", {kTipX - 1, kTipY + 2}, false, true},
        {"centre", {(2 * kLeftX + kTipX) / 3, kTipY}, true, false},
        {"inside the upper corner", {kLeftX + 4, kTopY + 8}, true, false},
        {"inside the lower corner", {kLeftX + 4, kBottomY - 8}, true, false},
        {"above the upper edge", {(kLeftX + kTipX) / 2, kTopY + 6}, false, false},
        {"below the lower edge", {(kLeftX + kTipX) / 2, kBottomY - 6}, false, false},
        {"picture's top-left corner", {0, 0}, false, false},
        {"picture's bottom-right corner", {kSize.width() - 1, kSize.height() - 1}, false, false},
    };
    for (const auto &probe : probes) {
        AddScaleRows(probe.name,
                     [&](QTestData &row) { row << probe.point << probe.inside << probe.nearEdge; });
    }
}

void TestPictures::playTriangle()
{
    QFETCH(qreal, dpr);
    QFETCH(QPoint, point);
    QFETCH(bool, inside);
    QFETCH(bool, nearEdge);
    const QImage play = playPicture(dpr);
    const QRgb colour = At(play, point.x(), point.y());
    const QRgb expected = inside ? playpicture::kTriangleColour : playpicture::kGroundColour;
    const QRgb other = inside ? playpicture::kGroundColour : playpicture::kTriangleColour;
    const QString seen = QStringLiteral("colour %1").arg(colour, 6, 16);
    QVERIFY2(ChannelDistance(colour, expected) < ChannelDistance(colour, other), qPrintable(seen));
    if (!nearEdge)
        QVERIFY2(ChannelDistance(colour, expected) <= kColourTolerance, qPrintable(seen));
}

void TestPictures::openSpacesHoldOnlyStaffLines_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<int>("firstX");
    QTest::addColumn<int>("lastX");
    const char *names[] = {"bar 1", "bar 2", "bar 3", "bar 4"};
    for (std::size_t i = 0; i < staffpicture::kOpenSpaces.size(); ++i) {
        const PixelSpan space = staffpicture::kOpenSpaces[i];
        AddScaleRows(names[i], [&](QTestData &row) { row << space.first << space.last; });
    }
}

void TestPictures::openSpacesHoldOnlyStaffLines()
{
    QFETCH(qreal, dpr);
    QFETCH(int, firstX);
    QFETCH(int, lastX);
    const QImage staff = staffPicture(dpr);
    const QRect space(QPoint(firstX, 0), QPoint(lastX, staff.height() / PixelScale(staff) - 1));

    for (double centre : staffpicture::kLineCentresY) {
        const int row = static_cast<int>(std::floor(centre));
        const QString gap = FirstFailure(staff, QRect(firstX, row, lastX - firstX + 1, 1), false,
                                         [](int grey) { return grey <= kInk; });
        QVERIFY2(gap.isEmpty(), qPrintable(QStringLiteral("staff line broken: ") + gap));
    }
    const QString stray = FirstFailure(staff, space, true, [](int grey) { return grey >= kPaper; });
    QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("ink off the staff lines: ") + stray));
}

void TestPictures::staffFeaturesFillTheirBoxes_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QRect>("box");

    using namespace staffpicture;
    const PixelSpan staffRows{static_cast<int>(kLineCentresY.front()),
                              static_cast<int>(kLineCentresY.back())};
    const auto add = [](const QString &name, const PixelBox &box) {
        AddScaleRows(qPrintable(name), [&](QTestData &row) { row << BoxRect(box); });
    };
    add(QStringLiteral("treble clef"), kTrebleClef);
    add(QStringLiteral("time signature"), kTimeSignature);
    for (std::size_t i = 0; i < kBarLines.size(); ++i)
        add(QStringLiteral("bar line %1").arg(i + 1), {kBarLines[i], staffRows});
    add(QStringLiteral("final thin line"), {kFinalThinLine, staffRows});
    add(QStringLiteral("final thick line"), {kFinalThickLine, staffRows});
    for (std::size_t i = 0; i < kPrintedNotes.size(); ++i) {
        const PrintedNote &note = kPrintedNotes[i];
        const PixelSpan columns{note.head.first, std::max(note.head.last, note.stem.last)};
        add(QStringLiteral("note %1").arg(i + 1), {columns, {kStemTopRow, kNoteHeadRows.last}});
    }
    for (std::size_t i = 0; i < kQuarterRests.size(); ++i)
        add(QStringLiteral("rest %1").arg(i + 1), {kQuarterRests[i], kQuarterRestRows});
}

void TestPictures::staffFeaturesFillTheirBoxes()
{
    QFETCH(qreal, dpr);
    QFETCH(QRect, box);
    const QImage staff = staffPicture(dpr);

    // Ink comes within kEdgeReach of every side of the box, except a side
    // that lies on a staff line, where the line hides it.
    const struct {
        const char *side;
        QRect band;
        bool hidden;
    } sides[] = {
        {"left", QRect(box.left(), box.top(), kEdgeReach, box.height()), false},
        {"right", QRect(box.right() - kEdgeReach + 1, box.top(), kEdgeReach, box.height()), false},
        {"top", QRect(box.left(), box.top(), box.width(), kEdgeReach), OnStaffLine(box.top())},
        {"bottom", QRect(box.left(), box.bottom() - kEdgeReach + 1, box.width(), kEdgeReach),
         OnStaffLine(box.bottom())},
    };
    for (const auto &side : sides) {
        if (!side.hidden)
            QVERIFY2(AnyInk(staff, side.band, true), side.side);
    }

    // Outside the box, past the antialiased edge, the paper is bare.
    const QRect outer =
        box.adjusted(-(1 + kClearRing), -(1 + kClearRing), 1 + kClearRing, 1 + kClearRing);
    const QRect near = box.adjusted(-1, -1, 1, 1);
    const QRect ringParts[] = {
        QRect(outer.topLeft(), QPoint(outer.right(), near.top() - 1)),
        QRect(QPoint(outer.left(), near.bottom() + 1), outer.bottomRight()),
        QRect(QPoint(outer.left(), near.top()), QPoint(near.left() - 1, near.bottom())),
        QRect(QPoint(near.right() + 1, near.top()), QPoint(outer.right(), near.bottom())),
    };
    for (const QRect &part : ringParts) {
        const QString stray =
            FirstFailure(staff, part, true, [](int grey) { return grey >= kPaper; });
        QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("ink outside the box: ") + stray));
    }
}

void TestPictures::printedNoteHeadsSitBetweenTheG4AndB4Lines_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<int>("column");  // a column through the head, clear of the stem
    for (std::size_t i = 0; i < staffpicture::kPrintedNotes.size(); ++i) {
        const staffpicture::PrintedNote &note = staffpicture::kPrintedNotes[i];
        const int column = (note.head.first + note.stem.first - 1) / 2;
        AddScaleRows(qPrintable(QStringLiteral("note %1").arg(i + 1)),
                     [column](QTestData &row) { row << column; });
    }
}

void TestPictures::printedNoteHeadsSitBetweenTheG4AndB4Lines()
{
    QFETCH(qreal, dpr);
    QFETCH(int, column);
    const QImage staff = staffPicture(dpr);
    using staffpicture::kLineCentresY;
    constexpr int kB4 = 2;         // index of the B4 line; G4 is the next one down
    constexpr int kHeadInset = 4;  // the oval's own top and bottom curve away from the column

    const QRect head(column, staffpicture::kNoteHeadRows.first + kHeadInset, 1,
                     staffpicture::kNoteHeadRows.length() - 2 * kHeadInset);
    const QString hole = FirstFailure(staff, head, false, [](int grey) { return grey <= kInk; });
    QVERIFY2(hole.isEmpty(), qPrintable(QStringLiteral("head not filled: ") + hole));

    // The spaces above B4 and below G4 stay bare in that column.
    const auto rows = [column](double fromCentre, double toCentre) {
        return QRect(QPoint(column, static_cast<int>(fromCentre)),
                     QPoint(column, static_cast<int>(toCentre)));
    };
    for (const QRect &space : {rows(kLineCentresY[kB4 - 1], kLineCentresY[kB4]),
                               rows(kLineCentresY[kB4 + 1], kLineCentresY[kB4 + 2])}) {
        const QString stray =
            FirstFailure(staff, space, true, [](int grey) { return grey >= kPaper; });
        QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("head off its space: ") + stray));
    }
}

void TestPictures::rowSignsStayInTheirBoxes_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<int>("row");
    for (int row = 0; row < rowpicture::kRowCount; ++row) {
        AddScaleRows(qPrintable(QStringLiteral("row %1").arg(row)),
                     [row](QTestData &data) { data << row; });
    }
}

void TestPictures::rowSignsStayInTheirBoxes()
{
    QFETCH(qreal, dpr);
    QFETCH(int, row);
    const QImage picture = rowPicture(row, dpr);
    const QRect area = BoxRect(rowpicture::kSignArea);
    const QRect allowed =
        area.adjusted(-kBoxTolerance, -kBoxTolerance, kBoxTolerance, kBoxTolerance);

    // Paper everywhere outside the sign's area.
    const QRect whole(QPoint(0, 0), rowpicture::kSize);
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            if (allowed.contains(x, y))
                continue;
            const int grey = Grey(picture, x, y);
            QVERIFY2(grey >= kPaper, qPrintable(Where(x, y, grey)));
        }
    }

    // The sign fills its box along at least one axis, as it is fitted to it.
    const QRect signBox = BoxRect(rowpicture::signBox(row));
    const QRect ink = InkBounds(picture, signBox);
    QVERIFY2(!ink.isEmpty(), "no sign");
    const bool fillsAcross = ink.width() >= signBox.width() - 2 * kBoxTolerance;
    const bool fillsDown = ink.height() >= signBox.height() - 2 * kBoxTolerance;
    QVERIFY2(
        fillsAcross || fillsDown,
        qPrintable(
            QStringLiteral("sign ink spans only %1 x %2 px").arg(ink.width()).arg(ink.height())));

    // Strokes of about rowpicture::kStrokePx.
    constexpr double kStrokeTolerance = 0.75;
    const double stroke = StrokeWidth(picture, signBox);
    QVERIFY2(std::abs(stroke - rowpicture::kStrokePx) <= kStrokeTolerance,
             qPrintable(QStringLiteral("strokes %1 px wide").arg(stroke)));

    const QRect bar = BoxRect(rowpicture::kBar);
    if (rowpicture::hasBar(row)) {
        const QString gap =
            FirstFailure(picture, bar, false, [](int grey) { return grey <= kInk; });
        QVERIFY2(gap.isEmpty(), qPrintable(QStringLiteral("bar broken: ") + gap));
        // The sign stands below the bar, apart from it.
        const QRect between(QPoint(area.left(), bar.bottom() + 1),
                            QPoint(area.right(), rowpicture::kSignBelowBar.y.first - 1));
        QVERIFY2(!AnyInk(picture, between, false), "bar touches the sign");
    } else {
        int inkInBarRows = 0;
        for (int y = bar.top(); y <= bar.bottom(); ++y) {
            for (int x = bar.left(); x <= bar.right(); ++x)
                inkInBarRows += Grey(picture, x, y) <= kInk ? 1 : 0;
        }
        QVERIFY2(
            inkInBarRows < bar.width() * bar.height() / 2,
            qPrintable(QStringLiteral("%1 ink pixels where a bar would be").arg(inkInBarRows)));
    }
}

void TestPictures::rowPicturesShowDifferentSigns()
{
    // Catches one sign drawn for every row: each pair of rows differs plainly.
    constexpr double kPlainlyDifferent = 10;  // mean grey difference over the whole picture
    for (int a = 0; a < rowpicture::kRowCount; ++a) {
        for (int b = a + 1; b < rowpicture::kRowCount; ++b) {
            const double difference = MeanGreyDifference(rowPicture(a), rowPicture(b));
            QVERIFY2(
                difference > kPlainlyDifferent,
                qPrintable(
                    QStringLiteral("rows %1 and %2 differ by %3").arg(a).arg(b).arg(difference)));
        }
    }
}

void TestPictures::runtimePictures_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < rowpicture::kRowCount; ++row)
        QTest::addRow("row %d", row) << row;
}

void TestPictures::runtimePictures()
{
    QFETCH(int, row);
    const QImage builtin = rowPicture(row);
    const QImage normal(RuntimeFile(row, false));
    const QImage chosen(RuntimeFile(row, true));
    QVERIFY(!normal.isNull());
    QVERIFY(!chosen.isNull());

    // The normal file looks like the built-in picture, so a reset restores the grid.
    QCOMPARE(normal.size(), builtin.size());
    for (int y = 0; y < normal.height(); ++y) {
        for (int x = 0; x < normal.width(); ++x) {
            const int distance = ChannelDistance(normal.pixel(x, y), builtin.pixel(x, y));
            QVERIFY2(distance <= kColourTolerance, qPrintable(Where(x, y, distance)));
        }
    }

    // The chosen file is the chosen look of the normal one, and plainly unlike it.
    constexpr double kPlainlyDifferent = 100;  // mean grey difference over the whole picture
    const double difference = MeanGreyDifference(chosen, normal);
    QVERIFY2(difference > kPlainlyDifferent,
             qPrintable(QStringLiteral("chosen differs by only %1").arg(difference)));
    const double fromLook = MeanGreyDifference(chosen, chosenLook(normal));
    QVERIFY2(fromLook < 4, qPrintable(QStringLiteral("chosen look differs by %1").arg(fromLook)));
    // Away from the sign, the ground is the chosen colour.
    QVERIFY2(ChannelDistance(chosen.pixel(0, 0), chosenlook::kGroundColour) <= kColourTolerance,
             qPrintable(QString::number(chosen.pixel(0, 0), 16)));
}

void TestPictures::runtimePicturesAreCopiedBesideThePrograms()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    for (int row = 0; row < rowpicture::kRowCount; ++row) {
        for (bool chosen : {false, true}) {
            QFile source(RuntimeFile(row, chosen));
            QFile copy(bin.filePath(toQString(runtimePictureName(row, chosen))));
            QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
            QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copy.fileName()));
            QVERIFY2(copy.readAll() == source.readAll(), qPrintable(copy.fileName()));
        }
    }
}

void TestPictures::otherScalesPictures_data()
{
    QTest::addColumn<ScaleId>("scale");
    QTest::addColumn<int>("row");
    for (const Scale &scale : kScales) {
        if (scale.id == ScaleId::Minyo)
            continue;
        for (int row = 0; row < rowpicture::kRowCount; ++row) {
            QTest::addRow("%s row %d", qPrintable(toQString(scaleIdName(scale.id))), row)
                << scale.id << row;
        }
    }
}

// Each other scale's twelve files are drawn as the lesson's own are: the
// sign (its sharp or flat included) black on white within its area, the
// strokes as wide, a bar over the upper octave, and the chosen look.
void TestPictures::otherScalesPictures()
{
    QFETCH(ScaleId, scale);
    QFETCH(int, row);
    const QImage normal(RuntimeFile(scale, row, false));
    const QImage chosen(RuntimeFile(scale, row, true));
    QVERIFY2(!normal.isNull(), qPrintable(RuntimeFile(scale, row, false)));
    QVERIFY(!chosen.isNull());
    QCOMPARE(normal.size(), rowpicture::kSize);
    QCOMPARE(chosen.size(), rowpicture::kSize);

    const QRect area = BoxRect(rowpicture::signArea(scale, row));
    const QRect allowed =
        area.adjusted(-kBoxTolerance, -kBoxTolerance, kBoxTolerance, kBoxTolerance);
    for (int y = 0; y < normal.height(); ++y) {
        for (int x = 0; x < normal.width(); ++x) {
            if (!allowed.contains(x, y))
                QVERIFY2(Grey(normal, x, y) >= kPaper, qPrintable(Where(x, y, Grey(normal, x, y))));
        }
    }
    const QRect signBox = BoxRect(rowpicture::signBox(scale, row));
    const QRect ink = InkBounds(normal, signBox);
    QVERIFY2(
        ink.width() >= signBox.width() - 2 * kBoxTolerance ||
            ink.height() >= signBox.height() - 2 * kBoxTolerance,
        qPrintable(
            QStringLiteral("sign ink spans only %1 x %2 px").arg(ink.width()).arg(ink.height())));
    // A sign with its accidental, or of two katakana, is wider than one katakana.
    if (rowpicture::isWideSign(scale, row))
        QVERIFY2(ink.width() > rowpicture::kSignArea.x.length() + 2 * kBoxTolerance,
                 qPrintable(QString::number(ink.width())));
    constexpr double kStrokeTolerance = 0.75;
    const double stroke = StrokeWidth(normal, signBox);
    QVERIFY2(std::abs(stroke - rowpicture::kStrokePx) <= kStrokeTolerance,
             qPrintable(QStringLiteral("strokes %1 px wide").arg(stroke)));

    const QRect bar = BoxRect(rowpicture::barOf(scale, row));
    const QString gap = FirstFailure(normal, bar, false, [](int grey) { return grey <= kInk; });
    QCOMPARE(gap.isEmpty(), rowpicture::hasBar(scale, row));

    // The rows the scale shares with the lesson's own look the same; the
    // others plainly differ from the row they replace.
    const QImage minyo(RuntimeFile(row, false));
    const bool shared = std::u16string_view(rowOf(scale, row).sign) ==
                        std::u16string_view(rowOf(ScaleId::Minyo, row).sign);
    const double fromMinyo = MeanGreyDifference(normal, minyo);
    QVERIFY2(shared ? fromMinyo < 1 : fromMinyo > 10, qPrintable(QString::number(fromMinyo)));

    const double fromLook = MeanGreyDifference(chosen, chosenLook(normal));
    QVERIFY2(fromLook < 4, qPrintable(QStringLiteral("chosen look differs by %1").arg(fromLook)));
    QVERIFY(ChannelDistance(chosen.pixel(0, 0), chosenlook::kGroundColour) <= kColourTolerance);

    // The built-in picture, shown when a file cannot be read, looks like the
    // file; the 2x one is the same drawn at twice the scale.
    const QImage builtin = rowPicture(scale, row);
    QCOMPARE(builtin.size(), rowpicture::kSize);
    QVERIFY2(MeanGreyDifference(builtin, normal) < 1,
             qPrintable(QString::number(MeanGreyDifference(builtin, normal))));
    const QImage builtin2x = rowPicture(scale, row, 2);
    QCOMPARE(builtin2x.size(), rowpicture::kSize * 2);
    QVERIFY2(MeanGreyDifference(builtin2x, builtin) < 4,
             qPrintable(QString::number(MeanGreyDifference(builtin2x, builtin))));

    // Copied beside the programs, as the program reads them.
    for (bool isChosen : {false, true}) {
        QFile source(RuntimeFile(scale, row, isChosen));
        QFile copy(QDir(QCoreApplication::applicationDirPath())
                       .filePath(toQString(runtimePictureName(scale, row, isChosen))));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copy.fileName()));
        QVERIFY(copy.readAll() == source.readAll());
    }
}

void TestPictures::accidentalSignsFitNarrowButtons_data()
{
    QTest::addColumn<ScaleId>("scale");
    QTest::addColumn<int>("row");
    for (const Scale &scale : kScales) {
        for (int row = 0; row < rowpicture::kRowCount; ++row) {
            if (accidentalOf(scale.rows.at(size_t(row))) != Accidental::None) {
                QTest::addRow("%s row %d", qPrintable(toQString(scaleIdName(scale.id))), row)
                    << scale.id << row;
            }
        }
    }
}

// A narrow grid button (33 px) shows the middle of the picture within a
// 2 px edge. A bar over a katakana with its sharp or flat ends clear of that
// edge and of the accidental, and the katakana is not narrowed to less than
// its own height.
void TestPictures::accidentalSignsFitNarrowButtons()
{
    QFETCH(ScaleId, scale);
    QFETCH(int, row);
    constexpr int kButtonWidth = 33;
    constexpr int kEdge = 2;
    const int firstShown = (rowpicture::kSize.width() - kButtonWidth) / 2 + kEdge;
    const int lastShown = firstShown + kButtonWidth - 2 * kEdge - 1;
    const QImage normal(RuntimeFile(scale, row, false));
    QVERIFY(!normal.isNull());
    const QRect area = BoxRect(rowpicture::signArea(scale, row));
    const int accidentalLeft = area.right() + 1 - rowpicture::kAccidentalSize.width();

    if (rowpicture::hasBar(scale, row)) {
        const QRect barRows(firstShown - kEdge, rowpicture::kBar.y.first, kButtonWidth,
                            rowpicture::kBar.y.length());
        const QRect bar = InkBounds(normal, barRows);
        QVERIFY2(bar.left() >= firstShown + 2 && bar.right() < accidentalLeft,
                 qPrintable(QStringLiteral("bar over columns %1 to %2, shown %3 to %4")
                                .arg(bar.left())
                                .arg(bar.right())
                                .arg(firstShown)
                                .arg(lastShown)));
    }
    const QRect signBox = BoxRect(rowpicture::signBox(scale, row));
    const QRect kana = InkBounds(normal, QRect(signBox.left(), signBox.top(),
                                               accidentalLeft - signBox.left(), signBox.height()));
    QVERIFY2(
        kana.width() >= kana.height() * 0.6,
        qPrintable(QStringLiteral("katakana %1 x %2 px").arg(kana.width()).arg(kana.height())));
}

void TestPictures::chosenLookSwapsPaperAndInk()
{
    QImage normal(3, 1, QImage::Format_RGB32);
    normal.setPixel(0, 0, kPaperColour);
    normal.setPixel(1, 0, kInkColour);
    normal.setPixel(2, 0, qRgb(128, 128, 128));
    normal.setDevicePixelRatio(2);

    const QImage chosen = chosenLook(normal);
    QCOMPARE(chosen.size(), normal.size());
    QCOMPARE(chosen.devicePixelRatio(), 2.0);
    QCOMPARE(chosen.format(), QImage::Format_RGB32);
    QCOMPARE(chosen.pixel(0, 0), chosenlook::kGroundColour);
    QCOMPARE(chosen.pixel(1, 0), chosenlook::kSignColour);
    // A half shade lies halfway between ground and sign.
    const QRgb mid = chosen.pixel(2, 0);
    const QRgb g = chosenlook::kGroundColour;
    const QRgb s = chosenlook::kSignColour;
    QVERIFY(std::abs(qRed(mid) - (qRed(g) + qRed(s)) / 2) <= 1);
    QVERIFY(std::abs(qGreen(mid) - (qGreen(g) + qGreen(s)) / 2) <= 1);
    QVERIFY(std::abs(qBlue(mid) - (qBlue(g) + qBlue(s)) / 2) <= 1);

    QVERIFY(chosenLook(QImage()).isNull());
}

void TestPictures::namesAndRowsOutsideTheGrid()
{
    QCOMPARE(toQString(runtimePictureName(0, false)), QStringLiteral("20.jpg"));
    QCOMPARE(toQString(runtimePictureName(5, false)), QStringLiteral("25.jpg"));
    QCOMPARE(toQString(runtimePictureName(0, true)), QStringLiteral("30.jpg"));
    QCOMPARE(toQString(runtimePictureName(5, true)), QStringLiteral("35.jpg"));
    QCOMPARE(toQString(runtimePictureName(-1, false)), QString());
    QCOMPARE(toQString(runtimePictureName(rowpicture::kRowCount, true)), QString());
    QCOMPARE(toQString(runtimePictureName(ScaleId::Ritsu, rowpicture::kRowCount, true)), QString());
    QCOMPARE(toQString(runtimePictureName(ScaleId::Ritsu, 1, true)),
             QStringLiteral("ritsu/31.jpg"));
    QCOMPARE(toQString(runtimePictureName(ScaleId::Minyo, 1, true)), QStringLiteral("31.jpg"));
    QCOMPARE(toQString(rowPictureFileName(ScaleId::Ryukyu, 4, true)),
             QStringLiteral("ryukyu/row4@2x.jpg"));
    QVERIFY(rowPicture(ScaleId::Ryukyu, rowpicture::kRowCount).isNull());
    QVERIFY(rowPicture(-1).isNull());
    QVERIFY(rowPicture(rowpicture::kRowCount, 2).isNull());
}

QTEST_GUILESS_MAIN(TestPictures)
#include "tst_pictures.moc"
