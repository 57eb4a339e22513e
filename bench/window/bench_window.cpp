// Ten data-recording windows of the real main window, tiled and shown (offscreen unless a platform is
// given), each recording its own simulated device on 127.0.0.1 once a second: the program's CPU time per
// second of run (all ten windows, their channels, threads and links) and its resident-memory growth per
// channel-hour.
//
//   bench_window [--seconds N] [--runs N] [--windows N] [--listing] [--no-prefill] [--shot file.png]
//                [--xserver-pid PID] [--arrange tiled,horizontal,vertical,cascaded,maximised | all]
//                [--watched-devices]
//
// Steady state: each chart's 30-minute window is filled first (1,800 rows before the live ones), so a
// tick costs what it costs after half an hour. Then N measured runs of --seconds each (default 3 x 20 s),
// min / median / max printed beside the goal. Run it on a real X server (QT_QPA_PLATFORM=xcb, e.g. under
// Xvfb) for the figure that counts; the X server's own CPU is not in it (given its process id, it is
// printed apart). The user-interface thread's own share is printed under the program's, and beside it
// each thread name's share over all runs (numbered threads of one kind together, the user-interface
// thread apart), how often the user-interface thread was woken per second and how often the main
// window was painted and sent to the screen (ten windows that tick together: once). The main
// window's size is printed before and after tiling. Where the kernel runs a memory-access monitor
// (kdamond), its CPU is printed apart: some virtual machines run one over all their memory, and the
// figures then read higher and spread wider. Each arrangement given (tiled by default) is made
// as the window menu makes it, and measured in turn. The simulated devices run detached, so the
// user-interface thread watches none of their pipes (the real program has none); --watched-devices
// starts them as child processes with pipes, as the tests do.

#include "RecordRoad.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QScreen>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QAction>
#include <QTemporaryDir>
#include <QTimer>

#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <utility>

#include <algorithm>
#include <cctype>
#include <map>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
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

// CPU seconds of the calling thread (the user-interface thread here).
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// User and system CPU seconds from a /proc stat line; close is the position of the ')' that ends the name.
double statCpuSeconds(const std::string& line, size_t close)
{
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stod(field);
        if (i == 15)
            stime = std::stod(field);
    }
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The name and CPU seconds in a /proc stat file; false when it cannot be read.
bool readStat(const std::string& path, std::string& name, double& cpu)
{
    std::ifstream stat(path);
    std::string line;
    std::getline(stat, line);
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > line.size())
        return false;
    name = line.substr(open + 1, close - open - 1);
    cpu = statCpuSeconds(line, close);
    return true;
}

// CPU seconds of another process (the X server), 0 when unknown.
double processCpuSeconds(long pid)
{
    std::string name;
    double cpu = 0.0;
    return pid > 0 && readStat("/proc/" + std::to_string(pid) + "/stat", name, cpu) ? cpu : 0.0;
}

// Each entry of a /proc folder (the processes, or one process's threads): its id, name and CPU seconds.
template <typename Visit>
void forEachStat(const std::string& folder, Visit visit)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* e = readdir(dir)) {
        std::string name;
        double cpu = 0.0;
        if (std::isdigit(static_cast<unsigned char>(e->d_name[0]))
            && readStat(folder + "/" + e->d_name + "/stat", name, cpu))
            visit(std::atoi(e->d_name), std::move(name), cpu);
    }
    closedir(dir);
}

// The kernel's memory-access monitors (DAMON's kdamond threads), found once in one walk of /proc: a
// walk inside a run would be counted as the program's own work.
std::vector<long> memoryMonitorPids()
{
    std::vector<long> pids;
    forEachStat("/proc", [&](int id, const std::string& name, double) {
        if (name.rfind("kdamond", 0) == 0)
            pids.push_back(id);
    });
    return pids;
}

// CPU seconds of those monitors together, 0 without any.
double memoryMonitorCpuSeconds(const std::vector<long>& pids)
{
    double seconds = 0.0;
    for (const long pid : pids)
        seconds += processCpuSeconds(pid);
    return seconds;
}

// CPU seconds per thread name of this process (threads of one name summed), from /proc/self/task.
std::map<std::string, double> threadNameSeconds()
{
    std::map<std::string, double> byName;
    forEachStat("/proc/self/task", [&](int id, std::string name, double cpu) {
        if (id == int(getpid()))
            name = "user-interface";
        // Numbered threads of one kind count together.
        while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == ' '))
            name.pop_back();
        byName[name] += cpu;
    });
    return byName;
}

// Times the user-interface thread went to sleep and was woken (its voluntary context switches).
long uiThreadWakeUps()
{
    std::ifstream status("/proc/self/task/" + std::to_string(getpid()) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::atol(line.c_str() + line.find(':') + 1);
    return 0;
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

void printSpread(const char* label, std::vector<double> v, const char* unit, const char* goal)
{
    std::sort(v.begin(), v.end());
    std::printf("%s: %.2f / %.2f / %.2f %s (min / median / max; goal %s)\n", label, v.front(), v[v.size() / 2],
                v.back(), unit, goal);
}

// The main window's paints, each sent to the screen (an update request: asked for at once by a
// repaint, or posted by updates and served together).
class ScreenUpdates : public QObject {
public:
    long count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::UpdateRequest;
        return false;
    }
};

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
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Measured runs."), QStringLiteral("n"),
                                        QStringLiteral("3"));
    const QCommandLineOption noPrefillOption(QStringLiteral("no-prefill"),
                                             QStringLiteral("Start with empty charts (the first minutes only)."));
    const QCommandLineOption shotOption(QStringLiteral("shot"), QStringLiteral("Screenshot of the tiled windows."),
                                        QStringLiteral("file"));
    const QCommandLineOption xPidOption(QStringLiteral("xserver-pid"), QStringLiteral("X server process, counted apart."),
                                        QStringLiteral("pid"));
    const QCommandLineOption arrangeOption(
        QStringLiteral("arrange"),
        QStringLiteral("Arrangements measured in turn: tiled, horizontal, vertical, cascaded, maximised, or all."),
        QStringLiteral("list"), QStringLiteral("tiled"));
    const QCommandLineOption watchedOption(QStringLiteral("watched-devices"),
                                           QStringLiteral("Simulated devices with pipes watched by the event loop."));
    parser.addOptions({secondsOption, windowsOption, listingOption, runsOption, noPrefillOption, shotOption, xPidOption,
                       arrangeOption, watchedOption});
    parser.addHelpOption();
    parser.process(app);
    const int seconds = std::max(1, parser.isSet(secondsOption) ? parser.value(secondsOption).toInt() : 20);
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const int windows = std::clamp(parser.value(windowsOption).toInt(), 1, 10);
    QStringList arrangements = parser.value(arrangeOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (arrangements == QStringList{QStringLiteral("all")})
        arrangements = {QStringLiteral("tiled"), QStringLiteral("horizontal"), QStringLiteral("vertical"),
                        QStringLiteral("cascaded"), QStringLiteral("maximised")};
    for (const QString& a : arrangements)
        if (!QStringList{"tiled", "horizontal", "vertical", "cascaded", "maximised"}.contains(a)) {
            std::fprintf(stderr, "bench_window: unknown arrangement %s\n", qPrintable(a));
            return 2;
        }

    windowtest::Program program;
    std::vector<std::unique_ptr<recordroad::Road>> roads;
    for (int i = 0; i < windows; ++i) {
        recordroad::Options o;
        o.manualTicks = false;
        o.recordRate = QStringLiteral("1");
        o.limitMs = 60000;
        o.watchedDevice = parser.isSet(watchedOption);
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
        series += road->window->scope() ? road->window->scope()->getSeriesCount() : 0;
    }
    // Steady state: the 30-minute window full. The live rows so far give way to 1,800 rows of the half
    // hour before them; live rows go on after them.
    if (!parser.isSet(noPrefillOption)) {
        for (auto& road : roads) {
            ScopeInterface* scope = road->window->scope();
            if (!scope)
                continue;
            const int n = scope->getSeriesCount();
            const double end = scope->getGraphEnd();
            scope->clearSeries();
            datarecord row;
            row.values.resize(size_t(n));
            for (int k = 0; k < 1800; ++k) {
                row.time = end - (1800 - k) / 86400.0;
                for (int i = 0; i < n; ++i)
                    row.values[size_t(i)] = 20.0 + 5.0 * std::sin(k * 0.003 + i) + 0.01 * (k % 7);
                scope->updateChart(&row);
            }
        }
    }

    int rows0 = 0;
    for (auto& road : roads)
        rows0 += road->window->scope() ? road->window->scope()->getValueCount() : 0;
    std::printf("windows %d on %s, series %d in all (%.1f per window), %d runs of %d s, chart rows %d at the start%s\n",
                windows, qPrintable(QGuiApplication::platformName()), series, double(series) / windows, runs, seconds,
                rows0, parser.isSet(noPrefillOption) ? "" : " (30-minute window pre-filled)");
    std::printf("simulated devices %s\n", parser.isSet(watchedOption) ? "with pipes watched by the event loop"
                                                                       : "detached (no pipe in the event loop)");
    std::printf("load average at the start: %s\n", loadAverage().c_str());

    // The program's own event loop, as in a real run (no polling wait of a test).
    const auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    auto* area = windowtest::part<QMdiArea>(*program.main, "mdiArea");
    // The window menu's commands, found by their English captions.
    const auto command = [&](int textId) {
        for (QAction* a : program.main->findChildren<QAction*>())
            if (a->text() == program.text(textId))
                return a;
        std::fprintf(stderr, "bench_window: no window command %d\n", textId);
        std::exit(1);
    };
    const long xPid = parser.value(xPidOption).toLong();
    for (const QString& arrangement : arrangements) {
        const QSize before = program.main->size();
        for (QMdiSubWindow* w : area->subWindowList())
            w->showNormal();
        if (arrangement == QLatin1String("tiled"))
            area->tileSubWindows();
        else if (arrangement == QLatin1String("horizontal"))
            command(22)->trigger();
        else if (arrangement == QLatin1String("vertical"))
            command(23)->trigger();
        else if (arrangement == QLatin1String("cascaded"))
            command(21)->trigger();
        else if (QMdiSubWindow* top = area->subWindowList().isEmpty() ? nullptr : area->subWindowList().last())
            top->showMaximized();
        QCoreApplication::processEvents();
        const QSize after = program.main->size();
        const QSize tile = roads.front()->window->size();
        runFor(3000);
        if (parser.isSet(shotOption)) {
            QPixmap shot;
            if (QScreen* screen = QGuiApplication::primaryScreen(); screen && QGuiApplication::platformName() == "xcb")
                shot = screen->grabWindow(0);
            if (shot.isNull())
                shot = program.main->grab();
            QString name = parser.value(shotOption);
            if (arrangements.size() > 1)
                name.insert(name.lastIndexOf(QLatin1Char('.')) < 0 ? name.size() : name.lastIndexOf(QLatin1Char('.')),
                            QLatin1Char('-') + arrangement);
            shot.save(name);
        }
        std::vector<double> load;
        std::vector<double> uiLoad;
        std::vector<double> xLoad;
        std::vector<double> monitorLoad;
        double rssGrowth = 0.0;
        double measured = 0.0;
        const auto threads0 = threadNameSeconds();
        const long wakeUps0 = uiThreadWakeUps();
        ScreenUpdates screenUpdates;
        program.main->installEventFilter(&screenUpdates);
        const std::vector<long> monitors = memoryMonitorPids();
        for (int r = 0; r < runs; ++r) {
            const double monitor0 = memoryMonitorCpuSeconds(monitors);
            const double cpu0 = cpuSeconds();
            const double ui0 = threadCpuSeconds();
            const double x0 = processCpuSeconds(xPid);
            const double rss0 = residentMb();
            QElapsedTimer wall;
            wall.start();
            runFor(seconds * 1000);
            const double elapsed = double(wall.elapsed()) / 1000.0;
            load.push_back(100.0 * (cpuSeconds() - cpu0) / elapsed);
            uiLoad.push_back(100.0 * (threadCpuSeconds() - ui0) / elapsed);
            if (xPid > 0)
                xLoad.push_back(100.0 * (processCpuSeconds(xPid) - x0) / elapsed);
            monitorLoad.push_back(100.0 * (memoryMonitorCpuSeconds(monitors) - monitor0) / elapsed);
            rssGrowth += residentMb() - rss0;
            measured += elapsed;
        }
        std::printf("\n%s: main window %d x %d before, %d x %d after (goal: unchanged); a window %d x %d\n",
                    qPrintable(arrangement), before.width(), before.height(), after.width(), after.height(),
                    tile.width(), tile.height());
        const auto threads1 = threadNameSeconds();
        std::printf("  per thread name over all runs (%% of one core):");
        for (const auto& [name, secs] : threads1) {
            const auto before = threads0.find(name);
            const double share = 100.0 * (secs - (before == threads0.end() ? 0.0 : before->second)) / measured;
            if (share >= 0.01)
                std::printf(" %s %.2f;", name.c_str(), share);
        }
        program.main->removeEventFilter(&screenUpdates);
        std::printf("\n  user-interface thread woken %.1f times a second; the main window painted and sent to the "
                    "screen %.1f times a second\n",
                    double(uiThreadWakeUps() - wakeUps0) / measured, double(screenUpdates.count) / measured);
        printSpread("CPU of the program, all windows", load, "% of one core", "<= 1.5 %");
        printSpread("  of it the user-interface thread", uiLoad, "% of one core", "part of the above");
        if (!xLoad.empty())
            printSpread("CPU of the X server, apart", xLoad, "% of one core", "not counted");
        // A memory monitor that samples the pages of the whole machine makes every figure above read
        // higher and spread wider on some virtual machines: where one runs, it is named.
        if (std::any_of(monitorLoad.begin(), monitorLoad.end(), [](double v) { return v > 0.0; }))
            printSpread("the kernel's memory monitor (kdamond) beside it", monitorLoad, "% of one core", "not counted");
        std::printf("resident memory: %+.2f MB over the runs, %+.2f MB per channel-hour\n", rssGrowth,
                    rssGrowth / windows / (measured / 3600.0));
        std::fflush(stdout);
    }
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    return 0;
}
