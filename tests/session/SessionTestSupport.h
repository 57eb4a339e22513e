#pragma once

// What the session tests share: the simulated device (the devicesim program on 127.0.0.1 or on a
// pseudo-terminal that a ports table of the object names COM5) with the link settings a channel
// window would hand to its session, a recording's host that stands for the window and its chart,
// and a channel recording the test ticks. Every wait is bounded.
//
// Threads: everything on the test's (user-interface) thread.

#include "ChannelRecording.h"
#include "RecordingSession.h"
#include "RecordFileRows.h"

#include "ChannelTestSupport.h"
#include "ConnectionParameters.h"
#include "DeviceLink.h"
#include "LinkTestSupport.h"
#include "ValueGroups.h"
#include "classChannelInterface.h"
#include "classIdentification.h"

#include "Clock.h"

#include <Classlanguage.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace sessiontest {

using testlink::Link;

// The devicesim program on 127.0.0.1 (a free port) or on a pseudo-terminal named COM5 in a ports
// table of this object; ended with the object.
class SimDevice {
public:
    // extra: further devicesim options, e.g. {"--no-listing"}, {"--mode", "O"}, {"--fault", "silent"}.
    SimDevice(Link kind, const QStringList& extra)
        : link(kind)
    {
        process.setProgram(QStringLiteral(CALDI_BIN_DIR "/devicesim"));
        const QString endpoint = launch((link == Link::Tcp ? QStringList{QStringLiteral("--tcp"), QStringLiteral("0")}
                                                           : QStringList{QStringLiteral("--pty")})
                                        + extra);
        if (link == Link::Tcp) {
            if (endpoint.startsWith(QLatin1String("127.0.0.1:")))
                port = endpoint.mid(10).toInt();
        } else if (endpoint.startsWith(QLatin1Char('/'))) {
            ports = std::make_unique<PortsTable>();
            ports->map(5, endpoint);
            port = 5;
        }
    }
    ~SimDevice()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.write("quit\n");
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    bool started() const { return port > 0; }
    // The device's process (a test holds it with the program).
    qint64 pid() const { return process.processId(); }
    // The device goes away: the program ends at once, its pseudo-terminal or its port with it.
    bool kill()
    {
        process.kill();
        return process.waitForFinished(10000);
    }
    // The device that went away comes back on the same port of 127.0.0.1, started with extra as
    // its options (its state is that of a device switched on anew). TCP only: a new pseudo-terminal
    // would have another name.
    bool restart(const QStringList& extra)
    {
        if (link != Link::Tcp || port <= 0 || process.state() != QProcess::NotRunning)
            return false;
        return launch(QStringList{QStringLiteral("--tcp"), QString::number(port)} + extra)
            == QStringLiteral("127.0.0.1:%1").arg(port);
    }
    // The channel window's link settings for this device.
    ConnectionParameters parameters() const
    {
        ConnectionParameters p;
        if (link == Link::Tcp) {
            p.interfaceType = 2;
            p.host = QStringLiteral("127.0.0.1");
            p.port = QString::number(port);
        } else {
            p.interfaceType = 0;
            p.port = QStringLiteral("COM%1").arg(port);
            p.baudRate = 9600;
            p.dataBits = 8;
            p.stopBits = 1;
            p.parity = 0;
        }
        return p;
    }
    QString control(const QByteArray& command)
    {
        process.readAll();  // nothing stale before the reply
        process.write(command + '\n');
        process.waitForBytesWritten(3000);
        return readLine(5000);
    }
    // "state" parsed: the value of key ("internal", "setpoint", ...); NaN when absent.
    double stateValue(const QString& key)
    {
        for (const QString& word : control("state").split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (word.startsWith(key + QLatin1Char('=')))
                return word.mid(key.size() + 1).toDouble();
        }
        return std::numeric_limits<double>::quiet_NaN();
    }

    Link link;
    int port = 0;

private:
    // Starts the program with arguments; the endpoint it says it serves, empty when it did not start.
    QString launch(const QStringList& arguments)
    {
        process.setArguments(arguments);
        process.start();
        return process.waitForStarted(10000) ? readLine(10000) : QString();
    }
    QString readLine(int limitMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (!process.canReadLine() && waited.elapsed() < limitMs) {
            if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning)
                break;
        }
        return process.canReadLine() ? QString::fromUtf8(process.readLine()).trimmed() : QString();
    }

    QProcess process;
    std::unique_ptr<PortsTable> ports;
};


// Record files that are never due here (the recording is shorter than an hour).
class NoFiles final : public RecordFileKeeper::Host {
public:
    std::optional<RecordFileKeeper::SaveInput> saveInput() override { return std::nullopt; }
    std::shared_ptr<ProcessInterface> recordObject() override { return nullptr; }
    int channel() const override { return 1; }
    bool serviceRecording() const override { return false; }
    double beginRecordFile(int, double, std::size_t) override { return 0; }
    void recordSavingChanged(bool) override {}
    void showSaveFailure(const QString&, const QString&) override {}
    QString text(int id) const override { return CLanguage::getInstance()->getText(id); }
};

// The window as its recording (or a session alone) sees it; counts what it was asked.
class TestHost : public ChannelRecordingHost {
public:
    int channelNumber() const override { return 1; }
    int windowKind() const override { return programmer ? WindowKind::programmer : WindowKind::dataRecord; }
    QString text(int id) const override { return CLanguage::getInstance()->getText(id); }
    QString unknownDeviceText() const override { return text(176); }
    void showMessage(const QString& caption, const QString& message) override { messages << caption + QLatin1Char('|') + message; }
    RowLayout rowLayout() const override
    {
        RowLayout layout;
        layout.chart = true;
        // A device that lists its variables records them; the others the standard rows.
        layout.extended = !variables.empty();
        for (int row : rows) {
            if (!notRecorded.count(row))
                layout.standardRows.push_back(row);
        }
        // One chart series per shown row, or per listed variable.
        layout.liveSeries = layout.extended ? int(variables.size()) : int(rows.size());
        layout.chartPoints = points;
        return layout;
    }
    void enableValueRows(const QString& group) override
    {
        if (const valuegroups::ValueGroup* g = valuegroups::find(group))
            rows.insert(g->rows.begin(), g->rows.end());
    }
    void addDeviceValue(const VariableDescription& variable, bool) override
    {
        ++deviceValues;
        variables.push_back(variable);
    }
    bool prepareRecording(int) override
    {
        ++prepared;
        return !refuse;
    }
    void recordingRefused() override { ++refused; }
    void acquisitionStarting(int) override { ++starting; }
    void acquisitionRunning(int) override
    {
        ++running;
        // The first tick has been; from here on the test ticks.
        if (handTicked)
            handTicked->stopTicks();
    }
    bool holdProgramOnFault() override
    {
        ++holds;
        return false;
    }
    void tickBegins() override { ++ticks; }

    // A recording that only the test ticks: its timer stops as soon as it started.
    ChannelRecording* handTicked = nullptr;
    bool programmer = false;
    std::set<int> rows;
    // Shown rows whose value is not recorded (a series without its value).
    std::set<int> notRecorded;
    std::vector<VariableDescription> variables;
    int points = 0;
    int deviceValues = 0;
    bool refuse = false;
    int prepared = 0;
    int refused = 0;
    int starting = 0;
    int running = 0;
    int ticks = 0;
    int holds = 0;
    QStringList messages;
};

// The event lines (RecordingSession::eventLine) that end with text.
inline int linesEndingWith(const QSignalSpy& lines, const QString& text)
{
    int count = 0;
    for (const QList<QVariant>& line : lines)
        count += line.at(0).toString().endsWith(QLatin1Char(' ') + text) ? 1 : 0;
    return count;
}

// Serves the UI thread until the session's armed polling cycle is through; false when it did not end
// or the channel went.
inline bool pollingCycleDone(RecordingSession& session)
{
    return serveUntil([&session] { return !session.channel() || !session.channel()->pollPending(); }, 30000)
        && session.channel();
}

// Ticks the recording, each tick a second later on the test's clock, until its session has seen the
// device's answers stop; between ticks it waits for the link to give up on a request. False when
// they never stopped.
inline bool tickUntilAnswersStopped(ChannelRecording& recording, platform::SettableClock& clock)
{
    RecordingSession& session = recording.session();
    for (int i = 0; i < 20 && !session.answersStopped(); ++i) {
        clock.advanceSeconds(1);
        recording.tick();
        if (!session.answersStopped()
            && !serveUntil([&session] { return session.channel() && session.channel()->timeoutFlag.load(); }, 30000))
            return false;
    }
    return session.answersStopped();
}

// Ticks the recording, each tick a second later, until its session has seen answers again; between
// ticks it waits for the answer that clears the link's time-out, or for the polling cycle's end (a
// tick that comes while an unanswered cycle ends starts none).
inline bool tickUntilAnswersBack(ChannelRecording& recording, platform::SettableClock& clock)
{
    RecordingSession& session = recording.session();
    for (int i = 0; i < 20 && session.answersStopped(); ++i) {
        clock.advanceSeconds(1);
        recording.tick();
        if (session.answersStopped() && !serveUntil([&session] {
                return session.channel() && (!session.channel()->timeoutFlag || !session.channel()->pollPending());
            }, 30000))
            return false;
    }
    return !session.answersStopped();
}

// A channel recording on either link: started, identified, ticked by the test after each complete
// polling cycle, in the steps and the order the program's timer runs.
struct Road {
    explicit Road(Link link = Link::Tcp, const QStringList& simArguments = {})
        : device(link, simArguments)
        , recording(&host, files, *CLanguage::getInstance())
        , session(recording.session())
    {
        host.handTicked = &recording;
    }
    // The first tick comes with the start; after it nothing ticks but the test.
    RecordingSession::StartResult start()
    {
        return recording.start(device.parameters(), linkLibraryHandle(), std::make_unique<Identification>());
    }
    bool waitIdentified()
    {
        if (!serveUntil([this] { return session.isConnected() || session.identificationFailed(); }, 120000)
            || !session.isConnected())
            return false;
        return true;
    }
    bool startAndIdentify() { return device.started() && start() == RecordingSession::StartResult::started && waitIdentified(); }
    bool cycleDone() { return pollingCycleDone(session); }
    // count ticks, each after the previous polling cycle is complete; then that tick's own cycle.
    bool tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            if (!cycleDone())
                return false;
            recording.tick();
        }
        return cycleDone();
    }
    // Ticks until the channel reports a time-out (the device went silent); bounded.
    bool tickUntilTimeoutFlag()
    {
        for (int i = 0; i < 20; ++i) {
            recording.tick();
            if (serveUntil([this] { return session.channel()->timeoutFlag.load(); }, 1500))
                return true;
        }
        return false;
    }

    SimDevice device;
    TestHost host;
    NoFiles files;
    ChannelRecording recording;
    RecordingSession& session;
};

} // namespace sessiontest
