#pragma once

#include <QtGlobal>

namespace platform {

// Milliseconds on a clock that never steps back (time-outs, elapsed times). Not wall time.
qint64 monotonicMs();

// Milliseconds the program ran: the monotonic clock less the holds of the whole program (a stopped process, a
// paused machine). A wait for a device counts on it, so a hold uses none of the wait wherever in it the hold
// began, and every judge of one request counts the same time. Each read is a look at the clock: a gap of more
// than runHoldAfterMs since the last read of any thread was a hold, and only runHoldAfterMs of it counts. A wait
// that counts on it reads it at least every runLookMs. A program that measures with it across idle stretches
// keeps it looked at (keepRunClockLooked); without, an idle stretch nobody reads it in counts as a hold.
inline constexpr qint64 runHoldAfterMs = 100;
inline constexpr qint64 runLookMs = runHoldAfterMs / 2;
qint64 runMs();
// Starts a thread of its own that reads runMs() every runLookMs for the rest of the process (later calls do
// nothing). Only the program calls it: a thread must not run code of a library that may be unloaded.
void keepRunClockLooked();

// The same, on a monotonic time the caller gives (tests move it); shares nothing with runMs().
class RunClock {
public:
    qint64 read(qint64 monotonicNowMs);

private:
    qint64 lastLookMs_ = -1;
    qint64 heldMs_ = 0;
};

} // namespace platform
