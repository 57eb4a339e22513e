#include "TickAsks.h"

#include "classChannelInterface.h"

#include <utility>

void TickAsks::reset()
{
    tickMs_.reset();
    atMs_ = 0;
    offGridMs_.reset();
}

void TickAsks::askNow(ChannelInterface& channel, qint64 tickMs, qint64 nowMs)
{
    if (tickMs_ && tickMs <= *tickMs_)
        return;
    // The cycle an earlier tick asked for went out in this tick's period (the polling thread sent it late):
    // it is this tick's, and a second one would put two readings in one period, one of them in no row.
    if (const std::optional<qint64> sent = channel.cycleSentMs(); sent && *sent >= tickMs && tickMs_) {
        tickMs_ = tickMs;
        atMs_ = *sent;
        if (!offGridMs_)
            offGridMs_ = *sent;
        return;
    }
    ask(channel, tickMs, nowMs, false);
    offGridMs_ = nowMs;
}

void TickAsks::askAtTick(ChannelInterface& channel, qint64 tickMs, qint64 nowMs, bool onTime)
{
    const std::optional<qint64> openSince = channel.openRequestSentMs();
    if (const std::optional<qint64> offGrid = std::exchange(offGridMs_, std::nullopt)) {
        if (openSince && *openSince >= *offGrid)
            return;
    }
    // The last tick's cycle went out late in its period (the device had another request until then) and is
    // still running: it is this tick's. A second one would wait for it and go out at its end, and every later
    // cycle with it, off the ticks.
    const std::optional<qint64> cycleSent = channel.cycleSentMs();
    if (openSince && cycleSent && tickMs_ && tickMs > *tickMs_ && *cycleSent >= atMs_ + (tickMs - *tickMs_) / 2)
        return;
    ask(channel, tickMs, nowMs, onTime);
}

void TickAsks::ask(ChannelInterface& channel, qint64 tickMs, qint64 nowMs, bool onTime)
{
    tickMs_ = tickMs;
    atMs_ = nowMs;
    channel.requestPoll(onTime);
}

std::optional<qint64> TickAsks::askedAtMs(qint64 tickMs) const
{
    if (!tickMs_ || tickMs > *tickMs_)
        return std::nullopt;
    return atMs_;
}
