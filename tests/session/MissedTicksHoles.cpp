// A recording whose clock jumps in one of the situations a recording may be in, its files read back,
// and what is checked around the hole in each situation.
#include "MissedTicks.h"

#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "ChannelTestSupport.h"
#include "ProgrammerRecording.h"
#include "SessionTestSupport.h"

#include "Clock.h"

#include <Classlanguage.h>

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

using holebook::allGaps;
using holebook::msBetween;
using holebook::Row;
using holebook::TickRows;
using sessiontest::FileRow;
using sessiontest::Programmer1;
using sessiontest::ReadBack;
using sessiontest::Recording;
using sessiontest::readRecordFile;

namespace missedticks {
namespace {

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
HolePlace placeHole(Situation situation, const HoleRun& run, const std::vector<TickRows>& ticks)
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

} // namespace

void addHoleRows(const char* name, Situation situation)
{
    const std::pair<const char*, qint64> holes[] = {
        {"0.7 s", 700}, {"5 s", 5000}, {"59 min 50 s", 59 * minuteMs + 50000}, {"60 min", 60 * minuteMs},
        {"61 min", 61 * minuteMs}, {"3 h", 180 * minuteMs}, {"3 days", 3 * 1440 * minuteMs},
    };
    for (const auto& [holeName, ms] : holes) {
        // A recording that waits for its calendar start takes no files step and no row: where its
        // hole ends against the hour or the record span changes nothing.
        if (situation == Situation::suspended && ms != 700 && ms != 5000 && ms != 60 * minuteMs
            && ms != 3 * 1440 * minuteMs)
            continue;
        // The calendar start that comes due as the hole ends starts the next file and its schedule:
        // a hole of hours or days does there what one of seconds does.
        if (situation == Situation::calendarDue && ms >= 180 * minuteMs)
            continue;
        QTest::addRow("%s, %s", name, holeName) << situation << ms;
    }
}

void checkHoleIn(Situation situation, qint64 holeMs)
{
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

} // namespace missedticks
