// Answer handling of the channel: every letter, the frame gate and check, the latest-value table and
// the recorded values. Answers come from the simulated device's own logic or are framed by hand
// where a fault is wanted.

#include "ChannelTestSupport.h"

#include <AnswerText.h>
#include <Classtransceiver.h>
#include <Cp1252.h>
#include <classChannelInterface.h>

#include <QStringDecoder>
#include <QtTest>

#include <cmath>

namespace {

// Each test builds its own, so no value, flag or count carries over from one test to the next. The
// channel gets no link library handle (nullptr) and the tests put answers in directly, so the
// outcome depends on the text alone.
struct Fixture {
    explicit Fixture(int interfaceType = 0, const QString& port = QStringLiteral("COM1"), int client = 1,
                     const QString& host = QString())
    {
        // The raw pointer is taken before the move, because `scripted` is empty afterwards. The
        // channel then owns the object, and `identification` may only be used while the channel
        // lives.
        auto scripted = std::make_unique<ScriptedIdentification>(&ui);
        identification = scripted.get();
        channel = std::make_unique<ChannelInterface>(&owner, nullptr, std::move(scripted));
        ConnectionParameters parameters;
        parameters.interfaceType = interfaceType;
        parameters.port = port;
        parameters.slaveNumber = client;
        parameters.host = host;
        channel->createConnection(parameters);
    }
    // Hands over one byte per character, so a frame passed here must stay within Latin-1. The 1 is
    // the channel number, not the client address inside the frame.
    void answer(const QString& frame) { channel->handleAnswer(frame.toLatin1(), 1); }
    // The device's own answer to a request.
    QString deviceAnswer(const QString& request)
    {
        return QString::fromUtf8(device.handleRequest(request.toLatin1(), 0).bytes);
    }

    // Members are destroyed in reverse order. `ui` and `owner` stand before `channel` because the
    // channel is built on pointers to them and has to go first.
    QObject ui;
    RecordingOwner owner;
    ScriptedIdentification* identification = nullptr;
    std::unique_ptr<ChannelInterface> channel;
    devicesim::SimulatedDevice device{1, 0};
};

// Joins the values as text, it does not add them. One QCOMPARE then covers all twenty slots and
// prints them on failure. QString::number keeps six significant digits, which is enough for the
// comparison with an all-zero table.
QString sumOf(const std::array<double, 20>& values)
{
    QStringList parts;
    for (double v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(' '));
}

} // namespace

// A slot with a matching `_data` slot runs once per row, and QFETCH reads the row's columns by
// name.
class TestAnswers : public QObject {
    Q_OBJECT

private slots:
    void gate_data();
    void gate();
    void frameCheckOnEveryLink_data();
    void frameCheckOnEveryLink();
    void controlStateOrder();
    void controlStateWithUnreadableField();
    void fixedGroups_data();
    void fixedGroups();
    void fixedGroupWithMissingField();
    void limitsAndSerial();
    void deviceDescription_data();
    void deviceDescription();
    void recordedValues();
    void recordedValueAbsentKeepsPositions();
    void recordedValuesWithoutState();
    void errorAndConfigurationAnswers();
    void deviceVariables();
    void otherLettersOnlyEndTheWait_data();
    void otherLettersOnlyEndTheWait();
    void timeoutFlagTwice();
};

void TestAnswers::gate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("counts");
    // The data is a mode letter, one digit and three fields of four hex digits: I, 1, 09C4, 0A28,
    // 0A28.
    const QString good = answerFrame(1, u'G', QStringLiteral("I109C40A280A28"));
    QTest::newRow("six characters") << QStringLiteral("[S01G0") << false;
    QTest::newRow("request echo") << QStringLiteral("[M01G0DI*****5A\r") << false;
    QTest::newRow("stray text") << QStringLiteral("hello world\r") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("wrong checksum") << answerFrame(1, u'G', QStringLiteral("I109C40A280A28"), 1) << true;
    // Cuts the last three characters, two checksum digits and the CR, and puts two letters that
    // are no hex digits in their place.
    QTest::newRow("no hex checksum") << good.left(good.size() - 3) + QStringLiteral("ZZ\r") << true;
    // Beginning with "[S" is enough to count as an answer. The text still ends the wait although
    // nothing in it can be decoded.
    QTest::newRow("garbage after [S") << QStringLiteral("[S01?!#%&~ garbage ~*(\r") << true;
}

void TestAnswers::gate()
{
    QFETCH(QString, text);
    QFETCH(bool, counts);
    Fixture f;
    // Both flags start in the state of a request that has timed out and is still waiting, so that
    // a change made by the answer shows.
    f.channel->timeoutFlag = true;
    f.channel->getTransceiver()->setAnswerReceived(false);
    f.answer(text);
    // Text that counts clears the time-out and ends the wait, even with a bad checksum. Text that
    // does not count leaves both flags alone.
    QCOMPARE(f.channel->timeoutFlag.load(), !counts);
    QCOMPARE(f.channel->getTransceiver()->isAnswerReceived(), counts);
    // No value was taken from any of them.
    QCOMPARE(sumOf(f.channel->latestValues), sumOf(std::array<double, 20>{}));
    QVERIFY(f.owner.controlState.isEmpty());
}

void TestAnswers::controlStateOrder()
{
    // The device answers setpoint, internal temperature, process temperature.
    Fixture f;
    // Mode and setpoint are set before the request is answered, since the answer carries the
    // device's state at that moment.
    QVERIFY(f.device.setMode(u'I'));
    QVERIFY(f.device.setSetpoint(31.5));
    f.answer(f.deviceAnswer(CommandInterpreter::buildCommandG(1)));
    QCOMPARE(f.channel->latestValues[5], 31.5);
    QCOMPARE(f.channel->latestValues[0], f.device.internalTemperature());
    QCOMPARE(f.channel->latestValues[1], f.device.processTemperature());
    QCOMPARE(f.owner.controlState, QByteArray("I"));
}

void TestAnswers::controlStateWithUnreadableField()
{
    Fixture f;
    // A value other than the initial 0 shows whether the readable setpoint field was written.
    f.channel->latestValues[5] = 7.0;
    // Only the second field, the internal temperature, is unreadable. The setpoint 09C4 before it
    // and the letter E are dropped too: the answer is taken whole or not at all.
    f.answer(answerFrame(1, u'G', QStringLiteral("E109C4XXXX0A28")));
    QCOMPARE(f.channel->latestValues[5], 7.0);
    QCOMPARE(f.channel->latestValues[0], 0.0);
    QVERIFY(f.owner.controlState.isEmpty());
}

void TestAnswers::fixedGroups_data()
{
    QTest::addColumn<QString>("request");
    // Entry i is the slot in `latestValues` that takes the answer's field i. The order is not
    // always ascending: the first field of "S2" goes to slot 14, the second to slot 7. The five
    // groups fill 17 different slots; the other three, 0, 1 and 5, belong to the 'G' answer.
    QTest::addColumn<QList<int>>("targets");
    QTest::newRow("S1") << CommandInterpreter::buildCommandS(1, 1) << QList<int>{2, 3, 4};
    QTest::newRow("S2") << CommandInterpreter::buildCommandS(1, 2) << QList<int>{14, 7, 6, 8, 9, 13};
    QTest::newRow("S3") << CommandInterpreter::buildCommandS(1, 3) << QList<int>{10, 12, 11};
    QTest::newRow("P") << CommandInterpreter::buildCommandP(1) << QList<int>{18, 19};
    QTest::newRow("C") << CommandInterpreter::buildCommandC(1) << QList<int>{15, 16, 17};
}

void TestAnswers::fixedGroups()
{
    QFETCH(QString, request);
    QFETCH(QList<int>, targets);
    Fixture f;
    // A marker in every slot makes a write to a wrong slot visible. It works as long as the device
    // sends no -1234 itself.
    f.channel->latestValues.fill(-1234.0);
    const QString text = f.deviceAnswer(request);
    DataAnswer parsed;
    // The expected values come from the same text through the interpreter, so this test checks
    // where values land, not how they are scaled.
    f.channel->getInterpreter()->parseAnswer(text, parsed);
    QCOMPARE(int(parsed.values.size()), int(targets.size()));
    f.answer(text);
    for (int i = 0; i < targets.size(); ++i) {
        // Must come before the dereference below; a failed QVERIFY leaves the function.
        QVERIFY(parsed.values[std::size_t(i)].has_value());
        QCOMPARE(f.channel->latestValues[std::size_t(targets[i])], *parsed.values[std::size_t(i)]);
    }
    int untouched = 0;
    for (double v : f.channel->latestValues)
        untouched += v == -1234.0 ? 1 : 0;
    // With the six targets of "S2", 14 slots must still hold the marker.
    QCOMPARE(untouched, 20 - int(targets.size()));
}

void TestAnswers::fixedGroupWithMissingField()
{
    // "S2" with five readable fields: none of the six slots changes.
    Fixture f;
    const QString full = f.deviceAnswer(CommandInterpreter::buildCommandS(1, 2));
    // Seven characters precede the data ("[S01S" and two length digits) and three follow it
    // (checksum and CR), hence the start at 7 and the 10 taken off the size.
    QString data = full.mid(7, full.size() - 10);
    data.replace(data.size() - 4, 4, QStringLiteral("XXXX"));
    // The frame is built anew around the changed data, so the length and checksum fit and only the
    // unreadable field can be the cause of the refusal.
    f.answer(answerFrame(1, u'S', data));
    QCOMPARE(sumOf(f.channel->latestValues), sumOf(std::array<double, 20>{}));
}

void TestAnswers::limitsAndSerial()
{
    Fixture f;
    f.answer(f.deviceAnswer(CommandInterpreter::buildCommandL(1)));
    QVERIFY(f.owner.setpointMin < f.owner.setpointMax);
    QVERIFY(f.owner.setpointMin != -999.9);
    f.answer(f.deviceAnswer(CommandInterpreter::buildCommandF(1)));
    QVERIFY(f.owner.serialKnown);
    QCOMPARE(f.channel->getSerialText(), QByteArray::number(f.owner.serialNumber));
    QVERIFY(f.owner.serialNumber != 0);
}

void TestAnswers::deviceDescription_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QByteArray>("windowText");
    QTest::addColumn<QByteArray>("deviceName");
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("caption");
    // The frame carries address 5, which the RS485 row needs as its client number.
    const QString poly = answerFrame(5, u'V', QStringLiteral("Test poly cp"));
    // On RS485 the device name gains a suffix that the window text does not get. The caption is
    // device name, " / " and connection text, and the connection text itself contains a " / "
    // here.
    QTest::newRow("poly cp on RS485") << 1 << "COM3" << "" << poly << QByteArray("Test poly cp")
                                      << QByteArray("Test poly cp (MX52V)") << "COM 3 / CLIENT 5"
                                      << "Test poly cp (MX52V) / COM 3 / CLIENT 5";
    // The same frame over TCP/IP gets no suffix, and the connection text is the host without the
    // port.
    QTest::newRow("poly cp over TCP/IP") << 2 << "8101" << "127.0.0.1" << poly << QByteArray("Test poly cp")
                                         << QByteArray("Test poly cp") << "127.0.0.1" << "Test poly cp / 127.0.0.1";
    QTest::newRow("poly without cp") << 0 << "COM12" << "" << answerFrame(1, u'V', QStringLiteral("Polyscience"))
                                     << QByteArray("Polyscience") << QByteArray("Polyscience") << "COM 12"
                                     << "Polyscience / COM 12";
    // An empty name is replaced by "Unknown" in the window text, the device name and the caption
    // alike.
    QTest::newRow("no name on COM1") << 0 << "COM1" << "" << answerFrame(1, u'V', QString()) << QByteArray("Unknown")
                                     << QByteArray("Unknown") << "COM 1" << "Unknown / COM 1";
}

void TestAnswers::deviceDescription()
{
    QFETCH(int, type);
    QFETCH(QString, port);
    QFETCH(QString, host);
    QFETCH(QString, frame);
    QFETCH(QByteArray, windowText);
    QFETCH(QByteArray, deviceName);
    QFETCH(QString, connection);
    QFETCH(QString, caption);
    Fixture f(type, port, type == 1 ? 5 : 1, host);
    f.answer(frame);
    QCOMPARE(f.owner.deviceText, windowText);
    // The channel number is reported, so it is 1 even in the row with client 5.
    QCOMPARE(f.owner.identifiedChannel, 1);
    QCOMPARE(f.channel->getDeviceName(), deviceName);
    QCOMPARE(f.owner.connectionText, connection);
    QCOMPARE(f.owner.chartTitle, caption);
    QCOMPARE(f.owner.connectionLines, QStringList{caption});
    QCOMPARE(f.owner.infoLines, (QStringList{QStringLiteral("Device name / interface:"), caption}));
    // Every 'V' answer appends its lines again.
    f.answer(frame);
    QCOMPARE(f.owner.infoLines.size(), 4);
}

void TestAnswers::recordedValues()
{
    Fixture f;
    auto interpreter = f.channel->getInterpreter();
    QVERIFY(f.channel->getRecordedValues().empty());
    QVERIFY(f.device.setMode(u'I'));
    interpreter->setExponents({{100, -2}});
    interpreter->setFormats({{100, {1, 4}}});
    // 'X' sets the count; 'T' of variable 945 makes the state known.
    f.answer(f.deviceAnswer(interpreter->buildCommandX(1, {945, 1, 3, 100})));
    QCOMPARE(f.channel->getRecordedCount(), 4);
    // The read list has to be set before the 'T' request is built, because the answer is matched
    // to the list as it stood then.
    f.identification->setReadList({945});
    f.answer(f.deviceAnswer(interpreter->buildCommandT(1, {945})));
    QVERIFY(f.channel->isStateKnown());
    QCOMPARE(f.channel->getDeviceState(), f.device.deviceState());

    // The mode changes after the state was learned from 'T', so the comparison below can only hold
    // if 'Y' refreshes the state.
    QVERIFY(f.device.setMode(u'O'));
    f.answer(f.deviceAnswer(CommandInterpreter::buildCommandY(1)));
    QCOMPARE(f.channel->getDeviceState(), f.device.deviceState());
    // Four variables are recorded but three values come back: once the state is known, variable
    // 945 is kept apart. Index 2 is therefore variable 100, the setpoint, not variable 3.
    const std::vector<double> values = f.channel->getRecordedValues();
    QCOMPARE(int(values.size()), 3);
    QCOMPARE(values[2], f.device.setpoint());
    // Three values where four are kept: nothing changes.
    QVERIFY(f.device.setMode(u'I'));
    f.answer(answerFrame(1, u'Y', QStringLiteral("000407D00A28")));
    QCOMPARE(f.channel->getRecordedValues(), values);
    // The first field of the refused answer was 0004. The state must not be taken from it, even
    // though that field is readable.
    QVERIFY(f.channel->getDeviceState() != 4);
}

void TestAnswers::recordedValueAbsentKeepsPositions()
{
    Fixture f;
    auto interpreter = f.channel->getInterpreter();
    // The returned request is not sent. The call is needed for what the interpreter keeps of the
    // variable list, against which the answers framed below are read.
    interpreter->buildCommandX(1, {945, 1, 3, 100});
    // The data repeats the list in hex: 03B1 is 945, then 1, 3, and 0064 is 100. Four fields give
    // the count 4.
    f.answer(answerFrame(1, u'X', QStringLiteral("03B1000100030064")));
    QCOMPARE(f.channel->getRecordedCount(), 4);
    // A 'Y' answer whose second value is no number: the others keep their places.
    f.answer(answerFrame(1, u'Y', QStringLiteral("0004XXXX07D00A28")));
    // No 'T' answer made the state known here, so the value of variable 945 stays in the list and
    // there are four entries, not three.
    const std::vector<double> values = f.channel->getRecordedValues();
    QCOMPARE(int(values.size()), 4);
    QCOMPARE(values[0], 4.0);
    // The gap is held by NaN. Dropping it instead would move 2000 and 2600 to the places of other
    // variables.
    QVERIFY2(std::isnan(values[1]), qPrintable(QString::number(values[1])));
    QCOMPARE(values[2], 2000.0);
    QCOMPARE(values[3], 2600.0);
}

void TestAnswers::recordedValuesWithoutState()
{
    Fixture f;
    f.channel->getInterpreter()->buildCommandX(1, {1, 3, 100});
    f.answer(answerFrame(1, u'X', QStringLiteral("000100030064")));
    f.answer(answerFrame(1, u'Y', QStringLiteral("07D00A280BB8")));
    // No exponents are set, so the fields come out as plain integers: 07D0 is 2000, 0A28 is 2600,
    // 0BB8 is 3000.
    QCOMPARE(f.channel->getRecordedValues(), (std::vector<double>{2000.0, 2600.0, 3000.0}));
    // A 'Y' with the wrong count leaves the values as they were.
    f.answer(answerFrame(1, u'Y', QStringLiteral("07D00A28")));
    QCOMPARE(f.channel->getRecordedValues(), (std::vector<double>{2000.0, 2600.0, 3000.0}));
    // The next valid answer replaces them whole.
    f.answer(answerFrame(1, u'Y', QStringLiteral("000100020003")));
    QCOMPARE(f.channel->getRecordedValues(), (std::vector<double>{1.0, 2.0, 3.0}));
}

void TestAnswers::errorAndConfigurationAnswers()
{
    Fixture f;
    f.channel->getInterpreter()->buildCommandX(1, {1, 3});
    f.answer(answerFrame(1, u'X', QStringLiteral("00010003")));
    f.answer(answerFrame(1, u'Y', QStringLiteral("00100020")));
    const std::vector<double> before = f.channel->getRecordedValues();
    // An error text in place of the fields raises `errorAnswer` and keeps the values. It is no
    // configuration error; that flag is checked before the bad 'X' below raises it.
    f.answer(answerFrame(1, u'Y', QStringLiteral("\"EY\"")));
    QVERIFY(f.channel->errorAnswer.load());
    QCOMPARE(f.channel->getRecordedValues(), before);
    QVERIFY(!f.channel->configurationError.load());
    // The second field is unreadable, which raises the configuration error, yet the count still
    // reads 2.
    f.answer(answerFrame(1, u'X', QStringLiteral("0001ZZZZ")));
    QVERIFY(f.channel->configurationError.load());
    QCOMPARE(f.channel->getRecordedCount(), 2);
    // An 'X' answer without values (data that is no whole number of fields) sets the count to 0.
    f.answer(answerFrame(1, u'X', QStringLiteral("123")));
    QCOMPARE(f.channel->getRecordedCount(), 0);
}

void TestAnswers::deviceVariables()
{
    Fixture f;
    auto interpreter = f.channel->getInterpreter();
    // The identification's read list: as it stood when the answered request was built.
    f.identification->setReadList({10174, 998});
    // Fields are matched to the read list by position: the first is variable 10174, the second
    // variable 998.
    interpreter->buildCommandT(1, {10174, 998});
    f.answer(answerFrame(1, u'T', QStringLiteral("00050000")));
    // 0005 for variable 10174 arrives unchanged while variable 998 is 0. Further down, with 998 at
    // 1, the owner has pump control and a 0002 arrives as 7.
    QCOMPARE(f.owner.pumpBits, quint16(5));
    QVERIFY(!f.owner.hasPumpControl);
    // Fewer values than the read list: nothing.
    f.owner.pumpCalls = 0;
    // One field for two variables: the owner is not called at all, which is why its call counter
    // was reset first.
    f.answer(answerFrame(1, u'T', QStringLiteral("0002")));
    QCOMPARE(f.owner.pumpCalls, 0);
    f.answer(answerFrame(1, u'T', QStringLiteral("00020001")));
    QVERIFY(f.owner.hasPumpControl);
    QCOMPARE(f.owner.pumpBits, quint16(7));
}

void TestAnswers::otherLettersOnlyEndTheWait_data()
{
    QTest::addColumn<QString>("frame");
    QTest::newRow("Q") << answerFrame(1, u'Q', QStringLiteral("00640BB8"));
    QTest::newRow("Z") << answerFrame(1, u'Z', QStringLiteral("U0012"));
    QTest::newRow("unknown letter") << answerFrame(1, u'K', QStringLiteral("1234"));
}

void TestAnswers::otherLettersOnlyEndTheWait()
{
    QFETCH(QString, frame);
    Fixture f;
    f.channel->timeoutFlag = true;
    f.channel->getTransceiver()->setAnswerReceived(false);
    f.answer(frame);
    QVERIFY(!f.channel->timeoutFlag.load());
    QVERIFY(f.channel->getTransceiver()->isAnswerReceived());
    QCOMPARE(sumOf(f.channel->latestValues), sumOf(std::array<double, 20>{}));
    // None of the owner's reports may come from these letters, though the frames are valid and end
    // the wait.
    QVERIFY(f.owner.deviceText.isEmpty() && !f.owner.serialKnown && f.owner.pumpCalls == 0);
    QCOMPARE(f.channel->getRecordedCount(), 0);
}

void TestAnswers::timeoutFlagTwice()
{
    Fixture f;
    f.channel->receiveTimeout(1);
    f.channel->receiveTimeout(1);
    QVERIFY(f.channel->timeoutFlag.load());
    // The time-out is a flag, not a counter, so one answer clears it after two time-outs.
    f.answer(answerFrame(1, u'Q', QStringLiteral("0064")));
    QVERIFY(!f.channel->timeoutFlag.load());
}

// A 'V' answer "K\u00FChler X" sent in UTF-8 (or, by an older unit, in the code page), its checksum over
// the bytes sent or over the characters meant, as each link delivers it: the serial links one character
// per byte, TCP/IP decoded. Every form passes, a wrong checksum fails on every link.
void TestAnswers::frameCheckOnEveryLink_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<bool>("intact");
    // Builds the frame by hand, because the length and the checksum must be controllable
    // separately from the text.
    const auto frame = [](const QByteArray& data, bool sumBytes, int offset) {
        const QByteArray head = "[S01V" + QByteArray::number(7 + data.size(), 16).toUpper().rightJustified(2, '0') + data;
        unsigned sum = 0;
        // The two sums differ for this name. U+00FC is sent as C3 BC, which adds 383 as bytes but
        // 252 as one character.
        if (sumBytes) {
            for (char byte : head)
                sum += static_cast<unsigned char>(byte);
        } else {
            for (QChar c : QString::fromUtf8(head))
                sum += c.unicode();
        }
        // Only the low eight bits are sent, always as two digits, so a sum ending in 5 becomes
        // "05". An `offset` of 1 makes the checksum wrong.
        return head + QByteArray::number((sum + offset) & 0xFF, 16).toUpper().rightJustified(2, '0') + '\r';
    };
    const QByteArray utf8 = QStringLiteral("K\u00FChler X").toUtf8();
    const QByteArray cp1252 = platform::toCp1252(QStringLiteral("K\u00FChler X"));
    for (const bool tcp : {false, true}) {
        const char* link = tcp ? "TCP/IP" : "serial";
        QTest::addRow("%s, UTF-8, bytes summed", link) << frame(utf8, true, 0) << tcp << true;
        QTest::addRow("%s, UTF-8, characters summed", link) << frame(utf8, false, 0) << tcp << true;
        // One row is enough for the code page: the umlaut is the single byte FC, equal to its
        // character code, so both ways of summing agree.
        QTest::addRow("%s, code page", link) << frame(cp1252, true, 0) << tcp << true;
        // One above the byte sum also misses the character sum, which lies 131 below it, so
        // neither reading can accept the frame by chance.
        QTest::addRow("%s, UTF-8, wrong checksum", link) << frame(utf8, true, 1) << tcp << false;
        QTest::addRow("%s, code page, wrong checksum", link) << frame(cp1252, true, 1) << tcp << false;
    }
}

void TestAnswers::frameCheckOnEveryLink()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, tcp);
    QFETCH(bool, intact);
    // As the links decode: one character per byte, or UTF-8 where the bytes are UTF-8 (without the CR).
    QString delivered = platform::fromCp1252(sent);
    if (tcp) {
        // Stateless makes a sequence cut off at the end an error at once, instead of being held
        // for a next call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The result has to be a QString: `decode` returns a proxy that decodes on conversion, and
        // `hasError` below means something only after that.
        const QString decoded = utf8.decode(sent.chopped(1));
        // FC followed by "h" is not valid UTF-8, so the code page frames take the fallback.
        delivered = utf8.hasError() ? platform::fromCp1252(sent.chopped(1)) : decoded;
    }
    QCOMPARE(answertext::frameIntact(delivered), intact);
    // The channel takes the name from it as it takes it from the identification's answer.
    Fixture f(tcp ? 2 : 0, tcp ? QStringLiteral("8101") : QStringLiteral("COM1"), 1,
              tcp ? QStringLiteral("127.0.0.1") : QString());
    // Goes in where the link delivers, not through `handleAnswer`, since the TCP/IP text has no
    // CR.
    f.channel->receiveMessage(1, delivered, 0);
    QCOMPARE(f.owner.deviceText.isEmpty(), !intact);
    // On serial links the UTF-8 umlaut is delivered as two characters, so the name is compared for
    // TCP/IP only.
    if (intact && tcp)
        QCOMPARE(platform::fromCp1252(f.owner.deviceText), QStringLiteral("K\u00FChler X"));
}

QTEST_GUILESS_MAIN(TestAnswers)
#include "tst_answers.moc"
