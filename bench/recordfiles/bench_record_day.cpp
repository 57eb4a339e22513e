// A day-long recording at its honest moments, each run in a fresh program (a process of its own):
//  save:    a 24 h x 20-series recording fed, 600 live ticks, then the hourly save: the longest time
//           the UI thread was blocked meanwhile (a 1 ms heartbeat timer's largest gap) and the save's
//           whole time (from the tick to its result), for a data recording and for a service
//           recording with its coded copy;
//  memory:  an accelerated 24 h recording on the test clock (3,600 rows per hour, the hourly
//           saves): resident and heap-in-use growth per channel-hour, and the hours that grew more
//           than the one before;
//  days:    an accelerated recording over several days (default 3) with the real daily rotation: the
//           resident level before the first row, each day's resident growth per channel-hour, and the
//           resident level after each rotation (also less the start level, and the allocator's bytes
//           in use and free then, less the start's: what stays, and whether the heap holds it; from day 2
//           also less day 1's level: whether anything builds up from rotation to rotation);
//           "days-dynamic" is the same run with the allocator's mmap threshold left to glibc's own
//           adjustment (the reference the program no longer runs with).
// Arguments: [runs] (default 3) [days] (default 3) [modes...] (default data service memory days
// days-dynamic). The program runs itself with "--child <mode>" per run.
#include "Heartbeat.h"
#include "Classlanguage.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"
#include "classMainWindow.h"

#include "RecordBenchWindow.h"

#include "Clock.h"
#include "DateTime.h"
#include "LargeBuffer.h"
#include "Prompts.h"

#include "datarecord.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

void addRow(TmdiSubWindow* w, double time, int i)
{
    static datarecord row;
    const int n = w->scope()->getSeriesCount();
    row.values.resize(std::size_t(n));
    row.time = time - w->timeBase();
    for (int s = 0; s < n; ++s)
        row.values[std::size_t(s)] = 20.0 + s + 0.001 * (i % 5000);
    w->scope()->updateChart(&row);
}

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / 1048576.0 : 0;
}

double heapMb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1048576.0;
}

// Bytes the allocator keeps free (not given back to the system).
double heapFreeMb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.fordblks) / 1048576.0;
}

// A recording day's surroundings: its clock, set to a fixed midnight, the prompter and the record folder.
struct BenchDay {
    const double start = platform::encodeDate(2026, 12, 12);
    std::shared_ptr<platform::SettableClock> clock = std::make_shared<platform::SettableClock>(start);
    platform::ScopedClock scoped{clock};
    platform::ScriptedPrompter prompts;
    QTemporaryDir dir;

    BenchDay() { platform::setPrompter(&prompts); }
};

int childSave(bool service)
{
    BenchDay run;
    int rc = 0;
    {
        TfrmMainWindow main(nullptr, QStringLiteral(CALDI_BIN_DIR "/"));
        showBenchMainWindow(main);
        TmdiSubWindow* w = startedRecordingWindow(main, service, run.dir.filePath(QStringLiteral("day")), 86400);
        if (!w) {
            std::fprintf(stderr, "no recording window (libraries missing in %s?)\n", CALDI_BIN_DIR);
            return 1;
        }
        // The day that is in the chart, then the live ticks (each one replotted), then the hour.
        const int dayRows = 86400 - 600 - 1;
        for (int i = 0; i < dayRows; ++i)
            addRow(w, run.start - (dayRows - i) / 86400.0, i);
        QCoreApplication::processEvents();
        for (int i = 0; i < 600; ++i) {
            run.clock->advanceSeconds(1);
            addRow(w, run.clock->now(), i);
            w->recordFiles().tick();
            QCoreApplication::processEvents();
        }
        // Live ticks go on while the save runs, as the acquisition timer would give them.
        QTimer live;
        int liveRows = 0;
        QObject::connect(&live, &QTimer::timeout, [&] {
            run.clock->advanceSeconds(1);
            addRow(w, run.clock->now(), ++liveRows);
            w->recordFiles().tick();
        });
        // The same live ticks for two seconds without a save: the UI thread's own longest block.
        Heartbeat beat;
        beat.start();
        live.start(100);
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        live.stop();
        const double liveBlockMs = beat.stop();

        run.clock->set(run.start + 3600.0 / 86400.0);
        addRow(w, run.clock->now(), 0);
        beat.start();
        QElapsedTimer whole;
        whole.start();
        w->recordFiles().tick();
        const double tickMs = double(whole.nsecsElapsed()) / 1e6;
        if (!w->recordFiles().saving()) {
            std::fprintf(stderr, "the hourly save did not start\n");
            return 1;
        }
        live.start(100);
        while (w->recordFiles().saving())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double wholeMs = double(whole.nsecsElapsed()) / 1e6;
        live.stop();
        const double blockMs = beat.stop();
        const QString file = run.dir.filePath(QStringLiteral("day_%1%2.csv").arg(w->tag()).arg(w->recordFiles().counter()));
        const bool ok = QFileInfo(file).size() > 0 && run.prompts.messages().isEmpty()
                        && (!service || QFileInfo::exists(run.dir.filePath(QStringLiteral("day_%1%2.zyk")
                                                                           .arg(w->tag())
                                                                           .arg(w->recordFiles().counter()))));
        std::printf("RESULT block_ms=%.2f live_block_ms=%.2f whole_ms=%.1f tick_ms=%.2f live_rows=%d file_mb=%.1f "
                    "ok=%d\n",
                    blockMs, liveBlockMs, wholeMs, tickMs, liveRows, QFileInfo(file).size() / 1048576.0, ok ? 1 : 0);
        rc = ok ? 0 : 1;
        w->recording().setConnected(false);
    }
    platform::setPrompter(nullptr);
    return rc;
}

int childMemory()
{
    BenchDay run;
    {
        TfrmMainWindow main(nullptr, QStringLiteral(CALDI_BIN_DIR "/"));
        showBenchMainWindow(main);
        TmdiSubWindow* w = startedRecordingWindow(main, false, run.dir.filePath(QStringLiteral("mem")), 86400);
        if (!w)
            return 1;
        // The whole day in one file: no rotation at its end.
        w->recordFiles().setMaxRecordSpan(2 * 86400);
        // The first hour settles the program's own allocations; growth counts from its save on.
        std::vector<double> rss, heap;
        int row = 0;
        for (int hour = 0; hour < 24; ++hour) {
            for (int i = 0; i < 3600; ++i) {
                run.clock->advanceSeconds(1);
                addRow(w, run.clock->now(), row++);
                w->recordFiles().tick();
                if (i % 600 == 0)
                    QCoreApplication::processEvents();
            }
            w->recordFiles().waitForSave();
            QCoreApplication::processEvents();
            rss.push_back(residentMb());
            heap.push_back(heapMb());
        }
        if (!run.prompts.messages().isEmpty() || w->recordFiles().counter() != 1)
            return 1;
        const double hours = double(rss.size() - 1);
        int largerRss = 0, largerHeap = 0;
        for (std::size_t h = 2; h < rss.size(); ++h) {
            // A hour counts as larger when it grew more than the one before by over 0.25 MB.
            largerRss += (rss[h] - rss[h - 1]) > (rss[h - 1] - rss[h - 2]) + 0.25;
            largerHeap += (heap[h] - heap[h - 1]) > (heap[h - 1] - heap[h - 2]) + 0.25;
        }
        // Hour by hour: the chart's points come in 2 MB slabs, so a single hour shows 0 or 2 MB.
        std::printf("hourly resident growth, MB:");
        for (std::size_t h = 1; h < rss.size(); ++h)
            std::printf(" %.1f", rss[h] - rss[h - 1]);
        std::printf("\n");
        // Growth over the first and the last 12 hours: a save that costs more as the day fills shows here.
        const double firstHalf = (rss[12] - rss[0]) / 12.0, secondHalf = (rss[23] - rss[12]) / 11.0;
        std::printf("RESULT rss_mb_per_h=%.3f heap_mb_per_h=%.3f rss_first12=%.3f rss_last11=%.3f "
                    "larger_rss_hours=%d larger_heap_hours=%d rss_end_mb=%.1f\n",
                    (rss.back() - rss.front()) / hours, (heap.back() - heap.front()) / hours, firstHalf, secondHalf,
                    largerRss, largerHeap, rss.back());
        w->recording().setConnected(false);
    }
    platform::setPrompter(nullptr);
    return 0;
}

// Days of recording with the hourly saves and the rotation at each day's end (the chart is cleared and
// the next file begins). Per day: the resident growth per hour over its first 23 hours (the last hour's
// save is the rotation, which clears the chart), and the resident level after its rotation, as it is
// and less the level before the first row. Day 1 also from its first hourly save on, as the memory run
// counts: the first hour holds the program's own one-off allocations (the first save's threads).
int childDays(int days)
{
    BenchDay run;
    {
        TfrmMainWindow main(nullptr, QStringLiteral(CALDI_BIN_DIR "/"));
        showBenchMainWindow(main);
        TmdiSubWindow* w = startedRecordingWindow(main, false, run.dir.filePath(QStringLiteral("days")), 86400);
        if (!w)
            return 1;
        QCoreApplication::processEvents();
        const double startLevel = residentMb();
        const double startHeap = heapMb(), startFree = heapFreeMb();
        double dayStart = startLevel;
        double firstRotation = startLevel;  // the level after day 1's rotation, once it came
        int row = 0;
        std::printf("RESULT start_mb=%.1f\n", startLevel);
        for (int day = 0; day < days; ++day) {
            double beforeRotation = 0;
            double firstSave = 0;
            for (int hour = 0; hour < 24; ++hour) {
                for (int i = 0; i < 3600; ++i) {
                    run.clock->advanceSeconds(1);
                    addRow(w, run.clock->now(), row++);
                    w->recordFiles().tick();
                    if (i % 600 == 0)
                        QCoreApplication::processEvents();
                }
                w->recordFiles().waitForSave();
                QCoreApplication::processEvents();
                if (day == 0 && hour == 0)
                    firstSave = residentMb();
                if (hour == 22)
                    beforeRotation = residentMb();
            }
            if (w->recordFiles().counter() != day + 2) {
                std::fprintf(stderr, "day %d did not rotate (file %d)\n", day + 1, w->recordFiles().counter());
                return 1;
            }
            const double after = residentMb();
            std::printf("RESULT day%d_mb_per_h=%.3f day%d_after_rotation_mb=%.1f day%d_level_mb=%.1f "
                        "day%d_heap_mb=%.2f day%d_free_mb=%.2f\n",
                        day + 1, (beforeRotation - dayStart) / 23.0, day + 1, after - startLevel, day + 1, after,
                        day + 1, heapMb() - startHeap, day + 1, heapFreeMb() - startFree);
            if (day == 0) {
                std::printf("RESULT first_hour_mb=%.2f day1_settled_mb_per_h=%.3f\n", firstSave - startLevel,
                            (beforeRotation - firstSave) / 22.0);
                firstRotation = after;
            } else {
                std::printf("RESULT day%d_since_day1_mb=%.2f\n", day + 1, after - firstRotation);
            }
            dayStart = after;
        }
        if (!run.prompts.messages().isEmpty())
            return 1;
        w->recording().setConnected(false);
    }
    platform::setPrompter(nullptr);
    return 0;
}

std::map<QString, double> parseResult(const QByteArray& out)
{
    std::map<QString, double> values;
    for (const QByteArray& line : out.split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        for (const QByteArray& field : line.mid(7).split(' ')) {
            const qsizetype eq = field.indexOf('=');
            if (eq > 0)
                values[QString::fromLatin1(field.left(eq))] = field.mid(eq + 1).toDouble();
        }
    }
    return values;
}

void printFigure(const char* what, std::vector<double> v, const char* unit, const char* goal)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return;
    std::printf("  %-44s min %8.2f  median %8.2f  max %8.2f %s   (goal %s)\n", what, v.front(), v[v.size() / 2],
                v.back(), unit, goal);
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 2 && QByteArray(argv[1]) == "--child") {
        const QByteArray mode = argv[2];
        // As the program's main does; the reference run leaves glibc's adjustment on.
        if (mode != "days-dynamic")
            platform::keepLargeBlocksMapped();
        QApplication app(argc, argv);
        if (mode == "memory")
            return childMemory();
        if (mode.startsWith("days"))
            return childDays(argc > 3 ? std::max(1, QByteArray(argv[3]).toInt()) : 3);
        return childSave(mode == "service");
    }
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 3;
    const int days = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 3;
    QStringList modes;
    for (int a = 3; a < argc; ++a)
        modes << QString::fromLocal8Bit(argv[a]);
    if (modes.isEmpty())
        modes = {QStringLiteral("data"), QStringLiteral("service"), QStringLiteral("memory"), QStringLiteral("days"),
                 QStringLiteral("days-dynamic")};
    for (const QString& modeName : modes) {
        const QByteArray modeBytes = modeName.toLatin1();
        const char* mode = modeBytes.constData();
        std::map<QString, std::vector<double>> figures;
        int failed = 0;
        for (int run = 0; run < runs; ++run) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child"), modeName, QString::number(days)});
            if (!child.waitForFinished(-1) || child.exitCode() != 0) {
                ++failed;
                continue;
            }
            for (const auto& [key, value] : parseResult(child.readAllStandardOutput()))
                figures[key].push_back(value);
        }
        std::printf("%s (%d runs, each a fresh program%s):\n", mode, runs,
                    failed ? qPrintable(QStringLiteral(", %1 FAILED").arg(failed)) : "");
        if (modeName.startsWith(QLatin1String("days"))) {
            const bool fixed = modeName == QLatin1String("days");
            printFigure("resident before the first row", figures["start_mb"], "MB", "-");
            printFigure("first hour, one-off allocations included", figures["first_hour_mb"], "MB", "-");
            printFigure("day 1 from its first save, per channel-hour", figures["day1_settled_mb_per_h"], "MB",
                        fixed ? "<= 0.75 MB; before: 0.74" : "reference");
            for (int d = 1; d <= days; ++d) {
                const auto figure = [&](const char* what, const char* key, const char* goal) {
                    const QByteArray label = QStringLiteral("day %1: %2").arg(d).arg(QLatin1String(what)).toLatin1();
                    printFigure(label.constData(), figures[QStringLiteral("day%1_%2").arg(d).arg(QLatin1String(key))],
                                "MB", fixed ? goal : "reference");
                };
                figure("resident growth per channel-hour", "mb_per_h",
                       d == 1 ? "<= 0.75 MB; before: 0.72 (first hour's one-off included)"
                              : "<= 0.75 MB; before: 0.65-0.72");
                figure("resident after rotation", "level_mb", "the start level");
                figure("  the same, less start", "after_rotation_mb",
                       "about 0 (the first save's one-offs); before: 1.2-1.6 MB");
                if (d > 1)
                    figure("  the same, less day 1's", "since_day1_mb", "0: nothing builds up");
                figure("  heap in use then, less start", "heap_mb", "about 0");
                figure("  heap kept free then, less start", "free_mb", "-");
            }
        } else if (QByteArray(mode) == "memory") {
            printFigure("resident growth per channel-hour", figures["rss_mb_per_h"], "MB", "<= 1.5 MB");
            printFigure("heap-in-use growth per channel-hour", figures["heap_mb_per_h"], "MB", "<= 1.5 MB");
            printFigure("resident growth/h, hours 0-12", figures["rss_first12"], "MB", "no more than later");
            printFigure("resident growth/h, hours 12-23", figures["rss_last11"], "MB", "no more than earlier");
            printFigure("hours larger than the one before", figures["larger_rss_hours"], "(rss)", "0");
            printFigure("hours larger than the one before", figures["larger_heap_hours"], "(heap)", "0");
        } else {
            printFigure("longest UI-thread block", figures["block_ms"], "ms", "<= 50 ms");
            printFigure("  the same, live ticks, no save", figures["live_block_ms"], "ms", "reference");
            printFigure("save, tick to result", figures["whole_ms"], "ms", "<= 500 ms");
            printFigure("the tick that takes the snapshot", figures["tick_ms"], "ms", "a few ms");
            printFigure("file", figures["file_mb"], "MB", "-");
        }
    }
    return 0;
}
