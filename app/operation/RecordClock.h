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
// goes on where the rows are (restart at timeAt), so the files of a recording follow one time base.
// Every reading comes from the caller, so tests drive it in a moment. UI thread only.
namespace operation {

class RecordClock {
public:
    // A step smaller than this is a tick read late or early, no step of the clock.
    static constexpr qint64 stepToleranceMs = 1000;
    static constexpr qint64 hourMs = 3600000;

    struct Step {
        platform::TDateTime from;  // what the wall clock would read without the step (an hour change it took included)
        platform::TDateTime to;    // what it reads
    };
    struct Reading {
        platform::TDateTime time = 0;
        std::optional<Step> step;  // a step of the wall clock to be reported
    };

    // Rows count on from `start` (also the first reading). Started: the wall clock is taken to read
    // what the time that passed says, so a step of it since the last reading is found by the next.
    void restart(platform::TDateTime start, qint64 elapsedMs);
    // A tick's row time from the wall clock and the elapsed clock read together.
    Reading read(platform::TDateTime wall, qint64 elapsedMs);
    // The last row time; 0 before the first reading.
    platform::TDateTime last() const { return lastTime_; }
    // Where the rows are at elapsedMs: the last row time and the time that passed since it (the wall
    // clock before the first reading).
    platform::TDateTime timeAt(platform::TDateTime wall, qint64 elapsedMs) const;

private:
    bool started_ = false;
    platform::TDateTime lastWall_ = 0;
    qint64 lastMs_ = 0;
    platform::TDateTime lastTime_ = 0;
    // Steps of the wall clock the rows did not take, in days: a row is the wall time less this.
    platform::TDateTime offset_ = 0;
};

// Whole milliseconds from earlier to later, each taken to the nearest millisecond as the record file
// writer takes them (negative when later is earlier).
qint64 millisecondsBetween(platform::TDateTime earlier, platform::TDateTime later);

// Whether two consecutive rows d milliseconds apart span a change of one hour (give or take one
// minute), which the record file's writer takes out of its time values.
bool isHourChange(qint64 d);

} // namespace operation
