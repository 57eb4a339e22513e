// Program files: the XML writer byte for byte, the reader with its defaults and every fault, the
// application parameter file, the save path rules and the saved mark.
#include "AppParameterFile.h"
#include "Classprogrammer.h"
#include "Cp1252.h"
#include "ProgramFile.h"
#include "ProgramTp.h"
#include "ProgramValues.h"
#include "ProgramXml.h"
#include "TestHandles.h"

#include "FullVolume.h"
#include "IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// Writes version v of a file kind into folder; false when the write was refused.
using VersionWriter = std::function<bool(const QString& folder, int version)>;
// Lets a test data column carry a VersionWriter. The macro specialises a Qt template, so it has to
// stay at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(VersionWriter)

namespace {

ProgramFileData sampleProgram(const QString& version)
{
    ProgramFileData d;
    d.version = version;
    d.name = QStringLiteral("Ramp & <Hold>");
    d.cycles = 3;
    d.endActionContinue = true;
    SegmentParameters a = segment(600, 25.5, 1, 0, 60);
    // -1 stands for a switched-off analogue output, while the 0 in the second segment is a real
    // value. Both are written as the number 0, so only AnalogueState tells them apart.
    a.analogueOut = -1;
    a.contact = 2;
    a.processControl = false;
    a.pumpMode = 3;
    a.pumpSetpoint = 250;
    // The pump fields of this segment are left at their defaults, which the writer turns into mode
    // "unchanged" with setpoint 0.
    SegmentParameters b = segment(0, 20.1234, 2, 1, 0);
    b.analogueOut = 0;
    b.contact = 1;
    b.processControl = true;
    d.segments = {{QStringLiteral("Heat up"), a}, {QStringLiteral("Wärme"), b}};
    return d;
}

const char* const expected21 =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<Program xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"2.1\" "
    "xsi:noNamespaceSchemaLocation=\"TemperatureProgram_v2.1.xsd\">\r\n"
    "  <!--the generic program section begins here-->\r\n"
    "  <Header>\r\n"
    "    <!--sn means signedness: s=signed, u=unsigned and size is the size in bytes-->\r\n"
    "    <!--ProgramStatus: n_times_continue, n_times_stop or infinite-->\r\n"
    "    <ProgramStatus>n_times_continue</ProgramStatus>\r\n"
    "    <ProgramName size=\"22\" sn=\"u\">Ramp &amp; &lt;Hold&gt;</ProgramName>\r\n"
    "    <!--number of program cycles. For this n_times_continue or n_times_stop must be set. When 1, the "
    "program is executed once-->\r\n"
    "    <ProgramCycles size=\"2\" sn=\"u\">3</ProgramCycles>\r\n"
    "  </Header>\r\n"
    "  <!--section with segment data-->\r\n"
    "  <Segments>\r\n"
    "    <Segment>\r\n"
    "      <Caption size=\"256\" sn=\"u\">Heat up</Caption>\r\n"
    "      <EndTemperature size=\"4\" sn=\"s\">25500</EndTemperature>\r\n"
    "      <Time size=\"4\" sn=\"u\">600</Time>\r\n"
    "      <AnalogueOut size=\"2\" sn=\"u\">0</AnalogueOut>\r\n"
    "      <!--AnalogueState: off or on-->\r\n"
    "      <AnalogueState>off</AnalogueState>\r\n"
    "      <!--temperature control mode: internal or process-->\r\n"
    "      <TemperatureControlMode>internal</TemperatureControlMode>\r\n"
    "      <!--segment type: time, temperature or user_controlled-->\r\n"
    "      <Type>temperature</Type>\r\n"
    "      <!--POKOState: on, off or unchanged-->\r\n"
    "      <POKOState>unchanged</POKOState>\r\n"
    "      <!--setpoint change: linear or exp-->\r\n"
    "      <SetpointChange>linear</SetpointChange>\r\n"
    "      <TimeConstant size=\"4\" sn=\"s\">60</TimeConstant>\r\n"
    "      <!--PumpControl: PumpControlMode and PumpControlSetpoint-->\r\n"
    "      <PumpControl>\r\n"
    "        <!--PumpControlMode: revs, pressure, flow, flow_pressure or unchanged-->\r\n"
    "        <PumpControlMode>flow</PumpControlMode>\r\n"
    "        <PumpControlSetpoint size=\"2\" sn=\"u\">250</PumpControlSetpoint>\r\n"
    "      </PumpControl>\r\n"
    "    </Segment>\r\n"
    "    <Segment>\r\n"
    "      <Caption size=\"256\" sn=\"u\">W\xC3\xA4rme</Caption>\r\n"
    "      <EndTemperature size=\"4\" sn=\"s\">20123,4</EndTemperature>\r\n"
    "      <Time size=\"4\" sn=\"u\">0</Time>\r\n"
    "      <AnalogueOut size=\"2\" sn=\"u\">0</AnalogueOut>\r\n"
    "      <!--AnalogueState: off or on-->\r\n"
    "      <AnalogueState>on</AnalogueState>\r\n"
    "      <!--temperature control mode: internal or process-->\r\n"
    "      <TemperatureControlMode>process</TemperatureControlMode>\r\n"
    "      <!--segment type: time, temperature or user_controlled-->\r\n"
    "      <Type>user_controlled</Type>\r\n"
    "      <!--POKOState: on, off or unchanged-->\r\n"
    "      <POKOState>on</POKOState>\r\n"
    "      <!--setpoint change: linear or exp-->\r\n"
    "      <SetpointChange>exp</SetpointChange>\r\n"
    "      <TimeConstant size=\"4\" sn=\"s\">0</TimeConstant>\r\n"
    "      <!--PumpControl: PumpControlMode and PumpControlSetpoint-->\r\n"
    "      <PumpControl>\r\n"
    "        <!--PumpControlMode: revs, pressure, flow, flow_pressure or unchanged-->\r\n"
    "        <PumpControlMode>unchanged</PumpControlMode>\r\n"
    "        <PumpControlSetpoint size=\"2\" sn=\"u\">0</PumpControlSetpoint>\r\n"
    "      </PumpControl>\r\n"
    "    </Segment>\r\n"
    "  </Segments>\r\n"
    "</Program>\r\n";

// The 2.1 text of a "2.0" program: the version in two places and no pump blocks.
QByteArray as20(QByteArray text)
{
    // The version stands in the root attribute and in the schema file name, and both have to
    // change together.
    text.replace("version=\"2.1\"", "version=\"2.0\"").replace("v2.1.xsd", "v2.0.xsd");
    // Each pass cuts one pump block, and the loop ends when no introducing comment is left. The
    // cut starts at that comment, because the comment disappears along with the block.
    for (;;) {
        const qsizetype from = text.indexOf("      <!--PumpControl:");
        if (from < 0)
            break;
        const QByteArray end = "      </PumpControl>\r\n";
        // Adding the length of the closing line moves the end of the cut past its line break, so
        // no blank line stays behind.
        const qsizetype to = text.indexOf(end, from) + end.size();
        text.remove(from, to - from);
    }
    return text;
}

QByteArray writeFile(const QString& path, const QByteArray& bytes)
{
    // Opening with WriteOnly empties a file that already exists, so the bytes given are the whole
    // content afterwards.
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened distinct from one that is there but empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Loads data into a fresh store and gives back what the writer would save of it.
ProgramFileData throughStore(const ProgramFileData& data)
{
    Programmer store(1);
    // Handles are numbered in the order they are requested: the program takes node(1), its first
    // segment node(2) and the next one node(3). The call to programFromStore below relies on this
    // order.
    int next = 1;
    auto make = [&next](TreeNodeRef, const QString&) { return node(next++); };
    ProgramSettings editor;
    // The opposite of what the sample program says, so a true in the result must have come from
    // the data and not from the editor.
    editor.endActionContinue = false;
    // A refused load gives back empty data, which the byte comparison in roundTrip then shows as a
    // difference.
    if (!programs::addProgramToStore(store, 0, data, programs::settingsForLoadedProgram(data, editor), make))
        return {};
    ProgramSettings s;
    // Cycles and end action are read back from the store and not copied from the input, so the
    // comparison also covers how the store keeps them.
    s.cycles = store.getCycles(0);
    s.endActionContinue = store.getEndAction(0);
    // node(2) is the first segment, where the writer's walk through the program starts.
    return programs::programFromStore(store, node(2), store.getProgramName(0), 0, s);
}

} // namespace

// The tests work in three layers: number texts and XML in memory, the conversion between file data
// and store, and real saves into temporary folders. Writer tests compare with expected21, reader
// tests change a piece of that same text and read it, and save tests build a small store and check
// files, result and saved mark. A slot ending in _data supplies the rows for the slot of the same
// name, which runs once per row and fetches the columns by name, so column names and types must
// agree in both.
class TestProgramFiles : public QObject {
    Q_OBJECT

private slots:
    void fullVolumeKeepsThePreviousFile_data();
    void fullVolumeKeepsThePreviousFile();
    void endTemperatureText_data();
    void endTemperatureText();
    void parseEndTemperature_data();
    void parseEndTemperature();
    void writerVersion21();
    void writerVersion20();
    void writerStatus_data();
    void writerStatus();
    void roundTrip_data();
    void roundTrip();
    void readerAcceptsLayout();
    void readerManySegments();
    void readerAnalogueOff();
    void readerErrors_data();
    void readerErrors();
    void readerPumpBlockMissing_data();
    void readerPumpBlockMissing();
    void appFileBytes();
    void appFileRead_data();
    void appFileRead();
    void appFileMissing();
    void loadedSettings();
    void savePath_data();
    void savePath();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void saveMarksOnlyAfterWrite();
    void saveWithoutSegments();
    void saveTwiceSameContent();
};

// The text is the value times 1000, with a comma only when a fraction remains. For 1e-8 that gives
// 0.00001, which must appear in fixed notation. The last two rows are the outermost values still
// accepted; the parser rows below go one hundredth of a degree further and are refused.
void TestProgramFiles::endTemperatureText_data()
{
    QTest::addColumn<double>("celsius");
    QTest::addColumn<QString>("text");
    QTest::newRow("25.5") << 25.5 << "25500";
    QTest::newRow("-10") << -10.0 << "-10000";
    QTest::newRow("20.1234") << 20.1234 << "20123,4";
    QTest::newRow("20.0005") << 20.0005 << "20000,5";
    QTest::newRow("0") << 0.0 << "0";
    QTest::newRow("tiny: fixed, no exponent") << 1e-8 << "0,00001";
    QTest::newRow("top of frame") << 504.24 << "504240";
    QTest::newRow("bottom of frame") << -151.11 << "-151110";
}

void TestProgramFiles::endTemperatureText()
{
    QFETCH(double, celsius);
    QFETCH(QString, text);
    QCOMPARE(programs::endTemperatureText(celsius), text);
    double back = 0;
    // Each text is also read back, so writer and parser have to agree on separator, scale and
    // limits.
    QVERIFY(programs::parseEndTemperature(text, back));
    // Scaling by 1000 and back is not exact in binary floating point, so a tiny difference is
    // allowed. The limit still lies far below the smallest row value, 1e-8.
    QVERIFY2(std::fabs(back - celsius) < 1e-12, qPrintable(QStringLiteral("%1 vs %2").arg(back).arg(celsius)));
}

// Either separator is accepted, but not both in one number, so "20.000,5" is no thousands
// notation. An exponent is allowed: 2E4 is 20000 thousandths, or 20 degrees. NaN and 1e400, which
// is too large for a double, are refused like plain letters.
void TestProgramFiles::parseEndTemperature_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("celsius");
    QTest::newRow("comma") << "20000,5" << true << 20.0005;
    QTest::newRow("point") << "20000.5" << true << 20.0005;
    QTest::newRow("exponent") << "2E4" << true << 20.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("both separators") << "20.000,5" << false << 0.0;
    QTest::newRow("letters") << "warm" << false << 0.0;
    QTest::newRow("NaN") << "NaN" << false << 0.0;
    QTest::newRow("infinite") << "1e400" << false << 0.0;
    QTest::newRow("above frame") << "504250" << false << 0.0;
    QTest::newRow("below frame") << "-151120" << false << 0.0;
}

void TestProgramFiles::parseEndTemperature()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, celsius);
    double v = -1;
    QCOMPARE(programs::parseEndTemperature(text, v), ok);
    // In refused rows the celsius column is only a filler, so the value is compared just for
    // accepted texts.
    if (ok)
        QVERIFY2(std::fabs(v - celsius) < 1e-12, qPrintable(QStringLiteral("%1 vs %2").arg(v).arg(celsius)));
}

void TestProgramFiles::writerVersion21()
{
    const QByteArray bytes = programs::writeProgramXml(sampleProgram(QStringLiteral("2.1")));
    QCOMPARE(bytes, QByteArray(expected21));
}

void TestProgramFiles::writerVersion20()
{
    const QByteArray bytes = programs::writeProgramXml(sampleProgram(QStringLiteral("2.0")));
    // The expected text is derived from the 2.1 bytes, so the two versions may differ in nothing
    // but the version marks and the pump blocks.
    QCOMPARE(bytes, as20(QByteArray(expected21)));
    QVERIFY(!bytes.contains("Pump"));
}

// Cycles 0 means endless. The file then says "infinite" and carries a count of 1, and the end
// action is not stored, which is why both endless rows expect the same text.
void TestProgramFiles::writerStatus_data()
{
    QTest::addColumn<int>("cycles");
    QTest::addColumn<bool>("continues");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("written");
    QTest::newRow("endless") << 0 << true << "infinite" << "1";
    QTest::newRow("endless, stop") << 0 << false << "infinite" << "1";
    QTest::newRow("3 continue") << 3 << true << "n_times_continue" << "3";
    QTest::newRow("3 stop") << 3 << false << "n_times_stop" << "3";
}

void TestProgramFiles::writerStatus()
{
    QFETCH(int, cycles);
    QFETCH(bool, continues);
    QFETCH(QString, status);
    QFETCH(QString, written);
    ProgramFileData d = sampleProgram(QStringLiteral("2.1"));
    d.cycles = cycles;
    d.endActionContinue = continues;
    const QByteArray bytes = programs::writeProgramXml(d);
    QVERIFY(bytes.contains("<ProgramStatus>" + status.toUtf8() + "</ProgramStatus>"));
    QVERIFY(bytes.contains("<ProgramCycles size=\"2\" sn=\"u\">" + written.toUtf8() + "</ProgramCycles>"));
    const ProgramLoadResult r = programs::readProgramXml(bytes);
    QVERIFY2(r.ok(), qPrintable(r.detail));
    // In the endless rows the file holds the count 1, yet 0 has to come back: the status outranks
    // the count.
    QCOMPARE(r.program.cycles, cycles);
    QCOMPARE(r.program.endActionContinue.has_value(), cycles != 0);  // "infinite" keeps the editor's choice
}

void TestProgramFiles::roundTrip_data()
{
    QTest::addColumn<QString>("version");
    QTest::newRow("2.1") << "2.1";
    QTest::newRow("2.0") << "2.0";
}

void TestProgramFiles::roundTrip()
{
    QFETCH(QString, version);
    // Kept as the expected value and adjusted below for what a 2.0 file cannot hold.
    ProgramFileData d = sampleProgram(version);
    const ProgramLoadResult r = programs::readProgramXml(programs::writeProgramXml(d));
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QCOMPARE(r.program.version, version);
    QCOMPARE(r.program.name, d.name);
    QCOMPARE(r.program.cycles, 3);
    QCOMPARE(r.program.endActionContinue, std::optional<bool>(true));
    QCOMPARE(r.program.segments.size(), size_t(2));
    // The first sample segment has pump mode 3 with setpoint 250. Version 2.0 drops both, so the
    // reader must return mode 0 and no setpoint at all, not a setpoint of 0.
    if (version == QLatin1String("2.0")) {  // no pump block in the file
        for (ProgramSegmentData& s : d.segments) {
            s.parameters.pumpMode = 0;
            s.parameters.pumpSetpoint.reset();
        }
    }
    for (size_t i = 0; i < 2; ++i) {
        QCOMPARE(r.program.segments[i].name, d.segments[i].name);
        QCOMPARE(r.program.segments[i].parameters, d.segments[i].parameters);
    }
    // Through the store and out again: the same bytes.
    const ProgramFileData again = throughStore(r.program);
    // Both sides are written out again, so any field lost or altered in the store shows up as long
    // as the writer puts it in the file.
    QCOMPARE(programs::writeProgramXml(again), programs::writeProgramXml(r.program));
    // A pump mode without a setpoint is written as 0 and comes back present.
    ProgramFileData noSetpoint = sampleProgram(QStringLiteral("2.1"));
    // This case does not survive unchanged: mode 3 without a setpoint goes out as 0, and the
    // reader cannot tell that from a 0 someone entered.
    noSetpoint.segments[0].parameters.pumpSetpoint.reset();
    const ProgramLoadResult r2 = programs::readProgramXml(programs::writeProgramXml(noSetpoint));
    QCOMPARE(r2.program.segments[0].parameters.pumpSetpoint, std::optional<qint32>(0));
}

void TestProgramFiles::readerAcceptsLayout()
{
    // Comments anywhere, other section names, LF line ends, no indentation.
    const QByteArray text =
        "<?xml version=\"1.0\"?><!--x--><Root version=\"2.0\"><!--a--><H><!--b--><ProgramName size=\"22\">N</ProgramName>"
        "<ProgramStatus>n_times_stop</ProgramStatus><ProgramCycles>2</ProgramCycles></H>\n<!--c-->\n<List>"
        "<Seg><Time> 60</Time><TimeConstant>-0</TimeConstant><Caption/><EndTemperature>-500</EndTemperature>"
        "<AnalogueState>unchanged</AnalogueState><POKOState>off</POKOState><TemperatureControlMode>process"
        "</TemperatureControlMode><Type>time</Type><SetpointChange>linear</SetpointChange></Seg></List></Root>";
    // Sections are found without relying on their names, as Root, H, List and Seg show, and the
    // order of the elements inside them does not matter either. The leading blank in the time and
    // the "-0" in the time constant are accepted too.
    const ProgramLoadResult r = programs::readProgramXml(text);
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QCOMPARE(r.program.name, QStringLiteral("N"));
    QCOMPARE(r.program.cycles, 2);
    QCOMPARE(r.program.endActionContinue, std::optional<bool>(false));
    QCOMPARE(r.program.segments.size(), size_t(1));
    const SegmentParameters& p = r.program.segments[0].parameters;
    QCOMPARE(p.duration, 60);
    // -500 thousandths of a degree.
    QCOMPARE(p.endTemperature, -0.5);
    // The state "unchanged" gives -1 just as "off" does, and with it the missing AnalogueOut
    // element is no fault.
    QCOMPARE(p.analogueOut, -1);
    QCOMPARE(p.contact, 0);
    QVERIFY(p.processControl);
    QCOMPARE(p.pumpMode, 0);
    QVERIFY(!p.pumpSetpoint);
    // An empty Caption element gives an empty name and is not refused.
    QCOMPARE(r.program.segments[0].name, QString());
    // An empty segment list is a program without segments.
    QByteArray empty = programs::writeProgramXml(ProgramFileData());
    // Default data has no segments, so the list shrinks to a self-closing element, which the
    // reader must not confuse with a missing list; that one is a fault in readerErrors.
    QVERIFY(empty.contains("<Segments/>"));
    const ProgramLoadResult r2 = programs::readProgramXml(empty);
    QVERIFY2(r2.ok(), qPrintable(r2.detail));
    QVERIFY(r2.program.segments.empty());
}

void TestProgramFiles::readerManySegments()
{
    ProgramFileData d = sampleProgram(QStringLiteral("2.1"));
    // 300 does not fit into one byte: a count kept in eight bits would come back as 44. The two
    // sample segments stay in front and copies of the first fill the rest.
    d.segments.resize(300, d.segments[0]);
    const ProgramLoadResult r = programs::readProgramXml(programs::writeProgramXml(d));
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QCOMPARE(r.program.segments.size(), size_t(300));
}

void TestProgramFiles::readerAnalogueOff()
{
    QByteArray text(expected21);
    // The pattern runs on up to the state "off", because the AnalogueOut line alone is the same in
    // both segments. So only the first segment gets the 500.
    text.replace("<AnalogueOut size=\"2\" sn=\"u\">0</AnalogueOut>\r\n      <!--AnalogueState: off or on-->\r\n"
                 "      <AnalogueState>off",
                 "<AnalogueOut size=\"2\" sn=\"u\">500</AnalogueOut>\r\n      <!--AnalogueState: off or on-->\r\n"
                 "      <AnalogueState>off");
    const ProgramLoadResult r = programs::readProgramXml(text);
    QVERIFY2(r.ok(), qPrintable(r.detail));
    // The state decides: the 500 is ignored while the output is off.
    QCOMPARE(r.program.segments[0].parameters.analogueOut, -1);
}

// Each row names a piece of expected21 and its replacement, so a row is one fault in an otherwise
// valid file. Text 152 reports a file that is not well-formed XML, and 153 one that is XML but
// breaks the rules for programs.
void TestProgramFiles::readerErrors_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<int>("textId");
    // 153 is the default because nearly every row is a fault of content; only the first two rows
    // ask for 152.
    auto row = [](const char* name, const char* from, const char* to, int id = 153) {
        QTest::newRow(name) << QByteArray(from) << QByteArray(to) << id;
    };
    row("not XML", "</Program>", "</Programm>", 152);
    row("truncated", "  </Segments>\r\n</Program>\r\n", "  </Segm", 152);
    row("no version", " version=\"2.1\"", "");
    // The version is compared as text: read as a number, 2.10 would pass for 2.1.
    row("version 2.10", "version=\"2.1\"", "version=\"2.10\"");
    row("version 1.0", "version=\"2.1\"", "version=\"1.0\"");
    // Deleting this tag alone would leave broken XML and lead to 152, so readerErrors treats the
    // row specially and takes out the whole list.
    row("no segment list", "  <Segments>", "");
    row("unknown status", ">n_times_continue<", ">sometimes<");
    row("no status", "<ProgramStatus>n_times_continue</ProgramStatus>", "");
    row("no cycles", "<ProgramCycles size=\"2\" sn=\"u\">3</ProgramCycles>", "");
    row("cycles letters", ">3</ProgramCycles>", ">drei</ProgramCycles>");
    row("cycles negative", ">3</ProgramCycles>", ">-2</ProgramCycles>");
    row("no name", "<ProgramName size=\"22\" sn=\"u\">Ramp &amp; &lt;Hold&gt;</ProgramName>", "");
    // An element inside the name is refused; its text is not taken as the name.
    row("name with child", "Ramp &amp; &lt;Hold&gt;</ProgramName>", "<b>x</b></ProgramName>");
    row("no time", "<Time size=\"4\" sn=\"u\">600</Time>", "");
    row("time trailing", ">600</Time>", ">600s</Time>");
    row("time negative", ">600</Time>", ">-600</Time>");
    // 4000000000 would fit into four unsigned bytes, but it exceeds 2147483647, the largest signed
    // 32-bit value.
    row("time endless", ">600</Time>", ">4000000000</Time>");
    row("temperature empty", ">25500</EndTemperature>", "></EndTemperature>");
    row("temperature letters", ">25500</EndTemperature>", ">warm</EndTemperature>");
    row("temperature NaN", ">25500</EndTemperature>", ">NAN</EndTemperature>");
    row("temperature beyond frame", ">25500</EndTemperature>", ">600000</EndTemperature>");
    // Keywords are case-sensitive: "time" is a valid type, "Time" is not.
    row("type capital", "<Type>temperature</Type>", "<Type>Time</Type>");
    row("no contact", "<POKOState>unchanged</POKOState>", "");
    row("no setpoint change", "<SetpointChange>linear</SetpointChange>", "");
    row("unknown mode", ">internal</TemperatureControlMode>", ">external</TemperatureControlMode>");
    // An empty output value is a fault only when the state is "on", so the row switches the first
    // segment on as well.
    row("analogue on, empty", "<AnalogueOut size=\"2\" sn=\"u\">0</AnalogueOut>\r\n      <!--AnalogueState: off or on-->\r\n      <AnalogueState>off",
        "<AnalogueOut size=\"2\" sn=\"u\"/>\r\n      <!--AnalogueState: off or on-->\r\n      <AnalogueState>on");
    row("analogue unknown state", "<AnalogueState>off</AnalogueState>", "<AnalogueState>half</AnalogueState>");
    // This pattern includes the state "on" and therefore hits the second segment, the one whose
    // output is in use.
    row("analogue 2000", "<AnalogueOut size=\"2\" sn=\"u\">0</AnalogueOut>\r\n      <!--AnalogueState: off or on-->\r\n      <AnalogueState>on",
        "<AnalogueOut size=\"2\" sn=\"u\">2000</AnalogueOut>\r\n      <!--AnalogueState: off or on-->\r\n      <AnalogueState>on");
    // The lower limit is 0: "-0" passes in readerAcceptsLayout, -1 does not.
    row("time constant negative", ">60</TimeConstant>", ">-1</TimeConstant>");
    row("pump mode unknown", "<PumpControlMode>flow</PumpControlMode>", "<PumpControlMode>speed</PumpControlMode>");
    // 70000 lies above 65535, the most that two unsigned bytes can hold.
    row("pump setpoint beyond frame", ">250</PumpControlSetpoint>", ">70000</PumpControlSetpoint>");
    row("pump setpoint empty", ">250</PumpControlSetpoint>", "></PumpControlSetpoint>");
}

void TestProgramFiles::readerErrors()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(int, textId);
    QByteArray text(expected21);
    // Without this check a row whose pattern no longer occurs would read the unchanged, valid
    // file, and the failure would point to the reader instead of the row.
    QVERIFY2(text.contains(from), from.constData());
    if (from == "  <Segments>") {  // the whole segment list goes
        const qsizetype at = text.indexOf(from);
        // Cuts from the opening tag up to the closing Program tag, which leaves well-formed XML
        // without a list. The replace that follows then finds nothing to do.
        text.remove(at, text.indexOf("</Program>") - at);
    }
    text.replace(from, to);
    const ProgramLoadResult r = programs::readProgramXml(text);
    QCOMPARE(r.textId, textId);
    QVERIFY(!r.detail.isEmpty());
    // A failed read must not hand over half a program. In many rows the name has been read before
    // the fault turns up, and it has to be gone as well.
    QVERIFY(r.program.segments.empty());
    QVERIFY(r.program.name.isEmpty());
}

void TestProgramFiles::readerPumpBlockMissing_data()
{
    QTest::addColumn<QByteArray>("text");
    const QByteArray block = "      <!--PumpControl: PumpControlMode and PumpControlSetpoint-->\r\n"
                             "      <PumpControl>\r\n"
                             "        <!--PumpControlMode: revs, pressure, flow, flow_pressure or unchanged-->\r\n"
                             "        <PumpControlMode>flow</PumpControlMode>\r\n"
                             "        <PumpControlSetpoint size=\"2\" sn=\"u\">250</PumpControlSetpoint>\r\n"
                             "      </PumpControl>\r\n";
    QByteArray text(expected21);
    // A replace that finds nothing does so silently, so the block is checked here first; otherwise
    // the first row would test the unchanged file.
    QVERIFY(text.contains(block));
    // Only the first segment matches, because the block of the second says "unchanged" with
    // setpoint 0.
    QTest::newRow("no pump block") << QByteArray(text).replace(block, "");
    // The closing bracket in the pattern limits it to the opening and closing block tags, in both
    // segments. PumpControlMode and PumpControlSetpoint keep their names but now sit in an unknown
    // element.
    QTest::newRow("other name") << QByteArray(text).replace("PumpControl>", "PumpKontrolle>");
    // The setpoint 250 stays in the file here, yet without a mode it must not reach the result.
    QTest::newRow("block without mode")
        << QByteArray(text).replace("<PumpControlMode>flow</PumpControlMode>", "");
}

// Stored "2.1" files without the pump block read as "pump unchanged".
void TestProgramFiles::readerPumpBlockMissing()
{
    QFETCH(QByteArray, text);
    const ProgramLoadResult r = programs::readProgramXml(text);
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QCOMPARE(r.program.version, QStringLiteral("2.1"));
    ProgramFileData expected = sampleProgram(QStringLiteral("2.1"));
    // Only the first segment needs adjusting. The second never had a setpoint, and the 0 written
    // beside its "unchanged" must be read as none.
    expected.segments[0].parameters.pumpMode = 0;
    expected.segments[0].parameters.pumpSetpoint.reset();
    QCOMPARE(r.program.segments.size(), expected.segments.size());
    for (size_t i = 0; i < expected.segments.size(); ++i) {
        QCOMPARE(r.program.segments[i].name, expected.segments[i].name);
        QVERIFY(r.program.segments[i].parameters == expected.segments[i].parameters);
    }
    // Saved again, it gets its pump block with "unchanged".
    const QByteArray again = programs::writeProgramXml(r.program);
    // One for each segment, including the one that arrived without a usable block.
    QCOMPARE(again.count("<PumpControlMode>unchanged</PumpControlMode>"), 2);
}

void TestProgramFiles::appFileBytes()
{
    programs::AppParameters p;
    p.pokoEnabled = true;
    p.aifEnabled = false;
    // The version is passed in separately and goes into the root element; the flags are written as
    // 1 and 0.
    QCOMPARE(programs::writeAppParametersXml(QStringLiteral("2.0"), p),
             QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                        "<Application version=\"2.0\">\r\n"
                        "  <!--Caldimorex global parameters-->\r\n"
                        "  <Parameters>\r\n"
                        "    <PokoEnabled size=\"2\" sn=\"u\">1</PokoEnabled>\r\n"
                        "    <AIFEnabled size=\"2\" sn=\"u\">0</AIFEnabled>\r\n"
                        "  </Parameters>\r\n"
                        "</Application>\r\n"));
}

// Only the exact text "0" switches a flag off. A 2, an empty element, a 0 with a leading blank and
// a missing element all count as on. With several Parameters blocks the last one decides. A file
// without any block still loads, but reports that it has no parameters.
void TestProgramFiles::appFileRead_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("hasParameters");
    QTest::addColumn<bool>("poko");
    QTest::addColumn<bool>("aif");
    auto doc = [](const char* body) {
        return QByteArray("<?xml version=\"1.0\"?><Application version=\"2.1\"><!--c-->") + body + "</Application>";
    };
    // Held as an int because the status column is one; the enum value converts here once for all
    // rows that load.
    const int loaded = programs::AppParameterRead::Loaded;
    QTest::newRow("1 and 0") << doc("<Parameters><PokoEnabled>1</PokoEnabled><AIFEnabled>0</AIFEnabled></Parameters>")
                             << loaded << true << true << false;
    QTest::newRow("2, empty") << doc("<Parameters><PokoEnabled>2</PokoEnabled><AIFEnabled/></Parameters>")
                              << loaded << true << true << true;
    QTest::newRow("blank 0") << doc("<Parameters><PokoEnabled> 0</PokoEnabled><AIFEnabled>0</AIFEnabled></Parameters>")
                             << loaded << true << true << false;
    QTest::newRow("no AIFEnabled") << doc("<Parameters><PokoEnabled>0</PokoEnabled></Parameters>")
                                   << loaded << true << false << true;
    QTest::newRow("comment only") << doc("") << loaded << false << false << false;
    QTest::newRow("second block decides")
        << doc("<Parameters><PokoEnabled>1</PokoEnabled><AIFEnabled>1</AIFEnabled></Parameters>"
               "<Parameters><PokoEnabled>0</PokoEnabled><AIFEnabled>0</AIFEnabled></Parameters>")
        << loaded << true << false << false;
    QTest::newRow("not XML") << QByteArray("<Application><Parameters>") << int(programs::AppParameterRead::Faulty)
                             << false << false << false;
}

void TestProgramFiles::appFileRead()
{
    QFETCH(QByteArray, text);
    QFETCH(int, status);
    QFETCH(bool, hasParameters);
    QFETCH(bool, poko);
    QFETCH(bool, aif);
    const programs::AppParameterRead r = programs::readAppParametersXml(text);
    QCOMPARE(int(r.status), status);
    QCOMPARE(r.hasParameters, hasParameters);
    // Without a Parameters block the flags carry no information, so the false values in those rows
    // are fillers.
    if (hasParameters) {
        QCOMPARE(r.parameters.pokoEnabled, poko);
        QCOMPARE(r.parameters.aifEnabled, aif);
    }
}

void TestProgramFiles::appFileMissing()
{
    QTemporaryDir dir;
    // A file that is not there is an ordinary state with its own status, apart from one that
    // exists but cannot be read as XML. The folder is passed with its trailing slash.
    QCOMPARE(programs::loadAppParameterFile(dir.path() + QLatin1Char('/')).status, programs::AppParameterRead::Absent);
    writeFile(dir.path() + QStringLiteral("/CaldimorexApp.xml"), "garbage");
    QCOMPARE(programs::loadAppParameterFile(dir.path() + QLatin1Char('/')).status, programs::AppParameterRead::Faulty);
}

void TestProgramFiles::loadedSettings()
{
    ProgramFileData d;
    // Only the cycles are set, so the remaining settings have to come from the editor.
    d.cycles = 0;
    ProgramSettings editor;
    editor.endActionContinue = true;
    editor.analogueOutUsed = true;
    ProgramSettings s = programs::settingsForLoadedProgram(d, editor);
    QCOMPARE(s.cycles, 0);
    // contactUsed was set neither in the data nor in the editor, so it keeps its default of false.
    QVERIFY(s.endActionContinue && s.analogueOutUsed && !s.contactUsed);
    d.contactUsed = true;
    d.analogueOutUsed = false;
    d.endActionContinue = false;
    s = programs::settingsForLoadedProgram(d, editor);
    // What the file states wins in both directions: its false replaces the editor's true, and its
    // true the editor's false.
    QVERIFY(!s.endActionContinue && !s.analogueOutUsed && s.contactUsed);
}

// The ending .xml is added unless the file name already has it, and upper case counts. Any other
// ending is part of the name, so Ramp.TXT becomes Ramp.TXT.xml and the ".5 K" in "run 2.5 K"
// stays. Only the last part of the path is looked at, not a folder called data.xml.
void TestProgramFiles::savePath_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "Progs/Ramp" << "Progs/Ramp.xml";
    QTest::newRow("keeps case") << "Progs/Ramp.XML" << "Progs/Ramp.XML";
    QTest::newRow("other extension kept") << "Progs/Ramp.TXT" << "Progs/Ramp.TXT.xml";
    QTest::newRow("number in name") << "Progs/run 2.5 K" << "Progs/run 2.5 K.xml";
    QTest::newRow("folder with .xml") << "data.xml/ramp" << "data.xml/ramp.xml";
}

void TestProgramFiles::savePath()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QTemporaryDir dir;
    // The save does not create folders, as saveMarksOnlyAfterWrite shows, so the subfolder of the
    // row has to exist beforehand.
    QDir(dir.path()).mkpath(QFileInfo(dir.path() + QLatin1Char('/') + chosen).path());
    const QString base = dir.path() + QLatin1Char('/');
    QCOMPARE(programs::programXmlPath(base + chosen), base + written);
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("Ramp"));
    store.addSegment(node(10), QStringLiteral("S"), 0);
    const programs::ProgramSaveResult r =
        programs::saveProgramXML(store, node(10), base + chosen, QStringLiteral("Ramp"), 0, ProgramSettings(), base);
    QVERIFY2(r.ok(), qPrintable(r.errorText));
    QCOMPARE(r.path, base + written);
    QVERIFY(QFileInfo::exists(base + written));
    // A later save to the same chosen name would replace a file the dialog never named.
    QCOMPARE(programs::needsOverwriteQuestion(base + chosen, base + chosen), written != chosen);
}

// The rows rely on the three files that the test plants: ramp.xml, keep.xml and Keep.xml. A
// question is due when the file really written exists and is not the one the dialog asked about.
// "Ramp" leads to ramp.xml, which the dialog never mentioned, so it asks; new.xml does not exist,
// so nothing can be lost.
void TestProgramFiles::overwriteQuestion_data()
{
    QTest::addColumn<QString>("dialog");  // the name the save dialog asked about
    QTest::addColumn<QString>("save");    // the name handed to the save (lower-cased)
    QTest::addColumn<bool>("ask");
    QTest::newRow("other case replaces ramp.xml") << "Ramp.xml" << "ramp.xml" << true;
    QTest::newRow("dialog asked about it") << "ramp.xml" << "ramp.xml" << false;
    QTest::newRow("extension added") << "Ramp" << "ramp" << true;
    QTest::newRow("extension added, same case") << "ramp" << "ramp" << true;
    QTest::newRow("new file") << "New.xml" << "new.xml" << false;
    QTest::newRow("other file of the same name exists") << "Keep.xml" << "keep.xml" << true;
}

void TestProgramFiles::overwriteQuestion()
{
    QFETCH(QString, dialog);
    QFETCH(QString, save);
    QFETCH(bool, ask);
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    writeFile(base + QStringLiteral("ramp.xml"), "old");
    // keep.xml and Keep.xml must be two files, so the test needs a file system that distinguishes
    // case. The dialog asked about one of them while the save would replace the other.
    writeFile(base + QStringLiteral("keep.xml"), "old");
    writeFile(base + QStringLiteral("Keep.xml"), "old too");
    QCOMPARE(programs::needsOverwriteQuestion(base + dialog, base + save), ask);
}

void TestProgramFiles::saveMarksOnlyAfterWrite()
{
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("Ramp"));
    store.addSegment(node(10), QStringLiteral("S"), 0);
    ProgramSettings s;
    // Only the contact is marked as used, so the application file must later show one flag on and
    // the other off.
    s.contactUsed = true;
    // The folder does not exist: nothing is written and the program stays unsaved.
    programs::ProgramSaveResult r =
        programs::saveProgramXML(store, node(10), base + QStringLiteral("missing/ramp"), QStringLiteral("Ramp"), 0, s, base);
    QVERIFY(!r.programWritten);
    QVERIFY(!r.appFileWritten);
    QVERIFY(!r.errorText.isEmpty());
    QVERIFY(!store.isProgramSaved(0));
    // The folder for the application file does exist, so its absence shows that this file is not
    // written once the program file has failed.
    QVERIFY(!QFileInfo::exists(base + QStringLiteral("CaldimorexApp.xml")));
    // Written: saved, and the application file follows with the editor's choices.
    r = programs::saveProgramXML(store, node(10), base + QStringLiteral("ramp"), QStringLiteral("Ramp"), 0, s, base);
    QVERIFY(r.ok());
    QVERIFY(store.isProgramSaved(0));
    const programs::AppParameterRead app = programs::loadAppParameterFile(base);
    // contactUsed ends up in pokoEnabled, and the unset analogueOutUsed in aifEnabled.
    QVERIFY(app.hasParameters && app.parameters.pokoEnabled && !app.parameters.aifEnabled);
    // Without a private temporary folder the program file still counts; the application file is reported.
    store.renameProgram(0, QStringLiteral("Ramp"));
    // The empty last argument takes away the folder for the application file, so only the second
    // half of the save can fail.
    r = programs::saveProgramXML(store, node(10), base + QStringLiteral("ramp2"), QStringLiteral("Ramp"), 0, s, QString());
    // The result reports the two files separately: the error text is filled although the program
    // file was written, so ok() alone would not tell which one is missing.
    QVERIFY(r.programWritten && !r.appFileWritten && !r.errorText.isEmpty());
    QVERIFY(store.isProgramSaved(0));
}

// The files saved through a temporary file, on a file system with no room left: the write is
// reported, the previous file stays as it was and no temporary file is left behind. Each kind writes
// version 1, then (the volume full) version 2.

void TestProgramFiles::fullVolumeKeepsThePreviousFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<VersionWriter>("write");
    // The version number goes into the segment name, so versions 1 and 2 differ in content and an
    // overwritten file would be noticed.
    QTest::newRow("program file") << QStringLiteral("ramp.xml") << VersionWriter([](const QString& folder, int v) {
        Programmer store(1);
        store.addProgram(0, node(1), QStringLiteral("Ramp"));
        store.addSegment(node(10), QStringLiteral("Segment %1").arg(v), 0);
        // The application file goes to a folder outside the test volume. Otherwise it would appear
        // in the volume's file list beside the program file.
        QTemporaryDir elsewhere;
        const programs::ProgramSaveResult r = programs::saveProgramXML(
            store, node(10), folder + QStringLiteral("/ramp"), QStringLiteral("Ramp"), 0, ProgramSettings(),
            elsewhere.path() + QLatin1Char('/'));
        // Only a program safely written counts as saved.
        return r.programWritten && store.isProgramSaved(0);
    });
    QTest::newRow("settings file") << QStringLiteral("Caldimorex__1.ini")
                                   << VersionWriter([](const QString& folder, int v) {
                                          platform::IniFile ini(folder + QStringLiteral("/Caldimorex__1.ini"));
                                          // The version becomes the port value, COM1 or COM2, and
                                          // the result of the write is passed on as the writer's
                                          // answer.
                                          return ini.writeString(QStringLiteral("Communication Parameters"),
                                                                 QStringLiteral("Port"), QStringLiteral("COM%1").arg(v));
                                      });
}

void TestProgramFiles::fullVolumeKeepsThePreviousFile()
{
    QFETCH(QString, name);
    QFETCH(VersionWriter, write);
    testsupport::FullVolume volume;
    QVERIFY(volume.isValid());
    // The first write happens with room to spare and creates the file that has to survive.
    QVERIFY(write(volume.path(), 1));
    QFile f(volume.filePath(name));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray previous = f.readAll();
    // The file is closed before the next write replaces it, and the same object is opened again
    // further down.
    f.close();
    // An empty previous file would make the later comparison meaningless.
    QVERIFY(!previous.isEmpty());

    QVERIFY(volume.fill());
    const bool written = write(volume.path(), 2);
    // Space is given back before the result is checked, because a failing QVERIFY leaves the
    // function at once and would skip this call.
    volume.release();
    QVERIFY(!written);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The old bytes must still be there in full, neither cut short nor mixed with version 2.
    QCOMPARE(f.readAll(), previous);
    f.close();
    // Exactly one name in the list means that the refused write left no temporary file.
    QCOMPARE(volume.files(), QStringList{name});
    // The same write succeeds once there is room, so the refusal came from the full volume and not
    // from the writer.
    QVERIFY(write(volume.path(), 2));
}

void TestProgramFiles::saveWithoutSegments()
{
    QTemporaryDir dir;
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("Empty"));
    // A program without segments has no first segment to pass, hence the null handle. The save
    // stops with text 272 before it creates anything, as the empty folder shows.
    const programs::ProgramSaveResult r = programs::saveProgramXML(
        store, nullptr, dir.path() + QStringLiteral("/e"), QStringLiteral("Empty"), 0, ProgramSettings(), dir.path() + QLatin1Char('/'));
    QCOMPARE(r.textId, 272);
    QVERIFY(!r.programWritten);
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestProgramFiles::saveTwiceSameContent()
{
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("Ramp"));
    // Set before the first save, because the version of the program decides the format of both
    // files.
    store.setProgramVersion(0, QStringLiteral("2.0"));
    store.addSegment(node(10), QStringLiteral("S"), 0);
    programs::saveProgramXML(store, node(10), base + QStringLiteral("a"), QStringLiteral("Ramp"), 0, ProgramSettings(), base);
    const QByteArray first = readFile(base + QStringLiteral("a.xml"));
    const QByteArray app1 = readFile(base + QStringLiteral("CaldimorexApp.xml"));
    // The same program, name and folder again: the second save has to replace both files without
    // adding to them or changing a byte.
    programs::saveProgramXML(store, node(10), base + QStringLiteral("a"), QStringLiteral("Ramp"), 0, ProgramSettings(), base);
    QCOMPARE(readFile(base + QStringLiteral("a.xml")), first);
    QCOMPARE(readFile(base + QStringLiteral("CaldimorexApp.xml")), app1);
    // The application file takes its version from the program. The check also makes sure that a
    // real file was read, since two missing files would have compared as equal.
    QVERIFY(app1.contains("<Application version=\"2.0\">"));
    // Saving twice leaves one Parameters block; a second one would decide on reading, as
    // appFileRead shows.
    QCOMPARE(app1.count("<Parameters>"), 1);
    QVERIFY(first.contains("version=\"2.0\"") && !first.contains("Pump"));
}

// These tests use no widgets, so a main function without a GUI application is enough. The include
// after it brings in the meta-object code, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TestProgramFiles)
#include "tst_programfiles.moc"
