// The look a hole's gap rows take before they take anything: holdsReadingBefore(t) says what
// takeBefore(t) would find, without taking it. Checked after every step of many answer histories
// (answers in and out of order, error answers, ticks and cuts), against a copy that takes; and for a few
// histories told by hand. The rows take what a plain book that walks every reading gives them, in the same
// histories; and readings wait for the rows still to come however many there are, while a book without rows
// to come stays bounded.
#include <ValueFreshness.h>

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace {

// The book as plainly as it can be kept: every reading in the order it came, each row walks them all.
class PlainBook {
public:
    void reset() { *this = PlainBook{}; }
    void answered(std::size_t slot, double value, qint64 requestedMs)
    {
        if (slot < ValueFreshness::slotCount)
            slots_.push_back({slot, requestedMs, value});
    }
    void recordedAnswered(double value, qint64 requestedMs) { recorded_.push_back({0, requestedMs, value}); }
    void recordedFailed() { recorded_.clear(); }
    ValueFreshness::Reading takeTick(std::optional<qint64> sinceMs, std::optional<qint64> beforeMs = std::nullopt)
    {
        if (sinceMs)
            floorMs_ = std::max(floorMs_, *sinceMs);
        const qint64 before = beforeMs.value_or(std::numeric_limits<qint64>::max());
        ValueFreshness::Reading read;
        const auto fits = [&](const Entry& e) { return e.requestedMs >= floorMs_ && e.requestedMs < before; };
        for (std::size_t slot = 0; slot < ValueFreshness::slotCount; ++slot) {
            const Entry* latest = nullptr;
            for (const Entry& e : slots_) {
                if (e.slot == slot && fits(e) && (!latest || e.requestedMs >= latest->requestedMs))
                    latest = &e;
            }
            if (latest) {
                read.latest[slot] = true;
                read.values[slot] = latest->value;
            }
        }
        const Entry* latest = nullptr;
        for (const Entry& e : recorded_) {
            if (fits(e) && (!latest || e.requestedMs >= latest->requestedMs))
                latest = &e;
        }
        if (latest) {
            read.recorded = true;
            read.recordedValues = {latest->value};
        }
        const auto leaves = [before](const Entry& e) { return e.requestedMs < before; };
        slots_.erase(std::remove_if(slots_.begin(), slots_.end(), leaves), slots_.end());
        recorded_.erase(std::remove_if(recorded_.begin(), recorded_.end(), leaves), recorded_.end());
        return read;
    }
    ValueFreshness::Reading takeBefore(qint64 beforeMs)
    {
        ValueFreshness::Reading read = takeTick(std::nullopt, beforeMs);
        floorMs_ = std::max(floorMs_, beforeMs);
        return read;
    }

private:
    struct Entry {
        std::size_t slot = 0;
        qint64 requestedMs = 0;
        double value = 0;
    };
    std::vector<Entry> slots_;
    std::vector<Entry> recorded_;
    qint64 floorMs_ = std::numeric_limits<qint64>::min();
};

// Empty when both rows hold the same readings, else the first that differs.
QString sameRow(const ValueFreshness::Reading& got, const ValueFreshness::Reading& plain)
{
    for (std::size_t i = 0; i < ValueFreshness::slotCount; ++i) {
        if (got.latest[i] != plain.latest[i] || (got.latest[i] && got.values[i] != plain.values[i]))
            return QStringLiteral("value %1: %2 / %3").arg(i).arg(got.latest[i] ? got.values[i] : -1).arg(
                plain.latest[i] ? plain.values[i] : -1);
    }
    if (got.recorded != plain.recorded || got.recordedValues != plain.recordedValues)
        return QStringLiteral("recorded values: %1 / %2").arg(got.recorded).arg(plain.recorded);
    return {};
}

// Empty when the look and the take agree at t, else what differs.
QString agrees(const ValueFreshness& f, qint64 t)
{
    ValueFreshness taking = f;
    const bool looked = f.holdsReadingBefore(t);
    const bool taken = taking.takeBefore(t).any();
    if (looked == taken)
        return {};
    return QStringLiteral("before %1: the look says %2, the take %3").arg(t).arg(looked).arg(taken);
}

} // namespace

class TestReadingBefore : public QObject {
    Q_OBJECT

private slots:
    void byHand()
    {
        ValueFreshness f;
        QVERIFY(!f.holdsReadingBefore(1000));
        f.answered(3, 3.0, 400);
        QVERIFY(!f.holdsReadingBefore(400));
        QVERIFY(f.holdsReadingBefore(401));
        // Looking takes nothing.
        QVERIFY(f.holdsReadingBefore(401));
        QVERIFY(f.takeBefore(1000).latest[3]);
        QVERIFY(!f.holdsReadingBefore(5000));
        // Behind the cut: never again; after it, until taken.
        f.answered(4, 4.0, 900);
        QVERIFY(!f.holdsReadingBefore(5000));
        f.recordedAnswered({1.0}, 1500);
        QVERIFY(!f.holdsReadingBefore(1500));
        QVERIFY(f.holdsReadingBefore(1501));
        // A reading a tick took is in no later row: the look finds nothing of it.
        f.reset();
        f.answered(6, 6.0, 2000);
        f.takeTick();
        QVERIFY(!f.holdsReadingBefore(3000));
        f.answered(6, 6.5, 2500);
        QVERIFY(f.holdsReadingBefore(2501));
        QVERIFY(f.takeBefore(2501).latest[6]);
        QVERIFY(!f.holdsReadingBefore(3000));
    }

    void agreesWithTheTake_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 40; ++seed)
            QTest::addRow("history %u", seed) << seed;
    }
    void agreesWithTheTake()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        ValueFreshness f;
        qint64 now = 1000;
        for (int step = 0; step < 400; ++step) {
            now += random.bounded(0, 300);
            // An answer's request went out some time ago: answers come in and out of order.
            const qint64 requested = now - random.bounded(0, 1500);
            switch (random.bounded(10)) {
            case 0:
            case 1:
            case 2:
            case 5:
                f.answered(std::size_t(random.bounded(22)), double(step), requested);
                break;
            case 3:
            case 6:
                f.recordedAnswered({double(step)}, requested);
                break;
            case 4:
                f.recordedFailed();
                break;
            case 7:
                f.takeTick(random.bounded(2) ? std::optional<qint64>(now - random.bounded(0, 2000)) : std::nullopt);
                break;
            case 8:
                f.takeBefore(now - random.bounded(0, 2000));
                break;
            default:
                if (random.bounded(20) == 0)
                    f.reset();
                break;
            }
            for (qint64 t : {now - 2000, now - 700, now - 200, now, now + 1})
                QVERIFY2(agrees(f, t).isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(agrees(f, t))));
        }
    }

    // The same histories through the book and the plain one, with as many rows to come as readings: each row
    // holds the same readings.
    void takesWhatAPlainBookTakes_data() { agreesWithTheTake_data(); }
    void takesWhatAPlainBookTakes()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        ValueFreshness f;
        f.keepForRows(500);
        PlainBook plain;
        qint64 now = 1000;
        for (int step = 0; step < 400; ++step) {
            now += random.bounded(0, 300);
            const qint64 requested = now - random.bounded(0, 1500);
            const double value = double(step);
            QString differs;
            switch (random.bounded(10)) {
            case 0:
            case 1:
            case 2:
            case 5: {
                const auto slot = std::size_t(random.bounded(22));
                f.answered(slot, value, requested);
                plain.answered(slot, value, requested);
                break;
            }
            case 3:
            case 6:
                f.recordedAnswered({value}, requested);
                plain.recordedAnswered(value, requested);
                break;
            case 4:
                f.recordedFailed();
                plain.recordedFailed();
                break;
            case 7: {
                const std::optional<qint64> since =
                    random.bounded(2) ? std::optional<qint64>(now - random.bounded(0, 2000)) : std::nullopt;
                const std::optional<qint64> before =
                    random.bounded(2) ? std::optional<qint64>(now - random.bounded(0, 2000)) : std::nullopt;
                differs = sameRow(f.takeTick(since, before), plain.takeTick(since, before));
                break;
            }
            case 8: {
                const qint64 before = now - random.bounded(0, 2000);
                differs = sameRow(f.takeBefore(before), plain.takeBefore(before));
                break;
            }
            default:
                if (random.bounded(20) == 0) {
                    f.reset();
                    plain.reset();
                }
                break;
            }
            QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(differs)));
        }
    }

    // A hole's rows written long after the ticks due meanwhile asked: every reading waits for its row as
    // long as rows are still to come; without them each value keeps its latest 64.
    void readingsWaitForTheirRows_data()
    {
        QTest::addColumn<int>("rowsToCome");
        QTest::addColumn<int>("taken");
        QTest::newRow("a hole's rows to come") << 300 << 200;
        QTest::newRow("no row to come") << 0 << 64;
    }
    void readingsWaitForTheirRows()
    {
        QFETCH(int, rowsToCome);
        QFETCH(int, taken);
        ValueFreshness f;
        f.keepForRows(rowsToCome);
        // One ask a period, from 100 s on; the rows of the periods come after all of them.
        for (int i = 0; i < 200; ++i) {
            f.answered(2, double(i), 100000 + i * 1000 + 10);
            f.recordedAnswered({double(i)}, 100000 + i * 1000 + 20);
        }
        // The rows of the sleep before them hold nothing, and look cheaply.
        for (qint64 due = 1000; due <= 100000; due += 1000)
            QVERIFY(!f.holdsReadingBefore(due));
        int rows = 0;
        for (int i = 0; i < 200; ++i) {
            const qint64 due = 100000 + (i + 1) * 1000;
            if (!f.holdsReadingBefore(due))
                continue;
            const ValueFreshness::Reading row = f.takeBefore(due);
            QVERIFY(row.latest[2] && row.recorded);
            QCOMPARE(row.values[2], double(i));
            QCOMPARE(row.recordedValues, std::vector<double>{double(i)});
            ++rows;
        }
        QCOMPARE(rows, taken);
        QVERIFY(!f.takeTick().any());
    }
};

QTEST_MAIN(TestReadingBefore)
#include "tst_reading_before.moc"
