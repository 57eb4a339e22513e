// Ten data-recording windows of the real main window, tiled and shown (offscreen unless a platform is
// given), each recording its own simulated device on 127.0.0.1 once a second: the program's CPU time per
// second of run (all ten windows, their channels, threads and links) and its resident-memory growth per
// channel-hour.
//
//   bench_window [--seconds N] [--windows N] [--listing]
//
// Default: a 10 s smoke run; the figures that count come from --seconds 60 or more.

#include "RecordRoad.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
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
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of the measured run."),
                                           QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption windowsOption(QStringLiteral("windows"), QStringLiteral("Recording windows."),
                                           QStringLiteral("n"), QStringLiteral("10"));
    const QCommandLineOption listingOption(QStringLiteral("listing"),
                                           QStringLiteral("Devices that list their variables (default: fixed value groups)."));
    parser.addOptions({secondsOption, windowsOption, listingOption});
    parser.addHelpOption();
    parser.process(app);
    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    const int windows = std::clamp(parser.value(windowsOption).toInt(), 1, 10);

    windowtest::Program program;
    std::vector<std::unique_ptr<recordroad::Road>> roads;
    for (int i = 0; i < windows; ++i) {
        recordroad::Options o;
        o.manualTicks = false;
        o.recordRate = QStringLiteral("1");
        o.limitMs = 60000;
        if (!parser.isSet(listingOption))
            o.simArguments = {QStringLiteral("--no-listing")};
        roads.push_back(std::make_unique<recordroad::Road>(program, o));
        if (!roads.back()->openWindow() || !roads.back()->pressStart()) {
            std::fprintf(stderr, "bench_window: window %d did not start\n", i + 1);
            return 1;
        }
    }
    for (auto& road : roads) {
        if (!road->confirmIdentification()) {
            std::fprintf(stderr, "bench_window: an identification did not ask for its OK\n");
            return 1;
        }
    }
    int series = 0;
    for (auto& road : roads) {
        if (!road->waitIdentified()) {
            std::fprintf(stderr, "bench_window: window %d was not identified\n", road->slot);
            return 1;
        }
        series += road->window->scope ? road->window->scope->getSeriesCount() : 0;
    }
    program.main->mdiArea->tileSubWindows();

    // Settle for a few ticks, then measure.
    // The program's own event loop, as in a real run (no polling wait of a test).
    const auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(3000);
    const double cpu0 = cpuSeconds();
    const double rss0 = residentMb();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double cpu = cpuSeconds() - cpu0;
    const double rss = residentMb() - rss0;

    int rows = 0;
    for (auto& road : roads)
        rows += road->window->scope ? road->window->scope->getValueCount() : 0;
    std::printf("windows %d, series %d in all (%.1f per window), run %.1f s, chart rows %d\n", windows, series,
                double(series) / windows, elapsed, rows);
    std::printf("CPU: %.2f %% of one core for all windows (%.3f s per s of run)\n", 100.0 * cpu / elapsed, cpu / elapsed);
    std::printf("resident memory: %+.2f MB over the run, %+.2f MB per channel-hour\n", rss,
                rss / windows / (elapsed / 3600.0));
    return 0;
}
