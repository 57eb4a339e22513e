#include "ValueFreshness.h"

#include <algorithm>
#include <utility>

namespace {

// The reading of the latest request among those `fits` admits; a later arrival wins a tie.
template <typename Entry, typename Fits>
const Entry* latestOf(const std::vector<Entry>& entries, Fits fits)
{
    const Entry* latest = nullptr;
    for (const Entry& entry : entries) {
        if (fits(entry.requestedMs) && (!latest || entry.requestedMs >= latest->requestedMs))
            latest = &entry;
    }
    return latest;
}

template <typename Entry>
void noteRequest(std::optional<qint64>& latest, const Entry& entry)
{
    latest = std::max(latest.value_or(entry.requestedMs), entry.requestedMs);
}

template <typename Entry>
void keepBounded(std::vector<Entry>& entries, std::size_t bound)
{
    if (entries.size() >= bound)
        entries.erase(entries.begin());
}

} // namespace

bool ValueFreshness::Reading::any() const
{
    return recorded || std::any_of(latest.begin(), latest.end(), [](bool read) { return read; });
}

void ValueFreshness::answered(std::size_t slot, double value, qint64 requestedMs)
{
    if (slot >= slotCount)
        return;
    std::vector<SlotReading>& readings = slots_[slot];
    keepBounded(readings, keptReadings);
    readings.push_back({requestedMs, value});
}

void ValueFreshness::recordedAnswered(std::vector<double> values, qint64 requestedMs)
{
    keepBounded(recorded_, keptReadings);
    recorded_.push_back({requestedMs, std::move(values)});
}

void ValueFreshness::recordedFailed()
{
    recorded_.clear();
}

ValueFreshness::Reading ValueFreshness::takeTick(std::optional<qint64> requestedSinceMs,
                                                 std::optional<qint64> requestedBeforeMs)
{
    if (requestedSinceMs)
        floorMs_ = std::max(floorMs_, *requestedSinceMs);
    const qint64 before = requestedBeforeMs.value_or(std::numeric_limits<qint64>::max());
    const auto fits = [this, before](qint64 requestedMs) { return counts(requestedMs) && requestedMs < before; };
    // What was requested later is the next row's; everything else leaves the book with this row.
    const auto leaves = [before](const auto& entry) { return entry.requestedMs < before; };
    Reading read;
    for (std::size_t i = 0; i < slotCount; ++i) {
        std::vector<SlotReading>& readings = slots_[i];
        if (const SlotReading* latest = latestOf(readings, fits)) {
            read.latest[i] = true;
            read.values[i] = latest->value;
            noteRequest(read.latestRequestMs, *latest);
        }
        readings.erase(std::remove_if(readings.begin(), readings.end(), leaves), readings.end());
    }
    if (const RecordedReading* latest = latestOf(recorded_, fits)) {
        read.recorded = true;
        read.recordedValues = latest->values;
        noteRequest(read.latestRequestMs, *latest);
    }
    recorded_.erase(std::remove_if(recorded_.begin(), recorded_.end(), leaves), recorded_.end());
    return read;
}

ValueFreshness::Reading ValueFreshness::takeBefore(qint64 requestedBeforeMs)
{
    const Reading read = takeTick(std::nullopt, requestedBeforeMs);
    // The cut is final: a later answer to a request from before it stands in no row.
    floorMs_ = std::max(floorMs_, requestedBeforeMs);
    return read;
}

bool ValueFreshness::holdsReadingBefore(qint64 requestedBeforeMs) const
{
    const auto fits = [this, requestedBeforeMs](qint64 requestedMs) {
        return counts(requestedMs) && requestedMs < requestedBeforeMs;
    };
    const auto anyFits = [&fits](const auto& entries) {
        return std::any_of(entries.begin(), entries.end(), [&fits](const auto& e) { return fits(e.requestedMs); });
    };
    return anyFits(recorded_) || std::any_of(slots_.begin(), slots_.end(), anyFits);
}
