#include "MonotonicClock.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform {

qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

qint64 RunClock::read(qint64 monotonicNowMs)
{
    if (lastLookMs_ >= 0) {
        const qint64 gap = monotonicNowMs - lastLookMs_;
        if (gap > runHoldAfterMs)
            heldMs_ += gap - runHoldAfterMs;
    }
    lastLookMs_ = std::max(lastLookMs_, monotonicNowMs);
    return lastLookMs_ - heldMs_;
}

namespace {

struct SharedRunClock {
    std::mutex mutex;
    RunClock clock;
};

// Never destroyed: threads may read it while the program's statics go.
SharedRunClock& sharedRunClock()
{
    static SharedRunClock* const shared = new SharedRunClock;
    return *shared;
}

} // namespace

qint64 runMs()
{
    SharedRunClock& shared = sharedRunClock();
    const std::lock_guard lock(shared.mutex);
    // Read inside the lock: looks reach the clock in the order of their times.
    return shared.clock.read(monotonicMs());
}

} // namespace platform

namespace platform {

void keepRunClockLooked()
{
    static std::once_flag started;
    std::call_once(started, [] {
        std::thread([] {
            for (;;) {
                runMs();
                std::this_thread::sleep_for(std::chrono::milliseconds(runLookMs));
            }
        }).detach();
    });
}

} // namespace platform
