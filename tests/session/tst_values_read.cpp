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
        QCOMPARE(told(CLanguage::textNoAnswer), 1);
        QVERIFY(r.session.answersStopped());

        QVERIFY(!r.device.control("fault none").isEmpty());
        QVERIFY(r.tick(3));
        QCOMPARE(lastRowRead(r.host), std::optional<bool>(true));
        QCOMPARE(told(CLanguage::textAnswersAgain), 1);
        QCOMPARE(told(CLanguage::textNoAnswer), 1);
    }

    // The rule itself: a value of the running or the last finished cycle stays read while polling
    // goes on; a cycle that read nothing, or a request that went unanswered, ends it.
    void freshnessAcrossCycles()
    {
        ValueFreshness f;
        f.cycleArmed();
        f.answered(3);
        QVERIFY(f.takeTick().latest[3]);
        // The cycle ends after the tick: its value stays read until the next cycle has been through.
        f.cycleArmed();
        f.cycleDone();
        QVERIFY(f.takeTick().latest[3]);
        f.cycleArmed();
        QVERIFY(f.takeTick().latest[3]);
        f.cycleDone();
        f.cycleArmed();
        QVERIFY(!f.takeTick().latest[3]);
        // Polling stopped (nothing armed, nothing through): what was read is no longer current.
        f.answered(3);
        f.cycleDone();
        QVERIFY(f.takeTick().latest[3]);
        QVERIFY(!f.takeTick().latest[3]);
        // A request that went unanswered makes the last cycle's values stale.
        f.cycleArmed();
        f.answered(5);
        f.cycleDone();
        QVERIFY(f.takeTick().latest[5]);
        f.cycleArmed();
        f.lost();
        QVERIFY(!f.takeTick().latest[5]);
        f.recordedAnswered();
        f.recordedFailed();
        QVERIFY(!f.takeTick().recorded);
        // A cycle that runs across ticks: while its requests are answered, a value it has not come
        // round to yet stands from the cycle before; once its answers stop, it does not.
        f.reset();
        f.cycleArmed();
        f.answered(2);
        f.answered(7);
        f.cycleDone();
        f.takeTick();
        f.cycleArmed();
        QVERIFY(f.takeTick().latest[7]);
        f.cycleArmed();
        f.answered(2);
        const ValueFreshness::Reading running = f.takeTick();
        QVERIFY(running.latest[2] && running.latest[7]);
        f.cycleArmed();
        QVERIFY(!f.takeTick().latest[7]);
    }
};

QTEST_GUILESS_MAIN(TestValuesRead)
#include "tst_values_read.moc"
