// The older ".tp" program files: line ends, encodings, every fault, names, the segment limit, and
// a program read from one put into the store.
#include "Classprogrammer.h"
#include "Cp1252.h"
#include "ProgramFile.h"
#include "ProgramTp.h"
#include "ProgramValues.h"
#include "ProgramXml.h"
#include "AppParameterFile.h"
#include "TestHandles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// Opening for writing truncates, so an empty byte array still leaves a file of length zero. The
// file is closed when f goes out of scope, before the caller reads it back.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}
} // namespace

// Qt Test runs the private slots in the order declared here and calls a slot ending in _data
// first, to fill the table for the slot of the same name.
class TestProgramTp : public QObject {
    Q_OBJECT

private slots:
    void tpVariants_data();
    void tpVariants();
    void tpFixture();
    void tpCases_data();
    void tpCases();
    void tpSegmentLimit();
    void tpNames_data();
    void tpNames();
    void tpMissingFile();
    void programFromPipeOrDevice_data();
    void programFromPipeOrDevice();
    void addToStoreOnlyIntoFreeSlot();
};

namespace {
// The line after the INIT marker holds the program settings: a first field of exactly 1 gives
// cycles 0, and the second field is the end action. A segment line needs at least ten fields, with
// name, duration, end temperature, analogue output and contact from the second on. Text after the
// line with the question mark is not read.
const QByteArray tpBody = "Program file\r\n[INIT];x\r\n1;0;0;1;1\r\n[DATA]\r\n"
                          "1;Heat up;600;25,5;-1;2;x;1;1;x\r\n2;W\xE4rme;300;-10;500;1;x;0;0;x;extra\r\n?\r\nignored\r\n";

// A failed check returns from this helper only and not from the test that called it, so both
// callers keep the call as their last statement.
void checkTpProgram(const ProgramLoadResult& r)
{
    QVERIFY2(r.ok(), qPrintable(r.detail));
    const ProgramFileData& d = r.program;
    QCOMPARE(d.name, QStringLiteral("HEAT"));
    QCOMPARE(d.version, QStringLiteral("2.1"));
    QCOMPARE(d.cycles, 0);
    QCOMPARE(d.endActionContinue, std::optional<bool>(false));
    QCOMPARE(d.analogueOutUsed, std::optional<bool>(true));
    QCOMPARE(d.contactUsed, std::optional<bool>(true));
    QCOMPARE(d.segments.size(), size_t(2));
    QCOMPARE(d.segments[0].name, QStringLiteral("Heat up"));
    SegmentParameters a;
    a.duration = 600;
    a.endTemperature = 25.5;
    a.analogueOut = -1;
    a.contact = 2;
    a.processControl = true;
    a.type = 1;
    a.setpointChange = 0;
    a.timeConstant = 1;
    QCOMPARE(d.segments[0].parameters, a);
    QCOMPARE(d.segments[1].name, QStringLiteral("Wärme"));
    QCOMPARE(d.segments[1].parameters.analogueOut, 500);
    QCOMPARE(d.segments[1].parameters.endTemperature, -10.0);
    QCOMPARE(d.segments[1].parameters.type, 0);
    QVERIFY(!d.segments[1].parameters.processControl);
}
} // namespace

void TestProgramTp::tpVariants_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Decoding first turns the umlaut, the single byte E4 in tpBody, into a character that becomes
    // C3 A4 in the UTF-8 rows and one 16-bit unit in the UTF-16 row.
    const QString utf8Text = platform::fromCp1252(tpBody);
    QTest::newRow("CR LF, Windows-1252") << tpBody;
    QTest::newRow("LF") << QByteArray(tpBody).replace("\r\n", "\n");
    QTest::newRow("CR") << QByteArray(tpBody).replace("\r\n", "\r");
    // Two blank lines now follow every line, also between a marker and the line it announces.
    QTest::newRow("blank lines") << QByteArray(tpBody).replace("\r\n", "\r\n\r\n\n");
    QTest::newRow("UTF-8") << utf8Text.toUtf8();
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF") + utf8Text.toUtf8();
    QByteArray utf16("\xFF\xFE");
    // QString::utf16 gives units in the byte order of the host, which matches the mark FF FE on a
    // little-endian machine. The size counts 16-bit units, hence the factor 2.
    utf16.append(reinterpret_cast<const char*>(utf8Text.utf16()), utf8Text.size() * 2);
    QTest::newRow("UTF-16 LE BOM") << utf16;
}

void TestProgramTp::tpVariants()
{
    QFETCH(QByteArray, bytes);
    // The bytes hold no program name; HEAT comes from the path, without folder and extension and
    // in upper case.
    checkTpProgram(programs::readProgramTp(bytes, QStringLiteral("/data/progs/Heat.tp")));
}

void TestProgramTp::tpFixture()
{
    // A file as the older program left them (CR LF, Windows-1252), kept with the tests.
    const ProgramLoadResult r = programs::loadProgramTpFile(QStringLiteral(PROGRAM_FIXTURES "/heat.tp"));
    checkTpProgram(r);
}

// Each row replaces one piece of tpBody. The text id is 0 when the file must still load, 153 when
// its content is refused and 152 for an empty file. Every match in the body is replaced, so the
// pieces carry neighbours, such as both semicolons around 600.
void TestProgramTp::tpCases_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<int>("textId");
    auto row = [](const char* name, const char* from, const char* to, int id) {
        QTest::newRow(name) << QByteArray(from) << QByteArray(to) << id;
    };
    row("marker inside field", "[INIT];x", "x[INIT]x", 0);
    row("marker lower case", "[INIT];x", "[init]", 153);
    row("no DATA", "[DATA]", "[DAT]", 153);
    row("point as separator", ";25,5;", ";25.5;", 0);
    row("both separators", ";25,5;", ";2.5,5;", 153);
    row("nine fields", "1;1;x\r\n2;", "1;1\r\n2;", 153);
    row("time letters", ";600;", ";6oo;", 153);
    row("time negative", ";600;", ";-600;", 153);
    row("temperature beyond frame", ";25,5;", ";600;", 153);
    row("contact 7", "-1;2;x", "-1;7;x", 153);
    row("analogue 2000", ";500;1;", ";2000;1;", 153);
    row("type 7 is temperature", "x;1;1;x\r\n", "x;1;7;x\r\n", 0);
    row("end action 2", "1;0;0;1;1", "1;2;0;1;1", 153);
    row("program line short", "1;0;0;1;1", "1;0;0;1", 153);
    row("no end line", "?\r\nignored\r\n", "", 153);
    row("too few lines", "[DATA]\r\n1;Heat up;600;25,5;-1;2;x;1;1;x\r\n2;W\xE4rme;300;-10;500;1;x;0;0;x;extra\r\n?\r\nignored\r\n", "", 153);
    row("empty", "", "", 152);
}

void TestProgramTp::tpCases()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(int, textId);
    QByteArray bytes = tpBody;
    // Only the row for the empty file clears the body. In the others the piece must be present, or
    // an edit of tpBody could leave a row testing unchanged bytes.
    if (from.isEmpty() && textId == 152)
        bytes.clear();
    else
        QVERIFY2(bytes.contains(from), from.constData());
    if (!from.isEmpty())
        bytes.replace(from, to);
    const ProgramLoadResult r = programs::readProgramTp(bytes, QStringLiteral("/d/heat.tp"));
    QCOMPARE(r.textId, textId);
    if (textId != 0) {
        // A refused file leaves no segments, not even good ones: the analogue value 2000 stands in
        // the second segment, yet the first must be gone too.
        QVERIFY(r.program.segments.empty());
        return;
    }
    QCOMPARE(r.program.segments.size(), size_t(2));
    // The tag is a plain char pointer, and QLatin1String makes this a comparison of text. The
    // names must match the rows above exactly, or the extra checks are skipped unnoticed.
    if (QTest::currentDataTag() == QLatin1String("type 7 is temperature"))
        QCOMPARE(r.program.segments[0].parameters.type, 1);
    if (QTest::currentDataTag() == QLatin1String("point as separator"))
        QCOMPARE(r.program.segments[0].parameters.endTemperature, 25.5);
}

void TestProgramTp::tpSegmentLimit()
{
    QByteArray bytes = "x\n[INIT]\n 1;1;0;0;0\n[DATA]\n";
    // Of 250 segments 200 are kept; the surplus is dropped and the load still succeeds.
    for (int i = 0; i < 250; ++i)
        bytes += "s;S" + QByteArray::number(i) + ";60;20;0;0;0;0;0;0\n";
    bytes += "?\n";
    const ProgramLoadResult r = programs::readProgramTp(bytes, QStringLiteral("/d/long.tp"));
    QVERIFY2(r.ok(), qPrintable(r.detail));
    QCOMPARE(r.program.segments.size(), size_t(200));
    QCOMPARE(r.program.cycles, 1);  // " 1" is not exactly "1"
    QCOMPARE(r.program.endActionContinue, std::optional<bool>(true));
}

void TestProgramTp::tpNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("windows path") << "C:\\Data\\ramp.TP" << "RAMP";
    // The first .tp is the one cut out, wherever it stands: a.tpx.tp becomes ax.tp and then AX.TP.
    QTest::newRow("first .tp") << "/data/a.tpx.tp" << "AX.TP";
    QTest::newRow("no extension") << "/data/heat" << "HEAT";
}

void TestProgramTp::tpNames()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(programs::programNameOfTpFile(path), name);
    // The store must derive the same name from the path as programNameOfTpFile does, otherwise a
    // second load of the file would not be noticed.
    Programmer store(1);
    store.addProgram(0, node(1), name);
    QVERIFY(!store.isFileNotLoaded(path));  // loading it again is refused
}

void TestProgramTp::tpMissingFile()
{
    QTemporaryDir dir;
    QCOMPARE(programs::loadProgramTpFile(dir.path() + QStringLiteral("/none.tp")).textId, 152);
    QCOMPARE(programs::loadProgramXmlFile(dir.path() + QStringLiteral("/none.xml")).textId, 152);
    writeFile(dir.path() + QStringLiteral("/empty.tp"), QByteArray());
    QCOMPARE(programs::loadProgramTpFile(dir.path() + QStringLiteral("/empty.tp")).textId, 152);
}

// A program or application file name that is a pipe or a device is refused as a file that cannot be
// opened: the open of a pipe with no writer waited for ever, and /dev/zero was read up to the size limit.
void TestProgramTp::programFromPipeOrDevice_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::newRow("pipe") << true;
    QTest::newRow("endless device") << false;
}

void TestProgramTp::programFromPipeOrDevice()
{
    QFETCH(bool, pipe);
    QTemporaryDir dir;
    // One name for each of the three loaders called below. A loader that opened the pipe and
    // waited would hang the test instead of failing it.
    for (const QString& name : {QStringLiteral("/p.tp"), QStringLiteral("/p.xml"), QStringLiteral("/CaldimorexApp.xml")}) {
        const QString path = dir.path() + name;
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    }
    const ProgramLoadResult tp = programs::loadProgramTpFile(dir.path() + QStringLiteral("/p.tp"));
    QCOMPARE(tp.textId, 152);
    QVERIFY(!tp.detail.isEmpty());
    const ProgramLoadResult xml = programs::loadProgramXmlFile(dir.path() + QStringLiteral("/p.xml"));
    QCOMPARE(xml.textId, 152);
    QVERIFY(!xml.detail.isEmpty());
    QCOMPARE(programs::loadAppParameterFile(dir.path() + QLatin1Char('/')).status, programs::AppParameterRead::Faulty);
}

void TestProgramTp::addToStoreOnlyIntoFreeSlot()
{
    Programmer store(1);
    QStringList made;
    int next = 1;
    // Stands in for the tree view: it notes each text, indented when there is a parent, and hands
    // out nodes 1, 2 and 3. The program is therefore node 1 and its first segment node 2.
    auto make = [&](TreeNodeRef parent, const QString& text) {
        made << (parent ? QStringLiteral("  ") : QString()) + text;
        return node(next++);
    };
    const ProgramLoadResult r = programs::readProgramTp(tpBody, QStringLiteral("/d/heat.tp"));
    const ProgramSettings s = programs::settingsForLoadedProgram(r.program, ProgramSettings());
    QVERIFY(programs::addProgramToStore(store, 0, r.program, s, make));
    QCOMPARE(made, (QStringList{"HEAT", "  Heat up", "  Wärme"}));
    QCOMPARE(store.getProgramName(0), QStringLiteral("HEAT"));
    QCOMPARE(store.getCycles(0), 0);
    QVERIFY(store.isContactUsed(0) && store.isAnalogueOutUsed(0) && !store.getEndAction(0));
    QCOMPARE(store.getSegmentDuration(node(2)), 600);
    QVERIFY(!store.isProgramSaved(0));
    // The slot is now taken, so the call must fail before it asks for any node; made keeps its
    // three entries.
    QVERIFY(!programs::addProgramToStore(store, 0, r.program, s, make));
    QCOMPARE(made.size(), 3);
}

QTEST_GUILESS_MAIN(TestProgramTp)
#include "tst_programtp.moc"
