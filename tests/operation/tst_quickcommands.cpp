/*
 * Tests how quick commands go from a click or typed text to the frame for the device. Each command
 * has two stages: a check that yields either a refusal or a question, both given as text numbers,
 * and a request that builds the frame or still refuses. For a setpoint the stages must run in that
 * order, because the check fills in the number the request encodes. Each test builds its own
 * context, so no state passes from one to another.
 */
#include <QtTest>

#include <cmath>

#include "QuickCommands.h"

using namespace operation;

namespace {

// The default limits are wider than the range a frame can carry, so rows using them can pass the
// limit check and still be refused when the frame is built.
QuickCommandContext connected(double min = -999.9, double max = 999.9)
{
    QuickCommandContext c;
    c.deviceConnected = true;
    c.address = 1;
    c.setpointMin = min;
    c.setpointMax = max;
    return c;
}

// The literal passed in already holds its two checksum digits; only the closing carriage return is
// added.
QString withCr(const char* frame)
{
    return QString::fromLatin1(frame) + QLatin1Char('\r');
}

// The expected 'G' frame at address 1 with no mode and the setpoint in hundredths, worked out here
// from the frame layout rather than by the builder under test.
QString setpointFrame(int hundredths)
{
    // The cast to 16 bits wraps negatives: -1050 becomes 64486, written FBE6. Padding to four
    // digits keeps the frame length fixed.
    QString text = QStringLiteral("[M01G0D**") +
                   QStringLiteral("%1").arg(uint(quint16(hundredths)), 4, 16, QLatin1Char('0')).toUpper();
    // The checksum is the low byte of the sum of all characters so far, the opening bracket
    // included. For 2000 the text ends in 07D0, the sum is 755, and 755 - 512 = 243 gives F3.
    uint sum = 0;
    for (QChar ch : text)
        sum += ch.unicode();
    return text + QStringLiteral("%1").arg(sum & 0xFF, 2, 16, QLatin1Char('0')).toUpper() + QLatin1Char('\r');
}

} // namespace

// QtTest runs each private slot as a test and feeds it from the slot of the same name ending in
// _data, so the two must be renamed together.
class TestQuickCommands : public QObject {
    Q_OBJECT

private slots:
    void guard_data();
    void guard();
    void switchFrames_data();
    void switchFrames();
    void setpoint_data();
    void setpoint();
    void parseIsStrict_data();
    void parseIsStrict();
};

void TestQuickCommands::guard_data()
{
    QTest::addColumn<bool>("deviceConnected");
    QTest::addColumn<bool>("fileView");
    QTest::newRow("not identified yet") << false << false;
    // Connected here, so the file view alone must cause the refusal.
    QTest::newRow("file view") << true << true;
}

void TestQuickCommands::guard()
{
    QFETCH(bool, deviceConnected);
    QFETCH(bool, fileView);
    QuickCommandContext c = connected();
    c.deviceConnected = deviceConnected;
    c.fileViewWindow = fileView;
    for (SwitchCommand command : {SwitchCommand::Circulation, SwitchCommand::ControlOn, SwitchCommand::ControlOff}) {
        const QuickCommandStep step = checkSwitchCommand(command, c);
        QCOMPARE(step.refusalText, 336);
        QCOMPARE(step.refusalCaption, 265);
        QCOMPARE(step.questionText, 0);
    }
    double value = 0;
    // The guard comes before the number check: even garbage gets text 336.
    const QuickCommandStep step = checkSetpoint(QStringLiteral("nan"), c, value);
    QCOMPARE(step.refusalText, 336);
    QCOMPARE(step.questionText, 0);
}

void TestQuickCommands::switchFrames_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("question");
    QTest::addColumn<QString>("frame");

    QTest::newRow("circulation") << int(SwitchCommand::Circulation) << 0 << 345 << withCr("[M01G0DC*****D9");
    QTest::newRow("internal control") << int(SwitchCommand::ControlOn) << 0 << 192 << withCr("[M01G0DI*****DF");
    QTest::newRow("process control") << int(SwitchCommand::ControlOn) << 1 << 192 << withCr("[M01G0DE*****DB");
    QTest::newRow("off") << int(SwitchCommand::ControlOff) << 0 << 346 << withCr("[M01G0DO*****E5");
    // A mode other than 0 or 1 is not refused: the question is still asked and the request comes
    // back with an empty frame, so a caller has to check for that before sending.
    QTest::newRow("no mode selected") << int(SwitchCommand::ControlOn) << -1 << 192 << QString();
    QTest::newRow("mode 2") << int(SwitchCommand::ControlOn) << 2 << 192 << QString();
}

void TestQuickCommands::switchFrames()
{
    QFETCH(int, command);
    QFETCH(int, mode);
    QFETCH(int, question);
    QFETCH(QString, frame);
    const QuickCommandContext c = connected();
    const QuickCommandStep step = checkSwitchCommand(SwitchCommand(command), c);
    QVERIFY(!step.refused());
    QCOMPARE(step.questionText, question);
    const QuickCommandRequest request = switchCommandRequest(SwitchCommand(command), mode, c);
    QVERIFY(!request.refused());
    QCOMPARE(request.frame, frame);
}

void TestQuickCommands::setpoint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("beforeQuestion");  // refusal text before the question, 0: question 194
    QTest::addColumn<int>("afterQuestion");   // refusal text after Yes, 0: frame
    QTest::addColumn<QString>("frame");

    // These two frames are spelled out, checksum included, so they do not depend on setpointFrame.
    QTest::newRow("+20,00") << "+20,00" << -999.9 << 999.9 << 0 << 0 << withCr("[M01G0D**07D0F3");
    QTest::newRow("-10,5") << "-10,5" << -999.9 << 999.9 << 0 << 0 << withCr("[M01G0D**FBE61B");
    QTest::newRow("20,009 rounds to 20,01") << "20,009" << -999.9 << 999.9 << 0 << 0
                                            << setpointFrame(2001);
    // In binary, 0.29 * 100 comes out just below 29, so cutting off instead of rounding would send
    // 28.
    QTest::newRow("0,29 is 29 hundredths") << "0,29" << -999.9 << 999.9 << 0 << 0 << setpointFrame(29);
    QTest::newRow("blanks around") << " 25 " << -999.9 << 999.9 << 0 << 0 << setpointFrame(2500);
    QTest::newRow("point is no separator") << "20.5" << -999.9 << 999.9 << 544 << 0 << QString();
    QTest::newRow("nan") << "nan" << -999.9 << 999.9 << 544 << 0 << QString();
    QTest::newRow("inf") << "inf" << -999.9 << 999.9 << 544 << 0 << QString();
    QTest::newRow("-INF") << "-INF" << -999.9 << 999.9 << 544 << 0 << QString();
    QTest::newRow("overflow 1e999") << "1e999" << -999.9 << 999.9 << 544 << 0 << QString();
    QTest::newRow("empty") << "" << -999.9 << 999.9 << 544 << 0 << QString();
    QTest::newRow("thousands") << "1.000" << -999.9 << 999.9 << 544 << 0 << QString();
    QTest::newRow("at the device maximum") << "80,00" << -20.0 << 80.0 << 0 << 0 << setpointFrame(8000);
    QTest::newRow("a hundredth above it") << "80,01" << -20.0 << 80.0 << 275 << 0 << QString();
    QTest::newRow("below the device minimum") << "-20,01" << -20.0 << 80.0 << 275 << 0 << QString();
    // Every comparison with NaN is false, so a check that only looked for values below the minimum
    // or above the maximum would let this through.
    QTest::newRow("limits that are no numbers") << "20" << double(NAN) << double(NAN) << 275 << 0 << QString();
    QTest::newRow("700 without device limits") << "700" << -999.9 << 999.9 << 0 << 543 << QString();
    // The 16-bit word is split between the signs: 0 to 50424 are positive, and -15111 wraps to
    // 50425, the next word up. So 504,25 would produce the same word as -151,11, which is why it
    // is refused.
    QTest::newRow("highest carried") << "504,24" << -999.9 << 999.9 << 0 << 0 << setpointFrame(50424);
    QTest::newRow("504,244 rounds into range") << "504,244" << -999.9 << 999.9 << 0 << 0 << setpointFrame(50424);
    QTest::newRow("504,25 not carried") << "504,25" << -999.9 << 999.9 << 0 << 543 << QString();
    QTest::newRow("lowest carried") << "-151,11" << -999.9 << 999.9 << 0 << 0 << setpointFrame(-15111);
    QTest::newRow("-151,12 not carried") << "-151,12" << -999.9 << 999.9 << 0 << 543 << QString();
    QTest::newRow("655 (old range) not carried") << "655" << -999.9 << 999.9 << 0 << 543 << QString();
    QTest::newRow("-327 (old range) not carried") << "-327" << -999.9 << 999.9 << 0 << 543 << QString();
}

void TestQuickCommands::setpoint()
{
    QFETCH(QString, text);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, beforeQuestion);
    QFETCH(int, afterQuestion);
    QFETCH(QString, frame);

    const QuickCommandContext c = connected(min, max);
    // A start value no row expects: if the check accepted the text without storing its number, the
    // frame would not match.
    double value = 12345;
    const QuickCommandStep step = checkSetpoint(text, c, value);
    QCOMPARE(step.refusalText, beforeQuestion);
    if (beforeQuestion != 0) {
        // Text that is no number (544) and a number outside the device limits (275) come under
        // different captions.
        QCOMPARE(step.refusalCaption, beforeQuestion == 544 ? 178 : 200);
        QCOMPARE(step.questionText, 0);
        return;
    }
    QCOMPARE(step.questionText, 194);
    const QuickCommandRequest request = setpointRequest(value, c);
    QCOMPARE(request.refusalText, afterQuestion);
    if (afterQuestion != 0) {
        QCOMPARE(request.refusalCaption, 178);
        // A refused request must not leave a frame behind that could be sent.
        QVERIFY(request.frame.isEmpty());
        return;
    }
    QCOMPARE(request.frame, frame);
}

void TestQuickCommands::parseIsStrict_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");

    QTest::newRow("comma") << "20,5" << true << 20.5;
    QTest::newRow("20,009") << "20,009" << true << 20.01;
    QTest::newRow("-0,004 rounds to zero") << "-0,004" << true << 0.0;
    QTest::newRow("exponent") << "2E1" << true << 20.0;
    QTest::newRow("letters") << "20 C" << false << 0.0;
    QTest::newRow("two commas") << "2,0,0" << false << 0.0;
    QTest::newRow("infinity") << "Infinity" << false << 0.0;
    // Parsing sets no limit on size as long as the number is finite; the device limits are applied
    // in checkSetpoint.
    QTest::newRow("huge finite rounds fine") << "1e300" << true << 1e300;
}

void TestQuickCommands::parseIsStrict()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    double got = -1;
    QCOMPARE(parseSetpoint(text, got), ok);
    // On failure only the return value is checked, not what is left in the output. The tolerance
    // is absolute up to 1 and relative above it, since 1e300 cannot be held to a fixed 1e-12.
    if (ok)
        QVERIFY2(std::fabs(got - value) <= 1e-12 * std::max(1.0, std::fabs(value)),
                 qPrintable(QStringLiteral("got %1, expected %2").arg(got, 0, 'g', 17).arg(value, 0, 'g', 17)));
}

QTEST_GUILESS_MAIN(TestQuickCommands)
#include "tst_quickcommands.moc"
