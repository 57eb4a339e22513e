#pragma once

#include <QtGlobal>

#include <algorithm>

namespace platform {

// Milliseconds on a clock that never steps back (time-outs, elapsed times). Not wall time.
qint64 monotonicMs();

// The end of a wait for a device that counts only the time its thread could wait. A thread that comes back
// from a wait much later than it asked for (the whole program was stopped, the machine was held or overloaded)
// did not wait that long for the device: the time past what it asked for moves the end on, so an answer that
// comes right after such a hold still finds its request open. Lateness within stallSlackMs is an ordinary
// scheduling delay and counts. One thread uses an object.
class WaitDeadline {
public:
    static constexpr qint64 stallSlackMs = 200;

    explicit WaitDeadline(qint64 atMs)
        : at_(atMs)
    {
    }
    qint64 at() const { return at_; }
    // Right before a wait that is to end at wakeAtMs at the latest. A wait whose end is past already (the
    // thread came to it late, busy with something else) ends at once: lateness counts from now.
    void waiting(qint64 wakeAtMs) { wakeAt_ = std::max(wakeAtMs, monotonicMs()); }
    // Right after it, at nowMs.
    void woke(qint64 nowMs)
    {
        const qint64 late = nowMs - wakeAt_;
        if (late > stallSlackMs)
            at_ += late;
        wakeAt_ = nowMs;
    }

private:
    qint64 at_;
    qint64 wakeAt_ = 0;
};

} // namespace platform
