// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The core's staff ink against the outlines Qt makes itself: the signs' pen
// strokes joined by Qt's path unions (tools/staffshapes), placed by
// QTransform, and the lines as QPainterPath rectangles. The core's plain
// segments must give the same points to the last bit and fill the same
// pixels, so that the staff picture stays what it was.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <QTransform>

#include <vector>

#include "lessonsheet.h"
#include "musicshapes.h"
#include "picturetables.h"
#include "staffdrawing.h"

using namespace onkai;

namespace {

QRectF area(const PixelBox &box)
{
    return QRectF(box.x.first, box.y.first, box.x.length(), box.y.length());
}

// Spans name their last pixel column inclusively, so the rectangle ends at last + 1: columns 3 to
// 5 cover x from 3 to 6.
QPainterPath rectPath(PixelSpan columns, double top, double bottom)
{
    QPainterPath path;
    path.addRect(QRectF(QPointF(columns.first, top), QPointF(columns.last + 1, bottom)));
    return path;
}

// Maps the outline's bounding rectangle exactly onto the box. QTransform applies the call made
// last to the points first, so read the steps upwards: move the outline's corner to the origin,
// scale it to the box's size, then move it to the box. The outline must have some width and
// height, since both are divisors.
QPainterPath qtFitted(const QPainterPath &outline, const QRectF &box)
{
    const QRectF from = outline.boundingRect();
    QTransform fit;
    fit.translate(box.left(), box.top());
    fit.scale(box.width() / from.width(), box.height() / from.height());
    fit.translate(-from.left(), -from.top());
    return fit.map(outline);
}

// The designed staff's ink as Qt alone makes it, in the core's order.
std::vector<QPainterPath> qtInk()
{
    using namespace staffpicture;
    const double halfLine = kLineThickness / 2;
    // Half a line's thickness beyond the outer centres, so that the bars end flush with the outer
    // edges of the first and last staff lines.
    const double staffTop = kLineCentresY.front() - halfLine;
    const double staffBottom = kLineCentresY.back() + halfLine;
    const PixelSpan staffColumns{kLinesFirstX, kFinalThickLine.last};
    // The + 1 counts the last row as covered, and dividing by 2.0 keeps a half: rows 10 to 12 span
    // 10 to 13, with their centre at 11.5.
    const double headCentreY = (kNoteHeadRows.first + kNoteHeadRows.last + 1) / 2.0;
    // The order matters: the outlines are compared with the core's index by index, so an element
    // added here must stand where staffPictureInk() has it.
    std::vector<QPainterPath> ink;
    for (double centre : kLineCentresY)
        ink.push_back(rectPath(staffColumns, centre - halfLine, centre + halfLine));
    for (PixelSpan bar : kBarLines)
        ink.push_back(rectPath(bar, staffTop, staffBottom));
    ink.push_back(rectPath(kFinalThinLine, staffTop, staffBottom));
    ink.push_back(rectPath(kFinalThickLine, staffTop, staffBottom));
    ink.push_back(qtFitted(trebleClefOutline(), area(kTrebleClef)));
    const PixelBox upper{kTimeSignature.x, {kTimeSignature.y.first, kTimeSignatureUpperLastY}};
    const PixelBox lower{kTimeSignature.x, {kTimeSignatureLowerFirstY, kTimeSignature.y.last}};
    ink.push_back(qtFitted(digitFourOutline(), area(upper)));
    ink.push_back(qtFitted(digitFourOutline(), area(lower)));
    for (const PrintedNote &note : kPrintedNotes) {
        ink.push_back(qtFitted(noteHeadOutline(), area({note.head, kNoteHeadRows})));
        // The stem runs down to the middle of the head and stays a path of its own, not united
        // with it.
        ink.push_back(rectPath(note.stem, kStemTopY, headCentreY));
    }
    for (PixelSpan rest : kQuarterRests)
        ink.push_back(qtFitted(quarterRestOutline(), area({rest, kQuarterRestRows})));
    return ink;
}

// Fills each path separately and in order, so antialiased edges that overlap blend one after the
// other, as they would not in a single joined path.
QImage filled(const std::vector<QPainterPath> &ink, double scale, bool antialiased)
{
    QImage image(QSize(qRound(staffpicture::kSize.width() * scale),
                       qRound(staffpicture::kSize.height() * scale)),
                 QImage::Format_RGB32);
    // A new QImage has undefined pixels; without this fill the comparison of two images would mean
    // nothing.
    image.fill(kPaperColour);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    painter.scale(scale, scale);
    for (const QPainterPath &path : ink)
        painter.fillPath(path, QColor(kInkColour));
    painter.end();
    return image;
}

}  // namespace

class TestStaffInk : public QObject {
    Q_OBJECT

private slots:
    void sameOutlinesAsQt();
    void samePixelsAsQt_data();
    void samePixelsAsQt();
};

void TestStaffInk::sameOutlinesAsQt()
{
    const std::vector<QPainterPath> qt = qtInk();
    const std::vector<QPainterPath> core = staffPictureInk();
    // Checked first because a failure leaves the test here, which keeps core[i] below within
    // range; the element counts guard elementAt() in the same way.
    QCOMPARE(core.size(), qt.size());
    for (std::size_t i = 0; i < qt.size(); ++i) {
        const QByteArray which = "outline " + QByteArray::number(qsizetype(i)) +
                                 " (a changed sign needs the staffshapes target run)";
        QVERIFY2(core[i].fillRule() == qt[i].fillRule(), which.constData());
        QVERIFY2(core[i].elementCount() == qt[i].elementCount(), which.constData());
        for (int e = 0; e < qt[i].elementCount(); ++e) {
            const QPainterPath::Element want = qt[i].elementAt(e);
            const QPainterPath::Element got = core[i].elementAt(e);
            // Compared number by number with ==, because the comparison operators of QPainterPath
            // and QPointF allow a small tolerance.
            QVERIFY2(got.type == want.type && got.x == want.x && got.y == want.y,
                     (which + ", element " + QByteArray::number(e)).constData());
        }
    }
}

void TestStaffInk::samePixelsAsQt_data()
{
    // Values streamed into a row must have exactly the column's type, hence 1.0 and not 1 below.
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("antialiased");
    QTest::newRow("1x") << 1.0 << true;
    QTest::newRow("2x") << 2.0 << true;
    constexpr double kMmPerInch = 25.4;
    // Pixels per staff unit: millimetres per unit times 300 / 25.4, about 11.8 pixels per
    // millimetre.
    QTest::newRow("sheet at 300 dpi") << sheet::kStaffMmPerPx * 300 / kMmPerInch << true;
    // Without antialiasing a pixel is either ink or paper, so this row tests which pixels an edge
    // takes in rather than their shades.
    QTest::newRow("1x, aliased") << 1.0 << false;
}

void TestStaffInk::samePixelsAsQt()
{
    QFETCH(double, scale);
    QFETCH(bool, antialiased);
    // Both images come from the same painting code and settings, so a difference can come only
    // from the paths. Two blank images would be equal too, which is why one is also compared with
    // an empty drawing.
    const QImage qt = filled(qtInk(), scale, antialiased);
    const QImage core = filled(staffPictureInk(), scale, antialiased);
    QCOMPARE(core, qt);
    // Both drew the staff: its ink is there at all.
    QVERIFY(qt != filled({}, scale, antialiased));
}

// Filling paths on a QImage needs no window system, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestStaffInk)
#include "tst_staffink.moc"
