// Ten data-recording windows of the real main window, each recording its own simulated device on
// 127.0.0.1 once a second, across a sleep of the computer (3 days by default: the test clock jumps
// ahead, the recordings' own timers do not). Each run is a fresh program; per run:
//  - the longest time the user-interface thread was held from the wake until every window records
//    values again and ten seconds more (a 1 ms heartbeat timer's largest gap);
//  - the holes each window told (its event report's lines of a hole): one each, the sleep's;
//  - the time from the wake until the last window had a row with values again;
//  - the time from the wake until every window's hole was written (its line told);
//  - the rows due from a period after the wake until their window's hole was written that hold no value
//    (each tick due meanwhile asked the device, so none should);
//  - the program's peak memory (VmHWM);
// and, for reference, the longest block in ten seconds of ticks before the sleep (the same windows
// drawn and ticking as usual).
//
//   bench_long_hole [--runs N] [--windows N] [--days D]
//
// The simulated devices run detached (no pipe in the event loop), as in the real program.

#include "Heartbeat.h"
#include "RecordRoad.h"
#include "WindowTestSupport.h"

#include "ChannelRecording.h"
#include "RecordingSession.h"

#include "Clock.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The program's own event loop until done() or the limit (real milliseconds); whether done.
bool runUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer real;
    real.start();
    while (!done() && real.elapsed() < limitMs) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

bool isHoleLine(const QString& line)
{
    for (int id : {CLanguage::textNoValuesRead, CLanguage::textNoValuesReadHeld}) {
        const QString start = CLanguage::getTextForLanguage(CLanguage::English, id).section(QLatin1Char('%'), 0, 0);
        if (line.contains(start))
            return true;
    }
    return false;
}

// The process's peak resident memory so far, in MB (0 where the system does not say).
double peakMb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = "VmHWM:";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0;
    }
    return 0.0;
}

// What one window did after the wake.
struct Watched {
    int holes = 0;
    int valueRows = 0;       // rows with a value, after the wake
    qint64 backMs = -1;      // real ms from the wake to its first such row
    qint64 writtenMs = -1;   // real ms from the wake to its hole's line (the hole written)
    int emptyAfterWake = 0;  // rows due a period or more after the wake, before that line, without a value
};

int child(int windows, int days)
{
    auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
    platform::ScopedClock scoped(clock);
    // What the windows' signals fill outlives the windows.
    std::vector<Watched> watched(static_cast<std::size_t>(windows));
    bool awake = false;
    QElapsedTimer sinceWake;
    // The wake on the clock (days): a row due from a period after it was asked for by its tick.
    double askedFrom = 0;
    std::vector<int> rowsBefore(static_cast<std::size_t>(windows), 0);
    windowtest::Program program;
    std::vector<std::unique_ptr<recordroad::Road>> roads;
    for (int i = 0; i < windows; ++i) {
        recordroad::Options o;
        o.manualTicks = false;
        o.recordRate = QStringLiteral("1");
        o.limitMs = 60000;
        o.watchedDevice = false;
        o.simArguments = {QStringLiteral("--no-listing")};
        roads.push_back(std::make_unique<recordroad::Road>(program, o));
        if (!roads.back()->openWindow() || !roads.back()->pressStart()) {
            std::fprintf(stderr, "bench_long_hole: window %d did not start\n", i + 1);
            return 1;
        }
    }
    // Each confirmation presses the first identification window that waits for its OK.
    for (auto& road : roads) {
        if (!road->confirmIdentification()) {
            std::fprintf(stderr, "bench_long_hole: an identification did not ask for its OK\n");
            return 1;
        }
    }
    for (auto& road : roads) {
        if (!road->waitIdentified()) {
            std::fprintf(stderr, "bench_long_hole: window %d was not identified\n", road->slot);
            return 1;
        }
    }
    for (std::size_t i = 0; i < roads.size(); ++i) {
        TmdiSubWindow* w = roads[i]->window;
        ChannelRecording* recording = &w->channelRecording();
        QObject::connect(recording, &ChannelRecording::rowRecorded,
                         [&, i, recording](double time, const std::vector<double>& values) {
                             const bool value = std::any_of(values.begin(), values.end(),
                                                            [](double v) { return !std::isnan(v); });
                             if (!awake) {
                                 rowsBefore[i] += value ? 1 : 0;
                                 return;
                             }
                             if (!value && watched[i].writtenMs < 0 && time + recording->timeBase() >= askedFrom)
                                 ++watched[i].emptyAfterWake;
                             if (value && watched[i].valueRows++ == 0)
                                 watched[i].backMs = sinceWake.elapsed();
                         });
        QObject::connect(&w->recording(), &RecordingSession::eventLine, [&, i](const QString& line) {
            if (awake && isHoleLine(line)) {
                ++watched[i].holes;
                if (watched[i].writtenMs < 0)
                    watched[i].writtenMs = sinceWake.elapsed();
            }
        });
    }
    if (!runUntil([&] { return std::all_of(rowsBefore.begin(), rowsBefore.end(), [](int n) { return n >= 3; }); },
                  60000)) {
        std::fprintf(stderr, "bench_long_hole: no rows before the sleep\n");
        return 1;
    }

    Heartbeat heartbeat;
    heartbeat.start();
    runUntil([] { return false; }, 10000);
    const double beforeMs = heartbeat.stop();

    heartbeat.start();
    awake = true;
    sinceWake.start();
    clock->advanceMs(qint64(days) * 86400000);
    askedFrom = clock->now() + 1.0 / 86400.0;
    const auto allBack = [&] {
        return std::all_of(watched.begin(), watched.end(), [](const Watched& w) { return w.valueRows >= 3; });
    };
    if (!runUntil(allBack, 600000)) {
        std::fprintf(stderr, "bench_long_hole: not every window recorded values again\n");
        return 1;
    }
    // A second hole would come soon after the first: the windows run on a while.
    runUntil([] { return false; }, 10000);
    const double blockMs = heartbeat.stop();
    int holesMin = 1 << 30;
    int holesMax = 0;
    qint64 backMs = 0;
    qint64 writtenMs = 0;
    int emptyAfterWake = 0;
    for (const Watched& w : watched) {
        holesMin = std::min(holesMin, w.holes);
        holesMax = std::max(holesMax, w.holes);
        backMs = std::max(backMs, w.backMs);
        writtenMs = w.writtenMs < 0 || writtenMs < 0 ? -1 : std::max(writtenMs, w.writtenMs);
        emptyAfterWake += w.emptyAfterWake;
    }
    std::printf("block_ms %.1f\n", blockMs);
    std::printf("before_ms %.1f\n", beforeMs);
    std::printf("holes_min %d\n", holesMin);
    std::printf("holes_max %d\n", holesMax);
    std::printf("back_ms %lld\n", backMs);
    if (writtenMs >= 0)
        std::printf("written_ms %lld\n", writtenMs);
    std::printf("empty_after_wake %d\n", emptyAfterWake);
    std::printf("peak_mb %.1f\n", peakMb());
    std::fflush(stdout);
    return 0;
}

void print(const char* label, std::vector<double> v, const char* unit, const char* goal)
{
    if (v.empty()) {
        std::printf("  %-52s no figure\n", label);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("  %-52s %9.1f / %9.1f / %9.1f %s  (goal %s)\n", label, v.front(), v[v.size() / 2], v.back(), unit, goal);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CALDIMOREX_NO_DIALOGS", "1");
    QTemporaryDir temp;
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    QApplication app(argc, argv);

    QCommandLineParser parser;
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs, each a fresh program."),
                                        QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption windowsOption(QStringLiteral("windows"), QStringLiteral("Recording windows."),
                                           QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption daysOption(QStringLiteral("days"), QStringLiteral("Length of the sleep."),
                                        QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption childOption(QStringLiteral("child"), QStringLiteral("One run (internal)."));
    parser.addOptions({runsOption, windowsOption, daysOption, childOption});
    parser.addHelpOption();
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const int windows = std::clamp(parser.value(windowsOption).toInt(), 1, 10);
    const int days = std::max(1, parser.value(daysOption).toInt());
    if (parser.isSet(childOption))
        return child(windows, days);

    std::map<QString, std::vector<double>> figures;
    int failed = 0;
    for (int r = 0; r < runs; ++r) {
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--child"), QStringLiteral("--windows"), QString::number(windows),
                   QStringLiteral("--days"), QString::number(days)});
        if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
            ++failed;
            continue;
        }
        for (const QByteArray& line : run.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split(' ');
            bool ok = false;
            const double v = parts.size() == 2 ? parts[1].toDouble(&ok) : 0.0;
            if (ok)
                figures[QString::fromLatin1(parts[0])].push_back(v);
        }
    }
    std::printf("%d windows at rate 1 s across a sleep of %d days, %d runs (each a fresh program)%s; "
                "min / median / max:\n",
                windows, days, runs, failed ? qPrintable(QStringLiteral(", %1 FAILED").arg(failed)) : "");
    print("longest user-interface block, wake to all back + 10 s", figures["block_ms"], "ms", "< 50 ms");
    print("  the same, 10 s of ticks before the sleep", figures["before_ms"], "ms", "reference");
    print("holes told by a window, fewest", figures["holes_min"], "", "1");
    print("holes told by a window, most", figures["holes_max"], "", "1");
    print("wake to the last window's first row with values", figures["back_ms"], "ms", "-");
    print("wake to every window's hole written", figures["written_ms"], "ms", "-");
    print("rows due after the wake without a value, all windows", figures["empty_after_wake"], "", "0");
    print("peak memory (VmHWM)", figures["peak_mb"], "MB", "<= 462 MB");
    return failed ? 1 : 0;
}
