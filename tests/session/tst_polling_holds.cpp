// The tick after a hold polls: the whole program (a paused virtual machine, a debugger) or its
// user-interface thread held while a request is open, by a device answering in 900 ms. The channel recording
// on its own timer against devicesim on a pseudo-terminal and on 127.0.0.1, the device's log read back.
#include "ChannelRecording.h"
#include "RecordingSession.h"

#include "PolledDevice.h"

#include "MonotonicClock.h"

#include <Classlanguage.h>

#include <QtTest>

#include <cmath>
#include <optional>
#include <vector>

using namespace polltest;

class TestPollingHolds : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    void theTickAfterAHoldAsks_data();
    void theTickAfterAHoldAsks();
};

void TestPollingHolds::theTickAfterAHoldAsks_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("wholeProgram");  // else the user-interface thread alone
    QTest::addColumn<int>("holdMs");
    QTest::newRow("pty, rate 1, program stopped 3 s") << Link::Pty << 1 << true << 3000;
    QTest::newRow("tcp, rate 1, program stopped 3 s") << Link::Tcp << 1 << true << 3000;
    QTest::newRow("tcp, rate 5, program stopped 5 s") << Link::Tcp << 5 << true << 5000;
    QTest::newRow("pty, rate 5, thread busy 8 s") << Link::Pty << 5 << false << 8000;
    QTest::newRow("tcp, rate 1, thread busy 1 s") << Link::Tcp << 1 << false << 1000;
    QTest::newRow("tcp, rate 5, thread busy 5 s") << Link::Tcp << 5 << false << 5000;
}

// The whole program or its user-interface thread held while a request is open, by a device answering
// in 900 ms: the first tick after the hold asks the device in its period, and no reading stands in two rows.
void TestPollingHolds::theTickAfterAHoldAsks()
{
    QFETCH(Link, link);
    QFETCH(int, rate);
    QFETCH(bool, wholeProgram);
    QFETCH(int, holdMs);
    LoggedRecording lr(link, heatingDevice());
    QVERIFY(lr.r.startAndIdentify());
    const std::optional<std::size_t> column = lr.column(QStringLiteral("TI"));
    QVERIFY(column);
    QVERIFY(lr.answerLate(900));
    // The rate takes force at the end of a tick.
    QVERIFY(lr.r.recording.setRecordRate(rate));
    QVERIFY(lr.r.cycleDone());
    lr.r.recording.tick();
    QCOMPARE(lr.r.recording.recordRate(), rate);
    QVERIFY(lr.r.cycleDone());
    const std::size_t first = lr.rows.size();
    lr.r.recording.startTicks();
    QVERIFY(lr.rowsUntil(first + 1));

    // Right after the next tick asked (its request is on its way), the hold.
    const std::size_t before = lr.rows.size();
    QVERIFY(lr.rowsUntil(before + 1));
    const qint64 tickMs = lr.rows.back().tickMs;
    QVERIFY(serveUntil([&] { return lr.askedBetween(tickMs, tickMs + 100000); }, hangMs));
    const qint64 holdStart = platform::monotonicMs();
    if (wholeProgram)
        QVERIFY(stopProcessFor(holdMs));
    else
        busyFor(holdMs);
    const qint64 holdEnd = platform::monotonicMs();
    QVERIFY(holdEnd - holdStart >= holdMs);

    // The first tick after the hold, and two more.
    QVERIFY(serveUntil([&] { return !lr.tickStarts.empty() && lr.tickStarts.back() >= holdEnd; }, hangMs));
    const qint64 lateTick = lr.tickStarts.back();
    QVERIFY(serveUntil([&] { return lr.tickStarts.size() >= 3 && lr.tickStarts[lr.tickStarts.size() - 3] >= lateTick; },
                       hangMs));
    lr.r.recording.stopTicks();
    QVERIFY(lr.r.cycleDone());

    const std::vector<qint64> requests = lr.requestTimes();
    const QString dump = dumpRows(lr.rows, *column, requests, first);
    qInfo().noquote() << "hold from" << holdStart << "to" << holdEnd << "ms; rows:" << dump;
    QVERIFY2(lr.askedBetween(lateTick, lateTick + rate * 1000),
             qPrintable(QStringLiteral("the tick at %1 ms after the hold asked nothing").arg(lateTick) + dump));
    // The temperature moves with every reading: a value in two rows is one reading recorded twice.
    const std::optional<std::size_t> repeated = lr.repeatedRow(first, *column);
    QVERIFY2(!repeated, qPrintable(QStringLiteral("row %1 repeats the row before").arg(repeated.value_or(0)) + dump));
}

QTEST_GUILESS_MAIN(TestPollingHolds)
#include "tst_polling_holds.moc"
