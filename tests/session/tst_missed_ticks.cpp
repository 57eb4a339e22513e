// Ticks of a recording's own timer that did not come: every tick missed is a row of gaps at the time it
// was due, in the chart and in the record file, every period has its row (by the test's clock), and the
// hole is told once with its span and its reason.
// - busyThreadLeavesGapRowsToldOnce: a user-interface thread busy for seconds; a step of the wall
//   clock meanwhile is told too and bends no row time;
// - holeInEverySituation: the clock jumps (the computer slept, the program was busy) at a plain tick,
//   after a rotation's save, at a programmer's calendar restart and in a recording that waits for its
//   calendar start, for holes from under a second to days.
// Against devicesim on 127.0.0.1 (and a pseudo-terminal), the record files read back.
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "ChannelTestSupport.h"
#include "Classdataprocess.h"
#include "HoleBook.h"
#include "ProgrammerRecording.h"
#include "RecordedChart.h"
#include "SessionTestSupport.h"

#include "Clock.h"

#include <Classlanguage.h>

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using holebook::msBetween;
using holebook::Row;
using holebook::TickRows;
using sessiontest::FileRow;
using sessiontest::Programmer1;
using sessiontest::ReadBack;
using sessiontest::Recording;
using sessiontest::readRecordFile;
using testlink::Link;

namespace {

constexpr double msPerDay = 86400000.0;
constexpr qint64 periodMs = 1000;
constexpr qint64 minuteMs = 60000;
// A timer's tick and the reading of its row may come this much off their time.
constexpr qint64 jitterMs = 50;

// A helper's checks: when one failed, the test function ends too.
#define CHECK_STEP(check) do { check; if (QTest::currentTestFailed()) return; } while (false)

using Protocol = std::vector<std::pair<double, QString>>;
using Events = QList<QList<QVariant>>;

bool allGaps(const std::vector<double>& values)
{
    return !values.empty() && std::all_of(values.begin(), values.end(), [](double v) { return std::isnan(v); });
}

// Where a hole in the ticks comes.
enum class Situation {
    tick,             // between two ticks of a data recording
    rotation,         // the rotation's save: its result comes after the hole, then the new file holds the ticks
    calendarDue,      // a programmer's recording that waited for its calendar start: it comes due as the hole ends
    calendarRestart,  // a programmer's calendar restart: after its save, before the timer runs again
    suspended,        // a programmer's recording that waits for its calendar start, far ahead
};

// What a recording with a hole did, and its record files read back.
struct HoleRun {
    std::vector<Row> rows;
    // The test's clock at the start, and when the ticks started.
    double startWall = 0;
    qint64 startMs = 0;
    qint64 ticksStartMs = 0;
    // The hole: the ticks begun before it, the elapsed time just before it, whether the device's last
    // polling cycle had been answered then; the new file's start (rotation, restart).
    bool jumped = false;
    int jumpTick = -1;
    qint64 jumpMs = 0;
    bool cycleDoneAtJump = false;
    double newFileStart = 0;
    // Rows when the calendar start was armed, and the ticks since (-1: not armed).
    std::size_t rowsWhenArmed = 0;
    int ticksArmed = -1;
    // The chart's points, the files, the rotations' new files and the calendar restarts.
    std::size_t points = 0;
    int files = 0;
    std::vector<int> newFiles;
    std::vector<double> restarts;
    Events events;
    // Every row in the numbered files, the file it is in, and their protocols.
    std::vector<FileRow> fileRows;
    std::vector<int> fileOf;
    Protocol protocol;

    // Where a row taken at elapsed time ms stands: the start and the time that passed since.
    double timeAt(qint64 ms) const { return startWall + double(ms - startMs) / msPerDay; }
};

// The ticks around the hole, as indexes into the rows by tick (the count of them: none).
struct HolePlace {
    std::size_t hole = 0;     // the first tick after the jump
    std::size_t restart = 0;  // the calendar restart's own row
};

} // namespace

Q_DECLARE_METATYPE(Situation)

class TestMissedTicks : public QObject {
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

    // The clock jumps (the computer slept, or the program did not get to its ticks), wall and elapsed
    // time together, in each situation a recording may be in. A row of gaps for each tick that did not
    // come, at the time it was due; every period its row; the hole told once, from its first row
    // without values to its last, with its reason; no value requested before it after its first gap
    // row. A recording that waits for its calendar start records nothing. Every row stands where the
    // time that passed has it, in files whose time columns run on.
    void holeInEverySituation_data()
    {
        QTest::addColumn<Situation>("situation");
        QTest::addColumn<qint64>("holeMs");
        const std::pair<const char*, qint64> holes[] = {
            {"0.7 s", 700}, {"5 s", 5000}, {"59 min 50 s", 59 * minuteMs + 50000}, {"60 min", 60 * minuteMs},
            {"61 min", 61 * minuteMs}, {"3 h", 180 * minuteMs}, {"3 days", 3 * 1440 * minuteMs},
        };
        const std::pair<const char*, Situation> situations[] = {
            {"plain tick", Situation::tick},
            {"rotation's save", Situation::rotation},
            {"calendar start due at its end", Situation::calendarDue},
            {"calendar restart", Situation::calendarRestart},
            {"waiting for the calendar start", Situation::suspended},
        };
        for (const auto& [situationName, situation] : situations) {
            for (const auto& [holeName, ms] : holes) {
                // A recording that waits for its calendar start takes no files step and no row: where
                // its hole ends against the hour or the record span changes nothing.
                if (situation == Situation::suspended && ms != 700 && ms != 5000 && ms != 60 * minuteMs
                    && ms != 3 * 1440 * minuteMs)
                    continue;
                // The calendar start that comes due as the hole ends starts the next file and its
                // schedule: a hole of hours or days does there what one of seconds does.
                if (situation == Situation::calendarDue && ms >= 180 * minuteMs)
                    continue;
                QTest::addRow("%s, %s", situationName, holeName) << situation << ms;
            }
        }
    }

    void holeInEverySituation()
    {
        QFETCH(Situation, situation);
        QFETCH(qint64, holeMs);
        HoleRun run;
        CHECK_STEP(recordHole(situation, holeMs, run));
        const auto dump = qScopeGuard([&] { dumpRowsOnFailure(run.rows, run.fileOf); });
        CHECK_STEP(checkReadBack(run.rows, run.fileRows, run.fileOf));
        const std::vector<TickRows> ticks = holebook::byTick(run.rows);
        const HolePlace place = placeHole(situation, run, ticks);
        CHECK_STEP(checkSituation(situation, run, ticks, place));
        // A programmer that waited for its calendar start recorded nothing until its restart's row.
        const bool waited = situation == Situation::calendarDue || situation == Situation::calendarRestart;
        CHECK_STEP(checkRhythm(run.rows, waited ? ticks[place.restart].first : run.rows.size(), run.ticksStartMs));
        CHECK_STEP(checkRowsWhereTimePassed(situation, run, ticks, place));
        // The hole's reason: the program held the ticks at a calendar restart; else they did not come.
        std::map<int, int> reasons;
        if (place.hole < ticks.size()) {
            const TickRows& hole = ticks[place.hole];
            CHECK_STEP(checkValuesAcrossHole(run.rows, hole, run.cycleDoneAtJump, run.timeAt(run.jumpMs + holeMs)));
            reasons[hole.tick] = situation == Situation::calendarRestart ? CLanguage::textNoValuesReadHeld
                                                                         : CLanguage::textNoValuesRead;
        }
        int holes = 0;
        CHECK_STEP(checkTicks(run.rows, run.fileRows, run.events, run.protocol, reasons, holes));
        checkHoleCount(run.events, run.protocol, holes);
    }

private:
    // ---- the recording ----

    // A recording in the situation, its clock jumped by holeMs; until two ticks after the hole have
    // their rows (a recording that waits for its calendar start: a tick after the hole). Its files are
    // read back into run.
    void recordHole(Situation situation, qint64 holeMs, HoleRun& run)
    {
        // A clock of the test's that follows the time that passes, also while the thread is busy (a
        // hole of days takes seconds to record); the test jumps it.
        auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        run.startWall = clock->now();
        run.startMs = clock->elapsedMs();
        int valueRows = 0;
        QTimer jumpTimer;
        jumpTimer.setSingleShot(true);
        jumpTimer.setTimerType(Qt::PreciseTimer);
        jumpTimer.setInterval(500);

        const bool programmed = situation != Situation::tick && situation != Situation::rotation;
        std::unique_ptr<Programmer1> programmer;
        std::unique_ptr<Recording> plain;
        if (programmed) {
            programmer = std::make_unique<Programmer1>();
            programmer->addProgram({seg(30, 21.0)}, 1, true);
        } else {
            plain = std::make_unique<Recording>();
        }
        Recording& r = programmed ? programmer->r : *plain;
        QSignalSpy events(&r.session, &RecordingSession::eventLine);

        const auto jump = [&](bool tickAfter) {
            run.jumped = true;
            // A programmer's tick serves events before it reads anything: one begun now comes after.
            run.jumpTick = r.host.ticksBegun - (tickAfter && r.host.inTick ? 1 : 0);
            run.jumpMs = clock->elapsedMs();
            const ChannelInterface* channel = r.session.channel();
            run.cycleDoneAtJump = channel && !channel->pollPending();
            clock->advanceMs(holeMs);
        };
        QObject::connect(&jumpTimer, &QTimer::timeout, [&] {
            // The calendar start falls where the hole ends, as if armed so from the first.
            const double end = clock->now() + double(holeMs) / msPerDay;
            if (situation == Situation::calendarDue)
                programmer->run.armCalendarStart(end, QStringLiteral("Rec.xml"), false);
            jump(true);
        });
        // Outside the row's signal: the restart a tick or two ahead; else far ahead, beyond every hole.
        const auto armCalendarStart = [&] {
            const double at = clock->now() + (situation == Situation::calendarRestart ? 1.5 / 86400.0 : 30.0);
            programmer->run.armCalendarStart(at, QStringLiteral("Rec.xml"), false);
            run.rowsWhenArmed = run.rows.size();
            run.ticksArmed = 0;
        };
        r.host.atTickEnd = [&] {
            // The hole comes half a period after the first tick that waited.
            if (run.ticksArmed >= 0 && !run.jumped && situation != Situation::calendarRestart && ++run.ticksArmed == 1)
                jumpTimer.start();
        };
        // The window's new file holds the ticks; the save's result came after the hole.
        r.host.pauseTicksAtNewFile = situation == Situation::rotation;
        // A programmer's new file opens with a row of its own, at the file's start: not a tick's.
        bool opening = false;
        QObject::connect(&r.keeper, &RecordFileKeeper::recordFileBegun, [&opening] { opening = false; });
        r.host.atNewFile = [&] {
            opening = true;
            if (situation != Situation::rotation || run.jumped)
                return;
            // No more rotations: the ticks after the hole save as any others.
            r.keeper.setMaxRecordSpan(30 * 86400);
            run.newFileStart = r.keeper.fileStart();
            jump(false);
        };
        r.host.atRecordRestart = [&] {
            if (situation != Situation::calendarRestart || run.jumped)
                return;
            run.newFileStart = r.keeper.fileStart();
            jump(false);
        };
        QObject::connect(&r.recording, &ChannelRecording::rowRecorded,
                         [&](double time, const std::vector<double>& values) {
                             const bool gaps = allGaps(values);
                             run.rows.push_back({time + r.recording.timeBase(), gaps, clock->elapsedMs(),
                                                 r.host.inTick && !opening ? r.host.ticksBegun : -1});
                             // Two rows of values (a programmer's: one, after its first row of gaps):
                             // the situation begins.
                             if (gaps || ++valueRows != (programmed ? 1 : 2))
                                 return;
                             if (situation == Situation::tick)
                                 jumpTimer.start();
                             else if (situation == Situation::rotation)
                                 r.keeper.setMaxRecordSpan(1);  // this tick's files step rotates
                             else
                                 QTimer::singleShot(0, &jumpTimer, armCalendarStart);
                         });
        // Every tick after the hole records a row.
        const auto lastTick = [&] {
            const auto row = std::find_if(run.rows.rbegin(), run.rows.rend(), [](const Row& r) { return r.tick >= 0; });
            return row == run.rows.rend() ? -1 : row->tick;
        };

        QVERIFY(r.startAndIdentify());
        QCOMPARE(r.recording.tickIntervalMs(), int(periodMs));
        run.ticksStartMs = clock->elapsedMs();
        r.recording.startTicks();
        if (situation == Situation::suspended)
            QTRY_VERIFY_WITH_TIMEOUT(run.jumped && r.host.ticksBegun > run.jumpTick && !r.host.inTick, 60000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(run.jumped && lastTick() >= run.jumpTick + 2, 60000);
        r.recording.stopTicks();
        QVERIFY(r.cycleDone());
        run.points = r.host.points();
        r.keeper.waitForSave();
        QVERIFY(!r.keeper.saveBeforeClose([] {}));
        run.events = events;
        run.files = r.keeper.counter();
        run.newFiles = r.host.newFiles;
        run.restarts = r.host.restarts;
        // Every row in the numbered files as it came.
        for (int n = 1; n <= run.files; ++n) {
            ReadBack file = readRecordFile(r.file(n));
            QCOMPARE(file.result, 0);
            for (FileRow& row : file.rows) {
                run.fileRows.push_back(std::move(row));
                run.fileOf.push_back(n);
            }
            run.protocol.insert(run.protocol.end(), file.protocol.begin(), file.protocol.end());
        }
    }

    // The rows by tick: the hole's tick is the first after the jump; the calendar restart's own row is
    // in the tick of the hole, or in the tick before it.
    static HolePlace placeHole(Situation situation, const HoleRun& run, const std::vector<TickRows>& ticks)
    {
        HolePlace place{ticks.size(), ticks.size()};
        for (std::size_t k = 0; k < ticks.size() && place.hole == ticks.size(); ++k)
            place.hole = ticks[k].tick > run.jumpTick ? k : place.hole;
        if (situation == Situation::calendarDue)
            place.restart = place.hole;
        if (situation == Situation::calendarRestart && place.hole > 0 && place.hole < ticks.size()
            && ticks[place.hole - 1].tick == run.jumpTick)
            place.restart = place.hole - 1;
        return place;
    }

    // ---- checks ----

    // The files hold every row as it came (the time column counts tenths of a second from a start it
    // gives in tenths), gaps as gaps, each after the one before.
    void checkReadBack(const std::vector<Row>& rows, const std::vector<FileRow>& fileRows,
                       const std::vector<int>& fileOf)
    {
        QCOMPARE(fileRows.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const qint64 offMs = msBetween(rows[i].time, fileRows[i].time);
            if (std::llabs(offMs) >= 200 || allGaps(fileRows[i].values) != rows[i].gaps)
                QFAIL(qPrintable(QStringLiteral("row %1 (file %2) read back %3 ms from where it was recorded, %4")
                                     .arg(i).arg(fileOf[i]).arg(offMs).arg(rows[i].gaps ? "as gaps" : "with values")));
            if (i > 0 && !(fileRows[i].time > fileRows[i - 1].time))
                QFAIL(qPrintable(QStringLiteral("row %1 (file %2) read back %3 ms after the one before, recorded %4 ms")
                                     .arg(i).arg(fileOf[i]).arg(msBetween(fileRows[i - 1].time, fileRows[i].time))
                                     .arg(msBetween(rows[i - 1].time, rows[i].time))));
        }
    }

    // Around the hole, as each situation has it.
    void checkSituation(Situation situation, const HoleRun& run, const std::vector<TickRows>& ticks,
                        const HolePlace& place)
    {
        const std::vector<Row>& rows = run.rows;
        switch (situation) {
        case Situation::tick:
            QVERIFY(place.hole < ticks.size());
            break;
        case Situation::rotation: {
            // The first file ends where the new one starts (at the rows, no later); the hole's tick is
            // the new file's, its rows after the new file's start.
            QVERIFY(!run.newFiles.empty() && place.hole < ticks.size());
            const int next = run.newFiles.front();
            const auto firstOfNext = std::find(run.fileOf.begin(), run.fileOf.end(), next);
            QVERIFY(firstOfNext != run.fileOf.begin() && firstOfNext != run.fileOf.end());
            const std::size_t lastOfFirst = std::size_t(firstOfNext - run.fileOf.begin()) - 1;
            QCOMPARE(run.fileOf[lastOfFirst], next - 1);
            QVERIFY(rows[lastOfFirst].time <= run.newFileStart);
            QCOMPARE(run.fileOf[ticks[place.hole].first], next);
            QVERIFY(rows[ticks[place.hole].first].time > run.newFileStart);
            break;
        }
        case Situation::calendarDue:
        case Situation::calendarRestart: {
            // Nothing while it waited; the restart's row opens the next file (at its start).
            QCOMPARE(int(run.restarts.size()), 1);
            QVERIFY(place.restart < ticks.size() && place.restart > 0);
            const TickRows& restart = ticks[place.restart];
            QCOMPARE(restart.count, std::size_t(1));
            QCOMPARE(restart.first, run.rowsWhenArmed);
            QCOMPARE(run.fileOf[restart.first], run.fileOf[restart.first - 1] + 1);
            QCOMPARE(msBetween(run.restarts.front(), rows[restart.first].time), qint64(0));
            if (situation == Situation::calendarRestart) {
                QCOMPARE(msBetween(run.newFileStart, rows[restart.first].time), qint64(0));
                QVERIFY(place.hole < ticks.size());
            }
            // The calendar start that came due late records no gap rows; its row holds nothing
            // from before the hole.
            if (situation == Situation::calendarDue && run.cycleDoneAtJump)
                QVERIFY2(rows[restart.first].gaps, "the restart's row holds values read before the hole");
            break;
        }
        case Situation::suspended:
            // Rows as they were: nothing added, nothing told, one file.
            QVERIFY(run.ticksArmed >= 1);
            QCOMPARE(rows.size(), run.rowsWhenArmed);
            QCOMPARE(run.points, run.rowsWhenArmed);
            QCOMPARE(run.files, 1);
            QVERIFY(run.restarts.empty());
            break;
        }
    }

    // Consecutive rows half a period to 1.5 periods apart, give or take a timer's jitter: no two for
    // one period, every period its row. Rows of no tick (a programmer's new file opens with one at its
    // start) stand between; rows before the test started the ticks (a programmer's first step) may
    // be further apart from the next; the recording records nothing from the row before waitedUntil to
    // it (it waited for its calendar start).
    void checkRhythm(const std::vector<Row>& rows, std::size_t waitedUntil, qint64 ticksStartMs)
    {
        std::optional<std::size_t> before;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].tick < 0)
                continue;
            const std::optional<std::size_t> prev = std::exchange(before, i);
            if (!prev || i == waitedUntil)
                continue;
            const qint64 apartMs = msBetween(rows[*prev].time, rows[i].time);
            const bool scheduled = rows[*prev].ms >= ticksStartMs;
            if (apartMs < periodMs / 2 - jitterMs || (scheduled && apartMs > periodMs + periodMs / 2 + jitterMs))
                QFAIL(qPrintable(QStringLiteral("rows %1 and %2 (ticks %3 and %4) are %5 ms apart")
                                     .arg(*prev).arg(i).arg(rows[*prev].tick).arg(rows[i].tick).arg(apartMs)));
        }
    }

    // A tick's own row stands where the time that passed since the start has it, within a period (the
    // calendar restart's row was taken before the hole).
    void checkRowsWhereTimePassed(Situation situation, const HoleRun& run, const std::vector<TickRows>& ticks,
                                  const HolePlace& place)
    {
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            const Row& own = run.rows[ticks[k].own()];
            const qint64 ms = k == place.restart && situation == Situation::calendarRestart ? run.jumpMs : own.ms;
            const qint64 offMs = msBetween(run.timeAt(ms), own.time);
            if (std::llabs(offMs) > periodMs)
                QFAIL(qPrintable(QStringLiteral("tick %1: its row %2 ms from where the time that passed has it")
                                     .arg(ticks[k].tick).arg(offMs)));
        }
    }

    // No value crosses the hole: no row after the hole's first gap row holds an answer to a request sent
    // before the jump, which ended at row time endTime. What the test knows of it: no request went out
    // within the jump, so a gap row after the first that was due before its end holds nothing. When the
    // polling cycle was through at the jump, every answer it had is in the first gap row (none dropped)
    // and no row after it holds one.
    void checkValuesAcrossHole(const std::vector<Row>& rows, const TickRows& t, bool cycleDoneAtJump, double endTime)
    {
        if (t.gaps() == 0)
            return;
        if (cycleDoneAtJump)
            QVERIFY2(!rows[t.first].gaps, qPrintable(QStringLiteral("tick %1: the answers from before the hole are "
                                                                    "not in its first gap row").arg(t.tick)));
        for (std::size_t i = t.first + 1; i <= t.own(); ++i) {
            const bool dueInJump = i < t.own() && msBetween(rows[i].time, endTime) > jitterMs;
            if (!rows[i].gaps && (cycleDoneAtJump || dueInJump))
                QFAIL(qPrintable(QStringLiteral("tick %1: row %2 at %3 holds values requested before the hole")
                                     .arg(t.tick).arg(i).arg(holebook::stampText(rows[i].time))));
        }
    }

    // Tick by tick: its gap rows a period apart, its own row half a period to 1.5 periods after the
    // last; the rows it added without any value (gap rows, and its own if all gaps) are one hole, told
    // once from the first to the last, for the reason `reasons` has for the tick (none there: either).
    // holes: the holes told.
    void checkTicks(const std::vector<Row>& rows, const std::vector<FileRow>& fileRows, const Events& events,
                    const Protocol& protocol, const std::map<int, int>& reasons, int& holes)
    {
        for (const TickRows& t : holebook::byTick(rows)) {
            if (t.tick < 0 || t.gaps() == 0)
                continue;
            for (std::size_t i = t.first + 1; i < t.own(); ++i) {
                if (std::llabs(msBetween(rows[i - 1].time, rows[i].time) - periodMs) > 1)
                    QFAIL(qPrintable(QStringLiteral("tick %1: gap row %2 not a period after the one before")
                                         .arg(t.tick).arg(i)));
            }
            const qint64 lateMs = msBetween(rows[t.own() - 1].time, rows[t.own()].time);
            QVERIFY2(lateMs >= periodMs / 2 - jitterMs && lateMs < periodMs + periodMs / 2 + jitterMs,
                     qPrintable(QStringLiteral("tick %1: its row %2 ms after the last gap row").arg(t.tick).arg(lateMs)));
            std::optional<std::size_t> first;
            std::size_t last = 0;
            for (std::size_t i = t.first; i <= t.own(); ++i) {
                if (!rows[i].gaps)
                    continue;
                first = first ? first : i;
                last = i;
            }
            if (!first)
                continue;
            ++holes;
            const auto reason = reasons.find(t.tick);
            QStringList texts;
            for (int id : {CLanguage::textNoValuesRead, CLanguage::textNoValuesReadHeld}) {
                if (reason == reasons.end() || reason->second == id)
                    texts << holebook::holeText(id, rows[*first].time, rows[last].time);
            }
            const QString failure = holebook::toldOnce(events, protocol, texts, fileRows[*first].time);
            QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("tick %1: ").arg(t.tick) + failure));
        }
    }

    // No hole line but those of the holes told.
    void checkHoleCount(const Events& events, const Protocol& protocol, int holes)
    {
        const auto isHoleLine = [](const QList<QVariant>& line) { return holebook::isHoleText(line.at(0).toString()); };
        const auto isHoleEntry = [](const auto& entry) { return holebook::isHoleText(entry.second); };
        QCOMPARE(int(std::count_if(events.begin(), events.end(), isHoleLine)), holes);
        QCOMPARE(int(std::count_if(protocol.begin(), protocol.end(), isHoleEntry)), holes);
    }

    // The rows of a failed test, the first and the last of a long recording.
    void dumpRowsOnFailure(const std::vector<Row>& rows, const std::vector<int>& fileOf)
    {
        for (std::size_t i = 0; QTest::currentTestFailed() && i < rows.size();
             i = i == 59 && rows.size() > 80 ? rows.size() - 20 : i + 1)
            qInfo("row %zu tick %d file %d at %+lld ms, came at %+lld ms%s", i, rows[i].tick,
                  i < fileOf.size() ? fileOf[i] : 0, msBetween(rows[0].time, rows[i].time), rows[i].ms - rows[0].ms,
                  rows[i].gaps ? ", gaps" : "");
    }
};

QTEST_GUILESS_MAIN(TestMissedTicks)
#include "tst_missed_ticks.moc"
