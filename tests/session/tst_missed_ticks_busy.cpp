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
        // the answers from before it) to the late tick's own, a gap row where the last tick due by its end
        // was due.
        QVERIFY2(msBetween(rowTimeAt(busyFromMs), rows[late->first + 1].time) <= 2 * periodMs + jitterMs,
                 qPrintable(holebook::stampText(rows[late->first + 1].time)));
        const qint64 ownBeforeEndMs = msBetween(rows[late->own()].time, rowTimeAt(busyToMs));
        QVERIFY2(rows[late->own()].gaps && ownBeforeEndMs > -jitterMs && ownBeforeEndMs < periodMs,
                 qPrintable(QStringLiteral("the late tick's row %1 ms before the stretch's end").arg(ownBeforeEndMs)));
        int holes = 0;
        const std::map<int, int> reasons{{late->tick, CLanguage::textNoValuesRead}};
        CHECK_STEP(checkTicks(rows, file.rows, events, file.protocol, reasons, holes));
        CHECK_STEP(checkHoleCount(events, file.protocol, holes));

        // The step is told once, at the first row read after the stretch (the tick after the late one).
        const int steps = stepMinutes != 0 ? 1 : 0;
        const auto isStepLine = [](const QList<QVariant>& l) { return l.at(0).toString().contains("Clock changed"); };
        QCOMPARE(int(std::count_if(events.begin(), events.end(), isStepLine)), steps);
        int clockEntries = 0;
        for (const auto& [at, entry] : file.protocol) {
            if (!entry.startsWith(QStringLiteral("Clock changed")))
                continue;
            ++clockEntries;
            QVERIFY2(std::fabs(at - file.rows[late->own() + 1].time) * 86400.0 < 0.05,
                     qPrintable(holebook::stampText(at)));
        }
        QCOMPARE(clockEntries, steps);
    }

    void lateTickKeepsTheGrid_data()
    {
        QTest::addColumn<int>("rate");
        // How late the tick comes, in periods.
        QTest::addColumn<double>("late");
        for (int rate : {1, 5}) {
            for (double late : {0.4, 0.6, 1.2})
                QTest::addRow("rate %d, %.1f periods late", rate, late) << rate << late;
        }
    }

    // A tick the thread holds past its time: less than half a period late, its row stands where it read
    // the clock; later, its own tick and any other due by then are gap rows where they were due, and the
    // reading it asks for at once stands in the next tick's row. Every period one row, none with two.
    void lateTickKeepsTheGrid()
    {
        QFETCH(int, rate);
        QFETCH(double, late);
        const qint64 period = rate * 1000;
        auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Recording r(Link::Tcp);
        std::vector<Row> rows;
        QObject::connect(&r.recording, &ChannelRecording::rowRecorded, [&](double time, const std::vector<double>& v) {
            rows.push_back({time + r.recording.timeBase(), allGaps(v), clock->elapsedMs(), r.host.ticksBegun});
        });
        QVERIFY(r.startAndIdentify());
        QVERIFY(r.recording.setRecordRate(rate));
        r.recording.tick();  // the rate takes force at the end of a tick
        QCOMPARE(r.recording.tickIntervalMs(), int(period));
        r.recording.startTicks();
        QTRY_VERIFY_WITH_TIMEOUT(rows.size() >= 3 && !rows.back().gaps, 30000 + 3 * period);
        // Right after a tick's row the next is due a period on; the thread holds it.
        const std::size_t seen = rows.size();
        QTRY_VERIFY_WITH_TIMEOUT(rows.size() > seen, 30000 + period);
        const std::size_t before = rows.size();
        const qint64 dueMs = r.session.nextTickDueMs();
        holebook::busyFor(dueMs + qint64(late * double(period)) - clock->elapsedMs());
        QCOMPARE(rows.size(), before);
        // The late tick's rows and three ticks after it.
        const int lateTick = r.host.ticksBegun + 1;
        QTRY_VERIFY_WITH_TIMEOUT(!rows.empty() && rows.back().tick >= lateTick + 3, 30000 + 5 * period);
        r.recording.stopTicks();
        QVERIFY(r.cycleDone());
        const auto dump = qScopeGuard([&] { dumpRowsOnFailure(rows, std::vector<int>(rows.size(), 1)); });

        // The tick's due time on the rows' clock, by the row before it (it came right after its tick read the
        // clock: within a timer's jitter).
        const Row& last = rows[before - 1];
        const double due = last.time + double(dueMs - last.ms) / msPerDay;
        CHECK_STEP(checkGrid(rows, before - 2, rows.size(), due, period));
        const std::size_t own = std::size_t(std::find_if(rows.begin(), rows.end(), [&](const Row& row) {
                                                return row.tick > lateTick;
                                            }) - rows.begin()) - 1;
        QVERIFY(own >= before && own + 1 < rows.size());
        // How long after the time it stands at the tick's first row came.
        const qint64 cameLateMs = rows[before].ms - dueMs - msBetween(due, rows[before].time);
        if (cameLateMs >= period / 2) {
            // Its rows where their ticks were due, its reading in the next tick's row.
            QVERIFY2(std::llabs(msBetween(due, rows[before].time)) <= jitterMs,
                     qPrintable(holebook::stampText(rows[before].time)));
            // A loaded machine may get the answer after the next tick: then the row after it holds it.
            QCOMPARE(rows[own].tick, lateTick);
            QVERIFY(!rows[own + 1].gaps || (own + 2 < rows.size() && !rows[own + 2].gaps));
        } else {
            // On time enough: its own row, where it read the clock.
            QCOMPARE(own, before);
        }
    }
};

QTEST_GUILESS_MAIN(TestMissedTicksBusy)
#include "tst_missed_ticks_busy.moc"
