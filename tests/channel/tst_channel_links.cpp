// Channels over the other links: two RS485 channels on one bus (one pseudo-terminal, two device
// addresses), and TCP/IP to the devicesim program on 127.0.0.1, with a device that drops its
// connection or goes away.

#include "ChannelTestSupport.h"

#include <Classtransceiver.h>
#include <classChannelInterface.h>

#include <QtTest>

namespace {

constexpr int waitMs = 15000;

struct Channel {
    Channel(int n, const ConnectionParameters& parameters)
        : owner(n)
    {
        auto scripted = std::make_unique<ScriptedIdentification>(&ui);
        identification = scripted.get();
        channel = std::make_unique<ChannelInterface>(&owner, linkLibraryHandle(), std::move(scripted));
        owner.onFinished = [this](int, bool ok) {
            if (ok)
                channel->startPolling();
        };
        connected = channel->createConnection(parameters) && channel->startConnection();
    }
    void startPolling(std::vector<QString> codes) { channel->identificationFinished(true, &codes); }

    QObject ui;
    RecordingOwner owner;
    ScriptedIdentification* identification = nullptr;
    std::unique_ptr<ChannelInterface> channel;
    bool connected = false;
};

ConnectionParameters rs485(int client)
{
    ConnectionParameters p;
    p.interfaceType = 1;
    p.port = QStringLiteral("COM6");
    p.baudRate = 9600;
    p.dataBits = 8;
    p.stopBits = 1;
    p.slaveNumber = client;
    return p;
}

ConnectionParameters tcp(int port)
{
    ConnectionParameters p;
    p.interfaceType = 2;
    p.port = QString::number(port);
    p.host = QStringLiteral("127.0.0.1");
    return p;
}

} // namespace

class TestChannelLinks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void twoChannelsOnOneBus();
    void tcpIdentificationAndPolling();
    void tcpDeviceDropsAndComesBack();
    void tcpCloseWhileARequestWaits();
    void tcpCycleGoesOnWhileTheUiThreadIsBusy();
    void tcpAnswersOfAClosedLinkAreNeverDecoded();
    void serialDeviceDisappears();

private:
    QTemporaryDir temp;
};

void TestChannelLinks::initTestCase()
{
    QVERIFY(temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    QVERIFY(linkLibraryHandle());
}

void TestChannelLinks::twoChannelsOnOneBus()
{
    SimPty sim({1, 2});
    PortsTable ports;
    ports.map(6, sim.path());
    QVERIFY(sim.bus.select(1).front()->setSetpoint(11.0));
    QVERIFY(sim.bus.select(2).front()->setSetpoint(22.0));

    auto first = std::make_unique<Channel>(1, rs485(1));
    Channel second(2, rs485(2));
    QVERIFY(first->connected && second.connected);
    QCOMPARE(first->channel->getTransceiver()->hasLink(), true);
    first->startPolling({"G", "P"});
    second.startPolling({"G", "P"});
    QTRY_VERIFY_WITH_TIMEOUT(!first->channel->pollPending() && !second.channel->pollPending(), waitMs);
    // Each channel holds its own device's values.
    QCOMPARE(first->channel->latestValues[5], 11.0);
    QCOMPARE(second.channel->latestValues[5], 22.0);
    QCOMPARE(first->channel->getTransceiver()->unansweredPasses(), 0);
    QCOMPARE(second.channel->getTransceiver()->unansweredPasses(), 0);

    // The fault watch of one channel does not close the bus for the other.
    first->channel->closeRequested = true;
    first->channel->requestPoll();
    QVERIFY(sim.bus.select(2).front()->setSetpoint(23.0));
    second.channel->requestPoll();
    QTRY_VERIFY_WITH_TIMEOUT(!second.channel->pollPending(), waitMs);
    QCOMPARE(second.channel->latestValues[5], 23.0);
    QVERIFY(first->channel->pollPending());

    // Closing one channel leaves the other on the bus; an answer for the gone channel reaches nobody.
    first.reset();
    sim.pty.write(answerFrame(1, u'G', QStringLiteral("I109C40A280A28")).toLatin1());
    QVERIFY(sim.bus.select(2).front()->setSetpoint(24.5));
    second.channel->requestPoll();
    QTRY_VERIFY_WITH_TIMEOUT(!second.channel->pollPending() && second.channel->latestValues[5] == 24.5, waitMs);
    QVERIFY(!second.channel->timeoutFlag.load());
}

void TestChannelLinks::tcpIdentificationAndPolling()
{
    SimProcess device({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--setpoint"), QStringLiteral("33.5")});
    QVERIFY(device.started());
    Channel c(3, tcp(device.port));
    QVERIFY(c.connected);
    auto interpreter = c.channel->getInterpreter();
    c.identification->steps = {
        {"V", [] { return CommandInterpreter::buildCommandV(1); }, {}},
        {"G", [] { return CommandInterpreter::buildCommandG(1); }, {}},
        {"X", [interpreter] { return interpreter->buildCommandX(1, {1, 3}); }, {}},
        {"Y", [] { return CommandInterpreter::buildCommandY(1); }, {}},
    };
    c.channel->startIdentification();
    QTRY_COMPARE_WITH_TIMEOUT(c.owner.finishedCalls.size(), std::size_t(1), waitMs);
    QCOMPARE(c.owner.connectionText, QStringLiteral("127.0.0.1"));
    QVERIFY(c.owner.chartTitle.endsWith(QStringLiteral(" / 127.0.0.1")));
    // The mailbox gets the text as delivered, without CR; the handler got it with CR and took it.
    const QStringList mailbox = c.identification->mailboxAnswers();
    QCOMPARE(mailbox.size(), 4);
    QVERIFY(!mailbox[0].endsWith(QLatin1Char('\r')));
    QCOMPARE(c.channel->getRecordedCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(c.channel->latestValues[5], 33.5, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    QCOMPARE(c.channel->getRecordedValues().size(), std::size_t(2));
    QCOMPARE(c.channel->getTransceiver()->unansweredPasses(), 0);
    QVERIFY(device.process.state() == QProcess::Running);
}

void TestChannelLinks::tcpDeviceDropsAndComesBack()
{
    SimProcess device({QStringLiteral("--tcp"), QStringLiteral("0")});
    QVERIFY(device.started());
    Channel c(4, tcp(device.port));
    QVERIFY(c.connected);
    c.startPolling({"G"});
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    QVERIFY(c.channel->latestValues[5] != 0.0);

    // The device closes the connection: requests time out until the link has connected again.
    device.control("drop");
    device.control("setpoint 44");
    c.channel->latestValues[5] = 0.0;
    for (int tick = 0; tick < 40 && c.channel->latestValues[5] != 44.0; ++tick) {
        c.channel->requestPoll();
        QTest::qWait(500);
    }
    QCOMPARE(c.channel->latestValues[5], 44.0);
    QVERIFY(!c.channel->timeoutFlag.load());
    QVERIFY(!c.channel->channelFault.load());
}

void TestChannelLinks::tcpCloseWhileARequestWaits()
{
    SimProcess device({QStringLiteral("--tcp"), QStringLiteral("0")});
    QVERIFY(device.started());
    auto c = std::make_unique<Channel>(6, tcp(device.port));
    QVERIFY(c->connected);
    c->startPolling({"G"});
    QTRY_VERIFY_WITH_TIMEOUT(!c->channel->pollPending(), waitMs);
    // The device stops answering; the next request's answer wait runs on the polling thread.
    QVERIFY(device.control("fault silent").startsWith(QLatin1String("ok")));
    Transceiver* transceiver = c->channel->getTransceiver();
    c->channel->requestPoll();
    QTRY_VERIFY_WITH_TIMEOUT(!transceiver->isAnswerReceived(), waitMs);
    // The window closes meanwhile: the channel goes without waiting for the device, and nothing of the
    // request reaches it afterwards.
    c.reset();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(device.process.state(), QProcess::Running);
}

void TestChannelLinks::tcpCycleGoesOnWhileTheUiThreadIsBusy()
{
    SimProcess device({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--setpoint"), QStringLiteral("21.5")});
    QVERIFY(device.started());
    Channel c(7, tcp(device.port));
    QVERIFY(c.connected);
    c.startPolling({"G", "S1", "S2"});
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    Transceiver* transceiver = c.channel->getTransceiver();
    const int sent = transceiver->sentPasses();
    QCOMPARE(transceiver->unansweredPasses(), 0);

    // This thread serves nothing while the polling thread runs a whole cycle: the polling thread tells the
    // answers it read itself, so every request is answered in its pass.
    c.channel->takeAnswerNews();
    c.channel->latestValues[5] = 0.0;
    c.channel->requestPoll();
    while (transceiver->sentPasses() < sent + 3)
        QThread::msleep(5);
    QCOMPARE(transceiver->unansweredPasses(), 0);
    QCOMPARE(transceiver->currentIndex(), 3u);
    // The cycle's end is not seen before its answers are: both wait for this thread.
    QVERIFY(c.channel->pollPending());
    QCOMPARE(c.channel->latestValues[5], 0.0);
    // The answers wait for this thread without a hand-over of their own: the tick takes them all.
    const ChannelInterface::AnswerNews tick = c.channel->takeAnswerNews();
    QVERIFY(tick.answered);
    QVERIFY(tick.latest[5]);
    QCOMPARE(c.channel->latestValues[5], 21.5);
    QVERIFY(c.channel->pollPending());
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    QCOMPARE(c.channel->latestValues[5], 21.5);
    QVERIFY(!c.channel->timeoutFlag.load());
    // The next cycle starts at the first entry again.
    c.channel->requestPoll();
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    QCOMPARE(transceiver->sentPasses(), sent + 6);
}

void TestChannelLinks::tcpAnswersOfAClosedLinkAreNeverDecoded()
{
    SimProcess device({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--setpoint"), QStringLiteral("18.5")});
    QVERIFY(device.started());
    Channel c(8, tcp(device.port));
    QVERIFY(c.connected);
    c.startPolling({"G", "S1"});
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    Transceiver* transceiver = c.channel->getTransceiver();
    const int sent = transceiver->sentPasses();
    c.channel->takeAnswerNews();

    // Both answers are read while this thread serves nothing; the link is closed before it takes them.
    c.channel->latestValues[5] = 0.0;
    c.channel->requestPoll();
    while (transceiver->sentPasses() < sent + 2)
        QThread::msleep(5);
    QCOMPARE(transceiver->unansweredPasses(), 0);
    c.channel->controlTransceiver(4);
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    const ChannelInterface::AnswerNews news = c.channel->takeAnswerNews();
    QVERIFY(!news.answered);
    QCOMPARE(c.channel->latestValues[5], 0.0);
}

void TestChannelLinks::serialDeviceDisappears()
{
    auto sim = std::make_unique<SimPty>();
    PortsTable ports;
    ports.map(7, sim->path());
    ConnectionParameters p = rs485(1);
    p.interfaceType = 0;
    p.port = QStringLiteral("COM7");
    Channel c(5, p);
    QVERIFY(c.connected);
    c.startPolling({"G"});
    QTRY_VERIFY_WITH_TIMEOUT(!c.channel->pollPending(), waitMs);
    // The device is unplugged: time-outs, the thread keeps its pace.
    sim.reset();
    c.channel->requestPoll();
    QTRY_VERIFY_WITH_TIMEOUT(c.channel->timeoutFlag.load(), waitMs);
    QVERIFY(!c.channel->channelFault.load());
    QVERIFY(!c.channel->getTransceiver()->hasEnded());
    // Plugged in again behind the same COM number: the next request opens the port and is answered.
    sim = std::make_unique<SimPty>();
    ports.map(7, sim->path());
    QVERIFY(sim->bus.select(1).front()->setSetpoint(61.0));
    for (int tick = 0; tick < 20 && c.channel->latestValues[5] != 61.0; ++tick) {
        c.channel->requestPoll();
        QTest::qWait(500);
    }
    QCOMPARE(c.channel->latestValues[5], 61.0);
    QVERIFY(!c.channel->timeoutFlag.load());
}

QTEST_GUILESS_MAIN(TestChannelLinks)
#include "tst_channel_links.moc"
