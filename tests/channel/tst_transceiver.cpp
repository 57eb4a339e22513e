// The polling thread over a real RS232 link: the simulated device sits on a pseudo-terminal in this
// process, the link library is loaded from the program folder.

#include "ChannelTestSupport.h"

#include <Classtransceiver.h>
#include <Interface.h>
#include <classChannelInterface.h>

#include <QtTest>

#include <dlfcn.h>

#include <thread>

namespace {

constexpr int waitMs = 15000;

// A link whose send fails: the polling thread must not end silently. Found by the Transceiver
// through dlsym on this program (see throwingModule()).
class ThrowingLink : public Interface {
public:
    void initCallback(unsigned, unsigned, CCallback*) override {}
    bool openDevice(unsigned) override { return true; }
    void closeDevice(unsigned) override {}
    void sendMessage(unsigned, QString) override { throw std::runtime_error("port gone"); }
    void sendData(unsigned, QByteArray) override {}
};

// A link that could not set up its sockets: it is returned all the same and keeps why for its creator.
class UnsetLink : public Interface {
public:
    void initCallback(unsigned, unsigned, CCallback*) override {}
    bool openDevice(unsigned) override { return false; }
    void closeDevice(unsigned) override {}
    void sendMessage(unsigned, QString) override {}
    void sendData(unsigned, QByteArray) override {}
    std::optional<QString> takeConstructionFailure() override { return std::exchange(failure, std::nullopt); }

    std::optional<QString> failure = QStringLiteral("Socket nicht einzurichten");
};

} // namespace

extern "C++" __attribute__((visibility("default"))) Interface* createRS232(int, int, int, int, int, int)
{
    return new ThrowingLink;
}

extern "C++" __attribute__((visibility("default"))) Interface* createSocket(int, int, QString, int, int, int)
{
    return new UnsetLink;
}

namespace {

void* throwingModule()
{
    return ::dlopen(nullptr, RTLD_NOW);
}

struct SerialChannel {
    explicit SerialChannel(void* module = linkLibraryHandle(), int com = 5)
    {
        ports.map(com, sim.path());
        auto scripted = std::make_unique<ScriptedIdentification>(&ui);
        identification = scripted.get();
        channel = std::make_unique<ChannelInterface>(&owner, module, std::move(scripted));
        owner.onFinished = [this](int, bool ok) {
            if (ok)
                channel->startPolling();
            else
                channel->controlTransceiver(1);
        };
        ConnectionParameters parameters;
        parameters.interfaceType = 0;
        parameters.port = QStringLiteral("COM%1").arg(com);
        parameters.baudRate = 9600;
        parameters.dataBits = 8;
        parameters.stopBits = 1;
        connected = channel->createConnection(parameters) && channel->startConnection();
    }
    void startPolling(std::vector<QString> codes) { channel->identificationFinished(true, &codes); }
    QString letters() const
    {
        QString out;
        for (const QByteArray& request : sim.requests)
            out += QChar::fromLatin1(request.size() > 4 ? request.at(4) : '?');
        return out;
    }
    int requestCount() const { return int(sim.requests.size()); }

    SimPty sim;
    PortsTable ports;
    QObject ui;
    RecordingOwner owner;
    ScriptedIdentification* identification = nullptr;
    std::unique_ptr<ChannelInterface> channel;
    bool connected = false;
};

const std::vector<QString> allGroups{"G", "S1", "S2", "S3", "P", "C", "Y"};

} // namespace

class TestTransceiver : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void oneCycleInListOrder();
    void queuedCommandsAfterTheList();
    void emptyListSendsOnlyQueued();
    void closeRequestHoldsThePosition();
    void silentDeviceTimesOutAndRecovers();
    void droppedQueuedCommandIsReported();
    void threadErrorSetsChannelFault();
    void linkSetUpFailureIsShownByTheChannel();
    void passEndsAtTheFirstCheckAfterTheAnswer_data();
    void passEndsAtTheFirstCheckAfterTheAnswer();
    void destroyWhileInHandOver();
    void destroyNeverResumed();
    void controlCodes();
    void queueAndResend();
    void identificationOverSerial();
    void startIdentificationDoesNotBlock();

private:
    QTemporaryDir temp;
};

void TestTransceiver::initTestCase()
{
    QVERIFY(temp.isValid());
    // Series selection files of this run stay in the test's own folder.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    QVERIFY2(linkLibraryHandle(), ::dlerror());
}

void TestTransceiver::oneCycleInListOrder()
{
    SerialChannel c;
    QVERIFY(c.connected);
    QVERIFY(c.sim.bus.select(1).front()->setSetpoint(42.25));
    c.startPolling(allGroups);
    // The first cycle goes out at once, before any tick; then the cycle is marked done.
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    QCOMPARE(c.letters(), QStringLiteral("GSSSPCY"));
    QCOMPARE(c.sim.requests[1].mid(7, 1), QByteArray("1"));
    QCOMPARE(c.sim.requests[3].mid(7, 1), QByteArray("3"));
    QCOMPARE(c.channel->latestValues[5], 42.25);
    // Every answer came back fast, so no pass waited out its time (the answer flag is cleared before
    // the send, so an immediate answer is never lost).
    Transceiver* t = c.channel->getTransceiver();
    QCOMPARE(t->sentPasses(), 7);
    QCOMPARE(t->unansweredPasses(), 0);
    QVERIFY(!c.channel->timeoutFlag.load());
    // Nothing more until the next tick arms a cycle.
    QTest::qWait(600);
    QCOMPARE(c.requestCount(), 7);
    c.channel->requestPoll();
    QTRY_COMPARE_WITH_TIMEOUT(c.requestCount(), 14, waitMs);
    QCOMPARE(c.letters().mid(7), QStringLiteral("GSSSPCY"));
}

void TestTransceiver::queuedCommandsAfterTheList()
{
    SerialChannel c;
    QVERIFY(c.connected);
    QVERIFY(c.channel->queueCommand(CommandInterpreter::buildCommandG(1, QStringLiteral("I"), 30.0)));
    QVERIFY(c.channel->queueCommand(CommandInterpreter::buildCommandG(1, std::nullopt, 31.0)));
    QVERIFY(!c.channel->queueCommand(QString()));
    c.startPolling({"S1", "P"});
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    QCOMPARE(c.letters(), QStringLiteral("SPGG"));
    // Oldest first: the device ends at the second setpoint.
    QCOMPARE(c.sim.bus.select(1).front()->setpoint(), 31.0);
    QCOMPARE(c.sim.bus.select(1).front()->mode(), QChar(u'I'));
    QCOMPARE(c.channel->getTransceiver()->queuedCount(), std::size_t(0));
}

void TestTransceiver::emptyListSendsOnlyQueued()
{
    SerialChannel c;
    QVERIFY(c.connected);
    c.startPolling({});
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    QCOMPARE(c.requestCount(), 0);
    // A queued frame waits for the next armed cycle.
    QVERIFY(c.channel->queueCommand(CommandInterpreter::buildCommandV(1)));
    QTest::qWait(500);
    QCOMPARE(c.requestCount(), 0);
    c.channel->requestPoll();
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    QCOMPARE(c.letters(), QStringLiteral("V"));
}

void TestTransceiver::closeRequestHoldsThePosition()
{
    SerialChannel c;
    QVERIFY(c.connected);
    c.sim.overrideAnswer = [&c](const QByteArray&) -> std::optional<QByteArray> {
        // The fault watch reacts to the second request of the cycle.
        if (c.sim.requests.size() == 2)
            c.channel->closeRequested = true;
        return std::nullopt;
    };
    c.startPolling({"G", "S1", "S2", "S3"});
    QTRY_COMPARE_WITH_TIMEOUT(c.requestCount(), 2, waitMs);
    QTest::qWait(800);
    QCOMPARE(c.requestCount(), 2);
    QVERIFY(c.channel->pollPending()); // the armed cycle stays armed
    QCOMPARE(c.channel->getTransceiver()->currentIndex(), 2u);
    c.sim.overrideAnswer = nullptr;
    c.channel->closeRequested = false;
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    // Sending goes on at the same position; the closed port opens again for it.
    QCOMPARE(c.letters(), QStringLiteral("GSSS"));
    QCOMPARE(c.sim.requests[2].mid(7, 1), QByteArray("2"));
}

void TestTransceiver::silentDeviceTimesOutAndRecovers()
{
    SerialChannel c;
    QVERIFY(c.connected);
    c.startPolling({"G"});
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    c.sim.silent = true;
    QVERIFY(c.sim.bus.select(1).front()->setSetpoint(55.0));
    c.channel->requestPoll();
    QTRY_VERIFY_WITH_TIMEOUT(c.channel->timeoutFlag.load(), waitMs);
    QVERIFY(c.channel->latestValues[5] != 55.0);
    QTRY_VERIFY_WITH_TIMEOUT(c.channel->getTransceiver()->unansweredPasses() >= 1, waitMs);
    // The device answers again: the next answer clears the flag and brings the value.
    c.sim.silent = false;
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    c.channel->requestPoll();
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->timeoutFlag.load() && c.channel->latestValues[5] == 55.0, waitMs);
}

void TestTransceiver::droppedQueuedCommandIsReported()
{
    SerialChannel c;
    QVERIFY(c.connected);
    c.sim.bus.select(1).front()->faults.kind = devicesim::FaultKind::Silent;
    c.sim.bus.select(1).front()->faults.letters = QStringLiteral("G");
    const QString command = CommandInterpreter::buildCommandG(1, QStringLiteral("O"));
    QVERIFY(c.channel->queueCommand(command));
    c.startPolling({"S1"});
    QTRY_VERIFY_WITH_TIMEOUT(c.channel->commandDropped.load(), waitMs);
    QCOMPARE(c.channel->takeDroppedCommands(), std::vector<QString>{command});
    QVERIFY(c.channel->takeDroppedCommands().empty());
    // The answered list entry is no dropped command.
    QCOMPARE(c.letters(), QStringLiteral("SG"));
}

void TestTransceiver::linkSetUpFailureIsShownByTheChannel()
{
    // The link library shows no message: the channel that created the link says why, once, and keeps it.
    void* module = throwingModule();
    QVERIFY(module);
    RecordingOwner owner;
    QObject ui;
    ChannelInterface channel(&owner, module, std::make_unique<ScriptedIdentification>(&ui));
    ConnectionParameters parameters;
    parameters.interfaceType = 2;
    parameters.host = QStringLiteral("127.0.0.1");
    parameters.port = QStringLiteral("9");
    QVERIFY(channel.createConnection(parameters));
    QCOMPARE(owner.messages, QStringList{QStringLiteral("Fehler|Socket nicht einzurichten")});
    QVERIFY(channel.getTransceiver()->hasLink());
}

void TestTransceiver::threadErrorSetsChannelFault()
{
    void* module = throwingModule();
    QVERIFY(module);
    SerialChannel c(module);
    QVERIFY(c.connected);
    QVERIFY(c.channel->getTransceiver()->hasLink());
    c.startPolling({"G"});
    QTRY_VERIFY_WITH_TIMEOUT(c.channel->getTransceiver()->hasEnded(), waitMs);
    QVERIFY(c.channel->channelFault.load());
    ::dlclose(module);
}

// Answers are looked for every 100 ms, 11 times: a six-request cycle of prompt answers takes 600 ms
// and fits a 1 s record period (a floor of 200 ms per answered request made it 1.2 s).
void TestTransceiver::passEndsAtTheFirstCheckAfterTheAnswer_data()
{
    QTest::addColumn<int>("answeredAfterMs"); // -1: no answer
    QTest::addColumn<int>("passMs");
    QTest::newRow("no answer") << -1 << 1100;
    QTest::newRow("already there at the first look") << 0 << 200;
    QTest::newRow("1 ms") << 1 << 100;
    QTest::newRow("30 ms") << 30 << 100;
    QTest::newRow("100 ms") << 100 << 100;
    QTest::newRow("101 ms") << 101 << 200;
    QTest::newRow("950 ms") << 950 << 1000;
    QTest::newRow("1100 ms") << 1100 << 1100;
    QTest::newRow("after the last check") << 1500 << 1100;
}

void TestTransceiver::passEndsAtTheFirstCheckAfterTheAnswer()
{
    QFETCH(int, answeredAfterMs);
    QFETCH(int, passMs);
    const std::optional<qint64> after = answeredAfterMs < 0 ? std::nullopt : std::optional<qint64>(answeredAfterMs);
    QCOMPARE(Transceiver::passLengthMs(after), qint64(passMs));
}

void TestTransceiver::destroyWhileInHandOver()
{
    SerialChannel c;
    QVERIFY(c.connected);
    c.startPolling({"G"});
    // This thread serves nothing now: the polling thread soon has its cycle's end waiting for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    c.channel.reset();
    QVERIFY(!c.channel);
    // The link is gone with the channel; a late byte from the device reaches nobody.
    c.sim.pty.write(answerFrame(1, u'G', QStringLiteral("I109C40A280A28")).toLatin1());
    QTest::qWait(200);
}

void TestTransceiver::destroyNeverResumed()
{
    SerialChannel c;
    QVERIFY(c.connected);
    Transceiver* t = c.channel->getTransceiver();
    QVERIFY(!t->hasEnded());
    c.channel.reset();
    QCOMPARE(c.requestCount(), 0);
}

void TestTransceiver::controlCodes()
{
    SerialChannel c;
    QVERIFY(c.connected);
    c.channel->controlTransceiver(0);
    c.channel->controlTransceiver(5);
    QVERIFY(!c.channel->getTransceiver()->hasEnded());
    c.channel->controlTransceiver(4);
    QVERIFY(!c.channel->getTransceiver()->hasEnded());
    // After a failed identification: resumed with an empty list, the link closed.
    c.channel->identificationFinished(false, nullptr);
    QCOMPARE(c.owner.finishedCalls.size(), std::size_t(1));
    QTest::qWait(300);
    QVERIFY(!c.channel->getTransceiver()->hasEnded());
    c.channel->controlTransceiver(3);
    QVERIFY(c.channel->getTransceiver()->hasEnded());
    QCOMPARE(c.requestCount(), 0);

    SerialChannel d;
    QVERIFY(d.connected);
    // Requested, not waited for; a thread that was never resumed ends without sending.
    d.channel->controlTransceiver(2);
    QTRY_VERIFY_WITH_TIMEOUT(d.channel->getTransceiver()->hasEnded(), waitMs);
    d.channel->requestPoll();
    QTest::qWait(300);
    QCOMPARE(d.requestCount(), 0);
    d.channel.reset();
}

void TestTransceiver::queueAndResend()
{
    SerialChannel c;
    QVERIFY(c.connected);
    QVERIFY(!c.channel->resendLastCommand());
    const QString x = c.channel->getInterpreter()->buildCommandX(1, {1, 3});
    c.channel->setLastCommand(x);
    QCOMPARE(c.channel->getLastCommand(), x);
    QVERIFY(c.channel->resendLastCommand());
    c.startPolling({});
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    QCOMPARE(c.letters(), QStringLiteral("X"));
    QCOMPARE(c.channel->getRecordedCount(), 2);
}

void TestTransceiver::identificationOverSerial()
{
    SerialChannel c;
    QVERIFY(c.connected);
    auto interpreter = c.channel->getInterpreter();
    // The device sends its unit as UTF-8; the serial link hands over one character per byte.
    const QByteArray utf8Frame = answerFrame(1, u'Z', QStringLiteral("U0001") + QStringLiteral("\"°C\"")).toUtf8();
    c.sim.overrideAnswer = [utf8Frame](const QByteArray& request) -> std::optional<QByteArray> {
        if (request.size() > 4 && request.at(4) == 'Z')
            return utf8Frame;
        return std::nullopt;
    };
    auto step = [](const QString& code, std::function<QString()> frame, std::vector<int> list = {}) {
        return ScriptedIdentification::Step{code, std::move(frame), std::move(list)};
    };
    c.identification->steps = {
        step("V", [] { return CommandInterpreter::buildCommandV(1); }),
        step("F", [] { return CommandInterpreter::buildCommandF(1); }),
        step("Z", [] { return CommandInterpreter::buildCommandZ(1, false, 1); }),
        step("G", [] { return CommandInterpreter::buildCommandG(1); }),
        step("T", [interpreter] { return interpreter->buildCommandT(1, {945}); }, {945}),
        step("X", [interpreter] { return interpreter->buildCommandX(1, {945, 1, 3}); }),
        step("Y", [] { return CommandInterpreter::buildCommandY(1); }),
    };
    // The channel has decoded each answer before the identification sees it (and may rebuild its lists).
    int countWhenXHandedOver = -1;
    c.identification->onPutAnswer = [&c, &countWhenXHandedOver](const QString& answer) {
        if (answer.size() > 4 && answer.at(4) == u'X')
            countWhenXHandedOver = c.channel->getRecordedCount();
    };
    c.channel->startIdentification();
    QTRY_COMPARE_WITH_TIMEOUT(c.owner.finishedCalls.size(), std::size_t(1), waitMs);
    QCOMPARE(countWhenXHandedOver, 3);
    QVERIFY(!c.channel->isIdentifying());
    QCOMPARE(c.owner.deviceText, QByteArray("CaldiSim CX 400 V1.0"));
    QCOMPARE(c.owner.chartTitle, QStringLiteral("CaldiSim CX 400 V1.0 / COM 5"));
    QVERIFY(c.owner.serialKnown);
    QVERIFY(c.channel->isStateKnown());
    QCOMPARE(c.channel->getRecordedCount(), 3);
    QCOMPARE(c.channel->getRecordedValues().size(), std::size_t(2));
    QCOMPARE(c.channel->getLastCommand(), interpreter->buildCommandX(1, {945, 1, 3}));
    const QStringList mailbox = c.identification->mailboxAnswers();
    QCOMPARE(mailbox.size(), 7);
    // The mailbox gets the repaired unit; the raw text had the two bytes as two characters.
    QVERIFY2(mailbox[2].contains(QStringLiteral("\"°C\"")), qPrintable(mailbox[2]));
    QVERIFY(c.identification->rawAnswers[2].contains(QString::fromLatin1("\"\xC2\xB0" "C\"")));
    QVERIFY(mailbox[0].endsWith(QLatin1Char('\r')));
    // Polling then sends the list chosen from the answered groups.
    QTRY_COMPARE_WITH_TIMEOUT(c.letters(), QStringLiteral("VFZGTXYGY"), waitMs);
}

void TestTransceiver::startIdentificationDoesNotBlock()
{
    SerialChannel c;
    QVERIFY(c.connected);
    c.identification->steps = {{"V", [] { return CommandInterpreter::buildCommandV(1); }, {}}};
    c.channel->startIdentification();
    // The run starts from a timer; this thread goes on meanwhile and answers still arrive.
    QVERIFY(!c.channel->isIdentifying());
    QVERIFY(!c.identification->running.load());
    QTRY_VERIFY_WITH_TIMEOUT(c.identification->running.load() || !c.owner.finishedCalls.empty(), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(c.owner.finishedCalls.size(), std::size_t(1), waitMs);
    QCOMPARE(c.letters(), QStringLiteral("V"));
}

QTEST_GUILESS_MAIN(TestTransceiver)
#include "tst_transceiver.moc"
