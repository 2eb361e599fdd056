// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "builtinpictures.h"
#include "facebutton.h"
#include "fixedcolumn.h"
#include "formcontrols.h"
#include "formfixture.h"
#include "formscaler.h"
#include "picturebox.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QLabel>
#include <QTest>
#include <QTextBlock>

using namespace onkai;
using namespace onkai::test;

// Compares the window's controls with literal positions, sizes, colours, fonts and tab order, in
// window pixels. Qt Test calls init and cleanup around each data row, so each row gets a new
// window that is loaded, shown and exposed before anything is measured. The _data functions supply
// the expected values, and their namesakes look the controls up by object name or through the
// accessor functions and compare. The tests share only the fixture pointer, and the resize test
// builds a second, plain window beside it.
class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlGeometry_data();
    void controlGeometry();
    void gridGeometry_data();
    void gridGeometry();
    void labelsSitAtTheirCornersSizedToText_data();
    void labelsSitAtTheirCornersSizedToText();
    void fixedColumnsHoldTheirMarks_data();
    void fixedColumnsHoldTheirMarks();
    void outerEdges();
    void tabOrderFromTheStaff();
    void fontsAreJapanese();
    void staffBoxShowsThePictureUnscaled();
    void resizingMovesNothing();

private:
    // Owned here through a raw pointer: init allocates it and cleanup deletes it, so it is valid
    // only inside a test function.
    FormFixture *f = nullptr;
};

void TestLayout::init()
{
    f = new FormFixture;
    f->window.Load();
    f->window.show();
    // A failure here keeps the test function from running, so no test measures a window that never
    // reached the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&f->window));
}

void TestLayout::cleanup()
{
    delete f;
    f = nullptr;
}

void TestLayout::controlGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Command1") << "Command1" << QRect(1224, 32, 81, 41);
    QTest::newRow("Command2") << "Command2" << QRect(360, 152, 68, 72);
    QTest::newRow("Command3") << "Command3" << QRect(752, 144, 100, 80);
    QTest::newRow("Command5") << "Command5" << QRect(1328, 16, 81, 57);
    // The width and height include the 2 pixel frame on each side, which leaves the 1390 by 250
    // interior checked in staffBoxShowsThePictureUnscaled.
    QTest::newRow("Picture1") << "Picture1" << QRect(16, 312, 1394, 254);
    QTest::newRow("Text1(0)") << "Text1(0)" << QRect(120, 616, 57, 241);
    QTest::newRow("Text1(1)") << "Text1(1)" << QRect(256, 616, 57, 241);
    QTest::newRow("Text2(0)") << "Text2(0)" << QRect(320, 616, 57, 241);
    QTest::newRow("Text1(2)") << "Text1(2)" << QRect(392, 616, 57, 241);
    QTest::newRow("Text1(3)") << "Text1(3)" << QRect(528, 616, 57, 241);
    QTest::newRow("Text2(1)") << "Text2(1)" << QRect(592, 616, 57, 241);
    QTest::newRow("Text1(4)") << "Text1(4)" << QRect(1232, 616, 57, 241);
    QTest::newRow("Text2(2)") << "Text2(2)" << QRect(1296, 616, 57, 241);
}

void TestLayout::controlGeometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    auto *control = f->window.findChild<QWidget *>(name);
    // QVERIFY2 returns from the function on failure, so a control that is not found is reported by
    // name and never dereferenced below.
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible());
}

void TestLayout::gridGeometry_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("width");
    // Left edges in slot order. Paired columns start 32 pixels apart but are 33 wide, so they
    // share a pixel column: slot 0 covers 184 to 216 and slot 1 starts at 216.
    const int lefts[] = {184, 216, 456, 488, 696, 768, 800, 840, 912, 944, 1080, 1112, 1152, 1184};
    // Slots 4 and 7 get double-width buttons. Slot 4, for example, runs from 696 up to but not
    // including 762.
    for (int s = 0; s < 14; ++s)
        QTest::addRow("slot %d", s) << s << lefts[s] << ((s == 4 || s == 7) ? 66 : 33);
}

void TestLayout::gridGeometry()
{
    QFETCH(int, slot);
    QFETCH(int, left);
    QFETCH(int, width);
    // Rows are 40 pixels apart and 41 high, so each row's last pixel line is also the next row's
    // first.
    const int tops[] = {616, 656, 696, 736, 776, 816};
    for (int row = 0; row < 6; ++row) {
        // Buttons are numbered down each column, six to a slot. Slot 3, row 2 is button 20,
        // expected at (488, 696) and 33 by 41.
        const QString name = QStringLiteral("Command4(%1)").arg(6 * slot + row);
        // Counting the matches catches a duplicate name, which a plain lookup would hide by
        // returning just one of them.
        QCOMPARE(f->window.findChildren<FaceButton *>(name).size(), 1);
        FaceButton *button = Command4(f->window, 6 * slot + row);
        QCOMPARE(button->geometry(), QRect(left, tops[row], width, 41));
        QVERIFY(button->text().isEmpty());
        // The picture keeps its 65 by 41 size in the 33 pixel columns too, so it is not shrunk to
        // the button. The device-independent size leaves the screen's pixel ratio out of the
        // comparison.
        QCOMPARE(button->picture().deviceIndependentSize().toSize(), QSize(65, 41));
    }
}

void TestLayout::labelsSitAtTheirCornersSizedToText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("Label1") << "Label1" << QPoint(24, 16)
                            << QStringLiteral("日本の音階を使って旋律を作ろう。")
                            << QColor(0, 0, 255);
    // The default-constructed colour is invalid, which tells the test to skip the colour check for
    // this label.
    QTest::newRow("Label2") << "Label2" << QPoint(328, 240) << QStringLiteral("２小節再生")
                            << QColor();
    QTest::newRow("Label3") << "Label3" << QPoint(736, 240) << QStringLiteral("４小節再生")
                            << QColor();
}

void TestLayout::labelsSitAtTheirCornersSizedToText()
{
    QFETCH(QString, name);
    QFETCH(QPoint, topLeft);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    auto *label = f->window.findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->pos(), topLeft);
    QCOMPARE(label->text(), text);
    // The size is compared with the hint, not with numbers, because the extent of the text depends
    // on the font that the machine supplies.
    QCOMPARE(label->size(), label->sizeHint());
    QVERIFY(!label->autoFillBackground());
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    if (colour.isValid())
        QCOMPARE(label->palette().color(QPalette::WindowText), colour);
}

void TestLayout::fixedColumnsHoldTheirMarks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // Escapes keep the ordinary space and the full-width U+3000 apart, as they look alike in
    // source. Both texts have four lines with the mark on the fourth, then a closing line break.
    const QString quarter = QString::fromUtf16(u"\u0020\r\n\u3000\u0020\r\n\u3000\r\n\u30E9\r\n");
    const QString rest = QString::fromUtf16(u"\u3000\r\n\u3000\r\n\u3000\r\n\u25CF\r\n");
    for (int i = 0; i < 5; ++i)
        QTest::addRow("Text1(%d)", i) << QStringLiteral("Text1(%1)").arg(i) << quarter;
    for (int i = 0; i < 3; ++i)
        QTest::addRow("Text2(%d)", i) << QStringLiteral("Text2(%1)").arg(i) << rest;
}

void TestLayout::fixedColumnsHoldTheirMarks()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    auto *column = f->window.findChild<FixedColumn *>(name);
    QVERIFY(column);
    QCOMPARE(column->storedText(), text);
    QVERIFY(!column->isEnabled());
    QCOMPARE(column->focusPolicy(), Qt::NoFocus);
    // The column is disabled, so its colour is read from the Disabled group; the other groups may
    // hold different values.
    QCOMPARE(column->palette().color(QPalette::Disabled, QPalette::Base), QColor(128, 255, 255));
    // Four blocks, although the stored text ends in a line break: that last break must not become
    // an empty fifth line, or the mark would no longer be in the last block.
    QCOMPARE(column->document()->blockCount(), 4);
    for (QTextBlock b = column->document()->begin(); b.isValid(); b = b.next())
        QCOMPARE(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // The mark stands level with the A4 grid row (696..737 in the window).
    const QTextBlock mark = column->document()->lastBlock();
    // This rectangle is in document coordinates. Adding the column's y and its frame width turns
    // it into window coordinates, which holds while the text is not scrolled.
    const QRectF box = column->document()->documentLayout()->blockBoundingRect(mark);
    const int markTop = column->y() + column->frameWidth() + int(box.top());
    const int markBottom = column->y() + column->frameWidth() + int(box.bottom());
    // The lower limit allows the block to reach 4 pixels past the row's edge at 737.
    QVERIFY2(markTop >= 696 && markBottom <= 741,
             qPrintable(QStringLiteral("%1..%2").arg(markTop).arg(markBottom)));
    // Clicking it neither focuses nor changes anything.
    QTest::mouseClick(column->viewport(), Qt::LeftButton);
    QVERIFY(!column->hasFocus());
    QCOMPARE(column->storedText(), text);
}

void TestLayout::outerEdges()
{
    // QRect::bottom() is top + height - 1, so adding 1 gives the first pixel outside: 816 + 41 =
    // 857. The same goes for right(), as in 1328 + 81 = 1409.
    QCOMPARE(Command4(f->window, 5)->geometry().bottom() + 1, 857);
    QCOMPARE(Command4(f->window, 83)->geometry().bottom() + 1, 857);
    QCOMPARE(Text2(f->window, 2)->geometry().bottom() + 1, 857);
    QCOMPARE(Command5(f->window)->geometry().right() + 1, 1409);
    QCOMPARE(Picture1(f->window)->geometry().right() + 1, 1410);
    QCOMPARE(f->window.size(), QSize(1424, 921));
    QCOMPARE(f->window.palette().color(QPalette::Window), QColor(192, 255, 255));
    QCOMPARE(Command1(f->window)->faceColour(), QColor(0, 255, 255));
    QCOMPARE(Command5(f->window)->faceColour(), QColor(255, 192, 255));
    QCOMPARE(Command1(f->window)->text(), QStringLiteral("初期画面"));
    QCOMPARE(Command5(f->window)->text(), QStringLiteral("終了"));
    // Pairs of eighth-note columns overlap by one pixel; so do neighbouring rows.
    QCOMPARE(Command4(f->window, 6)->x() - Command4(f->window, 0)->geometry().right(), 0);
    // Zero means one shared pixel line: button 0 ends on 616 + 41 - 1 = 656, where button 1
    // starts.
    QCOMPARE(Command4(f->window, 1)->y() - Command4(f->window, 0)->geometry().bottom(), 0);
}

void TestLayout::tabOrderFromTheStaff()
{
    // Focus exists only in an active window; without this focusWidget() could be null and the Tab
    // keys would have no target.
    QApplication::setActiveWindow(&f->window);
    QVERIFY(QTest::qWaitForWindowActive(&f->window));
    QCOMPARE(QApplication::focusWidget(), Picture1(f->window));
    // The expected circle is 89 presses: three buttons, 84 grid buttons in index order (down each
    // column, then on to the next), the exit button and the staff box. Labels and fixed columns
    // are absent because they take no focus.
    QList<QWidget *> expected{Command1(f->window), Command2(f->window), Command3(f->window)};
    for (int i = 0; i < 84; ++i)
        expected.append(Command4(f->window, i));
    expected.append(Command5(f->window));
    expected.append(Picture1(f->window));  // and round again
    for (QWidget *next : expected) {
        // Each press goes to whichever widget has the focus now, so one wrong stop ends the test
        // there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void TestLayout::fontsAreJapanese()
{
    // QFontInfo gives the family that was actually matched on this machine, while font().family()
    // further down gives the name that was asked for. Both are checked.
    auto family = [](QWidget *w) { return QFontInfo(w->font()).family(); };
    const QStringList gothic{"MS PGothic", "IPAPGothic", "IPAGothic"};
    const QStringList mincho{"MS PMincho", "IPAPMincho", "IPAMincho"};
    QVERIFY2(gothic.contains(family(Label1(f->window))), qPrintable(family(Label1(f->window))));
    QVERIFY2(mincho.contains(family(Label2(f->window))), qPrintable(family(Label2(f->window))));
    QVERIFY(gothic.contains(family(Command1(f->window))));
    QVERIFY(gothic.contains(family(Text1(f->window, 0))));
    QCOMPARE(Label1(f->window)->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    QCOMPARE(Label2(f->window)->font().family(), QStringLiteral("ＭＳ Ｐ明朝"));
    QCOMPARE(Label1(f->window)->font().pixelSize(), 64);
    QCOMPARE(Label2(f->window)->font().pixelSize(), 27);
    QCOMPARE(Command5(f->window)->font().pixelSize(), 16);
    QCOMPARE(Text2(f->window, 0)->font().pixelSize(), 29);
}

void TestLayout::staffBoxShowsThePictureUnscaled()
{
    PictureBox *box = Picture1(f->window);
    QCOMPARE(box->frameWidth(), 2);
    QCOMPARE(box->contentsRect(), QRect(2, 2, 1390, 250));
    QCOMPARE(box->frameShadow(), QFrame::Sunken);
    // Grabbing only the contents rectangle leaves out the frame, so a point in the grabbed image
    // and the same point in the staff picture can be compared directly.
    const QImage shown = box->grab(box->contentsRect()).toImage();
    const QImage staff = staffPicture();
    QCOMPARE(shown.size(), staff.size());
    // Unscaled: the first staff line's row and a bar line match the picture.
    for (QPoint p : {QPoint(200, 92), QPoint(361, 120), QPoint(700, 156), QPoint(700, 100)})
        QCOMPARE(QColor(shown.pixel(p)), QColor(staff.pixel(p)));
}

void TestLayout::resizingMovesNothing()
{
    // As designed (plain); otherwise the content scales with the window.
    FormFixture plain(FormFixture::DefaultPictureDir(), 1, {}, true);
    plain.window.show();
    const QRect before = Command4(plain.window, 20)->geometry();
    // One size below the designed 1424 by 921 and one above it, so both shrinking and growing are
    // tried.
    plain.window.resize(700, 400);
    QCOMPARE(Command4(plain.window, 20)->geometry(), before);
    plain.window.resize(1800, 1100);
    QCOMPARE(Command4(plain.window, 20)->geometry(), before);
    QCOMPARE(Picture1(plain.window)->geometry(), QRect(16, 312, 1394, 254));
    // A plain window must have no scaler attached at all, not merely one that happens to leave
    // these controls in place.
    QVERIFY(!FormScaler::of(&plain.window));
}

// Widgets need a QApplication, which this macro creates; the guiless variant would not do here.
QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
