#include "RecordClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace operation {

namespace {

// The writer's window for an hour change: an hour give or take this.
constexpr qint64 hourWindowMs = 60000;
// A chart's times less their base may round a millisecond otherwise than the rows: rows kept out of
// the window stay this far from its edges.
constexpr qint64 roundingMarginMs = 2;
constexpr qint64 tenthMs = 100;

qint64 roundedMs(platform::TDateTime t)
{
    const double ms = std::round(t * platform::msPerDay);
    if (!std::isfinite(ms) || std::fabs(ms) > 9.0e15)
        return 0;
    return qint64(ms);
}

double days(qint64 ms)
{
    return double(ms) / platform::msPerDay;
}

// Whether rows d apart lie in the writer's window, margin inside its edges (outside for a negative margin).
bool inHourWindow(qint64 d, qint64 margin)
{
    const qint64 a = std::llabs(d);
    return a > RecordClock::hourMs - hourWindowMs + margin && a < RecordClock::hourMs + hourWindowMs - margin;
}

// Rows d apart that the writer surely takes an hour out of.
bool surelyHourChange(qint64 d)
{
    return inHourWindow(d, roundingMarginMs);
}

} // namespace

qint64 millisecondsBetween(platform::TDateTime earlier, platform::TDateTime later)
{
    return roundedMs(later) - roundedMs(earlier);
}

bool isHourChange(qint64 d)
{
    return inHourWindow(d, 0);
}

void RecordClock::restart(platform::TDateTime start, qint64 elapsedMs)
{
    if (started_) {
        // The wall clock is not read here: a step since the last reading stays for the next one.
        lastWall_ += days(std::max<qint64>(0, elapsedMs - lastMs_));
        offset_ = lastWall_ - start;
    } else {
        lastWall_ = start;
        offset_ = 0;
    }
    // A running schedule keeps its phase: a new file changes when ticks are due in nothing. Ticks
    // by hand count from the start.
    if (!started_ || periodMs_ <= 0)
        scheduleMs_ = started_ ? std::max(scheduleMs_, elapsedMs) : elapsedMs;
    started_ = true;
    lastMs_ = elapsedMs;
    lastTime_ = start;
    // The next row is the first of its file: no row before it for the writer's hour rule.
    lastWasRow_ = false;
    rowAtStart_ = false;
    keepReading();
}

void RecordClock::rowAtStart(platform::TDateTime at)
{
    lastTime_ = std::max(lastTime_, at);
    lastWasRow_ = true;
    rowAtStart_ = true;
}

void RecordClock::keepReading()
{
    readWall_ = lastWall_;
    readMs_ = lastMs_;
    readTime_ = lastTime_;
}

RecordClock::Position RecordClock::start(platform::TDateTime wall, qint64 elapsedMs, qint64 periodMs) const
{
    if (started_ && missedTicks(elapsedMs, periodMs) > 0) {
        // The last row, or the tick due after it if that row came early for it.
        const qint64 ms = std::max(scheduleMs_, lastMs_);
        return {lastTime_ + days(ms - lastMs_), ms, true};
    }
    return {timeAt(wall, elapsedMs), elapsedMs, false};
}

void RecordClock::schedule(qint64 fromMs, qint64 periodMs)
{
    scheduleMs_ = fromMs;
    periodMs_ = std::max<qint64>(0, periodMs);
}

void RecordClock::setSchedulePeriod(qint64 periodMs)
{
    periodMs_ = std::max<qint64>(0, periodMs);
}

qint64 RecordClock::missedTicks(qint64 elapsedMs, qint64 periodMs) const
{
    // No period: no timer runs, nothing is overdue.
    const qint64 period = periodMs > 0 && periodMs_ > 0 ? periodMs_ : periodMs;
    const qint64 late = elapsedMs - scheduleMs_;
    if (!started_ || period <= 0 || late < period + period / 2)
        return 0;
    return (late - period / 2) / period;
}

qint64 RecordClock::dueTicks(qint64 elapsedMs, qint64 periodMs) const
{
    const qint64 period = periodMs > 0 && periodMs_ > 0 ? periodMs_ : periodMs;
    const qint64 late = elapsedMs - scheduleMs_;
    if (!started_ || period <= 0 || late < period)
        return 0;
    return late / period;
}

void RecordClock::serve(qint64 elapsedMs)
{
    if (periodMs_ <= 0) {
        scheduleMs_ = elapsedMs;
        return;
    }
    // The tick due nearest to the reading is the one it serves; those before it were missed (and
    // recorded as gaps) or served already.
    const qint64 ahead = elapsedMs + periodMs_ / 2 - scheduleMs_;
    if (ahead >= periodMs_)
        scheduleMs_ += ahead / periodMs_ * periodMs_;
}

std::optional<qint64> RecordClock::lastDueMs(qint64 elapsedMs) const
{
    if (periodMs_ <= 0)
        return std::nullopt;
    // Whole periods from the schedule's last tick, rounded down also before it.
    const qint64 d = elapsedMs - scheduleMs_;
    const qint64 periods = d >= 0 ? d / periodMs_ : -((periodMs_ - 1 - d) / periodMs_);
    return scheduleMs_ + periods * periodMs_;
}

std::optional<qint64> RecordClock::servedTickMs(qint64 elapsedMs) const
{
    if (periodMs_ <= 0)
        return std::nullopt;
    // As serve() has it.
    const qint64 ahead = elapsedMs + periodMs_ / 2 - scheduleMs_;
    return ahead >= periodMs_ ? scheduleMs_ + ahead / periodMs_ * periodMs_ : scheduleMs_;
}

platform::TDateTime RecordClock::gapRow(qint64 periodMs)
{
    // By the time that passed since the last reading, as a tick read then would have had it; the
    // wall clock is not read. From the reading itself, so that a day of gaps adds up no rounding.
    const qint64 ms = scheduleMs_ + std::max<qint64>(periodMs_ > 0 ? periodMs_ : periodMs, 1);
    const qint64 passed = std::max<qint64>(0, ms - readMs_);
    lastWall_ = readWall_ + days(passed);
    lastTime_ = std::max(readTime_ + days(passed), lastTime_ + days(rowAtStart_ ? tenthMs : 0));
    rowAtStart_ = false;
    lastMs_ = ms;
    scheduleMs_ = ms;
    lastWasRow_ = true;
    return lastTime_;
}

platform::TDateTime RecordClock::timeAt(platform::TDateTime wall, qint64 elapsedMs) const
{
    if (!started_)
        return wall;
    return lastTime_ + days(std::max<qint64>(0, elapsedMs - lastMs_));
}

RecordClock::Reading RecordClock::read(platform::TDateTime wall, qint64 elapsedMs, bool row)
{
    Reading reading;
    if (!started_) {
        restart(wall, elapsedMs);
        lastWasRow_ = row;
        reading.time = wall;
        return reading;
    }
    const qint64 passed = std::max<qint64>(0, elapsedMs - lastMs_);
    const platform::TDateTime expected = lastWall_ + days(passed);
    const qint64 step = millisecondsBetween(lastWall_, wall) - passed;
    // An hour change in the step (as the writer has one: an hour give or take a minute); the rest
    // beyond the tolerance is a step of its own.
    qint64 hour = std::llabs(std::llabs(step) - hourMs) < hourWindowMs ? (step > 0 ? hourMs : -hourMs) : 0;
    qint64 absorbed = std::llabs(step - hour) >= stepToleranceMs ? step - hour : 0;
    // A clock read early within the tolerance, or a step's rounding: never a row before the last
    // (but for the hour), nor within the same tenth of a second the time column counts.
    auto rowTime = [&] {
        const qint64 apart = rowAtStart_ ? tenthMs : std::min<qint64>(passed, tenthMs);
        return std::max(wall - offset_ - days(absorbed), lastTime_ + days(hour + apart));
    };
    platform::TDateTime time = rowTime();
    if (hour != 0 && !surelyHourChange(millisecondsBetween(lastTime_, time))) {
        // Rows too far apart for the writer to take the hour out (a long rate, a late tick): the
        // hour is a step like any other.
        hour = 0;
        absorbed = step;
        time = rowTime();
    }
    // The rows go on by the time that passed; the step is told instead.
    if (absorbed != 0)
        reading.step = Step{expected, wall, hour};
    // Rows 59 to 61 minutes apart without an hour change (ticks that did not come for an hour): the
    // writer would take an hour out of the time column. The row goes a little later instead, never
    // before anything recorded meanwhile. After a reading that took no row (a recording waiting for
    // its calendar start) there is no row to be apart from.
    if (hour == 0 && lastWasRow_) {
        const qint64 gap = millisecondsBetween(lastTime_, time);
        if (inHourWindow(gap, -roundingMarginMs))
            time += days(hourMs + hourWindowMs + roundingMarginMs - gap);
    }
    // The rows after it go on from this one; one moved off a file's opening row moves no other.
    const platform::TDateTime read = wall - offset_ - days(absorbed);
    offset_ = rowAtStart_ && hour == 0 && time > read ? wall - read : wall - time;
    lastWall_ = wall;
    lastMs_ = elapsedMs;
    lastTime_ = time;
    serve(elapsedMs);
    lastWasRow_ = row;
    rowAtStart_ = false;
    keepReading();
    reading.time = time;
    return reading;
}

} // namespace operation
