// Area cut: keeps only the stretch between the red barrier lines, optionally moved to 00:00:00.
#include "classFrameScope.h"

#include "DateTime.h"
#include "FormatSettings.h"
#include "classFrameOptions.h"

#include <QPushButton>

#include <cmath>
#include <vector>

namespace {
QString secondText(double t)
{
    const platform::FormatSettings& fs = platform::formatSettings();
    return platform::formatDateTime(fs.shortDateFormat + QLatin1Char(' ') + fs.longTimeFormat, t);
}

// Keeps the points with lo <= x <= hi. Times in order are cut by bisection; otherwise point by point.
void keepTimeRange(SeriesData& d, double lo, double hi)
{
    if (d.empty())
        return;
    if (d.ordered()) {
        d.keepRange(d.lowerBound(0, lo), d.upperBound(0, hi));
        return;
    }
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < d.size(); ++i) {
        const double x = d.x(i);
        if (!(x < lo) && !(x > hi)) {
            xs.push_back(x);
            ys.push_back(d.y(i));
        }
    }
    d.clear();
    for (std::size_t i = 0; i < xs.size(); ++i)
        d.append(xs[i], ys[i]);
}

} // namespace

void TframeScope::cutArea(bool shift)
{
    TColorLineTool* first = barrierLines[0];
    TColorLineTool* second = barrierLines[1];
    if (!first || !second)
        return;
    keepRedBarriersOnly();
    // The notice's event loop may have let the chart drop its tools.
    first = barrierLines[0];
    second = barrierLines[1];
    if (!first || !second)
        return;
    const double lo = std::min(first->value(), second->value());
    const double hi = second->value() < first->value() ? first->value() : second->value();
    if (secondText(lo) == secondText(hi))
        return;

    if (!chartSeries.empty()) {
        const QCPAxis* bottom = bottomAxis()->drawn();
        for (ScopeSeries* s : chartSeries) {
            double a = lo, b = hi;
            if (s->title().endsWith(QLatin1String(" F")) && bottom && s->keyAxis()) {
                // Slide series are cut at the screen columns of the red lines.
                a = s->keyAxis()->pixelToCoord(double(std::lround(bottom->coordToPixel(lo))));
                b = s->keyAxis()->pixelToCoord(double(std::lround(bottom->coordToPixel(hi))));
            }
            keepTimeRange(s->points(), a, b);
        }
        // With series 0 emptied by the cut there is no first time to move to or show.
        const SeriesData& s0 = chartSeries.front()->points();
        if (!s0.empty()) {
            if (shift) {
                showDates = false;
                const double offset = s0.firstX() - std::floor(s0.firstX());
                for (ScopeSeries* s : chartSeries)
                    s->points().transformX([offset](double x) { return x - offset; });
            }
            bottomAxis()->setAutomatic(false);
            bottomAxis()->setMinMax(s0.firstX(), s0.lastX());
        }
        if (optionsFrame) {
            optionsFrame->fillTimeAxisEdits(bottomAxis()->minimum(), bottomAxis()->maximum());
            optionsFrame->btnRefresh->setEnabled(false);
        }
        setLeftAxisIncrement();
        setRightAxisIncrement();
        setThirdAxisIncrement();
    }
    totalFocus();
    first->setValue(bottomAxis()->minimum());
    second->setValue(bottomAxis()->maximum());
    requestReplot();
}
