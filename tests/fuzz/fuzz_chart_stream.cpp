// Chart streams: the decoder must refuse anything broken and round-trip anything it accepts.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
    return 0;
}
