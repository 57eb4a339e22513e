// Ten channels polling ten simulated devices on 127.0.0.1 at a 1 s cycle: CPU time of this process
// (channels, their threads and the links) per second of run, and answers handled per second, beside an
// idle run of the same channels with no cycle armed.
//
//   bench_channel [--seconds N] [--channels N] [--groups G,S1,Y]

#include <ChannelOwner.h>
#include <Classtransceiver.h>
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
#include <csignal>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

class BenchOwner : public ChannelOwner {
public:
    explicit BenchOwner(int n) : number(n) {}
    int channelNumber() const override { return number; }
    int windowKind() const override { return 0; }
    bool programmerMode() const override { return false; }
    QString unknownDeviceText() const override { return QStringLiteral("Unknown"); }
    QString deviceInterfaceLabel() const override { return QStringLiteral("Device name / interface:"); }
    void showMessage(const QString& caption, const QString& text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    void setIdentifiedDevice(const QByteArray&, int) override {}
    void setConnectionText(const QString&) override {}
    void addChartTitle(const QString&) override {}
    void appendConnectionLine(const QString&) override {}
    void appendInfoLine(const QString&) override {}
    void setDeviceControlState(const QByteArray&) override {}
    void setSetpointLimits(double, double) override {}
    void setDeviceSerialNumber(int) override {}
    void setHasPumpControl() override {}
    void setPumpControlCapabilities(quint16) override {}
    void enableValueRows(const QString&) override {}
    void addDeviceValue(const VariableDescription&, bool) override {}
    void identificationFinished(int, bool) override {}
    int number;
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
    parser.addOptions({secondsOption, channelsOption, groupsOption});
    parser.addHelpOption();
    parser.process(app);
    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    const int count = std::clamp(parser.value(channelsOption).toInt(), 1, 10);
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
        channel->pollRequested = false;
        channel->startPolling();
    }

    // Idle: threads running, no cycle armed.
    serve(300);
    double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    serve(seconds * 1000);
    const double idleCpu = cpuSeconds() - cpu;
    const double idleWall = double(wall.elapsed()) / 1000.0;

    // Polling: the acquisition tick arms one cycle per second on every channel.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&channels] {
        for (auto& channel : channels)
            channel->pollRequested = true;
    });
    const Totals before = totals(channels);
    cpu = cpuSeconds();
    wall.restart();
    for (auto& channel : channels)
        channel->pollRequested = true;
    tick.start(1000);
    serve(seconds * 1000);
    tick.stop();
    const double pollCpu = cpuSeconds() - cpu;
    const double pollWall = double(wall.elapsed()) / 1000.0;
    const Totals after = totals(channels);

    const long answers = after.answers - before.answers;
    std::printf("channels %d, polling list %s (%zu frames), %d s per run\n", count,
                qPrintable(parser.value(groupsOption)), groups.size(), seconds);
    std::printf("idle    : CPU %.1f ms per s = %.3f %% of one core\n", idleCpu * 1000.0 / idleWall,
                idleCpu * 100.0 / idleWall);
    std::printf("polling : CPU %.1f ms per s = %.3f %% of one core, %.1f answers/s, %ld unanswered\n",
                pollCpu * 1000.0 / pollWall, pollCpu * 100.0 / pollWall, double(answers) / pollWall,
                after.unanswered - before.unanswered);
    std::printf("expected answers/s at one cycle per second: %zu\n", groups.size() * std::size_t(count));

    channels.clear();
    for (qint64 pid : devices)
        ::kill(pid_t(pid), SIGTERM);
    return 0;
}
