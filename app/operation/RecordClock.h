#pragma once

#include "DateTime.h"

#include <QtGlobal>

#include <optional>

// The time stamps of a recording's rows. Rows follow the time that passed (the elapsed clock), so a
// step of the wall clock never goes into them: a wall clock set forward leaves rows one tick apart, a
// wall clock set back never makes the time column go backwards. The one exception is the change of
// exactly one hour (summer time), which the rows take as the wall clock has it: the record file's
// writer takes an hour out of its time values wherever two consecutive rows lie 59 to 61 minutes
// apart, so its time values run on across it. A step of 59 to 61 minutes that is not exactly an hour
// is the hour and a step beyond it; rows too far apart for the writer's rule (a long record rate)
// take no hour at all. Any step the rows do not take is reported once, for the event report and the
// record file's protocol. Rows never come 59 to 61 minutes apart otherwise, nor (a tenth having
// passed) within a tenth of a second of the last: the time column counts tenths. A new record file
// goes on where the rows are (restart at start()), so the files of a recording follow one time base.
// The clock also keeps the tick timer's schedule: while it runs, ticks are due a period apart on one
// phase, and the timer is armed for the next one. A tick half a period late or more finds the
// ticks due before it missed; they pass through the clock as gap rows at the times they were due,
// its own tick and any other due by then among them, so a hole is counted and placed by the same
// clock that places the rows around it, and every row stands on the schedule's phase. A tick less
// late serves the tick due nearest to it, the next coming half a period later at least.
// Every reading comes from the caller, so tests drive it in a moment. UI thread only.
namespace operation {

class RecordClock {
public:
    // A step smaller than this is a tick read late or early, no step of the clock.
    static constexpr qint64 stepToleranceMs = 1000;
    static constexpr qint64 hourMs = 3600000;

    struct Step {
        platform::TDateTime from;  // what the wall clock read, with the time that passed since added
        platform::TDateTime to;    // what it reads
        qint64 hourTakenMs = 0;    // the hour of it the rows took as the summer-time change (signed), or 0
    };
    struct Reading {
        platform::TDateTime time = 0;
        std::optional<Step> step;  // a step of the wall clock to be reported
    };

    // Rows count on from `start` (also the first reading). Started: the wall clock is taken to read
    // what the time that passed says, so a step of it since the last reading is found by the next.
    void restart(platform::TDateTime start, qint64 elapsedMs);
    // A tick's row time from the wall clock and the elapsed clock read together; row: the tick takes
    // a row at it (a recording waiting for its calendar start takes none).
    Reading read(platform::TDateTime wall, qint64 elapsedMs, bool row = true);
    // The last row time; 0 before the first reading.
    platform::TDateTime last() const { return lastTime_; }
    // The elapsed time of the last row (a gap row: when its tick was due).
    qint64 lastElapsedMs() const { return lastMs_; }
    // A row stands at the start, or at `at` after it (a new file's first, taken outside a tick): the
    // next stands a tenth of a second after it at least, however soon it comes.
    void rowAtStart(platform::TDateTime at);
    // Where the rows are at elapsedMs: the last row time and the time that passed since it (the wall
    // clock before the first reading).
    platform::TDateTime timeAt(platform::TDateTime wall, qint64 elapsedMs) const;

    // Where a new record file starts at elapsedMs, and the elapsed time that belongs to it: where the
    // rows are, or, while ticks of periodMs are overdue, where the tick timer's schedule stands, so
    // that the gap rows of those ticks still come after the start.
    struct Position {
        platform::TDateTime time = 0;
        qint64 elapsedMs = 0;
        bool overdue = false;  // at the last row, where overdue ticks begin
    };
    Position start(platform::TDateTime wall, qint64 elapsedMs, qint64 periodMs) const;

    // The tick timer's schedule: its next tick is due a period after fromMs, and every period on
    // from there. A period of 0 ends it: ticks by hand count from each row.
    void schedule(qint64 fromMs, qint64 periodMs);
    // The rate changes: the next tick is due the new period after the last one due.
    void setSchedulePeriod(qint64 periodMs);
    qint64 schedulePeriodMs() const { return periodMs_; }
    // When the next tick is due (elapsed time).
    qint64 nextDueMs() const { return scheduleMs_ + periodMs_; }
    // The ticks that did not come before one at elapsedMs: every tick due up to half a period before
    // it. A tick up to half a period late is on time. Without a schedule, ticks of periodMs counted
    // from the last row; a period of 0 (no timer runs): none.
    qint64 missedTicks(qint64 elapsedMs, qint64 periodMs) const;
    // The ticks due at or before elapsedMs that have no row yet, of the period missedTicks takes: a late
    // tick writes them all as gap rows, its own tick the last, and its reading stands in the next.
    qint64 dueTicks(qint64 elapsedMs, qint64 periodMs) const;
    // The row of the first tick that did not come, at the time it was due.
    platform::TDateTime gapRow(qint64 periodMs);
    // The last tick the schedule has due at or before elapsedMs, on its phase; none without a schedule.
    std::optional<qint64> lastDueMs(qint64 elapsedMs) const;
    // The tick a reading at elapsedMs serves (the one due nearest to it, once the ticks due half a
    // period before it are gap rows); none without a schedule.
    std::optional<qint64> servedTickMs(qint64 elapsedMs) const;

private:
    bool started_ = false;
    platform::TDateTime lastWall_ = 0;
    qint64 lastMs_ = 0;
    platform::TDateTime lastTime_ = 0;
    // Steps of the wall clock the rows did not take, in days: a row is the wall time less this.
    platform::TDateTime offset_ = 0;
    // The elapsed time the tick timer's schedule counts from: the last tick due that came or was
    // recorded as a gap (without a schedule, the last row).
    qint64 scheduleMs_ = 0;
    qint64 periodMs_ = 0;
    // The last reading took a row in the file the next one goes to.
    bool lastWasRow_ = false;
    bool rowAtStart_ = false;
    // The last reading (or restart), which gap rows count on from.
    platform::TDateTime readWall_ = 0;
    qint64 readMs_ = 0;
    platform::TDateTime readTime_ = 0;
    void keepReading();
    // The schedule's ticks up to the one a reading at elapsedMs serves.
    void serve(qint64 elapsedMs);
};

// Whole milliseconds from earlier to later, each taken to the nearest millisecond as the record file
// writer takes them (negative when later is earlier).
qint64 millisecondsBetween(platform::TDateTime earlier, platform::TDateTime later);

// Whether two consecutive rows d milliseconds apart span a change of one hour (give or take one
// minute), which the record file's writer takes out of its time values.
bool isHourChange(qint64 d);

} // namespace operation
