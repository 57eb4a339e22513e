#pragma once

// What the chart benchmarks share: the test signal and the median of a few timed runs.

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace benchscope {

// A slow swing with a little ripple, different per series.
inline double value(int series, int i)
{
    return 20.0 + 10.0 * std::sin(i * (0.0005 + series * 0.00007)) + 0.3 * std::sin(i * 0.37 + series);
}

// Median milliseconds of fn over runs runs, prepare run untimed before each.
template <typename Prepare, typename Fn> double medianMs(int runs, Prepare prepare, Fn fn)
{
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        prepare();
        QElapsedTimer t;
        t.start();
        fn();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace benchscope
