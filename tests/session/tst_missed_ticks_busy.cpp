// Ticks of a recording's own timer that did not come while the user-interface thread was busy for
// seconds: every tick missed is a row of gaps at the time it was due, in the chart and in the record
// file, every period has its row (by the test's clock), and the hole is told once with its span and
// its reason; a step of the wall clock meanwhile is told too and bends no row time. Against devicesim
// on 127.0.0.1 and on a pseudo-terminal, the record file read back.
#include "MissedTicks.h"

#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "ChannelTestSupport.h"
#include "RecordedChart.h"
#include "SessionTestSupport.h"

#include "Clock.h"

#include <Classlanguage.h>

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace missedticks;
using holebook::allGaps;
using holebook::msBetween;
using holebook::Row;
using holebook::TickRows;
using sessiontest::ReadBack;
using sessiontest::Recording;
using sessiontest::readRecordFile;
using testlink::Link;

class TestMissedTicksBusy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    void busyThreadLeavesGapRowsToldOnce_data()
    {
        QTest::addColumn<Link>("link");
        // The wall clock set by this while the thread is busy (a time service, a user).
        QTest::addColumn<double>("stepMinutes");
        QTest::newRow("127.0.0.1") << Link::Tcp << 0.0;
        QTest::newRow("pseudo-terminal") << Link::Pty << 0.0;
        QTest::newRow("clock set forward meanwhile") << Link::Tcp << 120.0;
        QTest::newRow("clock set back meanwhile") << Link::Tcp << -120.0;
    }

    // The busy stretch's hole is told once, its late row holds nothing requested before it, and every
    // period has its row. Ticks that come late of themselves (a loaded machine) may tell holes of
    // their own, each once.
    void busyThreadLeavesGapRowsToldOnce()
    {
        QFETCH(Link, link);
        QFETCH(double, stepMinutes);
        // A clock of the test's that follows the time that passes; the test sets it as a user would.
        auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Recording r(link);
        QSignalSpy events(&r.session, &RecordingSession::eventLine);
        std::vector<Row> rows;
        QObject::connect(&r.recording, &ChannelRecording::rowRecorded, [&](double time, const std::vector<double>& v) {
            const int tick = r.host.inTick ? r.host.ticksBegun : -1;
            rows.push_back({time + r.recording.timeBase(), allGaps(v), clock->elapsedMs(), tick});
        });
        QVERIFY(r.startAndIdentify());
        QCOMPARE(r.recording.tickIntervalMs(), int(periodMs));
        // The program's own ticks, once a second.
        const qint64 ticksStartMs = clock->elapsedMs();
        r.recording.startTicks();
        QTRY_VERIFY_WITH_TIMEOUT(rows.size() >= 3 && !rows.back().gaps, 30000);
        // Every request sent so far has its answer before the stretch begins; none is sent in it.
        QVERIFY(r.cycleDone());

        // The thread does something else for five seconds: no timer, no hand-over, no row.
        const std::size_t before = rows.size();
        const qint64 busyFromMs = clock->elapsedMs();
        QElapsedTimer busy;
        busy.start();
        bool stepped = false;
        while (busy.elapsed() < 5000) {
            if (!stepped && busy.elapsed() >= 2500) {
                clock->set(clock->now() + stepMinutes * 60000 / msPerDay);
                stepped = true;
            }
        }
        const qint64 busyToMs = clock->elapsedMs();
        QCOMPARE(rows.size(), before);
        // The late tick, then two more.
        QTRY_VERIFY_WITH_TIMEOUT(rows.size() > before && rows.back().tick >= rows[before].tick + 2, 30000);
        r.recording.stopTicks();
        QVERIFY(r.cycleDone());
        QVERIFY(!r.keeper.saveBeforeClose([] {}));
        const ReadBack file = readRecordFile(r.file(1));
        QCOMPARE(file.result, 0);
        const std::vector<int> fileOf(file.rows.size(), 1);
        const auto dump = qScopeGuard([&] { dumpRowsOnFailure(rows, fileOf); });

        CHECK_STEP(checkReadBack(rows, file.rows, fileOf));
        CHECK_STEP(checkRhythm(rows, rows.size(), ticksStartMs));
        // The tick after the stretch: at least four ticks did not come.
        const std::vector<TickRows> ticks = holebook::byTick(rows);
        const auto late = std::find_if(ticks.begin(), ticks.end(), [&](const TickRows& t) { return t.first == before; });
        QVERIFY(late != ticks.end());
        QVERIFY2(late->gaps() >= 4, qPrintable(QStringLiteral("%1 gap rows").arg(late->gaps())));
        // Where the rows are at elapsed time ms (a step of the wall clock bends none).
        const Row& last = rows[before - 1];
        const auto rowTimeAt = [&last](qint64 ms) { return last.time + double(ms - last.ms) / msPerDay; };
        CHECK_STEP(checkValuesAcrossHole(rows, *late, true, rowTimeAt(busyToMs)));
        // Its line spans the stretch: from its first row without values (the first period's row holds
        // the answers from before it) to the late row after it.
        QVERIFY2(msBetween(rowTimeAt(busyFromMs), rows[late->first + 1].time) <= 2 * periodMs + jitterMs,
                 qPrintable(holebook::stampText(rows[late->first + 1].time)));
        QVERIFY(msBetween(rowTimeAt(busyToMs), rows[late->own()].time) >= 0);
        int holes = 0;
        const std::map<int, int> reasons{{late->tick, CLanguage::textNoValuesRead}};
        CHECK_STEP(checkTicks(rows, file.rows, events, file.protocol, reasons, holes));
        CHECK_STEP(checkHoleCount(events, file.protocol, holes));

        // The step is told once, at the late tick's row.
        const int steps = stepMinutes != 0 ? 1 : 0;
        const auto isStepLine = [](const QList<QVariant>& l) { return l.at(0).toString().contains("Clock changed"); };
        QCOMPARE(int(std::count_if(events.begin(), events.end(), isStepLine)), steps);
        int clockEntries = 0;
        for (const auto& [at, entry] : file.protocol) {
            if (!entry.startsWith(QStringLiteral("Clock changed")))
                continue;
            ++clockEntries;
            QVERIFY2(std::fabs(at - file.rows[late->own()].time) * 86400.0 < 0.05, qPrintable(holebook::stampText(at)));
        }
        QCOMPARE(clockEntries, steps);
    }
};

QTEST_GUILESS_MAIN(TestMissedTicksBusy)
#include "tst_missed_ticks_busy.moc"
