// Chart streams: the decoder must refuse anything broken and round-trip anything it accepts.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ChartStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    platform::ChartStreamData chart;
    if (!platform::decodeChartStream(bytes, chart))
        return 0;
    // What was accepted must come out byte for byte.
    if (platform::encodeChartStream(chart) != bytes)
        std::abort();
    // Read in place, the same stream gives the same points where they lie.
    platform::ChartStreamData layout;
    std::vector<platform::ChartStreamPointSpan> spans;
    if (!platform::decodeChartStreamInPlace(bytes, layout, spans) || spans.size() != chart.series.size())
        std::abort();
    for (size_t s = 0; s < spans.size(); ++s) {
        if (spans[s].count != chart.series[s].x.size() || !layout.series[s].x.empty())
            std::abort();
        for (size_t i = 0; i < spans[s].count; ++i)
            if (std::memcmp(&chart.series[s].y[i], spans[s].y + i * 8, 8) != 0
                || std::memcmp(&chart.series[s].x[i], spans[s].x + i * 8, 8) != 0)
                std::abort();
    }
    return 0;
}
