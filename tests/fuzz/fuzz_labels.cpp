// The chart labels file is written by hand on site: any bytes must parse without a crash, a hang
// or memory that grows with the input beyond the file's bound.
#include <cstddef>
#include <cstdint>

#include "ChartLabels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const operation::ChartLabels labels =
        operation::parseChartLabels(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (int language = 0; language < 2; ++language)
        for (int mode : {0, operation::chartLabelModeFileView, operation::chartLabelModeRecording})
            (void)operation::chartLabelsToApply(labels, language, mode);
    return 0;
}
