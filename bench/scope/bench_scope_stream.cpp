// The chart stream of a recorded day: 20 series of 86,400 points (1 s). Prints the median time of
// saveChartToStream, of decoding the stream alone and of loadChartFromStream (replacing and appending;
// the temporary slide is written by a worker, its time shown apart) and the stream's size. Goals: each
// under 0.3 s; a load at most 3x the decode.
#include "BenchScope.h"
#include "classFrameOptions.h"
#include "classFrameScope.h"

#include "ChartStream.h"
#include "Prompts.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kSeries = 20;
constexpr int kPoints = 86400;
constexpr double kSecond = 1.0 / 86400.0;
constexpr int kRuns = 5;

using benchscope::value;

template <typename Prepare, typename Fn> double medianMs(Prepare prepare, Fn fn)
{
    return benchscope::medianMs(kRuns, prepare, fn);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CALDIMOREX_NO_DIALOGS", "1");
    QApplication app(argc, argv);
    platform::ScriptedPrompter prompts;
    platform::setPrompter(&prompts);

    QWidget chartTab, optionsTab;
    chartTab.resize(1400, 800);
    auto* frame = static_cast<TframeScope*>(createFrames(&chartTab, &optionsTab));
    frame->setupDataRecord();
    std::vector<series> list = benchscope::seriesList(kSeries);
    frame->setupSeries(&list);
    const double start = 46000.0;
    for (int s = 0; s < kSeries; ++s) {
        SeriesData& p = frame->seriesAt(s)->points();
        for (int i = 0; i < kPoints; ++i)
            p.append(start + i * kSecond, value(s, i));
    }

    std::unique_ptr<QBuffer> out;
    const double saveMs = medianMs([&] {
        out = std::make_unique<QBuffer>();
        out->open(QIODevice::ReadWrite);
    }, [&] { frame->saveChartToStream(out.get()); });
    const QByteArray bytes = out->data();

    // The codec alone: what a load cannot do without.
    platform::ChartStreamData decoded;
    const double decodeMs = medianMs([&] { decoded = platform::ChartStreamData(); },
                                     [&] { platform::decodeChartStream(QByteArrayView(bytes), decoded); });
    decoded = platform::ChartStreamData();

    // Loading into a file view, as the program's file view would.
    QWidget viewTab, viewOptionsTab;
    viewTab.resize(1400, 800);
    auto* view = static_cast<TframeScope*>(createFrames(&viewTab, &viewOptionsTab));
    view->setupDataVisual();
    // Each load writes its temporary slide, part of the figure; it goes to a folder of our own.
    QTemporaryDir slides;
    view->setTempDir(slides.path() + QLatin1Char('/'), std::nullopt);
    std::shared_ptr<QBuffer> in;
    // The slide is written by a worker after the load returns: each run starts once the last slide is on disk,
    // and the time until the slide is there is measured on its own.
    const auto prepareLoad = [&] {
        view->finishSlideWrite();
        in = std::make_shared<QBuffer>();
        in->setData(bytes);
        in->open(QIODevice::ReadOnly);
    };
    // The first loads of a frame also grow the process's memory (page faults for the new chart while the
    // old one is still there); the figure compared with the decode is a load in steady state, as the
    // decode's own figure is. The first load is shown apart.
    prepareLoad();
    QElapsedTimer first;
    first.start();
    view->loadChartFromStream(in, false);
    const double firstLoadMs = first.nsecsElapsed() / 1e6;
    for (int warm = 0; warm < 2; ++warm) {
        prepareLoad();
        view->loadChartFromStream(in, false);
    }
    const double loadMs = medianMs(prepareLoad, [&] { view->loadChartFromStream(in, false); });
    const bool loaded = view->seriesCount() == kSeries && view->seriesAt(kSeries - 1)->count() == kPoints;
    const double slideMs = medianMs(prepareLoad, [&] {
        view->loadChartFromStream(in, false);
        view->finishSlideWrite();
    });

    // Appending the same day to a chart that holds it once already.
    const double appendMs = medianMs([&] {
        view->loadChartFromStream(in, false);
        view->finishSlideWrite();
        in->seek(0);
    }, [&] { view->loadChartFromStream(in, true); });
    const bool appended = view->seriesAt(0)->count() == 2 * kPoints;

    std::printf("chart stream, %d series x %d points\n", kSeries, kPoints);
    std::printf("  stream size                   %.1f MB\n", bytes.size() / 1e6);
    std::printf("  saveChartToStream             %8.1f ms  (goal < 300 ms)\n", saveMs);
    std::printf("  decodeChartStream alone       %8.1f ms\n", decodeMs);
    std::printf("  loadChartFromStream (replace) %8.1f ms  (goal < 300 ms) = %.1fx the decode (goal <= 3x)%s\n", loadMs,
                loadMs / decodeMs, loaded ? "" : "  LOAD FAILED");
    std::printf("  first load into a new frame   %8.1f ms\n", firstLoadMs);
    std::printf("  load until its slide is on disk %6.1f ms  (the slide is written by a worker meanwhile)\n", slideMs);
    std::printf("  loadChartFromStream (append)  %8.1f ms%s\n", appendMs, appended ? "" : "  APPEND FAILED");
    std::printf("  messages shown                %d\n", int(prompts.asked.size()));

    deleteFrames(view);
    deleteFrames(frame);
    platform::setPrompter(nullptr);
    return loaded && appended ? 0 : 1;
}
