#include "facebutton.h"
#include "formfixture.h"
#include "picturebox.h"

#include <QAccessible>
#include <QTest>

using namespace onkai;
using namespace onkai::test;

namespace {

QString NameOf(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

}  // namespace

class TestAccess : public QObject {
    Q_OBJECT

private slots:
    void gridButtonsSaySlotPitchAndState_data();
    void gridButtonsSaySlotPitchAndState();
    void playButtonsTakeTheirLabels();
    void spaceActivatesTheFocusedButton();
};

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
    QCOMPARE(NameOf(f.window.Command4(index)), name);

    QTest::mouseClick(f.window.Command4(index), Qt::LeftButton);
    QString chosen = name;
    chosen.replace(QStringLiteral("未選択"), QStringLiteral("選択中"));
    QCOMPARE(NameOf(f.window.Command4(index)), chosen);

    // Picking another row of the column puts this one out again.
    const int other = GridIndex(SlotOfIndex(index), (RowOfIndex(index) + 1) % kRowCount);
    QTest::mouseClick(f.window.Command4(other), Qt::LeftButton);
    QCOMPARE(NameOf(f.window.Command4(index)), name);
    QVERIFY(NameOf(f.window.Command4(other)).endsWith(QStringLiteral("選択中")));

    QTest::mouseClick(f.window.Command1(), Qt::LeftButton);
    QVERIFY(NameOf(f.window.Command4(other)).endsWith(QStringLiteral("未選択")));
}

void TestAccess::playButtonsTakeTheirLabels()
{
    FormFixture f;
    QCOMPARE(NameOf(f.window.Command2()), QStringLiteral("２小節再生"));
    QCOMPARE(NameOf(f.window.Command3()), QStringLiteral("４小節再生"));
    QCOMPARE(NameOf(f.window.Command1()), QStringLiteral("初期画面"));
    QCOMPARE(NameOf(f.window.Command5()), QStringLiteral("終了"));
}

void TestAccess::spaceActivatesTheFocusedButton()
{
    FormFixture f;
    f.window.Load();
    f.window.show();
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));

    f.window.Command4(20)->setFocus();
    QTest::keyClick(f.window.Command4(20), Qt::Key_Space);
    QCOMPARE(f.window.model().SlotChoice[3], 3);
    QCOMPARE(f.out.messages().size(), 2);

    // From the staff, Tab reaches the two-bar button in two steps.
    f.window.Picture1()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.window.Command2());
    f.out.clearMessages();
    QTest::keyClick(f.window.Command2(), Qt::Key_Space);
    QCOMPARE(f.out.messages().size(), 18);
}

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
