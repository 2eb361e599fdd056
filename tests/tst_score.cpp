// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include <QTest>
#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

#include "builtinpictures.h"
#include "drawscore.h"
#include "qtgeometry.h"
#include "staffcanvas.h"

using namespace onkai;

namespace {

constexpr QSize kStaffSize(1390, 250);  // picture pixels

// Left edges, in window pixels, of grid buttons 0, 6, ..., 78 in the window.
constexpr std::array<int, kSlotCount> kLeftEdges = {184, 216, 456, 488,  696,  768,  800,
                                                    840, 912, 944, 1080, 1112, 1152, 1184};
int LeftEdge(int slot)
{
    return kLeftEdges.at(static_cast<size_t>(slot));
}

// Where the notes must land, in picture pixels, by slot and by row.
constexpr std::array<double, kSlotCount> kStemX = {207.7,  239.6,  471.9,  503.7, 691.8,
                                                   763.4,  795.2,  835.0,  906.5, 938.3,
                                                   1073.5, 1105.3, 1145.1, 1176.9};
constexpr std::array<double, kSlotCount> kHeadX = {197.8,  229.6,  462.0,  493.8, 681.9,
                                                   753.4,  785.3,  825.0,  896.6, 928.4,
                                                   1063.6, 1095.4, 1135.1, 1167.0};
constexpr std::array<double, kRowCount> kHeadY = {108.3, 116.4, 131.6, 140.7, 155.9, 164.0};
constexpr std::array<double, kRowCount> kStemTopY = {52.7, 60.8, 75.9, 85.1, 100.2, 108.3};
constexpr std::array<double, kRowCount> kBeamY = {55.7, 63.8, 79.0, 88.1, 103.3, 111.4};
constexpr std::array<double, kRowCount> kFlagY = {101.3, 109.4, 124.5, 133.7, 148.8, 156.9};
constexpr double kFlagRightOfStem = 2.48;  // flag ellipse centre
constexpr double kFlagHalfWidth = 10.87;
constexpr double kFlagHalfHeight = 43.49;

constexpr int kA4 = 2;  // row
constexpr int kD5 = 0;
constexpr int kD4 = 5;

// A mix of every row over all 14 slots.
constexpr std::array<int, kSlotCount> kFullMelodyRows = {0, 5, 2, 2, 1, 3, 4, 2, 5, 0, 1, 1, 3, 4};

QImage Background(qreal dpr = 1)
{
    QImage image(kStaffSize * dpr, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDevicePixelRatio(dpr);
    return image;
}

// slot -> row pairs; every other slot is left without a pitch.
MelodyModel ModelWith(std::initializer_list<std::pair<int, int>> slotRows)
{
    MelodyModel model;
    for (const auto &[slot, row] : slotRows)
        model.SlotChoice.at(static_cast<size_t>(slot)) = row + 1;
    return model;
}

MelodyModel FullMelody()
{
    MelodyModel model;
    for (int s = 0; s < kSlotCount; ++s)
        model.SlotChoice.at(static_cast<size_t>(s)) =
            kFullMelodyRows.at(static_cast<size_t>(s)) + 1;
    return model;
}

QImage Render(const MelodyModel &model, qreal dpr = 1)
{
    StaffCanvas canvas(Background(dpr));
    DrawScore(model, LeftEdge, canvas);
    return canvas.image();
}

// 0 (white) to 255 (black) at the device pixel under logical point p.
int Darkness(const QImage &image, QPointF p)
{
    const qreal dpr = image.devicePixelRatio();
    const QPoint device(int(std::floor(p.x() * dpr)), int(std::floor(p.y() * dpr)));
    return 255 - qGray(image.pixel(device));
}

// Anti-aliased edges give grey: a probe counts as ink only where a stroke
// covers it well, and as clean only where nothing reaches it at all.
bool Inked(const QImage &image, QPointF p)
{
    return Darkness(image, p) > 155;
}
bool Clean(const QImage &image, QPointF p)
{
    return Darkness(image, p) < 5;
}

QString Where(QPointF p)
{
    return QStringLiteral("at (%1, %2)").arg(p.x()).arg(p.y());
}

#define EXPECT_INK(image, point) QVERIFY2(Inked(image, point), qPrintable("no ink " + Where(point)))
#define EXPECT_CLEAN(image, point) \
    QVERIFY2(Clean(image, point), qPrintable("unexpected ink " + Where(point)))

// Points on the arc a flag of `slot` at `row` must cover.
std::vector<QPointF> FlagPoints(int slot, int row)
{
    const double cx = kStemX.at(static_cast<size_t>(slot)) + kFlagRightOfStem;
    const double cy = kFlagY.at(static_cast<size_t>(row));
    std::vector<QPointF> points;
    for (double t : {0.1, 0.6, 1.1})
        points.emplace_back(cx + kFlagHalfWidth * std::cos(t), cy - kFlagHalfHeight * std::sin(t));
    return points;
}

// Where a sharp or flat with room stands, in picture pixels, worked out from
// the staff's geometry: its right edge 3 px left of its head's ink (21.38 px
// left of the stem), level with its head.
constexpr double kSignRightOfStem = -24.38;
constexpr double kSharpCentreDx = kSignRightOfStem - 16.1 / 2;  // a sharp is a space wide
constexpr double kSharpStrokeDx = 3.54;                         // each stroke from its centre
constexpr double kFlatLeftDx = kSignRightOfStem - 12.88;        // a flat 0.8 of a space

// Head centres of the pitches the other scales add: B4 and B-flat 4 on the
// middle line (124.0), F-sharp 4 in the bottom space (148.2).
constexpr double kHeadYMiddleLine = 124.03;
constexpr double kHeadYBottomSpace = 148.33;

QImage Render(const MelodyModel &model, ScaleId scale, const QImage &background)
{
    StaffCanvas canvas(background);
    DrawScore(model, LeftEdge, canvas, scale);
    return canvas.image();
}

// Checks the accidental of the note on `slot` whose head centre is at
// headY: ink where its strokes run and none where the other kind would have
// ink. Points where `background` already has ink prove nothing and are left
// out; each check must keep at least one point.
QString AccidentalProblem(const QImage &image, const QImage &background, int slot, double headY,
                          Accidental accidental)
{
    const double stem = kStemX.at(static_cast<size_t>(slot));
    const double cx = stem + kSharpCentreDx;
    const double left = cx - kSharpStrokeDx;
    const double right = cx + kSharpStrokeDx;
    const double flat = stem + kFlatLeftDx;
    // Strokes each kind has, and the places it leaves clean: a sharp's two
    // strokes, the left one lower, and its two bars; a flat's stem, reaching
    // higher than a sharp, and its bowl's rim round a clear hole.
    const std::vector<QPointF> sharpInk = {
        {left, headY + 15}, {right, headY - 17}, {cx, headY - 7.8}, {cx, headY + 7.8}};
    const std::vector<QPointF> sharpClean = {
        {cx, headY - 16}, {cx, headY + 17.5}, {right, headY + 21}, {cx - 10.5, headY}};
    const std::vector<QPointF> flatInk = {{flat + 1, headY - 25},
                                          {flat + 1, headY - 6},
                                          {flat + 11.4, headY - 1},
                                          {flat + 5.2, headY + 5}};
    const std::vector<QPointF> flatClean = {{flat + 5.5, headY - 1},
                                            {flat + 11, headY - 14},
                                            {flat + 1, headY - 31},
                                            {flat + 1, headY + 11}};
    const std::vector<QPointF> noneClean = {
        {left, headY - 10}, {right, headY - 10}, {left, headY + 10}, {cx, headY + 7.8}};

    std::vector<QPointF> ink;
    std::vector<QPointF> clean;
    switch (accidental) {
        case Accidental::Sharp:
            ink = sharpInk;
            clean = sharpClean;
            clean.push_back(flatInk.front());
            break;
        case Accidental::Flat:
            ink = flatInk;
            clean = flatClean;
            clean.push_back(sharpInk.at(1));
            break;
        case Accidental::None:
            clean = noneClean;
            break;
    }
    int usable = 0;
    for (const QPointF &p : ink) {
        if (!Clean(background, p))
            continue;
        ++usable;
        if (!Inked(image, p))
            return "no ink " + Where(p);
    }
    for (const QPointF &p : clean) {
        if (!Clean(background, p))
            continue;
        ++usable;
        if (!Clean(image, p))
            return "unexpected ink " + Where(p);
    }
    if (usable < 3)
        return QStringLiteral("only %1 probes fall on paper").arg(usable);
    return {};
}

}  // namespace

Q_DECLARE_METATYPE(onkai::ScaleId)
Q_DECLARE_METATYPE(onkai::Accidental)

class TestScore : public QObject {
    Q_OBJECT

private slots:
    void canvasStartState();
    void ellipseGeometry_data();
    void ellipseGeometry();
    void arcRunsCounterClockwise_data();
    void arcRunsCounterClockwise();
    void canvasReportsChanges();

    void emptyModelLeavesBackground();
    void lonelyEighthGetsFlag();
    void beamBetweenD5AndD4();
    void levelBeamForEqualRows_data();
    void levelBeamForEqualRows();
    void flagOwnership_data();
    void flagOwnership();
    void notePositions_data();
    void notePositions();
    void redrawIsRepeatable();
    void clearRestoresBackground();
    void highDpiKeepsLogicalPlaces();

    void scaleRowsOnTheirLinesAndSpaces_data();
    void scaleRowsOnTheirLinesAndSpaces();
    void accidentalsBeforeTheirHeads_data();
    void accidentalsBeforeTheirHeads();
    void eachScaleOnTheStaffPicture_data();
    void eachScaleOnTheStaffPicture();
};

void TestScore::canvasStartState()
{
    const QImage background = Background();
    StaffCanvas canvas(background);
    QCOMPARE(canvas.drawWidth(), 3);
    QCOMPARE(canvas.fillColor(), QColor(Qt::white));
    QCOMPARE(canvas.fillStyle(), FillStyle::Transparent);
    QCOMPARE(canvas.image(), background);

    canvas.setDrawWidth(8);
    canvas.setFillStyle(FillStyle::Solid);
    canvas.setFillColor(Rgba{0, 0, 0, 255});
    canvas.clear();
    QCOMPARE(canvas.drawWidth(), 8);
    QCOMPARE(canvas.fillStyle(), FillStyle::Solid);
    QCOMPARE(canvas.fillColor(), QColor(Qt::black));
}

// A circle of staff units centred on staff (400, 100), which is picture
// (496.998, 101.250), drawn with pen 3.
void TestScore::ellipseGeometry_data()
{
    QTest::addColumn<float>("radius");
    QTest::addColumn<float>("aspect");
    QTest::addColumn<bool>("solid");
    QTest::addColumn<double>("halfWidth");  // picture pixels
    QTest::addColumn<double>("halfHeight");

    // The radius always takes the x scale, so aspect 1 is round in pixels.
    QTest::newRow("aspect 1, outline only") << 20.0f << 1.0f << false << 24.85 << 24.85;
    QTest::newRow("aspect 0.5, radius across") << 20.0f << 0.5f << false << 24.85 << 12.42;
    QTest::newRow("aspect 2, radius down") << 20.0f << 2.0f << false << 12.42 << 24.85;
    QTest::newRow("note head, filled") << 8.0f << 0.7f << true << 9.94 << 6.96;
}

void TestScore::ellipseGeometry()
{
    QFETCH(float, radius);
    QFETCH(float, aspect);
    QFETCH(bool, solid);
    QFETCH(double, halfWidth);
    QFETCH(double, halfHeight);

    StaffCanvas canvas(Background());
    if (solid) {
        canvas.setFillStyle(FillStyle::Solid);
        canvas.setFillColor(Rgba{0, 0, 0, 255});
    }
    canvas.circle(400, 100, radius, Rgba{0, 0, 0, 255}, aspect);
    const QImage &image = canvas.image();
    const QPointF c(496.998, 101.250);

    for (int side : {-1, 1}) {
        EXPECT_INK(image, c + QPointF(side * halfWidth, 0));
        EXPECT_INK(image, c + QPointF(0, side * halfHeight));
        EXPECT_CLEAN(image, c + QPointF(side * (halfWidth + 3.5), 0));
        EXPECT_CLEAN(image, c + QPointF(0, side * (halfHeight + 3.5)));
    }
    if (solid)
        EXPECT_INK(image, c);
    else
        EXPECT_CLEAN(image, c);
}

// A circle of 20 units (24.85 px) on staff (400, 100); probes on it at
// 45, 135, 225 and 315 degrees, counter-clockwise from the right.
void TestScore::arcRunsCounterClockwise_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<float>("end");
    QTest::addColumn<QList<bool>>("inked");

    constexpr float quarter = std::numbers::pi_v<float> / 2;
    QTest::newRow("0 to a quarter: upper right")
        << 0.0f << quarter << QList<bool>{true, false, false, false};
    QTest::newRow("a quarter to 0 wraps round")
        << quarter << 0.0f << QList<bool>{false, true, true, true};
    QTest::newRow("half to full: lower half")
        << 2 * quarter << 4 * quarter << QList<bool>{false, false, true, true};
    QTest::newRow("negative start: lower right")
        << -quarter << 0.0f << QList<bool>{false, false, false, true};
}

void TestScore::arcRunsCounterClockwise()
{
    QFETCH(float, start);
    QFETCH(float, end);
    QFETCH(QList<bool>, inked);

    StaffCanvas canvas(Background());
    canvas.setFillStyle(FillStyle::Solid);
    canvas.setFillColor(Rgba{0, 0, 0, 255});
    canvas.arc(400, 100, 20, Rgba{0, 0, 0, 255}, start, end, 1);
    const QImage &image = canvas.image();
    const QPointF c(496.998, 101.250);

    EXPECT_CLEAN(image, c);  // an arc is never filled
    for (int i = 0; i < 4; ++i) {
        const double angle = (45 + 90 * i) * std::numbers::pi / 180;
        const QPointF p = c + QPointF(24.85 * std::cos(angle), -24.85 * std::sin(angle));
        if (inked.at(i))
            EXPECT_INK(image, p);
        else
            EXPECT_CLEAN(image, p);
    }
}

void TestScore::canvasReportsChanges()
{
    StaffCanvas canvas(Background());
    int calls = 0;
    bool lastShowedHead = false;
    const QPointF head(kHeadX[3], kHeadY[kA4]);
    canvas.setChangedHandler([&] {
        ++calls;
        lastShowedHead = Inked(canvas.image(), head);
    });

    DrawScore(ModelWith({{3, kA4}}), LeftEdge, canvas);
    QVERIFY(calls > 0);
    QVERIFY(lastShowedHead);

    const int before = calls;
    canvas.clear();
    QVERIFY(calls > before);
    QVERIFY(!lastShowedHead);
}

// D5 and D4 beamed in bar 1, a lone A4 in bar 2, the quarter slot 4, a lone
// first slot of a pair (5), the quarter slot 7, and an A4 pair in bar 4.
void TestScore::emptyModelLeavesBackground()
{
    const QImage background = Background();
    StaffCanvas canvas(background);
    DrawScore(MelodyModel{}, LeftEdge, canvas);
    QCOMPARE(canvas.image(), background);

    // Taking back the last choice: the drawing of the earlier call goes.
    DrawScore(ModelWith({{3, kA4}}), LeftEdge, canvas);
    QVERIFY(canvas.image() != background);
    DrawScore(MelodyModel{}, LeftEdge, canvas);
    QCOMPARE(canvas.image(), background);
}

void TestScore::lonelyEighthGetsFlag()
{
    const QImage image = Render(ModelWith({{3, kA4}}));

    EXPECT_INK(image, QPointF(493.8, 131.6));  // head centre
    for (double y : {77.0, 100.0, 128.0})
        EXPECT_INK(image, QPointF(503.7, y));
    EXPECT_CLEAN(image, QPointF(503.7, 71.5));  // above the stem's round cap

    EXPECT_INK(image, QPointF(517.1, 124.5));  // where the flag starts
    for (const QPointF &p : FlagPoints(3, kA4))
        EXPECT_INK(image, p);
    EXPECT_INK(image, QPointF(506.2 + 1.0, 81.1 + 1.5));  // just short of the top

    // It curves up and to the right of the stem, not down and not round.
    for (double y = 84.5; y <= 114.5; y += 5)
        EXPECT_CLEAN(image, QPointF(498.5, y));
    EXPECT_CLEAN(image, QPointF(513.9, 155.3));  // where a clockwise arc would go
    EXPECT_CLEAN(image, QPointF(522.0, 110.0));
}

void TestScore::beamBetweenD5AndD4()
{
    const QImage image = Render(ModelWith({{0, kD5}, {1, kD4}}));
    const QPointF from(210.2, 55.7);
    const QPointF to(237.1, 111.4);
    const QPointF along = to - from;
    const double length = std::hypot(along.x(), along.y());
    const QPointF normal(along.y() / length, -along.x() / length);

    for (double f : {0.15, 0.5, 0.85})
        EXPECT_INK(image, from + f * along);
    const QPointF middle = from + 0.5 * along;
    for (int side : {-1, 1}) {
        EXPECT_INK(image, middle + side * 2.5 * normal);  // pen 8
        EXPECT_CLEAN(image, middle + side * 7.0 * normal);
    }

    // Anti-aliased: across the sloping beam some pixels are only partly covered.
    int grey = 0;
    for (int x = 212; x < 236; ++x) {
        const int d = Darkness(image, QPointF(x, middle.y()));
        grey += d > 20 && d < 235;
    }
    QVERIFY(grey > 0);

    EXPECT_CLEAN(image, QPointF(221.1, 101.3));  // slot 0's flag would start here
    for (const QPointF &p : FlagPoints(1, kD4))
        EXPECT_CLEAN(image, p);
}

void TestScore::levelBeamForEqualRows_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < kRowCount; ++row)
        QTest::addRow("row %d", row) << row;
}

// The pair of slots 10 and 11, beamed from x 1076.0 to 1102.8.
void TestScore::levelBeamForEqualRows()
{
    QFETCH(int, row);
    const QImage image = Render(ModelWith({{10, row}, {11, row}}));
    const double y = kBeamY.at(static_cast<size_t>(row));
    for (double x = 1078.0; x <= 1101.0; x += 1.5) {
        EXPECT_INK(image, QPointF(x, y - 2.5));
        EXPECT_INK(image, QPointF(x, y + 2.5));
        EXPECT_CLEAN(image, QPointF(x, y - 6.5));
        EXPECT_CLEAN(image, QPointF(x, y + 6.5));
    }
}

void TestScore::flagOwnership_data()
{
    QTest::addColumn<QList<int>>("chosen");  // all at A4
    QTest::addColumn<QList<int>>("flagged");
    QTest::addColumn<QList<int>>("unflagged");

    QTest::newRow("slot 8 alone") << QList<int>{8} << QList<int>{8} << QList<int>{9};
    QTest::newRow("slot 9 alone") << QList<int>{9} << QList<int>{9} << QList<int>{8};
    QTest::newRow("slot 4 alone, a quarter") << QList<int>{4} << QList<int>{} << QList<int>{4};
    QTest::newRow("slot 7 alone, a quarter") << QList<int>{7} << QList<int>{} << QList<int>{7};
    QTest::newRow("slots 4 and 5") << QList<int>{4, 5} << QList<int>{5} << QList<int>{4};
    QTest::newRow("slots 7 and 8") << QList<int>{7, 8} << QList<int>{8} << QList<int>{7};
    QTest::newRow("slots 5 and 6, beamed") << QList<int>{5, 6} << QList<int>{} << QList<int>{5, 6};
}

void TestScore::flagOwnership()
{
    QFETCH(QList<int>, chosen);
    QFETCH(QList<int>, flagged);
    QFETCH(QList<int>, unflagged);

    MelodyModel model;
    for (int slot : chosen)
        model.SlotChoice.at(static_cast<size_t>(slot)) = kA4 + 1;
    const QImage image = Render(model);

    for (int slot : chosen)
        EXPECT_INK(image, QPointF(kHeadX.at(static_cast<size_t>(slot)), kHeadY[kA4]));
    for (int slot : flagged) {
        for (const QPointF &p : FlagPoints(slot, kA4))
            EXPECT_INK(image, p);
    }
    for (int slot : unflagged) {
        for (const QPointF &p : FlagPoints(slot, kA4))
            EXPECT_CLEAN(image, p);
    }
}

void TestScore::notePositions_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("row");
    for (int slot = 0; slot < kSlotCount; ++slot) {
        for (int row = 0; row < kRowCount; ++row)
            QTest::addRow("slot %d row %d", slot, row) << slot << row;
    }
}

// One slot chosen at a time: its stem and head, by the anchors and heights.
void TestScore::notePositions()
{
    QFETCH(int, slot);
    QFETCH(int, row);
    const QImage image = Render(ModelWith({{slot, row}}));
    const double stemX = kStemX.at(static_cast<size_t>(slot));
    const double headX = kHeadX.at(static_cast<size_t>(slot));
    const double headY = kHeadY.at(static_cast<size_t>(row));
    const double top = kStemTopY.at(static_cast<size_t>(row));
    const double middle = (top + headY) / 2;

    EXPECT_INK(image, QPointF(stemX, top + 1));
    EXPECT_INK(image, QPointF(stemX, middle));
    EXPECT_CLEAN(image, QPointF(stemX, top - 3.5));
    EXPECT_CLEAN(image, QPointF(stemX - 3.5, middle));
    EXPECT_CLEAN(image, QPointF(stemX + 3.5, middle));

    EXPECT_INK(image, QPointF(headX, headY));
    EXPECT_INK(image, QPointF(headX - 7, headY));
    EXPECT_INK(image, QPointF(headX, headY + 5.5));
    EXPECT_CLEAN(image, QPointF(headX - 13.5, headY));
    EXPECT_CLEAN(image, QPointF(headX, headY + 10));
    EXPECT_CLEAN(image, QPointF(headX, headY - 10));
}

void TestScore::redrawIsRepeatable()
{
    const MelodyModel model = FullMelody();
    StaffCanvas canvas(Background());
    DrawScore(model, LeftEdge, canvas);
    const QImage first = canvas.image();
    QVERIFY(first != canvas.background());
    DrawScore(model, LeftEdge, canvas);
    QCOMPARE(canvas.image(), first);

    // The pen left at 8 or 5 by the earlier calls does not show either.
    QCOMPARE(Render(model), first);
}

void TestScore::clearRestoresBackground()
{
    const QImage background = Background();
    StaffCanvas canvas(background);
    DrawScore(FullMelody(), LeftEdge, canvas);
    QVERIFY(canvas.image() != background);
    canvas.clear();
    QCOMPARE(canvas.image(), background);
}

void TestScore::highDpiKeepsLogicalPlaces()
{
    const MelodyModel model = ModelWith({{0, kD5}, {1, kD4}, {3, kA4}});
    const QImage image = Render(model, 2);
    QCOMPARE(image.devicePixelRatio(), 2.0);
    QCOMPARE(image.deviceIndependentSize(), QSizeF(kStaffSize));

    const std::vector<QPointF> inked = {
        {493.8, 131.6},  {503.7, 100.0}, {517.1, 124.5},  // slot 3 head, stem, flag
        {223.65, 83.55}, {207.7, 80.0},  {197.8, 108.3}, {229.6, 164.0},
    };
    const std::vector<QPointF> clean = {
        {503.7, 71.5}, {498.5, 100.0}, {513.9, 155.3}, {221.1, 101.3}, {480.5, 131.6},
    };
    for (const QPointF &p : inked)
        EXPECT_INK(image, p);
    for (const QPointF &p : clean)
        EXPECT_CLEAN(image, p);
    for (const QPointF &p : FlagPoints(3, kA4))
        EXPECT_INK(image, p);
}

// The rows the other scales change, on slot 3, where its head must sit.
void TestScore::scaleRowsOnTheirLinesAndSpaces_data()
{
    QTest::addColumn<ScaleId>("scale");
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("headY");

    QTest::newRow("miyakobushi B-flat 4, middle line")
        << ScaleId::Miyakobushi << 1 << kHeadYMiddleLine;
    QTest::newRow("miyakobushi E-flat 4, bottom line") << ScaleId::Miyakobushi << 4 << kHeadY[4];
    QTest::newRow("ritsu B4, middle line") << ScaleId::Ritsu << 1 << kHeadYMiddleLine;
    QTest::newRow("ritsu E4, bottom line") << ScaleId::Ritsu << 4 << kHeadY[4];
    QTest::newRow("ryukyu C-sharp 5, space") << ScaleId::Ryukyu << 1 << kHeadY[1];
    QTest::newRow("ryukyu F-sharp 4, bottom space") << ScaleId::Ryukyu << 4 << kHeadYBottomSpace;
}

void TestScore::scaleRowsOnTheirLinesAndSpaces()
{
    QFETCH(ScaleId, scale);
    QFETCH(int, row);
    QFETCH(double, headY);

    const QImage image = Render(ModelWith({{3, row}}), scale, Background());
    const double headX = kHeadX[3];
    EXPECT_INK(image, QPointF(headX, headY));
    EXPECT_INK(image, QPointF(headX, headY + 5.5));
    EXPECT_INK(image, QPointF(headX, headY - 5.5));
    EXPECT_CLEAN(image, QPointF(headX, headY + 10));
    EXPECT_CLEAN(image, QPointF(headX, headY - 10));
    // The stem is as long as ever: 55.7 px up from the head centre.
    EXPECT_INK(image, QPointF(kStemX[3], headY - 54.7));
    EXPECT_CLEAN(image, QPointF(kStemX[3], headY - 59.2));
}

void TestScore::accidentalsBeforeTheirHeads_data()
{
    QTest::addColumn<ScaleId>("scale");
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("headY");
    QTest::addColumn<Accidental>("accidental");

    QTest::newRow("minyo C5: none") << ScaleId::Minyo << 1 << kHeadY[1] << Accidental::None;
    QTest::newRow("minyo E4: none") << ScaleId::Minyo << 4 << kHeadY[4] << Accidental::None;
    QTest::newRow("miyakobushi B-flat 4")
        << ScaleId::Miyakobushi << 1 << kHeadYMiddleLine << Accidental::Flat;
    QTest::newRow("miyakobushi E-flat 4")
        << ScaleId::Miyakobushi << 4 << kHeadY[4] << Accidental::Flat;
    QTest::newRow("ritsu B4: none") << ScaleId::Ritsu << 1 << kHeadYMiddleLine << Accidental::None;
    QTest::newRow("ryukyu C-sharp 5") << ScaleId::Ryukyu << 1 << kHeadY[1] << Accidental::Sharp;
    QTest::newRow("ryukyu F-sharp 4")
        << ScaleId::Ryukyu << 4 << kHeadYBottomSpace << Accidental::Sharp;
    QTest::newRow("ryukyu D5: none") << ScaleId::Ryukyu << 0 << kHeadY[0] << Accidental::None;
}

void TestScore::accidentalsBeforeTheirHeads()
{
    QFETCH(ScaleId, scale);
    QFETCH(int, row);
    QFETCH(double, headY);
    QFETCH(Accidental, accidental);

    // A lone note on a slot of each kind of place: the second of a pair,
    // close behind the first one's stem, a quarter, and the last slot.
    const QImage background = Background();
    for (int slot : {1, 4, 13}) {
        const QImage image = Render(ModelWith({{slot, row}}), scale, background);
        const QString problem = AccidentalProblem(image, background, slot, headY, accidental);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("slot %1: ").arg(slot) + problem));
    }
}

// Each scale's melody on the real staff picture, kept as a PNG in the test's
// build folder for looking at; every sharp and flat on it is there, and no
// sign where its row has none.
void TestScore::eachScaleOnTheStaffPicture_data()
{
    QTest::addColumn<ScaleId>("scale");
    for (const Scale &scale : kScales)
        QTest::newRow(qPrintable(toQString(scaleIdName(scale.id)))) << scale.id;
}

void TestScore::eachScaleOnTheStaffPicture()
{
    QFETCH(ScaleId, scale);
    const QImage background = staffPicture();
    QVERIFY(!background.isNull());
    // Rows 1 and 4 on slots of every kind, beamed pairs and lone ones.
    const std::array<int, kSlotCount> rows = {1, 4, 4, 1, 1, 4, 0, 4, 1, 2, 4, 1, 3, 5};
    MelodyModel model;
    for (int s = 0; s < kSlotCount; ++s)
        model.SlotChoice.at(size_t(s)) = rows.at(size_t(s)) + 1;
    const QImage image = Render(model, scale, background);

    const QString name = QStringLiteral("staff-%1.png").arg(toQString(scaleIdName(scale)));
    QVERIFY(image.save(QStringLiteral(QT_TESTCASE_BUILDDIR "/") + name));

    const double headYOfRow1 =
        scale == ScaleId::Miyakobushi || scale == ScaleId::Ritsu ? kHeadYMiddleLine : kHeadY[1];
    const double headYOfRow4 = scale == ScaleId::Ryukyu ? kHeadYBottomSpace : kHeadY[4];
    const auto headYOf = [&](int row) {
        return row == 1 ? headYOfRow1 : row == 4 ? headYOfRow4 : kHeadY.at(size_t(row));
    };
    // Where a neighbour's sign may be made smaller or moved out past the
    // neighbour's stem, it is sought at its head's height over that whole
    // stretch, away from the other notes' stems and heads.
    constexpr double kReach = 16.1 + 26;
    for (int s = 0; s < kSlotCount; ++s) {
        const int row = rows.at(size_t(s));
        if (row != 1 && row != 4)
            continue;
        const double stem = kStemX.at(size_t(s));
        const double headY = headYOf(row);
        int signInk = 0;
        for (double x = stem + kSignRightOfStem - kReach; x <= stem - 22.5; x += 0.5) {
            for (double y = headY - 3; y <= headY + 3; y += 0.5) {
                bool nearOther = false;
                for (int o = 0; o < kSlotCount; ++o) {
                    const double otherStem = kStemX.at(size_t(o));
                    nearOther = nearOther || (o != s && std::abs(x - otherStem) < 3) ||
                                (o != s && std::abs(x - (otherStem - 9.94)) < 13 &&
                                 std::abs(y - headYOf(rows.at(size_t(o)))) < 10);
                }
                const QPointF p(x, y);
                if (!nearOther && Clean(background, p) && Inked(image, p))
                    ++signInk;
            }
        }
        const Accidental accidental = accidentalOf(rowOf(scale, row));
        if (accidental == Accidental::None)
            QVERIFY2(signInk == 0, qPrintable(QStringLiteral("slot %1: a sign drawn").arg(s)));
        else
            QVERIFY2(signInk >= 6, qPrintable(QStringLiteral("slot %1: no sign").arg(s)));
    }
}

QTEST_MAIN(TestScore)
#include "tst_score.moc"
