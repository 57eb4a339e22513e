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
    void newFileStartsOnTheWallClock();
    void newFileStartsWhereTheRowsAre();
    void hourChangeRule_data();
    void hourChangeRule();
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
        QCOMPARE(operation::millisecondsBetween(after.step->from, expected + hourMs / msPerDay), qint64(0));
        QCOMPARE(after.step->to, wall);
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

// A new record file counts again from the wall clock at its start.
void TestRecordClock::newFileStartsOnTheWallClock()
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

QTEST_APPLESS_MAIN(TestRecordClock)
#include "tst_recordclock.moc"
