// Ticks of a programmer's recording that did not come around its calendar start: the clock jumps (the
// computer slept, the program was busy) while the recording waits for a start that comes due as the
// hole ends, at a calendar restart after its save, and while it waits for a start far ahead, for
// holes from under a second to days. The real program run against devicesim on 127.0.0.1, the record
// files read back.
#include "MissedTicks.h"

#include "ChannelTestSupport.h"

#include <Classlanguage.h>

#include <QtTest>

using missedticks::Situation;

class TestMissedTicksCalendar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    void holeInEverySituation_data()
    {
        QTest::addColumn<Situation>("situation");
        QTest::addColumn<qint64>("holeMs");
        missedticks::addHoleRows("calendar start due at its end", Situation::calendarDue);
        missedticks::addHoleRows("calendar restart", Situation::calendarRestart);
        missedticks::addHoleRows("waiting for the calendar start", Situation::suspended);
    }

    // The clock jumps by holeMs in the situation; checkHoleIn (MissedTicks.h) says what the rows show.
    void holeInEverySituation()
    {
        QFETCH(Situation, situation);
        QFETCH(qint64, holeMs);
        missedticks::checkHoleIn(situation, holeMs);
    }
};

QTEST_GUILESS_MAIN(TestMissedTicksCalendar)
#include "tst_missed_ticks_calendar.moc"
