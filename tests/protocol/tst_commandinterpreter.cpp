// Request frames and answer decoders against frames written out by hand.

#include "Classcommandinterpreter.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

const QString CR = QStringLiteral("\r");

// "945,998" -> {945, 998}
std::vector<int> intList(const QString& text)
{
    // Empty parts are skipped, so an empty column gives an empty list and not a list holding 0.
    std::vector<int> list;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        list.push_back(item.toInt());
    return list;
}

// "1:0:4,3:2:2" -> variable:format:width
CommandInterpreter::FormatMap formatMap(const QString& text)
{
    CommandInterpreter::FormatMap map;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Each item needs all three parts, because at() does not tolerate an index past the end. A
        // variable named twice keeps its last entry.
        const QStringList parts = item.split(QLatin1Char(':'));
        map[parts.at(0).toInt()] = {parts.at(1).toInt(), parts.at(2).toInt()};
    }
    return map;
}

// "1:-2,3:0" -> variable:exponent
CommandInterpreter::ExponentMap exponentMap(const QString& text)
{
    CommandInterpreter::ExponentMap map;
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        map[parts.at(0).toInt()] = parts.at(1).toInt();
    }
    return map;
}

// Values as "22;-12;_" with "_" for an absent value.
QString valueText(const std::vector<std::optional<double>>& values)
{
    QStringList items;
    // Twelve significant digits print the largest value used here, 4294967295, in full and hide
    // differences in the last bits; scaledValuesExact compares the doubles themselves. An empty
    // list gives an empty text, while one absent value gives "_".
    for (const auto& value : values)
        items << (value ? QString::number(*value, 'g', 12) : QStringLiteral("_"));
    return items.join(QLatin1Char(';'));
}

} // namespace

// The frames with fixed content come from static builders. Building a T or X request also stores
// its variable list and expected answer width in the interpreter, and parseAnswer later needs that
// state to split the T and Y answers, so those tests must build the request first.
class TestCommandInterpreter : public QObject {
    Q_OBJECT

private slots:
    void fixedBuilders_data();
    void fixedBuilders();
    void checksum();
    void listRequests();
    void listRequestRefusedKeepsList();
    void listWidthsFixedWhenBuilt();

    void hexFields_data();
    void hexFields();
    void frameCheck_data();
    void frameCheck();

    void parseAnswer_data();
    void parseAnswer();
    void answerTooLong();
    void scaledValuesExact();

    void answerV_data();
    void answerV();
    void answerG_data();
    void answerG();
    void answerZ_data();
    void answerZ();

    void parallelBuildAndParse();
};

// A request is "[M", two address digits, the command letter, two hex digits of length, the data,
// two hex digits of checksum and CR. The length counts everything before the checksum: V has no
// data and gives 07, while L has eight placeholders and gives 7 + 8 = 15, or 0F. An empty expected
// text means that the builder refuses the arguments.
void TestCommandInterpreter::fixedBuilders_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");
    using CI = CommandInterpreter;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    QTest::newRow("V") << CI::buildCommandV(1) << "[M01V07C6\r";
    QTest::newRow("F") << CI::buildCommandF(1) << "[M01F07B6\r";
    QTest::newRow("L") << CI::buildCommandL(1) << "[M01L0F********1B\r";
    QTest::newRow("P") << CI::buildCommandP(1) << "[M01P10*********34\r";
    QTest::newRow("Y") << CI::buildCommandY(1) << "[M01Y07C9\r";
    QTest::newRow("address 7") << CI::buildCommandY(7) << "[M07Y07CF\r";
    QTest::newRow("address 99") << CI::buildCommandY(99) << "[M99Y07DA\r";
    // The frame has room for two address digits, so 99 is the last address that can be sent and
    // 100 gives no frame with any of these builders.
    QTest::newRow("address 100 V") << CI::buildCommandV(100) << "";
    QTest::newRow("address 100 S") << CI::buildCommandS(100, 1) << "";
    QTest::newRow("address 100 G") << CI::buildCommandG(100) << "";
    QTest::newRow("address 100 Q") << CI::buildCommandQ(100, 1, {}) << "";
    QTest::newRow("address -1") << CI::buildCommandF(-1) << "";

    QTest::newRow("S block 2") << CI::buildCommandS(5, 2) << "[M05S082FA\r";
    QTest::newRow("S block 0") << CI::buildCommandS(5, 0) << "";
    QTest::newRow("S block 4") << CI::buildCommandS(5, 4) << "";

    // Without arguments all 13 data characters are the placeholder "*". With them, 500 becomes
    // 01F4 and the last character is the switch, where any value other than 0 counts as on.
    QTest::newRow("C nothing") << CI::buildCommandC(1) << "[M01C14*************D3\r";
    QTest::newRow("C 500 on") << CI::buildCommandC(1, 500, 1) << "[M01C1401F4********10D\r";
    QTest::newRow("C 500 off") << CI::buildCommandC(1, 500, 0) << "[M01C1401F4********00C\r";
    QTest::newRow("C switch 7 is on") << CI::buildCommandC(1, 500, 7) << "[M01C1401F4********10D\r";
    // The value travels as four hex digits, so it must lie between 0 and 65535; it is refused and
    // not cut to its low 16 bits.
    QTest::newRow("C value too big") << CI::buildCommandC(1, 70000, 1) << "";
    QTest::newRow("C value negative") << CI::buildCommandC(1, -1) << "";

    QTest::newRow("G nothing") << CI::buildCommandG(1) << "[M01G0D******C0\r";
    // The setpoint is sent in hundredths: 20.00 is 2000, or 07D0. A negative one is sent as its
    // 16-bit complement, so -10.50 is 65536 - 1050 = 64486, or FBE6.
    QTest::newRow("G C 20.00") << CI::buildCommandG(1, QStringLiteral("C"), 20.0) << "[M01G0DC*07D00C\r";
    QTest::newRow("G I 25.00") << CI::buildCommandG(1, QStringLiteral("I"), 25.0) << "[M01G0DI*09C417\r";
    QTest::newRow("G -10.50") << CI::buildCommandG(1, std::nullopt, -10.5) << "[M01G0D**FBE61B\r";
    // Rounded to the nearest hundredth: 0.29 * 100 is 28.999... in binary.
    QTest::newRow("G 0.29 rounds") << CI::buildCommandG(1, std::nullopt, 0.29) << "[M01G0D**001DED\r";
    QTest::newRow("G 0.2850 rounds up") << CI::buildCommandG(1, std::nullopt, 0.2850001) << "[M01G0D**001DED\r";
    QTest::newRow("G 0.2949 rounds down") << CI::buildCommandG(1, std::nullopt, 0.2949) << "[M01G0D**001DED\r";
    // Largest and smallest setpoints the device reads back unchanged.
    QTest::newRow("G 504.24") << CI::buildCommandG(1, std::nullopt, 504.24) << "[M01G0D**C4F80D\r";
    // The two limits are neighbours in the 16-bit range: 504.24 is 50424, or C4F8, and -151.11 is
    // 65536 - 15111 = 50425, or C4F9. One hundredth beyond either limit would be read back as a
    // value at the other end of the range, hence the refusals below.
    QTest::newRow("G -151.11") << CI::buildCommandG(1, std::nullopt, -151.11) << "[M01G0D**C4F90E\r";
    QTest::newRow("G 504.25 refused") << CI::buildCommandG(1, std::nullopt, 504.25) << "";
    QTest::newRow("G -151.12 refused") << CI::buildCommandG(1, std::nullopt, -151.12) << "";
    QTest::newRow("G 700.00 refused") << CI::buildCommandG(1, std::nullopt, 700.0) << "";
    // NaN compares false with both limits, so a test for "outside the range" alone would let it
    // pass.
    QTest::newRow("G NaN refused") << CI::buildCommandG(1, std::nullopt, nan) << "";
    QTest::newRow("G infinity refused") << CI::buildCommandG(1, std::nullopt, std::numeric_limits<double>::infinity()) << "";
    // A given mode must be exactly one letter. An empty QString is a given mode and is refused,
    // unlike std::nullopt, which leaves the placeholder.
    QTest::newRow("G two-letter mode") << CI::buildCommandG(1, QStringLiteral("CC")) << "";
    QTest::newRow("G empty mode") << CI::buildCommandG(1, QString()) << "";

    QTest::newRow("Z normal from start") << CI::buildCommandZ(1, false) << "[M01Z08U20\r";
    // The start variable follows the listing letter as four hex digits, 945 being 03B1. Without a
    // start variable the letter stands alone and the length drops from 0C to 08.
    QTest::newRow("Z service from 945") << CI::buildCommandZ(1, true, 945) << "[M01Z0CS03B1FF\r";
    QTest::newRow("Z address -1") << CI::buildCommandZ(-1, false) << "";
    QTest::newRow("Z variable too big") << CI::buildCommandZ(1, false, 65536) << "";

    QTest::newRow("Q 2202 := 1") << CI::buildCommandQ(1, 2202, {1}) << "[M01Q0F089A000173\r";
    QTest::newRow("Q no values") << CI::buildCommandQ(1, 2202, {}) << "[M01Q0B089AAE\r";
    QTest::newRow("Q negative value") << CI::buildCommandQ(1, 2202, {-1}) << "";
    QTest::newRow("Q variable too big") << CI::buildCommandQ(1, 70000, {1}) << "";
    // The two-digit length field ends at 255. Sixty-two values would need 7 + 4 + 4 * 62 = 259
    // characters, while 61 would come to exactly 255.
    QTest::newRow("Q too many values") << CI::buildCommandQ(1, 1, std::vector<int>(62, 0)) << "";
}

void TestCommandInterpreter::fixedBuilders()
{
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(built, expected);
    // Each frame that is built must also pass checkFrame, so that the builders and the checker
    // keep to the same checksum rule.
    if (!built.isEmpty())
        QVERIFY(CommandInterpreter::checkFrame(built));
}

void TestCommandInterpreter::checksum()
{
    // The checksum is the sum of the character codes modulo 256 as two upper-case hex digits. For
    // this text the sum is 457, and 457 - 256 = 201, or C9.
    QCOMPARE(CommandInterpreter::calcChecksum(QStringLiteral("[M01Y07")), QStringLiteral("C9"));
    QCOMPARE(CommandInterpreter::calcChecksum(QString()), QStringLiteral("00"));
    QCOMPARE(CommandInterpreter::formatAddress(7), QStringLiteral("07"));
    QCOMPARE(CommandInterpreter::formatAddress(42), QStringLiteral("42"));
}

void TestCommandInterpreter::listRequests()
{
    CommandInterpreter interpreter;
    QCOMPARE(interpreter.buildCommandT(1, {945}), QStringLiteral("[M01T0B03B1A5\r"));
    QCOMPARE(interpreter.readVariables(), std::vector<int>({945}));
    // A variable without a format counts as four characters in the expected answer, so one
    // variable gives width 4 and the two of the X request below give 8.
    QCOMPARE(interpreter.readWidth(), 4);
    QCOMPARE(interpreter.buildCommandT(1, {10174, 998}), QStringLiteral("[M01T0F27BE03E6A1\r"));

    QCOMPARE(interpreter.buildCommandX(2, {945, 998}), QStringLiteral("[M02X0F03B103E68C\r"));
    QCOMPARE(interpreter.recordedVariables(), std::vector<int>({945, 998}));
    QCOMPARE(interpreter.recordedWidth(), 8);

    interpreter.setFormats({{998, {1, 2}}});
    // The width is worked out while building, so the request must be built again after setFormats.
    // Variable 945 keeps the default 4 and 998 now takes 2, together 6.
    interpreter.buildCommandX(2, {945, 998});
    QCOMPARE(interpreter.recordedWidth(), 6);

    std::vector<int> many(59);
    for (int i = 0; i < 59; ++i)
        many[std::size_t(i)] = i + 1;
    const QString longest = interpreter.buildCommandT(1, many);
    // Fifty-nine variables give 7 + 4 * 59 = 243 characters before the checksum, or F3. The
    // checksum and CR add the last three.
    QCOMPARE(longest.mid(4, 3), QStringLiteral("TF3"));
    QCOMPARE(longest.size(), 7 + 4 * 59 + 3);
    QVERIFY(CommandInterpreter::checkFrame(longest));

    QCOMPARE(interpreter.buildListCommand(1, QLatin1Char('Y'), {1}), QString());
    QCOMPARE(interpreter.readVariables().size(), std::size_t(59));  // other letters keep nothing
}

// A refused list request still replaces the stored list, but it sets the width to 0. The list
// therefore shows what was asked for last, and the width shows that no answer can be matched to
// it.
void TestCommandInterpreter::listRequestRefusedKeepsList()
{
    CommandInterpreter interpreter;
    interpreter.buildCommandT(1, {945});
    QCOMPARE(interpreter.buildCommandT(1, {}), QString());
    QVERIFY(interpreter.readVariables().empty());
    QCOMPARE(interpreter.readWidth(), 0);

    const std::vector<int> sixty(60, 1);
    // Sixty entries would still fit the length field with 7 + 240 = 247, so the limit on the list
    // is a separate one.
    QCOMPARE(interpreter.buildCommandT(1, sixty), QString());
    QCOMPARE(interpreter.readVariables(), sixty);
    QCOMPARE(interpreter.readWidth(), 0);

    QCOMPARE(interpreter.buildCommandX(100, {945}), QString());
    QCOMPARE(interpreter.recordedVariables(), std::vector<int>({945}));
    QCOMPARE(interpreter.recordedWidth(), 0);

    // One variable above 65535 refuses the whole request; the valid 945 is not sent alone.
    QCOMPARE(interpreter.buildCommandX(1, {945, 65536}), QString());
    QCOMPARE(interpreter.recordedWidth(), 0);

    // A refused request's answer does not fit its width of 0.
    DataAnswer answer;
    // Y answers are measured against the X list, not the T list. The four data characters here
    // meet the width 0 of the refused X request, which gives status 1.
    interpreter.parseAnswer(QStringLiteral("[S01Y0B03B1CC"), answer);
    QCOMPARE(answer.status, 1);
}

void TestCommandInterpreter::listWidthsFixedWhenBuilt()
{
    CommandInterpreter interpreter;
    interpreter.buildCommandT(1, {1, 2});
    QCOMPARE(interpreter.readWidth(), 8);
    // Setting formats leaves the stored width alone, although building the same list again would
    // now give 8 + 4 = 12. The length check uses the stored width, while the split into values
    // uses the formats of the moment.
    interpreter.setFormats({{1, {0, 8}}});
    QCOMPARE(interpreter.readWidth(), 8);
    // Variable 1 now takes all eight characters; variable 2 finds none and the answer stops there.
    DataAnswer answer;
    interpreter.parseAnswer(QStringLiteral("[S01T0F00000064CC"), answer);
    QCOMPARE(answer.status, 0);
    QCOMPARE(valueText(answer.values), QStringLiteral("100"));
}

// Positions count from 1. Fields of four digits are signed in the device's own way: up to C4F8
// they are positive and from C4F9 on 65536 is taken off, so 8000 stays 32768 and C4F9 becomes
// -15111. Fields of width 2 stay unsigned.
void TestCommandInterpreter::hexFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");

    QTest::newRow("C4F8") << "C4F8" << 1 << 4 << "50424";
    QTest::newRow("C4F9") << "C4F9" << 1 << 4 << "-15111";
    QTest::newRow("FFFF") << "FFFF" << 1 << 4 << "-1";
    QTest::newRow("7FFF") << "7FFF" << 1 << 4 << "32767";
    QTest::newRow("8000") << "8000" << 1 << 4 << "32768";
    QTest::newRow("lower case") << "c4f9" << 1 << 4 << "-15111";
    QTest::newRow("placeholder") << "****" << 1 << 4 << "_";
    // Blanks, signs and the prefix 0x are accepted by many number parsers, QString::toInt with
    // base 16 among them. Here each character of the field must be a hex digit, otherwise the
    // value is absent.
    QTest::newRow("blank") << " 123" << 1 << 4 << "_";
    QTest::newRow("plus sign") << "+123" << 1 << 4 << "_";
    QTest::newRow("minus sign") << "-123" << 1 << 4 << "_";
    QTest::newRow("prefix") << "0x12" << 1 << 4 << "_";
    QTest::newRow("ends at the end") << "xx12AB" << 3 << 4 << "4779";
    // From position 3 only three characters are left for a field of four. The result is absent and
    // not the value of the shorter text.
    QTest::newRow("one past the end") << "xx12A" << 3 << 4 << "_";
    QTest::newRow("width 1") << "x7" << 2 << 1 << "7";
    QTest::newRow("width 2") << "FE" << 1 << 2 << "254";
    QTest::newRow("position 0") << "1234" << 0 << 4 << "_";
    QTest::newRow("empty text") << "" << 1 << 1 << "_";
}

void TestCommandInterpreter::hexFields()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(valueText({parseHexField(text, position, width)}), expected);
}

// The check covers the start "[M" or "[S" and the checksum, but not the length field: the row with
// "xy" in its place passes.
void TestCommandInterpreter::frameCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");

    QTest::newRow("request with CR") << "[M01Y07C9\r" << true;
    QTest::newRow("request without CR") << "[M01Y07C9" << true;
    QTest::newRow("wrong checksum") << "[M01Y07C8\r" << false;
    QTest::newRow("lower-case checksum") << "[M01Y07c9\r" << true;
    QTest::newRow("answer") << "[S01G15I10A280B5409C4CC" << true;
    QTest::newRow("answer with CR") << "[S01L0F0898FB5097\r" << true;
    QTest::newRow("answer data changed") << "[S01L0F0898FB5197\r" << false;
    QTest::newRow("six characters") << "[S010F" << false;
    // The minimum length is seven characters with the CR counted, which is why this text passes
    // only with it. Its checksum is right: the codes of "[S01" sum to 271, and 271 - 256 = 15, or
    // 0F.
    QTest::newRow("six characters and CR") << "[S010F\r" << true;
    QTest::newRow("wrong start") << "[X01Y07C9" << false;
    QTest::newRow("lower-case start") << "[m01Y07C9" << false;
    QTest::newRow("no bracket") << "M01Y07C9" << false;
    QTest::newRow("empty") << "" << false;
    // Body sum 0 modulo 256: a checksum that is no hex number must not count as 00.
    QTest::newRow("checksum 00") << "[S01xy00" << true;
    QTest::newRow("checksum not hex") << "[S01xyZZ" << false;
    QTest::newRow("checksum blank") << "[S01xy 0" << false;
    QTest::newRow("checksum sign") << "[S01xy+0" << false;
    // Only one CR is taken off the end; the second would be read as part of the checksum.
    QTest::newRow("two CRs") << "[M01Y07C9\r\r" << false;
}

void TestCommandInterpreter::frameCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QCOMPARE(CommandInterpreter::checkFrame(text), ok);
}

// Status 1 means that the data of a T or Y answer does not have the expected width, 2 that it is
// an error text in quotes, and 3 that an X answer holds something other than hex numbers. Other
// letters report 0 even when no value could be read, so callers must look at the values too.
void TestCommandInterpreter::parseAnswer_data()
{
    QTest::addColumn<QString>("formats");
    QTest::addColumn<QString>("exponents");
    QTest::addColumn<QString>("readList");
    QTest::addColumn<QString>("recordedList");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("values");

    // Checksums are "CC" where the decoder does not look at them.
    QTest::newRow("Y error answer") << "" << "" << "" << "945" << "[S01Y0B\"EY\"CC" << 2 << "Y" << 1 << "";
    QTest::newRow("Y shorter than width") << "" << "" << "" << "1,2,3" << "[S01Y0F00010002CC" << 1 << "Y" << 1 << "";
    QTest::newRow("Y longer than width") << "" << "" << "" << "1" << "[S01Y0F00010002CC" << 1 << "Y" << 1 << "";
    // Variable 945 has no format and reads 0004 as 4. Variables 1 and 3 use format 0 with exponent
    // -2: 0A28 is 2600 and gives 26, and FFFF is -1 and gives -0.01.
    QTest::newRow("Y values") << "1:0:4,3:0:4" << "1:-2,3:-2" << "" << "945,1,3" << "[S01Y1300040A28FFFFCC" << 0 << "Y" << 1
                              << "4;26;-0.01";
    QTest::newRow("T before any T request") << "" << "" << "" << "" << "[S01T0B0001CC" << 1 << "T" << 1 << "";
    QTest::newRow("T error answer") << "" << "" << "945" << "" << "[S01T0B\"EY\"CC" << 2 << "T" << 1 << "";
    QTest::newRow("T format 0 negative") << "1:0:4" << "" << "1" << "" << "[S01T0BC4F9CC" << 0 << "T" << 1 << "-15111";
    QTest::newRow("T format 0 C4F8") << "1:0:4" << "" << "1" << "" << "[S01T0BC4F8CC" << 0 << "T" << 1 << "50424";
    // Format 3 carries the amount of a negative number: 0010 is 16 and reads as -16.
    QTest::newRow("T format 3") << "1:3:4" << "" << "1" << "" << "[S01T0B0010CC" << 0 << "T" << 1 << "-16";
    QTest::newRow("T format 2 exponent -2") << "1:2:4" << "1:-2" << "1" << "" << "[S01T0B09E9CC" << 0 << "T" << 1 << "25.37";
    QTest::newRow("T exponent 1") << "1:2:4" << "1:1" << "1" << "" << "[S01T0B0010CC" << 0 << "T" << 1 << "160";
    // A variable without a format is read as a plain unsigned number and its exponent is not
    // applied. C4F9 gives 50425 here, but -15111 with format 0.
    QTest::newRow("T no format ignores exponent") << "" << "945:-2" << "945" << "" << "[S01T0BC4F9CC" << 0 << "T" << 1 << "50425";
    QTest::newRow("T non-hex keeps positions") << "1:0:4,3:0:4" << "" << "1,3" << "" << "[S01T0FZZZZ0064CC" << 0 << "T" << 1
                                               << "_;100";
    QTest::newRow("T lower-case data") << "" << "" << "10174,998" << "" << "[S01T0F0005000aCC" << 0 << "T" << 1 << "5;10";
    // Format 1 is two's complement at the field's width.
    QTest::newRow("T format 1 width 4") << "10:1:4,11:1:4,12:1:4,13:1:4" << "" << "10,11,12,13" << ""
                                        << "[S01T177FFE7FFF8000FFFFCC" << 0 << "T" << 1 << "32766;32767;-32768;-1";
    QTest::newRow("T format 1 width 2") << "20:1:2,21:1:2,22:1:2" << "" << "20,21,22" << "" << "[S01T0D7F80FFCC" << 0 << "T" << 1
                                        << "127;-128;-1";
    QTest::newRow("T format 1 width 8") << "30:1:8" << "" << "30" << "" << "[S01T0FFFFFFFFECC" << 0 << "T" << 1 << "-2";
    QTest::newRow("T format 1 with exponent") << "30:1:4" << "30:-1" << "30" << "" << "[S01T0BFFF6CC" << 0 << "T" << 1 << "-1";
    // Format 2 is unsigned, also with eight digits, where the value 4294967295 no longer fits a
    // signed 32-bit integer.
    QTest::newRow("T format 2 width 8 unsigned") << "30:2:8" << "" << "30" << "" << "[S01T0FFFFFFFFFCC" << 0 << "T" << 1
                                                 << "4294967295";
    QTest::newRow("T format 2 width 2") << "30:2:2" << "" << "30" << "" << "[S01T09FFCC" << 0 << "T" << 1 << "255";

    QTest::newRow("X values") << "" << "" << "" << "" << "[S01X0F03B103E6CC" << 0 << "X" << 1 << "945;998";
    // In an X answer the first unreadable group ends the list and sets status 3, but the numbers
    // before it are kept. The same data in a Q answer gives an absent value with status 0.
    QTest::newRow("X non-hex chunk") << "" << "" << "" << "" << "[S01X0F03B1ZZZZCC" << 3 << "X" << 1 << "945";
    QTest::newRow("X error text") << "" << "" << "" << "" << "[S01X0B\"EY\"CC" << 3 << "X" << 1 << "";
    QTest::newRow("X not multiple of 4") << "" << "" << "" << "" << "[S01X0A03BCC" << 0 << "X" << 1 << "";
    QTest::newRow("Q non-hex chunk") << "" << "" << "" << "" << "[S01Q0F03B1ZZZZCC" << 0 << "Q" << 1 << "945;_";
    // When the length field and the real length differ, the letter and address are still reported
    // but no value is decoded. The field says 12, while 7 + 4 = 11 characters stand before the
    // checksum.
    QTest::newRow("length field wrong") << "" << "" << "" << "" << "[S01Q0C03B1CC" << 0 << "Q" << 1 << "";
    QTest::newRow("cut short") << "" << "" << "" << "" << "[S01L0F0898FB" << 0 << "L" << 1 << "";
    QTest::newRow("extra data") << "" << "" << "" << "" << "[S01L0F0898FB501297" << 0 << "L" << 1 << "";

    QTest::newRow("L limits") << "" << "" << "" << "" << "[S01L0F0898FB5097" << 0 << "L" << 1 << "22;-12";
    QTest::newRow("L with CR and junk before") << "" << "" << "" << "" << "xx[S01L0F0898FB5097\r" << 0 << "L" << 1 << "22;-12";
    QTest::newRow("L lower-case data") << "" << "" << "" << "" << "[S01L0F0898fb5097" << 0 << "L" << 1 << "22;-12";
    QTest::newRow("L lower-case length") << "" << "" << "" << "" << "[S01L0f0898FB5097" << 0 << "" << 0 << "";
    // An unreadable limit is left out and not kept as an absent value, so the second limit moves
    // to the front. Callers can rely on positions only when both values are there; T and Q answers
    // behave differently.
    QTest::newRow("L one unreadable") << "" << "" << "" << "" << "[S01L0F****FB50CC" << 0 << "L" << 1 << "-12";
    // The first data character is the block number and becomes part of the code. The rest is in
    // hundredths: FC18 is -1000 and gives -10, 0DAC is 3500 and gives 35, and 01F4 is 500 and
    // gives 5.
    QTest::newRow("S1") << "" << "" << "" << "" << "[S01S141FC180DAC01F4CC" << 0 << "S1" << 1 << "-10;35;5";
    // This block mixes field widths: 28, 0C and 32 are two digits each and give 40, 12 and 50,
    // while 0DAC is a temperature of four digits and gives 35.
    QTest::newRow("S2") << "" << "" << "" << "" << "[S01S1C2280C32960DAC000001A4CC" << 0 << "S2" << 1 << "40;12;50;50;35;42";
    QTest::newRow("S2 one unreadable") << "" << "" << "" << "" << "[S01S1C2280C**960DAC000001A4CC" << 0 << "S2" << 1
                                       << "40;12;50;35;42";
    QTest::newRow("S3") << "" << "" << "" << "" << "[S01S14308CA07D10708CC" << 0 << "S3" << 1 << "22.5;20.01;18";
    QTest::newRow("S4") << "" << "" << "" << "" << "[S01S0C4ABCDCC" << 0 << "S4" << 1 << "";
    QTest::newRow("P") << "" << "" << "" << "" << "[S01P1000BB803E8CC" << 0 << "P" << 1 << "3000;1000";
    QTest::newRow("C") << "" << "" << "" << "" << "[S01C19000001F40000000012CC" << 0 << "C" << 1 << "500;100;200";
    QTest::newRow("F") << "" << "" << "" << "" << "[S01F0F0012D687CC" << 0 << "F" << 1 << "1234567";
    // The F number is a signed 32-bit value, so eight F digits read as -1. The short form with
    // four digits is accepted as well.
    QTest::newRow("F all ones") << "" << "" << "" << "" << "[S01F0FFFFFFFFFCC" << 0 << "F" << 1 << "-1";
    QTest::newRow("F not hex") << "" << "" << "" << "" << "[S01F0F0012D6ZZCC" << 0 << "F" << 1 << "";
    QTest::newRow("F short") << "" << "" << "" << "" << "[S01F0B1234CC" << 0 << "F" << 1 << "4660";
    QTest::newRow("address 42") << "" << "" << "" << "" << "[S42F0B1234CC" << 0 << "F" << 42 << "4660";

    QTest::newRow("no frame") << "" << "" << "" << "" << "hello" << 0 << "" << 0 << "";
    QTest::newRow("empty") << "" << "" << "" << "" << "" << 0 << "" << 0 << "";
    // Only "[S" starts an answer. A request that comes back on the line begins with "[M" and
    // leaves code and address empty.
    QTest::newRow("request echo") << "" << "" << "" << "" << "[M01Y07C9\r" << 0 << "" << 0 << "";
    QTest::newRow("V is not ours") << "" << "" << "" << "" << "[S01V0BTestCC" << 0 << "" << 0 << "";
    QTest::newRow("no checksum digits") << "" << "" << "" << "" << "[S01L0F0898FB50" << 0 << "L" << 1 << "";
}

void TestCommandInterpreter::parseAnswer()
{
    QFETCH(QString, formats);
    QFETCH(QString, exponents);
    QFETCH(QString, readList);
    QFETCH(QString, recordedList);
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(int, address);
    QFETCH(QString, values);

    CommandInterpreter interpreter;
    interpreter.setFormats(formatMap(formats));
    // Formats and exponents go in before the requests are built, because the expected width is
    // fixed at that moment.
    interpreter.setExponents(exponentMap(exponents));
    if (!readList.isEmpty())
        interpreter.buildCommandT(1, intList(readList));
    if (!recordedList.isEmpty())
        interpreter.buildCommandX(1, intList(recordedList));

    DataAnswer answer;
    // The old status and value must be gone afterwards, also for text that holds no frame, so that
    // a caller can use one DataAnswer for many answers.
    answer.status = 99;
    answer.values.emplace_back(1.0);
    interpreter.parseAnswer(text, answer);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.address, address);
    QCOMPARE(valueText(answer.values), values);
}

void TestCommandInterpreter::answerTooLong()
{
    CommandInterpreter interpreter;
    DataAnswer answer;
    const QString frame = QStringLiteral("[S01L0F0898FB5097");
    // Noise and frame together are exactly as long as the bound and still decode. The next call is
    // longer by the length of the frame and must give nothing, not even the values left from this
    // one.
    interpreter.parseAnswer(QString(CommandInterpreter::maxAnswerLength - frame.size(), QLatin1Char('x')) + frame, answer);
    QCOMPARE(answer.values.size(), std::size_t(2));
    interpreter.parseAnswer(QString(CommandInterpreter::maxAnswerLength, QLatin1Char('x')) + frame, answer);
    QCOMPARE(answer.code, QString());
    QVERIFY(answer.values.empty());
    // This frame decodes by itself in answerV_data, so it is the 2000 characters in front that
    // make the decoder refuse it.
    QVERIFY(!CommandInterpreter::parseAnswerV(QString(2000, QLatin1Char('x')) + QStringLiteral("[S07V0FThermo 5AE6")).deviceName);

    // The longest frame the protocol allows decodes, also behind noise up to the one bound.
    QString longest = QStringLiteral("[S01QFF") + QString(248, QLatin1Char('0'));
    // The 7 characters of the header and 248 of data make 255, or FF, the most the length field
    // can say. The checksum and CR bring the frame to 258 characters, and the data holds 248 / 4 =
    // 62 values.
    longest += CommandInterpreter::calcChecksum(longest) + QLatin1Char('\r');
    QCOMPARE(longest.size(), qsizetype(maxFrameLength));
    QCOMPARE(CommandInterpreter::maxAnswerLength, maxAnswerLength);
    interpreter.parseAnswer(QString(maxAnswerLength - maxFrameLength, QLatin1Char('x')) + longest, answer);
    QCOMPARE(answer.code, QStringLiteral("Q"));
    QCOMPARE(answer.values.size(), std::size_t(62));
}

void TestCommandInterpreter::scaledValuesExact()
{
    // Scaled values are the doubles nearest the decimal values, so comparisons with typed-in
    // limits and setpoints hold.
    CommandInterpreter interpreter;
    DataAnswer answer;
    interpreter.parseAnswer(QStringLiteral("[S01L0F0898FB5097"), answer);
    // The size is tested first, so the values are not touched when one is missing. The comparison
    // is exact on purpose: dividing 2001 by 100 gives the double nearest 20.01, whereas
    // multiplying by an inexact 0.01 can miss in the last bit.
    QVERIFY(answer.values.size() == 2 && *answer.values[0] == 22.0 && *answer.values[1] == -12.0);
    interpreter.parseAnswer(QStringLiteral("[S01S14308CA07D10708CC"), answer);
    QVERIFY(answer.values.size() == 3 && *answer.values[0] == 22.5 && *answer.values[1] == 20.01);
    interpreter.setFormats({{1, {2, 4}}});
    interpreter.setExponents({{1, -2}});
    interpreter.buildCommandT(1, {1});
    interpreter.parseAnswer(QStringLiteral("[S01T0B09E9CC"), answer);
    QVERIFY(answer.values.size() == 1 && *answer.values[0] == 25.37);
    const GAnswer g = CommandInterpreter::parseAnswerG(QStringLiteral("[S01G15I10A280B5409C4CC"));
    QVERIFY(g.values.size() == 3 && *g.values[0] == 26.0 && *g.values[2] == 25.0);
}

// The name runs up to the last pair of upper-case hex digits, which is taken as the checksum. The
// length field is not compared: the first row says 0F, or 15, while 7 + 9 = 16 characters stand
// before the pair.
void TestCommandInterpreter::answerV_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");  // "-" for absent

    QTest::newRow("name") << "[S07V0FThermo 5AE6" << 7 << "V" << "Thermo 5A";
    QTest::newRow("name and CR") << "[S07V0FThermo 5AE6\r" << 7 << "V" << "Thermo 5A";
    QTest::newRow("junk before") << "ab[S02V0DTHX 1251" << 2 << "V" << "THX 12";
    // In "Test12ab" the last upper-case pair is 12, so the name ends before it and "ab" belongs to
    // nothing. With "Testab" there is no such pair, and the whole answer is rejected.
    QTest::newRow("lower-case checksum") << "[S01V0DTest12ab" << 1 << "V" << "Test";
    QTest::newRow("lower-case, no pair") << "[S01V0BTestab" << 0 << "" << "-";
    QTest::newRow("no name") << "[S01V07C6" << 0 << "" << "-";
    QTest::newRow("other letter") << "[S01F0F0012D687CC" << 0 << "" << "-";
    QTest::newRow("empty") << "" << 0 << "" << "-";
}

void TestCommandInterpreter::answerV()
{
    QFETCH(QString, text);
    QFETCH(int, address);
    QFETCH(QString, code);
    QFETCH(QString, name);
    const VAnswer answer = CommandInterpreter::parseAnswerV(text);
    QCOMPARE(answer.address, address);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.deviceName.value_or(QStringLiteral("-")), name);
}

void TestCommandInterpreter::answerG_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("values");

    // The data is the state letter, one more character and three temperatures in hundredths: 0A28
    // is 2600 and gives 26, 0B54 gives 29 and 09C4 gives 25.
    QTest::newRow("complete") << "[S01G15I10A280B5409C4CC" << 1 << "G" << "I" << "1" << "26;29;25";
    QTest::newRow("complete with CR") << "[S01G15I10A280B5409C4CC\r" << 1 << "G" << "I" << "1" << "26;29;25";
    // The length 16 does not match the 21 characters, or hex 15, before the checksum. State and
    // second character are still reported, but no temperature is.
    QTest::newRow("length 16") << "[S01G16I10A280B5409C4CC" << 1 << "G" << "I" << "1" << "";
    // As with the L limits, an unreadable temperature is left out and the next one takes its
    // place.
    QTest::newRow("unreadable field") << "[S01G15I10A28****09C4CC" << 1 << "G" << "I" << "1" << "26;25";
    QTest::newRow("negative") << "[S01G15E1FFFFC4F9C4F8CC" << 1 << "G" << "E" << "1" << "-0.01;-151.11;504.24";
    QTest::newRow("longer data") << "[S01G19OA0A280B5409C41234CC" << 1 << "G" << "O" << "A" << "26;29;25";
    QTest::newRow("lower-case state") << "[S01G15i10A280B5409C4CC" << 0 << "" << "" << "0" << "";
    QTest::newRow("no frame") << "garbage" << 0 << "" << "" << "0" << "";
}

void TestCommandInterpreter::answerG()
{
    QFETCH(QString, text);
    QFETCH(int, address);
    QFETCH(QString, code);
    QFETCH(QString, state);
    QFETCH(QString, second);
    QFETCH(QString, values);
    const GAnswer answer = CommandInterpreter::parseAnswerG(text);
    QCOMPARE(answer.address, address);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.controlState, state);
    QCOMPARE(answer.secondCode, second);
    QCOMPARE(valueText(answer.values), values);
}

// After the listing letter comes the variable number as four hex digits, which is reported even
// when the rest cannot be read as a description. A description repeats a variable number and adds
// an exponent of two hex digits and the quoted unit and name.
void TestCommandInterpreter::answerZ_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<int>("variable");
    // "-" without description, else "variable|exponent|unit|name|format|width|colour|description"
    QTest::addColumn<QString>("description");

    const QString deg = QString(QChar(0x00B0)) + QLatin1Char('C');
    QTest::newRow("EP") << "[S01Z0EU0005EPCC" << 1 << "U" << 5 << "-";
    QTest::newRow("empty rest") << "[S01Z0CU0005CC" << 1 << "U" << 5 << "-";
    QTest::newRow("count with CR") << "x[S03Z0CS000DCC\r" << 3 << "S" << 13 << "-";
    QTest::newRow("no description") << "[S01Z0CU0005nonsenseCC" << 1 << "U" << 5 << "-";
    // Without a type block the unit decides: a unit that begins with the degree sign and C gets
    // format 0, any other format 1, both with width 4.
    QTest::newRow("degrees, no block") << QString("[S01Z1AU00010001FE\"" + deg + "\"\"TI\"CC") << 1 << "U" << 1
                                       << "1|-2|" + deg + "|TI|0|4|-|-";
    QTest::newRow("degrees prefix") << QString("[S01Z1AU00010001FE\"" + deg + "/s\"\"dT\"CC") << 1 << "U" << 1
                                    << "1|-2|" + deg + "/s|dT|0|4|-|-";
    QTest::newRow("percent, no block") << "[S01Z1AU000201BDFF\"%\"\"PH\"CC" << 1 << "U" << 2 << "445|-1|%|PH|1|4|-|-";
    QTest::newRow("exponent 0A") << "[S01Z1AU0002000A0A\"W\"\"P\"CC" << 1 << "U" << 2 << "10|10|W|P|1|4|-|-";
    // FE and FF are the exponents -2 and -1, but E0 stays 224. Not every value with the top bit
    // set counts as negative.
    QTest::newRow("exponent E0") << "[S01Z1AU00020001E0\"W\"\"P\"CC" << 1 << "U" << 2 << "1|224|W|P|1|4|-|-";
    // The letter of the type block selects the format: T is 0, S is 1, U is 2 and N is 3. The
    // digit is a number of bytes, so S4 takes eight hex characters and U1 takes two.
    QTest::newRow("block T2") << QString("[S01Z40U00010064FE\"" + deg + "\"\"SP\"\"800000\"\"Setpoint / Sollwert\"\"T2\"CC") << 1
                              << "U" << 1 << "100|-2|" + deg + "|SP|0|4|800000|Setpoint / Sollwert";
    QTest::newRow("block S4") << "[S01Z40U0001000100\"-\"\"A\"\"000000\"\"d\"\"S4\"CC" << 1 << "U" << 1 << "1|0|-|A|1|8|000000|d";
    QTest::newRow("block U1") << "[S01Z40U0001000100\"-\"\"A\"\"000000\"\"d\"\"U1\"CC" << 1 << "U" << 1 << "1|0|-|A|2|2|000000|d";
    QTest::newRow("block N2") << "[S01Z40U0001000100\"-\"\"A\"\"000000\"\"d\"\"N2\"CC" << 1 << "U" << 1 << "1|0|-|A|3|4|000000|d";
    QTest::newRow("block T alone") << "[S01Z40U0001000100\"-\"\"A\"\"000000\"\"d\"\"T\"CC" << 1 << "U" << 1 << "1|0|-|A|0|4|000000|d";
    // An unknown letter or more than one digit falls back to format 1 and width 4. Colour and
    // description are kept all the same.
    QTest::newRow("block X2") << "[S01Z40U0001000100\"-\"\"A\"\"000000\"\"d\"\"X2\"CC" << 1 << "U" << 1 << "1|0|-|A|1|4|000000|d";
    QTest::newRow("block T12") << "[S01Z40U0001000100\"-\"\"A\"\"000000\"\"d\"\"T12\"CC" << 1 << "U" << 1
                               << "1|0|-|A|1|4|000000|d";
    // A type block wins over the unit: S2 gives format 1 although the unit is degrees.
    QTest::newRow("block degrees S2") << QString("[S01Z40U0001000100\"" + deg + "\"\"A\"\"000000\"\"d\"\"S2\"CC") << 1 << "U" << 1
                                      << "1|0|" + deg + "|A|1|4|000000|d";
    // A block that lacks its type is dropped as a whole, colour included, and the unit decides the
    // format again.
    QTest::newRow("incomplete block") << QString("[S01Z40U00010001FE\"" + deg + "\"\"TI\"\"008000\"\"Internal\"CC") << 1 << "U" << 1
                                      << "1|-2|" + deg + "|TI|0|4|-|-";
    // The number in the header and the one in the description are reported separately and may
    // differ, here 7 and 945.
    QTest::newRow("header variable differs") << "[S01Z1AU000703B100\"-\"\"State\"CC" << 1 << "U" << 7 << "945|0|-|State|1|4|-|-";
    QTest::newRow("lower-case hex") << "[S01Z0cU0005EPCC" << 0 << "" << 0 << "-";
    QTest::newRow("no frame") << "" << 0 << "" << 0 << "-";
}

void TestCommandInterpreter::answerZ()
{
    QFETCH(QString, text);
    QFETCH(int, address);
    QFETCH(QString, listing);
    QFETCH(int, variable);
    QFETCH(QString, description);

    ZAnswer answer;
    // The stale 77 must be replaced in every row, by 0 when the text holds no frame.
    answer.variable = 77;
    CommandInterpreter::parseAnswerZ(text, answer);
    QCOMPARE(answer.address, address);
    QCOMPARE(answer.code, address ? QStringLiteral("Z") : QString());
    QCOMPARE(answer.listing, listing);
    QCOMPARE(answer.variable, variable);
    if (description == QLatin1String("-")) {
        QVERIFY(!answer.variableDescription);
        return;
    }
    QVERIFY(answer.variableDescription);
    const VariableDescription& d = *answer.variableDescription;
    const QString actual = QStringList{QString::number(d.variable), QString::number(d.exponent), d.unit, d.name,
                                       QString::number(d.format), QString::number(d.width), d.colour.value_or(QStringLiteral("-")),
                                       d.description.value_or(QStringLiteral("-"))}
                               .join(QLatin1Char('|'));
    QCOMPARE(actual, description);
}

void TestCommandInterpreter::parallelBuildAndParse()
{
    // The identification thread builds lists while the user-interface thread parses answers.
    CommandInterpreter interpreter;
    interpreter.setFormats({{1, {0, 4}}});
    std::atomic<bool> stop{false};
    std::thread builder([&] {
        for (int i = 0; i < 2000; ++i) {
            // The list changes between one variable with width 4 and two with width 8.
            interpreter.buildCommandT(1, i % 2 ? std::vector<int>{1} : std::vector<int>{1, 3});
            interpreter.setExponents({{1, -(i % 3)}});
        }
        stop = true;
    });
    int parsed = 0;
    while (!stop) {
        DataAnswer answer;
        interpreter.parseAnswer(QStringLiteral("[S01T0B0A28CC"), answer);
        // The answer has four data characters, so it fits the short list and gives 0, and gives 1
        // against the long list or before the first request. Any other status would mean that the
        // parser saw a half-changed state.
        QVERIFY(answer.status == 0 || answer.status == 1);
        ++parsed;
    }
    // The thread works on interpreter and stop by reference, so it must have ended before they go
    // out of scope.
    builder.join();
    QVERIFY(parsed > 0);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCommandInterpreter)
#include "tst_commandinterpreter.moc"
