// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The real window on a real X server: grabs the screen and checks what a
// person would see at a few probe points.
#include "facebutton.h"
#include "formcontrols.h"
#include "formfixture.h"
#include "layout.h"
#include "qtgeometry.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cmath>

using namespace onkai;
using namespace onkai::test;

namespace {

// The window's client area stands here on a screen without a window manager.
constexpr QPoint kClientOrigin = toQRect(layout::kClientArea).topLeft();
constexpr int kPaintTimeoutMs = 20'000;

// Whether a grab shows the window painted: its back above and below the grid
// and the inside of the staff picture.
bool ShowsTheWindow(const QImage &grab)
{
    auto at = [&grab](QPoint client) { return grab.pixelColor(client + kClientOrigin); };
    return at({700, 120}) == toQColor(layout::kBackColour) &&
           at({700, 900}) == toQColor(layout::kBackColour) &&
           qGray(at({18 + 200, 314 + 100}).rgb()) > 200;
}

}  // namespace

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void probesOfTheGrabbedScreen_data();
    void probesOfTheGrabbedScreen();
    void drawingSurvivesMinimizing();
    void disabledMarksReadAgainstTheirBack_data();
    void disabledMarksReadAgainstTheirBack();

private:
    QImage grabScreen();
    FormFixture *f = nullptr;
    QImage screen;
};

void TestWindow::initTestCase()
{
    if (qEnvironmentVariableIsSet("ONKAI_NO_XVFB"))
        QSKIP("no X server: Xvfb is not installed");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    f = new FormFixture;
    f->window.Load();
    f->window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f->window));
    QTRY_VERIFY_WITH_TIMEOUT(ShowsTheWindow(screen = grabScreen()), kPaintTimeoutMs);
    const QString saved =
        QDir(QCoreApplication::applicationDirPath()).filePath("../window-grab.png");
    QVERIFY(screen.save(saved));
    qInfo("screen grab saved as %s", qPrintable(QDir::cleanPath(saved)));
}

void TestWindow::cleanupTestCase()
{
    delete f;
    f = nullptr;
}

QImage TestWindow::grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

void TestWindow::probesOfTheGrabbedScreen_data()
{
    // Points in the window's client area.
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("back colour") << QPoint(700, 120) << toQColor(layout::kBackColour) << 0;
    QTest::newRow("back colour below the grid")
        << QPoint(700, 900) << toQColor(layout::kBackColour) << 0;
    QTest::newRow("Command1 face") << QPoint(1224 + 6, 32 + 6) << QColor(0, 255, 255) << 0;
    QTest::newRow("Command5 face") << QPoint(1328 + 6, 16 + 6) << QColor(255, 192, 255) << 0;
    QTest::newRow("play picture ground")
        << QPoint(752 + 10, 144 + 40) << QColor(255, 128, 255) << 40;
    QTest::newRow("play triangle") << QPoint(752 + 45, 144 + 41) << QColor(0, 0, 255) << 40;
    QTest::newRow("fixed column") << QPoint(120 + 10, 616 + 20) << QColor(128, 255, 255) << 0;
    // The staff picture's inside starts at 18, 314; its top line is at y 91.7.
    QTest::newRow("top staff line") << QPoint(18 + 200, 314 + 92) << QColor(0, 0, 0) << 90;
    QTest::newRow("between staff lines")
        << QPoint(18 + 200, 314 + 100) << QColor(255, 255, 255) << 30;
    QTest::newRow("bottom staff line") << QPoint(18 + 700, 314 + 156) << QColor(0, 0, 0) << 90;
    QTest::newRow("sunken border, top") << QPoint(16 + 300, 312) << QColor() << 0;
}

void TestWindow::probesOfTheGrabbedScreen()
{
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    QFETCH(int, tolerance);
    const QPoint onScreen = at + kClientOrigin;
    const QColor seen = screen.pixelColor(onScreen);
    if (!colour.isValid()) {
        // The border is a shade darker than the window's back colour.
        QVERIFY2(seen.lightness() < toQColor(layout::kBackColour).lightness(),
                 qPrintable(seen.name()));
        return;
    }
    const int diff =
        std::max({std::abs(seen.red() - colour.red()), std::abs(seen.green() - colour.green()),
                  std::abs(seen.blue() - colour.blue())});
    QVERIFY2(diff <= tolerance, qPrintable(seen.name() + " at " + QString::number(onScreen.x()) +
                                           "," + QString::number(onScreen.y())));
}

void TestWindow::drawingSurvivesMinimizing()
{
    QTest::mouseClick(Command4(f->window, 20), Qt::LeftButton);
    const QPoint head = QPoint(18 + 494, 314 + 131) + kClientOrigin;
    QTRY_VERIFY_WITH_TIMEOUT(qGray(grabScreen().pixel(head)) < 100, kPaintTimeoutMs);

    f->window.showMinimized();
    QTRY_VERIFY(f->window.isMinimized());
    f->window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&f->window));
    QImage again;
    QTRY_VERIFY_WITH_TIMEOUT(ShowsTheWindow(again = grabScreen()), kPaintTimeoutMs);
    QVERIFY(qGray(again.pixel(head)) < 100);
    QCOMPARE(f->window.model().SlotChoice[3], 3);
}

namespace {

double Luminance(QColor c)
{
    auto linear = [](double v) {
        v /= 255;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

void TestWindow::disabledMarksReadAgainstTheirBack_data()
{
    // Areas of the client area: the mark on the fourth line (705 to 734 px)
    // and the one-pixel border of the fixed columns.
    QTest::addColumn<QRect>("area");
    QTest::newRow("Text1(0) ra") << QRect(120 + 4, 700, 57 - 8, 40);
    QTest::newRow("Text2(0) rest") << QRect(320 + 4, 700, 57 - 8, 40);
    QTest::newRow("Text1(4) ra") << QRect(1232 + 4, 700, 57 - 8, 40);
    QTest::newRow("Text1(0) left border") << QRect(120, 630, 1, 40);
    QTest::newRow("Text2(2) bottom border") << QRect(1300, 856, 40, 1);
}

void TestWindow::disabledMarksReadAgainstTheirBack()
{
    QFETCH(QRect, area);
    // The darkest pixel is the ink; the column's own back is the reference.
    QColor ink = Qt::white;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor seen = screen.pixelColor(QPoint(x, y) + kClientOrigin);
            if (Luminance(seen) < Luminance(ink))
                ink = seen;
        }
    const QColor back = screen.pixelColor(QPoint(120 + 10, 616 + 20) + kClientOrigin);
    QCOMPARE(back, QColor(128, 255, 255));
    const double ratio = Contrast(ink, back);
    qInfo("%s: ink %s, %.2f:1", QTest::currentDataTag(), qPrintable(ink.name()), ratio);
    QVERIFY2(ratio >= 3.0, qPrintable(ink.name()));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
