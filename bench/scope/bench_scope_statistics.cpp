// The statistics and the area cut on a recorded day: 20 series of 86,400 points (1 s). Prints the
// time of each statistic over all series (one barrier pair spanning the day), of a stability search
// that finds nothing (every window of the day tested), and of cutting the day to its middle half.
#include "BenchScope.h"
#include "classFrameScope.h"

#include "DateTime.h"
#include "Prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSeries = 20;
constexpr int kPoints = 86400;
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kStart = 46000.0;
constexpr int kRuns = 5;

using benchscope::value;

void fill(TframeScope* frame)
{
    frame->cleanChart();
    frame->setUpChart();
    std::vector<series> list;
    for (int s = 0; s < kSeries; ++s) {
        series e;
        e.title = QStringLiteral("Series %1").arg(s + 1);
        e.tag = s;
        e.axis = s < kSeries / 2 ? 0 : 1;
        e.colour = 0x40;
        e.active = true;
        list.push_back(e);
    }
    frame->setupSeries(&list);
    for (int s = 0; s < kSeries; ++s) {
        SeriesData& d = frame->seriesAt(s)->points();
        for (int i = 0; i < kPoints; ++i)  // timer jitter: 999..1001 ms
            d.append(kStart + (i + 0.001 * ((i % 3) - 1)) * kSecond, value(s, i));
    }
    frame->totalFocus();
    frame->addBarriers();
}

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
    platform::ScriptedPrompter prompter;
    platform::setPrompter(&prompter);

    QWidget page;
    page.resize(1400, 800);
    auto* frame = new TframeScope(&page);
    page.show();
    frame->setupDataVisual();
    fill(frame);
    frame->replotNow();

    const char* names[7] = {"mean", "stability", "variance", "slope", "stability search", "difference", "integral"};
    const auto nothing = [] {};
    for (int kind : {0, 1, 2, 3, 5, 6}) {
        const double ms = medianMs(nothing, [&] { frame->statisticCalculation(StatisticKind(kind)); });
        std::printf("%-17s %d series x %d points: %7.2f ms (goal < 50 ms)\n", names[kind], kSeries, kPoints, ms);
    }
    // A limit no window meets: every window of the day is tested, a minute apart.
    const double searchMs = medianMs(
        [&] {
            prompter.dialogAnswers.clear();
            prompter.dialogAnswers.push_back([](QDialog& d) {
                for (auto* e : d.findChildren<QLineEdit*>())
                    e->setText(e->objectName() == QLatin1String("Edit1") ? QStringLiteral("-1") : QStringLiteral("00:30:00"));
                return int(QDialog::Accepted);
            });
        },
        [&] { frame->statisticCalculation(4); });
    std::printf("%-17s whole day, nothing found: %7.2f ms (goal < 1000 ms)\n", names[4], searchMs);

    const double cutMs = medianMs(
        [&] {
            fill(frame);
            frame->barrierLine(0)->setValue(kStart + 0.25);
            frame->barrierLine(1)->setValue(kStart + 0.75);
        },
        [&] { frame->cutArea(false); });
    std::printf("cutArea           to the middle half: %7.2f ms (goal < 200 ms)\n", cutMs);
    const double shiftMs = medianMs(
        [&] {
            fill(frame);
            frame->barrierLine(0)->setValue(kStart + 0.25);
            frame->barrierLine(1)->setValue(kStart + 0.75);
        },
        [&] { frame->cutArea(true); });
    std::printf("cutArea, shifted  to the middle half: %7.2f ms (goal < 200 ms)\n", shiftMs);
    std::printf("points left per series: %d\n", frame->seriesAt(0)->count());
    platform::setPrompter(nullptr);
    return 0;
}
