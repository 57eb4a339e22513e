// The look a hole's gap rows take before they take anything: hasReadingBefore(t) says what
// takeBefore(t) would find, without taking it. Checked after every step of many answer histories
// (answers in and out of order, cycles armed and through, requests lost, ticks and cuts), against a
// copy that takes; and for a few histories told by hand.
#include <ValueFreshness.h>

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <optional>

namespace {

bool anyRead(const ValueFreshness::Reading& read)
{
    return read.recorded || std::any_of(read.latest.begin(), read.latest.end(), [](bool b) { return b; });
}

// Empty when the look and the take agree at t, else what differs.
QString agrees(const ValueFreshness& f, qint64 t)
{
    ValueFreshness taking = f;
    const bool looked = f.hasReadingBefore(t);
    const bool taken = anyRead(taking.takeBefore(t));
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
        QVERIFY(!f.hasReadingBefore(1000));
        f.answered(3, 400);
        QVERIFY(!f.hasReadingBefore(400));
        QVERIFY(f.hasReadingBefore(401));
        // Looking takes nothing.
        QVERIFY(f.hasReadingBefore(401));
        QVERIFY(f.takeBefore(1000).latest[3]);
        QVERIFY(!f.hasReadingBefore(5000));
        // Behind the cut: never again; after it, until taken.
        f.answered(4, 900);
        QVERIFY(!f.hasReadingBefore(5000));
        f.recordedAnswered(1500);
        QVERIFY(!f.hasReadingBefore(1500));
        QVERIFY(f.hasReadingBefore(1501));
        // A cycle's values stay read while polling goes on: by their first request, as the take has them.
        f.reset();
        f.cycleArmed();
        f.answered(6, 2000);
        f.cycleDone();
        f.takeTick();
        f.cycleArmed();
        QVERIFY(f.hasReadingBefore(2001));
        QVERIFY(f.takeBefore(2001).latest[6]);
        QVERIFY(!f.hasReadingBefore(3000));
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
                f.answered(std::size_t(random.bounded(22)), requested);
                break;
            case 3:
                f.recordedAnswered(requested);
                break;
            case 4:
                if (random.bounded(4) == 0)
                    f.recordedFailed();
                else
                    f.lost();
                break;
            case 5:
                f.cycleArmed();
                break;
            case 6:
                f.cycleDone();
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
