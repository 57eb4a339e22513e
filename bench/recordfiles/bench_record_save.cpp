// The save of a 24 h, 20-series recording (one row per second) from a running recording window:
// the UI-thread time of one saveRecordFile, for a data recording and for a service recording with
// its coded copy, beside the record-file writer alone (chart stream in, file text out) and the check a
// file view's save makes of the text's line lengths.
// Arguments: [rows] (default 86400).
#include "Classlanguage.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"
#include "classMainWindow.h"

#include "RecordBenchWindow.h"

#include "DateTime.h"
#include "RecordContent.h"
#include "Prompts.h"
#include "SafeFile.h"

#include "datarecord.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor time of the whole process (every thread, user and system): on a busy machine the save's
// worker waits for a processor, and the wall time says more about the machine than about the save.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::shared_ptr<QBuffer> newStream()
{
    auto s = std::make_shared<QBuffer>();
    s->open(QIODevice::ReadWrite);
    return s;
}

// A recording window of the kind with 20 standard series and `rows` rows one second apart.
TmdiSubWindow* recordedDay(TfrmMainWindow& main, bool service, int rows, const QString& base)
{
    TmdiSubWindow* w = startedRecordingWindow(main, service, base);
    if (!w)
        return nullptr;
    const double start = platform::encodeDate(2026, 12, 12);
    const int n = w->scope()->getSeriesCount();
    const auto t0 = std::chrono::steady_clock::now();
    datarecord row;
    row.values.resize(std::size_t(n));
    for (int i = 0; i < rows; ++i) {
        row.time = start + i / 86400.0;
        for (int s = 0; s < n; ++s)
            row.values[std::size_t(s)] = 20.0 + s + 0.001 * (i % 5000);
        w->scope()->updateChart(&row);
    }
    std::printf("%s: chart fed with %d rows x %d series in %.2f s\n", service ? "service" : "data", rows, n,
                secondsSince(t0));
    return w;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 86400;

    platform::ScriptedPrompter prompts;
    platform::setPrompter(&prompts);
    QTemporaryDir dir;
    {
        TfrmMainWindow main(nullptr, QStringLiteral(CALDI_BIN_DIR "/"));
        showBenchMainWindow(main);

        for (const bool service : {false, true}) {
            const QString base = dir.filePath(service ? QStringLiteral("service") : QStringLiteral("data"));
            TmdiSubWindow* w = recordedDay(main, service, rows, base);
            if (!w) {
                std::fprintf(stderr, "no recording window (libraries missing in %s?)\n", CALDI_BIN_DIR);
                return 1;
            }
            for (int run = 0; run < 3; ++run) {
                w->recordFiles().setRecordSaving(true);
                const auto t0 = std::chrono::steady_clock::now();
                const double cpu0 = processCpuSeconds();
                const bool ok = w->saveRecordFile();
                const double seconds = secondsSince(t0);
                const double cpu = processCpuSeconds() - cpu0;
                w->recordFiles().setRecordSaving(false);
                const QString file = base + QStringLiteral("_%1%2.csv").arg(w->tag()).arg(w->recordFiles().counter());
                std::printf("%s: saveRecordFile (UI thread%s): %.3f s (processor %.3f s), %s, file %.1f MB%s\n",
                            service ? "service" : "data", service ? ", coded copy included" : "", seconds, cpu,
                            ok ? "ok" : "FAILED", QFileInfo(file).size() / 1048576.0,
                            service ? qPrintable(QStringLiteral(", coded copy %1 MB")
                                                     .arg(QFileInfo(base + QStringLiteral("_%1%2.zyk")
                                                                        .arg(w->tag())
                                                                        .arg(w->recordFiles().counter()))
                                                              .size()
                                                              / 1048576.0,
                                                          0, 'f', 1))
                                    : "");
            }
            for (int run = 0; run < 3; ++run) {
                auto t0 = std::chrono::steady_clock::now();
                const auto chart = newStream();
                w->scope()->saveChartToStream(chart.get());
                const double streamSeconds = secondsSince(t0);
                chart->seek(0);
                t0 = std::chrono::steady_clock::now();
                const double cpu0 = processCpuSeconds();
                w->dataProcess()->setDataChart(chart);
                const auto text = newStream();
                const int r = w->dataProcess()->writeCSVMemoryStream(text);
                const double writerSeconds = secondsSince(t0);
                const double writerCpu = processCpuSeconds() - cpu0;
                t0 = std::chrono::steady_clock::now();
                const bool fits = !operation::overlongRecordLine(text->data(), ProcessInterface::maxRecordLineBytes);
                const double checkSeconds = secondsSince(t0);
                // The file itself: temporary file, sync to disk, rename.
                t0 = std::chrono::steady_clock::now();
                const bool written = platform::writeFileSafely(dir.filePath(QStringLiteral("copy.csv")), text->data());
                std::printf("%s: chart stream %.3f s; writer alone (stream in, text out) %.3f s (processor %.3f s) "
                            "(result %d, %.1f MB); line-length check %.4f s%s; file write %.3f s%s\n",
                            service ? "service" : "data", streamSeconds, writerSeconds, writerCpu, r,
                            text->size() / 1048576.0, checkSeconds, fits ? "" : " (a line too long)",
                            secondsSince(t0), written ? "" : " FAILED");
            }
        }
        std::printf("goal: one saveRecordFile under 0.5 s\n");
    }
    platform::setPrompter(nullptr);
    return 0;
}
