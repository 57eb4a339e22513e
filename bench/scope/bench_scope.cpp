// A recorded day in the chart: 20 series of 86,400 points (1 s). Prints the time to feed it row by
// row, the time of a full and of a live (30-minute) replot, the bytes per point, and the same replots
// of plain QCPGraphs on a bare QCustomPlot of the same size as the reference.
#include "BenchScope.h"
#include "classFrameScope.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSeries = 20;
constexpr int kPoints = 86400;
constexpr double kSecond = 1.0 / 86400.0;
constexpr int kRuns = 7;

using benchscope::value;

template <typename Fn> double medianMs(Fn fn)
{
    return benchscope::medianMs(kRuns, [] {}, fn);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QWidget page;
    page.resize(1400, 800);
    auto* frame = new TframeScope(&page);
    page.show();
    frame->setupDataRecord();
    std::vector<series> list;
    for (int s = 0; s < kSeries; ++s) {
        series e;
        e.title = QStringLiteral("Series %1").arg(s + 1);
        e.tag = s;
        e.axis = s < kSeries / 2 ? 0 : 1;
        e.colour = quint32(0x101010 * (s % 12) + 0x40);
        e.active = true;
        list.push_back(e);
    }
    frame->setupSeries(&list);
    QCoreApplication::processEvents();

    datarecord row;
    row.values.resize(kSeries);
    QElapsedTimer feedTimer;
    feedTimer.start();
    for (int i = 0; i < kPoints; ++i) {
        for (int s = 0; s < kSeries; ++s)
            row.values[size_t(s)] = value(s, i);
        row.time = i * kSecond;
        frame->updateChart(&row);
    }
    const double feedMs = feedTimer.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();  // the one queued repaint of the whole burst

    std::size_t bytes = 0;
    for (int s = 0; s < kSeries; ++s)
        bytes += frame->seriesAt(s)->points().bytesHeld();
    const double bytesPerPoint = double(bytes) / (double(kSeries) * kPoints);

    // Live: the moving 30-minute window that the feed left on the time axis.
    const double liveMs = medianMs([&] { frame->replotNow(); });
    // Full: the whole day.
    frame->setOptionChecked(OptionBox::TimeWindow, false);
    frame->totalFocus();
    const double fullMs = medianMs([&] { frame->replotNow(); });

    // Reference: plain graphs on a bare plot of the chart's size.
    QCustomPlot bare;
    bare.resize(frame->plot()->size());
    bare.show();
    QVector<double> keys(kPoints), values(kPoints);
    for (int i = 0; i < kPoints; ++i)
        keys[i] = i * kSecond;
    for (int s = 0; s < kSeries; ++s) {
        QCPGraph* g = bare.addGraph(bare.xAxis, s < kSeries / 2 ? bare.yAxis : bare.yAxis2);
        for (int i = 0; i < kPoints; ++i)
            values[i] = value(s, i);
        g->setData(keys, values, true);
        g->setPen(QPen(QColor(0x40, 0x10 * (s % 12), 0x10 * (s % 12))));
    }
    bare.yAxis2->setVisible(true);
    bare.yAxis->setRange(frame->leftAxis()->minimum(), frame->leftAxis()->maximum());
    bare.yAxis2->setRange(frame->rightAxis()->minimum(), frame->rightAxis()->maximum());
    bare.xAxis->setRange(0, (kPoints - 1) * kSecond);
    QCoreApplication::processEvents();
    const double refFullMs = medianMs([&] { bare.replot(QCustomPlot::rpImmediateRefresh); });
    bare.xAxis->setRange((kPoints - 1) * kSecond - 1.0 / 48, (kPoints - 1) * kSecond);
    const double refLiveMs = medianMs([&] { bare.replot(QCustomPlot::rpImmediateRefresh); });

#ifndef NDEBUG
    std::printf("note: a debug build; the goals are for a release build\n");
#endif
    std::printf("chart %dx%d, %d series x %d points\n", frame->plot()->width(), frame->plot()->height(),
                kSeries, kPoints);
    std::printf("feed row by row through updateChart: %.1f ms (goal < 1000 ms)\n", feedMs);
    std::printf("full replot (whole day):  %.2f ms, reference %.2f ms, ratio %.2f (goal <= 1.2)\n", fullMs,
                refFullMs, fullMs / refFullMs);
    std::printf("live replot (30 minutes): %.2f ms, reference %.2f ms, ratio %.2f (goal <= 1.2)\n", liveMs,
                refLiveMs, liveMs / refLiveMs);
    std::printf("bytes per point: %.2f (goal <= 24)\n", bytesPerPoint);
    delete frame;
    return 0;
}
