// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The external output end to end: a JACK server of the test's own on the
// dummy driver, a receiving JACK client, and the real window sending to it
// through the output that the catalog picks by the receiver's name.
#include "facebutton.h"
#include "fluidsynthoutput.h"
#include "form1.h"
#include "formcontrols.h"
#include "formfixture.h"
#include "jackrig.h"
#include "outputcatalog.h"
#include "qteventpump.h"
#include "sequencerportoutput.h"

#include <RtMidi.h>

#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>

using namespace onkai;
using namespace onkai::test;

namespace {

// Arrival times are taken in the receiver's cycle, so a gap between two
// messages can look up to a cycle shorter than it was sent, plus scheduling.
constexpr qint64 kArrivalSlackMs = 15;
// The two-bar phrase lasts 3200 ms; a send that blocked would stretch it far
// past this.
constexpr qint64 kTwoBarsMs = 3200;
constexpr qint64 kHangGuardMs = 2000;

// Passes every call on to the output under test and keeps what each send
// returned.
class NotingOut final : public MidiOut {
public:
    explicit NotingOut(MidiOut &inner) : inner_(inner) {}
    std::string name() const override { return inner_.name(); }
    int outputCount() override { return inner_.outputCount(); }
    MidiHandle openDefault() override { return inner_.openDefault(); }
    bool sendShort(MidiHandle handle, quint32 message) override
    {
        const bool sent = inner_.sendShort(handle, message);
        results.append(sent);
        return sent;
    }
    void close(MidiHandle handle) override { inner_.close(handle); }

    QList<bool> results;

private:
    MidiOut &inner_;
};

// The real window with the real clock and event loop over an output, so
// notes take real time.
struct RealWindow {
    explicit RealWindow(MidiOut &output)
        : out(output),
          sound(out, clock, pump),
          window({&sound, test::FormFixture::DefaultPictureDir(), [this] { ++beeps; },
                  [this] { ++ended; }})
    {
    }

    SteadyTickClock clock;
    QtEventPump pump;
    NotingOut out;
    Module1 sound;
    int beeps = 0;
    int ended = 0;
    Form1 window;
};

struct Expected {
    QByteArray bytes;
    qint64 atMs;  // nominal send time from the first message
};

QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// One bar of the two-bar phrase from startMs: fixed A4, two eighth slots,
// fixed A4, rest. A slot without a choice sounds C4.
QList<Expected> Bar(qint64 startMs, const char *firstSlotKey, const char *secondSlotKey)
{
    auto on = [](const char *key) { return Hex(QByteArray("90").append(key).append("7f")); };
    auto off = [](const char *key) { return Hex(QByteArray("90").append(key).append("00")); };
    return {{on("45"), startMs},
            {off("45"), startMs + 400},
            {on(firstSlotKey), startMs + 400},
            {off(firstSlotKey), startMs + 600},
            {on(secondSlotKey), startMs + 600},
            {off(secondSlotKey), startMs + 800},
            {on("45"), startMs + 800},
            {off("45"), startMs + 1200},
            {off("3c"), startMs + 1200}};
}

// The two bars with only slot 3 chosen, as A4.
QList<Expected> TwoBarsWithSlot3A4()
{
    return Bar(0, "3c", "3c") + Bar(1600, "3c", "45");
}

QList<QByteArray> BytesOf(const QList<Expected> &expected)
{
    QList<QByteArray> result;
    for (const Expected &e : expected)
        result.append(e.bytes);
    return result;
}

}  // namespace

class TestJack : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void catalogListsJackPortsAndMakesTheMatchingOutput();
    void portOutputSendsCompleteShortMessagesOnly();
    void outputClosedRightAfterItsLastSend();
    void pickAndTwoBarsArriveInOrder();
    void outputVanishingMidPhrase_data();
    void outputVanishingMidPhrase();
    void outputComesBack_data();
    void outputComesBack();

private:
    std::unique_ptr<JackServer> server_;
    std::unique_ptr<Receiver> receiver_;
};

void TestJack::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty())
        QSKIP("jackd is not installed (Debian: jackd2), so there is no JACK server to send to");
    if (QStandardPaths::findExecutable(QStringLiteral("jack_wait")).isEmpty())
        QSKIP(
            "jack_wait (from jackd2) is not installed, so the test cannot tell when its server is "
            "up");
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    if (std::find(apis.begin(), apis.end(), RtMidi::UNIX_JACK) == apis.end())
        QSKIP("this RtMidi was built without JACK support");
}

void TestJack::init()
{
    server_ = std::make_unique<JackServer>();
    QString why;
    if (!server_->start(&why))
        QFAIL(qPrintable(why));
    receiver_ = std::make_unique<Receiver>("onkai-test-receiver");
    QVERIFY2(receiver_->ok(), qPrintable(receiver_->error()));
}

void TestJack::cleanup()
{
    receiver_.reset();
    server_.reset();
}

void TestJack::catalogListsJackPortsAndMakesTheMatchingOutput()
{
    const QString port = QString::fromStdString(receiver_->portName());
    OutputCatalog catalog;

    const QStringList names = catalog.names();
    QCOMPARE(names.first(), QString::fromStdString(FluidSynthOutput().name()));
    QVERIFY2(names.contains("JACK: " + port), qPrintable(names.join(", ")));
    // ALSA may be missing here (no /dev/snd/seq): the JACK ports are listed all the same.
    QVERIFY2(!catalog.unreachable().join(' ').contains("JACK"),
             qPrintable(catalog.unreachable().join(' ')));

    std::unique_ptr<MidiOut> byName = catalog.create(port.toUpper());
    QVERIFY(byName);
    QCOMPARE(QString::fromStdString(byName->name()), "JACK: " + port);
    QCOMPARE(byName->outputCount(), 1);

    for (const QString &text : {QString(), QStringLiteral("fluidSYNTH")}) {
        std::unique_ptr<MidiOut> embedded = catalog.create(text);
        QVERIFY(embedded);
        QCOMPARE(QString::fromStdString(embedded->name()), names.first());
    }
    QVERIFY(!catalog.create(QStringLiteral("no output is called this")));
}

void TestJack::portOutputSendsCompleteShortMessagesOnly()
{
    SequencerPortOutput missing(SequencerPortOutput::System::Jack, "nobody-here:in");
    QCOMPARE(missing.outputCount(), 0);
    QCOMPARE(missing.openDefault(), MidiHandle(0));

    SequencerPortOutput port(SequencerPortOutput::System::Jack, receiver_->portName());
    QCOMPARE(port.outputCount(), 1);
    const MidiHandle handle = port.openDefault();
    QVERIFY(handle != 0);
    QCOMPARE(port.sendShort(0, 0x7F4590), false);
    QCOMPARE(port.sendShort(handle + 1, 0x7F4590), false);

    struct Case {
        quint32 message;
        bool sent;
    };
    const QList<Case> cases{
        {0x7F4590, true},    // note-on: three bytes
        {0x000005C3, true},  // program change: two bytes, the third ignored
        {0x0000F8, true},    // timing clock: one byte
        {0x001251, false},   // no status byte
        {0x008090, false},   // a data byte with its top bit set
        {0x0000F0, false},   // system exclusive is no short message
        {0x0000F9, false},   // undefined status
        {0x004080, true},    // note-off, channel 1
    };
    for (const Case &c : cases)
        QVERIFY2(port.sendShort(handle, c.message) == c.sent,
                 qPrintable(QString::number(c.message, 16)));

    const QList<QByteArray> expected{Hex("90457f"), Hex("c305"), Hex("f8"), Hex("804000")};
    QVERIFY(receiver_->waitFor(expected.size()));
    QCOMPARE(receiver_->bytes(), expected);

    port.close(handle);
    QCOMPARE(port.sendShort(handle, 0x7F4590), false);
    port.close(handle);
    QTest::qWait(kSettleMs);
    QCOMPARE(receiver_->count(), expected.size());
}

void TestJack::outputClosedRightAfterItsLastSend()
{
    // Each opening and closing changes the server's graph, after which
    // libjack works out every client's latencies on a thread of its own: an
    // output closed at once must neither trip over that work nor drop the
    // message it sent last.
    constexpr int kRounds = 50;
    for (int i = 0; i < kRounds; ++i) {
        SequencerPortOutput port(SequencerPortOutput::System::Jack, receiver_->portName());
        const MidiHandle handle = port.openDefault();
        QVERIFY(handle != 0);
        QVERIFY(port.sendShort(handle, soundingMessage(9)));
        port.close(handle);
    }
    QVERIFY(receiver_->waitFor(kRounds));
    QCOMPARE(receiver_->count(), kRounds);
}

void TestJack::pickAndTwoBarsArriveInOrder()
{
    OutputCatalog catalog;
    std::unique_ptr<MidiOut> output = catalog.create(QString::fromStdString(receiver_->portName()));
    QVERIFY(output);
    RealWindow w(*output);
    // With no output Load would wait in its message box.
    QCOMPARE(w.out.outputCount(), 1);
    w.window.Load();
    QCOMPARE(w.beeps, 0);
    QVERIFY(w.sound.MidiOutHandle() != 0);
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));

    // Grid button 20 is slot 3, A4: a pick sounds it for 100 ms.
    QTest::mouseClick(Command4(w.window, 20), Qt::LeftButton);
    QVERIFY(receiver_->waitFor(2));
    const QList<Arrival> pick = receiver_->arrivals();
    QCOMPARE(receiver_->bytes(), (QList<QByteArray>{Hex("90457f"), Hex("904500")}));
    QVERIFY((pick[1].ns - pick[0].ns) / 1'000'000 >= 100 - kArrivalSlackMs);

    receiver_->clear();
    QTest::mouseClick(Command2(w.window), Qt::LeftButton);
    const QList<Expected> expected = TwoBarsWithSlot3A4();
    QVERIFY(receiver_->waitFor(expected.size()));
    QCOMPARE(receiver_->bytes(), BytesOf(expected));
    // Each message goes out when its step starts, not queued up.
    const QList<Arrival> phrase = receiver_->arrivals();
    for (qsizetype i = 0; i < phrase.size(); ++i) {
        const qint64 afterFirstMs = (phrase[i].ns - phrase[0].ns) / 1'000'000;
        QVERIFY2(
            afterFirstMs >= expected[i].atMs - kArrivalSlackMs,
            qPrintable(
                QStringLiteral("message %1 came %2 ms after the first").arg(i).arg(afterFirstMs)));
    }
    QVERIFY(!w.out.results.contains(false));
    QCOMPARE(w.out.results.size(), 2 + expected.size());
}

void TestJack::outputVanishingMidPhrase_data()
{
    QTest::addColumn<bool>("serverStops");
    QTest::addColumn<bool>("sendsReportFailure");
    // The receiving client quits: the port is gone from the list, so the
    // output notices and reports every later send as failed.
    QTest::newRow("receiving client quits") << false << true;
    // The whole server stops: its clients cannot tell, so the sends go
    // nowhere without failing, but nothing may crash or hang either.
    QTest::newRow("JACK server stops") << true << false;
}

void TestJack::outputVanishingMidPhrase()
{
    QFETCH(bool, serverStops);
    QFETCH(bool, sendsReportFailure);
    // After the fourth step's note-on: 7 of the phrase's 18 messages.
    constexpr qsizetype kArrivedBeforeVanishing = 7;

    OutputCatalog catalog;
    std::unique_ptr<MidiOut> output = catalog.create(QString::fromStdString(receiver_->portName()));
    QVERIFY(output);
    RealWindow w(*output);
    QCOMPARE(w.out.outputCount(), 1);
    w.window.Load();
    w.window.show();
    QTest::mouseClick(Command4(w.window, 20), Qt::LeftButton);
    QVERIFY(receiver_->waitFor(2));
    receiver_->clear();
    w.out.results.clear();

    QList<Arrival> beforeVanishing;
    bool vanished = false;
    auto vanish = [&] {
        beforeVanishing = receiver_->arrivals();
        if (serverStops)
            server_->terminate();
        else
            receiver_.reset();
        vanished = true;
    };
    receiver_->setOnArrival([&](qsizetype count) {
        if (count == kArrivedBeforeVanishing)
            QMetaObject::invokeMethod(this, vanish, Qt::QueuedConnection);
    });
    const auto detach = qScopeGuard([this] {
        if (receiver_)
            receiver_->setOnArrival({});
    });

    // Read on the millisecond counter that the waits test, which may end a
    // wait up to a millisecond early in finer time.
    const quint32 startTick = tickCountOf(w.clock.nowNs());
    QTest::mouseClick(Command2(w.window), Qt::LeftButton);
    const qint64 tookMs = tickCountOf(w.clock.nowNs()) - startTick;

    QVERIFY(vanished);
    QVERIFY2(tookMs >= kTwoBarsMs && tookMs < kTwoBarsMs + kHangGuardMs,
             qPrintable(QString::number(tookMs)));
    const QList<Expected> expected = TwoBarsWithSlot3A4();
    QCOMPARE(w.out.results.size(), expected.size());
    QList<QByteArray> arrived;
    for (const Arrival &a : beforeVanishing)
        arrived.append(a.bytes);
    QCOMPARE(arrived, BytesOf(expected).first(arrived.size()));
    QVERIFY(arrived.size() >= kArrivedBeforeVanishing);

    if (receiver_)
        QVERIFY2(receiver_->count() < expected.size(), "the server was still delivering");
    if (sendsReportFailure) {
        // Every send before the vanishing went through, and none after it.
        const qsizetype sent = w.out.results.indexOf(false);
        QVERIFY2(sent >= arrived.size() && sent < expected.size(),
                 qPrintable(QString::number(sent)));
        QVERIFY(!w.out.results.mid(sent).contains(true));
    }

    // The window carries on: a pick still takes its time and returns.
    w.out.results.clear();
    const quint32 pickTick = tickCountOf(w.clock.nowNs());
    QTest::mouseClick(Command4(w.window, 26), Qt::LeftButton);
    QVERIFY(tickCountOf(w.clock.nowNs()) - pickTick >= 100);
    QCOMPARE(w.out.results.size(), 2);
    if (sendsReportFailure)
        QCOMPARE(w.out.results, (QList<bool>{false, false}));
    QCOMPARE(w.ended, 0);
}

void TestJack::outputComesBack_data()
{
    QTest::addColumn<bool>("serverRestarts");
    QTest::newRow("receiver made again under its name") << false;
    QTest::newRow("JACK server restarted") << true;
}

void TestJack::outputComesBack()
{
    QFETCH(bool, serverRestarts);
    constexpr quint32 kKotoOnChannel1 = 0x6BC0;
    constexpr int kBackTimeoutMs = 10'000;
    const std::string portName = receiver_->portName();
    SequencerPortOutput port(SequencerPortOutput::System::Jack, portName);
    const MidiHandle handle = port.openDefault();
    QVERIFY(handle != 0);
    QVERIFY(port.sendShort(handle, kKotoOnChannel1));
    QVERIFY(receiver_->waitFor(1));
    QCOMPARE(receiver_->bytes(), QList<QByteArray>{Hex("c06b")});

    receiver_.reset();
    if (serverRestarts)
        server_->stop();
    QVERIFY(!port.sendShort(handle, soundingMessage(9)));

    // Nothing is there to send to yet: the sends keep failing and return.
    QElapsedTimer away;
    away.start();
    while (away.elapsed() < 500) {
        QVERIFY(!port.sendShort(handle, soundingMessage(9)));
        QTest::qWait(50);
    }
    if (serverRestarts) {
        QString why;
        QVERIFY2(server_->restart(&why), qPrintable(why));
    }
    receiver_ = std::make_unique<Receiver>("onkai-test-receiver");
    QVERIFY2(receiver_->ok(), qPrintable(receiver_->error()));
    QCOMPARE(receiver_->portName(), portName);

    QElapsedTimer back;
    back.start();
    // Tried until one send goes through; the macro tests once more at its end.
    bool sent = false;
    QTRY_VERIFY_WITH_TIMEOUT(sent || (sent = port.sendShort(handle, soundingMessage(9))),
                             kBackTimeoutMs);
    qInfo("sending again %lld ms after the receiver returned", back.elapsed());
    QVERIFY(receiver_->waitFor(2));
    QStringList got;
    for (const QByteArray &b : receiver_->bytes())
        got << QString::fromLatin1(b.toHex());
    qInfo("received: %s", qPrintable(got.join(' ')));
    // The instrument first, sent again by the output, then the note.
    QCOMPARE(receiver_->bytes(), (QList<QByteArray>{Hex("c06b"), Hex("90457f")}));
    port.close(handle);
}

QTEST_MAIN(TestJack)
#include "tst_jack.moc"
