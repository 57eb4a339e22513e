#pragma once

// The ticks' asks of a recording: each tick asks the device once for a polling cycle (a late tick at its
// start, a tick that falls due while a hole is written as it falls due, any other at its poll), and a tick
// that asked already asks nothing more. At most one cycle is wanted, the newest tick's: one wanted while a
// request is open goes out when that request ends, answered or given up (the polling thread then starts the
// latest cycle wanted, ChannelFlags::cycleRequested). An ask off the ticks' grid (a late tick's, a hole's)
// whose request is still open at the next tick's poll is that tick's: its answer stands in the row the tick's
// own would, and a request sent at that answer would push every later tick's back by as much (a device
// that needs most of a period for an answer makes up only what it spares per period).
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
    // tick due while a hole is written); nothing when it, or a later tick, asked already, or when the cycle
    // of an earlier tick's ask went out at or after tickMs (that one is this tick's).
    void askNow(ChannelInterface& channel, qint64 tickMs, qint64 nowMs);
    // A tick's poll whose tick has not asked: the tick due at tickMs asks at nowMs (after the request open,
    // if one is), unless the request of an ask off the grid since the last tick's, or the last tick's own cycle
    // sent late in its period, is still open. onTime: the tick came on time (ChannelInterface::requestPoll).
    void askAtTick(ChannelInterface& channel, qint64 tickMs, qint64 nowMs, bool onTime = false);
    // When the tick due at tickMs asked, if it or a later tick did: its row holds what was requested before.
    std::optional<qint64> askedAtMs(qint64 tickMs) const;

private:
    // The newest tick that asked (its due time) and when it asked.
    std::optional<qint64> tickMs_;
    qint64 atMs_ = 0;
    // When the last ask off the grid was made, until a tick's poll asks or takes it for its own.
    std::optional<qint64> offGridMs_;

    void ask(ChannelInterface& channel, qint64 tickMs, qint64 nowMs, bool onTime);
};
