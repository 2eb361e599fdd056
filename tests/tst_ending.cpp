// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The real program told to stop from outside while a phrase plays: by each of
// SIGTERM, SIGINT, SIGHUP and SIGQUIT, and by its X server going away. Its
// notes go to a JACK receiver of the test's own; once the program has ended
// no key may be left sounding there. Each case is tried several times, the
// stop landing wherever the phrase happens to be. A melody not yet saved
// when a signal ends the program is offered again at the next start.
#include "jackrig.h"
#include "layout.h"
#include "qtgeometry.h"
#include "recoverycopy.h"
#include "regularfile.h"
#include "xserver.h"

#include <RtMidi.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace onkai;
using namespace onkai::test;

namespace {

constexpr int kTries = 10;
constexpr int kStartMs = 15'000;  // the program to come up, on a loaded machine
constexpr int kEndMs = 10'000;    // the program to end once told
constexpr int kQuietMs = 300;     // no further arrival this long: the output has drained
constexpr int kClickTries = 5;
constexpr int kFirstNoteMs = 3000;     // from the click on play to its first note
constexpr int kLargestBoxWidth = 800;  // a box is far narrower than the window
// A question that would come up does so within this time, as the first one does.
constexpr int kNoQuestionMs = 1500;

const QString kTitle = QString::fromUtf8(layout::kWindowTitle);
const QString kRecovery = QStringLiteral("data/onkai/recovery");  // under the test's home

// Grid button `index` in client coordinates of a window at design size.
QPoint GridButton(int index)
{
    const auto slot = size_t(index / kRowCount);
    const auto row = size_t(index % kRowCount);
    return QRect(layout::kSlotX.at(slot), layout::kRowY.at(row), layout::kSlotWidth.at(slot),
                 layout::kRowHeight)
        .center();
}

// The melody of one pick of grid button `index` on an empty grid.
std::array<int, kSlotCount> OnePick(int index)
{
    std::array<int, kSlotCount> choices{};
    choices.at(size_t(index / kRowCount)) = index % kRowCount + 1;
    return choices;
}

// The recovery copies in `folder`, by file name, each with its slots; a
// copy that does not read as one has slots of -1.
QMap<QString, std::array<int, kSlotCount>> CopiesIn(const QString &folder)
{
    QMap<QString, std::array<int, kSlotCount>> copies;
    for (const QFileInfo &file : QDir(folder).entryInfoList({"*.onkai"}, QDir::Files)) {
        const RegularRead read = readRegularFile(file.filePath(), kMaxMelodyFileBytes);
        const auto recovered = read.bytes ? parseRecoveryBytes(*read.bytes) : std::nullopt;
        std::array<int, kSlotCount> none;
        none.fill(-1);
        copies.insert(file.fileName(), recovered ? recovered->melody.choices : none);
    }
    return copies;
}

}  // namespace

class TestEnding : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stopFromOutsideLeavesNoKeySounding_data();
    void stopFromOutsideLeavesNoKeySounding();
    void signalKeepsTheMelodyForTheNextStart_data();
    void signalKeepsTheMelodyForTheNextStart();
    void eachRunningProgramKeepsItsOwnCopy();
    void plainWindowKeepsAndOffersNothing();

private:
    // Starts the program on `x` over `home` (its config/, cache/ and data/)
    // and waits for its main window; empty when it came, else why not.
    QString startProgram(QProcess &program, const XServer &x, const QString &home,
                         const QStringList &arguments = {});
    // The main window of `program` (its id, and its place on the screen;
    // empty when it has none) and its boxes.
    static std::pair<QString, QRect> mainWindowOf(const QProcess &program, const XServer &x);
    static int boxesOf(const QProcess &program, const XServer &x);
    // Ends `program` by `signal` and checks that it said so in its status.
    static bool endBySignal(QProcess &program, int signal);

    std::unique_ptr<JackServer> server_;
    std::unique_ptr<KeyReceiver> receiver_;
    QTemporaryDir runtimeDir_;
};

void TestEnding::initTestCase()
{
    for (const char *tool : {"jackd", "jack_wait", "Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(
                qPrintable(QStringLiteral("%1 is not installed (tools/install-deps.sh installs it)")
                               .arg(QLatin1String(tool))));
    }
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    if (std::find(apis.begin(), apis.end(), RtMidi::UNIX_JACK) == apis.end())
        QSKIP("this RtMidi was built without JACK support");
    server_ = std::make_unique<JackServer>();
    QString why;
    QVERIFY2(server_->start(&why), qPrintable(why));
    receiver_ = std::make_unique<KeyReceiver>();
    QVERIFY2(receiver_->ok(), qPrintable(receiver_->error()));
}

void TestEnding::stopFromOutsideLeavesNoKeySounding_data()
{
    QTest::addColumn<int>("signal");  // 0: the X server goes away
    QTest::addColumn<int>("status");  // the program's exit status
    QTest::newRow("SIGTERM") << int(SIGTERM) << 128 + SIGTERM;
    QTest::newRow("SIGINT") << int(SIGINT) << 128 + SIGINT;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 128 + SIGHUP;
    QTest::newRow("SIGQUIT") << int(SIGQUIT) << 128 + SIGQUIT;
    QTest::newRow("lost display") << 0 << 1;  // Qt's own exit(1)
}

void TestEnding::stopFromOutsideLeavesNoKeySounding()
{
    QFETCH(int, signal);
    QFETCH(int, status);
    const QPoint play =
        toQRect(layout::kClientArea).topLeft() + toQRect(layout::kCommand3.geometry).center();

    for (int attempt = 0; attempt < kTries; ++attempt) {
        const QString at = QStringLiteral("try %1: ").arg(attempt + 1);
        XServer x;
        QString why;
        QVERIFY2(x.start(&why), qPrintable(at + why));
        receiver_->clear();

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("XDG_RUNTIME_DIR", runtimeDir_.path());
        env.insert("JACK_DEFAULT_SERVER", server_->name());
        env.insert("JACK_NO_START_SERVER", "1");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        DieWithTest(program);
        program.start(QCoreApplication::applicationDirPath() + "/onkai",
                      {"--output", KeyReceiver::portName()});
        QVERIFY2(program.waitForStarted(kStartMs), qPrintable(at + program.errorString()));
        QVERIFY2(Xdotool(x.display(), {"search", "--sync", "--all", "--onlyvisible", "--pid",
                                       QString::number(program.processId()), "--name", "Veltan"}),
                 qPrintable(at + "the window did not appear: " + program.readAll()));

        // Play all four bars; stop it at a varying point while a key sounds.
        // A click that lands before the window takes input is lost: click
        // again until the phrase starts.
        bool playing = false;
        for (int click = 0; click < kClickTries && !playing; ++click) {
            QVERIFY(Xdotool(x.display(), {"mousemove", QString::number(play.x()),
                                          QString::number(play.y()), "click", "1"}));
            playing = QTest::qWaitFor([&] { return receiver_->count() > 0; }, kFirstNoteMs);
        }
        QVERIFY2(playing, qPrintable(at + "the phrase did not start: " + program.readAll()));
        QTRY_VERIFY_WITH_TIMEOUT(
            receiver_->count() >= 1 + 2 * (attempt % 6) && receiver_->anySounding(), kStartMs);
        if (signal != 0)
            ::kill(pid_t(program.processId()), signal);
        else
            x.stop();

        QVERIFY2(program.waitForFinished(kEndMs), qPrintable(at + "the program did not end"));
        QTRY_VERIFY_WITH_TIMEOUT(receiver_->msSinceLast() >= kQuietMs, kEndMs);
        const auto keys = receiver_->sounding();
        QStringList left;
        for (int key = 0; key < int(keys.size()); ++key) {
            if (keys[size_t(key)])
                left << QString::number(key);
        }
        QVERIFY2(left.isEmpty(), qPrintable(at + "left sounding: " + left.join(' ') + "\n" +
                                            QString::fromLocal8Bit(program.readAll())));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
    }
}

QString TestEnding::startProgram(QProcess &program, const XServer &x, const QString &home,
                                 const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_RUNTIME_DIR", runtimeDir_.path());
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("JACK_DEFAULT_SERVER", server_->name());
    env.insert("JACK_NO_START_SERVER", "1");
    program.setProcessEnvironment(env);
    DieWithTest(program);
    program.start(QCoreApplication::applicationDirPath() + "/onkai",
                  QStringList{"--output", KeyReceiver::portName()} + arguments);
    if (!program.waitForStarted(kStartMs))
        return program.errorString();
    if (!Xdotool(x.display(), {"search", "--sync", "--all", "--onlyvisible", "--pid",
                               QString::number(program.processId()), "--name", "Veltan"}))
        return "the window did not appear: " + program.readAllStandardError();
    if (!QTest::qWaitFor([&] { return !mainWindowOf(program, x).first.isEmpty(); }, kStartMs))
        return QStringLiteral("no main window among the program's windows");
    return {};
}

std::pair<QString, QRect> TestEnding::mainWindowOf(const QProcess &program, const XServer &x)
{
    for (const auto &window : WindowsOf(x.display(), program.processId())) {
        if (window.second.width() >= kLargestBoxWidth)
            return window;
    }
    return {};
}

int TestEnding::boxesOf(const QProcess &program, const XServer &x)
{
    const auto windows = WindowsOf(x.display(), program.processId());
    return int(std::count_if(windows.begin(), windows.end(), [](const auto &window) {
        return window.second.width() < kLargestBoxWidth;
    }));
}

bool TestEnding::endBySignal(QProcess &program, int signal)
{
    ::kill(pid_t(program.processId()), signal);
    return program.waitForFinished(kEndMs) && program.exitStatus() == QProcess::NormalExit &&
           program.exitCode() == 128 + signal;
}

void TestEnding::signalKeepsTheMelodyForTheNextStart_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("asking");   // 保存しますか？ is open when the signal comes
    QTest::addColumn<bool>("restore");  // answered 復元, else 破棄
    QTest::newRow("SIGTERM, 復元") << int(SIGTERM) << false << true;
    QTest::newRow("SIGHUP while asked, 復元") << int(SIGHUP) << true << true;
    QTest::newRow("SIGINT, 破棄") << int(SIGINT) << false << false;
    QTest::newRow("SIGTERM while asked, 破棄") << int(SIGTERM) << true << false;
}

void TestEnding::signalKeepsTheMelodyForTheNextStart()
{
    QFETCH(int, signal);
    QFETCH(bool, asking);
    QFETCH(bool, restore);
    constexpr int kPicked = 20;  // slot 3, row 2
    QTemporaryDir home;
    const QString folder = home.filePath(kRecovery);
    XServer x;
    QString why;
    QVERIFY2(x.start(&why), qPrintable(why));

    QProcess first;
    why = startProgram(first, x, home.path());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const auto [window, place] = mainWindowOf(first, x);
    QCOMPARE(boxesOf(first, x), 0);  // nothing was left to offer
    QVERIFY(ClickAt(x.display(), place.topLeft() + GridButton(kPicked)));
    QTRY_VERIFY_WITH_TIMEOUT(TitleOf(x.display(), window).startsWith('*'), kStartMs);
    if (asking) {
        QVERIFY(
            ClickAt(x.display(), place.topLeft() + toQRect(layout::kCommand5.geometry).center()));
        QTRY_COMPARE_WITH_TIMEOUT(boxesOf(first, x), 1, kStartMs);
    }
    // Signalled at once: the copy of the last pick may still be on its way.
    QVERIFY2(endBySignal(first, signal), qPrintable(first.readAllStandardError()));
    const auto left = CopiesIn(folder);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first(), OnePick(kPicked));

    // The next start asks, once, whether to bring it back.
    QProcess next;
    why = startProgram(next, x, home.path());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(boxesOf(next, x), 1, kStartMs);
    const QString again = mainWindowOf(next, x).first;
    QCOMPARE(TitleOf(x.display(), again), kTitle);
    // 復元 is the default button; Tab takes the focus to 破棄.
    if (restore)
        QVERIFY(Xdotool(x.display(), {"key", "Return"}));
    else
        QVERIFY(Xdotool(x.display(), {"key", "Tab", "space"}));
    QTRY_COMPARE_WITH_TIMEOUT(boxesOf(next, x), 0, kStartMs);
    if (restore) {
        // Unsaved again, and kept again under the new program's own copy.
        QTRY_VERIFY_WITH_TIMEOUT(TitleOf(x.display(), again).startsWith('*'), kStartMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            CopiesIn(folder).size() == 1 && CopiesIn(folder).firstKey() != left.firstKey(),
            kStartMs);
        QCOMPARE(CopiesIn(folder).first(), OnePick(kPicked));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(CopiesIn(folder).isEmpty(), kStartMs);
        QCOMPARE(TitleOf(x.display(), again), kTitle);
    }
    QCOMPARE(next.state(), QProcess::Running);

    // Taking the pick back leaves nothing unsaved, and no copy; the exit
    // button then ends the program cleanly, leaving nothing behind.
    const QPoint origin = mainWindowOf(next, x).second.topLeft();
    if (restore) {
        QVERIFY(ClickAt(x.display(), origin + GridButton(kPicked)));
        QTRY_COMPARE_WITH_TIMEOUT(TitleOf(x.display(), again), kTitle, kStartMs);
        QTRY_VERIFY_WITH_TIMEOUT(CopiesIn(folder).isEmpty(), kStartMs);
    }
    QVERIFY(ClickAt(x.display(), origin + toQRect(layout::kCommand5.geometry).center()));
    QVERIFY2(next.waitForFinished(kEndMs), qPrintable(next.readAllStandardError()));
    QCOMPARE(next.exitStatus(), QProcess::NormalExit);
    QCOMPARE(next.exitCode(), 0);
    QVERIFY(CopiesIn(folder).isEmpty());
    QVERIFY(QDir(folder).entryList({"*.lock"}, QDir::Files).isEmpty());
}

void TestEnding::eachRunningProgramKeepsItsOwnCopy()
{
    QTemporaryDir home;
    const QString folder = home.filePath(kRecovery);
    XServer x;
    QString why;
    QVERIFY2(x.start(&why), qPrintable(why));

    // Two programs side by side, each with a melody of its own unsaved.
    QProcess a;
    why = startProgram(a, x, home.path());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const auto [windowA, placeA] = mainWindowOf(a, x);
    QVERIFY(ClickAt(x.display(), placeA.topLeft() + GridButton(20)));
    QTRY_VERIFY_WITH_TIMEOUT(CopiesIn(folder).size() == 1, kStartMs);
    const QString copyA = CopiesIn(folder).firstKey();

    QProcess b;
    why = startProgram(b, x, home.path());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QTest::qWait(kNoQuestionMs);
    QCOMPARE(boxesOf(b, x), 0);  // a running program's copy is not offered
    const auto [windowB, placeB] = mainWindowOf(b, x);
    QVERIFY(ClickAt(x.display(), placeB.topLeft() + GridButton(41)));
    QTRY_COMPARE_WITH_TIMEOUT(CopiesIn(folder).size(), 2, kStartMs);
    QString copyB;
    for (const QString &name : CopiesIn(folder).keys()) {
        if (name != copyA)
            copyB = name;
    }
    QTRY_COMPARE_WITH_TIMEOUT(CopiesIn(folder).value(copyA), OnePick(20), kStartMs);
    QTRY_COMPARE_WITH_TIMEOUT(CopiesIn(folder).value(copyB), OnePick(41), kStartMs);

    // The first ends by a signal; a third program offers its melody alone.
    QVERIFY(endBySignal(a, SIGTERM));
    QProcess c;
    why = startProgram(c, x, home.path());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(boxesOf(c, x), 1, kStartMs);
    QVERIFY(Xdotool(x.display(), {"key", "Return"}));
    QTRY_COMPARE_WITH_TIMEOUT(boxesOf(c, x), 0, kStartMs);
    QTRY_VERIFY_WITH_TIMEOUT(!CopiesIn(folder).contains(copyA), kStartMs);
    const auto copies = CopiesIn(folder);
    QCOMPARE(copies.size(), 2);
    QCOMPARE(copies.value(copyB), OnePick(41));
    for (auto copy = copies.begin(); copy != copies.end(); ++copy) {
        if (copy.key() != copyB)
            QCOMPARE(copy.value(), OnePick(20));
    }
    QTest::qWait(kNoQuestionMs);
    QCOMPARE(boxesOf(c, x), 0);  // one question, and no more
    QVERIFY(endBySignal(b, SIGTERM));
    QVERIFY(endBySignal(c, SIGTERM));
}

void TestEnding::plainWindowKeepsAndOffersNothing()
{
    QTemporaryDir home;
    const QString folder = home.filePath(kRecovery);
    XServer x;
    QString why;
    QVERIFY2(x.start(&why), qPrintable(why));

    // A melody left by a program that a signal ended.
    QProcess first;
    why = startProgram(first, x, home.path());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(ClickAt(x.display(), mainWindowOf(first, x).second.topLeft() + GridButton(20)));
    QTRY_COMPARE_WITH_TIMEOUT(CopiesIn(folder).size(), 1, kStartMs);
    QVERIFY(endBySignal(first, SIGTERM));
    const auto left = CopiesIn(folder);

    // The window as designed neither offers it nor keeps a copy of its own.
    QProcess plain;
    why = startProgram(plain, x, home.path(), {"--plain"});
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QTest::qWait(kNoQuestionMs);
    QCOMPARE(boxesOf(plain, x), 0);
    const auto [window, place] = mainWindowOf(plain, x);
    QVERIFY(ClickAt(x.display(), place.topLeft() + GridButton(41)));
    QTest::qWait(kNoQuestionMs);
    QCOMPARE(TitleOf(x.display(), window), kTitle);
    QCOMPARE(CopiesIn(folder), left);
    QVERIFY(endBySignal(plain, SIGTERM));
    QCOMPARE(CopiesIn(folder), left);
}

QTEST_GUILESS_MAIN(TestEnding)
#include "tst_ending.moc"
