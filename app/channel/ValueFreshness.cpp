#include "ValueFreshness.h"

#include "Clock.h"

void ValueFreshness::Marks::add(const Marks& other)
{
    for (std::size_t i = 0; i < slotCount; ++i)
        latest[i] = latest[i] || other.latest[i];
    recorded = recorded || other.recorded;
}

void ValueFreshness::answered(std::size_t slot)
{
    if (slot >= slotCount)
        return;
    sinceTick_.latest[slot] = true;
    running_.latest[slot] = true;
    answeredMs_[slot] = platform::clockElapsedMs();
    answeredInCycle();
}

void ValueFreshness::recordedAnswered()
{
    sinceTick_.recorded = true;
    running_.recorded = true;
    recordedMs_ = platform::clockElapsedMs();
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
    sinceTick_.recorded = false;
    running_.recorded = false;
    finished_.recorded = false;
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

ValueFreshness::Reading ValueFreshness::takeTick(std::optional<qint64> answeredSinceMs)
{
    Marks read = sinceTick_;
    // A cycle may end after the tick: while polling goes on, a value of the last cycles stays read
    // until its request comes round again.
    if (polling_) {
        read.add(running_);
        read.add(finished_);
    }
    if (answeredSinceMs) {
        for (std::size_t i = 0; i < slotCount; ++i)
            read.latest[i] = read.latest[i] && answeredMs_[i] >= *answeredSinceMs;
        read.recorded = read.recorded && recordedMs_ >= *answeredSinceMs;
    }
    sinceTick_ = {};
    polling_ = false;
    return Reading{read.latest, read.recorded};
}

ValueFreshness::Reading ValueFreshness::takeBefore(qint64 requestedBeforeMs)
{
    Marks read = sinceTick_;
    if (polling_) {
        read.add(running_);
        read.add(finished_);
    }
    for (std::size_t i = 0; i < slotCount; ++i) {
        read.latest[i] = read.latest[i] && answeredMs_[i] < requestedBeforeMs;
        if (read.latest[i])
            sinceTick_.latest[i] = false;
    }
    read.recorded = read.recorded && recordedMs_ < requestedBeforeMs;
    if (read.recorded)
        sinceTick_.recorded = false;
    polling_ = false;
    return Reading{read.latest, read.recorded};
}
