// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// Nesting of click handlers: below the bound they nest as they always have;
// beyond it clicks wait their turn, in order, none lost and none twice. Also a
// burst of mouse clicks through the window, deep enough to
// overflow the stack if every click nested inside the one before.
#include "clickqueue.h"
#include "facebutton.h"
#include "formcontrols.h"
#include "formfixture.h"

#include <QTest>

using namespace onkai;
using namespace onkai::test;

class TestClickQueue : public QObject {
    Q_OBJECT

private slots:
    void clicksNestToTheBoundThenWaitInOrder_data();
    void clicksNestToTheBoundThenWaitInOrder();
    void burstOfWindowClicksIsHandledWhole();
};

void TestClickQueue::clicksNestToTheBoundThenWaitInOrder_data()
{
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("perWait");  // clicks arriving during each handler's wait
    QTest::newRow("within the bound: plain nesting") << 8 << 8 << 1;
    QTest::newRow("one past the bound") << 8 << 9 << 1;
    QTest::newRow("far past a bound of 1") << 1 << 50 << 1;
    QTest::newRow("several clicks per wait") << 4 << 200 << 3;
}

void TestClickQueue::clicksNestToTheBoundThenWaitInOrder()
{
    QFETCH(int, maxDepth);
    QFETCH(int, clicks);
    QFETCH(int, perWait);

    QObject context;
    ClickQueue queue(&context, maxDepth);
    QList<int> started;
    QList<int> ended;
    int made = 0;
    int deepestSeen = 0;
    std::function<void(int)> handler = [&](int id) {
        started << id;
        deepestSeen = std::max(deepestSeen, queue.depth());
        // The wait: clicks come in, and window events (the posted turns of
        // waiting clicks) are dispatched.
        for (int i = 0; i < perWait && made < clicks; ++i) {
            const int next = made++;
            queue.click([&, next] { handler(next); });
        }
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        ended << id;
    };
    made = 1;
    queue.click([&] { handler(0); });
    // Below the bound a click runs at once, inside the Click call.
    QVERIFY(started.size() >= std::min(clicks, maxDepth));
    QTRY_COMPARE(ended.size(), clicks);

    QList<int> inOrder;
    for (int i = 0; i < clicks; ++i)
        inOrder << i;
    QCOMPARE(started, inOrder);  // each once, in the order clicked
    QCOMPARE(queue.waiting(), 0);
    QCOMPARE(queue.depth(), 0);
    QCOMPARE(deepestSeen, std::min(clicks, maxDepth));
    QCOMPARE(queue.deepest(), deepestSeen);
    if (clicks <= maxDepth) {
        // Exactly the old nesting: each ended inside the one before.
        QList<int> reversed(inOrder.rbegin(), inOrder.rend());
        QCOMPARE(ended, reversed);
    }
}

void TestClickQueue::burstOfWindowClicksIsHandledWhole()
{
    // Deeper than the stack allows when every click nests in the previous
    // pick's wait (some 2,000 levels in an optimised build).
    constexpr int kClicks = 5000;
    FormFixture f;
    f.window.Load();
    f.window.show();
    // Two rows of one column in turn, so that every click is a pick with a
    // note to wait in.
    constexpr int kSlot = 5;
    auto rowOf = [](int click) { return 2 + click % 2; };
    // A click on every pass of every wait, as an auto-clicker's burst lands:
    // each one inside the wait of the pick before it.
    int made = 0;
    auto clickNext = [&] {
        const int row = rowOf(made++);
        QTest::mouseClick(Command4(f.window, gridIndex(kSlot, row)), Qt::LeftButton);
    };
    f.pump.onPass = [&] {
        if (made < kClicks)
            clickNext();
    };
    clickNext();
    QTRY_VERIFY_WITH_TIMEOUT(
        made == kClicks && f.window.clicks().depth() == 0 && f.window.clicks().waiting() == 0,
        60'000);
    f.pump.onPass = nullptr;

    // Every click sounded its note and silenced it; the last one's row is the
    // one chosen, whatever the nesting.
    QCOMPARE(qsizetype(f.out.messages().size()), 2 * kClicks);
    int soundings = 0;
    for (const auto &message : f.out.messages())
        soundings += message.bytes[2] != 0 ? 1 : 0;
    QCOMPARE(soundings, kClicks);
    QVERIFY(f.sound.soundingKeys().none());
    const int lastRow = rowOf(kClicks - 1);
    QCOMPARE(f.window.model().SlotChoice[kSlot], qint16(lastRow + 1));
    for (int row = 0; row < kRowCount; ++row)
        QCOMPARE(f.window.model().ButtonOn[size_t(gridIndex(kSlot, row))], qint16(row == lastRow));
    QVERIFY(f.window.clicks().deepest() <= ClickQueue::kDefaultMaxDepth);
    QCOMPARE(f.ended, 0);
}

QTEST_MAIN(TestClickQueue)
#include "tst_clickqueue.moc"
