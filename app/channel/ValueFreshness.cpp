#include "ValueFreshness.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Answers come in the order of their requests, but for one whose request was given up: its place is
// found from the back. Beyond the bound the earliest requests leave.
template <typename Entry>
void insertByRequest(std::deque<Entry>& entries, Entry entry, std::size_t bound)
{
    auto at = entries.end();
    while (at != entries.begin() && std::prev(at)->requestedMs > entry.requestedMs)
        --at;
    entries.insert(at, std::move(entry));
    while (entries.size() > bound)
        entries.pop_front();
}

template <typename Entry>
void dropBefore(std::deque<Entry>& entries, qint64 floorMs)
{
    while (!entries.empty() && entries.front().requestedMs < floorMs)
        entries.pop_front();
}

// Takes every entry requested before `before`; the latest of them (of two of one time, the later
// arrival), if any.
template <typename Entry>
std::optional<Entry> takeLatestBefore(std::deque<Entry>& entries, qint64 before)
{
    const auto end = std::partition_point(entries.begin(), entries.end(),
                                          [before](const Entry& e) { return e.requestedMs < before; });
    if (end == entries.begin())
        return std::nullopt;
    std::optional<Entry> latest(std::move(*std::prev(end)));
    entries.erase(entries.begin(), end);
    return latest;
}

void noteRequest(std::optional<qint64>& latest, qint64 requestedMs)
{
    latest = std::max(latest.value_or(requestedMs), requestedMs);
}

} // namespace

bool ValueFreshness::Reading::any() const
{
    return recorded || std::any_of(latest.begin(), latest.end(), [](bool read) { return read; });
}

void ValueFreshness::reset()
{
    const std::size_t rows = rowsToCome_;
    *this = ValueFreshness{};
    rowsToCome_ = rows;
}

void ValueFreshness::answered(std::size_t slot, double value, qint64 requestedMs)
{
    if (slot >= slotCount || requestedMs < floorMs_)
        return;
    insertByRequest(slots_[slot], SlotReading{requestedMs, value}, bound());
    noteEarliest();
}

void ValueFreshness::recordedAnswered(std::vector<double> values, qint64 requestedMs)
{
    if (requestedMs < floorMs_)
        return;
    insertByRequest(recorded_, RecordedReading{requestedMs, std::move(values)}, bound());
    noteEarliest();
}

void ValueFreshness::recordedFailed()
{
    recorded_.clear();
    noteEarliest();
}

ValueFreshness::Reading ValueFreshness::takeTick(std::optional<qint64> requestedSinceMs,
                                                 std::optional<qint64> requestedBeforeMs)
{
    if (requestedSinceMs && *requestedSinceMs > floorMs_) {
        floorMs_ = *requestedSinceMs;
        dropBelowFloor();
    }
    // What was requested later is the next row's; everything else leaves the book with this row.
    const qint64 before = requestedBeforeMs.value_or(std::numeric_limits<qint64>::max());
    Reading read;
    for (std::size_t i = 0; i < slotCount; ++i) {
        if (const std::optional<SlotReading> latest = takeLatestBefore(slots_[i], before)) {
            read.latest[i] = true;
            read.values[i] = latest->value;
            noteRequest(read.latestRequestMs, latest->requestedMs);
        }
    }
    if (std::optional<RecordedReading> latest = takeLatestBefore(recorded_, before)) {
        read.recorded = true;
        read.recordedValues = std::move(latest->values);
        noteRequest(read.latestRequestMs, latest->requestedMs);
    }
    noteEarliest();
    return read;
}

ValueFreshness::Reading ValueFreshness::takeBefore(qint64 requestedBeforeMs)
{
    const Reading read = takeTick(std::nullopt, requestedBeforeMs);
    // The cut is final: a later answer to a request from before it stands in no row. Nothing that
    // waits was requested before it.
    floorMs_ = std::max(floorMs_, requestedBeforeMs);
    return read;
}

void ValueFreshness::keepForRows(qint64 rows)
{
    rowsToCome_ = std::size_t(std::max<qint64>(0, rows));
    const std::size_t kept = bound();
    for (auto& readings : slots_) {
        while (readings.size() > kept)
            readings.pop_front();
    }
    while (recorded_.size() > kept)
        recorded_.pop_front();
    noteEarliest();
}

void ValueFreshness::dropBelowFloor()
{
    for (auto& readings : slots_)
        dropBefore(readings, floorMs_);
    dropBefore(recorded_, floorMs_);
}

void ValueFreshness::noteEarliest()
{
    earliestMs_ = std::numeric_limits<qint64>::max();
    for (const auto& readings : slots_) {
        if (!readings.empty())
            earliestMs_ = std::min(earliestMs_, readings.front().requestedMs);
    }
    if (!recorded_.empty())
        earliestMs_ = std::min(earliestMs_, recorded_.front().requestedMs);
}
