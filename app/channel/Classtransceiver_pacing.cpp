// The polling thread's pacing: how long a request's pass lasts, and when the device is free for the next.

#include "Classtransceiver.h"

#include <MonotonicClock.h>

#include <algorithm>
#include <chrono>

void Transceiver::waitForQuiet(qint64 passStart)
{
    const qint64 quietBound = passStart + probeBoundMs.load();
    for (std::optional<qint64> quiet = times.quietUntilRunMs(); quiet && !terminateRequested;
         quiet = times.quietUntilRunMs()) {
        // Looked at again each slice: that answer, once it came, ends the quiet.
        const qint64 until = std::min(*quiet, quietBound);
        if (platform::runMs() >= until)
            break;
        pauseUntil(std::min(until, platform::runMs() + platform::runLookMs));
    }
}

qint64 Transceiver::requestWaitMs(qint64 sentMs) const
{
    const qint64 askedMs = tickAskedRunMs.load();
    const qint64 lateMs = sentMs - askedMs;
    if (!lastPassUnanswered.load() || askedMs < 0 || lateMs <= 0 || lateMs > answerCheckMs)
        return responseTimeoutMs;
    return responseTimeoutMs - lateMs;
}

qint64 Transceiver::passLengthMs(std::optional<qint64> answeredAfterMs)
{
    if (!answeredAfterMs)
        return qint64(answerChecks) * answerCheckMs;
    if (*answeredAfterMs <= 0)
        return answeredPauseMs;
    const qint64 checks = (*answeredAfterMs + answerCheckMs - 1) / answerCheckMs;
    return std::clamp<qint64>(checks, 1, answerChecks) * answerCheckMs;
}

bool Transceiver::pace(qint64 passStart, bool sent)
{
    if (!sent) {
        // Nothing to do until the next armed cycle, whatever an earlier request left of the answer flag: a
        // tick's cycle starts at its tick.
        pauseUntil(passStart + idlePauseMs, true);
        return true;
    }
    // The answer flag is checked every answerCheckMs after the write, at most answerChecks times; the pass
    // ends at the first check that finds it set. Most answers come before the first check: that pass costs
    // one wake-up, on the cancel gate, which the answer does not disturb. A later answer wakes the wait on
    // the flag, and the pass still ends at the next check, so the link has marked itself ready again
    // before the next frame goes out. A serial answer already there at the first look, right after the
    // send, ends the pass later; a TCP/IP link has read its answer before sendText returns, so that look
    // would say nothing about when the answer came.
    if (sent && interfaceType != 2 && isAnswerReceived()) {
        lastAnswerAfterMs = 0;
        endAnsweredPass(passStart + passLengthMs(0));
        return true;
    }
    // A TCP/IP answer read by sendText (at the first check, or at its arrival after it): the pass ends at
    // the first check after the answer came.
    if (sent && interfaceType == 2) {
        std::optional<qint64> answeredAfterMs;
        {
            std::lock_guard lock(answerMutex);
            if (answerReceived)
                answeredAfterMs = readAfterMs;
        }
        if (answeredAfterMs) {
            lastAnswerAfterMs = *answeredAfterMs;
            endAnsweredPass(passStart + passLengthMs(std::max<qint64>(1, *answeredAfterMs)));
            return true;
        }
    }
    // The checks count the time the program ran, looked at every slice: a hold of the whole program (a stopped
    // process, a paused machine), wherever in the pass it begins, uses none of them, so an answer that comes
    // right after it is still the request's. The pass ends when the link has timed the request out and is ready
    // for the next, one check after the end at the latest; the link reads the same life: a write that had to
    // wait its turn moves both on. A TCP/IP send returns only at the answer or the time-out: the first check
    // may be past already.
    pauseUntil(passStart + answerCheckMs);
    std::unique_lock lock(answerMutex);
    if (answerReceived) {
        lastAnswerAfterMs = answerCheckMs; // found at the first check
        return true;
    }
    while (!answerReceived && !terminateRequested) {
        // The link timed the request out and is ready for the next: the next tick's request goes out now, not a
        // check later (at rate 1 the wait is a whole period, and each unanswered request would push the next).
        if (life.isGivenUp())
            break;
        const qint64 lastCheck = std::max(passStart + passLengthMs(std::nullopt), life.until() + answerCheckMs);
        const qint64 left = lastCheck - platform::runMs();
        if (left <= 0)
            break;
        answerChanged.wait_for(lock, std::chrono::milliseconds(std::min(left, platform::runLookMs)));
    }
    if (!answerReceived && !terminateRequested)
        waitForDevice(lock, passStart);
    const bool answered = answerReceived;
    const qint64 answeredAfterMs = platform::runMs() - passStart;
    lock.unlock();
    if (answered) {
        lastAnswerAfterMs = answeredAfterMs;
        endAnsweredPass(passStart + passLengthMs(std::max<qint64>(1, answeredAfterMs)));
    }
    return answered;
}

qint64 Transceiver::deviceFreeAtMs(qint64 passStart) const
{
    return deviceFreeAtMs(passStart, life.until(), times.recentAnswerMs(), silentPasses.load(), probeBoundMs.load());
}

qint64 Transceiver::deviceFreeAtMs(qint64 sentMs, qint64 linkUntilMs, std::optional<qint64> recentMs, int silentPasses,
                                   qint64 boundMs)
{
    qint64 freeAt = linkUntilMs;
    // A device known to answer later than the link waits works on the request on: a margin over its recent
    // answer times, so that its answer is still this request's and no second request waits in its line.
    if (recentMs && *recentMs > responseTimeoutMs)
        freeAt = std::max(freeAt, sentMs + std::min(boundMs, *recentMs + *recentMs / 4 + answerCheckMs));
    // A silent device is asked at a slowing pace: a paused one that keeps what it was sent has few stale
    // requests to answer when it wakes.
    if (silentPasses > 0)
        freeAt = std::max(freeAt, sentMs + std::min<qint64>(boundMs, qint64(responseTimeoutMs) << std::min(silentPasses, 8)));
    return freeAt;
}

void Transceiver::waitForDevice(std::unique_lock<std::mutex>& lock, qint64 passStart)
{
    // The link gave the request up; the device has it until it is free. An answer meanwhile is the request's
    // own (none other is out), and the link must have let it go before the next is written.
    const quint64 closes = closeCount.load();
    while (!answerReceived && !terminateRequested && closeCount.load() == closes) {
        // Looked at again each time: a late answer of the request before this one teaches the device's time, and
        // the device began this one only when it had sent that.
        const qint64 freeAt = deviceFreeAtMs(std::max(passStart, times.lastArrivalRunMs().value_or(passStart)));
        const std::optional<qint64> recentMs = times.recentAnswerMs();
        awaitingLate = recentMs && *recentMs > responseTimeoutMs;
        const qint64 now = platform::runMs();
        const bool linkDone = life.isGivenUp();
        // A link that cannot report its time-out (its thread blocked) is not waited for without end.
        if (now >= freeAt && (linkDone || now >= freeAt + responseTimeoutMs))
            break;
        const qint64 left = now < freeAt ? freeAt - now : answerCheckMs;
        answerChanged.wait_for(lock, std::chrono::milliseconds(std::min(left, platform::runLookMs)));
    }
    awaitingLate = false;
}

void Transceiver::endAnsweredPass(qint64 atMs)
{
    // The answer is in. The last pass of a cycle gives way to the next cycle wanted at once, also to one a
    // tick arms while it waits: a tick's cycle starts at its tick, not at the next check, so a device that
    // answers within a period answers each tick's request before the next tick.
    bool through = false;
    bool nextWanted = false;
    {
        std::lock_guard lock(queueMutex);
        through = runningCycle != 0 && commandIndex >= commandList.size() && sendQueue.empty();
        nextWanted = through && flags->cycleRequested.load() > startedCycle;
    }
    if (nextWanted)
        return;
    pauseUntil(atMs, through);
}
