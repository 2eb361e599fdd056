// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The real window at a scale factor of 2 on a real X server: the layout keeps
// its logical places, the staff drawing stays in place, and the built-in
// pictures are drawn from their double-size versions, so they stay sharp.
#include "builtinpictures.h"
#include "facebutton.h"
#include "formcontrols.h"
#include "formfixture.h"
#include "layout.h"
#include "qtgeometry.h"
#include "staffcanvas.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <functional>

using namespace onkai;
using namespace onkai::test;

class TestHiDpi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void layoutKeepsLogicalPlaces();
    void probesAtDoubleSize_data();
    void probesAtDoubleSize();
    void gridPicturesAreSharp();
    void gridButtonEdgesKeepTheirWidth();
    void staffDrawingStaysInPlace();

private:
    QImage grabScreen() const
    {
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
            QImage::Format_RGB32);
    }
    // A point of the window's client area, in device pixels of the screen.
    static QPoint Device(QPoint logical)
    {
        return 2 * (logical + toQRect(layout::kClientArea).topLeft());
    }
    // Whether a grab shows the window painted: its back and the inside of the
    // staff picture.
    static bool ShowsTheWindow(const QImage &grab)
    {
        return grab.pixelColor(Device({700, 120})) == toQColor(layout::kBackColour) &&
               qGray(grab.pixel(Device({18 + 200, 314 + 100}))) > 200;
    }
    static constexpr int kPaintTimeoutMs = 20'000;

    FormFixture *f = nullptr;
    QImage screen;
};

void TestHiDpi::initTestCase()
{
    if (qEnvironmentVariableIsSet("ONKAI_NO_XVFB"))
        QSKIP("no X server: Xvfb is not installed");
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
    f = new FormFixture;
    f->window.Load();
    f->window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f->window));
    QTRY_VERIFY_WITH_TIMEOUT(ShowsTheWindow(screen = grabScreen()), kPaintTimeoutMs);
    QVERIFY(screen.save(
        QDir(QCoreApplication::applicationDirPath()).filePath("../window-grab-2x.png")));
}

void TestHiDpi::cleanupTestCase()
{
    delete f;
    f = nullptr;
}

void TestHiDpi::layoutKeepsLogicalPlaces()
{
    QCOMPARE(f->window.geometry(), QRect(8, 31, 1424, 921));
    QCOMPARE(Command4(f->window, 20)->geometry(), QRect(488, 696, 33, 41));
    QCOMPARE(Command5(f->window)->geometry(), QRect(1328, 16, 81, 57));
    QCOMPARE(Command4(f->window, 0)->picture().devicePixelRatio(), 2.0);
    QCOMPARE(Command4(f->window, 0)->picture().deviceIndependentSize().toSize(), QSize(65, 41));
}

void TestHiDpi::probesAtDoubleSize_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("back colour") << QPoint(700, 120) << toQColor(layout::kBackColour) << 0;
    QTest::newRow("Command1 face") << QPoint(1224 + 6, 32 + 6) << QColor(0, 255, 255) << 0;
    QTest::newRow("Command5 face") << QPoint(1328 + 6, 16 + 6) << QColor(255, 192, 255) << 0;
    QTest::newRow("play triangle") << QPoint(752 + 45, 144 + 41) << QColor(0, 0, 255) << 40;
    QTest::newRow("top staff line") << QPoint(18 + 200, 314 + 92) << QColor(0, 0, 0) << 90;
    QTest::newRow("between staff lines")
        << QPoint(18 + 200, 314 + 100) << QColor(255, 255, 255) << 30;
}

void TestHiDpi::probesAtDoubleSize()
{
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    QFETCH(int, tolerance);
    const QColor seen = screen.pixelColor(Device(at));
    const int diff =
        std::max({std::abs(seen.red() - colour.red()), std::abs(seen.green() - colour.green()),
                  std::abs(seen.blue() - colour.blue())});
    QVERIFY2(diff <= tolerance, qPrintable(seen.name()));
}

void TestHiDpi::gridPicturesAreSharp()
{
    // Button 0 (66 x 82 device pixels) shows the middle of the 130 x 82
    // double-size picture one to one; an enlarged 65 x 41 one would differ.
    const QImage sharp = rowPicture(0, 2).convertToFormat(QImage::Format_RGB32);
    const QImage blurred = rowPicture(0, 1)
                               .scaled(130, 82, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_RGB32);
    const QPoint origin = Device(Command4(f->window, 0)->pos());
    double toSharp = 0, toBlurred = 0;
    int n = 0;
    for (int y = 6; y < 76; ++y) {
        for (int x = 6; x < 60; ++x) {  // inside the button's edge
            const QRgb seen = screen.pixel(origin + QPoint(x, y));
            toSharp += std::abs(qGray(seen) - qGray(sharp.pixel(x + 32, y)));
            toBlurred += std::abs(qGray(seen) - qGray(blurred.pixel(x + 32, y)));
            ++n;
        }
    }
    toSharp /= n;
    toBlurred /= n;
    QVERIFY2(toSharp < 2 && toSharp < toBlurred / 2,
             qPrintable(QStringLiteral("%1 vs %2").arg(toSharp).arg(toBlurred)));
}

// A grid button's edge is two design pixels of shades on each side; at double
// density each is two device pixels, as thick as the rest of the window, and
// stands out from the face inside it.
void TestHiDpi::gridButtonEdgesKeepTheirWidth()
{
    const QWidget *button = Command4(f->window, 0);
    const QPoint origin = Device(button->pos());
    const int right = 2 * button->width() - 1;    // device columns
    const int bottom = 2 * button->height() - 1;  // device rows
    const auto at = [&](int x, int y) { return screen.pixel(origin + QPoint(x, y)); };
    const auto name = [](QRgb c) { return QColor(c).name(); };
    // From the outside in: outer shade, twice; inner shade, twice; the face.
    struct Side {
        const char *what;
        std::function<QRgb(int step, int along)> pixel;
    };
    const Side sides[] = {
        {"left", [&](int step, int along) { return at(step, along); }},
        {"right", [&](int step, int along) { return at(right - step, along); }},
        {"top", [&](int step, int along) { return at(along, step); }},
        {"bottom", [&](int step, int along) { return at(along, bottom - step); }},
    };
    for (const Side &side : sides) {
        for (int along : {20, 33, 45}) {
            const QRgb outer = side.pixel(0, along);
            const QRgb inner = side.pixel(2, along);
            const QRgb face = side.pixel(4, along);
            const QString where = QStringLiteral("%1 edge at %2: %3 %4 | %5 %6 | %7")
                                      .arg(QLatin1String(side.what))
                                      .arg(along)
                                      .arg(name(outer), name(side.pixel(1, along)), name(inner),
                                           name(side.pixel(3, along)), name(face));
            QVERIFY2(side.pixel(1, along) == outer && side.pixel(3, along) == inner,
                     qPrintable(where));
            QVERIFY2(inner != face || outer != face, qPrintable(where));
        }
    }
}

void TestHiDpi::staffDrawingStaysInPlace()
{
    QTest::mouseClick(Command4(f->window, 20), Qt::LeftButton);
    // Slot 3 at A4: head centred at picture (493.8, 131.6), stem at x 503.7.
    QImage after;
    QTRY_VERIFY_WITH_TIMEOUT(
        qGray((after = grabScreen()).pixel(Device({18 + 494, 314 + 131}))) < 100, kPaintTimeoutMs);
    QVERIFY(qGray(after.pixel(Device({18 + 504, 314 + 100}))) < 100);
    QVERIFY(qGray(after.pixel(Device({18 + 520, 314 + 100}))) > 150);
    QCOMPARE(f->window.staff().image().devicePixelRatio(), 2.0);
}

int main(int argc, char *argv[])
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
