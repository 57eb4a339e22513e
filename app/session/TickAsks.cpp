#include "TickAsks.h"

#include "classChannelInterface.h"

void TickAsks::reset()
{
    tickMs_.reset();
    atMs_ = 0;
}

void TickAsks::askNow(ChannelInterface& channel, qint64 tickMs, qint64 nowMs)
{
    if (!tickMs_ || tickMs > *tickMs_)
        askAtTick(channel, tickMs, nowMs);
}

void TickAsks::askAtTick(ChannelInterface& channel, qint64 tickMs, qint64 nowMs)
{
    tickMs_ = tickMs;
    atMs_ = nowMs;
    channel.requestPoll();
}

std::optional<qint64> TickAsks::askedAtMs(qint64 tickMs) const
{
    if (!tickMs_ || tickMs > *tickMs_)
        return std::nullopt;
    return atMs_;
}
