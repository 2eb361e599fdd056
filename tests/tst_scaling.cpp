// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The window's content scaled with the window: proportions kept, letterboxed,
// clicks landing on the control under the pointer, the staff drawn in design
// coordinates and shown at the scaled size's resolution.
#include "builtinpictures.h"
#include "facebutton.h"
#include "fixedcolumn.h"
#include "formcontrols.h"
#include "formfixture.h"
#include "formscaler.h"
#include "layout.h"
#include "picturebox.h"
#include "qtgeometry.h"
#include "staffcanvas.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

using namespace onkai;
using namespace onkai::test;

namespace {

QList<QWidget *> Children(QWidget *form)
{
    QList<QWidget *> result;
    for (QWidget *child : form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        result.append(child);
    return result;
}

// The centre of a design rectangle in the scaled window.
QPoint ScaledCentre(const FormScaler &scaler, const QRect &design)
{
    return scaler.map(design).center();
}

}  // namespace

class TestScaling : public QObject {
    Q_OBJECT

private slots:
    void designSizeIsTheDesign();
    void scaledKeepsProportionsAndLetterboxes_data();
    void scaledKeepsProportionsAndLetterboxes();
    void clicksLandOnTheButtonUnderThePointer();
    void staffDrawsInDesignUnitsAndShowsSharp_data();
    void staffDrawsInDesignUnitsAndShowsSharp();
    void enlargedPicturesComeFromTheDoubleSize();
    void laterControlsScaleToo();
    void backToDesignSizeRestoresEverything();
};

void TestScaling::designSizeIsTheDesign()
{
    FormFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QVERIFY(FormScaler::of(&f.window));
    QCOMPARE(f.window.geometry(), toQRect(layout::kClientArea));
    QCOMPARE(FormScaler::of(&f.window)->scale(), 1.0);
    QCOMPARE(Command4(f.window, 83)->geometry(), QRect(1184, 816, 33, 41));
    QCOMPARE(Label1(f.window)->font().pixelSize(), 64);
    QCOMPARE(Command4(f.window, 0)->contentScale(), 1.0);

    // Pixel for pixel the window that --plain shows, which scales nothing,
    // but for the added controls, which stand in the free area alone.
    FormFixture plain(FormFixture::DefaultPictureDir(), 1, {}, true);
    plain.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain.window));
    const auto withoutFreeArea = [](QImage image) {
        QPainter(&image).fillRect(toQRect(layout::kExtrasArea), toQColor(layout::kBackColour));
        return image;
    };
    const QImage designed = plain.window.grab().toImage();
    QCOMPARE(withoutFreeArea(designed), designed);
    QCOMPARE(withoutFreeArea(f.window.grab().toImage()), designed);
}

void TestScaling::scaledKeepsProportionsAndLetterboxes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("scale");
    QTest::newRow("1024 wide: bars above and below") << QSize(1024, 700) << 1024.0 / 1424;
    QTest::newRow("729 high: bars left and right") << QSize(1300, 729) << 729.0 / 921;
    QTest::newRow("enlarged") << QSize(2136, 1400) << 1.5;
}

void TestScaling::scaledKeepsProportionsAndLetterboxes()
{
    QFETCH(QSize, size);
    QFETCH(double, scale);
    FormFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.resize(size);
    const FormScaler &scaler = *FormScaler::of(&f.window);
    QCOMPARE(scaler.scale(), scale);
    // The scaled design is centred: equal margins on the free axis.
    const QRectF content(scaler.offset(), QSizeF(1424, 921) * scale);
    QVERIFY(qAbs(content.left() - (size.width() - content.right())) < 1e-6);
    QVERIFY(qAbs(content.top() - (size.height() - content.bottom())) < 1e-6);

    for (QWidget *child : Children(&f.window)) {
        const QRect design = scaler.designGeometry(child);
        const QRect seen = child->geometry();
        QVERIFY2(content.adjusted(-1, -1, 1, 1).contains(seen), qPrintable(child->objectName()));
        if (qobject_cast<QLabel *>(child)) {
            // A label holds its text whole: at least its scaled place.
            QVERIFY(seen.width() >= qRound(design.width() * scale) - 1);
            QVERIFY(seen.width() >= child->sizeHint().width());
            continue;
        }
        QVERIFY2(qAbs(seen.left() - (scaler.offset().x() + design.left() * scale)) <= 0.5 &&
                     qAbs(seen.width() - design.width() * scale) <= 1.0 &&
                     qAbs(seen.height() - design.height() * scale) <= 1.0,
                 qPrintable(child->objectName()));
    }
    QCOMPARE(Label1(f.window)->font().pixelSize(), qRound(64 * scale));
    QCOMPARE(Command1(f.window)->font().pixelSize(), qRound(16 * scale));
    QCOMPARE(Text1(f.window, 0)->font().pixelSize(), qRound(29 * scale));
    QCOMPARE(Command4(f.window, 0)->contentScale(), scale);

    // The margins show the back colour; the content stays in its colours.
    const QImage shown = f.window.grab().toImage();
    QCOMPARE(QColor(shown.pixel(1, 1)), toQColor(layout::kBackColour));
    QCOMPARE(QColor(shown.pixel(size.width() - 2, size.height() - 2)),
             toQColor(layout::kBackColour));
    const QRect corner(toQRect(layout::kCommand5.geometry).topLeft() + QPoint(6, 6), QSize(2, 2));
    QCOMPARE(QColor(shown.pixel(ScaledCentre(scaler, corner))), toQColor(layout::kCommand5.face));
}

void TestScaling::clicksLandOnTheButtonUnderThePointer()
{
    FormFixture f;
    f.window.Load();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.resize(1024, 662);
    const FormScaler &scaler = *FormScaler::of(&f.window);
    // Clicked through the window, not the button, so the hit test decides.
    for (int index : {0, 20, 83, 29}) {
        const QRect design(layout::kSlotX[size_t(slotOfIndex(index))],
                           layout::kRowY[size_t(rowOfIndex(index))],
                           layout::kSlotWidth[size_t(slotOfIndex(index))], layout::kRowHeight);
        QTest::mouseClick(f.window.windowHandle(), Qt::LeftButton, {},
                          ScaledCentre(scaler, design));
        QTRY_COMPARE(f.window.model().ButtonOn[size_t(index)], 1);
    }
    QCOMPARE(f.window.model().SlotChoice[0], 1);
    QCOMPARE(f.window.model().SlotChoice[3], 3);
    QCOMPARE(f.window.model().SlotChoice[13], 6);
    QCOMPARE(f.window.model().SlotChoice[4], 6);
    f.out.clearMessages();
    QTest::mouseClick(f.window.windowHandle(), Qt::LeftButton, {},
                      ScaledCentre(scaler, toQRect(layout::kCommand2.geometry)));
    QTRY_COMPARE(qsizetype(f.out.messages().size()), 18);
}

void TestScaling::staffDrawsInDesignUnitsAndShowsSharp_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("half") << 0.5;
    QTest::newRow("one and a half") << 1.5;
}

void TestScaling::staffDrawsInDesignUnitsAndShowsSharp()
{
    QFETCH(double, scale);
    FormFixture reference;
    reference.window.Load();
    reference.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reference.window));
    reference.window.Command4_Click(20);
    reference.window.Command4_Click(83);

    FormFixture f;
    f.window.Load();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.resize(QSize(1424, 921) * scale);
    f.window.Command4_Click(20);
    f.window.Command4_Click(83);
    // The design drawing is the one made at design size, pixel for pixel.
    QCOMPARE(f.window.staff().image(), reference.window.staff().image());

    // Shown scaled, the notes are where the design puts them, scaled.
    PictureBox *box = Picture1(f.window);
    const QImage shown = box->grab().toImage();
    const QPoint inside = box->contentsRect().topLeft();
    auto grey = [&](QPointF picture) {
        return qGray(shown.pixel((inside + picture * scale).toPoint()));
    };
    QVERIFY(grey({493.8, 131.6}) < 110);   // slot 3 head
    QVERIFY(grey({1167.0, 164.0}) < 110);  // slot 13 head
    QVERIFY(grey({493.8, 180.0}) > 200);   // below the staff
    // Drawn at that resolution: a head is a solid dark oval, not a smear of
    // a stretched picture whose edges leak into its centre's neighbours.
    int dark = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            dark += grey(QPointF(493.8 - 2, 131.6) + QPointF(dx * 2, dy * 2)) < 110;
    QVERIFY2(dark >= 30, qPrintable(QString::number(dark)));
    // Enlarged, the staff is drawn at the larger size, not stretched: across
    // a stem each anti-aliased edge is one grey pixel at most, where a
    // stretched picture smears it over more.
    if (scale > 1) {
        struct Crossing {
            double fromX, y;
        };
        int greys = 0;
        const Crossing crossings[] = {{498, 100}, {498, 120}, {1171, 130}, {1171, 150}};
        for (const Crossing &c : crossings) {
            for (double x = c.fromX; x < c.fromX + 12; x += 1 / scale)
                greys += grey({x, c.y}) > 40 && grey({x, c.y}) < 215;
        }
        QVERIFY2(greys <= 2 * int(std::size(crossings)), qPrintable(QString::number(greys)));
    }
}

void TestScaling::enlargedPicturesComeFromTheDoubleSize()
{
    FormFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.resize(2848, 1842);                  // twice the design
    FaceButton *button = Command4(f.window, 24);  // slot 4: the whole 65-px picture shows
    QCOMPARE(button->size(), QSize(132, 82));
    const QImage shown = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Centred: the 130 x 82 picture starts one pixel in.
    const QImage sharp = rowPicture(0, 2).convertToFormat(QImage::Format_RGB32);
    const QImage stretched = rowPicture(0, 1)
                                 .scaled(130, 82, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGB32);
    double toSharp = 0, toStretched = 0;
    int n = 0;
    for (int y = 6; y < 76; ++y) {
        for (int x = 8; x < 122; ++x) {  // inside the button's edge
            const int seen = qGray(shown.pixel(x + 1, y));
            toSharp += std::abs(seen - qGray(sharp.pixel(x, y)));
            toStretched += std::abs(seen - qGray(stretched.pixel(x, y)));
            ++n;
        }
    }
    QVERIFY2(toSharp / n < 2 && toSharp < toStretched / 2,
             qPrintable(QStringLiteral("%1 vs %2").arg(toSharp / n).arg(toStretched / n)));
}

void TestScaling::laterControlsScaleToo()
{
    FormFixture f;
    auto *added = new QPushButton(QStringLiteral("開く"), &f.window);
    added->setGeometry(toQRect(layout::kFileButtons[0]));
    QFont font = added->font();
    font.setPixelSize(16);
    added->setFont(font);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.resize(712, 460);
    QCOMPARE(added->geometry(), FormScaler::of(&f.window)->map(toQRect(layout::kFileButtons[0])));
    QCOMPARE(added->font().pixelSize(), 8);

    // One built while scaled, placed in design pixels, registering itself.
    auto *late = new QPushButton(QStringLiteral("保存"), &f.window);
    late->setGeometry(toQRect(layout::kFileButtons[1]));
    FormScaler::of(&f.window)->registerChild(late);
    QCOMPARE(late->geometry(), FormScaler::of(&f.window)->map(toQRect(layout::kFileButtons[1])));
    // Moved at run time through the scaler, it stays where it was put.
    FormScaler::of(&f.window)->setDesignGeometry(late, toQRect(layout::kFileButtons[2]));
    QCOMPARE(late->geometry(), FormScaler::of(&f.window)->map(toQRect(layout::kFileButtons[2])));
    f.window.resize(1424, 921);
    QCOMPARE(late->geometry(), toQRect(layout::kFileButtons[2]));
    QCOMPARE(added->geometry(), toQRect(layout::kFileButtons[0]));
}

void TestScaling::backToDesignSizeRestoresEverything()
{
    FormFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QImage before = f.window.grab().toImage();
    f.window.resize(900, 600);
    f.window.resize(2000, 1300);
    f.window.resize(1424, 921);
    QCOMPARE(Label1(f.window)->font().pixelSize(), 64);
    QCOMPARE(Command4(f.window, 20)->geometry(), QRect(488, 696, 33, 41));
    QCOMPARE(f.window.grab().toImage(), before);
}

QTEST_MAIN(TestScaling)
#include "tst_scaling.moc"
