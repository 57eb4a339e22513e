#include "ValueFreshness.h"

#include "Clock.h"

#include <algorithm>

void ValueFreshness::Span::add(qint64 requestedMs)
{
    first = any ? std::min(first, requestedMs) : requestedMs;
    last = any ? std::max(last, requestedMs) : requestedMs;
    any = true;
}

void ValueFreshness::answered(std::size_t slot, qint64 requestedMs)
{
    if (slot < slotCount)
        answeredMark(slot, requestedMs);
}

void ValueFreshness::answered(std::size_t slot)
{
    answered(slot, platform::clockElapsedMs());
}

void ValueFreshness::recordedAnswered(qint64 requestedMs)
{
    answeredMark(recordedMark, requestedMs);
}

void ValueFreshness::recordedAnswered()
{
    recordedAnswered(platform::clockElapsedMs());
}

void ValueFreshness::answeredMark(std::size_t mark, qint64 requestedMs)
{
    std::vector<qint64>& times = sinceTick_[mark];
    // A tick that never comes must not let the list grow: the first and the latest answers decide.
    if (times.size() >= keptAnswers)
        times.erase(times.begin() + 1);
    times.push_back(requestedMs);
    running_[mark].add(requestedMs);
    answeredInCycle();
}

void ValueFreshness::answeredInCycle()
{
    // A cycle that runs across ticks goes on while its requests are answered: the values its
    // requests have not come round to yet stand from the cycle before.
    if (cycleRunning_)
        polling_ = true;
}

void ValueFreshness::recordedFailed()
{
    sinceTick_[recordedMark].clear();
    running_[recordedMark] = {};
    finished_[recordedMark] = {};
}

void ValueFreshness::lost()
{
    finished_ = {};
}

void ValueFreshness::cycleArmed()
{
    if (cycleRunning_)
        return;
    cycleRunning_ = true;
    polling_ = true;
}

void ValueFreshness::cycleDone()
{
    finished_ = running_;
    running_ = {};
    cycleRunning_ = false;
    polling_ = true;
}

ValueFreshness::Reading ValueFreshness::reading(const std::array<bool, markCount>& marks)
{
    Reading read;
    std::copy_n(marks.begin(), slotCount, read.latest.begin());
    read.recorded = marks[recordedMark];
    return read;
}

ValueFreshness::Reading ValueFreshness::takeTick(std::optional<qint64> requestedSinceMs)
{
    if (requestedSinceMs)
        floorMs_ = std::max(floorMs_, *requestedSinceMs);
    const auto counts = [this](qint64 requestedMs) { return requestedMs >= floorMs_; };
    std::array<bool, markCount> read{};
    for (std::size_t i = 0; i < markCount; ++i) {
        const std::vector<qint64>& times = sinceTick_[i];
        read[i] = std::any_of(times.begin(), times.end(), counts);
        // A cycle may end after the tick: while polling goes on, a value of the last cycles stays
        // read until its request comes round again.
        if (polling_) {
            read[i] = read[i] || (running_[i].any && counts(running_[i].last))
                || (finished_[i].any && counts(finished_[i].last));
        }
        sinceTick_[i].clear();
    }
    polling_ = false;
    return reading(read);
}

ValueFreshness::Reading ValueFreshness::takeBefore(qint64 requestedBeforeMs)
{
    const auto counts = [this, requestedBeforeMs](qint64 requestedMs) {
        return requestedMs >= floorMs_ && requestedMs < requestedBeforeMs;
    };
    std::array<bool, markCount> read{};
    for (std::size_t i = 0; i < markCount; ++i) {
        std::vector<qint64>& times = sinceTick_[i];
        read[i] = std::any_of(times.begin(), times.end(), counts);
        // As at a tick on time; the late tick that follows still sees polling go on.
        if (polling_) {
            read[i] = read[i] || (running_[i].any && counts(running_[i].first))
                || (finished_[i].any && counts(finished_[i].first));
        }
        times.erase(std::remove_if(times.begin(), times.end(), [requestedBeforeMs](qint64 requestedMs) {
                        return requestedMs < requestedBeforeMs;
                    }),
                    times.end());
    }
    floorMs_ = std::max(floorMs_, requestedBeforeMs);
    return reading(read);
}

bool ValueFreshness::hasReadingBefore(qint64 requestedBeforeMs) const
{
    const auto counts = [this, requestedBeforeMs](qint64 requestedMs) {
        return requestedMs >= floorMs_ && requestedMs < requestedBeforeMs;
    };
    for (std::size_t i = 0; i < markCount; ++i) {
        const std::vector<qint64>& times = sinceTick_[i];
        if (std::any_of(times.begin(), times.end(), counts))
            return true;
        if (polling_ && ((running_[i].any && counts(running_[i].first)) || (finished_[i].any && counts(finished_[i].first))))
            return true;
    }
    return false;
}
