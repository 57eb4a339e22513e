#pragma once

// The ticks' asks of a recording: each tick asks the device once for a polling cycle (a late tick at its
// start, a tick that falls due while a hole is written as it falls due, any other at its poll), and a tick
// that asked already asks nothing more. At most one cycle is wanted, the newest tick's: one wanted while a
// request is open goes out when that request ends, answered or given up (the polling thread then starts the
// latest cycle wanted, ChannelFlags::cycleRequested).
//
// Threads: user-interface thread only.

#include <QtGlobal>

#include <optional>

class ChannelInterface;

class TickAsks {
public:
    // A new recording or a new schedule of the ticks: no tick has asked.
    void reset();
    // The tick due at tickMs (elapsed clock) asks at nowMs, whatever is open (a late tick at its start, a
    // tick due while a hole is written); nothing when it, or a later tick, asked already.
    void askNow(ChannelInterface& channel, qint64 tickMs, qint64 nowMs);
    // A tick's poll whose tick has not asked: the tick due at tickMs asks at nowMs (after the request open,
    // if one is).
    void askAtTick(ChannelInterface& channel, qint64 tickMs, qint64 nowMs);
    // When the tick due at tickMs asked, if it or a later tick did: its row holds what was requested before.
    std::optional<qint64> askedAtMs(qint64 tickMs) const;

private:
    // The newest tick that asked (its due time) and when it asked.
    std::optional<qint64> tickMs_;
    qint64 atMs_ = 0;
};
