// The simulated thermostat's logic, driven with hand-written request frames and a clock of our own.

#include "Classcommandinterpreter.h"
#include "SimulatedDevice.h"

#include <QtTest>

using namespace devicesim;

// Feeds literal request frames and control texts to the simulated device, its bus and its request
// framer, and checks the reply bytes, the delay and drop marks and the state left behind. Time is
// an argument in milliseconds, so minutes of heating or a queue of late answers pass without
// waiting. Slots ending in _data fill the table that the slot of the same name fetches row by row.
// Devices are built inside each slot, so no state passes from one test to the next, but within a
// slot the order of the calls matters because request counts, pending answers and temperatures
// build up.
class TestSimulatedDevice : public QObject {
    Q_OBJECT

private slots:
    void answersCarryRequestAddress();
    void controlStateCommand();
    void temperaturesFollowSetpoint();
    void refusesBrokenRequests_data();
    void refusesBrokenRequests();
    void faults_data();
    void faults();
    void faultLettersFilter();
    void faultFromRequest();
    void inOrder_data();
    void inOrder();
    void inOrderKeepsLettersInLine();
    void missLeavesOneUnanswered();
    void busAnswersOwnAddressOnly();
    void listingFeedsRecording();
    void noListing();
    void pumpWrites();
    void framer();
    void controlCommands();
};

// The address in the request picks the address in the answer: a default bus replies as 07 to one
// frame and as 01 to the next.
void TestSimulatedDevice::answersCarryRequestAddress()
{
    DeviceBus bus;
    const Reply reply = bus.handleRequest("[M07Y07CF\r", 0);  // no X yet: the error answer
    // The length field counts the characters before the checksum: the seven of [S07Y0B and the
    // four of "EY" make 11, which is 0B.
    QCOMPARE(reply.bytes, QByteArray("[S07Y0B\"EY\"") + CommandInterpreter::calcChecksum(QStringLiteral("[S07Y0B\"EY\"")).toLatin1()
                              + "\r");
    const Reply serial = bus.handleRequest("[M01F07B6\r", 0);
    QCOMPARE(serial.bytes, QByteArray("[S01F0F0012D68777\r"));
}

void TestSimulatedDevice::controlStateCommand()
{
    // The arguments are the address and the starting time of the device's clock.
    SimulatedDevice device(1, 0);
    // 0BB8 is 3000, a setpoint in hundredths of a degree, so the device must end up at 30.00.
    const Reply reply = device.handleRequest("[M01G0DE*0BB8" + CommandInterpreter::calcChecksum(QStringLiteral("[M01G0DE*0BB8")).toLatin1(), 0);
    QCOMPARE(device.mode(), QLatin1Char('E'));
    QCOMPARE(device.setpoint(), 30.0);
    // 15 hex is 21 characters: seven of header, two of state and three values of four digits each.
    QVERIFY(reply.bytes.startsWith("[S01G15E1"));
    QVERIFY(CommandInterpreter::checkFrame(QString::fromLatin1(reply.bytes)));
    const GAnswer answer = CommandInterpreter::parseAnswerG(QString::fromLatin1(reply.bytes));
    QCOMPARE(answer.values.size(), std::size_t(3));
    QCOMPARE(*answer.values[0], 30.0);

    // A setpoint outside the device's limits (-40 to 200) is not taken; "*" keeps the mode.
    device.handleRequest("[M01G0D**7530" + CommandInterpreter::calcChecksum(QStringLiteral("[M01G0D**7530")).toLatin1(), 0);
    // 7530 is 30000, or 300.00 degrees, so the 30.0 of the first request has to survive. The E
    // also dates from that request, as this one carries * in its place.
    QCOMPARE(device.setpoint(), 30.0);
    QCOMPARE(device.mode(), QLatin1Char('E'));
}

// Steps the clock by hand through ten minutes of heating and then one hour switched off.
// Temperatures are checked against bounds rather than exact values, so the model's curve may
// change as long as its direction and end point hold.
void TestSimulatedDevice::temperaturesFollowSetpoint()
{
    SimulatedDevice device(1, 0);
    QVERIFY(device.setSetpoint(60.0));
    double previous = device.internalTemperature();
    // Ten-second steps up to 600 s; the temperature may stand still between two steps but must not
    // fall.
    for (qint64 t = 10'000; t <= 600'000; t += 10'000) {
        device.advance(t);
        QVERIFY(device.internalTemperature() >= previous);
        previous = device.internalTemperature();
    }
    QVERIFY2(qAbs(device.internalTemperature() - 60.0) < 0.5, qPrintable(QString::number(device.internalTemperature(), 'g', 17)));
    // The process temperature gets a wider margin than the internal one, which has to be within
    // half a degree by now.
    QVERIFY(device.processTemperature() > 55.0);
    QCOMPARE(device.deviceState(), 4);

    device.setMode(QLatin1Char('O'));
    // One jump from 600 s to 4200 s, so advance must cope with a whole hour in a single call.
    device.advance(4'200'000);
    QVERIFY(device.internalTemperature() < 60.0);
    QCOMPARE(device.deviceState(), 0);
    QCOMPARE(device.pumpSpeed(), 0);
}

// Each frame breaks one rule. Where the broken part is not the checksum itself, the checksum is
// computed to match, so the refusal cannot come from there.
void TestSimulatedDevice::refusesBrokenRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    // The bytes add up to 1C9, so the right checksum is C9; C8 is off by one.
    QTest::newRow("wrong checksum") << QByteArray("[M01Y07C8\r");
    // CA is correct for these characters, but the length says 8 where only seven stand before the
    // checksum.
    QTest::newRow("wrong length") << QByteArray("[M01Y08CA\r");
    QTest::newRow("lower-case") << QByteArray("[m01Y07E9\r");
    QTest::newRow("answer frame") << QByteArray("[S01Y07CF\r");
    QTest::newRow("unknown letter") << QByteArray("[M01K07BB\r");
    // Letter and length are in order here; only the block number 4 is refused.
    QTest::newRow("S block 4") << QByteArray("[M01S084F8\r");
    QTest::newRow("empty") << QByteArray();
}

void TestSimulatedDevice::refusesBrokenRequests()
{
    QFETCH(QByteArray, request);
    SimulatedDevice device(1, 0);
    // Refused means silence, not an error answer. A well-formed Y before any X is different: that
    // one does get an error frame.
    QVERIFY(device.handleRequest(request, 0).bytes.isEmpty());
}

// One row per fault kind, with what the reply must look like. For rows that are not answered,
// frameOk has no effect, because the test returns before checking the frame.
void TestSimulatedDevice::faults_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("frameOk");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("drop");

    QTest::newRow("none") << int(FaultKind::None) << true << true << 0 << false;
    QTest::newRow("silent") << int(FaultKind::Silent) << false << false << 0 << false;
    // 1500 ms is the delay a device has when lateMs is left alone.
    QTest::newRow("late") << int(FaultKind::Late) << true << true << 1500 << false;
    QTest::newRow("garbage") << int(FaultKind::Garbage) << true << false << 0 << false;
    QTest::newRow("bad checksum") << int(FaultKind::BadChecksum) << true << false << 0 << false;
    // The error answer is a sound frame with a correct checksum; it differs from a normal one only
    // in carrying no limits.
    QTest::newRow("error answer") << int(FaultKind::ErrorAnswer) << true << true << 0 << false;
    // Drop gives no bytes, as Silent does; the drop mark is what tells the two apart.
    QTest::newRow("drop") << int(FaultKind::Drop) << false << false << 0 << true;
    // On an idle device there is nothing to wait for, so the delay is just the request's own 1500
    // ms.
    QTest::newRow("in order") << int(FaultKind::InOrder) << true << true << 1500 << false;
}

void TestSimulatedDevice::faults()
{
    QFETCH(int, kind);
    QFETCH(bool, answered);
    QFETCH(bool, frameOk);
    QFETCH(int, delay);
    QFETCH(bool, drop);

    SimulatedDevice device(1, 0);
    device.faults.kind = FaultKind(kind);
    // Eight asterisks fill the places of two four-digit limits, so the length is 7 + 8 = 15, or
    // 0F.
    const Reply reply = device.handleRequest("[M01L0F********1B\r", 0);
    QCOMPARE(!reply.bytes.isEmpty(), answered);
    QCOMPARE(reply.delayMs, delay);
    QCOMPARE(reply.drop, drop);
    // Silent and Drop end here, since there is no text to examine.
    if (!answered)
        return;
    const QString text = QString::fromLatin1(reply.bytes);
    // Holds for garbage too: the damage comes after the header.
    QVERIFY(text.startsWith(QLatin1String("[S01")));
    QCOMPARE(CommandInterpreter::checkFrame(text), frameOk);
    CommandInterpreter interpreter;
    DataAnswer answer;
    interpreter.parseAnswer(text, answer);
    const bool limitsRead = answer.values.size() == 2;
    // A bad checksum still yields both limits, because parseAnswer does not reject the frame for
    // it. Whoever reads answers has to call checkFrame as well.
    QCOMPARE(limitsRead, FaultKind(kind) == FaultKind::None || FaultKind(kind) == FaultKind::Late
                             || FaultKind(kind) == FaultKind::BadChecksum || FaultKind(kind) == FaultKind::InOrder);
}

// With letters set, the fault applies only to the requests named there: Z goes silent while F is
// answered as usual.
void TestSimulatedDevice::faultLettersFilter()
{
    SimulatedDevice device(1, 0);
    device.faults.kind = FaultKind::Silent;
    device.faults.letters = QStringLiteral("YZ");
    QVERIFY(device.handleRequest("[M01Z08U20\r", 0).bytes.isEmpty());
    QVERIFY(!device.handleRequest("[M01F07B6\r", 0).bytes.isEmpty());
}

// The fault starts with the device's n-th request; the ones before are answered at once.
void TestSimulatedDevice::faultFromRequest()
{
    SimulatedDevice device(1, 0);
    device.faults.kind = FaultKind::Late;
    device.faults.lateMs = 400;
    device.faults.fromRequest = 3;
    QCOMPARE(device.handleRequest("[M01F07B6\r", 0).delayMs, 0);
    QCOMPARE(device.handleRequest("[M01F07B6\r", 0).delayMs, 0);
    // The third request is the first late one, and the fourth is late too: fromRequest is a
    // starting point, not a single hit.
    QCOMPARE(device.handleRequest("[M01F07B6\r", 0).delayMs, 400);
    QCOMPARE(device.handleRequest("[M01F07B6\r", 0).delayMs, 400);
}

// One request at a time, in order: each starts when it comes or when the answer before it has gone.
void TestSimulatedDevice::inOrder_data()
{
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<QList<int>>("arrivals");
    QTest::addColumn<int>("miss");           // the device's request that is lost (from 1); 0: none
    QTest::addColumn<QList<int>>("delays");  // -1: no answer
    QTest::addColumn<int>("overlaps");

    // The second arrives at 1000, starts at 1500 and is done at 3000, a delay of 2000. The third
    // arrives at 2000, starts at 3000 and is done at 4500, a delay of 2500. Both found the device
    // busy, hence two overlaps.
    QTest::newRow("one after another") << 1500 << QList<int>{0, 1000, 2000} << 0 << QList<int>{1500, 2000, 2500} << 2;
    // By 5000 the queue has been empty since 3000, so the third request waits only for itself.
    QTest::newRow("queue drained") << 1500 << QList<int>{0, 1000, 5000} << 0 << QList<int>{1500, 2000, 1500} << 1;
    // A request arriving at the very moment the previous answer is due does not count as an
    // overlap.
    QTest::newRow("asked as the answer goes") << 1500 << QList<int>{0, 1500, 3000} << 0 << QList<int>{1500, 1500, 1500}
                                              << 0;
    QTest::newRow("no time per request") << 0 << QList<int>{0, 0, 0} << 0 << QList<int>{0, 0, 0} << 0;
    // The lost request came while the first was served; the next starts when the first is answered.
    QTest::newRow("missed takes no time") << 1500 << QList<int>{0, 1000, 1000} << 2 << QList<int>{1500, -1, 2000} << 2;
    // The first answer left at 1500, so at 2000 neither the lost request nor the one after it
    // meets a busy device.
    QTest::newRow("missed when idle") << 1500 << QList<int>{0, 2000, 2000} << 2 << QList<int>{1500, -1, 1500} << 0;
    QTest::newRow("first missed") << 300 << QList<int>{0, 0} << 1 << QList<int>{-1, 300} << 0;
}

// Sends the same request at each arrival time to one device, so every delay depends on the
// requests before it.
void TestSimulatedDevice::inOrder()
{
    QFETCH(int, lateMs);
    QFETCH(QList<int>, arrivals);
    QFETCH(int, miss);
    QFETCH(QList<int>, delays);
    QFETCH(int, overlaps);

    SimulatedDevice device(1, 0);
    device.faults.kind = FaultKind::InOrder;
    device.faults.lateMs = lateMs;
    device.faults.missRequest = miss;
    for (qsizetype i = 0; i < arrivals.size(); ++i) {
        const Reply reply = device.handleRequest("[M01F07B6\r", arrivals[i]);
        // A lost request has a delay of 0, like a prompt answer, so the empty bytes have to be
        // looked at first.
        QCOMPARE(reply.bytes.isEmpty() ? -1 : reply.delayMs, delays[i]);
    }
    QCOMPARE(device.overlaps(), overlaps);
    QVERIFY(device.stateLine().endsWith(QStringLiteral(" overlaps=%1").arg(overlaps)));
}

// Requests the fault leaves out take no time of their own but still wait their turn: answers stay in order.
void TestSimulatedDevice::inOrderKeepsLettersInLine()
{
    SimulatedDevice device(1, 0);
    device.faults.kind = FaultKind::InOrder;
    device.faults.lateMs = 400;
    device.faults.letters = QStringLiteral("V");
    QCOMPARE(device.handleRequest("[M01F07B6\r", 0).delayMs, 0);
    // Due at 100 + 400 = 500, which is the time the next request has to wait for.
    QCOMPARE(device.handleRequest("[M01V07C6\r", 100).delayMs, 400);
    // F is not covered by the fault, yet it arrives at 200 and may not overtake the answer due at
    // 500: 300 ms.
    QCOMPARE(device.handleRequest("[M01F07B6\r", 200).delayMs, 300);
    // Starts at 500, ends at 900, arrived at 300: 600 ms.
    QCOMPARE(device.handleRequest("[M01V07C6\r", 300).delayMs, 600);
    QCOMPARE(device.overlaps(), 2);
}

// One chosen request goes unanswered; the fault mode and every other request stay as they were.
void TestSimulatedDevice::missLeavesOneUnanswered()
{
    DeviceBus bus({1, 2});
    QVERIFY(!bus.handleRequest("[M01F07B6\r", 0).bytes.isEmpty());
    // The count starts at the command, not at the device's first request: one was answered
    // already, so the lost one is the third overall.
    QCOMPARE(bus.control(QStringLiteral("@1 miss 2"), 0), QStringLiteral("ok miss 2"));
    QVERIFY(!bus.handleRequest("[M01F07B6\r", 0).bytes.isEmpty());
    QVERIFY(!bus.handleRequest("[M02F07B7\r", 0).bytes.isEmpty());  // another device's requests do not count
    QVERIFY(bus.handleRequest("[M01F07B6\r", 0).bytes.isEmpty());
    QVERIFY(!bus.handleRequest("[M01F07B6\r", 0).bytes.isEmpty());
    // The lost request is counted along with the three answered ones.
    QCOMPARE(bus.select(1).front()->faults.requests, 4);
    QCOMPARE(bus.select(1).front()->faults.kind, FaultKind::None);

    // Late answers are on their way together: one asked for meanwhile is an overlap, lost or not.
    QCOMPARE(bus.control(QStringLiteral("@1 fault late"), 0), QStringLiteral("ok fault late"));
    QCOMPARE(bus.control(QStringLiteral("@1 miss 1"), 0), QStringLiteral("ok miss 1"));
    QCOMPARE(bus.handleRequest("[M01F07B6\r", 1000).delayMs, 0);  // lost: no answer, no delay
    QCOMPARE(bus.handleRequest("[M01F07B6\r", 1000).delayMs, 1500);
    // Late does not queue. The answer before is due at 2500, yet this one is due at 3500; in order
    // it would start at 2500 and take 2000 ms.
    QCOMPARE(bus.handleRequest("[M01F07B6\r", 2000).delayMs, 1500);
    QCOMPARE(bus.control(QStringLiteral("overlaps"), 2000), QStringLiteral("ok overlaps 1"));
    QCOMPARE(bus.control(QStringLiteral("@2 overlaps"), 2000), QStringLiteral("ok overlaps 0"));

    QCOMPARE(bus.control(QStringLiteral("@1 miss 1"), 5000), QStringLiteral("ok miss 1"));
    // A count of 0 cancels the pending miss, so the next request is answered.
    QCOMPARE(bus.control(QStringLiteral("@1 miss 0"), 5000), QStringLiteral("ok miss 0"));
    QVERIFY(!bus.handleRequest("[M01F07B6\r", 5000).bytes.isEmpty());
    QVERIFY(bus.control(QStringLiteral("miss -1"), 0).startsWith(QLatin1String("error")));
    QVERIFY(bus.control(QStringLiteral("miss soon"), 0).startsWith(QLatin1String("error")));
}

// Requests for an address that is not on the bus get no bytes at all, as on a real line where
// nobody listens.
void TestSimulatedDevice::busAnswersOwnAddressOnly()
{
    DeviceBus bus({1, 2, 5});
    QVERIFY(bus.isBus());
    QVERIFY(bus.handleRequest("[M03F07B8\r", 0).bytes.isEmpty());
    QVERIFY(bus.handleRequest("[M02F07B7\r", 0).bytes.startsWith("[S02F0F0012D688"));
    // The serial number grows with the address: 1 ends in 687, 2 in 688 and 5 in 68B.
    QVERIFY(bus.handleRequest("[M05F07BA\r", 0).bytes.startsWith("[S05F0F0012D68B"));
    QCOMPARE(bus.select(2).size(), std::size_t(1));
    // Address 0 selects every device.
    QCOMPARE(bus.select(0).size(), std::size_t(3));
}

void TestSimulatedDevice::listingFeedsRecording()
{
    // What an identification does: count, descriptions, X with their formats, then Y.
    SimulatedDevice device(1, 0);
    CommandInterpreter interpreter;
    // The clock stays at 1000 for the whole exchange. Answers are decoded as UTF-8, requests go
    // out as Latin-1.
    auto exchange = [&](const QString& request) {
        return QString::fromUtf8(device.handleRequest(request.toLatin1(), 1000).bytes);
    };
    // Runs once for the normal listing and once for the service listing, on the same device and
    // interpreter, so the second X must replace the first choice.
    for (bool service : {false, true}) {
        ZAnswer count;
        CommandInterpreter::parseAnswerZ(exchange(CommandInterpreter::buildCommandZ(1, service)), count);
        QCOMPARE(count.address, 1);
        QVERIFY(count.variable >= 8);
        std::vector<int> chosen;
        CommandInterpreter::FormatMap formats;
        CommandInterpreter::ExponentMap exponents;
        // Positions count from 1, and the last one equals the count.
        for (int position = 1; position <= count.variable; ++position) {
            const QString text = exchange(CommandInterpreter::buildCommandZ(1, service, position));
            QVERIFY(CommandInterpreter::checkFrame(text));
            ZAnswer answer;
            CommandInterpreter::parseAnswerZ(text, answer);
            QCOMPARE(answer.variable, position);
            QVERIFY2(answer.variableDescription, qPrintable(text));
            chosen.push_back(answer.variableDescription->variable);
            // Keyed by variable number, not by listing position, since the interpreter looks
            // values up by variable.
            formats[answer.variableDescription->variable] = {answer.variableDescription->format,
                                                              answer.variableDescription->width};
            exponents[answer.variableDescription->variable] = answer.variableDescription->exponent;
        }
        // One past the end still gets an answer, but one without a description.
        ZAnswer beyond;
        CommandInterpreter::parseAnswerZ(exchange(CommandInterpreter::buildCommandZ(1, service, count.variable + 1)), beyond);
        QVERIFY(!beyond.variableDescription);

        // Formats and exponents have to be in place before the X and Y answers are parsed, as they
        // say how to cut and scale the digits.
        interpreter.setFormats(formats);
        interpreter.setExponents(exponents);
        DataAnswer echo;
        interpreter.parseAnswer(exchange(interpreter.buildCommandX(1, chosen)), echo);
        QCOMPARE(echo.values.size(), chosen.size());
        DataAnswer values;
        // Y carries no variable list; it returns what the X before it chose, in that order.
        const QString y = exchange(CommandInterpreter::buildCommandY(1));
        QVERIFY(CommandInterpreter::checkFrame(y));
        interpreter.parseAnswer(y, values);
        QCOMPARE(values.status, 0);
        QCOMPARE(values.values.size(), chosen.size());
        QCOMPARE(*values.values[0], 25.0);  // variable 100 comes first: the setpoint
    }
}

void TestSimulatedDevice::noListing()
{
    SimulatedDevice device(1, 0);
    // With the listing off, a Z request gets silence, not a count of zero.
    device.faults.listing = false;
    QVERIFY(device.handleRequest("[M01Z08U20\r", 0).bytes.isEmpty());
}

void TestSimulatedDevice::pumpWrites()
{
    SimulatedDevice device(1, 0);
    const QString speed = CommandInterpreter::buildCommandQ(1, 2203, {1200});
    // Skips the seven header characters; 089B is variable 2203 and 04B0 is 1200.
    QCOMPARE(QString::fromLatin1(device.handleRequest(speed.toLatin1(), 0).bytes).mid(7, 8), QStringLiteral("089B04B0"));
    // The write is acknowledged at once, but the speed is read only after a simulated minute.
    device.advance(60'000);
    QCOMPARE(device.pumpSpeed(), 1200);
    CommandInterpreter interpreter;
    DataAnswer answer;
    // The request text is not used. The call tells the interpreter which three variables to
    // expect, the same ones the frame below names as 27BE, 03E6 and 03B1.
    interpreter.buildCommandT(1, {10174, 998, 945});
    interpreter.parseAnswer(QString::fromLatin1(device.handleRequest("[M01T1327BE03E603B165\r", 60'000).bytes), answer);
    QCOMPARE(answer.values.size(), std::size_t(3));
    QCOMPARE(*answer.values[0], 5.0);
    QCOMPARE(*answer.values[1], 1.0);
    QCOMPARE(*answer.values[2], 4.0);
}

// Uses one framer throughout, because what matters is the remainder it keeps between calls.
void TestSimulatedDevice::framer()
{
    RequestFramer framer;
    auto requests = framer.feed("[M01Y07");
    QVERIFY(requests.empty());
    // Completes the first request, brings a second whole one and leaves [M01 waiting. The line
    // feed after the CR must not end up in the second request.
    requests = framer.feed("C9\r\n[M01F07B6\r[M01");
    QCOMPARE(requests.size(), std::size_t(2));
    QCOMPARE(requests[0], QByteArray("[M01Y07C9\r"));
    QCOMPARE(requests[1], QByteArray("[M01F07B6\r"));
    // A line without end is dropped up to its CR, and the next request gets through.
    requests = framer.feed(QByteArray(RequestFramer::maxRequestLength + 10, 'x'));
    QVERIFY(requests.empty());
    // The CR after yyy ends the overlong line, which began with the [M01 left over from before.
    requests = framer.feed("yyy\r[M01Y07C9\r");
    QCOMPARE(requests.size(), std::size_t(1));
    QCOMPARE(requests[0], QByteArray("[M01Y07C9\r"));
}

void TestSimulatedDevice::controlCommands()
{
    DeviceBus bus({1, 2});
    // The prefix @2 limits a command to that device; the letters after the fault's name go into
    // its filter.
    QCOMPARE(bus.control(QStringLiteral("@2 fault silent Y"), 0), QStringLiteral("ok fault silent"));
    QCOMPARE(bus.select(2).front()->faults.kind, FaultKind::Silent);
    QCOMPARE(bus.select(2).front()->faults.letters, QStringLiteral("Y"));
    QCOMPARE(bus.select(1).front()->faults.kind, FaultKind::None);
    QCOMPARE(bus.control(QStringLiteral("setpoint 31.5"), 0), QStringLiteral("ok setpoint 31.5"));
    QCOMPARE(bus.select(1).front()->setpoint(), 31.5);
    QCOMPARE(bus.control(QStringLiteral("setpoint 500"), 0), QStringLiteral("error setpoint out of range"));
    QCOMPARE(bus.control(QStringLiteral("setpoint abc"), 0), QStringLiteral("error setpoint is not a number"));
    // Qt's number conversion accepts "nan", and NaN compares false with both limits, so it needs a
    // refusal of its own.
    QCOMPARE(bus.control(QStringLiteral("setpoint nan"), 0), QStringLiteral("error setpoint is not a number"));
    // None of the three refused commands may have touched the setpoint.
    QCOMPARE(bus.select(1).front()->setpoint(), 31.5);
    QVERIFY(bus.control(QStringLiteral("mode X"), 0).startsWith(QLatin1String("error")));
    QVERIFY(bus.control(QStringLiteral("@9 state"), 0).startsWith(QLatin1String("error")));
    QVERIFY(bus.control(QStringLiteral("fault wobble"), 0).startsWith(QLatin1String("error")));
    QVERIFY(bus.control(QStringLiteral("@2 state"), 0).startsWith(QLatin1String("state address=2 mode=I")));
    QCOMPARE(bus.control(QStringLiteral("@2 fault inorder V"), 0), QStringLiteral("ok fault inorder"));
    // The fault and the overlap count close the state line, in this order.
    QVERIFY(bus.control(QStringLiteral("@2 state"), 0).endsWith(QLatin1String(" fault=inorder overlaps=0")));
    QCOMPARE(bus.control(QStringLiteral("overlaps"), 0), QStringLiteral("ok overlaps 0"));
}

QTEST_GUILESS_MAIN(TestSimulatedDevice)
#include "tst_simulateddevice.moc"
