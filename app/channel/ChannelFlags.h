#pragma once

#include <QtGlobal>

#include <atomic>

// The flags through which the channel window, the polling thread and the answer handling steer each
// other. One block per channel, shared by ownership (std::shared_ptr) between the channel and its
// Transceiver, so the polling thread never reaches them through a window.
// Any thread may read or write them; nothing else is published through them.
struct ChannelFlags {
    // The latest polling cycle wanted, numbered from 1 (the first is wanted from the start): each tick arms
    // the next number. A number, not a flag: the end of an older cycle never clears a newer request.
    std::atomic<quint64> cycleRequested{1};
    std::atomic<bool> closeRequested{false};    // the fault watch keeps the Transceiver from sending
    std::atomic<bool> timeoutFlag{false};       // a response time-out came; the next answer clears it
    std::atomic<bool> errorAnswer{false};       // the last 'Y' answer was the device's error answer
    std::atomic<bool> configurationError{false};// an 'X' answer held a field that is no hex number
    std::atomic<bool> channelFault{false};      // the polling thread stopped on an error: no more requests go out
    std::atomic<bool> commandDropped{false};    // a queued command was not answered or not accepted
};
