#include "Clock.h"

#include <cmath>

#include "MonotonicClock.h"

namespace platform {

namespace {

constexpr double msPerDay = 86400000.0;

struct ClockSlot {
    std::mutex mutex;
    std::shared_ptr<Clock> clock;  // null: the system clock
};

ClockSlot& slot()
{
    static ClockSlot s;
    return s;
}

const std::shared_ptr<const Clock>& systemClock()
{
    static const std::shared_ptr<const Clock> c = std::make_shared<SystemClock>();
    return c;
}

} // namespace

TDateTime SystemClock::now() const
{
    return fromQDateTime(QDateTime::currentDateTime());
}

qint64 SystemClock::elapsedMs() const
{
    return monotonicMs();
}

SettableClock::SettableClock(TDateTime start, qint64 startMs) : wallBase_(start), ms_(startMs) {}

TDateTime SettableClock::now() const
{
    std::lock_guard lock(mutex_);
    return wallBase_ + double(wallOffsetMs_) / msPerDay;
}

qint64 SettableClock::elapsedMs() const
{
    std::lock_guard lock(mutex_);
    return ms_;
}

void SettableClock::set(TDateTime wall)
{
    std::lock_guard lock(mutex_);
    wallBase_ = wall;
    wallOffsetMs_ = 0;
}

void SettableClock::advanceMs(qint64 ms)
{
    std::lock_guard lock(mutex_);
    ms_ += ms;
    wallOffsetMs_ += ms;
}

void SettableClock::advanceSeconds(double seconds)
{
    advanceMs(std::llround(seconds * 1000.0));
}

std::shared_ptr<Clock> installClock(std::shared_ptr<Clock> clock)
{
    ClockSlot& s = slot();
    std::lock_guard lock(s.mutex);
    std::swap(s.clock, clock);
    return clock;
}

std::shared_ptr<const Clock> currentClock()
{
    ClockSlot& s = slot();
    std::lock_guard lock(s.mutex);
    if (s.clock)
        return s.clock;
    return systemClock();
}

TDateTime clockNow()
{
    return currentClock()->now();
}

qint64 clockElapsedMs()
{
    return currentClock()->elapsedMs();
}

} // namespace platform
