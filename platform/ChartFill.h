#pragma once

#include "datarecord.h"

#include <cstddef>
#include <optional>

namespace platform {

// The points a read of a record file brings to a chart, filled on the reading thread into storage
// of the chart's own kind and given to the chart in one step, so that the chart's thread neither
// takes the rows one by one nor touches the fresh memory they fill. The chart is left as it was
// until then: what else the read does to it (its series, titles, marks) goes there as before.
//
// Threads: made and handed over on the chart's thread; seriesAdded, row and markTime on one reading
// thread in between, in the order the read makes its calls.
class ChartFill {
public:
    virtual ~ChartFill() = default;
    // The read gives the chart count more series (its series set-up), in its turn among the rows.
    virtual void seriesAdded(std::size_t count) = 0;
    // One row, taken as the chart takes a row of live data.
    virtual void row(const datarecord& row) = 0;
    // The time a mark without one of its own takes from the rows filled so far; none when they do
    // not give it (the chart's own points then do).
    virtual std::optional<double> markTime() const = 0;
    // Chart's thread, once the read has ended: the filled points go behind what the series hold.
    // Storage the chart no longer needs stays with the fill, which may then be destroyed on any
    // thread (it never reaches the chart again).
    virtual void handOver() = 0;
};

} // namespace platform
