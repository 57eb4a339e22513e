// The chart stream of a recorded day (20 series of 86,400 points at 1 s) at its honest moment: the
// first saveChartToStream in a fresh program, after the day was recorded point by point. Prints
// min / median / max over fresh processes beside the goal, and the second save of the same process.
#include "BenchRuns.h"
#include "BenchScope.h"
#include "classFrameOptions.h"
#include "classFrameScope.h"

#include "ChartStream.h"
#include "Prompts.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kSeries = 20;
constexpr int kPoints = 86400;
// Chart times count in days, so one second is 1/86400 and a series of 86,400 points ends one
// second short of a full day.
constexpr double kSecond = 1.0 / 86400.0;

// Times two saves in one process and prints each figure as a name, one space and a value.
// freshRuns drops lines that don't split into exactly two parts, and main looks the figures up by
// these same names, so a renamed label makes at() throw there.
int child(bool copyFirst)
{
    platform::ScriptedPrompter prompts;
    platform::setPrompter(&prompts);
    QWidget chartTab, optionsTab;
    chartTab.resize(1400, 800);
    auto* frame = static_cast<TframeScope*>(createFrames(&chartTab, &optionsTab));
    frame->setupDataRecord();
    std::vector<series> list = benchscope::seriesList(kSeries);
    frame->setupSeries(&list);
    // Recorded as a recording does, one row at a time.
    for (int i = 0; i < kPoints; ++i)
        for (int s = 0; s < kSeries; ++s)
            frame->seriesAt(s)->points().append(46000.0 + i * kSecond, benchscope::value(s, i));

    // Slot 0 holds the first save of the process and slot 1 the repeat; the loop fills them by
    // reference.
    double ms[2];
    qsizetype size = 0;
    for (double& m : ms) {
        // Each pass gets its own empty buffer, opened before the timer starts, so the second save
        // neither overwrites nor extends the first one's bytes.
        auto out = std::make_unique<QBuffer>();
        out->open(QIODevice::ReadWrite);
        QElapsedTimer t;
        t.start();
        if (copyFirst) {
            // The way before: every series copied into the stream's data, then encoded.
            out->buffer() = platform::encodeChartStream(frame->chartToStreamData());
        } else {
            frame->saveChartToStream(out.get());
        }
        m = t.nsecsElapsed() / 1e6;
        size = out->size();
    }
    std::printf("first %.3f\nsecond %.3f\nbytes %lld\n", ms[0], ms[1], static_cast<long long>(size));
    deleteFrames(frame);
    platform::setPrompter(nullptr);
    return 0;
}

// A fresh program: a day's stream loaded into a view, then the same day appended to it.
int appendChild()
{
    platform::ScriptedPrompter prompts;
    platform::setPrompter(&prompts);
    platform::ChartStreamData day;
    day.series.resize(kSeries);
    for (int s = 0; s < kSeries; ++s) {
        platform::ChartStreamSeries& out = day.series[size_t(s)];
        out.title = QStringLiteral("Series %1").arg(s);
        out.tag = 100 + s;
        for (int i = 0; i < kPoints; ++i) {
            out.x.push_back(46000.0 + i * kSecond);
            out.y.push_back(benchscope::value(s, i));
        }
    }
    const QByteArray bytes = platform::encodeChartStream(day);
    // Drops the 20 x 86,400 x and y values before the view is built; from here on only the encoded
    // bytes are needed.
    day = platform::ChartStreamData();
    QWidget viewTab, viewOptionsTab;
    viewTab.resize(1400, 800);
    auto* view = static_cast<TframeScope*>(createFrames(&viewTab, &viewOptionsTab));
    view->setupDataVisual();
    QTemporaryDir slides;
    view->setTempDir(slides.path() + QLatin1Char('/'), std::nullopt);
    // Each call gives a new buffer positioned at the start of the same bytes. They are captured by
    // reference, so they must outlive the lambda.
    const auto stream = [&bytes] {
        auto in = std::make_shared<QBuffer>();
        in->setData(bytes);
        in->open(QIODevice::ReadOnly);
        return in;
    };
    view->loadChartFromStream(stream(), false);
    // Waits out the first load's slide, so that its writing doesn't run into the timed append.
    view->finishSlideWrite();
    const auto in = stream();
    QElapsedTimer t;
    t.start();
    const bool ok = view->loadChartFromStream(in, true);
    const double ms = t.nsecsElapsed() / 1e6;
    view->finishSlideWrite();
    // The timer is never restarted, so the slide figure includes the append: 200 ms of append and
    // 50 ms more of writing would print as 200 and 250.
    std::printf("append %.3f\nslide %.3f\n", ms, t.nsecsElapsed() / 1e6);
    // The append counts as done when series 0 holds both days, 172,800 points. Otherwise the exit
    // code is 1, and freshRuns then discards the figures of all runs.
    const bool appended = ok && view->seriesAt(0)->count() == 2 * kPoints;
    deleteFrames(view);
    platform::setPrompter(nullptr);
    return appended ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, since that is when Qt picks its platform
    // plugin; a value already set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CALDIMOREX_NO_DIALOGS", "1");
    QApplication app(argc, argv);
    // The mode arguments are handled before any freshRuns call; a child that got past them would
    // start children of its own.
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return child(false);
    if (argc > 1 && std::strcmp(argv[1], "--child-copy") == 0)
        return child(true);
    if (argc > 1 && std::strcmp(argv[1], "--child-append") == 0)
        return appendChild();

    const auto f = benchruns::freshRuns(5, {QStringLiteral("--child")});
    // An empty map means a run failed, and at() below would throw on it.
    if (f.empty())
        return 1;
    std::printf("saveChartToStream of a recorded day, %d series x %d points (%.1f MB), fresh process each run\n",
                kSeries, kPoints, f.at(QStringLiteral("bytes")).front() / 1e6);
    benchruns::print("first save in a fresh program", f.at(QStringLiteral("first")), "ms", "<= 100 ms");
    benchruns::print("second save, same program", f.at(QStringLiteral("second")), "ms", "<= 100 ms");
    const auto c = benchruns::freshRuns(3, {QStringLiteral("--child-copy")});
    // The reference is optional: if its runs fail, its block is left out and the benchmark goes
    // on, whereas a failure of the other two modes ends it with 1.
    if (!c.empty()) {
        std::printf("reference: the series first copied into stream data, then encoded\n");
        benchruns::print("first save in a fresh program", c.at(QStringLiteral("first")), "ms", "<= 100 ms");
        benchruns::print("second save, same program", c.at(QStringLiteral("second")), "ms", "<= 100 ms");
    }
    const auto a = benchruns::freshRuns(3, {QStringLiteral("--child-append")});
    if (a.empty())
        return 1;
    std::printf("loadChartFromStream: a day appended to a day in a view, fresh process each run\n");
    benchruns::print("append (the slide written by a worker)", a.at(QStringLiteral("append")), "ms", "<= 300 ms");
    benchruns::print("append until its slide is on disk", a.at(QStringLiteral("slide")), "ms", "none");
    return 0;
}
