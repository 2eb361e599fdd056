// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "facebutton.h"
#include "formcontrols.h"
#include "formfixture.h"
#include "picturebox.h"

#include "keyboardcontrol.h"
#include "layout.h"
#include "qtgeometry.h"

#include <QAccessible>
#include <QComboBox>
#include <QPointingDevice>
#include <QTest>

#include <memory>

using namespace onkai;
using namespace onkai::test;

namespace {

// Asks Qt's accessibility layer for the widget's name, as a screen reader would hear it. A widget
// with no interface gives an empty string, so a missing name shows up as a failed comparison
// instead of a null dereference.
QString nameOf(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

}  // namespace

// Drives the form through mouse, keys and touch and checks the accessible names, the focus, the
// model and the messages sent out. Every test function builds its own FormFixture, so picks, focus
// and recorded messages do not carry over from one function or data row to the next.
class TestAccess : public QObject {
    Q_OBJECT

private slots:
    void gridButtonsSaySlotPitchAndState_data();
    void gridButtonsSaySlotPitchAndState();
    void playButtonsTakeTheirLabels();
    void spaceActivatesTheFocusedButton();
    void arrowsMoveOverTheGrid_data();
    void arrowsMoveOverTheGrid();
    void firstArrowFromTheStaff_data();
    void firstArrowFromTheStaff();
    void tabFromTheListsNeverReachesTheExit_data();
    void tabFromTheListsNeverReachesTheExit();
    void enterPicksAndShortcutsPlayAndReset();
    void focusedButtonIsMarked();
    void aTapActsOnce();
};

// The grid is numbered down the columns, six rows to a slot: index = slot * 6 + row, both from 0.
// So 45 = 7 * 6 + 3 is the fourth row of the slot spoken as the 8th, and 83 = 13 * 6 + 5 is the
// last button.
void TestAccess::gridButtonsSaySlotPitchAndState_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("0: slot 1, high re") << 0 << QStringLiteral("1番目の音 高いレ 未選択");
    QTest::newRow("7: slot 2, high do") << 7 << QStringLiteral("2番目の音 高いド 未選択");
    QTest::newRow("20: slot 4, ra") << 20 << QStringLiteral("4番目の音 ラ 未選択");
    QTest::newRow("45: slot 8, so") << 45 << QStringLiteral("8番目の音 ソ 未選択");
    QTest::newRow("64: slot 11, mi") << 64 << QStringLiteral("11番目の音 ミ 未選択");
    QTest::newRow("83: slot 14, re") << 83 << QStringLiteral("14番目の音 レ 未選択");
}

void TestAccess::gridButtonsSaySlotPitchAndState()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    FormFixture f;
    f.window.Load();
    f.window.show();
    QCOMPARE(nameOf(Command4(f.window, index)), name);

    // The spoken state has to follow the pick at once; slot and pitch stay the same, so only the
    // ending of the expected name is swapped.
    QTest::mouseClick(Command4(f.window, index), Qt::LeftButton);
    QString chosen = name;
    chosen.replace(QStringLiteral("未選択"), QStringLiteral("選択中"));
    QCOMPARE(nameOf(Command4(f.window, index)), chosen);

    // Picking another row of the column puts this one out again.
    const int other = gridIndex(slotOfIndex(index), (rowOfIndex(index) + 1) % kRowCount);
    // The modulo keeps the other row inside the same column. For 83, row 5 wraps to row 0, which
    // is button 78.
    QTest::mouseClick(Command4(f.window, other), Qt::LeftButton);
    QCOMPARE(nameOf(Command4(f.window, index)), name);
    QVERIFY(nameOf(Command4(f.window, other)).endsWith(QStringLiteral("選択中")));

    // Command1 is the reset button, and it must put the spoken state back as well.
    QTest::mouseClick(Command1(f.window), Qt::LeftButton);
    QVERIFY(nameOf(Command4(f.window, other)).endsWith(QStringLiteral("未選択")));
}

void TestAccess::playButtonsTakeTheirLabels()
{
    // The form is neither loaded nor shown here, so the names must already be there once it is
    // built. The expected digits are full-width; an ASCII 2 or 4 would not match.
    FormFixture f;
    QCOMPARE(nameOf(Command2(f.window)), QStringLiteral("２小節再生"));
    QCOMPARE(nameOf(Command3(f.window)), QStringLiteral("４小節再生"));
    QCOMPARE(nameOf(Command1(f.window)), QStringLiteral("初期画面"));
    QCOMPARE(nameOf(Command5(f.window)), QStringLiteral("終了"));
}

void TestAccess::spaceActivatesTheFocusedButton()
{
    FormFixture f;
    f.window.Load();
    f.window.show();
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // checks below depend on this activation and the wait for it.
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));

    Command4(f.window, 20)->setFocus();
    QTest::keyClick(Command4(f.window, 20), Qt::Key_Space);
    // SlotChoice holds the row plus one, and 0 for a slot with no pick. Button 20 = 3 * 6 + 2, so
    // slot 3 holds 3.
    QCOMPARE(f.window.model().SlotChoice[3], 3);
    QCOMPARE(qsizetype(f.out.messages().size()), 2);

    // From the staff, Tab reaches the two-bar button in two steps.
    Picture1(f.window)->setFocus();
    // The key goes to whatever has the focus at that moment, so the second Tab starts from where
    // the first one landed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Command2(f.window));
    // Drops the two messages of the pick, so that the count below is of the playback alone.
    f.out.clearMessages();
    QTest::keyClick(Command2(f.window), Qt::Key_Space);
    QCOMPARE(qsizetype(f.out.messages().size()), 18);
}

// Up and down change the index by 1, left and right by 6. The edge rows are where bare index
// arithmetic would go wrong: 18 - 1 = 17 is the bottom of the column before, 83 + 1 and 80 + 6 lie
// past the last button, and 2 - 6 is negative.
void TestAccess::arrowsMoveOverTheGrid_data()
{
    QTest::addColumn<int>("from");
    // Keys are passed as int because the streamed value, the column and the QFETCH must agree on
    // one type; the test casts back to Qt::Key.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    QTest::newRow("down in the column") << 20 << int(Qt::Key_Down) << 21;
    QTest::newRow("up in the column") << 20 << int(Qt::Key_Up) << 19;
    QTest::newRow("right: same row, next column") << 20 << int(Qt::Key_Right) << 26;
    QTest::newRow("left: same row, column before") << 20 << int(Qt::Key_Left) << 14;
    QTest::newRow("up stops at the top") << 18 << int(Qt::Key_Up) << 18;
    QTest::newRow("down stops at the bottom") << 83 << int(Qt::Key_Down) << 83;
    QTest::newRow("left stops at the first column") << 2 << int(Qt::Key_Left) << 2;
    QTest::newRow("right stops at the last column") << 80 << int(Qt::Key_Right) << 80;
}

void TestAccess::arrowsMoveOverTheGrid()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    FormFixture f;
    f.window.Load();
    f.window.show();
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    Command4(f.window, from)->setFocus();
    QTest::keyClick(Command4(f.window, from), Qt::Key(key));
    QCOMPARE(QApplication::focusWidget(), Command4(f.window, to));
    // Moving picks nothing.
    QCOMPARE(qsizetype(f.out.messages().size()), 0);
    // A freshly made model has no picks, so equality with it covers all the slots at once.
    QCOMPARE(f.window.model().SlotChoice, MelodyModel().SlotChoice);
}

void TestAccess::firstArrowFromTheStaff_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("plain");
    QTest::newRow("down") << int(Qt::Key_Down) << false;
    QTest::newRow("up") << int(Qt::Key_Up) << false;
    QTest::newRow("right") << int(Qt::Key_Right) << false;
    QTest::newRow("left") << int(Qt::Key_Left) << false;
    QTest::newRow("right, plain window") << int(Qt::Key_Right) << true;
    QTest::newRow("down, plain window") << int(Qt::Key_Down) << true;
}

// Runs in two modes. With plain false, whichever arrow is pressed first must land on button 0;
// with plain true the arrow must change nothing, and the function returns before the grid checks.
void TestAccess::firstArrowFromTheStaff()
{
    QFETCH(int, key);
    QFETCH(bool, plain);
    FormFixture f(FormFixture::DefaultPictureDir(), 1, {}, plain);
    f.window.Load();
    f.window.show();
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    // As the window opens the staff has the focus.
    QCOMPARE(QApplication::focusWidget(), Picture1(f.window));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    if (plain) {
        // As designed the staff takes no keys: the focus stays, nothing
        // sounds, and Tab goes on in the designed order.
        QCOMPARE(QApplication::focusWidget(), Picture1(f.window));
        QCOMPARE(qsizetype(f.out.messages().size()), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // In the plain window one Tab from the staff lands on the reset button, unlike the other
        // mode, where two Tabs lead to Command2.
        QCOMPARE(QApplication::focusWidget(), Command1(f.window));
        return;
    }
    // One arrow reaches the grid.
    QCOMPARE(QApplication::focusWidget(), Command4(f.window, 0));
    // From there on the arrows move over the grid, and nothing was picked.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    // Right from button 0 adds one column, 0 + 6.
    QCOMPARE(QApplication::focusWidget(), Command4(f.window, 6));
    QCOMPARE(qsizetype(f.out.messages().size()), 0);
    // Other keys on the staff do nothing.
    Picture1(f.window)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
    QCOMPARE(QApplication::focusWidget(), Picture1(f.window));
    QCOMPARE(qsizetype(f.out.messages().size()), 0);
}

// Lists are given by object name. Tab from the tempo list and Shift+Tab from the scale list both
// have to come out at the staff, Picture1.
void TestAccess::tabFromTheListsNeverReachesTheExit_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("back");  // Shift+Tab
    QTest::addColumn<QString>("next");
    QTest::newRow("scale, Tab") << "ScaleList" << false << "InstrumentList";
    QTest::newRow("instrument, Tab") << "InstrumentList" << false << "TempoList";
    QTest::newRow("tempo, Tab") << "TempoList" << false << "Picture1";
    QTest::newRow("scale, Shift+Tab") << "ScaleList" << true << "Picture1";
    QTest::newRow("instrument, Shift+Tab") << "InstrumentList" << true << "ScaleList";
    QTest::newRow("tempo, Shift+Tab") << "TempoList" << true << "InstrumentList";
}

void TestAccess::tabFromTheListsNeverReachesTheExit()
{
    QFETCH(QString, list);
    QFETCH(bool, back);
    QFETCH(QString, next);
    FormFixture f;
    f.window.Load();
    f.window.show();
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    auto *from = Named<QComboBox>(f.window, list);
    // Gives the focus the way a click on the list would, so the Tab that follows starts from a
    // list reached by mouse.
    from->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), from);
    if (back)
        QTest::keyClick(from, Qt::Key_Backtab, Qt::ShiftModifier);
    else
        QTest::keyClick(from, Qt::Key_Tab);
    // Stops the test here if nothing has the focus, since the next line dereferences the pointer.
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), next);
    QVERIFY(QApplication::focusWidget() != Command5(f.window));
    // Space there does not end the program.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(f.ended, 0);
}

void TestAccess::enterPicksAndShortcutsPlayAndReset()
{
    FormFixture f;
    f.window.Load();
    f.window.show();
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));

    Command4(f.window, 0)->setFocus();
    QTest::keyClick(Command4(f.window, 0), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Right from 0 goes to 6 and Down to 7 = 1 * 6 + 1, so slot 1 holds row 1 plus one, 2. The
    // next Down and Enter move the pick to 8, stored as 3.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // button 7
    QCOMPARE(f.window.model().SlotChoice[1], 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);  // button 8
    QCOMPARE(f.window.model().SlotChoice[1], 3);
    // Two picks at two messages each; replacing the first pick in the column adds none.
    QCOMPARE(qsizetype(f.out.messages().size()), 4);

    // The shortcuts work wherever the focus is, and the tooltips name them.
    struct Shortcut {
        FaceButton *button;
        QKeySequence keys;
    };
    // The button's own click gives the reference: its messages are recorded, then the shortcut
    // must produce the same bytes in the same order.
    for (const Shortcut &s : {Shortcut{Command2(f.window), KeyboardControl::kPlayTwoBars},
                              Shortcut{Command3(f.window), KeyboardControl::kPlayFourBars}}) {
        QVERIFY(s.button->toolTip().contains(s.keys.toString(QKeySequence::NativeText)));
        // These sequences must stay free of the play shortcuts: Qt does not trigger a shortcut
        // normally when two enabled ones share its keys.
        for (QKeySequence taken :
             {QKeySequence("Ctrl+O"), QKeySequence("Ctrl+S"), QKeySequence("Ctrl+Shift+S"),
              QKeySequence("Ctrl+E"), QKeySequence("Ctrl+P")})
            QVERIFY(s.keys != taken);
        f.out.clearMessages();
        s.button->click();
        // The bytes are copied out because the recorder is cleared before the shortcut is sent.
        QList<std::array<quint8, 3>> clicked;
        for (const auto &m : f.out.messages())
            clicked.append(m.bytes);
        // Without a lower bound, a click and a shortcut that both sent nothing would compare
        // equal.
        QVERIFY(clicked.size() >= 18);
        f.out.clearMessages();
        QTest::keySequence(&f.window, s.keys);
        QTRY_COMPARE(qsizetype(f.out.messages().size()), clicked.size());
        // The sizes were compared just above, and a mismatch leaves the function, so every i is
        // within both lists.
        for (qsizetype i = 0; i < clicked.size(); ++i)
            QCOMPARE(f.out.messages()[i].bytes, clicked[i]);
    }
    QVERIFY(Command1(f.window)->toolTip().contains(
        KeyboardControl::kReset.toString(QKeySequence::NativeText)));
    QTest::keySequence(&f.window, KeyboardControl::kReset);
    // 0 is the empty slot again; button 8, the last one picked, must go out with it.
    QTRY_COMPARE(f.window.model().SlotChoice[1], 0);
    QCOMPARE(f.window.model().ButtonOn[8], 0);
}

void TestAccess::focusedButtonIsMarked()
{
    FormFixture f;
    f.window.Load();
    f.window.show();
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    // The mark's colour, 3 px inside the edge, on every side, on an unlit and
    // a lit (dark) picture and on a coloured face.
    auto marked = [](QWidget *button) {
        const QImage shown = button->grab().toImage();
        const QRect r = shown.rect();
        // Counts how many of the four sample points show the mark, so 0 means none and 4 means
        // every side. For a picture 40 pixels high the points are at y = 3 and y = 36, three
        // pixels in from each edge. The test wants much red and little blue: white fails on blue,
        // black on red.
        int hits = 0;
        for (QPoint p : {QPoint(r.center().x(), 3), QPoint(r.center().x(), r.height() - 4),
                         QPoint(3, r.center().y()), QPoint(r.width() - 4, r.center().y())})
            hits += QColor(shown.pixel(p)).red() > 200 && QColor(shown.pixel(p)).blue() < 60;
        return hits;
    };
    // Shows first that the unfocused picture itself does not pass for the mark; otherwise the 4
    // below would prove nothing.
    QCOMPARE(marked(Command4(f.window, 20)), 0);
    Command4(f.window, 20)->setFocus();
    QCOMPARE(marked(Command4(f.window, 20)), 4);
    QTest::keyClick(Command4(f.window, 20), Qt::Key_Space);  // lit: the chosen picture
    QCOMPARE(marked(Command4(f.window, 20)), 4);
    Command1(f.window)->setFocus();
    QCOMPARE(marked(Command4(f.window, 20)), 0);
    QCOMPARE(marked(Command1(f.window)), 4);
}

void TestAccess::aTapActsOnce()
{
    FormFixture f;
    f.window.Load();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Declared after the fixture, so the touch device is destroyed before the window.
    const std::unique_ptr<QPointingDevice> screen(
        QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen));
    QWindow *window = f.window.windowHandle();
    auto tap = [&](QWidget *button) {
        // Worked out anew at every tap, so a tap after the resize below uses the button's new
        // place.
        const QPoint at = button->mapTo(&f.window, button->rect().center());
        // Each touchEvent() call makes a temporary that sends its points when the statement ends,
        // so press and release arrive as two separate events.
        QTest::touchEvent(window, screen.get()).press(0, at);
        QTest::touchEvent(window, screen.get()).release(0, at);
        QCoreApplication::processEvents();
    };
    // A second pick of the same button would clear it again.
    tap(Command4(f.window, 20));
    QTRY_COMPARE(qsizetype(f.out.messages().size()), 2);
    QCOMPARE(f.window.model().ButtonOn[20], 1);
    QCOMPARE(f.window.model().SlotChoice[3], 3);
    // Gives a late second activation, such as a mouse click made from the same touch, time to
    // arrive before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(qsizetype(f.out.messages().size()), 2);

    f.out.clearMessages();
    tap(Command2(f.window));
    QTRY_COMPARE(qsizetype(f.out.messages().size()), 18);
    QTest::qWait(50);
    QCOMPARE(qsizetype(f.out.messages().size()), 18);

    // Scaled, a tap lands on the button under the finger.
    f.window.resize(712, 460);
    f.out.clearMessages();
    tap(Command4(f.window, 83));
    QTRY_COMPARE(qsizetype(f.out.messages().size()), 2);
    // 83 = 13 * 6 + 5, so the last slot holds 6. A tap that missed after scaling would leave
    // another slot or row here.
    QCOMPARE(f.window.model().SlotChoice[13], 6);
}

// QTEST_MAIN supplies main() with the application object the widgets need. The moc include below
// it is required because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestAccess)
#include "tst_access.moc"
