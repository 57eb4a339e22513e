#include "SlowAnswerWatch.h"

#include <algorithm>
#include <utility>

std::optional<double> SlowAnswerWatch::polled(const Poll& poll)
{
    std::optional<double> show;
    if (poll.silent) {
        // The rows since the first belong to the outage: the link tells them.
        firstEmptyRow_.reset();
    } else if (poll.answered && firstEmptyRow_) {
        // The device answered after the row it left without values: it is slow, not gone.
        show = std::exchange(firstEmptyRow_, std::nullopt);
        stretchTold_ = true;
        keptUpInRow_ = 0;
    }
    // A cycle through is the device keeping up, however late it went out; one still open says so only
    // when it went out on time. A hole's tick judges nothing.
    if (!poll.hole) {
        if (poll.lastCycleThrough)
            keptUpInRow_ = std::min(keptUpInRow_ + 1, keptUpPeriods);
        else if (lastArmedOnTime_)
            keptUpInRow_ = 0;
        if (keptUpInRow_ >= keptUpPeriods) {
            stretchTold_ = false;
            firstEmptyRow_.reset();
        }
    }
    emptyRowIsDevices_ = !poll.hole && !poll.silent && !poll.lastCycleThrough && lastArmedOnTime_;
    lastArmedOnTime_ = armedOnTime(poll);
    return show;
}

void SlowAnswerWatch::rowTaken(double time, bool empty)
{
    // The stretch's first row stands for it; the rows after it are the same stretch's.
    if (empty && emptyRowIsDevices_ && !stretchTold_ && !firstEmptyRow_)
        firstEmptyRow_ = time;
}

bool SlowAnswerWatch::armedOnTime(const Poll& poll) const
{
    if (poll.hole)
        return false;
    if (!poll.lateMs || poll.periodMs <= 0)
        return true;
    return *poll.lateMs * 100 < poll.periodMs * latePercentOfPeriod;
}
