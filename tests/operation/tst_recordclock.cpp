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
    void hourChangeRule_data();
    void hourChangeRule();
};

void TestRecordClock::steps_data()
{
    QTest::addColumn<qint64>("stepMs");     // what the wall clock steps by between two ticks
    QTest::addColumn<bool>("told");         // reported once
    QTest::addColumn<qint64>("rowMoveMs");  // what the row after it moves by, the tick included

    QTest::newRow("none") << qint64(0) << false << qint64(1000);
    QTest::newRow("read late, within the tolerance") << qint64(400) << false << qint64(1400);
    QTest::newRow("read early, within the tolerance") << qint64(-999) << false << qint64(1);
    QTest::newRow("110 min forward") << qint64(110 * 60000) << true << qint64(1000);
    QTest::newRow("13 h forward") << qint64(13 * 3600000) << true << qint64(1000);
    QTest::newRow("2 h back") << qint64(-2 * 3600000) << true << qint64(1000);
    QTest::newRow("a year back") << qint64(-365LL * 86400000) << true << qint64(1000);
    QTest::newRow("1.5 s back") << qint64(-1500) << true << qint64(1000);
    // The one-hour clock change: taken, the writer's reference takes it out again.
    QTest::newRow("summer time begins") << qint64(3600000) << false << qint64(3601000);
    QTest::newRow("summer time ends") << qint64(-3600000) << false << qint64(-3599000);
}

// Rows one tick apart stay one tick apart across any step but the one-hour change, and the rows
// after the step go on from there.
void TestRecordClock::steps()
{
    QFETCH(qint64, stepMs);
    QFETCH(bool, told);
    QFETCH(qint64, rowMoveMs);
    RecordClock clock;
    qint64 ms = 5000;
    double wall = start;
    QCOMPARE(clock.read(wall, ms).time, start);
    ms += 1000;
    wall += 1000 / msPerDay;
    const RecordClock::Reading before = clock.read(wall, ms);
    QCOMPARE(before.time, wall);
    QVERIFY(!before.step);

    ms += 1000;
    const double expected = wall + 1000 / msPerDay;
    wall = expected + stepMs / msPerDay;
    const RecordClock::Reading after = clock.read(wall, ms);
    QCOMPARE(bool(after.step), told);
    QCOMPARE(operation::millisecondsBetween(before.time, after.time), rowMoveMs);
    if (told) {
        QCOMPARE(operation::millisecondsBetween(after.step->from, expected), qint64(0));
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
