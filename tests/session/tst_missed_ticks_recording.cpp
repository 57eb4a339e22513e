// Ticks of a data recording's own timer that did not come: the clock jumps (the computer slept, the
// program was busy) between two ticks, and at a rotation's save whose result comes after the hole,
// for holes from under a second to days. Against devicesim on 127.0.0.1, the record files read back.
#include "MissedTicks.h"

#include "ChannelTestSupport.h"

#include <Classlanguage.h>

#include <QtTest>

using missedticks::Situation;

class TestMissedTicksRecording : public QObject {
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
        missedticks::addHoleRows("plain tick", Situation::tick);
        missedticks::addHoleRows("rotation's save", Situation::rotation);
    }

    // The clock jumps by holeMs in the situation; checkHoleIn (MissedTicks.h) says what the rows show.
    void holeInEverySituation()
    {
        QFETCH(Situation, situation);
        QFETCH(qint64, holeMs);
        missedticks::checkHoleIn(situation, holeMs);
    }
};

QTEST_GUILESS_MAIN(TestMissedTicksRecording)
#include "tst_missed_ticks_recording.moc"
