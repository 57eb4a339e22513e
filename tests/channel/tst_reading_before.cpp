// The look a hole's gap rows take before they take anything: holdsReadingBefore(t) says what
// takeBefore(t) would find, without taking it. Checked after every step of many answer histories
// (answers in and out of order, error answers, ticks and cuts), against a copy that takes; and for a few
// histories told by hand.
#include <ValueFreshness.h>

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <optional>

namespace {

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
};

QTEST_MAIN(TestReadingBefore)
#include "tst_reading_before.moc"
