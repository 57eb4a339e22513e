// A computer that sleeps for days while a recording window records: the hole is longer than a record
// file's span, and the recording goes on in its next numbered file. The sleep is recorded once (on its
// first use) and looked at by every check.
#include "SleepRun.h"

#include "WindowTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <map>

using sleeprun::Run;

class TestSleepRunDays : public QObject {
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
        QTest::newRow("3 days") << qint64(3 * 86400000LL);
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

QTEST_MAIN(TestSleepRunDays)
#include "tst_sleep_run_days.moc"
