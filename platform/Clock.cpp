#include "Clock.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <time.h>

#include <QDateTime>

#include "MonotonicClock.h"

namespace platform {

namespace {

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

namespace {

// The local time's offset from UTC in seconds at msSinceEpoch. Working it out (the time zone's rules)
// costs more than the rest of a reading of the clock; each thread keeps it for the minute it was
// worked out in (the zones change their offsets on whole minutes) while the zone named in TZ stays.
int localOffsetSeconds(qint64 msSinceEpoch)
{
    struct Kept {
        qint64 minute = std::numeric_limits<qint64>::min();
        int offset = 0;
        bool zoneSet = false;
        std::string zone;
    };
    thread_local Kept kept;
    const qint64 minute = msSinceEpoch >= 0 ? msSinceEpoch / 60000 : (msSinceEpoch - 59999) / 60000;
    const char* zone = std::getenv("TZ");
    if (kept.minute == minute && kept.zoneSet == (zone != nullptr) && (!zone || kept.zone == zone))
        return kept.offset;
    kept.offset = QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::LocalTime).offsetFromUtc();
    kept.minute = minute;
    kept.zoneSet = zone != nullptr;
    kept.zone = zone ? zone : "";
    return kept.offset;
}

} // namespace

TDateTime SystemClock::now() const
{
    // The local date and time are the UTC ones of the moment moved by the local offset.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    return fromQDateTime(QDateTime::fromMSecsSinceEpoch(ms + qint64(localOffsetSeconds(ms)) * 1000, Qt::UTC));
}

qint64 SystemClock::elapsedMs() const
{
    // The boot-time clock also counts a suspended machine's sleep: rows and saves after a wake-up
    // lie at the time that really passed, not as if the sleep had not been.
    timespec t{};
    if (clock_gettime(CLOCK_BOOTTIME, &t) != 0)
        return monotonicMs();
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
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

FollowingClock::FollowingClock(TDateTime start, qint64 startMs)
    : realStartMs_(monotonicMs())
    , wallBase_(start)
    , startMs_(startMs)
{
}

qint64 FollowingClock::passedMs() const
{
    return monotonicMs() - realStartMs_;
}

TDateTime FollowingClock::now() const
{
    std::lock_guard lock(mutex_);
    return wallBase_ + double(wallOffsetMs_ + passedMs()) / msPerDay;
}

qint64 FollowingClock::elapsedMs() const
{
    std::lock_guard lock(mutex_);
    return startMs_ + advancedMs_ + passedMs();
}

void FollowingClock::set(TDateTime wall)
{
    std::lock_guard lock(mutex_);
    wallBase_ = wall;
    wallOffsetMs_ = -passedMs();
}

void FollowingClock::advanceMs(qint64 ms)
{
    std::lock_guard lock(mutex_);
    advancedMs_ += ms;
    wallOffsetMs_ += ms;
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
