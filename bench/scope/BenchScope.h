#pragma once

// What the chart benchmarks share: the test signal and the median of a few timed runs.

#include <series.h>

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace benchscope {

// A slow swing with a little ripple, different per series.
inline double value(int series, int i)
{
    return 20.0 + 10.0 * std::sin(i * (0.0005 + series * 0.00007)) + 0.3 * std::sin(i * 0.37 + series);
}

// The benchmarks' series: titled, tagged from 100, coloured apart, on alternating axes, all active.
inline std::vector<series> seriesList(int count)
{
    std::vector<series> list;
    for (int s = 0; s < count; ++s) {
        series e;
        e.title = QStringLiteral("Series %1").arg(s);
        e.tag = 100 + s;
        e.colour = quint32(0x010203 * (s + 1));
        e.axis = s % 2;
        e.active = true;
        list.push_back(e);
    }
    return list;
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
