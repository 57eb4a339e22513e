// Ten channels polling ten simulated devices on 127.0.0.1 at a 1 s cycle: CPU time of this process
// (channels, their threads and the links) per second of run, and answers handled per second, beside an
// idle run of the same channels with no cycle armed; how often a polling thread wakes per second, idle and
// polling (its context switches, from /proc), the user-interface thread's and the other threads' wake-ups
// and processor time while polling (schedstat), and how often the whole process wakes per answer; and how
// long one polling cycle of a six-request list (a
// device without listing: G, S1, S2, S3, P, C) takes from the tick that arms it to its end.
// Each figure is given as min / median / max over --runs runs, with its goal beside it.
//
//   bench_channel [--seconds N] [--channels N] [--groups G,S1,Y] [--runs N] [--cycles N]

#include <Classtransceiver.h>
#include <QuietChannelOwner.h>
#include <classChannelInterface.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Says the channel's messages; keeps nothing else.
class BenchOwner : public QuietChannelOwner {
public:
    using QuietChannelOwner::QuietChannelOwner;
    void showMessage(const QString& caption, const QString& text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
};

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void serve(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Context switches and processor time (ns, from schedstat) of a group of this process's threads, and how
// many threads that is.
struct ThreadGroup {
    long switches = 0;
    long preempted = 0; // of the switches, those where the thread was still runnable (not its own wait)
    double cpuNs = 0;
    int threads = 0;
};

enum class Group { Polling, Ui, Others, All };

ThreadGroup threadGroup(Group group)
{
    ThreadGroup g;
    const QString uiThread = QString::number(::getpid());
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const bool polling = comm.readAll().trimmed() == "Transceiver";
        const bool ui = id == uiThread;
        const bool member = group == Group::All || (group == Group::Polling && polling)
            || (group == Group::Ui && ui) || (group == Group::Others && !polling && !ui);
        if (!member)
            continue;
        QFile status(tasks.filePath(id + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        ++g.threads;
        for (const QByteArray& line : status.readAll().split('\n')) {
            const bool preempted = line.startsWith("nonvoluntary_ctxt_switches:");
            if (preempted || line.startsWith("voluntary_ctxt_switches:")) {
                const long count = line.mid(line.indexOf(':') + 1).trimmed().toLong();
                g.switches += count;
                if (preempted)
                    g.preempted += count;
            }
        }
        QFile schedstat(tasks.filePath(id + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            g.cpuNs += schedstat.readAll().split(' ').value(0).toDouble();
    }
    return g;
}

// Context switches of the polling threads (named "Transceiver") so far, and how many threads that is; with
// allThreads, those of every thread of this process.
std::pair<long, int> pollingThreadSwitches(bool allThreads = false)
{
    const ThreadGroup g = threadGroup(allThreads ? Group::All : Group::Polling);
    return {g.switches, g.threads};
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {};
    return {v.front(), v[v.size() / 2], v.back()};
}

struct Totals {
    long answers = 0;
    long unanswered = 0;
};

Totals totals(const std::vector<std::unique_ptr<ChannelInterface>>& channels)
{
    Totals t;
    for (const auto& channel : channels) {
        t.answers += channel->getTransceiver()->sentPasses() - channel->getTransceiver()->unansweredPasses();
        t.unanswered += channel->getTransceiver()->unansweredPasses();
    }
    return t;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption secondsOption("seconds", "Length of each run.", "s", "30");
    const QCommandLineOption channelsOption("channels", "Channels and devices.", "n", "10");
    const QCommandLineOption groupsOption("groups", "Answered groups, the polling list.", "codes", "G,S1,Y");
    const QCommandLineOption runsOption("runs", "Runs of each measurement.", "n", "3");
    const QCommandLineOption cyclesOption("cycles", "Six-request cycles timed per run.", "n", "10");
    parser.addOptions({secondsOption, channelsOption, groupsOption, runsOption, cyclesOption});
    parser.addHelpOption();
    parser.process(app);
    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    const int count = std::clamp(parser.value(channelsOption).toInt(), 1, 10);
    const int runs = std::max(3, parser.value(runsOption).toInt());
    const int cyclesPerRun = std::max(1, parser.value(cyclesOption).toInt());
    std::vector<QString> groups;
    for (const QString& code : parser.value(groupsOption).split(',', Qt::SkipEmptyParts))
        groups.push_back(code.trimmed());

    void* module = ::dlopen(CALDI_BIN_DIR "/libFernolith.so", RTLD_NOW);
    if (!module) {
        std::fprintf(stderr, "libFernolith.so: %s\n", ::dlerror());
        return 1;
    }

    // The devices run detached, so their pipes and exit watches do not load this process's event loop.
    std::vector<qint64> devices;
    std::vector<int> ports;
    for (int i = 0; i < count; ++i) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return 1;
        const int port = probe.serverPort();
        probe.close();
        QProcess process;
        process.setProgram(QStringLiteral(CALDI_BIN_DIR "/devicesim"));
        process.setArguments({"--tcp", QString::number(port)});
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        qint64 pid = 0;
        if (!process.startDetached(&pid)) {
            std::fprintf(stderr, "devicesim did not start\n");
            return 1;
        }
        devices.push_back(pid);
        ports.push_back(port);
        QTcpSocket socket;
        for (int attempt = 0; attempt < 50; ++attempt) {
            socket.connectToHost(QHostAddress::LocalHost, quint16(port));
            if (socket.waitForConnected(100))
                break;
            QThread::msleep(100);
        }
        socket.abort();
    }

    std::vector<std::unique_ptr<BenchOwner>> owners;
    std::vector<std::unique_ptr<ChannelInterface>> channels;
    for (int i = 0; i < count; ++i) {
        owners.push_back(std::make_unique<BenchOwner>(i + 1));
        auto channel = std::make_unique<ChannelInterface>(owners.back().get(), module, nullptr);
        ConnectionParameters parameters;
        parameters.interfaceType = 2;
        parameters.port = QString::number(ports[std::size_t(i)]);
        parameters.host = QStringLiteral("127.0.0.1");
        if (!channel->createConnection(parameters) || !channel->startConnection())
            return 1;
        channels.push_back(std::move(channel));
    }
    serve(500);
    // What an identification leaves behind: the recorded variables set in the device and the interpreter.
    for (auto& channel : channels)
        channel->sendToDevice(channel->getInterpreter()->buildCommandX(1, {1, 3, 100, 311}));
    serve(500);
    for (auto& channel : channels) {
        std::vector<QString> codes = groups;
        channel->identificationFinished(true, &codes);
        channel->startPolling();
    }
    // The cycle wanted from the start goes first.
    for (int waited = 0; waited < 200; ++waited) {
        if (std::none_of(channels.begin(), channels.end(), [](const auto& c) { return c->pollPending(); }))
            break;
        serve(50);
    }

    // Idle: threads running, no cycle armed.
    std::vector<double> idlePercent;
    std::vector<double> idleWakes;
    for (int run = 0; run < runs; ++run) {
        serve(300);
        const auto switches = pollingThreadSwitches();
        const double cpu = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        serve(seconds * 1000);
        const double runWall = double(wall.elapsed()) / 1000.0;
        idlePercent.push_back((cpuSeconds() - cpu) * 100.0 / runWall);
        const auto after = pollingThreadSwitches();
        idleWakes.push_back(double(after.first - switches.first) / std::max(1, after.second) / runWall);
    }

    // Polling: the acquisition tick arms one cycle per second on every channel.
    std::vector<double> pollPercent;
    std::vector<double> answerRates;
    std::vector<double> pollWakes;
    std::vector<double> wakesPerAnswer;
    // Per thread group: wake-ups per second (per thread for the polling threads) and processor time in % of
    // one core (all polling threads together).
    std::vector<double> uiWakes, uiPercent, pollingPercent, otherWakes, otherPercent;
    // Per polling thread and second: the switches where it was preempted (still runnable) rather than waiting.
    std::vector<double> pollPreempted;
    long unanswered = 0;
    for (int run = 0; run < runs; ++run) {
        const ThreadGroup uiBefore = threadGroup(Group::Ui);
        const ThreadGroup pollingBefore = threadGroup(Group::Polling);
        const ThreadGroup othersBefore = threadGroup(Group::Others);
        const auto switches = pollingThreadSwitches();
        const auto processSwitches = pollingThreadSwitches(true);
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&channels] {
            for (auto& channel : channels)
                channel->requestPoll();
        });
        const Totals before = totals(channels);
        const double cpu = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        for (auto& channel : channels)
            channel->requestPoll();
        tick.start(1000);
        serve(seconds * 1000);
        tick.stop();
        const double runWall = double(wall.elapsed()) / 1000.0;
        pollPercent.push_back((cpuSeconds() - cpu) * 100.0 / runWall);
        const ThreadGroup uiAfter = threadGroup(Group::Ui);
        const ThreadGroup pollingAfter = threadGroup(Group::Polling);
        const ThreadGroup othersAfter = threadGroup(Group::Others);
        uiWakes.push_back(double(uiAfter.switches - uiBefore.switches) / runWall);
        uiPercent.push_back((uiAfter.cpuNs - uiBefore.cpuNs) / 1e7 / runWall);
        pollingPercent.push_back((pollingAfter.cpuNs - pollingBefore.cpuNs) / 1e7 / runWall);
        pollPreempted.push_back(double(pollingAfter.preempted - pollingBefore.preempted)
                                / std::max(1, pollingAfter.threads) / runWall);
        otherWakes.push_back(double(othersAfter.switches - othersBefore.switches) / runWall);
        otherPercent.push_back((othersAfter.cpuNs - othersBefore.cpuNs) / 1e7 / runWall);
        const auto switchesAfter = pollingThreadSwitches();
        pollWakes.push_back(double(switchesAfter.first - switches.first) / std::max(1, switchesAfter.second) / runWall);
        const Totals after = totals(channels);
        answerRates.push_back(double(after.answers - before.answers) / runWall);
        wakesPerAnswer.push_back(double(pollingThreadSwitches(true).first - processSwitches.first)
                                 / double(std::max(1L, after.answers - before.answers)));
        unanswered += after.unanswered - before.unanswered;
        // Let the last cycle end before the next run.
        serve(1500);
    }

    // Cycle time: a six-request list on every channel, one tick per second; from the tick to the end
    // of the cycle (the pass after its last answer marks it done).
    const std::vector<QString> sixRequests = {"G", "S1", "S2", "S3", "P", "C"};
    for (auto& channel : channels) {
        std::vector<QString> codes = sixRequests;
        channel->identificationFinished(true, &codes);
        channel->startPolling();
    }
    serve(1500);
    std::vector<double> cycleMedians;
    std::vector<double> cycleAll;
    int overTick = 0;
    for (int run = 0; run < runs; ++run) {
        std::vector<double> cycles;
        for (int c = 0; c < cyclesPerRun; ++c) {
            QElapsedTimer since;
            since.start();
            for (auto& channel : channels)
                channel->requestPoll();
            std::vector<qint64> done(channels.size(), -1);
            QEventLoop loop;
            QTimer check;
            QObject::connect(&check, &QTimer::timeout, [&] {
                bool all = true;
                for (std::size_t i = 0; i < channels.size(); ++i) {
                    if (done[i] < 0 && !channels[i]->pollPending())
                        done[i] = since.elapsed();
                    all = all && done[i] >= 0;
                }
                if (all || since.elapsed() > 5000)
                    loop.quit();
            });
            check.start(2);
            loop.exec();
            for (qint64 ms : done) {
                const double value = ms < 0 ? 5000.0 : double(ms);
                cycles.push_back(value);
                cycleAll.push_back(value);
                overTick += value > 1000.0 ? 1 : 0;
            }
            // The rest of the 1 s tick.
            if (since.elapsed() < 1000)
                serve(int(1000 - since.elapsed()));
        }
        cycleMedians.push_back(spread(cycles).median);
    }

    const Spread idle = spread(idlePercent);
    const Spread poll = spread(pollPercent);
    const Spread idleWake = spread(idleWakes);
    const Spread pollWake = spread(pollWakes);
    const Spread rate = spread(answerRates);
    const Spread perAnswer = spread(wakesPerAnswer);
    const Spread cycleRuns = spread(cycleMedians);
    const Spread cycleEach = spread(cycleAll);
    std::printf("channels %d, polling list %s (%zu frames), %d s per run, %d runs\n", count,
                qPrintable(parser.value(groupsOption)), groups.size(), seconds, runs);
    std::printf("idle    CPU %% of one core  min %.3f  median %.3f  max %.3f   (before: 0.25 - 0.49 %%)\n", idle.min,
                idle.median, idle.max);
    std::printf("polling CPU %% of one core  min %.3f  median %.3f  max %.3f   goal <= 0.5 %%, also under load "
                "(before: 0.45 - 3.75 %% quiet, medians 0.49 - 2.15; 0.36 - 0.42 %% with stress-ng --cpu 4 beside; "
                "on this VM runs spread more than the change)\n",
                poll.min, poll.median, poll.max);
    std::printf("polling thread wake-ups/s, idle     min %.1f  median %.1f  max %.1f   (before: about 6)\n",
                idleWake.min, idleWake.median, idleWake.max);
    std::printf("polling thread wake-ups/s, polling  min %.1f  median %.1f  max %.1f   (before: 8.4 - 9.3)\n",
                pollWake.min, pollWake.median, pollWake.max);
    const Spread preempted = spread(pollPreempted);
    std::printf("  of them preempted (still runnable; the rest are its own waits)  min %.2f  median %.2f  max %.2f "
                "(before: 0.56 quiet, 1.89 with stress-ng --cpu 2 on the same two cores)\n",
                preempted.min, preempted.median, preempted.max);
    const Spread uiWake = spread(uiWakes);
    const Spread uiCpu = spread(uiPercent);
    const Spread pollingCpu = spread(pollingPercent);
    const Spread otherWake = spread(otherWakes);
    const Spread otherCpu = spread(otherPercent);
    std::printf("polling, UI thread:            wake-ups/s  min %.1f  median %.1f  max %.1f;  "
                "CPU %%  min %.3f  median %.3f  max %.3f   (before: 25 - 32 wake-ups/s)\n",
                uiWake.min, uiWake.median, uiWake.max, uiCpu.min, uiCpu.median, uiCpu.max);
    std::printf("polling, polling threads (all): CPU %%  min %.3f  median %.3f  max %.3f   "
                "(before: medians 0.29 - 0.50)\n",
                pollingCpu.min, pollingCpu.median, pollingCpu.max);
    std::printf("polling, other threads:        wake-ups/s  min %.1f  median %.1f  max %.1f;  "
                "CPU %%  min %.3f  median %.3f  max %.3f\n",
                otherWake.min, otherWake.median, otherWake.max, otherCpu.min, otherCpu.median, otherCpu.max);
    std::printf("process wake-ups per answer (all threads)  min %.2f  median %.2f  max %.2f   "
                "(before: median 3.67 - 4.11)\n",
                perAnswer.min, perAnswer.median, perAnswer.max);
    std::printf("polling answers/s         min %.1f  median %.1f  max %.1f   expected %zu, %ld unanswered\n",
                rate.min, rate.median, rate.max, groups.size() * std::size_t(count), unanswered);
    std::printf("six-request cycle, ms (median per run)  min %.0f  median %.0f  max %.0f   goal <= 1000 (one tick); "
                "pacing 6 x 100 ms = 600 from the tick; before: 800 - 801\n",
                cycleRuns.min, cycleRuns.median, cycleRuns.max);
    std::printf("six-request cycle, ms (every cycle, %zu)  min %.0f  median %.0f  max %.0f, %d over one tick\n",
                cycleAll.size(), cycleEach.min, cycleEach.median, cycleEach.max, overTick);

    channels.clear();
    for (qint64 pid : devices)
        ::kill(pid_t(pid), SIGTERM);
    return 0;
}
