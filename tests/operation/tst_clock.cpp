/*
 * Checks the clock behind clockNow and clockElapsedMs, which follows the system until a
 * ScopedClock installs another one. Wall time is a TDateTime counted in days and elapsed time is
 * whole milliseconds, so the tests convert between them with 86400000. Each test keeps its own
 * pointer to the SettableClock it moves, and the end of the ScopedClock brings back the clock that
 * was installed before.
 */
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include "Clock.h"
#include "DateTime.h"
#include "MonotonicClock.h"

using namespace platform;

class TestClock : public QObject {
    Q_OBJECT

private slots:
    void systemClockByDefault();
    void settableClockMoves_data();
    void settableClockMoves();
    void setMovesWallTimeOnly();
    void scopedClockRestores();
    void readsFromWorkerThreads();
};

void TestClock::systemClockByDefault()
{
    // The reference readings come first, so the clock's own readings can only be equal or later.
    // The upper limit of 1.0 / 24 is one hour.
    const TDateTime before = fromQDateTime(QDateTime::currentDateTime());
    const qint64 beforeMs = monotonicMs();
    const TDateTime c = clockNow();
    const qint64 ms = clockElapsedMs();
    QVERIFY2(c >= before && c - before < 1.0 / 24, qPrintable(QStringLiteral("%1 vs %2").arg(c).arg(before)));
    QVERIFY(ms >= beforeMs);
}

void TestClock::settableClockMoves_data()
{
    QTest::addColumn<int>("how");       // 0 ms, 1 seconds, 2 hours, 3 days
    QTest::addColumn<double>("amount");
    QTest::addColumn<qint64>("expectedMs");

    QTest::newRow("1500 ms") << 0 << 1500.0 << qint64(1500);
    QTest::newRow("3600 s") << 1 << 3600.0 << qint64(3600000);
    QTest::newRow("12 h") << 2 << 12.0 << qint64(43200000);
    QTest::newRow("one day") << 3 << 1.0 << qint64(86400000);
    // Starting from 1000 ms elapsed, this row ends at exactly 0.
    QTest::newRow("back a second") << 1 << -1.0 << qint64(-1000);
}

void TestClock::settableClockMoves()
{
    QFETCH(int, how);
    QFETCH(double, amount);
    QFETCH(qint64, expectedMs);

    // Central Europe skips an hour at 02:00 on this date; advancing by 3600 s must still move the
    // day count by exactly one hour.
    const TDateTime start = encodeDate(2026, 3, 29) + encodeTime(1, 30, 0, 0);
    auto clock = std::make_shared<SettableClock>(start, 1000);
    ScopedClock scoped(clock);
    switch (how) {
    case 0: clock->advanceMs(qint64(amount)); break;
    case 1: clock->advanceSeconds(amount); break;
    case 2: clock->advanceHours(amount); break;
    default: clock->advanceDays(amount); break;
    }
    QCOMPARE(clockElapsedMs(), 1000 + expectedMs);
    // Day fractions are rounded in a double, hence the tolerance here and the exact comparison
    // above.
    const double gotMs = (clockNow() - start) * 86400000.0;
    QVERIFY2(std::fabs(gotMs - double(expectedMs)) < 0.5,
             qPrintable(QStringLiteral("wall moved %1 ms, expected %2").arg(gotMs).arg(expectedMs)));
}

void TestClock::setMovesWallTimeOnly()
{
    auto clock = std::make_shared<SettableClock>(encodeDate(2026, 1, 1), 5);
    ScopedClock scoped(clock);
    clock->set(encodeDate(2026, 6, 1) + encodeTime(12, 0, 0, 0));
    QCOMPARE(formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), clockNow()), QStringLiteral("01.06.2026 12:00:00"));
    QCOMPARE(clockElapsedMs(), qint64(5));
    // Every wall-clock reading of the deliverable follows the installed clock.
    QCOMPARE(now(), clockNow());
}

void TestClock::scopedClockRestores()
{
    auto outer = std::make_shared<SettableClock>(100.0);
    {
        ScopedClock a(outer);
        {
            // The end of this inner scope must bring back the outer clock, not the system one.
            ScopedClock b(std::make_shared<SettableClock>(200.0));
            QCOMPARE(clockNow(), 200.0);
        }
        QCOMPARE(clockNow(), 100.0);
    }
    QVERIFY(clockNow() > 40000.0);  // the system clock again (a date after 2009)
}

void TestClock::readsFromWorkerThreads()
{
    auto clock = std::make_shared<SettableClock>(0.0);
    ScopedClock scoped(clock);
    std::atomic<bool> backwards{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&backwards] {
            qint64 last = 0;
            for (int i = 0; i < 20000; ++i) {
                // Each thread compares only its own successive readings, which must never fall
                // while the main thread advances the clock.
                const qint64 ms = clockElapsedMs();
                if (ms < last)
                    backwards = true;
                last = ms;
            }
        });
    for (int i = 0; i < 20000; ++i)
        clock->advanceMs(1);
    // Joining comes before the flag is judged and before the scoped clock ends.
    for (std::thread& r : readers)
        r.join();
    QVERIFY(!backwards);
    QCOMPARE(clockElapsedMs(), qint64(20000));
    QVERIFY2(std::fabs(clockNow() * 86400000.0 - 20000.0) < 0.01, qPrintable(QString::number(clockNow() * 86400000.0)));
}

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
