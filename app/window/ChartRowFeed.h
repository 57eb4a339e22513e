#pragma once

// The rows a recording gives its chart. One by one, as they come; during a block of a hole's rows,
// runs that share their values go to the chart together, through the chart library's bulk entry
// when it has one, so that the chart fits its axes once per run rather than once per row. A run
// goes at the block's end, or when it has grown to a few hundred rows (each block stays short).
//
// Threads: user-interface thread only.

#include <cstddef>
#include <vector>

class ScopeInterface;

class ChartRowFeed {
public:
    // The chart library's bulk entry (updateChartRows); null: each row through updateChart.
    using BulkFn = void (*)(ScopeInterface*, const double*, std::size_t, const std::vector<double>&);
    void setBulk(BulkFn bulk) { bulk_ = bulk; }

    void beginBlock() { inBlock_ = true; }
    // The block's rows are all in the chart.
    void endBlock(ScopeInterface* scope);
    // A row for the chart (null: none); inside a block it may wait for the rows after it.
    void row(ScopeInterface* scope, double time, const std::vector<double>& values);

private:
    void flush(ScopeInterface* scope);

    BulkFn bulk_ = nullptr;
    bool inBlock_ = false;
    std::vector<double> times_;
    std::vector<double> values_;
};
