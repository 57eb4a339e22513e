#include "RecordSchedule.h"

#include "Clock.h"

#include <cmath>

namespace operation {

std::optional<int> maxRecordSpanForSizeIndex(int index)
{
    if (index == 0)
        return 43200;
    if (index == 1)
        return 86400;
    return std::nullopt;
}

qint64 wholeSecondsBetween(platform::TDateTime earlier, platform::TDateTime later)
{
    // Through milliseconds first: an hour as a difference of day fractions is 3599.9999... seconds.
    const double ms = std::round((later - earlier) * 86400000.0);
    if (!std::isfinite(ms) || std::fabs(ms) > 9.0e15)
        return 0;
    const qint64 whole = qint64(ms);
    return whole >= 0 ? whole / 1000 : -((-whole) / 1000);
}

platform::TDateTime chartTimeBase(platform::TDateTime now, bool absoluteTimeAxis)
{
    if (absoluteTimeAxis)
        return 0;
    return now - std::floor(now);
}

RecordSchedule::RecordSchedule()
    : fileStartMs_(platform::clockElapsedMs())
    , lastSaveMs_(fileStartMs_)
    , failedAtMs_(fileStartMs_)
{
}

// A span has passed when the elapsed time says so. The wall clock may step (a wrong date corrected,
// a clock set forward): a step back would hold off every save and rotation until it caught up, a step
// forward would bring them early. The elapsed clock never steps.
bool RecordSchedule::passed(qint64 sinceMs, qint64 nowMs, int seconds)
{
    return (nowMs - sinceMs) / 1000 >= seconds;
}

void RecordSchedule::start(platform::TDateTime now)
{
    fileStart_ = now;
    lastSave_ = now;
    fileStartMs_ = lastSaveMs_ = platform::clockElapsedMs();
    counter_ = 1;
    saving_ = false;
    failed_ = false;
    retryAtOnce_ = false;
}

RecordAction RecordSchedule::due() const
{
    if (saving_)
        return RecordAction::None;
    const qint64 nowMs = platform::clockElapsedMs();
    if (failed_ && !retryAtOnce_) {
        // A clock that went back (end of summer time) is no reason to retry on every tick.
        if (!passed(failedAtMs_, nowMs, retryDelay))
            return RecordAction::None;
    }
    if (passed(fileStartMs_, nowMs, maxRecordSpan_))
        return RecordAction::Rotate;
    if (failed_ || passed(lastSaveMs_, nowMs, saveInterval))
        return RecordAction::Save;
    return RecordAction::None;
}

bool RecordSchedule::beginSave()
{
    if (saving_)
        return false;
    saving_ = true;
    return true;
}

bool RecordSchedule::endSave(bool ok, platform::TDateTime now, bool hourly)
{
    saving_ = false;
    retryAtOnce_ = false;
    if (ok) {
        failed_ = false;
        if (hourly) {
            lastSave_ = now;
            lastSaveMs_ = platform::clockElapsedMs();
        }
        return false;
    }
    const bool report = !failed_;
    failed_ = true;
    failedAtMs_ = platform::clockElapsedMs();
    return report;
}

void RecordSchedule::startNextFile(platform::TDateTime now, int counter)
{
    fileStart_ = now;
    lastSave_ = now;
    fileStartMs_ = lastSaveMs_ = platform::clockElapsedMs();
    counter_ = counter;
}

} // namespace operation
