// Opening a 24 h record file of 20 series (1 s rows) into a file-view window: from the open
// command to the painted chart, beside the record-file reader alone. The figures that count are
// taken in a fresh program each run (the first window, the first open, the first append): min /
// median / max of the runs beside the goal.
#include "RecordFileSample.h"
#include "../scope/BenchRuns.h"

#include "Classdataprocess.h"
#include "Classlanguage.h"
#include "classMainWindow.h"

#include "Prompts.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>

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

} // namespace

recordsample::RecordSample daySample(const QString& date)
{
    recordsample::RecordSample s;
    s.seriesCount = 20;
    s.rows = 86400;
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

// One fresh program: the day opened into a new view window (painted), then the next day appended.
int child(const QString& first, const QString& second)
{
    platform::ScriptedPrompter prompts;
    platform::setPrompter(&prompts);
    {
        TfrmMainWindow main(nullptr, QStringLiteral(CALDI_BIN_DIR "/"));
        main.findChild<QTimer*>(QStringLiteral("tmrPopUp"))->stop();
        main.resize(1400, 900);
        main.show();
        QCoreApplication::processEvents();
        prompts.fileAnswers.push_back({first});
        long faults = pageFaults();
        double cpu = threadCpu();
        auto t0 = std::chrono::steady_clock::now();
        main.actFileOpenExecute(main.findChild<QAction*>(QStringLiteral("actVisualization")));
        TmdiSubWindow* w = channelWindow(1);
        if (!w || !w->fileView().fileLoaded())
            return 1;
        w->grab();
        std::printf("open %.4f\n", secondsSince(t0));
        std::printf("openfaults %ld\n", pageFaults() - faults);
        std::printf("openui %.4f\n", threadCpu() - cpu);
        prompts.fileAnswers.push_back({second});
        faults = pageFaults();
        cpu = threadCpu();
        t0 = std::chrono::steady_clock::now();
        main.actFileAppendExecute();
        w->grab();
        std::printf("append %.4f\n", secondsSince(t0));
        std::printf("appendfaults %ld\n", pageFaults() - faults);
        std::printf("appendui %.4f\n", threadCpu() - cpu);
        if (w->scope()->getValueCount() != 2 * 86400)
            return 1;
    }
    platform::setPrompter(nullptr);
    return 0;
}

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    const recordsample::RecordSample s = daySample(QStringLiteral("05.03.2024"));
    const QByteArray bytes = recordsample::recordFile(s);
    QTemporaryDir tempDir;
    // "--write DIR" leaves the two files in DIR (for a profiler run of "--child DIR/day.csv DIR/next.csv").
    const bool keep = argc == 3 && std::strcmp(argv[1], "--write") == 0;
    const QDir dir(keep ? QString::fromLocal8Bit(argv[2]) : tempDir.path());
    const QString path = dir.filePath(QStringLiteral("day.csv"));
    const QString next = dir.filePath(QStringLiteral("next.csv"));
    if (!writeFile(path, bytes) || !writeFile(next, recordsample::recordFile(daySample(QStringLiteral("06.03.2024")))))
        return 1;
    std::printf("file: %d series x %d rows, %.1f MB\n", s.seriesCount, s.rows, bytes.size() / 1048576.0);
    if (keep)
        return 0;

    auto fresh = benchruns::freshRuns(3, {QStringLiteral("--child"), path, next});
    if (fresh.empty())
        return 1;
    std::vector<double> openMs, appendMs;
    for (double v : fresh.at(QStringLiteral("open")))
        openMs.push_back(v * 1000);
    for (double v : fresh.at(QStringLiteral("append")))
        appendMs.push_back(v * 1000);
    std::printf("a fresh program each run:\n");
    benchruns::print("open a day into a new view, painted", openMs, "ms", "<= 300 ms");
    benchruns::print("append the next day to it, painted", appendMs, "ms", "<= 300 ms");
    std::vector<double> openUi, appendUi;
    for (double v : fresh[QStringLiteral("openui")])
        openUi.push_back(v * 1000);
    for (double v : fresh[QStringLiteral("appendui")])
        appendUi.push_back(v * 1000);
    benchruns::print("open: processor time of the UI thread", openUi, "ms", "(the clock on a busy machine)");
    benchruns::print("append: processor time of the UI thread", appendUi, "ms", "(the clock on a busy machine)");
    benchruns::print("page faults of the open", fresh[QStringLiteral("openfaults")], "", "few: ~35 us each");
    benchruns::print("page faults of the append", fresh[QStringLiteral("appendfaults")], "", "few: ~35 us each");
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
