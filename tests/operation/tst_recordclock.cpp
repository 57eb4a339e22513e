// The row times of a recording across steps of the wall clock, without a channel.
#include "RecordClock.h"

#include <QTest>

using operation::RecordClock;

namespace {

constexpr double msPerDay = 86400000.0;
constexpr double start = 46000.5;  // 08.12.2025 12:00

} // namespace

class TestRecordClock : public QObject {
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void restartCountsFromItsStart();
    void newFileStartsWhereTheRowsAre();
    void hourChangeRule_data();
    void hourChangeRule();
    void holesPassThroughTheClock_data();
    void holesPassThroughTheClock();
    void overdueTicksStayAfterANewFile();
    void scheduleKeepsItsPhase_data();
    void scheduleKeepsItsPhase();
    void newFileKeepsTheSchedule();
    void rateChangeCountsFromTheLastTickDue();
    void noRowNoHourRule();
    void rowAfterAFileStartsRow();
};

void TestRecordClock::steps_data()
{
    QTest::addColumn<qint64>("stepMs");     // what the wall clock steps by between two ticks
    QTest::addColumn<bool>("told");         // reported once
    QTest::addColumn<qint64>("rowMoveMs");  // what the row after it moves by, the tick included
    QTest::addColumn<qint64>("tickMs");     // the time that passed between the two ticks
    QTest::addColumn<qint64>("hourMs");     // the hour change the rows took (the told step goes from there)

    const qint64 hour = RecordClock::hourMs;
    QTest::newRow("none") << qint64(0) << false << qint64(1000) << qint64(1000) << qint64(0);
    QTest::newRow("read late, within the tolerance") << qint64(400) << false << qint64(1400) << qint64(1000) << qint64(0);
    QTest::newRow("read early, within the tolerance") << qint64(-999) << false << qint64(100) << qint64(1000) << qint64(0);
    QTest::newRow("110 min forward") << qint64(110 * 60000) << true << qint64(1000) << qint64(1000) << qint64(0);
    QTest::newRow("13 h forward") << qint64(13 * hour) << true << qint64(1000) << qint64(1000) << qint64(0);
    QTest::newRow("2 h back") << qint64(-2 * hour) << true << qint64(1000) << qint64(1000) << qint64(0);
    QTest::newRow("a year back") << qint64(-365LL * 86400000) << true << qint64(1000) << qint64(1000) << qint64(0);
    QTest::newRow("1.5 s back") << qint64(-1500) << true << qint64(1000) << qint64(1000) << qint64(0);
    // The one-hour clock change: taken, the writer's reference takes it out again.
    QTest::newRow("summer time begins") << hour << false << qint64(3601000) << qint64(1000) << hour;
    QTest::newRow("summer time ends") << -hour << false << qint64(-3599000) << qint64(1000) << -hour;
    QTest::newRow("summer time ends, read early") << -hour - 999 << false << qint64(-3599900) << qint64(1000) << -hour;
    // Near an hour but not one: the hour is taken, the rest is a step of its own.
    QTest::newRow("59 min 30 s forward") << qint64(3570000) << true << qint64(3601000) << qint64(1000) << hour;
    QTest::newRow("an hour and 2 s back") << -hour - 2000 << true << qint64(-3599000) << qint64(1000) << -hour;
    QTest::newRow("60 min 59 s back") << qint64(-3659000) << true << qint64(-3599000) << qint64(1000) << -hour;
    // Beyond the writer's minute either side of the hour: a step like any other.
    QTest::newRow("61 min back") << qint64(-3660000) << true << qint64(1000) << qint64(1000) << qint64(0);
    QTest::newRow("59 min forward") << qint64(3540000) << true << qint64(1000) << qint64(1000) << qint64(0);
    // Ticks a minute apart: the writer would not take the hour out, so the rows do not take it.
    QTest::newRow("summer time ends, a minute's tick") << -hour << true << qint64(60000) << qint64(60000) << qint64(0);
    QTest::newRow("summer time begins, a minute's tick") << hour << true << qint64(60000) << qint64(60000) << qint64(0);
    // No tick for about an hour: rows 59 to 61 minutes apart would lose an hour in the writer; the
    // row goes on to just past 61 minutes.
    QTest::newRow("an hour without a tick") << qint64(0) << false << qint64(3660002) << hour << qint64(0);
    QTest::newRow("59 min 30 s without a tick") << qint64(0) << false << qint64(3660002) << qint64(3570000) << qint64(0);
    QTest::newRow("62 min without a tick") << qint64(0) << false << qint64(3720000) << qint64(3720000) << qint64(0);
}

// Rows one tick apart stay one tick apart across any step but the one-hour change, and the rows
// after the step go on from there.
void TestRecordClock::steps()
{
    QFETCH(qint64, stepMs);
    QFETCH(bool, told);
    QFETCH(qint64, rowMoveMs);
    QFETCH(qint64, tickMs);
    QFETCH(qint64, hourMs);
    RecordClock clock;
    qint64 ms = 5000;
    double wall = start;
    QCOMPARE(clock.read(wall, ms).time, start);
    ms += 1000;
    wall += 1000 / msPerDay;
    const RecordClock::Reading before = clock.read(wall, ms);
    QCOMPARE(before.time, wall);
    QVERIFY(!before.step);

    ms += tickMs;
    const double expected = wall + tickMs / msPerDay;
    wall = expected + stepMs / msPerDay;
    const RecordClock::Reading after = clock.read(wall, ms);
    QCOMPARE(bool(after.step), told);
    QCOMPARE(operation::millisecondsBetween(before.time, after.time), rowMoveMs);
    // The writer's time values run on across it.
    QCOMPARE(operation::isHourChange(rowMoveMs), hourMs != 0);
    if (told) {
        // The step names the times the wall clock showed, and the hour the rows took of it.
        QCOMPARE(operation::millisecondsBetween(after.step->from, expected), qint64(0));
        QCOMPARE(after.step->to, wall);
        QCOMPARE(after.step->hourTakenMs, hourMs);
    }
    // Told once: the next ticks go on one tick apart, with nothing to report.
    for (int i = 0; i < 3; ++i) {
        ms += 1000;
        wall += 1000 / msPerDay;
        const double last = clock.last();
        const RecordClock::Reading next = clock.read(wall, ms);
        QVERIFY(!next.step);
        QCOMPARE(operation::millisecondsBetween(last, next.time), qint64(1000));
    }
}

// A restart counts the rows on from the start it is given, and a step of the wall clock after it
// is still found.
void TestRecordClock::restartCountsFromItsStart()
{
    RecordClock clock;
    clock.read(start, 0);
    const double back = start - 0.25;
    QVERIFY(clock.read(back, 1000).step);
    QVERIFY(clock.last() > start);
    clock.restart(back + 2000 / msPerDay, 3000);
    const RecordClock::Reading first = clock.read(back + 3000 / msPerDay, 4000);
    QVERIFY(!first.step);
    QCOMPARE(first.time, back + 3000 / msPerDay);
}

// A new file of a recording whose clock was set back goes on where the rows are, on their time
// base; a step of the wall clock after the last reading is still found.
void TestRecordClock::newFileStartsWhereTheRowsAre()
{
    RecordClock clock;
    clock.read(start, 0);
    const double back = start - 0.25;
    QVERIFY(clock.read(back + 1000 / msPerDay, 1000).step);
    const double rows = clock.last();
    QCOMPARE(operation::millisecondsBetween(start, rows), qint64(1000));
    const double fileStart = clock.timeAt(back + 1500 / msPerDay, 1500);
    QCOMPARE(operation::millisecondsBetween(rows, fileStart), qint64(500));
    clock.restart(fileStart, 1500);
    const RecordClock::Reading next = clock.read(back + 2500 / msPerDay, 2500);
    QVERIFY(!next.step);
    QCOMPARE(operation::millisecondsBetween(fileStart, next.time), qint64(1000));
    // Set back once more between the restart and the next reading.
    clock.restart(clock.timeAt(back + 3000 / msPerDay, 3000), 3000);
    const RecordClock::Reading stepped = clock.read(back - 0.1 + 3500 / msPerDay, 3500);
    QVERIFY(stepped.step);
    QCOMPARE(operation::millisecondsBetween(next.time, stepped.time), qint64(1000));
}

void TestRecordClock::hourChangeRule_data()
{
    QTest::addColumn<qint64>("d");
    QTest::addColumn<bool>("hour");
    QTest::newRow("59 min") << qint64(3540000) << false;
    QTest::newRow("59 min and a millisecond") << qint64(3540001) << true;
    QTest::newRow("an hour back") << qint64(-3600000) << true;
    QTest::newRow("61 min less a millisecond") << qint64(3659999) << true;
    QTest::newRow("61 min") << qint64(3660000) << false;
}

void TestRecordClock::hourChangeRule()
{
    QFETCH(qint64, d);
    QFETCH(bool, hour);
    QCOMPARE(operation::isHourChange(d), hour);
}

void TestRecordClock::holesPassThroughTheClock_data()
{
    QTest::addColumn<qint64>("periodMs");
    QTest::addColumn<qint64>("holeMs");   // from the last row to the late tick
    QTest::addColumn<qint64>("missed");
    const qint64 minute = 60000;
    QTest::newRow("half a period late: on time") << qint64(1000) << qint64(1499) << qint64(0);
    QTest::newRow("a period and a half") << qint64(1000) << qint64(1500) << qint64(1);
    QTest::newRow("5 s") << qint64(1000) << qint64(5000) << qint64(4);
    QTest::newRow("asleep 59 min 50 s") << qint64(1000) << 59 * minute + 50000 << qint64(3589);
    QTest::newRow("asleep 60 min") << qint64(1000) << 60 * minute << qint64(3599);
    QTest::newRow("asleep 61 min") << qint64(1000) << 61 * minute << qint64(3659);
    QTest::newRow("asleep 3 days, rate 5") << qint64(5000) << 3 * 1440 * minute << qint64(51839);
    QTest::newRow("asleep 58 min 20 s, rate 30") << qint64(30000) << 58 * minute + 20000 << qint64(116);
}

// A hole of the timer's ticks, wall and elapsed clocks going on together (a computer asleep, a busy
// program): its gap rows stand a period apart from the last row, the late tick's row comes after
// them by the time that passed, no step is told and no hour rule moves a row; the rows after it
// stay a period apart.
void TestRecordClock::holesPassThroughTheClock()
{
    QFETCH(qint64, periodMs);
    QFETCH(qint64, holeMs);
    QFETCH(qint64, missed);
    RecordClock clock;
    qint64 ms = 5000;
    double wall = start;
    clock.read(wall, ms);
    ms += periodMs;
    wall += periodMs / msPerDay;
    const double lastRow = clock.read(wall, ms).time;
    ms += holeMs;
    wall += holeMs / msPerDay;
    QCOMPARE(clock.missedTicks(ms, periodMs), missed);
    // A late tick's own and every other due by then, the last of them less than half a period late too.
    QCOMPARE(clock.dueTicks(ms, periodMs), holeMs / periodMs);
    double previous = lastRow;
    for (qint64 k = 1; k <= missed; ++k) {
        const double gap = clock.gapRow(periodMs);
        QCOMPARE(operation::millisecondsBetween(previous, gap), periodMs);
        previous = gap;
    }
    QCOMPARE(clock.missedTicks(ms, periodMs), qint64(0));
    const RecordClock::Reading late = clock.read(wall, ms);
    QVERIFY(!late.step);
    QCOMPARE(operation::millisecondsBetween(lastRow, late.time), holeMs);
    QVERIFY(operation::millisecondsBetween(previous, late.time) >= periodMs / 2);
    for (int i = 0; i < 3; ++i) {
        ms += periodMs;
        wall += periodMs / msPerDay;
        const double before = clock.last();
        const RecordClock::Reading next = clock.read(wall, ms);
        QVERIFY(!next.step);
        QCOMPARE(operation::millisecondsBetween(before, next.time), periodMs);
    }
}

// Ticks overdue when a new record file begins (its save ended while the program was held): the file
// starts where the ticks would have begun, so their gap rows come after its start, in order.
void TestRecordClock::overdueTicksStayAfterANewFile()
{
    RecordClock clock;
    clock.read(start, 0);
    const double lastRow = clock.read(start + 1000 / msPerDay, 1000).time;
    // Nothing overdue half a second on: the file starts where the rows are.
    RecordClock::Position at = clock.start(start + 1500 / msPerDay, 1500, 1000);
    QCOMPARE(operation::millisecondsBetween(lastRow, at.time), qint64(500));
    QCOMPARE(at.elapsedMs, qint64(1500));
    // Five seconds on: at the last row, the ticks since counted from there.
    at = clock.start(start + 6000 / msPerDay, 6000, 1000);
    QCOMPARE(at.time, lastRow);
    QCOMPARE(at.elapsedMs, qint64(1000));
    QVERIFY(at.overdue);
    clock.restart(at.time, at.elapsedMs);
    QCOMPARE(clock.missedTicks(6100, 1000), qint64(4));
    double previous = at.time;
    for (int k = 0; k < 4; ++k) {
        const double gap = clock.gapRow(1000);
        QVERIFY(gap > previous);
        previous = gap;
    }
    const RecordClock::Reading late = clock.read(start + 6100 / msPerDay, 6100);
    QVERIFY(!late.step);
    QCOMPARE(operation::millisecondsBetween(lastRow, late.time), qint64(5100));
}

// The ticks of a running schedule come a period apart on one phase, whenever their rows were read:
// a tick read late (a slow tick before it, a busy thread) neither moves the ones after it nor makes a
// hole the time it was late does not hold. Each case: the elapsed times of the ticks after a schedule
// started at 0 with a period of 1 s, and for each the ticks found missed, the row's elapsed time
// after those gap rows, and when the next is due.
void TestRecordClock::scheduleKeepsItsPhase_data()
{
    QTest::addColumn<QList<qint64>>("ticks");
    QTest::addColumn<QList<qint64>>("missed");
    QTest::addColumn<QList<qint64>>("due");
    // Each tick a few ms late, a week long in effect: no drift.
    QTest::newRow("late by ms") << QList<qint64>{1003, 2009, 3002} << QList<qint64>{0, 0, 0}
                                << QList<qint64>{2000, 3000, 4000};
    // The work of a tick ended 0.6 s into its period: the next comes on time.
    QTest::newRow("after a slow tick") << QList<qint64>{1003, 2001} << QList<qint64>{0, 0} << QList<qint64>{2000, 3000};
    // Late by 0.4 s: on time, the next half a period later at least.
    QTest::newRow("0.4 s late") << QList<qint64>{1400, 2001} << QList<qint64>{0, 0} << QList<qint64>{2000, 3000};
    // Late by 0.7 s: the tick due at 1 s did not come, this one is the one due at 2 s, a little early;
    // the next comes at 3 s, no sooner.
    QTest::newRow("0.7 s late") << QList<qint64>{1700, 3001} << QList<qint64>{1, 0} << QList<qint64>{3000, 4000};
    // Held 5.4 s: the ticks due at 1 to 5 s missed, the late one is the one due at 6 s. Half a
    // period late is late: held 5.5 s, the one due at 6 s is missed too, the late one serves 7 s.
    QTest::newRow("held 5.4 s") << QList<qint64>{6400, 7002} << QList<qint64>{5, 0} << QList<qint64>{7000, 8000};
    QTest::newRow("held 5.5 s") << QList<qint64>{6500, 7002} << QList<qint64>{6, 0} << QList<qint64>{8000, 8000};
    // A timer that fires a twentieth early.
    QTest::newRow("early") << QList<qint64>{950, 1950} << QList<qint64>{0, 0} << QList<qint64>{2000, 3000};
}

void TestRecordClock::scheduleKeepsItsPhase()
{
    QFETCH(QList<qint64>, ticks);
    QFETCH(QList<qint64>, missed);
    QFETCH(QList<qint64>, due);
    RecordClock clock;
    clock.read(start, 0);
    clock.schedule(0, 1000);
    QCOMPARE(clock.nextDueMs(), qint64(1000));
    double previous = start;
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        const qint64 ms = ticks[i];
        QCOMPARE(clock.missedTicks(ms, 1000), missed[i]);
        for (qint64 k = 0; k < missed[i]; ++k) {
            const qint64 dueMs = clock.nextDueMs();
            const double gap = clock.gapRow(1000);
            // At the time its tick was due.
            QCOMPARE(operation::millisecondsBetween(start, gap), dueMs);
            QVERIFY(gap > previous);
            previous = gap;
        }
        const double row = clock.read(start + ms / msPerDay, ms).time;
        QCOMPARE(operation::millisecondsBetween(start, row), ms);
        // Half a period after the last gap row at least, and the next tick half a period on.
        QVERIFY(operation::millisecondsBetween(previous, row) >= 500 || i == 0 || missed[i] == 0);
        QCOMPARE(clock.nextDueMs(), due[i]);
        QVERIFY(clock.nextDueMs() - ms >= 500);
        previous = row;
    }
}

// A new record file (a rotation) changes nothing of when ticks are due; ticks missed before it stay
// missed.
void TestRecordClock::newFileKeepsTheSchedule()
{
    RecordClock clock;
    clock.read(start, 0);
    clock.schedule(0, 1000);
    clock.read(start + 1002 / msPerDay, 1002);
    const RecordClock::Position at = clock.start(start + 1300 / msPerDay, 1300, 1000);
    QVERIFY(!at.overdue);
    clock.restart(at.time, at.elapsedMs);
    QCOMPARE(clock.nextDueMs(), qint64(2000));
    QCOMPARE(clock.missedTicks(2400, 1000), qint64(0));
    QCOMPARE(clock.missedTicks(3600, 1000), qint64(2));
    // No timer runs: nothing is overdue.
    QCOMPARE(clock.missedTicks(9000, 0), qint64(0));
}

// A new rate takes force at the end of a tick: the next tick is due the new period after the one
// that tick served.
void TestRecordClock::rateChangeCountsFromTheLastTickDue()
{
    RecordClock clock;
    clock.read(start, 0);
    clock.schedule(0, 1000);
    clock.read(start + 1010 / msPerDay, 1010);
    clock.setSchedulePeriod(5000);
    QCOMPARE(clock.nextDueMs(), qint64(6000));
    QCOMPARE(clock.missedTicks(6400, 5000), qint64(0));
    QCOMPARE(clock.missedTicks(8600, 5000), qint64(1));
}

// A reading that took no row (a recording waiting for its calendar start) is nothing the next row
// could lie an hour from: an hour later, the row stands where the time that passed puts it.
void TestRecordClock::noRowNoHourRule()
{
    RecordClock clock;
    clock.read(start, 0, false);
    const double waited = clock.read(start + 1000 / msPerDay, 1000, false).time;
    const RecordClock::Reading row = clock.read(start + 3601000 / msPerDay, 3601000);
    QVERIFY(!row.step);
    QCOMPARE(operation::millisecondsBetween(waited, row.time), RecordClock::hourMs);
}

// A new file that opens with a row at its start (a programmer's, outside a tick): a tick that comes
// 12 ms later stands a tenth of a second after it, so the file's time column does not repeat.
void TestRecordClock::rowAfterAFileStartsRow()
{
    RecordClock clock;
    clock.read(start, 0);
    clock.schedule(0, 1000);
    clock.read(start + 988 / msPerDay, 988);
    clock.restart(start + 1988 / msPerDay, 1988);
    clock.rowAtStart(start + 1988 / msPerDay);
    const double row = clock.read(start + 2000 / msPerDay, 2000).time;
    QCOMPARE(operation::millisecondsBetween(start + 1988 / msPerDay, row), qint64(100));
    // The next, a period on, where the time that passed puts it.
    const double next = clock.read(start + 3000 / msPerDay, 3000).time;
    QCOMPARE(operation::millisecondsBetween(start + 1988 / msPerDay, next), qint64(1012));
}

QTEST_APPLESS_MAIN(TestRecordClock)
#include "tst_recordclock.moc"
