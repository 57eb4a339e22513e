// Ten RS232 links on pseudo-terminals with an echoing device each: how long the link takes from the device's
// answer to receiveMessage, and what the links cost while idle.
#include <Classfernolith.h>
#include <Classinterface.h>
#include <IniFile.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kLinks = 10;
// With ten links this makes 2000 samples in all.
constexpr int kRounds = 200;
constexpr int kIdleSeconds = 3;

// The steady clock never jumps back and is the same for all threads, so a stamp from the device
// thread can be subtracted from one taken in receiveMessage.
qint64 nowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// User plus system time of the whole process, so the device thread's own wake-ups count in the
// idle figure too.
double cpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Descriptors and path are set before the device thread starts; after that pending belongs to that
// thread alone, and answeredAtNs is the one field that changes while both sides use it.
struct Terminal {
    int master = -1;
    int slave = -1;
    QByteArray path;
    QByteArray pending;
    std::atomic<qint64> answeredAtNs {0};
};

// The devices: one thread answers every request on every terminal at once.
void serveDevices(std::array<Terminal, kLinks>& terminals, const std::atomic<bool>& stop)
{
    std::array<pollfd, kLinks> fds {};
    for (int i = 0; i < kLinks; ++i)
        fds[i] = {terminals[i].master, POLLIN, 0};
    // The 100 ms poll timeout bounds how long a set stop flag goes unnoticed when no request
    // arrives.
    while (!stop) {
        if (::poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        for (int i = 0; i < kLinks; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            char buffer[512];
            const ssize_t n = ::read(terminals[i].master, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            Terminal& t = terminals[i];
            t.pending.append(buffer, n);
            qsizetype cr;
            // A read may end in the middle of a request or hold several: each carriage return
            // gives one answer, and an unfinished rest stays in pending for the next read.
            while ((cr = t.pending.indexOf('\r')) >= 0) {
                t.pending.remove(0, cr + 1);
                static constexpr char answer[] = "[S01T0B0000001E\r";
                // Stamped before the write, since the link could otherwise deliver the answer
                // before its stamp is stored.
                t.answeredAtNs = nowNs();
                if (::write(t.master, answer, sizeof answer - 1) < 0)
                    break;
            }
        }
    }
}

class Channel : public CCallback {
public:
    Channel(int index, Terminal& terminal, std::vector<qint64>& samples, int& finished)
        : index_(index), terminal_(terminal), samples_(samples), finished_(finished)
    {
        // The link is given this object as its callback, so a Channel must keep its address; main
        // holds each one by unique_ptr, and growth of the vector does not move it.
        link_.reset(createRS232(index + 1, index + 1, 115200, 8, 0, 1));
        link_->initCallback(unsigned(index + 1), 0, this);
        link_->openDevice(0);
    }
    ~Channel() override { link_->closeDevice(0); }

    void send() { link_->sendMessage(0, QStringLiteral("[M01T0B000001E\r")); }

    void receiveMessage(unsigned, QString, qint64) override
    {
        samples_.push_back(nowNs() - terminal_.answeredAtNs);
        // After its last round a link sends nothing more, which leaves it open but quiet for the
        // idle measurement.
        if (++rounds_ == kRounds) {
            ++finished_;
            return;
        }
        // Not from inside receiveMessage: the link is still busy with this answer.
        QTimer::singleShot(1, [this] { send(); });
    }
    // A time-out adds no sample and does not advance rounds_, so the round is repeated.
    void receiveTimeout(unsigned) override
    {
        std::fprintf(stderr, "time-out on link %d\n", index_ + 1);
        QTimer::singleShot(1, [this] { send(); });
    }
    void receiveTrace(unsigned, QString) override {}

private:
    int index_;
    Terminal& terminal_;
    std::vector<qint64>& samples_;
    int& finished_;
    int rounds_ = 0;
    std::unique_ptr<Interface> link_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("ports.ini"));
    qputenv("CALDIMOREX_PORTS", QFile::encodeName(table));

    std::array<Terminal, kLinks> terminals;
    platform::IniFile ini(table);
    for (int i = 0; i < kLinks; ++i) {
        Terminal& t = terminals[i];
        t.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (t.master < 0 || ::grantpt(t.master) != 0 || ::unlockpt(t.master) != 0) {
            std::fprintf(stderr, "no pseudo-terminal\n");
            return 1;
        }
        // ptsname returns a static buffer that the next call overwrites; the QByteArray keeps a
        // copy.
        t.path = ::ptsname(t.master);
        // Held open until the end, so the master does not report a hang-up while no link has the
        // terminal open.
        t.slave = ::open(t.path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // A new terminal starts in line mode, which would echo answers back to the device as
        // requests and turn their carriage returns into line feeds.
        termios raw {};
        ::tcgetattr(t.slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(t.slave, TCSANOW, &raw);
        ini.writeString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(i + 1), QString::fromLocal8Bit(t.path));
    }

    std::atomic<bool> stop {false};
    std::thread devices(serveDevices, std::ref(terminals), std::cref(stop));

    std::vector<qint64> samples;
    samples.reserve(kLinks * kRounds);
    int finished = 0;
    std::vector<std::unique_ptr<Channel>> channels;
    for (int i = 0; i < kLinks; ++i)
        channels.push_back(std::make_unique<Channel>(i, terminals[i], samples, finished));
    for (auto& c : channels)
        c->send();
    while (finished < kLinks)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);

    std::sort(samples.begin(), samples.end());
    // With 2000 samples the median is at index 1000 and the 99th percentile at index 1980.
    const double medianMs = double(samples[samples.size() / 2]) / 1e6;
    const double p99Ms = double(samples[samples.size() * 99 / 100]) / 1e6;

    // Idle: links open, nothing pending.
    const double cpuBefore = cpuSeconds();
    const qint64 idleFrom = nowNs();
    QTimer::singleShot(kIdleSeconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double idleSeconds = double(nowNs() - idleFrom) / 1e9;
    // Divided by the measured time, not the nominal three seconds: 0.03 s of CPU over 3 s gives 1
    // %.
    const double idlePercent = 100.0 * (cpuSeconds() - cpuBefore) / idleSeconds;

    std::printf("links: %d, answers: %zu\n", kLinks, samples.size());
    std::printf("added by the link, answer to receiveMessage: median %.3f ms, 99th percentile %.3f ms (goal: median < 1 ms)\n",
                medianMs, p99Ms);
    std::printf("idle CPU with %d open links: %.3f %% (goal: < 1 %%)\n", kLinks, idlePercent);

    // The links close first, while the devices still answer; the descriptors close only after the
    // join, when nothing polls them any more.
    channels.clear();
    stop = true;
    devices.join();
    for (Terminal& t : terminals) {
        ::close(t.slave);
        ::close(t.master);
    }
    return 0;
}
