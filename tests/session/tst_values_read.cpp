// Values that were not read never stand in a row as read: a device that answers every request with
// answer-shaped junk (devicesim's garbage fault) keeps the link busy, never its last values current.
// The channel recording against devicesim on 127.0.0.1 and on a pseudo-terminal.
#include "ChannelRecording.h"
#include "RecordingSession.h"
#include "ValueFreshness.h"

#include "ChannelTestSupport.h"
#include "DeviceLink.h"
#include "RecordedChart.h"
#include "SessionTestSupport.h"

#include "MonotonicClock.h"

#include <Classlanguage.h>

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using sessiontest::Recording;
using testlink::Link;

namespace {

// The last row: every value read (true) or every value a gap (false); none when it is mixed.
std::optional<bool> lastRowRead(const sessiontest::ChartHost& host)
{
    int read = 0, gaps = 0;
    for (const auto& s : host.chart.series) {
        if (s.y.empty())
            return std::nullopt;
        (std::isnan(s.y.back()) ? gaps : read) += 1;
    }
    if (read > 0 && gaps == 0)
        return true;
    if (gaps > 0 && read == 0)
        return false;
    return std::nullopt;
}

} // namespace

class TestValuesRead : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(linkLibraryHandle()); }

    void junkAnswersKeepNoValueCurrent_data() { testlink::addLinkAndDeviceRows(); }

    // Every request answered with junk: from the first polling cycle that read nothing on, the rows
    // hold gaps, however many answer frames come, and the event lines say so once, as for a silent
    // device; real answers make them read again, and that is said once too.
    void junkAnswersKeepNoValueCurrent()
    {
        QFETCH(Link, link);
        QFETCH(bool, listing);
        Recording r(link, listing ? QStringList() : QStringList{QStringLiteral("--no-listing")});
        QSignalSpy events(&r.session, &RecordingSession::eventLine);
        const auto told = [&events](int id) {
            return sessiontest::linesEndingWith(events, CLanguage::getInstance()->getText(id));
        };
        QVERIFY(r.startAndIdentify());
        QVERIFY(r.tick(3));
        QCOMPARE(lastRowRead(r.host), std::optional<bool>(true));

        QVERIFY(!r.device.control("fault garbage").isEmpty());
        // The cycle that runs may still bring real answers; the one after it reads none.
        QVERIFY(r.tick(3));
        for (int i = 0; i < 4; ++i) {
            QVERIFY(r.tick(1));
            QCOMPARE(lastRowRead(r.host), std::optional<bool>(false));
        }
        // Junk is no answer: told once nothing else came for the link's wait and 3 s, the rows gaps till then.
        const qint64 hangAt = platform::monotonicMs() + 120000;
        while (told(CLanguage::textNoAnswer) == 0 && platform::monotonicMs() < hangAt) {
            serveUntil([] { return false; }, 100);
            QVERIFY(r.tick(1));
            QCOMPARE(lastRowRead(r.host), std::optional<bool>(false));
        }
        QCOMPARE(told(CLanguage::textNoAnswer), 1);
        QVERIFY(r.session.answersStopped());

        QVERIFY(!r.device.control("fault none").isEmpty());
        QVERIFY(r.tick(3));
        QCOMPARE(lastRowRead(r.host), std::optional<bool>(true));
        QCOMPARE(told(CLanguage::textAnswersAgain), 1);
        QCOMPARE(told(CLanguage::textNoAnswer), 1);
    }

    // The rule itself: a row holds, per value, the reading of the latest request that no row holds yet;
    // a reading stands in one row only, and a value without one is a gap.
    void aReadingStandsInOneRow()
    {
        ValueFreshness f;
        f.answered(3, 20.5, 100);
        ValueFreshness::Reading row = f.takeTick();
        QVERIFY(row.latest[3]);
        QCOMPARE(row.values[3], 20.5);
        QVERIFY(!f.takeTick().latest[3]);
        // Two answers of one value before a row (a queued request of the same letter): the row holds the
        // later request's, whichever came last.
        f.answered(3, 20.6, 300);
        f.answered(3, 20.7, 200);
        row = f.takeTick();
        QCOMPARE(row.values[3], 20.6);
        QVERIFY(!f.takeTick().latest[3]);
        // The recorded values likewise; the device's error answer leaves their latest request unread.
        f.recordedAnswered({1.0, 2.0}, 400);
        row = f.takeTick();
        QVERIFY(row.recorded);
        QCOMPARE(row.recordedValues, (std::vector<double>{1.0, 2.0}));
        QVERIFY(!f.takeTick().recorded);
        f.recordedAnswered({3.0, 4.0}, 500);
        f.recordedFailed();
        QVERIFY(!f.takeTick().recorded);
        // Rows of a hole: each takes what was requested before it was due and is in no row yet.
        f.reset();
        f.answered(1, 1.0, 100);
        f.answered(1, 2.0, 250);
        QVERIFY(f.holdsReadingBefore(200));
        QCOMPARE(f.takeBefore(200).values[1], 1.0);
        QVERIFY(!f.holdsReadingBefore(250));
        QVERIFY(f.holdsReadingBefore(251));
        QCOMPARE(f.takeBefore(300).values[1], 2.0);
        QVERIFY(!f.takeTick().latest[1]);
    }
};

QTEST_GUILESS_MAIN(TestValuesRead)
#include "tst_values_read.moc"
