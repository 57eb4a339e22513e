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

// A span has passed when the wall clock says so, or the elapsed time does: a wall clock set back
// (a wrong date corrected) would otherwise hold off every save and rotation until it caught up.
bool RecordSchedule::passed(platform::TDateTime since, qint64 sinceMs, platform::TDateTime now, qint64 nowMs,
                            int seconds)
{
    return wholeSecondsBetween(since, now) >= seconds || (nowMs - sinceMs) / 1000 >= seconds;
}

void RecordSchedule::start(platform::TDateTime now)
{
    fileStart_ = now;
    lastSave_ = now;
    fileStartMs_ = lastSaveMs_ = platform::clockElapsedMs();
    counter_ = 1;
    saving_ = false;
    failed_ = false;
}

RecordAction RecordSchedule::due(platform::TDateTime now) const
{
    if (saving_)
        return RecordAction::None;
    const qint64 nowMs = platform::clockElapsedMs();
    if (failed_) {
        // A clock that went back (end of summer time) is no reason to retry on every tick.
        if (!passed(failedAt_, failedAtMs_, now, nowMs, retryDelay))
            return RecordAction::None;
    }
    if (passed(fileStart_, fileStartMs_, now, nowMs, maxRecordSpan_))
        return RecordAction::Rotate;
    if (failed_ || passed(lastSave_, lastSaveMs_, now, nowMs, saveInterval))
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
    failedAt_ = now;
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
