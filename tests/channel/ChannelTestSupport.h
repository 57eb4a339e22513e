#pragma once

// What the channel tests share: a window stand-in that records what the channel tells it, an
// identification that runs a fixed list of requests on its own thread, the simulated device on a
// pseudo-terminal (in this process) or as the devicesim program on 127.0.0.1, and the link library
// loaded from the program folder.

#include <ChannelOwner.h>
#include <IdentificationPort.h>
#include <LinkTestSupport.h>
#include <SimulatedDevice.h>

#include <QObject>
#include <QProcess>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The link library, loaded once per test program and never unloaded (its RS485 bus object lives in it).
void* linkLibraryHandle();

// Builds an answer frame "[S" address letter length data checksum CR; checksumOffset spoils the checksum.
QString answerFrame(int address, QChar letter, const QString& data, int checksumOffset = 0);

class RecordingOwner : public ChannelOwner {
public:
    explicit RecordingOwner(int n = 1) : number(n) {}

    int channelNumber() const override { return number; }
    int windowKind() const override { return kind; }
    bool programmerMode() const override { return programmer; }
    void setDataTimerTag(int n) override { timerTag = n; }
    QString unknownDeviceText() const override { return english ? QStringLiteral("Unknown") : QStringLiteral("Unbekannt"); }
    QString deviceInterfaceLabel() const override
    {
        return english ? QStringLiteral("Device name / interface:") : QStringLiteral("Gerätename / Schnittstelle:");
    }
    void showMessage(const QString& caption, const QString& text) override { messages << caption + QLatin1Char('|') + text; }
    void setIdentifiedDevice(const QByteArray& text, int n) override { deviceText = text; identifiedChannel = n; }
    void setConnectionText(const QString& text) override { connectionText = text; }
    void addChartTitle(const QString& caption) override { chartTitle = caption; }
    void appendConnectionLine(const QString& line) override { connectionLines << line; }
    void appendInfoLine(const QString& line) override { infoLines << line; }
    void setDeviceControlState(const QByteArray& letter) override { controlState = letter; }
    void setSetpointLimits(double minimum, double maximum) override { setpointMin = minimum; setpointMax = maximum; }
    void setDeviceSerialNumber(int serial) override { serialNumber = serial; serialKnown = true; }
    void setHasPumpControl() override { hasPumpControl = true; }
    void setPumpControlCapabilities(quint16 bits) override { pumpBits |= bits; ++pumpCalls; }
    void enableValueRows(const QString& group) override { valueRows << group; }
    void addDeviceValue(const VariableDescription& variable, bool hidden) override
    {
        deviceValues.push_back(variable);
        hiddenFlags.push_back(hidden);
    }
    void identificationFinished(int n, bool ok) override
    {
        finishedCalls.push_back({n, ok});
        if (onFinished)
            onFinished(n, ok);
    }

    int number;
    int kind = 0;
    bool programmer = false;
    bool english = true;
    int timerTag = 0;
    QStringList messages;
    QByteArray deviceText;
    int identifiedChannel = 0;
    QString connectionText;
    QString chartTitle;
    QStringList connectionLines;
    QStringList infoLines;
    QByteArray controlState;
    double setpointMin = -999.9;
    double setpointMax = 999.9;
    int serialNumber = 0;
    bool serialKnown = false;
    bool hasPumpControl = false;
    quint16 pumpBits = 0;
    int pumpCalls = 0;
    QStringList valueRows;
    std::vector<VariableDescription> deviceValues;
    std::vector<bool> hiddenFlags;
    std::vector<std::pair<int, bool>> finishedCalls;
    std::function<void(int, bool)> onFinished;
};

// An identification that sends its steps from its own thread, waits for each answer in its mailbox
// (at most 21 x 100 ms, woken by the answer or the end request) and reports the codes of the answered
// steps through the finished callback on the user-interface thread.
class ScriptedIdentification : public IdentificationPort {
public:
    struct Step {
        QString code;                  // reported when answered
        std::function<QString()> frame; // built on the identification thread
        std::vector<int> readList;     // set before the frame is built ('T' steps)
    };

    explicit ScriptedIdentification(QObject* uiContext);
    ~ScriptedIdentification() override;

    void setAddress(int value) override { address = value; }
    void setInterfaceType(int type) override { interfaceType = type; }
    void setCommandInterpreter(std::shared_ptr<CommandInterpreter> value) override { interpreter = std::move(value); }
    void setRecordedSignals(const QString& value) override { recordedSignals = value; }
    void setCallbacks(SendFunction s, FinishedFunction f, RememberFunction r) override
    {
        send = std::move(s);
        finished = std::move(f);
        remember = std::move(r);
    }
    void setProgrammerMode() override { programmerMode = true; }
    void enableSeriesQueries() override { seriesQueries = true; }
    void setServiceMode() override { serviceMode = true; }
    void start() override;
    void terminate() override;
    void showFailure() override;
    void putAnswer(const QString& answer) override;
    void putAnswer(const QString& answer, const QString& rawText) override
    {
        putAnswer(answer);
        std::lock_guard lock(mutex);
        rawAnswers << rawText;
    }
    int getVerifiedCount() const override { return 0; }
    bool readsDeviceState() const override { return false; }
    std::vector<VariableDescription> getSelectedVariables() const override { return selected; }
    std::vector<int> getListedNumbers() const override { return listed; }
    std::vector<int> getReadList() const override;

    std::vector<Step> steps;
    std::vector<VariableDescription> selected;
    std::vector<int> listed;
    bool failWhenUnanswered = false;
    // Runs inside putAnswer, on the user-interface thread.
    std::function<void(const QString& answer)> onPutAnswer;

    int address = 0;
    int interfaceType = -1;
    std::shared_ptr<CommandInterpreter> interpreter;
    QString recordedSignals;
    bool programmerMode = false;
    bool seriesQueries = false;
    bool serviceMode = false;
    std::atomic<bool> running{false};
    QStringList mailboxAnswers() const;
    // As the run does right before it builds a 'T' request.
    void setReadList(std::vector<int> list)
    {
        std::lock_guard lock(mutex);
        readList = std::move(list);
    }

private:
    void run();

    QObject* ui;
    SendFunction send;
    FinishedFunction finished;
    RememberFunction remember;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> readList;
    QString answer;
    bool arrived = false;
    bool stop = false;
    QStringList received;
public:
    QStringList rawAnswers;
private:
    std::vector<QString> codes;
    std::thread worker;
};

// The simulated device (or an RS485 bus of them) behind a pseudo-terminal, in this process.
class SimPty : public QObject {
public:
    explicit SimPty(const std::vector<int>& busAddresses = {});

    QString path() const { return pty.slavePath(); }
    bool isOpen() const { return pty.isOpen(); }
    devicesim::DeviceBus bus;
    PtyPeer pty;
    QList<QByteArray> requests;
    // Replaces the device's answer when set (return empty: say nothing).
    std::function<std::optional<QByteArray>(const QByteArray& request)> overrideAnswer;
    std::atomic<bool> silent{false};
};

// The devicesim program on 127.0.0.1.
class SimProcess {
public:
    explicit SimProcess(const QStringList& arguments);
    ~SimProcess();
    bool started() const { return port > 0; }
    QString control(const QByteArray& command);

    QProcess process;
    int port = 0;

private:
    QString readLine();
};

// Processes events until done() or the time is up.
bool serveUntil(const std::function<bool()>& done, int timeoutMs);
