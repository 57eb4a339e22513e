#pragma once

#include "DateTime.h"

#include <QtGlobal>

#include <optional>

// The time stamps of a recording's rows. Rows follow the time that passed (the elapsed clock), so a
// step of the wall clock never goes into them: a wall clock set forward leaves rows one tick apart, a
// wall clock set back never makes the time column go backwards. The one exception is the change of
// one hour (summer time), which the rows take as the wall clock has it: the record file's writer moves
// its reference by that hour, so its time values run on across it. Any other step is reported once,
// for the event report and the record file's protocol. A new record file starts again on the wall
// clock (restart). Every reading comes from the caller, so tests drive it in a moment. UI thread only.
namespace operation {

class RecordClock {
public:
    // A step smaller than this is a tick read late or early, no step of the clock.
    static constexpr qint64 stepToleranceMs = 1000;

    struct Step {
        platform::TDateTime from;  // what the wall clock would read without the step
        platform::TDateTime to;    // what it reads
    };
    struct Reading {
        platform::TDateTime time = 0;
        std::optional<Step> step;  // a step of the wall clock to be reported
    };

    // Rows count on from this wall time (a new record file; also the first reading).
    void restart(platform::TDateTime wall, qint64 elapsedMs);
    // A tick's row time from the wall clock and the elapsed clock read together.
    Reading read(platform::TDateTime wall, qint64 elapsedMs);
    // The last row time; 0 before the first reading.
    platform::TDateTime last() const { return lastTime_; }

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
