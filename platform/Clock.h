#pragma once

#include <QtGlobal>

#include <memory>
#include <mutex>

#include "DateTime.h"

namespace platform {

// The one clock of a deliverable for wall-clock "now" (record-file rotation, calendar starts,
// protocol lines) and for elapsed milliseconds; platform::now() reads it too. The default reads
// the system's local time and monotonicMs(). Tests install a SettableClock so that an hour's save or a 12 h rotation runs in
// seconds.
//
// Threads: clockNow() and clockElapsedMs() may be called from any thread; installClock() is meant
// for the UI thread (a test's set-up) and is safe against concurrent reads.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TDateTime now() const = 0;      // local wall time
    virtual qint64 elapsedMs() const = 0;   // never steps back on the system clock
};

class SystemClock final : public Clock {
public:
    TDateTime now() const override;
    qint64 elapsedMs() const override;
};

// A clock that stands still until the test moves it. set() moves the wall time alone (as a user
// changing the system time would); the advance operations move wall time and elapsed time together.
// Every operation may be called from any thread.
class SettableClock final : public Clock {
public:
    explicit SettableClock(TDateTime start, qint64 startMs = 0);

    TDateTime now() const override;
    qint64 elapsedMs() const override;

    void set(TDateTime wall);
    void advanceMs(qint64 ms);
    void advanceSeconds(double seconds);
    void advanceHours(double hours) { advanceSeconds(hours * 3600.0); }
    void advanceDays(double days) { advanceSeconds(days * 86400.0); }

private:
    // Wall time is kept as a start plus whole milliseconds, so a day of one-second steps lands on
    // the exact second instead of drifting by rounding.
    mutable std::mutex mutex_;
    TDateTime wallBase_;
    qint64 wallOffsetMs_ = 0;
    qint64 ms_;
};

// A clock that follows the time passing on the monotonic clock from its start, as the system's
// clocks do, and that a test moves on at once: advanceMs moves wall and elapsed time together (a
// computer that slept, a program held that long), set() the wall time alone (a user setting the
// clock). Unlike a SettableClock it runs on while the thread that installed it is busy. Every
// operation may be called from any thread.
class FollowingClock final : public Clock {
public:
    FollowingClock(TDateTime start, qint64 startMs);

    TDateTime now() const override;
    qint64 elapsedMs() const override;

    void set(TDateTime wall);
    void advanceMs(qint64 ms);

private:
    qint64 passedMs() const;

    mutable std::mutex mutex_;
    const qint64 realStartMs_;
    TDateTime wallBase_;
    qint64 wallOffsetMs_ = 0;
    const qint64 startMs_;
    qint64 advancedMs_ = 0;
};

// Installs clock for the whole deliverable and returns the one it replaces; nullptr puts the
// system clock back.
std::shared_ptr<Clock> installClock(std::shared_ptr<Clock> clock);

// The installed clock (kept alive by the returned pointer while the caller uses it).
std::shared_ptr<const Clock> currentClock();

TDateTime clockNow();
qint64 clockElapsedMs();

// Installs a clock for the lifetime of the object and restores the previous one after it.
class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<Clock> clock) : previous_(installClock(std::move(clock))) {}
    ~ScopedClock() { installClock(std::move(previous_)); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::shared_ptr<Clock> previous_;
};

} // namespace platform
