// A computer that sleeps about an hour while a recording window records: the sleep ends just before
// the recording's hourly save is due, as it comes due, or just after it. Each sleep is recorded once
// (on its first use) and looked at by every check.
#include "SleepRun.h"

#include "WindowTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <map>

using sleeprun::Run;

class TestSleepRunHour : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(windowtest::useTempFolderIn(temp)); }

    // Each check of SleepRun.h on each sleep.
    void filesReadBack_data() { sleeps(); }
    void filesReadBack() { sleeprun::filesReadBack(current()); }
    void timeColumnRunsOn_data() { sleeps(); }
    void timeColumnRunsOn() { sleeprun::timeColumnRunsOn(current()); }
    void rowsStandWhenTaken_data() { sleeps(); }
    void rowsStandWhenTaken() { sleeprun::rowsStandWhenTaken(current()); }
    void holeToldOnce_data() { sleeps(); }
    void holeToldOnce() { sleeprun::holeToldOnce(current()); }
    void holeStaysInView_data() { sleeps(); }
    void holeStaysInView() { sleeprun::holeStaysInView(current()); }
    void noFurtherHole_data() { sleeps(); }
    void noFurtherHole() { sleeprun::noFurtherHole(current()); }
    void holeRowsAreGaps_data() { sleeps(); }
    void holeRowsAreGaps() { sleeprun::holeRowsAreGaps(current()); }

private:
    void sleeps()
    {
        QTest::addColumn<qint64>("sleepMs");
        QTest::newRow("59 min 50 s") << qint64(3590000);
        QTest::newRow("60 min") << qint64(3600000);
        QTest::newRow("61 min") << qint64(3660000);
    }
    // The recording of the current row's sleep, made on its first use.
    const Run& current()
    {
        QFETCH(qint64, sleepMs);
        auto it = runs.find(sleepMs);
        if (it == runs.end()) {
            it = runs.emplace(sleepMs, Run{}).first;
            sleeprun::record(it->second, sleepMs);
        }
        return it->second;
    }

    QTemporaryDir temp;
    std::map<qint64, Run> runs;
};

QTEST_MAIN(TestSleepRunHour)
#include "tst_sleep_run_hour.moc"
