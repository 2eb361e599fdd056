// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The program on the screens pupils have: for each size an X server of the
// test's own (no window manager), the real program sending to a JACK
// receiver, real clicks from xdotool at the places where the scaled window
// shows the buttons, and the screen grabbed before and after to see what the
// pupil sees. Screenshots are kept in the build folder's screens/.
#include "formfixture.h"
#include "jackrig.h"
#include "layout.h"
#include "melodymodel.h"
#include "qtgeometry.h"
#include "xserver.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>

using namespace onkai;
using namespace onkai::test;

namespace {

constexpr int kStartMs = 20'000;
constexpr int kPlayTimeoutMs = 15'000;  // four bars last 6.4 s
const QString kReceiverName = QStringLiteral("onkai-screens-receiver");

struct Geometry {
    QRect window;  // client area on the screen, device pixels
    double scale = 0;
    QPointF offset;
    // Where design pixel p of the client area is on the screen.
    QPoint At(QPointF p) const
    {
        return (QPointF(window.topLeft()) + offset + p * scale).toPoint();
    }
};

QRect GridRect(int index)
{
    const auto slot = size_t(slotOfIndex(index));
    return {layout::kSlotX[slot], layout::kRowY[size_t(rowOfIndex(index))],
            layout::kSlotWidth[slot], layout::kRowHeight};
}

// Staff picture point p in design pixels of the client area.
QPointF Staff(QPointF p)
{
    return p + QPointF(toQRect(layout::kPicture1).topLeft() +
                       QPoint(layout::kPicture1Border, layout::kPicture1Border));
}

bool IsTitleBlue(QRgb c)
{
    return qBlue(c) > 180 && qRed(c) < 110 && qGreen(c) < 110;
}

// The box around Label1's blue text within `area` of an image.
QRect BlueBox(const QImage &image, const QRect &area)
{
    QRect box;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (IsTitleBlue(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

QList<QByteArray> BytesOf(const std::vector<RecordingOut::Message> &messages)
{
    QList<QByteArray> result;
    for (const auto &m : messages)
        result.append(QByteArray(reinterpret_cast<const char *>(m.bytes.data()), 3));
    return result;
}

}  // namespace

class TestScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void screens_data();
    void screens();

private:
    Geometry ReadGeometry(const QString &display, const QString &window, QString *shell);
    QImage Grab(const QString &display, const QString &name);
    // Grabs until `ready` holds of the picture or timeoutMs pass; the last grab.
    QImage GrabWhen(const QString &display, const QString &name,
                    const std::function<bool(const QImage &)> &ready, int timeoutMs = 10'000);
    void ClickAndHear(const QString &display, const Geometry &g, const QRect &design,
                      const QList<QByteArray> &expected, int timeoutMs, const char *what);

    std::unique_ptr<JackServer> jack_;
    std::unique_ptr<Receiver> receiver_;
    QString program_;
    QString grabber_;
    QDir shots_;
    // What the same clicks send in the window at design size, in order.
    std::map<QString, QList<QByteArray>> expected_;
    QRect designTitle_;  // Label1's blue text, design pixels
};

void TestScreens::initTestCase()
{
    for (const char *tool : {"Xvfb", "xdotool", "jackd", "jack_wait"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(
                qPrintable(QStringLiteral("%1 is not installed (tools/install-deps.sh installs it)")
                               .arg(QLatin1String(tool))));
    }
    program_ = QCoreApplication::applicationDirPath() + QStringLiteral("/onkai");
    grabber_ = QCoreApplication::applicationDirPath() + QStringLiteral("/onkai-screengrab");
    QVERIFY(QFile::exists(program_) && QFile::exists(grabber_));
    shots_ = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
    QVERIFY(shots_.mkpath(QStringLiteral(".")));

    {
        FormFixture f;
        f.window.Load();
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        const QImage shown = f.window.grab().toImage();
        designTitle_ = BlueBox(shown, QRect(toQPoint(layout::kLabel1.topLeft), QSize(1000, 80)));
        QVERIFY(designTitle_.width() > 800);
        auto take = [&](const QString &what, auto click) {
            f.out.clearMessages();
            click();
            expected_[what] = BytesOf(f.out.messages());
        };
        for (int index : {0, 20, 83})
            take(QString::number(index), [&] { f.window.Command4_Click(qint16(index)); });
        take(QStringLiteral("Command2"), [&] { f.window.Command2_Click(); });
        take(QStringLiteral("Command3"), [&] { f.window.Command3_Click(); });
        take(QStringLiteral("45"), [&] { f.window.Command4_Click(45); });
    }

    jack_ = std::make_unique<JackServer>();
    QString why;
    QVERIFY2(jack_->start(&why), qPrintable(why));
    receiver_ = std::make_unique<Receiver>(kReceiverName.toStdString());
    QVERIFY2(receiver_->ok(), qPrintable(receiver_->error()));
}

void TestScreens::cleanupTestCase()
{
    receiver_.reset();
    jack_.reset();
}

Geometry TestScreens::ReadGeometry(const QString &display, const QString &window, QString *shell)
{
    Geometry g;
    if (!Xdotool(display, {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window},
                 shell))
        return g;
    std::map<QString, int> values;
    for (const QString &line : shell->split('\n', Qt::SkipEmptyParts))
        values[line.section('=', 0, 0)] = line.section('=', 1).toInt();
    g.window = QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
    g.scale = std::min(g.window.width() / 1424.0, g.window.height() / 921.0);
    g.offset = {(g.window.width() - 1424 * g.scale) / 2, (g.window.height() - 921 * g.scale) / 2};
    return g;
}

QImage TestScreens::Grab(const QString &display, const QString &name)
{
    QProcess grab;
    DieWithTest(grab);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    grab.setProcessEnvironment(env);
    const QString path = shots_.filePath(name + QStringLiteral(".png"));
    grab.start(grabber_, {path});
    if (!grab.waitForFinished(15000) || grab.exitCode() != 0)
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

QImage TestScreens::GrabWhen(const QString &display, const QString &name,
                             const std::function<bool(const QImage &)> &ready, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    QImage image = Grab(display, name);
    while ((image.isNull() || !ready(image)) && waited.elapsed() < timeoutMs) {
        QTest::qWait(100);
        image = Grab(display, name);
    }
    return image;
}

void TestScreens::ClickAndHear(const QString &display, const Geometry &g, const QRect &design,
                               const QList<QByteArray> &expected, int timeoutMs, const char *what)
{
    receiver_->clear();
    const QPoint at = g.At(QRectF(design).center());
    QVERIFY(
        Xdotool(display, {QStringLiteral("mousemove"), QString::number(at.x()),
                          QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")}));
    QElapsedTimer waited;
    waited.start();
    while (receiver_->count() < expected.size() && waited.elapsed() < timeoutMs)
        QTest::qWait(20);
    QTest::qWait(kSettleMs);
    QVERIFY2(receiver_->bytes() == expected,
             qPrintable(QStringLiteral("%1 at %2,%3: heard %4 of %5 messages")
                            .arg(QLatin1String(what))
                            .arg(at.x())
                            .arg(at.y())
                            .arg(receiver_->count())
                            .arg(expected.size())));
}

void TestScreens::screens_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("factor");
    QTest::newRow("1024x768") << QSize(1024, 768) << 1;
    QTest::newRow("1280x800") << QSize(1280, 800) << 1;
    QTest::newRow("1366x768") << QSize(1366, 768) << 1;
    QTest::newRow("1920x1080") << QSize(1920, 1080) << 1;
    QTest::newRow("3840x2160@2") << QSize(3840, 2160) << 2;
    // Double scale where the design does not fit: scaled, from the 2x pictures.
    QTest::newRow("2560x1440@2") << QSize(2560, 1440) << 2;
}

void TestScreens::screens()
{
    QFETCH(QSize, screen);
    QFETCH(int, factor);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace('@', "-x");

    XServer x;
    QString why;
    QVERIFY2(x.start(&why, screen), qPrintable(why));

    QProcess program;
    DieWithTest(program);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (factor != 1)
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(factor));
    else
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    // Each run keeps its recovery copy to itself: none is offered to the next.
    QTemporaryDir data;
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(program_, {QStringLiteral("--output"), kReceiverName});
    QVERIFY2(program.waitForStarted(5000), qPrintable(program.errorString()));
    auto stop = qScopeGuard([&] { StopServer(program); });

    QString found;
    QVERIFY2(Xdotool(x.display(),
                     {QStringLiteral("search"), QStringLiteral("--sync"),
                      QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      QStringLiteral("Veltan")},
                     &found),
             program.readAll().constData());
    const QString window = found.split('\n', Qt::SkipEmptyParts).value(0);
    QString shell;
    Geometry g = ReadGeometry(x.display(), window, &shell);
    qInfo("%s: window client area at %d,%d, %d x %d device pixels, scale %.4f", qPrintable(tag),
          g.window.x(), g.window.y(), g.window.width(), g.window.height(), g.scale);

    // Wholly on the screen.
    QVERIFY2(QRect(QPoint(0, 0), screen).contains(g.window), qPrintable(shell));
    // At design size where the design fits: its place and size.
    if (screen.width() / factor >= 1432 && screen.height() / factor >= 952)
        QCOMPARE(g.window, QRect(toQRect(layout::kClientArea).topLeft() * factor,
                                 toQRect(layout::kClientArea).size() * factor));

    const QRect titleArea(g.At(QPointF(toQPoint(layout::kLabel1.topLeft)) - QPointF(8, 8)),
                          g.At(QPointF(toQPoint(layout::kLabel1.topLeft)) + QPointF(1100, 90)));
    const double expectedWidth = designTitle_.width() * g.scale;
    // Once painted: the title's text and the grid's last button stand there.
    const QImage before =
        GrabWhen(x.display(), tag + QStringLiteral("-start"), [&](const QImage &shown) {
            return BlueBox(shown, titleArea).width() > expectedWidth / 2 &&
                   qGray(shown.pixel(g.At(QRectF(GridRect(83)).topLeft() + QPointF(4, 20)))) > 200;
        });
    QVERIFY(!before.isNull());

    // Label1's text whole: its blue box is the design's, scaled.
    const QRect title = BlueBox(before, titleArea);
    qInfo("%s: Label1's text %d x %d px, the design's scaled %.0f x %.0f", qPrintable(tag),
          title.width(), title.height(), expectedWidth, designTitle_.height() * g.scale);
    QVERIFY2(qAbs(title.width() - expectedWidth) <= 0.04 * expectedWidth + 2,
             qPrintable(QString::number(title.width())));
    QVERIFY(title.right() < g.At(QPointF(toQRect(layout::kCommand1.geometry).topLeft())).x());

    // The picks: each sounds its key, and its note shows on the staff.
    for (int index : {0, 20, 83}) {
        ClickAndHear(x.display(), g, GridRect(index), expected_[QString::number(index)], 5000,
                     "grid button");
        if (QTest::currentTestFailed())
            return;
    }
    // Head centres (picture pixels) of slot 0 at D5, slot 3 at A4, slot 13 at
    // D4; 4 px below the centre is inside the head and off every staff line.
    struct Head {
        const char *slot;
        QPointF centre;
    };
    const Head heads[] = {
        {"slot 0", {197.8, 108.3}}, {"slot 3", {493.8, 131.6}}, {"slot 13", {1167.0, 164.0}}};
    const QImage picked =
        GrabWhen(x.display(), tag + QStringLiteral("-picked"), [&](const QImage &shown) {
            return std::all_of(std::begin(heads), std::end(heads), [&](const Head &head) {
                return qGray(shown.pixel(g.At(Staff(head.centre + QPointF(0, 4))))) < 110;
            });
        });
    QVERIFY(!picked.isNull());
    for (const Head &head : heads) {
        const QPoint at = g.At(Staff(head.centre + QPointF(0, 4)));
        const int was = qGray(before.pixel(at));
        const int now = qGray(picked.pixel(at));
        qInfo("%s: %s head at %d,%d: grey %d before, %d after", qPrintable(tag), head.slot, at.x(),
              at.y(), was, now);
        QVERIFY2(was > 180 && now < 110, head.slot);
    }
    // An empty slot stays empty: slot 5's stem place.
    const QPoint empty = g.At(Staff({763.4, 100}));
    QVERIFY(qGray(picked.pixel(empty)) > 180);

    ClickAndHear(x.display(), g, toQRect(layout::kCommand2.geometry), expected_["Command2"],
                 kPlayTimeoutMs, "Command2");
    ClickAndHear(x.display(), g, toQRect(layout::kCommand3.geometry), expected_["Command3"],
                 kPlayTimeoutMs, "Command3");
    qInfo("%s: grid buttons 0, 20, 83 and both play buttons sounded the expected bytes",
          qPrintable(tag));

    // Resized by the user: the content follows, and so do the clicks.
    const QSize resized = QSize(1000, 700) * factor;  // within every screen here
    QVERIFY(Xdotool(x.display(),
                    {QStringLiteral("windowsize"), window, QString::number(resized.width()),
                     QString::number(resized.height())}));
    QTRY_COMPARE_WITH_TIMEOUT(ReadGeometry(x.display(), window, &shell).window.size(), resized,
                              10000);
    g = ReadGeometry(x.display(), window, &shell);
    ClickAndHear(x.display(), g, GridRect(45), expected_["45"], 5000, "grid button 45, resized");
    // Slot 7 at G4: its head (picture 825.0, 140.7), and the margin above
    // the scaled content shows the back colour.
    const QPoint head45 = g.At(Staff({825.0, 144.7}));
    const QImage after =
        GrabWhen(x.display(), tag + QStringLiteral("-resized"),
                 [&](const QImage &shown) { return qGray(shown.pixel(head45)) < 110; });
    QVERIFY(!after.isNull());
    QVERIFY(qGray(after.pixel(head45)) < 110);
    QCOMPARE(QColor(after.pixel(g.window.topLeft() + QPoint(resized.width() / 2, 2))),
             toQColor(layout::kBackColour));
    qInfo("%s: resized to %d x %d: scale %.4f, button 45 sounded and drawn", qPrintable(tag),
          resized.width(), resized.height(), g.scale);
    QVERIFY2(program.state() == QProcess::Running, program.readAll().constData());
}

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
