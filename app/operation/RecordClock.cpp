#include "RecordClock.h"

#include <cmath>
#include <cstdlib>

namespace operation {

namespace {

constexpr double msPerDay = 86400000.0;

qint64 roundedMs(platform::TDateTime t)
{
    const double ms = std::round(t * msPerDay);
    if (!std::isfinite(ms) || std::fabs(ms) > 9.0e15)
        return 0;
    return qint64(ms);
}

} // namespace

qint64 millisecondsBetween(platform::TDateTime earlier, platform::TDateTime later)
{
    return roundedMs(later) - roundedMs(earlier);
}

bool isHourChange(qint64 d)
{
    const qint64 a = std::llabs(d);
    return a >= 3540001 && a <= 3659999;
}

void RecordClock::restart(platform::TDateTime wall, qint64 elapsedMs)
{
    started_ = true;
    lastWall_ = wall;
    lastMs_ = elapsedMs;
    lastTime_ = wall;
    offset_ = 0;
}

RecordClock::Reading RecordClock::read(platform::TDateTime wall, qint64 elapsedMs)
{
    Reading reading;
    if (!started_) {
        restart(wall, elapsedMs);
        reading.time = wall;
        return reading;
    }
    const qint64 passed = std::max<qint64>(0, elapsedMs - lastMs_);
    const qint64 step = millisecondsBetween(lastWall_, wall) - passed;
    platform::TDateTime time = wall - offset_;
    if (std::llabs(step) >= stepToleranceMs && !isHourChange(millisecondsBetween(lastTime_, time))) {
        // The rows go on by the time that passed; the step is told instead.
        reading.step = Step{lastWall_ + double(passed) / msPerDay, wall};
        offset_ += double(step) / msPerDay;
        time = wall - offset_;
    }
    // A clock read early within the tolerance, or a step's rounding: never a row before the last.
    if (!isHourChange(millisecondsBetween(lastTime_, time)) && time < lastTime_)
        time = lastTime_;
    lastWall_ = wall;
    lastMs_ = elapsedMs;
    lastTime_ = time;
    reading.time = time;
    return reading;
}

} // namespace operation
