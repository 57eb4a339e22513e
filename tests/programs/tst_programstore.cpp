// The program store: slots, names, segments bound to tree items, the already-loaded test.
#include "Classlanguage.h"
#include "Classprogrammer.h"
#include "ProgramValues.h"
#include "TestHandles.h"

#include <QtTest>

// Exercises a Programmer purely as a store of programs and segments, without running them. Store
// tests build their own Programmer, put a program in a slot and add segments to it; segments are
// then addressed by tree item and program settings by slot. A head node leads each program's
// linked list of numbered segments. A segment has to be added before its parameters can be set,
// and since most edits take the saved mark away, tests set that mark just before the step they
// check.
class TestProgramStore : public QObject {
    Q_OBJECT

private slots:
    void nodeDefaults();
    void nodeSetParameters();
    void newStore();
    void programNames();
    void segmentNames_data();
    void segmentNames();
    void removeSlotClosesGap();
    void insertAndDeleteRenumber();
    void insertBeforeMarksUnsaved();
    void gettersOfUnknownNode();
    void isFileNotLoaded_data();
    void isFileNotLoaded();
    void clearOutputs();
    void savedFlag();
    void namesOutsideCodePage();
    void setSegmentParametersRefusesOutOfRange_data();
    void setSegmentParametersRefusesOutOfRange();
    void slotAndCountOfNode();
    void parseCycles_data();
    void parseCycles();
};

// These defaults are what a fresh segment carries. They differ from the getters' fallbacks for an
// unknown item, such as type 1 here against 0 there.
void TestProgramStore::nodeDefaults()
{
    ProgramNode n;
    QVERIFY(!n.head && !n.next && !n.treeNode);
    QCOMPARE(n.number, 0);
    QCOMPARE(n.getVersion(), QStringLiteral("2.1"));
    const SegmentParameters& p = n.parameters;
    QCOMPARE(p.duration, 0);
    QCOMPARE(p.endTemperature, 0.0);
    QCOMPARE(p.analogueOut, 0);
    QCOMPARE(p.contact, 0);
    QCOMPARE(p.processControl, true);
    QCOMPARE(p.type, 1);
    QCOMPARE(p.setpointChange, 0);
    QCOMPARE(p.timeConstant, 60);
    QCOMPARE(p.pumpMode, 0);
    QVERIFY(!p.pumpSetpoint);
    // A head node names itself as head; with no next it counts no segments and is its own last
    // node.
    n.head = &n;
    QCOMPARE(n.segmentCount(), 0);
    QCOMPARE(n.lastNode(), &n);
}

// setParameters replaces the whole set and nothing else: an empty pump setpoint overwrites the
// earlier 250, while name, number and version stay.
void TestProgramStore::nodeSetParameters()
{
    ProgramNode head;
    head.head = &head;
    ProgramNode seg;
    seg.head = &head;
    seg.number = 1;
    seg.name = "keep";
    head.next = &seg;
    SegmentParameters p = segment(10, 30.0);
    p.pumpSetpoint = 250;
    seg.setParameters(p);
    QCOMPARE(seg.parameters.pumpSetpoint, std::optional<qint32>(250));
    p.pumpSetpoint.reset();
    seg.setParameters(p);
    QVERIFY(!seg.parameters.pumpSetpoint);
    QCOMPARE(seg.name, QByteArray("keep"));
    QCOMPARE(seg.number, 1);
    QCOMPARE(seg.version, QStringLiteral("2.1"));
    QCOMPARE(head.segmentCount(), 1);
    QCOMPARE(seg.lastNode(), &seg);
    // seg is declared after head and so destroyed first; without this line head.next would point
    // to a dead object while head is destroyed.
    head.next = nullptr;
}

// No language is chosen here, so the name comes out in the default, English. A free slot counts as
// not saved.
void TestProgramStore::newStore()
{
    Programmer store(3);
    QCOMPARE(store.findFreeSlot(), 0);
    for (int i = 0; i < Programmer::slotCount; ++i) {
        QVERIFY(store.isSlotFree(i));
        QVERIFY(!store.isProgramSaved(i));
    }
    QCOMPARE(store.makeProgramName(), QStringLiteral("Temperature program 1"));
    QCOMPARE(store.getChannelNumber(), 3);
}

// The lowest unused number is taken: with 1 and 3 present it is 2. The lower-case name no longer
// matches, so 1 becomes free again.
void TestProgramStore::programNames()
{
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("Temperature program 1"));
    store.addProgram(1, node(2), QStringLiteral("Temperature program 3"));
    QCOMPARE(store.makeProgramName(), QStringLiteral("Temperature program 2"));
    store.renameProgram(0, QStringLiteral("temperature program 1"));  // letter case counts here
    QCOMPARE(store.makeProgramName(), QStringLiteral("Temperature program 1"));
    // Slots 0 and 1 are simply added again with new items and names. Ten programs fill the store,
    // which leaves neither a slot nor a name.
    for (int i = 0; i < 10; ++i)
        store.addProgram(i, node(100 + i), QStringLiteral("Temperature program %1").arg(i + 1));
    QCOMPARE(store.findFreeSlot(), -1);
    QCOMPARE(store.makeProgramName(), QString());
}

// Numbers are tried from 1 upwards, so a higher one in use does not matter: 600 alone still gives
// 1, not 601.
void TestProgramStore::segmentNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList() << "New segment (1)";
    QTest::newRow("1, 2, free") << QStringList{"New segment (1)", "New segment (2)", "Warm up"} << "New segment (3)";
    // Not a number between the parentheses: passed over, no failure.
    QTest::newRow("letter") << QStringList{"New segment (1)", "New segment (x)", "Warm up"} << "New segment (2)";
    QTest::newRow("600 never taken") << QStringList{"New segment (600)"} << "New segment (1)";
    QTest::newRow("gap") << QStringList{"New segment (2)", "a New segment (3) b"} << "New segment (1)";
}

void TestProgramStore::segmentNames()
{
    QFETCH(QStringList, names);
    QFETCH(QString, expected);
    Programmer store(1);
    QCOMPARE(store.makeSegmentName(0), QStringLiteral("New segment (1)"));  // free slot
    store.addProgram(0, node(1), QStringLiteral("P"));
    for (int i = 0; i < names.size(); ++i)
        store.addSegment(node(10 + i), names[i], 0);
    QCOMPARE(store.makeSegmentName(0), expected);
}

// After freeProgram, removeSlot moves the later programs down with their settings, saved marks and
// items: P1 lands in slot 0 with its 2 cycles, P2 in slot 1 with its 3, and slot 2 becomes free.
void TestProgramStore::removeSlotClosesGap()
{
    Programmer store(1);
    for (int i = 0; i < 3; ++i) {
        store.addProgram(i, node(i), QStringLiteral("P%1").arg(i));
        // The values differ per slot so that a mix-up shows: cycles 1, 2 and 3, the end action
        // only for P2, the analogue output only for P1.
        store.setProgramSettings(i, i + 1, i == 2, i == 1, i == 0);
        store.addSegment(node(100 + i), QStringLiteral("S"), i);
    }
    // Marked after the loop, since both changing settings and adding a segment clear the mark.
    store.markProgramSaved(2);
    store.freeProgram(0);
    store.removeSlot(0);
    QCOMPARE(store.getCycles(0), 2);
    QCOMPARE(store.getCycles(1), 3);
    QCOMPARE(store.getProgramName(0), QStringLiteral("P1"));
    QCOMPARE(store.getProgramName(1), QStringLiteral("P2"));
    QVERIFY(store.isAnalogueOutUsed(0));
    QVERIFY(store.getEndAction(1));
    QVERIFY(store.isProgramSaved(1));
    QVERIFY(!store.isSlotFree(1));
    QVERIFY(store.isSlotFree(2));
    QCOMPARE(store.findFreeSlot(), 2);
    QCOMPARE(store.getProgramNode(1), node(2));
    QCOMPARE(store.getSegmentName(node(102)), QStringLiteral("S"));
}

// Numbers follow the position in the list and are dealt out anew after an insertion or deletion:
// once S1 is gone, S2 changes from 3 to 2.
void TestProgramStore::insertAndDeleteRenumber()
{
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("P"));
    for (int i = 0; i < 3; ++i)
        store.addSegment(node(10 + i), QStringLiteral("S%1").arg(i + 1), 0);
    store.insertSegmentBefore(node(10), node(20), QStringLiteral("first"), 0);
    // Walks the linked list itself, starting after the head, so the order and the stored numbers
    // are checked together.
    auto numbersAndNames = [&store] {
        QStringList out;
        for (const ProgramNode* n = store.programHead(0)->next; n; n = n->next)
            out << QString::number(n->number) + QLatin1Char(':') + QString::fromLatin1(n->name);
        return out;
    };
    QCOMPARE(numbersAndNames(), (QStringList{"1:first", "2:S1", "3:S2", "4:S3"}));
    store.deleteSegment(node(10));
    QCOMPARE(numbersAndNames(), (QStringList{"1:first", "2:S2", "3:S3"}));
    // Inserting before an unknown item inserts nothing.
    store.insertSegmentBefore(node(99), node(21), QStringLiteral("x"), 0);
    QCOMPARE(store.programHead(0)->segmentCount(), 3);
    store.deleteSegment(node(1));  // a program item is no segment
    QCOMPARE(store.programHead(0)->segmentCount(), 3);
}

void TestProgramStore::insertBeforeMarksUnsaved()
{
    // Inserting is a change of the program, so the saved mark goes.
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("P"));
    store.addSegment(node(10), QStringLiteral("S"), 0);
    store.markProgramSaved(0);
    store.insertSegmentBefore(node(10), node(11), QStringLiteral("T"), 0);
    QVERIFY(!store.isProgramSaved(0));
}

// A program item is no segment, so the getters return fallbacks instead of failing. These are not
// a new segment's defaults: time constant 1 against 60, analogue value -1 against 0, pump setpoint
// 0 against none.
void TestProgramStore::gettersOfUnknownNode()
{
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("P"));
    store.addSegment(node(10), QStringLiteral("S"), 0);
    const TreeNodeRef root = node(1);
    QCOMPARE(store.getSegmentName(root), QString());
    QCOMPARE(store.getSegmentEndTemperature(root), 20.0);
    QCOMPARE(store.getSegmentDuration(root), 0);
    QCOMPARE(store.getSegmentAnalogueOut(root), -1);
    QCOMPARE(store.getSegmentContact(root), 0);
    QCOMPARE(store.isSegmentProcessControl(root), false);
    QCOMPARE(store.getSegmentType(root), 0);
    QCOMPARE(store.getSegmentSetpointChange(root), 0);
    QCOMPARE(store.getSegmentTimeConstant(root), 1);
    QCOMPARE(store.getSegmentPumpMode(root), 0);
    QCOMPARE(store.getSegmentPumpSetpoint(root), std::optional<int>(0));
    // No segment is current yet, which gives I; node(10) is under process control by default and
    // gives E below.
    QCOMPARE(store.currentControlLetter(), QStringLiteral("I"));
    QCOMPARE(store.currentEndTemperature(), 20.0);
    // A fresh segment carries the node defaults.
    QCOMPARE(store.getSegmentType(node(10)), 1);
    QCOMPARE(store.getSegmentTimeConstant(node(10)), 60);
    QVERIFY(!store.getSegmentPumpSetpoint(node(10)));
    store.currentSegment = node(10);
    QCOMPARE(store.currentControlLetter(), QStringLiteral("E"));
}

// Only the file part counts, after a slash or backslash, and letter case does not matter. The name
// with inner dots matches when just the first .TP is taken out: A.TPX.TP becomes AX.TP.
void TestProgramStore::isFileNotLoaded_data()
{
    QTest::addColumn<QString>("programName");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("notLoaded");
    QTest::newRow("tp any case") << "ramp" << "/data/progs/Ramp.tp" << false;
    QTest::newRow("xml") << "RAMP" << "/data/progs/ramp.xml" << false;
    QTest::newRow("other name") << "Ramp2" << "/data/ramp.tp" << true;
    QTest::newRow("cut at first dot") << "PROG" << "/x/PROG.X" << false;
    QTest::newRow("windows folder") << "RAMP" << "C:\\Data\\ramp.TP" << false;
    QTest::newRow("tp name with inner dots") << "AX.TP" << "/d/a.tpx.tp" << false;
    QTest::newRow("folder with dot") << "heat" << "/data.xml/cool.xml" << true;
}

void TestProgramStore::isFileNotLoaded()
{
    QFETCH(QString, programName);
    QFETCH(QString, file);
    QFETCH(bool, notLoaded);
    Programmer store(1);
    QVERIFY(store.isFileNotLoaded(file));
    store.addProgram(0, node(1), programName);
    QCOMPARE(store.isFileNotLoaded(file), notLoaded);
    // A slot that once held the program and was freed no longer counts.
    store.freeProgram(0);
    store.removeSlot(0);
    QVERIFY(store.isFileNotLoaded(file));
}

// Clearing writes contact 2 and analogue value -1, which a run reports as unchanged, into every
// segment and drops the program's usage flags. Unlike other edits, neither this nor setting the
// flags again takes the saved mark away.
void TestProgramStore::clearOutputs()
{
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("P"));
    for (int c = 0; c < 3; ++c) {
        store.addSegment(node(10 + c), QStringLiteral("S"), 0);
        SegmentParameters p = segment(60, 30.0);
        p.contact = c;
        p.analogueOut = 100 * c;
        QVERIFY(store.setSegmentParameters(node(10 + c), p));
    }
    store.setProgramSettings(0, 1, false, true, true);
    store.markProgramSaved(0);
    store.clearContacts(0);
    store.clearAnalogueOuts(0);
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(store.getSegmentContact(node(10 + c)), 2);
        QCOMPARE(store.getSegmentAnalogueOut(node(10 + c)), -1);
    }
    QVERIFY(!store.isContactUsed(0));
    QVERIFY(!store.isAnalogueOutUsed(0));
    QVERIFY(store.isProgramSaved(0));
    store.setContactUsed(0);
    store.setAnalogueOutUsed(0);
    QVERIFY(store.isContactUsed(0) && store.isAnalogueOutUsed(0) && store.isProgramSaved(0));
}

// The mark is set again before each change, so each one has to clear it by itself. Setting the
// version is the exception and keeps it.
void TestProgramStore::savedFlag()
{
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("P"));
    QVERIFY(!store.isProgramSaved(0));
    // The order matters: the first step creates node(10), which the renaming and parameter steps
    // need, and the last one deletes it.
    const auto changes = std::vector<std::function<void()>>{
        [&] { store.addSegment(node(10), QStringLiteral("S"), 0); },
        [&] { store.renameSegment(node(10), QStringLiteral("T")); },
        [&] { store.setSegmentParameters(node(10), segment(5, 25.0)); },
        [&] { store.renameProgram(0, QStringLiteral("Q")); },
        [&] { store.setProgramSettings(0, 2, true, false, false); },
        [&] { store.deleteSegment(node(10)); },
    };
    for (const auto& change : changes) {
        store.markProgramSaved(0);
        change();
        QVERIFY(!store.isProgramSaved(0));
    }
    store.markProgramSaved(0);
    store.setProgramVersion(0, QStringLiteral("2.0"));
    QVERIFY(store.isProgramSaved(0));
    QCOMPARE(store.getProgramVersion(0), QStringLiteral("2.0"));
}

// Names are limited to Windows-1252, so a character it lacks, here a Cyrillic letter, comes back
// as a question mark.
void TestProgramStore::namesOutsideCodePage()
{
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("Wärme \u20AC"));
    store.addSegment(node(10), QStringLiteral("Heiz \u0416"), 0);
    QCOMPARE(store.getProgramName(0), QStringLiteral("Wärme \u20AC"));  // € is in Windows-1252
    QCOMPARE(store.getSegmentName(node(10)), QStringLiteral("Heiz ?"));
}

// p goes back to valid values before each row, so only what is changed after that can cause the
// refusal. The finite temperatures lie 0.01 outside the accepted range of -151.11 to 504.24.
void TestProgramStore::setSegmentParametersRefusesOutOfRange_data()
{
    QTest::addColumn<SegmentParameters>("p");
    auto base = [] { return segment(60, 30.0); };
    SegmentParameters p = base();
    p.endTemperature = std::nan("");
    QTest::newRow("NaN") << p;
    p = base();
    p.endTemperature = INFINITY;
    QTest::newRow("infinity") << p;
    p = base();
    p.endTemperature = 504.25;
    QTest::newRow("above frame") << p;
    p = base();
    p.endTemperature = -151.12;
    QTest::newRow("below frame") << p;
    p = base();
    p.timeConstant = -5;
    QTest::newRow("negative time constant") << p;
    p = base();
    p.contact = 7;
    QTest::newRow("contact 7") << p;
    p = base();
    p.analogueOut = 2000;
    QTest::newRow("analogue 2000") << p;
    p = base();
    p.pumpMode = 1;
    p.pumpSetpoint = 70000;
    QTest::newRow("pump beyond frame") << p;
    p = base();
    p.duration = -1;
    QTest::newRow("negative duration") << p;
    p = base();
    p.duration = programs::maxSegmentDuration + 1;
    QTest::newRow("endless duration") << p;
}

// A refusal changes nothing: the fresh segment still equals the defaults and the saved mark stays.
// The limits themselves are accepted.
void TestProgramStore::setSegmentParametersRefusesOutOfRange()
{
    QFETCH(SegmentParameters, p);
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("P"));
    store.addSegment(node(10), QStringLiteral("S"), 0);
    store.markProgramSaved(0);
    QVERIFY(!store.setSegmentParameters(node(10), p));
    QCOMPARE(store.getSegmentParameters(node(10)), SegmentParameters());
    QVERIFY(store.isProgramSaved(0));
    SegmentParameters edge = segment(programs::maxSegmentDuration, 504.24);
    QVERIFY(store.setSegmentParameters(node(10), edge));
    edge.endTemperature = -151.11;
    QVERIFY(store.setSegmentParameters(node(10), edge));
}

// A program's item and its segments' items lead to the same slot, and the count is that of the
// whole program: node(20), one segment of slot 1, gives 2.
void TestProgramStore::slotAndCountOfNode()
{
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("A"));
    store.addProgram(1, node(2), QStringLiteral("B"));
    store.addSegment(node(20), QStringLiteral("x"), 1);
    store.addSegment(node(21), QStringLiteral("y"), 1);
    QCOMPARE(store.slotOfNode(node(2)), 1);
    QCOMPARE(store.slotOfNode(node(21)), 1);
    QCOMPARE(store.slotOfNode(node(1)), 0);
    QCOMPARE(store.segmentCountOfNode(node(20)), 2);
    QCOMPARE(store.segmentCountOfNode(node(2)), 2);
    QCOMPARE(store.segmentCountOfNode(node(1)), 0);
    QCOMPARE(store.slotOfNode(node(77)), -1);
}

// Plain digits from 0 to 65535 are accepted, with blanks around them; a sign, a hex prefix or a
// comma gives no count. 0 is a valid count, which a run takes as endless.
void TestProgramStore::parseCycles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cycles");  // -1: no count
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("3") << "3" << 3;
    QTest::newRow("blanks") << " 12 " << 12;
    QTest::newRow("max") << "65535" << 65535;
    QTest::newRow("too big") << "65536" << -1;
    QTest::newRow("negative") << "-2" << -1;
    QTest::newRow("plus") << "+2" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("letters") << "abc" << -1;
    QTest::newRow("hex") << "0x10" << -1;
    QTest::newRow("decimal") << "1,5" << -1;
}

void TestProgramStore::parseCycles()
{
    QFETCH(QString, text);
    QFETCH(int, cycles);
    const std::optional<int> v = programs::parseCycles(text);
    // -1 can stand for no count because no accepted value is negative.
    QCOMPARE(v.value_or(-1), cycles);
}

// A QCoreApplication is enough for these tests, and the moc include supplies the meta-object code
// for the class defined above.
QTEST_GUILESS_MAIN(TestProgramStore)
#include "tst_programstore.moc"
