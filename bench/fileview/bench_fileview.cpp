// Opening a 24 h record file of 20 series (1 s rows) into a file-view window: from the open
// command to the painted chart, beside the record-file reader alone, and a 72 h file the same way.
// The figures that count are taken in a fresh program each run (the first window, the first open,
// the first append): min / median / max of the runs beside the goal. The UI thread's longest block
// is the longest stretch in which a 1 ms timer of the UI thread could not run.
#include "RecordFileSample.h"
#include "../scope/BenchRuns.h"

#include "Classdataprocess.h"
#include "Classlanguage.h"
#include "classMainWindow.h"

#include "Prompts.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <tuple>

#include <sys/resource.h>
#include <time.h>

namespace {

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Page faults of this process so far: on a virtual machine each costs tens of microseconds.
long pageFaults()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

// Processor time of the calling thread so far (s): on a shared machine steadier than the clock.
double threadCpu()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The longest stretch in which the UI thread served no timer, from start() to stop(): by the clock,
// and by the thread's processor time (on a busy machine the clock also counts time the thread
// waited for a processor).
class BlockWatch {
public:
    BlockWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { note(); });
    }
    void start()
    {
        longest_ = longestCpu_ = 0;
        last_ = std::chrono::steady_clock::now();
        lastCpu_ = threadCpu();
        timer_.start();
    }
    // Seconds; the stretch up to now counts as one.
    void stop()
    {
        note();
        timer_.stop();
    }
    double longest() const { return longest_; }
    double longestCpu() const { return longestCpu_; }

private:
    void note()
    {
        const auto now = std::chrono::steady_clock::now();
        const double cpu = threadCpu();
        longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
        longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
        last_ = now;
        lastCpu_ = cpu;
    }
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    double lastCpu_ = 0;
    double longest_ = 0;
    double longestCpu_ = 0;
};

// Waits until the chart has been painted on the screen once more: the first frame the user sees.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(QWidget* window)
    {
        for (QWidget* c : window->findChildren<QWidget*>())
            if (c->inherits("QCustomPlot"))
                chart_ = c;
        if (chart_)
            chart_->installEventFilter(this);
    }
    bool found() const { return chart_ != nullptr; }
    // Serves events until the chart's next paint is done; false if none came within a minute.
    bool wait()
    {
        painted_ = false;
        const auto t0 = std::chrono::steady_clock::now();
        while (!painted_ && secondsSince(t0) < 60)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return painted_;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The paint follows at once, in the same round of events that wait() serves.
        if (o == chart_ && e->type() == QEvent::Paint)
            painted_ = true;
        return false;
    }

private:
    QWidget* chart_ = nullptr;
    bool painted_ = false;
};

} // namespace

recordsample::RecordSample daySample(const QString& date, int hours = 24)
{
    recordsample::RecordSample s;
    s.seriesCount = 20;
    s.rows = hours * 3600;
    s.stepTenths = 10;
    s.date = date;
    s.time = QStringLiteral("00:00:00.0");
    s.protocol = {{36000, QStringLiteral("Segment 2")}, {360000, QStringLiteral("Error 3: level")}};
    return s;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// From the command's result to the chart's first frame on the screen: the time, its longest UI-thread
// block by the clock and by processor time, and the processor time of it all.
bool firstFrame(const char* what, QWidget* window)
{
    FirstFrame frame(window);
    if (!frame.found())
        return false;
    BlockWatch watch;
    const double cpu = threadCpu();
    const auto t0 = std::chrono::steady_clock::now();
    watch.start();
    if (!frame.wait())
        return false;
    watch.stop();
    std::printf("%sframe %.4f\n", what, secondsSince(t0));
    std::printf("%spaint %.4f\n", what, threadCpu() - cpu);
    std::printf("%spaintblock %.4f\n", what, watch.longest());
    std::printf("%spaintblockcpu %.4f\n", what, watch.longestCpu());
    return true;
}

// One fresh program: the file opened into a new view window (painted), then, unless second is "-",
// the next day appended. The longest block is the command's; the paint after it (the grab) is one
// block of its own, given apart.
int child(const QString& first, const QString& second, int rowsFirst)
{
    platform::ScriptedPrompter prompts;
    platform::setPrompter(&prompts);
    {
        TfrmMainWindow main(nullptr, QStringLiteral(CALDI_BIN_DIR "/"));
        main.findChild<QTimer*>(QStringLiteral("tmrPopUp"))->stop();
        main.resize(1400, 900);
        main.show();
        // A user sees the program's window before the first command: the X server has drawn it by
        // then (on a busy machine, within a fresh program's first few hundred milliseconds it still
        // draws it, and the command's first question to it waits for that).
        QElapsedTimer shown;
        shown.start();
        while (shown.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        BlockWatch watch;
        prompts.fileAnswers.push_back({first});
        long faults = pageFaults();
        double cpu = threadCpu();
        auto t0 = std::chrono::steady_clock::now();
        // The new view window first (its making is no part of the file's open), then the file into it.
        watch.start();
        const double windowCpu = threadCpu();
        main.openViewWindow();
        std::printf("windowcpu %.4f\n", threadCpu() - windowCpu);
        watch.stop();
        std::printf("windowblock %.4f\n", watch.longest());
        std::printf("windowblockcpu %.4f\n", watch.longestCpu());
        watch.start();
        main.actFileOpenExecute(main.findChild<QAction*>(QStringLiteral("actFileOpen")));
        TmdiSubWindow* w = channelWindow(1);
        if (!w || !w->fileView().fileLoaded())
            return 1;
        watch.stop();
        std::printf("openblock %.4f\n", watch.longest());
        std::printf("openblockcpu %.4f\n", watch.longestCpu());
        if (!firstFrame("open", w))
            return 1;
        std::printf("open %.4f\n", secondsSince(t0));
        std::printf("openfaults %ld\n", pageFaults() - faults);
        std::printf("openui %.4f\n", threadCpu() - cpu);
        if (w->scope()->getValueCount() != rowsFirst)
            return 1;
        if (second == QLatin1String("-"))
            return 0;
        prompts.fileAnswers.push_back({second});
        faults = pageFaults();
        cpu = threadCpu();
        t0 = std::chrono::steady_clock::now();
        watch.start();
        main.actFileAppendExecute();
        watch.stop();
        std::printf("appendblock %.4f\n", watch.longest());
        std::printf("appendblockcpu %.4f\n", watch.longestCpu());
        if (!firstFrame("append", w))
            return 1;
        std::printf("append %.4f\n", secondsSince(t0));
        std::printf("appendfaults %ld\n", pageFaults() - faults);
        std::printf("appendui %.4f\n", threadCpu() - cpu);
        if (w->scope()->getValueCount() != rowsFirst + 86400)
            return 1;
    }
    platform::setPrompter(nullptr);
    return 0;
}

static std::vector<double> inMs(const std::vector<double>& seconds)
{
    std::vector<double> ms;
    for (double v : seconds)
        ms.push_back(v * 1000);
    return ms;
}

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));

    const recordsample::RecordSample s = daySample(QStringLiteral("05.03.2024"));
    const QByteArray bytes = recordsample::recordFile(s);
    QTemporaryDir tempDir;
    // "--write DIR" leaves the two files in DIR (for a profiler run of "--child DIR/day.csv DIR/next.csv").
    const bool keep = argc == 3 && std::strcmp(argv[1], "--write") == 0;
    const QDir dir(keep ? QString::fromLocal8Bit(argv[2]) : tempDir.path());
    const QString path = dir.filePath(QStringLiteral("day.csv"));
    const QString next = dir.filePath(QStringLiteral("next.csv"));
    const QString longPath = dir.filePath(QStringLiteral("three-days.csv"));
    const recordsample::RecordSample longSample = daySample(QStringLiteral("05.03.2024"), 72);
    const QByteArray longBytes = recordsample::recordFile(longSample);
    if (!writeFile(path, bytes) || !writeFile(next, recordsample::recordFile(daySample(QStringLiteral("06.03.2024")))) ||
        !writeFile(longPath, longBytes))
        return 1;
    std::printf("file: %d series x %d rows, %.1f MB; 72 h: %d rows, %.1f MB\n", s.seriesCount, s.rows,
                bytes.size() / 1048576.0, longSample.rows, longBytes.size() / 1048576.0);
    if (keep)
        return 0;

    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
    auto fresh = benchruns::freshRuns(runs, {QStringLiteral("--child"), path, next, QString::number(s.rows)});
    auto freshLong =
        benchruns::freshRuns(runs, {QStringLiteral("--child"), longPath, QStringLiteral("-"), QString::number(longSample.rows)});
    if (fresh.empty() || freshLong.empty())
        return 1;
    std::printf("a fresh program each run:\n");
    benchruns::print("open a day into a new view, painted", inMs(fresh[QStringLiteral("open")]), "ms", "<= 300 ms");
    benchruns::print("append the next day to it, painted", inMs(fresh[QStringLiteral("append")]), "ms", "<= 300 ms");
    benchruns::print("open 72 h into a new view, painted", inMs(freshLong[QStringLiteral("open")]), "ms",
                     "<= 3x a day's open");
    benchruns::print("open a day: longest UI-thread block", inMs(fresh[QStringLiteral("openblock")]), "ms",
                     "<= 50 ms; was 76-140");
    benchruns::print("append a day: longest UI-thread block", inMs(fresh[QStringLiteral("appendblock")]), "ms",
                     "<= 50 ms");
    benchruns::print("open 72 h: longest UI-thread block", inMs(freshLong[QStringLiteral("openblock")]), "ms",
                     "<= 50 ms; was 267-304");
    benchruns::print("the same by the UI thread's processor time", inMs(fresh[QStringLiteral("openblockcpu")]), "ms",
                     "<= 50 ms");
    benchruns::print("the same for the append", inMs(fresh[QStringLiteral("appendblockcpu")]), "ms", "<= 50 ms");
    benchruns::print("the same for the 72 h open", inMs(freshLong[QStringLiteral("openblockcpu")]), "ms", "<= 50 ms");
    for (const auto& [label, runs, key] :
         {std::tuple{"open a day", &fresh, "open"}, std::tuple{"append a day", &fresh, "append"},
          std::tuple{"open 72 h", &freshLong, "open"}}) {
        const QString k = QString::fromLatin1(key);
        std::printf("  %s, from its result to the chart's first frame:\n", label);
        benchruns::print("    time", inMs((*runs)[k + QStringLiteral("frame")]), "ms", "(the clock)");
        benchruns::print("    longest UI-thread block", inMs((*runs)[k + QStringLiteral("paintblock")]), "ms",
                         "<= 50 ms");
        benchruns::print("    the same by processor time", inMs((*runs)[k + QStringLiteral("paintblockcpu")]), "ms",
                         "<= 50 ms");
        benchruns::print("    processor time of the UI thread", inMs((*runs)[k + QStringLiteral("paint")]), "ms", "");
    }
    benchruns::print("making the view window (apart): longest UI-thread block", inMs(fresh[QStringLiteral("windowblock")]),
                     "ms", "<= 50 ms");
    benchruns::print("the same by processor time", inMs(fresh[QStringLiteral("windowblockcpu")]), "ms",
                     "<= 50 ms; was 31-97");
    benchruns::print("making the view window: processor time", inMs(fresh[QStringLiteral("windowcpu")]), "ms",
                     "(all its blocks)");
    benchruns::print("open: processor time of the UI thread", inMs(fresh[QStringLiteral("openui")]), "ms",
                     "(the clock on a busy machine)");
    benchruns::print("append: processor time of the UI thread", inMs(fresh[QStringLiteral("appendui")]), "ms",
                     "(the clock on a busy machine)");
    benchruns::print("open 72 h: processor time of the UI thread", inMs(freshLong[QStringLiteral("openui")]), "ms",
                     "(the clock on a busy machine)");
    benchruns::print("page faults of the open", fresh[QStringLiteral("openfaults")], "", "few: ~35 us each");
    benchruns::print("page faults of the append", fresh[QStringLiteral("appendfaults")], "", "few: ~35 us each");
    benchruns::print("page faults of the 72 h open", freshLong[QStringLiteral("openfaults")], "", "few: ~35 us each");
    std::printf("the same program, again and again:\n");

    for (int run = 0; run < 3; ++run) {
        DataProcess reader;
        reader.registerScopeCallbacks([](std::vector<series>*) {}, [](datarecord*) {}, [](QString, bool) {},
                                      [](QString, unsigned, bool, double) {}, [](std::map<int, QString>*) {},
                                      [](std::map<int, QString>*) {});
        auto stream = std::make_shared<QBuffer>();
        const auto t0 = std::chrono::steady_clock::now();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        stream->setData(f.readAll());
        stream->open(QIODevice::ReadWrite);
        const int result = reader.convertCSVToChart(stream, false);
        std::printf("reader alone (file to rows, no chart): %.3f s (result %d)\n", secondsSince(t0), result);
    }

    platform::ScriptedPrompter prompts;
    platform::setPrompter(&prompts);
    {
        TfrmMainWindow main(nullptr, QStringLiteral(CALDI_BIN_DIR "/"));
        main.findChild<QTimer*>(QStringLiteral("tmrPopUp"))->stop();
        main.resize(1400, 900);
        main.show();
        QCoreApplication::processEvents();
        for (int run = 0; run < 3; ++run) {
            prompts.fileAnswers.push_back({path});
            const auto t0 = std::chrono::steady_clock::now();
            main.actFileOpenExecute(main.findChild<QAction*>(run == 0 ? QStringLiteral("actVisualization")
                                                                      : QStringLiteral("actFileOpen")));
            const double opened = secondsSince(t0);
            TmdiSubWindow* w = channelWindow(1);
            if (!w || !w->fileView().fileLoaded()) {
                std::fprintf(stderr, "not loaded: %s\n", qPrintable(prompts.messages().join(QLatin1Char('|'))));
                return 1;
            }
            if (run == 0)
                w->showMaximized();
            w->grab();  // paints the chart
            std::printf("%s: command %.3f s, painted %.3f s (goal < 0.5 s), %d values\n",
                        run == 0 ? "open into a new view window" : "open again into the view",
                        opened, secondsSince(t0), w->scope()->getValueCount());
        }
    }
    platform::setPrompter(nullptr);
    return 0;
}
