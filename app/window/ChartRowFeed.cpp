#include "ChartRowFeed.h"

#include "ScopeInterface.h"
#include "datarecord.h"

#include <cstring>

namespace {

// A run goes to the chart at this length: a block's last flush stays a small part of the block.
constexpr std::size_t longestRun = 256;

// The same values, bit for bit (gaps included).
bool sameValues(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

} // namespace

void ChartRowFeed::row(ScopeInterface* scope, double time, const std::vector<double>& values)
{
    if (!scope)
        return;
    if (inBlock_) {
        if (!times_.empty() && (!sameValues(values, values_) || times_.size() >= longestRun))
            flush(scope);
        if (times_.empty())
            values_ = values;
        times_.push_back(time);
        return;
    }
    datarecord r;
    r.values = values;
    r.time = time;
    scope->updateChart(&r);
}

void ChartRowFeed::endBlock(ScopeInterface* scope)
{
    inBlock_ = false;
    flush(scope);
}

void ChartRowFeed::flush(ScopeInterface* scope)
{
    if (times_.empty())
        return;
    if (scope && bulk_ && times_.size() > 1) {
        bulk_(scope, times_.data(), times_.size(), values_);
    } else if (scope) {
        datarecord r;
        r.values = values_;
        for (double time : times_) {
            r.time = time;
            scope->updateChart(&r);
        }
    }
    times_.clear();
}
