// The program editor window: tree and store in step through create, append, insert and delete;
// program loads and saves; the mouse on the tree.
#include "ProgramEditorSupport.h"

#include "AppParameterFile.h"
#include "ProgramXml.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {
// Reads a whole file for the content checks below. A file that cannot be opened gives "<missing>",
// so a comparison with the expected text fails with a telling value, and an absent file cannot be
// mistaken for an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

// Drives a real editor window through its actions, fields and mouse, then compares three views of
// the result: the tree, the Programmer store behind it and, for saves and loads, the files. A test
// makes its own Program and opens an editor in it, so no programs carry over from one test to the
// next. Questions and file dialogs are answered from queues in p.prompts, which have to be filled
// before the call that asks; what was asked or said is read back from the same object afterwards.
// Only the temporary folder is shared.
class TestProgramEditor : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test, and a failure here keeps the others from
    // running. The temporary folder therefore has to be accepted before a test opens an editor or
    // writes a file.
    void initTestCase()
    {
        QVERIFY(windowtest::useTempFolderIn(temp));
    }

    // Walks one editor through the whole life of a program's segments and then up to the program
    // limit. The steps build on each other: the numbers in the names and the positions checked
    // later follow from the appends, inserts and deletes before them.
    void createAppendInsertDeleteKeepTreeAndStoreInStep()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        QVERIFY(w);
        // With no program there is nothing to apply and no segment to describe, so the button and
        // the segment fields start closed. The create below has to open them.
        QVERIFY(!w->editorPage().btnApplyValues()->isEnabled());
        QVERIFY(!part<QLineEdit>(*w, "edTemperature")->isEnabled());

        // Create does three things at once: it adds the program node, gives it a first segment,
        // and selects that segment, which is what opens the segment fields.
        w->editorPage().actProgCreateExecute();
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 1);
        QCOMPARE(root(w, 0)->text(0), QStringLiteral("Temperature program 1"));
        QCOMPARE(childNames(root(w, 0)), QStringList{QStringLiteral("New segment (1)")});
        QCOMPARE(w->editorPage().treeTProgram()->currentItem(), root(w, 0)->child(0));
        QVERIFY(part<QLineEdit>(*w, "edTemperature")->isEnabled());
        // The panel's starting values give the first segment.
        const SegmentParameters first = w->editorPage().programmer()->getSegmentParameters(root(w, 0)->child(0));
        // The duration is held in seconds: 180 is the panel's 00:03, three minutes. An analogue
        // output of -1 is the stored form of "unchanged", not a setpoint.
        QCOMPARE(first.duration, 180);
        QCOMPARE(first.endTemperature, 20.0);
        QCOMPARE(first.analogueOut, -1);
        QCOMPARE(first.contact, 2);
        // A new program starts as unsaved; closing the editor relies on this state to know which
        // programs to offer for saving.
        QVERIFY(!w->editorPage().programmer()->isProgramSaved(0));
        verifyInStep(w);

        // The create gave one segment, so four appends make five.
        for (int i = 0; i < 4; ++i)
            w->editorPage().actSegAddExecute();
        QCOMPARE(root(w, 0)->childCount(), 5);
        // Append with the second segment selected: the new one is the sixth.
        w->editorPage().treeTProgram()->setCurrentItem(root(w, 0)->child(1));
        w->editorPage().actSegAddExecute();
        QCOMPARE(root(w, 0)->child(5)->text(0), QStringLiteral("New segment (6)"));
        QCOMPARE(w->editorPage().treeTProgram()->currentItem(), root(w, 0)->child(5));
        // Insert with the second selected: the new one is the second.
        w->editorPage().treeTProgram()->setCurrentItem(root(w, 0)->child(1));
        // The number in a new name counts segments, not positions. Six exist here, so the inserted
        // one is called 7 although it lands at index 1, and the former second segment, still
        // called 2, moves to index 2.
        w->editorPage().actSegInsertExecute();
        QCOMPARE(root(w, 0)->child(1)->text(0), QStringLiteral("New segment (7)"));
        QCOMPARE(root(w, 0)->child(2)->text(0), QStringLiteral("New segment (2)"));
        verifyInStep(w);

        // Delete the inserted segment: the numbers close up.
        w->editorPage().treeTProgram()->setCurrentItem(root(w, 0)->child(1));
        w->editorPage().actSegDeleteExecute();
        QCOMPARE(root(w, 0)->childCount(), 6);
        // The count alone would also be right if a neighbour had been removed, so the name is
        // checked too: it is the selected segment 7 that has to go.
        QVERIFY(!childNames(root(w, 0)).contains(QStringLiteral("New segment (7)")));
        verifyInStep(w);
        // Nothing so far may have raised a message. The list is not cleared afterwards, so the
        // comparison after the eleventh create also proves that programs two to ten were made
        // silently.
        QCOMPARE(p.prompts.messages(), QStringList());

        // Ten programs, then the eleventh is refused and nothing changes.
        for (int k = 1; k < 10; ++k)
            w->editorPage().actProgCreateExecute();
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 10);
        QCOMPARE(root(w, 9)->text(0), QStringLiteral("Temperature program 10"));
        w->editorPage().actProgCreateExecute();
        QCOMPARE(p.prompts.messages(), QStringList{p.text(347)});
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 10);
        verifyInStep(w);
    }

    // Reaches the limit of 200 segments by insert and then tries to pass it both ways, since
    // append and insert each have to refuse for themselves.
    void segmentLimitRefusesTheTwoHundredFirst()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        // Create already made one segment, and the loop stops at 199 so that the insert after it
        // makes the two hundredth. This shows that the last permitted segment is still accepted
        // without a message.
        while (root(w, 0)->childCount() < 199)
            w->editorPage().actSegAddExecute();
        w->editorPage().actSegInsertExecute();
        QCOMPARE(root(w, 0)->childCount(), 200);
        QCOMPARE(p.prompts.messages(), QStringList());
        w->editorPage().actSegAddExecute();
        w->editorPage().actSegInsertExecute();
        // One message for each refused call, the append's and the insert's. A single entry would
        // mean that one of the two got past the limit or failed silently.
        QCOMPARE(p.prompts.messages(), (QStringList{p.text(264), p.text(264)}));
        QCOMPARE(root(w, 0)->childCount(), 200);
        verifyInStep(w);
    }

    // Gives three programs settings that tell them apart, deletes the middle one and checks that
    // the settings move down in the store together with the tree nodes.
    void deletingAProgramMovesTheLaterOnesDown()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        for (int k = 0; k < 3; ++k) {
            w->editorPage().actProgCreateExecute();
            // Create leaves the new segment selected. The program node is selected before typing,
            // so the apply works on the program's own settings, and it comes before the next
            // create, so no edits are left pending.
            w->editorPage().treeTProgram()->setCurrentItem(root(w, k));
            // The cycles become 3, 4 and 5 and the end action 0, 1 and 0 for the three programs.
            // The middle one differs from the last in both values, so a slot that was not moved
            // down would show.
            typeInto(w, part<QLineEdit>(*w, "edIterations"), QString::number(k + 3));
            choose(w, part<QComboBox>(*w, "cmbEndofProgram"), k % 2);
            QVERIFY(w->editorPage().btnApplyValuesClick());
        }
        // A segment of the middle program is selected, not the program node: the delete has to
        // find the program that the segment belongs to. The queued Yes answers its question.
        w->editorPage().treeTProgram()->setCurrentItem(root(w, 1)->child(0));
        p.prompts.yesNoAnswers.push_back(true);
        w->editorPage().actProgDeleteExecute();
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 2);
        QCOMPARE(root(w, 1)->text(0), QStringLiteral("Temperature program 3"));
        // Slot 1 now holds what was slot 2: 5 cycles and end action 0. Had only the tree node
        // moved, the deleted program's 4 cycles and end action 1 would still be here.
        QCOMPARE(w->editorPage().programmer()->getCycles(1), 5);
        QCOMPARE(w->editorPage().programmer()->getEndAction(1), false);
        verifyInStep(w);
        w->editorPage().actProgCreateExecute();
        // The new node goes to the end of the tree, but its name takes the number that the delete
        // set free. A number in a default name is therefore not a slot number.
        QCOMPARE(root(w, 2)->text(0), QStringLiteral("Temperature program 2"));
        verifyInStep(w);

        // Deleting every program leaves only create.
        for (int k = 0; k < 3; ++k) {
            // The first node is taken every time because the rest move down after each delete.
            // Three rounds empty the tree.
            w->editorPage().treeTProgram()->setCurrentItem(root(w, 0));
            p.prompts.yesNoAnswers.push_back(true);
            w->editorPage().actProgDeleteExecute();
        }
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 0);
        QVERIFY(part<QAction>(*w, "actProgCreate")->isEnabled());
        // Each of these actions needs a program or a segment to work on, so with an empty tree
        // they have to be off, along with the program name field and the apply button.
        for (const char* name : {"actProgDelete", "actProgSave", "actSegAdd", "actSegInsert", "actSegDelete"}) {
            const QAction* a = part<QAction>(*w, name);
            QVERIFY(!a->isEnabled());
        }
        QVERIFY(!part<QLineEdit>(*w, "edProgramName")->isEnabled());
        QVERIFY(!w->editorPage().btnApplyValues()->isEnabled());
        QCOMPARE(w->editorPage().programmer()->findFreeSlot(), 0);
    }

    // Closing the editor offers each unsaved program for saving, through the real save.
    void closingTheEditorSavesWhatTheUserWants()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        w->editorPage().actProgCreateExecute();
        const QString file = temp.filePath(QStringLiteral("second.xml"));
        // The answers are used in the order of the questions. The first program is declined and so
        // needs no file name, which is why a single file answer is enough for the second.
        p.prompts.yesNoAnswers = {true, false, true};  // close; first program no; second yes
        p.prompts.fileAnswers.push_back({file});
        QVERIFY(w->close());
        flushDeletes();
        QVERIFY(!channelWindow(1));
        QVERIFY(QFile::exists(file));
        // Reading the file back shows which program was written. The name of the second proves
        // that the No and the Yes were matched to the right programs.
        const ProgramLoadResult back = programs::loadProgramXmlFile(file);
        QVERIFY(back.ok());
        QCOMPARE(back.program.name, QStringLiteral("Temperature program 2"));
    }

    // Works on a Programmer alone, without a window, to show that freeing all programs really
    // empties the slots and leaves the store ready for use again.
    void freeingEveryProgramFreesTheSlots()
    {
        Programmer store(1);
        // Only the addresses of these ints are passed, one for each program, to stand in for tree
        // items. The ints themselves are not given values.
        int items[3];
        for (int k = 0; k < 3; ++k)
            store.addProgram(k, &items[k], QStringLiteral("P%1").arg(k));
        QCOMPARE(store.findFreeSlot(), 3);
        store.freeAllPrograms();
        QCOMPARE(store.findFreeSlot(), 0);
        // Checks all slots and not just the three used. findFreeSlot gives only the first free one
        // and would return 0 even if slot 1 or 2 were still taken.
        for (int k = 0; k < Programmer::slotCount; ++k)
            QVERIFY(store.isSlotFree(k));
        store.addProgram(0, &items[0], QStringLiteral("again"));
        QCOMPARE(store.getProgramName(0), QStringLiteral("again"));
        QCOMPARE(store.findFreeSlot(), 1);
    }

    // A round trip through a file: set values away from their defaults, save, delete the program,
    // load it again and compare the result with the parameters stored before the save.
    void saveAndLoadBack()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        w->editorPage().actSegAddExecute();
        QTreeWidgetItem* second = root(w, 0)->child(1);
        w->editorPage().treeTProgram()->setCurrentItem(second);
        // Segment fields and program fields are edited together while a segment is selected, and
        // one apply stores both. The comma is the decimal sign that the panel reads; a point would
        // be refused in the temperature.
        typeInto(w, part<QLineEdit>(*w, "edCurrentSegment"), QStringLiteral("Hold hot"));
        typeInto(w, part<QLineEdit>(*w, "edDuration"), QStringLiteral("01:30"));
        typeInto(w, part<QLineEdit>(*w, "edTemperature"), QStringLiteral("85,25"));
        choose(w, part<QComboBox>(*w, "cmbTemperatureControl"), 1);
        choose(w, part<QComboBox>(*w, "cmbExecution"), 1);
        choose(w, part<QComboBox>(*w, "cmbPumpControl"), 3);
        typeInto(w, part<QLineEdit>(*w, "edPumpSetpoint"), QStringLiteral("12,5"));
        typeInto(w, part<QLineEdit>(*w, "edIterations"), QStringLiteral("3"));
        choose(w, part<QComboBox>(*w, "cmbEndofProgram"), 1);
        QVERIFY(w->editorPage().btnApplyValuesClick());
        const SegmentParameters stored = w->editorPage().programmer()->getSegmentParameters(second);
        // Pump mode 3 is a flow in l/min and is stored in hundredths, so 12,5 becomes 1250.
        QCOMPARE(stored.pumpSetpoint, std::optional<qint32>(1250));

        // Without segments there is nothing to save.
        w->editorPage().actProgCreateExecute();
        // A new program has one segment; deleting it leaves an empty program, and the selection
        // falls back to the program node because there is no other segment to take it.
        w->editorPage().treeTProgram()->setCurrentItem(root(w, 1)->child(0));
        w->editorPage().actSegDeleteExecute();
        QCOMPARE(w->editorPage().treeTProgram()->currentItem(), root(w, 1));
        QVERIFY(!part<QAction>(*w, "actSegDelete")->isEnabled());
        w->editorPage().saveSelectedProgram();
        QCOMPARE(p.prompts.messages(), QStringList{p.text(272)});
        // Clears the recorded message so that the empty list expected after the real save speaks
        // for that save alone.
        p.prompts.clear();

        // Saving with a segment selected saves its program; the name is lower-cased, the folder kept.
        const QString folder = temp.filePath(QStringLiteral("Programs"));
        QVERIFY(QDir().mkpath(folder));
        w->editorPage().treeTProgram()->setCurrentItem(second);
        p.prompts.fileAnswers.push_back({folder + QStringLiteral("/Ramp.XML")});
        w->editorPage().actProgSaveExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QVERIFY(QFile::exists(folder + QStringLiteral("/ramp.xml")));
        QVERIFY(w->editorPage().programmer()->isProgramSaved(0));
        // The save also has to leave the parameter file in the main window's temporary folder. The
        // name is appended without a separator, so temporaryFolder() has to end with one.
        QVERIFY(QFile::exists(p.main->temporaryFolder() + QStringLiteral("CaldimorexApp.xml")));

        // Delete it, then load the file back into the freed slot.
        w->editorPage().treeTProgram()->setCurrentItem(root(w, 0));
        p.prompts.yesNoAnswers.push_back(true);
        // Deleting slot 0 moves the remaining program from slot 1 to slot 0. The loaded program
        // then takes slot 1, which is why the checks below look there and not at its old place.
        w->editorPage().actProgDeleteExecute();
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 1);
        p.prompts.fileAnswers.push_back({folder + QStringLiteral("/ramp.xml")});
        w->editorPage().actProgLoadExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 2);
        QTreeWidgetItem* loaded = root(w, 1);
        QCOMPARE(loaded->text(0), QStringLiteral("Temperature program 1"));
        QCOMPARE(childNames(loaded), (QStringList{QStringLiteral("New segment (1)"), QStringLiteral("Hold hot")}));
        // Compares the whole parameter set with the copy taken before the save, so a value lost or
        // rounded on the way through the file shows up, including those not checked one by one.
        QVERIFY(w->editorPage().programmer()->getSegmentParameters(loaded->child(1)) == stored);
        QCOMPARE(w->editorPage().programmer()->getCycles(1), 3);
        QVERIFY(w->editorPage().programmer()->getEndAction(1));
        QCOMPARE(w->programFile(), QByteArray("ramp.xml"));
        // Loading selects the last segment, so the panel has to show that segment's values in
        // panel form, with comma and unit, without a further click.
        QCOMPARE(w->editorPage().treeTProgram()->currentItem(), loaded->child(1));
        QCOMPARE(part<QLineEdit>(*w, "edTemperature")->text(), QStringLiteral("85,25"));
        QCOMPARE(part<QLineEdit>(*w, "edPumpSetpoint")->text(), QStringLiteral("12,5"));
        QCOMPARE(part<QLabel>(*w, "pnlPumpSetpointUnit")->text(), QStringLiteral("l/min"));
        // Loading alone does not mark a program as saved, even though its values came straight
        // from a file.
        QVERIFY(!w->editorPage().programmer()->isProgramSaved(1));
        verifyInStep(w);

        // A broken file is refused and leaves no program behind.
        QFile broken(folder + QStringLiteral("/broken.xml"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The text breaks off inside the header, so the parser meets the end of the file with
        // elements still open. One message and an unchanged count of two programs show that
        // nothing was half added.
        broken.write("<Program version=\"2.1\"><Header>");
        broken.close();
        p.prompts.fileAnswers.push_back({broken.fileName()});
        w->editorPage().actProgLoadExecute();
        QCOMPARE(p.prompts.messages().size(), 1);
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 2);
        verifyInStep(w);
    }

    // A faulty parameter file does not keep a valid program from loading: the program loads with the
    // editor's choices, the file is written anew from them, and that is said once.
    void faultyParameterFileIsRewritten_data()
    {
        QTest::addColumn<QByteArray>("content");  // empty: a folder in its place
        QTest::addColumn<bool>("rewritten");
        // These rows fail at different depths: no XML at all, XML that ends too early, well-formed
        // XML with the wrong content in a known element, and bytes that are not text. The last row
        // cannot be repaired by writing, because a folder holds the file's name.
        QTest::newRow("not XML") << QByteArray("garbage") << true;
        QTest::newRow("cut off") << QByteArray("<Application><Parameters>") << true;
        QTest::newRow("a flag holding an element")
            << QByteArray("<Application><Parameters><PokoEnabled><x/></PokoEnabled></Parameters></Application>") << true;
        // The length is given because the data begins with a zero byte. Without it the constructor
        // would stop there and produce an empty array, which this test uses to mean the folder
        // case.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe<", 4) << true;
        QTest::newRow("a folder in its place") << QByteArray() << false;
    }
    void faultyParameterFileIsRewritten()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, rewritten);
        Program p;
        TmdiSubWindow* w = openEditor(p);
        QVERIFY(w);
        const QString appFile = p.main->temporaryFolder() + QStringLiteral("CaldimorexApp.xml");
        // The path may hold a folder or a file, and each call clears only its own kind. The damage
        // is put in place after the editor is open, so it is there when the program is loaded.
        QDir(appFile).removeRecursively();
        QFile::remove(appFile);
        if (content.isEmpty()) {
            QVERIFY(QDir().mkpath(appFile));
        } else {
            QFile f(appFile);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The file object goes out of scope with this block, which closes and flushes it
            // before the load reads the same path.
            QCOMPARE(f.write(content), content.size());
        }
        // The editor's choices: the floating contact set, analogue output 1 left alone.
        choose(w, part<QComboBox>(*w, "cmbPoko"), 1);
        choose(w, part<QComboBox>(*w, "cmbStirrer"), 0);
        // A valid version 2.0 program with one segment, so a message during the load can only
        // concern the parameter file. It leaves the contact unchanged; the output switches checked
        // later come from the editor's lists.
        const QByteArray program =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Program version=\"2.0\">\r\n  <Header>\r\n"
            "    <ProgramStatus>n_times_stop</ProgramStatus>\r\n    <ProgramName>Heat</ProgramName>\r\n"
            "    <ProgramCycles>1</ProgramCycles>\r\n  </Header>\r\n  <Segments>\r\n    <Segment>\r\n"
            "      <Caption>Up</Caption>\r\n      <EndTemperature>25500</EndTemperature>\r\n"
            "      <Time>600</Time>\r\n      <AnalogueOut>0</AnalogueOut>\r\n      <AnalogueState>off</AnalogueState>\r\n"
            "      <TemperatureControlMode>internal</TemperatureControlMode>\r\n      <Type>time</Type>\r\n"
            "      <POKOState>unchanged</POKOState>\r\n      <SetpointChange>linear</SetpointChange>\r\n"
            "      <TimeConstant>60</TimeConstant>\r\n    </Segment>\r\n  </Segments>\r\n</Program>\r\n";
        const QString programs = temp.filePath(QStringLiteral("faulty-app"));
        QVERIFY(QDir().mkpath(programs));
        // The same content goes under two names because loading one file twice is recognised and
        // refused. The second load must be a real one to show whether the parameter file is read
        // again without complaint.
        for (const char* name : {"/heat.xml", "/again.xml"}) {
            QFile f(programs + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(program), program.size());
        }

        p.prompts.fileAnswers.push_back({programs + QStringLiteral("/heat.xml")});
        w->editorPage().actProgLoadExecute();
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 1);
        QCOMPARE(childNames(root(w, 0)), QStringList{QStringLiteral("Up")});
        QVERIFY(w->editorPage().programmer()->isContactUsed(0));
        QVERIFY(!w->editorPage().programmer()->isAnalogueOutUsed(0));
        const QStringList told = p.prompts.messages();
        QCOMPARE(told.size(), 1);
        const QString expected = QStringLiteral("The parameter file '%1' contains faulty data and is being rewritten.")
                                     .arg(appFile);
        // Where the file can be rewritten, the message is just the sentence. With a folder in its
        // place the write fails, and the sentence has to be followed by a line break and some
        // further text; the wording of that text is left open.
        if (rewritten)
            QCOMPARE(told.front(), expected);
        else
            QVERIFY2(told.front().startsWith(expected + QStringLiteral("\r\n")) && told.front().size() > expected.size() + 2,
                     qPrintable(told.front()));
        const programs::AppParameterRead app = programs::loadAppParameterFile(p.main->temporaryFolder());
        // Reads the parameter file independently of the editor. After a rewrite it has to load and
        // carry the two choices made above; with the folder still there it stays faulty.
        QCOMPARE(app.status, rewritten ? programs::AppParameterRead::Loaded : programs::AppParameterRead::Faulty);
        if (rewritten) {
            QVERIFY(app.hasParameters);
            QVERIFY(app.parameters.pokoEnabled);
            QVERIFY(!app.parameters.aifEnabled);
            QVERIFY(readAll(appFile).contains("<Application version=\"2.0\">"));
        }

        // The next load reads the file written: nothing more to say.
        p.prompts.clear();
        p.prompts.fileAnswers.push_back({programs + QStringLiteral("/again.xml")});
        w->editorPage().actProgLoadExecute();
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 2);
        // With the folder still in place the second load meets the same fault and reports it once
        // more, which is why one message is expected there and none after a rewrite.
        QCOMPARE(p.prompts.messages().size(), rewritten ? 0 : 1);
        QVERIFY(w->editorPage().programmer()->isContactUsed(1));
        verifyInStep(w);
        // Leaves the path empty again. A failed check returns from the test before this point, so
        // the clearing at the start is needed as well.
        QDir(appFile).removeRecursively();
        QFile::remove(appFile);
    }

    // The dialog asked about "Ramp.xml"; "ramp.xml" is written, and it is another file.
    void saveAsksBeforeReplacingTheLowerCasedFile()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        const QString folder = temp.filePath(QStringLiteral("Replace"));
        QVERIFY(QDir().mkpath(folder));
        const QString existing = folder + QStringLiteral("/ramp.xml");
        QFile old(existing);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("another program");
        old.close();

        p.prompts.fileAnswers.push_back({folder + QStringLiteral("/Ramp.xml")});
        p.prompts.yesNoAnswers.push_back(false);
        w->editorPage().actProgSaveExecute();
        // Two questions are recorded: the file dialog and the editor's own question about the
        // lower-cased name. After the No the old content stays, no file appears under the typed
        // spelling, and the program remains unsaved. The check needs a file system that
        // distinguishes upper and lower case.
        QCOMPARE(p.prompts.asked.size(), size_t(2));
        QCOMPARE(p.prompts.asked[1].kind, QStringLiteral("askYesNo"));
        QCOMPARE(p.prompts.asked[1].text, p.text(333));
        QCOMPARE(readAll(existing), QByteArray("another program"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Ramp.xml")));
        QVERIFY(!w->editorPage().programmer()->isProgramSaved(0));

        p.prompts.clear();
        p.prompts.fileAnswers.push_back({folder + QStringLiteral("/Ramp.xml")});
        p.prompts.yesNoAnswers.push_back(true);
        w->editorPage().actProgSaveExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        // The size attribute is the length of the text plus one: "Temperature program 1" has 21
        // characters, giving 22.
        QVERIFY(readAll(existing).contains("<ProgramName size=\"22\" sn=\"u\">Temperature program 1</ProgramName>"));
        QVERIFY(w->editorPage().programmer()->isProgramSaved(0));

        // The file the dialog itself asked about is not asked about twice.
        p.prompts.clear();
        p.prompts.fileAnswers.push_back({existing});
        w->editorPage().actProgSaveExecute();
        // Here the typed name is already lower case, so the dialog's own replace question covers
        // the file written. A third entry would mean the editor had asked again.
        QCOMPARE(p.prompts.asked.size(), size_t(2));
        QCOMPARE(p.prompts.asked[0].kind, QStringLiteral("save"));
        QCOMPARE(p.prompts.asked[1].kind, QStringLiteral("replace"));
    }

    // Save with edits not yet applied: a Yes applies them, and the save follows with them.
    void saveAppliesPendingEditsThenSaves()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        // Applies once without edits so that the panel starts with nothing pending, and the
        // modified state checked below comes from the typing that follows.
        QVERIFY(w->editorPage().btnApplyValuesClick());
        QTreeWidgetItem* segment = w->editorPage().treeTProgram()->currentItem();
        QCOMPARE(segment, root(w, 0)->child(0));
        typeInto(w, part<QLineEdit>(*w, "edIterations"), QStringLiteral("7"));
        QVERIFY(w->editorPage().valuesModified());

        const QString folder = temp.filePath(QStringLiteral("Pending"));
        QVERIFY(QDir().mkpath(folder));
        p.prompts.yesNoAnswers.push_back(true);  // apply modified values?
        p.prompts.fileAnswers.push_back({folder + QStringLiteral("/seven.xml")});
        w->editorPage().actProgSaveExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(p.prompts.asked.size(), size_t(2));
        // The order matters: the question about the edits comes before the file dialog, so the
        // file is written with the cycles already applied, 7 here.
        QCOMPARE(p.prompts.asked[0].text, p.text(269));
        QCOMPARE(p.prompts.asked[1].kind, QStringLiteral("save"));
        QCOMPARE(w->editorPage().programmer()->getCycles(0), 7);
        QVERIFY(w->editorPage().programmer()->isProgramSaved(0));
        QVERIFY(readAll(folder + QStringLiteral("/seven.xml")).contains("<ProgramCycles size=\"2\" sn=\"u\">7</ProgramCycles>"));
        // The save moves the selection to the program node. The next part therefore has to go back
        // to the segment before it can type into the temperature field.
        QCOMPARE(w->editorPage().treeTProgram()->currentItem(), root(w, 0));

        // Edits that cannot be applied stay pending, and nothing is saved.
        w->editorPage().treeTProgram()->setCurrentItem(segment);
        typeInto(w, part<QLineEdit>(*w, "edTemperature"), QStringLiteral("warm"));
        p.prompts.clear();
        p.prompts.yesNoAnswers.push_back(true);
        w->editorPage().actProgSaveExecute();
        // "warm" is not a number, so the apply fails with its own message. The save has to stop
        // there: the edit stays pending, the segment stays selected, and the loop below shows that
        // no file dialog was opened.
        QCOMPARE(p.prompts.messages(), QStringList{p.text(124)});
        QVERIFY(w->editorPage().valuesModified());
        QCOMPARE(w->editorPage().treeTProgram()->currentItem(), segment);
        for (const auto& a : p.prompts.asked)
            QVERIFY(a.kind != QLatin1String("save"));
    }

    // A failed write shows the file system's own words under "Fehler".
    void failedSaveShowsTheFailuresOwnText()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        // The folder does not exist, so the write has to fail after the dialog has been answered.
        // The failure is then the second entry recorded, after the dialog itself.
        p.prompts.fileAnswers.push_back({temp.filePath(QStringLiteral("no such folder/ramp.xml"))});
        w->editorPage().actProgSaveExecute();
        QCOMPARE(p.prompts.asked.size(), size_t(2));
        const auto& box = p.prompts.asked[1];
        QCOMPARE(box.kind, QStringLiteral("message"));
        QCOMPARE(box.caption, QStringLiteral("Fehler"));
        QVERIFY(!box.text.isEmpty());
        // The text must be the cause reported for the write and not the program's own message 151.
        // The wording depends on the system, so it is only required not to be empty.
        QVERIFY(!box.text.contains(p.text(151)));
        QVERIFY(!w->editorPage().programmer()->isProgramSaved(0));
    }

    // One save button, the action's own, enabled when it can act.
    void oneSaveButton()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        // Collects by caption and not by object name, so a second button with the save caption
        // would appear in the list and break the comparison.
        QStringList saveButtons;
        for (QAbstractButton* b : part<QWidget>(*w, "Panel1")->findChildren<QAbstractButton*>())
            if (b->text() == p.text(405))
                saveButtons << b->objectName();
        QCOMPARE(saveButtons, QStringList{QStringLiteral("btnSaveTP")});
        // A tool button takes its text and its enabled state from its default action. The button
        // therefore follows actProgSave when the first program is created, with no code of its
        // own.
        QCOMPARE(part<QToolButton>(*w, "btnSaveTP")->defaultAction(), part<QAction>(*w, "actProgSave"));
        QVERIFY(!part<QToolButton>(*w, "btnSaveTP")->isEnabled());
        w->editorPage().actProgCreateExecute();
        QVERIFY(part<QToolButton>(*w, "btnSaveTP")->isEnabled());
        const QString folder = temp.filePath(QStringLiteral("Button"));
        QVERIFY(QDir().mkpath(folder));
        p.prompts.fileAnswers.push_back({folder + QStringLiteral("/b.xml")});
        part<QToolButton>(*w, "btnSaveTP")->click();
        QVERIFY(QFile::exists(folder + QStringLiteral("/b.xml")));
    }

    // The pump rows depend on the version of the program shown. The test puts a version 2.0
    // program beside a new one and moves between them, so a state left from the previous program
    // would be noticed.
    void versionTwoProgramsHideThePumpRows()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        ProgramFileData old;
        old.version = QStringLiteral("2.0");
        old.name = QStringLiteral("OLD");
        ProgramSegmentData segment;
        segment.name = QStringLiteral("hold");
        segment.parameters.duration = 120;
        segment.parameters.endTemperature = 30.0;
        old.segments.push_back(segment);
        const QString file = temp.filePath(QStringLiteral("old.xml"));
        QVERIFY(programs::writeFileSafely(file, programs::writeProgramXml(old), nullptr));
        p.prompts.fileAnswers.push_back({file});
        w->editorPage().actProgLoadExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        // isHidden tells whether the widget itself was hidden. isVisible would also be false when
        // a parent or the tab around it is not showing, and so would prove nothing here.
        QVERIFY(part<QWidget>(*w, "pnlPumpControl")->isHidden());
        QVERIFY(part<QWidget>(*w, "pnlPumpSetpoint")->isHidden());
        w->editorPage().actProgCreateExecute();
        QVERIFY(!part<QWidget>(*w, "pnlPumpControl")->isHidden());
        // The loaded program is in slot 0 and the created one in slot 1. Going back has to hide
        // the rows again, and the store has to keep the version read from the file.
        w->editorPage().treeTProgram()->setCurrentItem(root(w, 0)->child(0));
        QVERIFY(part<QWidget>(*w, "pnlPumpControl")->isHidden());
        QCOMPARE(w->editorPage().programmer()->getProgramVersion(0), QStringLiteral("2.0"));
    }

    void loadsAnOlderTextProgram()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        p.prompts.fileAnswers.push_back({QStringLiteral(CALDI_SOURCE_DIR "/tests/programs/fixtures/heat.tp")});
        w->editorPage().actProgLoadExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(root(w, 0)->text(0), QStringLiteral("HEAT"));
        // Only the presence of segments is checked, not their number or values; verifyInStep then
        // covers the agreement between tree and store.
        QVERIFY(root(w, 0)->childCount() > 0);
        verifyInStep(w);
        // The same file again is recognised.
        p.prompts.fileAnswers.push_back({QStringLiteral(CALDI_SOURCE_DIR "/tests/programs/fixtures/heat.tp")});
        w->editorPage().actProgLoadExecute();
        // The second load is refused with message 408, and the tree keeps its one program. Without
        // this check a repeated load would fill a second slot.
        QCOMPARE(p.prompts.messages(), QStringList{p.text(408)});
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 1);
    }

    void mouseOnTheTreeSelectsAndOffersTheMenu()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        w->editorPage().actSegAddExecute();
        // The window is shown, the explorer tab brought forward and the events processed before a
        // click. Only then does the tree have its layout, so that visualItemRect gives usable
        // positions.
        w->showMaximized();
        w->showTab(TmdiSubWindow::Tab::explorer);
        QCoreApplication::processEvents();
        QTreeWidgetItem* program = root(w, 0);
        // The click goes to the viewport and not to the tree widget, because visualItemRect gives
        // its rectangle in viewport coordinates.
        QTest::mouseClick(w->editorPage().treeTProgram()->viewport(), Qt::LeftButton, {},
                          w->editorPage().treeTProgram()->visualItemRect(program).center());
        QCOMPARE(w->editorPage().treeTProgram()->currentItem(), program);
        QCOMPARE(part<QLineEdit>(*w, "edProgramName")->text(), program->text(0));
        // On a program node the segment fields and the segment delete are closed, while the
        // program name stays open and a segment can still be appended.
        QVERIFY(!part<QLineEdit>(*w, "edTemperature")->isEnabled());
        QVERIFY(part<QLineEdit>(*w, "edProgramName")->isEnabled());
        QVERIFY(!part<QAction>(*w, "actSegDelete")->isEnabled());
        QVERIFY(part<QAction>(*w, "actSegAdd")->isEnabled());
        QTreeWidgetItem* seg = program->child(1);
        QTest::mouseClick(w->editorPage().treeTProgram()->viewport(), Qt::RightButton, {},
                          w->editorPage().treeTProgram()->visualItemRect(seg).center());
        QCOMPARE(w->editorPage().treeTProgram()->currentItem(), seg);
        QVERIFY(part<QMenu>(*w, "puProgrammer")->isVisible());
        // An open popup menu takes the mouse and keyboard input, so it is closed before the test
        // ends.
        part<QMenu>(*w, "puProgrammer")->hide();
        QCOMPARE(part<QLineEdit>(*w, "edCurrentSegment")->text(), QStringLiteral("New segment (2)"));
        QCOMPARE(p.prompts.messages(), QStringList());
    }

    // Writes two pictures of a filled editor, one of the explorer and one of the profile graph.
    // They are not compared with anything; the test fails only if a step or the writing of a file
    // fails.
    void screenshot()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        w->editorPage().actSegAddExecute();
        w->editorPage().actSegAddExecute();
        w->editorPage().treeTProgram()->setCurrentItem(root(w, 0)->child(1));
        typeInto(w, part<QLineEdit>(*w, "edTemperature"), QStringLiteral("60"));
        typeInto(w, part<QLineEdit>(*w, "edDuration"), QStringLiteral("00:30"));
        QVERIFY(w->editorPage().btnApplyValuesClick());
        w->editorPage().treeTProgram()->setCurrentItem(root(w, 0)->child(2));
        typeInto(w, part<QLineEdit>(*w, "edTemperature"), QStringLiteral("35,5"));
        typeInto(w, part<QLineEdit>(*w, "edDuration"), QStringLiteral("01:00"));
        choose(w, part<QComboBox>(*w, "cmbPumpControl"), 2);
        typeInto(w, part<QLineEdit>(*w, "edPumpSetpoint"), QStringLiteral("0,8"));
        QVERIFY(w->editorPage().btnApplyValuesClick());
        w->showMaximized();
        QCoreApplication::processEvents();
        // Saving a picture does not create missing folders, so the target folder is made first.
        QVERIFY(QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR)));
        QVERIFY(p.main->grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/program_editor.png")));
        w->showTab(TmdiSubWindow::Tab::programmerGraph);
        QCoreApplication::processEvents();
        QVERIFY(p.main->grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/program_editor_profile.png")));
    }

private:
    // Shared by all tests in this class and removed with the test object. Tests that write here
    // use their own file or folder names so that a file left by one does not trigger a replace
    // question in another.
    QTemporaryDir temp;
};

QTEST_MAIN(TestProgramEditor)
#include "tst_program_editor.moc"
