// Every answer keeps the time its own request was sent, however late the user-interface thread handles
// it: a value requested before a hole (the program stopped, the computer asleep: the elapsed clock jumps)
// is read before the hole and never after it. The simulated device on a pseudo-terminal (RS232, an RS485
// bus) in this process, and the devicesim program on 127.0.0.1; the test's clock follows real time and
// jumps an hour at once.

#include "ChannelTestSupport.h"

#include <Classtransceiver.h>
#include <Clock.h>
#include <MonotonicClock.h>
#include <RequestTimes.h>
#include <ValueFreshness.h>
#include <ValueGroups.h>
#include <classChannelInterface.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/ioctl.h>

namespace {

// Bounds a hang only: every wait ends on the event it waits for.
constexpr int waitMs = 30000;
constexpr qint64 holeMs = 3600 * 1000;
constexpr double valueBefore = 21.5;
constexpr double valueAfter = 42.25;
constexpr int serialCom = 9;

enum class LinkKind { rs232, rs485, tcp };
enum class Situation {
    through,   // the cycle was through before the hole
    inFlight,  // the device answers a request sent before the hole only after it
    held,      // the answer came before the hole, and this thread takes it only after it
    unread,    // the answer waits in the serial port, unread, when the late tick takes the hole's rows
};

// The device, its channel and the clock the test moves.
class Bench {
public:
    explicit Bench(LinkKind kind)
    {
        ConnectionParameters parameters;
        parameters.baudRate = 9600;
        parameters.dataBits = 8;
        parameters.stopBits = 1;
        parameters.slaveNumber = 1;
        if (kind == LinkKind::tcp) {
            if (!logDir_.isValid())
                return;
            device_ = std::make_unique<SimProcess>(QStringList{QStringLiteral("--tcp"), QStringLiteral("0"),
                                                               QStringLiteral("--setpoint"), QString::number(valueBefore),
                                                               QStringLiteral("--log"), logPath()});
            if (!device_->started())
                return;
            parameters.interfaceType = 2;
            parameters.port = QString::number(device_->port);
            parameters.host = QStringLiteral("127.0.0.1");
        } else {
            sim_ = std::make_unique<SimPty>(kind == LinkKind::rs485 ? std::vector<int>{1} : std::vector<int>{});
            if (!device()->setSetpoint(valueBefore))
                return;
            ports_.map(serialCom, sim_->path());
            parameters.interfaceType = kind == LinkKind::rs485 ? 1 : 0;
            parameters.port = QStringLiteral("COM%1").arg(serialCom);
        }
        auto scripted = std::make_unique<ScriptedIdentification>(&ui_);
        channel = std::make_unique<ChannelInterface>(&owner_, linkLibraryHandle(), std::move(scripted));
        owner_.onFinished = [this](int, bool ok) {
            if (ok)
                channel->startPolling();
        };
        connected = channel->createConnection(parameters) && channel->startConnection();
    }

    // The channel goes first: it reports to the owner.
    ~Bench() { channel.reset(); }

    void startPolling(std::vector<QString> codes) { channel->identificationFinished(true, &codes); }
    Transceiver* transceiver() const { return channel->getTransceiver(); }

    // Every answer is late (the link waits up to 1000 ms): the device answers 600 ms after a request.
    bool answerSlowly()
    {
        if (device_)
            return device_->control("late 600").startsWith(QLatin1String("ok"))
                && device_->control("fault late").startsWith(QLatin1String("ok"));
        device()->faults.kind = devicesim::FaultKind::Late;
        device()->faults.lateMs = 600;
        return true;
    }

    // The device's values change (while the program stands still).
    bool changeValues()
    {
        if (device_)
            return device_->control("setpoint " + QByteArray::number(valueAfter)).startsWith(QLatin1String("ok"));
        return device()->setSetpoint(valueAfter);
    }

    // The pseudo-terminal's device keeps its answers until the test sends them.
    void keepAnswers()
    {
        sim_->overrideAnswer = [this](const QByteArray& request) -> std::optional<QByteArray> {
            kept_ += sim_->bus.handleRequest(request, platform::monotonicMs()).bytes;
            return QByteArray();
        };
    }
    void sendKeptAnswers()
    {
        sim_->overrideAnswer = nullptr;
        sim_->pty.write(std::exchange(kept_, {}));
    }

    // Requests the device took so far: on the pseudo-terminal as it counts them, over TCP/IP as its log
    // says (devicesim answers from the values it has when it logs the request).
    int requestsTaken() const
    {
        if (sim_)
            return int(sim_->requests.size());
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        int count = 0;
        for (const QByteArray& line : log.readAll().split('\n'))
            count += line.startsWith("R ") ? 1 : 0;
        return count;
    }
    bool serial() const { return sim_ != nullptr; }
    // Bytes the device sent that wait in this process's end of the pseudo-terminal (the link's port), unread.
    int bytesWaiting() const
    {
        // The ports table names the terminal through a link of its own.
        const QString device = QFileInfo(sim_->path()).canonicalFilePath();
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& name : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            bool ok = false;
            const int fd = name.toInt(&ok);
            int count = 0;
            if (ok && fd > 2 && QFile::symLinkTarget(fds.filePath(name)) == device
                && ::ioctl(fd, FIONREAD, &count) == 0 && count > 0)
                return count;
        }
        return 0;
    }

    std::unique_ptr<ChannelInterface> channel;
    bool connected = false;

private:
    devicesim::SimulatedDevice* device() { return sim_->bus.select(1).front(); }
    QString logPath() const { return logDir_.filePath(QStringLiteral("device.log")); }

    QTemporaryDir logDir_;
    std::unique_ptr<SimProcess> device_;
    std::unique_ptr<SimPty> sim_;
    PortsTable ports_;
    QObject ui_;
    RecordingOwner owner_;
    QByteArray kept_;
};

std::span<const int> controlStateSlots()
{
    return valuegroups::find(QStringLiteral("G"))->fieldSlots;
}

// Whether each of the control state's values ('G') counts as read.
QString readMarks(const ValueFreshness::Reading& read)
{
    QString marks;
    for (int slot : controlStateSlots())
        marks += read.latest[std::size_t(slot)] ? QLatin1Char('r') : QLatin1Char('-');
    return marks;
}

// One polling cycle's answers handled here (those the link holds taken), and the cycle through.
bool cycleThrough(ChannelInterface& channel)
{
    return serveUntil([&channel] {
        channel.takeReadAnswers();
        return !channel.pollPending() && channel.latestValues[5] != 0.0;
    }, waitMs);
}

} // namespace

Q_DECLARE_METATYPE(LinkKind)
Q_DECLARE_METATYPE(Situation)

class TestAnswerTimes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void requestTimesDecide();
    void answersFindTheirRequests();
    void answersKeepTheirRequestTime_data();
    void answersKeepTheirRequestTime();

private:
    QTemporaryDir temp;
};

void TestAnswerTimes::initTestCase()
{
    QVERIFY(temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    QVERIFY(linkLibraryHandle());
}

// The rule itself: answers count by the time their requests were sent, whenever they were handled.
void TestAnswerTimes::requestTimesDecide()
{
    ValueFreshness f;
    // A late tick: requests before 1000 belong to the hole's first row, those after to the late row;
    // each row writes the reading it counts, not the newest answer of the value.
    f.answered(3, 31.0, 400);
    f.answered(4, 41.0, 1600);
    f.recordedAnswered({9.0, 9.5}, 900);
    f.answered(7, 70.0, 500);
    f.answered(7, 71.0, 1500);
    ValueFreshness::Reading before = f.takeBefore(1000);
    QVERIFY(before.latest[3] && before.latest[7] && before.recorded);
    QCOMPARE(before.values[7], 70.0);
    QCOMPARE(before.recordedValues, (std::vector<double>{9.0, 9.5}));
    QVERIFY(!before.latest[4]);
    ValueFreshness::Reading late = f.takeTick(1000);
    QVERIFY(late.latest[4] && late.latest[7]);
    QCOMPARE(late.values[7], 71.0);
    QVERIFY(!late.latest[3] && !late.recorded);

    // What takeBefore returned is taken; what it left stays, also for a second cut.
    f.reset();
    f.answered(2, 1.0, 100);
    f.answered(2, 3.0, 300);
    f.answered(5, 7.0, 700);
    QVERIFY(f.takeBefore(200).latest[2]);
    QVERIFY(!f.takeBefore(200).latest[2]);
    before = f.takeBefore(500);
    QVERIFY(before.latest[2] && !before.latest[5]);
    QCOMPARE(before.values[2], 3.0);
    late = f.takeTick();
    QVERIFY(!late.latest[2] && late.latest[5]);

    // A value requested before the cut is read before it, once, and by no row after it: the cut
    // stands, also for an answer to a request before it that comes later.
    f.reset();
    f.answered(6, 6.0, 100);
    QVERIFY(f.takeBefore(200).latest[6]);
    QVERIFY(!f.takeBefore(300).latest[6]);
    f.answered(8, 8.0, 150);
    QVERIFY(!f.holdsReadingBefore(400));
    const ValueFreshness::Reading after = f.takeTick();
    QVERIFY(!after.latest[6] && !after.latest[8]);
}

// Which request an answer belongs to, as the links report them: as read, or returned to the sender
// and reported later.
void TestAnswerTimes::answersFindTheirRequests()
{
    auto clock = std::make_shared<platform::SettableClock>(platform::now(), 1000);
    platform::ScopedClock scoped(clock);
    const QString g = CommandInterpreter::buildCommandG(1);
    const QString s1 = CommandInterpreter::buildCommandS(1, 1);
    RequestTimes none;
    QVERIFY(!none.readAnswer(QStringLiteral("[S01G0E"), 0));
    QVERIFY(!none.returnedAnswer(QStringLiteral("[S01G0E")));

    RequestTimes times;
    times.passEnded(times.sending(g), true);
    clock->advanceMs(1000);
    times.sending(s1);
    // Read after both went out, the one before answered: the last request's, whatever its letter.
    QCOMPARE(times.readAnswer(QStringLiteral("[S01S0E1"), 0), std::optional<qint64>(2000));
    QCOMPARE(times.readAnswer(QStringLiteral("[S01G0E1"), 0), std::optional<qint64>(2000));
    QCOMPARE(times.readAnswer(QStringLiteral("[S01K0E1"), 0), std::optional<qint64>(2000));

    // Returned to the sender and reported long after, in order.
    clock->advanceMs(1000);
    times.returned(times.sending(g), {QStringLiteral("[S01G0E2")});
    clock->advanceMs(1000);
    times.returned(times.sending(s1), {QStringLiteral("[S01S0E2")});
    clock->advanceMs(holeMs);
    QCOMPARE(times.returnedAnswer(QStringLiteral("[S01G0E2")), std::optional<qint64>(3000));
    QCOMPARE(times.returnedAnswer(QStringLiteral("[S01S0E2")), std::optional<qint64>(4000));

    // Reported before its sender was back: the request on its way; the next one with the same text
    // is its own.
    const qint64 fifth = clock->elapsedMs();
    const quint64 early = times.sending(g);
    QCOMPARE(times.returnedAnswer(QStringLiteral("[S01G0E3")), std::optional<qint64>(fifth));
    times.returned(early, {QStringLiteral("[S01G0E3")});
    clock->advanceMs(1000);
    times.returned(times.sending(g), {QStringLiteral("[S01G0E3")});
    QCOMPARE(times.returnedAnswer(QStringLiteral("[S01G0E3")), std::optional<qint64>(fifth + 1000));

    // A close drops what the link returned and has not reported, also what comes back after it.
    clock->advanceMs(1000);
    times.returned(times.sending(g), {QStringLiteral("[S01G0E4")});
    const quint64 cut = times.sending(g);
    times.closed();
    times.returned(cut, {QStringLiteral("[S01G0E4")});
    clock->advanceMs(1000);
    times.returned(times.sending(g), {QStringLiteral("[S01G0E4")});
    QCOMPARE(times.returnedAnswer(QStringLiteral("[S01G0E4")), std::optional<qint64>(fifth + 3000));
}

void TestAnswerTimes::answersKeepTheirRequestTime_data()
{
    QTest::addColumn<LinkKind>("link");
    QTest::addColumn<Situation>("situation");
    const std::pair<LinkKind, const char*> links[] = {
        {LinkKind::rs232, "RS232 pty"}, {LinkKind::rs485, "RS485 pty bus"}, {LinkKind::tcp, "TCP/IP 127.0.0.1"}};
    const std::pair<Situation, const char*> situations[] = {
        {Situation::through, "cycle through before the hole"},
        {Situation::inFlight, "request in flight at the hole"},
        {Situation::held, "answer held until after the hole"}};
    for (const auto& [link, linkName] : links) {
        for (const auto& [situation, situationName] : situations)
            QTest::addRow("%s, %s", linkName, situationName) << link << situation;
    }
    // A TCP/IP link reads on the polling thread and holds the answer: the held rows above.
    QTest::addRow("RS232 pty, answer unread in the port at the hole") << LinkKind::rs232 << Situation::unread;
    QTest::addRow("RS485 pty bus, answer unread in the port at the hole") << LinkKind::rs485 << Situation::unread;
}

void TestAnswerTimes::answersKeepTheirRequestTime()
{
    QFETCH(LinkKind, link);
    QFETCH(Situation, situation);
    auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
    platform::ScopedClock scoped(clock);
    Bench b(link);
    QVERIFY(b.connected);
    ChannelInterface& channel = *b.channel;
    Transceiver* transceiver = b.transceiver();
    // Polling starts with a cycle; the test's own starts once that is through and taken.
    b.startPolling({"G"});
    QVERIFY(cycleThrough(channel));
    channel.takeAnswerNews();
    channel.takeFreshValues();
    channel.latestValues[5] = 0.0;
    if (situation == Situation::inFlight)
        QVERIFY(b.answerSlowly());
    if ((situation == Situation::held || situation == Situation::unread) && b.serial())
        b.keepAnswers();

    const qint64 startMs = platform::clockElapsedMs();
    const int taken = b.requestsTaken();
    const int sent = transceiver->sentPasses();
    channel.requestPoll();
    switch (situation) {
    case Situation::through:
        QVERIFY(cycleThrough(channel));
        QCOMPARE(channel.latestValues[5], valueBefore);
        break;
    case Situation::inFlight:
        // The device has the request, and its answer holds the values from before the change below (on
        // the pseudo-terminal the answer waits for a timer of this thread; over TCP/IP the polling thread
        // waits for it). That the request is out is not enough: the change could reach the device first.
        QVERIFY(serveUntil([&] { return b.requestsTaken() > taken; }, waitMs));
        break;
    case Situation::held: {
        // This thread serves nothing while the answer comes: over TCP/IP the polling thread reads it and
        // the link keeps it; on a serial line it waits in the port.
        if (b.serial()) {
            QVERIFY(serveUntil([&] { return b.requestsTaken() > taken; }, waitMs));
            b.sendKeptAnswers();
        } else {
            const QDeadlineTimer hang(waitMs);
            while (transceiver->sentPasses() == sent && !hang.hasExpired())
                QThread::msleep(5);
            QVERIFY(transceiver->sentPasses() > sent);
        }
        QCOMPARE(channel.latestValues[5], 0.0);
        break;
    }
    case Situation::unread: {
        // The answer comes into the port while this thread serves nothing; the hole follows at once, and the
        // late tick's first row reads the port before it takes anything.
        QVERIFY(serveUntil([&] { return b.requestsTaken() > taken; }, waitMs));
        b.sendKeptAnswers();
        const QDeadlineTimer hang(waitMs);
        while (b.bytesWaiting() == 0 && !hang.hasExpired())
            QThread::msleep(1);
        QVERIFY(b.bytesWaiting() > 0);
        QVERIFY(b.changeValues());
        clock->advanceMs(holeMs);
        const qint64 afterHoleMs = platform::clockElapsedMs();
        // As a hole's block does: what the link holds and its port has waiting first, then the look.
        channel.takeReadAnswers();
        QVERIFY(channel.holdsReadingBefore(afterHoleMs));
        QCOMPARE(readMarks(channel.takeFreshValuesBefore(afterHoleMs)), QStringLiteral("rrr"));
        QCOMPARE(channel.latestValues[5], valueBefore);
        QVERIFY(cycleThrough(channel));
        QCOMPARE(readMarks(channel.takeFreshValues(afterHoleMs)), QStringLiteral("---"));
        return;
    }
    }

    // The hole: the device's values change while the program stands still.
    QVERIFY(b.changeValues());
    clock->advanceMs(holeMs);
    const qint64 afterHoleMs = platform::clockElapsedMs();
    // The answer on its way comes after the hole (on a loaded machine it may come after the link gave the
    // request up, and the cycle may be through before it).
    if (situation == Situation::inFlight) {
        QVERIFY(serveUntil([&] {
            channel.takeReadAnswers();
            return channel.latestValues[5] == valueBefore;
        }, waitMs));
    }
    QVERIFY(cycleThrough(channel));
    QCOMPARE(channel.latestValues[5], valueBefore);

    // Its request was sent after the start and before the hole: the hole's first row reads it, the
    // late row does not.
    QCOMPARE(readMarks(channel.takeFreshValuesBefore(startMs)), QStringLiteral("---"));
    QCOMPARE(readMarks(channel.takeFreshValuesBefore(afterHoleMs)), QStringLiteral("rrr"));
    QCOMPARE(readMarks(channel.takeFreshValues(afterHoleMs)), QStringLiteral("---"));

    // A value requested after the hole counts only after it.
    channel.latestValues[5] = 0.0;
    channel.requestPoll();
    QVERIFY(cycleThrough(channel));
    QCOMPARE(channel.latestValues[5], valueAfter);
    QCOMPARE(readMarks(channel.takeFreshValuesBefore(afterHoleMs)), QStringLiteral("---"));
    QCOMPARE(readMarks(channel.takeFreshValues(afterHoleMs)), QStringLiteral("rrr"));
}

QTEST_GUILESS_MAIN(TestAnswerTimes)
#include "tst_answer_times.moc"
