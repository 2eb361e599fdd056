// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The real program on an X server of the test's own: the files it keeps for
// itself (its settings and its soundfont record) spoiled in ways a careless
// user or a hostile program can, and its window taken away by another
// program. It must start to its window, say once what it ignored, and end
// as it is told; with an unsaved melody it asks first, and a close the user
// takes back leaves a window that works.
#include "layout.h"
#include "qtgeometry.h"
#include "xserver.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

#include <sys/stat.h>

using namespace onkai::test;

namespace {

constexpr int kEndMs = 10'000;          // the program to end once told
constexpr qint64 kJunkBytes = 3 << 20;  // a settings file far past any real one

constexpr int kShownMs = 20'000;       // a window to come up and paint, on a loaded machine
constexpr int kLargestBoxWidth = 800;  // the question box is far narrower than the window

// Grid button 20 (slot 3, row 2) and, on the staff, a point inside the head
// of its note: both in client coordinates of a window at design size.
constexpr QRect kButton20{onkai::layout::kSlotX[3], onkai::layout::kRowY[2],
                          onkai::layout::kSlotWidth[3], onkai::layout::kRowHeight};
constexpr QPoint kSlot3Head{18 + 494, 314 + 131};

const QString kSettings = QStringLiteral("config/onkai/onkai.conf");
const QString kRecord = QStringLiteral("cache/onkai/soundfonts");

// Puts `kind` at `path`; an empty string when done, else why not.
QString Spoil(const QString &path, const QString &kind)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(native.constData(), 0644) == 0 ? QString() : QStringLiteral("mkfifo");
    if (kind == QLatin1String("link to /dev/zero"))
        return QFile::link(QStringLiteral("/dev/zero"), path) ? QString() : QStringLiteral("link");
    if (kind == QLatin1String("huge")) {
        // Valid entries first, as a file that grew by junk appended.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        file.write("[lesson]\nscale=ritsu\n[junk]\n");
        const QByteArray line(1023, 'x');
        for (qint64 written = 0; written < kJunkBytes; written += line.size() + 3)
            file.write("k=" + line + '\n');
        return QString();
    }
    return QStringLiteral("unknown kind");
}

// Sends WM_DELETE_WINDOW to `window`, as a window manager does when the
// close button of its frame is clicked (or `wmctrl -c` asks it to).
bool AskToClose(const QString &display, xcb_window_t window)
{
    xcb_connection_t *connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection))
        return false;
    auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_NONE);
        std::free(reply);
        return found;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    if (event.type == XCB_NONE || event.data.data32[0] == XCB_NONE)
        return false;
    // Checked, so that the request has reached the server before the
    // connection closes.
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char *>(&event)));
    const bool sent = error == nullptr;
    std::free(error);
    return sent;
}

}  // namespace

class TestKeptFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void spoiledFileOfItsOwnStopsNothing_data();
    void spoiledFileOfItsOwnStopsNothing();
    void windowClosedByAnotherProgramEndsIt_data();
    void windowClosedByAnotherProgramEndsIt();
    void closeTakenBackLeavesAWorkingWindow_data();
    void closeTakenBackLeavesAWorkingWindow();
    void windowDestroyedDuringTheQuestionAsksOnce_data();
    void windowDestroyedDuringTheQuestionAsksOnce();

private:
    // Starts the program over `home` (config/, cache/ and data/ inside it) on `x`
    // and waits for its window; empty when it appeared, else what it said.
    QString startProgram(QProcess &program, const XServer &x, const QString &home);
    // The program's mapped windows on `x` titled with its name, each with its
    // place and size on the screen.
    static QList<std::pair<QString, QRect>> windowsOf(const QProcess &program, const XServer &x);
    // Of those, the program's main window (empty when none) and its boxes.
    static std::pair<QString, QRect> mainWindowOf(const QProcess &program, const XServer &x);
    static QList<std::pair<QString, QRect>> boxesOf(const QProcess &program, const XServer &x);
    static QString titleOf(const XServer &x, const QString &id);
    static bool clickAt(const XServer &x, const QPoint &at);
    // The whole screen of `x`, or a null image.
    QImage grab(const XServer &x);

    QTemporaryDir runtimeDir_;
    QString alsaConfig_;
};

void TestKeptFiles::initTestCase()
{
    for (const char *tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(
                qPrintable(QStringLiteral("%1 is not installed (tools/install-deps.sh installs it)")
                               .arg(QLatin1String(tool))));
    }
    QVERIFY(runtimeDir_.isValid());
    QFile::setPermissions(runtimeDir_.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The synthesizer plays into ALSA's null device: the window opens with
    // its sound and no box saying there is none.
    alsaConfig_ = runtimeDir_.filePath(QStringLiteral("asound.conf"));
    QFile alsa(alsaConfig_);
    QVERIFY(alsa.open(QIODevice::WriteOnly));
    alsa.write("pcm.!default { type null }\n");
}

QString TestKeptFiles::startProgram(QProcess &program, const XServer &x, const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", runtimeDir_.path());
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("PULSE_SERVER", "unix:/nonexistent/onkai-no-pulse");
    env.insert("ALSA_CONFIG_PATH", alsaConfig_);
    program.setProcessEnvironment(env);
    DieWithTest(program);
    program.start(QCoreApplication::applicationDirPath() + "/onkai", {});
    if (!program.waitForStarted(kServerStartMs))
        return program.errorString();
    // A first start loads the whole soundfont before its window: on a machine
    // busy with builds and other suites that can take far longer than usual.
    constexpr int kWindowMs = 6 * kServerStartMs;
    if (!Xdotool(x.display(),
                 {"search", "--sync", "--all", "--onlyvisible", "--pid",
                  QString::number(program.processId()), "--name", "Veltan"},
                 nullptr, kWindowMs))
        return QStringLiteral("the window did not appear: ") +
               QString::fromLocal8Bit(program.readAllStandardError());
    return {};
}

void TestKeptFiles::spoiledFileOfItsOwnStopsNothing_data()
{
    QTest::addColumn<QString>("file");  // under the test's home
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");  // the one line that says what was ignored
    for (const char *kind : {"fifo", "link to /dev/zero", "huge"}) {
        QTest::addRow("settings: %s", kind)
            << kSettings << kind << "^onkai: ignoring the settings file .*onkai\\.conf: ";
        if (qstrcmp(kind, "huge") != 0) {
            QTest::addRow("soundfont record: %s", kind)
                << kRecord << kind << "ignoring the soundfont record .*soundfonts: ";
        }
    }
}

void TestKeptFiles::spoiledFileOfItsOwnStopsNothing()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QTemporaryDir home;
    const QString path = home.filePath(file);
    const QString spoiled = Spoil(path, kind);
    QVERIFY2(spoiled.isEmpty(), qPrintable(spoiled));

    XServer x;
    QString why;
    QVERIFY2(x.start(&why), qPrintable(why));
    QProcess program;
    why = startProgram(program, x, home.path());
    QVERIFY2(why.isEmpty(), qPrintable(why));

    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY2(program.waitForFinished(kEndMs), "SIGTERM did not end the program");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + SIGTERM);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    const QStringList lines = err.split('\n').filter(QRegularExpression(said));
    QVERIFY2(lines.size() == 1, qPrintable(err));
    // A record in the way was replaced by a good one; a settings file is
    // only replaced by a change of settings.
    if (file == kRecord) {
        const QFileInfo record(path);
        QVERIFY2(!record.isSymLink() && (!record.exists() || record.isFile()),
                 qPrintable(record.symLinkTarget()));
    }
}

void TestKeptFiles::windowClosedByAnotherProgramEndsIt_data()
{
    QTest::addColumn<bool>("destroyed");
    // What a session manager or `xdotool windowclose` does: the X window is
    // destroyed, the program is not told otherwise.
    QTest::newRow("X window destroyed") << true;
    QTest::newRow("asked to close (WM_DELETE_WINDOW)") << false;
}

void TestKeptFiles::windowClosedByAnotherProgramEndsIt()
{
    QFETCH(bool, destroyed);
    QTemporaryDir home;
    XServer x;
    QString why;
    QVERIFY2(x.start(&why), qPrintable(why));
    QProcess program;
    why = startProgram(program, x, home.path());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QString window;
    QVERIFY(Xdotool(x.display(),
                    {"search", "--all", "--onlyvisible", "--pid",
                     QString::number(program.processId()), "--name", "Veltan"},
                    &window));
    const QString id = window.trimmed().split('\n').constFirst();
    if (destroyed)
        QVERIFY(Xdotool(x.display(), {"windowclose", id}));
    else
        QVERIFY(AskToClose(x.display(), xcb_window_t(id.toULong())));
    QVERIFY2(program.waitForFinished(kEndMs),
             qPrintable(QStringLiteral("the program went on without its window: ") +
                        QString::fromLocal8Bit(program.readAllStandardError())));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);  // as the title bar's close ends it
}

QList<std::pair<QString, QRect>> TestKeptFiles::windowsOf(const QProcess &program, const XServer &x)
{
    return WindowsOf(x.display(), program.processId());
}

std::pair<QString, QRect> TestKeptFiles::mainWindowOf(const QProcess &program, const XServer &x)
{
    for (const auto &window : windowsOf(program, x)) {
        if (window.second.width() >= kLargestBoxWidth)
            return window;
    }
    return {};
}

QList<std::pair<QString, QRect>> TestKeptFiles::boxesOf(const QProcess &program, const XServer &x)
{
    QList<std::pair<QString, QRect>> boxes = windowsOf(program, x);
    boxes.removeIf([](const auto &window) { return window.second.width() >= kLargestBoxWidth; });
    return boxes;
}

QString TestKeptFiles::titleOf(const XServer &x, const QString &id)
{
    return TitleOf(x.display(), id);
}

bool TestKeptFiles::clickAt(const XServer &x, const QPoint &at)
{
    return ClickAt(x.display(), at);
}

QImage TestKeptFiles::grab(const XServer &x)
{
    QProcess grabber;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    grabber.setProcessEnvironment(env);
    DieWithTest(grabber);
    const QString path = runtimeDir_.filePath(QStringLiteral("screen.png"));
    grabber.start(QCoreApplication::applicationDirPath() + "/onkai-screengrab", {path});
    if (!grabber.waitForFinished(kServerStartMs) || grabber.exitCode() != 0)
        return {};
    return QImage(path);
}

void TestKeptFiles::closeTakenBackLeavesAWorkingWindow_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("X window destroyed") << true;
    QTest::newRow("asked to close (WM_DELETE_WINDOW)") << false;
}

void TestKeptFiles::closeTakenBackLeavesAWorkingWindow()
{
    QFETCH(bool, destroyed);
    QTemporaryDir home;
    XServer x;
    QString why;
    QVERIFY2(x.start(&why), qPrintable(why));
    QProcess program;
    why = startProgram(program, x, home.path());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    auto mainWindow = [&]() -> std::pair<QString, QRect> {
        for (const auto &window : windowsOf(program, x)) {
            if (window.second.width() >= kLargestBoxWidth)
                return window;
        }
        return {};
    };
    auto titleOf = [&x](const QString &id) {
        QString title;
        Xdotool(x.display(), {"getwindowname", id}, &title);
        return title.trimmed();
    };
    auto click = [&x](const QPoint &at) {
        return Xdotool(x.display(), {"mousemove", QString::number(at.x()), QString::number(at.y()),
                                     "click", "1"});
    };
    auto headInk = [&](const QPoint &origin) {
        const QImage screen = grab(x);
        return screen.isNull() ? -1 : qGray(screen.pixel(origin + kSlot3Head));
    };
    const auto [first, shape] = mainWindow();
    QVERIFY(!first.isEmpty());
    QCOMPARE(shape.size(), toQSize(onkai::layout::kClientArea.size()));

    // One pick leaves a melody that was never saved.
    QVERIFY(click(shape.topLeft() + kButton20.center()));
    QTRY_VERIFY_WITH_TIMEOUT(titleOf(first).startsWith('*'), kShownMs);
    if (destroyed)
        QVERIFY(Xdotool(x.display(), {"windowclose", first}));
    else
        QVERIFY(AskToClose(x.display(), xcb_window_t(first.toULong())));
    // The question 保存しますか？ comes up; Escape answers キャンセル.
    auto asking = [&] {
        const auto windows = windowsOf(program, x);
        return std::any_of(windows.begin(), windows.end(), [](const auto &window) {
            return window.second.width() < kLargestBoxWidth;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(asking(), kShownMs);
    QVERIFY(Xdotool(x.display(), {"key", "Escape"}));

    // The window is there again (in an X window of its own when the first
    // was destroyed), shows the melody and takes clicks: the pick taken back
    // leaves the staff bare and nothing unsaved.
    std::pair<QString, QRect> again;
    QTRY_VERIFY2_WITH_TIMEOUT(!asking() && !(again = mainWindow()).first.isEmpty(),
                              qPrintable(QStringLiteral("no window after キャンセル: ") +
                                         QString::fromLocal8Bit(program.readAllStandardError())),
                              kShownMs);
    QCOMPARE(again.first != first, destroyed);
    QCOMPARE(again.second.size(), shape.size());
    QTRY_VERIFY_WITH_TIMEOUT(titleOf(again.first).startsWith('*'), kShownMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const int ink = headInk(again.second.topLeft());
            return ink >= 0 && ink < 100;
        }(),
        kShownMs);
    QVERIFY(click(again.second.topLeft() + kButton20.center()));
    QTRY_VERIFY_WITH_TIMEOUT(headInk(again.second.topLeft()) > 200, kShownMs);
    QTRY_COMPARE_WITH_TIMEOUT(titleOf(again.first), QString::fromUtf8(onkai::layout::kWindowTitle),
                              kShownMs);
    QCOMPARE(program.state(), QProcess::Running);

    // With nothing left unsaved, the same close ends the program at once.
    if (destroyed)
        QVERIFY(Xdotool(x.display(), {"windowclose", again.first}));
    else
        QVERIFY(AskToClose(x.display(), xcb_window_t(again.first.toULong())));
    QVERIFY2(program.waitForFinished(kEndMs),
             qPrintable(QStringLiteral("the program went on: ") +
                        QString::fromLocal8Bit(program.readAllStandardError())));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Nothing was asked of the X window that was gone.
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(!err.contains(QLatin1String("XCB error")), qPrintable(err));
}

void TestKeptFiles::windowDestroyedDuringTheQuestionAsksOnce_data()
{
    QTest::addColumn<bool>("byExitButton");  // else by the frame's close button
    QTest::newRow("終了") << true;
    QTest::newRow("asked to close (WM_DELETE_WINDOW)") << false;
}

void TestKeptFiles::windowDestroyedDuringTheQuestionAsksOnce()
{
    QFETCH(bool, byExitButton);
    QTemporaryDir home;
    XServer x;
    QString why;
    QVERIFY2(x.start(&why), qPrintable(why));
    QProcess program;
    why = startProgram(program, x, home.path());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const auto [first, shape] = mainWindowOf(program, x);
    QVERIFY(!first.isEmpty());
    QVERIFY(clickAt(x, shape.topLeft() + kButton20.center()));
    QTRY_VERIFY_WITH_TIMEOUT(titleOf(x, first).startsWith('*'), kShownMs);

    // 保存しますか？ comes up, and while it is open another program destroys
    // the window.
    if (byExitButton)
        QVERIFY(clickAt(x, shape.topLeft() + toQRect(onkai::layout::kCommand5.geometry).center()));
    else
        QVERIFY(AskToClose(x.display(), xcb_window_t(first.toULong())));
    QTRY_COMPARE_WITH_TIMEOUT(boxesOf(program, x).size(), 1, kShownMs);
    const QString box = boxesOf(program, x).constFirst().first;
    QVERIFY(Xdotool(x.display(), {"windowclose", first}));

    // The window comes back, still marked as unsaved, under the one question
    // that was open, which stays in front and takes the keyboard.
    std::pair<QString, QRect> again;
    QTRY_VERIFY2_WITH_TIMEOUT(
        boxesOf(program, x).size() > 1 || !(again = mainWindowOf(program, x)).first.isEmpty(),
        qPrintable(QStringLiteral("no window again: ") +
                   QString::fromLocal8Bit(program.readAllStandardError())),
        kShownMs);
    // A second question would come up within this time, as the first did.
    QTest::qWait(1000);
    const auto boxes = boxesOf(program, x);
    QCOMPARE(boxes.size(), 1);
    QVERIFY(again.first != first);
    QTRY_VERIFY_WITH_TIMEOUT(titleOf(x, again.first).startsWith('*'), kShownMs);
    QCOMPARE(boxes.constFirst().first, box);
    QString focus;
    QVERIFY(Xdotool(x.display(), {"getwindowfocus", "-f"}, &focus));
    QCOMPARE(focus.trimmed(), box);
    const QImage screen = grab(x);
    QVERIFY(!screen.isNull());
    const QRect inside = boxes.constFirst().second.adjusted(4, 4, -4, -4);
    const QRgb cyan = qRgb(onkai::layout::kBackColour.r, onkai::layout::kBackColour.g,
                           onkai::layout::kBackColour.b);
    int cyanPixels = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            cyanPixels += screen.pixel(x, y) == cyan ? 1 : 0;
    }
    QVERIFY2(cyanPixels == 0, qPrintable(QStringLiteral("the window's background over the box: %1 "
                                                        "pixels")
                                             .arg(cyanPixels)));

    // キャンセル leaves no question behind and the melody unsaved; the next
    // pick is asked about too.
    QVERIFY(Xdotool(x.display(), {"key", "Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(boxesOf(program, x).isEmpty(), kShownMs);
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(titleOf(x, again.first).startsWith('*'));
    const QPoint button21 = again.second.topLeft() + kButton20.center() +
                            QPoint(0, onkai::layout::kRowY[3] - onkai::layout::kRowY[2]);
    QVERIFY(clickAt(x, button21));
    QVERIFY(AskToClose(x.display(), xcb_window_t(again.first.toULong())));
    QTRY_COMPARE_WITH_TIMEOUT(boxesOf(program, x).size(), 1, kShownMs);
    QVERIFY(Xdotool(x.display(), {"key", "Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(boxesOf(program, x).isEmpty(), kShownMs);
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(titleOf(x, again.first).startsWith('*'));
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(kEndMs));
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(!err.contains(QLatin1String("XCB error")), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestKeptFiles)
#include "tst_keptfiles.moc"
