// The program editor window: tree and store in step through create, append, insert and delete;
// program loads and saves; the mouse on the tree; refusals while a run exists.
#include "ProgramEditorSupport.h"

#include "ProgramXml.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

class TestProgramEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(windowtest::useTempFolderIn(temp));
    }

    void createAppendInsertDeleteKeepTreeAndStoreInStep()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        QVERIFY(w);
        QVERIFY(!w->btnApplyValues->isEnabled());
        QVERIFY(!w->edTemperature->isEnabled());

        w->actProgCreateExecute();
        QCOMPARE(w->treeTProgram->topLevelItemCount(), 1);
        QCOMPARE(root(w, 0)->text(0), QStringLiteral("Temperature program 1"));
        QCOMPARE(childNames(root(w, 0)), QStringList{QStringLiteral("New segment (1)")});
        QCOMPARE(w->treeTProgram->currentItem(), root(w, 0)->child(0));
        QVERIFY(w->edTemperature->isEnabled());
        // The panel's starting values give the first segment.
        const SegmentParameters first = w->programmer->getSegmentParameters(root(w, 0)->child(0));
        QCOMPARE(first.duration, 180);
        QCOMPARE(first.endTemperature, 20.0);
        QCOMPARE(first.analogueOut, -1);
        QCOMPARE(first.contact, 2);
        QVERIFY(!w->programmer->isProgramSaved(0));
        verifyInStep(w);

        for (int i = 0; i < 4; ++i)
            w->actSegAddExecute();
        QCOMPARE(root(w, 0)->childCount(), 5);
        // Append with the second segment selected: the new one is the sixth.
        w->treeTProgram->setCurrentItem(root(w, 0)->child(1));
        w->actSegAddExecute();
        QCOMPARE(root(w, 0)->child(5)->text(0), QStringLiteral("New segment (6)"));
        QCOMPARE(w->treeTProgram->currentItem(), root(w, 0)->child(5));
        // Insert with the second selected: the new one is the second.
        w->treeTProgram->setCurrentItem(root(w, 0)->child(1));
        w->actSegInsertExecute();
        QCOMPARE(root(w, 0)->child(1)->text(0), QStringLiteral("New segment (7)"));
        QCOMPARE(root(w, 0)->child(2)->text(0), QStringLiteral("New segment (2)"));
        verifyInStep(w);

        // Delete the inserted segment: the numbers close up.
        w->treeTProgram->setCurrentItem(root(w, 0)->child(1));
        w->actSegDeleteExecute();
        QCOMPARE(root(w, 0)->childCount(), 6);
        QVERIFY(!childNames(root(w, 0)).contains(QStringLiteral("New segment (7)")));
        verifyInStep(w);
        QCOMPARE(p.prompts.messages(), QStringList());

        // Ten programs, then the eleventh is refused and nothing changes.
        for (int k = 1; k < 10; ++k)
            w->actProgCreateExecute();
        QCOMPARE(w->treeTProgram->topLevelItemCount(), 10);
        QCOMPARE(root(w, 9)->text(0), QStringLiteral("Temperature program 10"));
        w->actProgCreateExecute();
        QCOMPARE(p.prompts.messages(), QStringList{p.text(347)});
        QCOMPARE(w->treeTProgram->topLevelItemCount(), 10);
        verifyInStep(w);
    }

    void segmentLimitRefusesTheTwoHundredFirst()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->actProgCreateExecute();
        while (root(w, 0)->childCount() < 199)
            w->actSegAddExecute();
        w->actSegInsertExecute();
        QCOMPARE(root(w, 0)->childCount(), 200);
        QCOMPARE(p.prompts.messages(), QStringList());
        w->actSegAddExecute();
        w->actSegInsertExecute();
        QCOMPARE(p.prompts.messages(), (QStringList{p.text(264), p.text(264)}));
        QCOMPARE(root(w, 0)->childCount(), 200);
        verifyInStep(w);
    }

    void deletingAProgramMovesTheLaterOnesDown()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        for (int k = 0; k < 3; ++k) {
            w->actProgCreateExecute();
            w->treeTProgram->setCurrentItem(root(w, k));
            typeInto(w, w->edIterations, QString::number(k + 3));
            choose(w, w->cmbEndofProgram, k % 2);
            QVERIFY(w->btnApplyValuesClick());
        }
        w->treeTProgram->setCurrentItem(root(w, 1)->child(0));
        p.prompts.yesNoAnswers.push_back(true);
        w->actProgDeleteExecute();
        QCOMPARE(w->treeTProgram->topLevelItemCount(), 2);
        QCOMPARE(root(w, 1)->text(0), QStringLiteral("Temperature program 3"));
        QCOMPARE(w->programmer->getCycles(1), 5);
        QCOMPARE(w->programmer->getEndAction(1), false);
        verifyInStep(w);
        w->actProgCreateExecute();
        QCOMPARE(root(w, 2)->text(0), QStringLiteral("Temperature program 2"));
        verifyInStep(w);

        // Deleting every program leaves only create.
        for (int k = 0; k < 3; ++k) {
            w->treeTProgram->setCurrentItem(root(w, 0));
            p.prompts.yesNoAnswers.push_back(true);
            w->actProgDeleteExecute();
        }
        QCOMPARE(w->treeTProgram->topLevelItemCount(), 0);
        QVERIFY(w->actProgCreate->isEnabled());
        for (QAction* a : {w->actProgDelete, w->actProgSave, w->actSegAdd, w->actSegInsert, w->actSegDelete})
            QVERIFY(!a->isEnabled());
        QVERIFY(!w->edProgramName->isEnabled());
        QVERIFY(!w->btnApplyValues->isEnabled());
        QCOMPARE(w->programmer->findFreeSlot(), 0);
    }

    // Closing the editor offers each unsaved program for saving, through the real save.
    void closingTheEditorSavesWhatTheUserWants()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->actProgCreateExecute();
        w->actProgCreateExecute();
        const QString file = temp.filePath(QStringLiteral("second.xml"));
        p.prompts.yesNoAnswers = {true, false, true};  // close; first program no; second yes
        p.prompts.fileAnswers.push_back({file});
        QVERIFY(w->close());
        flushDeletes();
        QVERIFY(!channelWindow(1));
        QVERIFY(QFile::exists(file));
        const ProgramLoadResult back = programs::loadProgramXmlFile(file);
        QVERIFY(back.ok());
        QCOMPARE(back.program.name, QStringLiteral("Temperature program 2"));
    }

    void freeingEveryProgramFreesTheSlots()
    {
        Programmer store(1);
        int items[3];
        for (int k = 0; k < 3; ++k)
            store.addProgram(k, &items[k], QStringLiteral("P%1").arg(k));
        QCOMPARE(store.findFreeSlot(), 3);
        store.freeAllPrograms();
        QCOMPARE(store.findFreeSlot(), 0);
        for (int k = 0; k < Programmer::slotCount; ++k)
            QVERIFY(store.isSlotFree(k));
        store.addProgram(0, &items[0], QStringLiteral("again"));
        QCOMPARE(store.getProgramName(0), QStringLiteral("again"));
        QCOMPARE(store.findFreeSlot(), 1);
    }

    void saveAndLoadBack()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->actProgCreateExecute();
        w->actSegAddExecute();
        QTreeWidgetItem* second = root(w, 0)->child(1);
        w->treeTProgram->setCurrentItem(second);
        typeInto(w, w->edCurrentSegment, QStringLiteral("Hold hot"));
        typeInto(w, w->edDuration, QStringLiteral("01:30"));
        typeInto(w, w->edTemperature, QStringLiteral("85,25"));
        choose(w, w->cmbTemperatureControl, 1);
        choose(w, w->cmbExecution, 1);
        choose(w, w->cmbPumpControl, 3);
        typeInto(w, w->edPumpSetpoint, QStringLiteral("12,5"));
        typeInto(w, w->edIterations, QStringLiteral("3"));
        choose(w, w->cmbEndofProgram, 1);
        QVERIFY(w->btnApplyValuesClick());
        const SegmentParameters stored = w->programmer->getSegmentParameters(second);
        QCOMPARE(stored.pumpSetpoint, std::optional<qint32>(1250));

        // Without segments there is nothing to save.
        w->actProgCreateExecute();
        w->treeTProgram->setCurrentItem(root(w, 1)->child(0));
        w->actSegDeleteExecute();
        QCOMPARE(w->treeTProgram->currentItem(), root(w, 1));
        QVERIFY(!w->actSegDelete->isEnabled());
        w->saveSelectedProgram();
        QCOMPARE(p.prompts.messages(), QStringList{p.text(272)});
        p.prompts.clear();

        // Saving with a segment selected saves its program; the name is lower-cased, the folder kept.
        const QString folder = temp.filePath(QStringLiteral("Programs"));
        QVERIFY(QDir().mkpath(folder));
        w->treeTProgram->setCurrentItem(second);
        p.prompts.fileAnswers.push_back({folder + QStringLiteral("/Ramp.XML")});
        w->actProgSaveExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QVERIFY(QFile::exists(folder + QStringLiteral("/ramp.xml")));
        QVERIFY(w->programmer->isProgramSaved(0));
        QVERIFY(QFile::exists(p.main->tempFolder + QStringLiteral("CaldimorexApp.xml")));

        // Delete it, then load the file back into the freed slot.
        w->treeTProgram->setCurrentItem(root(w, 0));
        p.prompts.yesNoAnswers.push_back(true);
        w->actProgDeleteExecute();
        QCOMPARE(w->treeTProgram->topLevelItemCount(), 1);
        p.prompts.fileAnswers.push_back({folder + QStringLiteral("/ramp.xml")});
        w->actProgLoadExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(w->treeTProgram->topLevelItemCount(), 2);
        QTreeWidgetItem* loaded = root(w, 1);
        QCOMPARE(loaded->text(0), QStringLiteral("Temperature program 1"));
        QCOMPARE(childNames(loaded), (QStringList{QStringLiteral("New segment (1)"), QStringLiteral("Hold hot")}));
        QVERIFY(w->programmer->getSegmentParameters(loaded->child(1)) == stored);
        QCOMPARE(w->programmer->getCycles(1), 3);
        QVERIFY(w->programmer->getEndAction(1));
        QCOMPARE(w->programFile, QByteArray("ramp.xml"));
        QCOMPARE(w->treeTProgram->currentItem(), loaded->child(1));
        QCOMPARE(w->edTemperature->text(), QStringLiteral("85,25"));
        QCOMPARE(w->edPumpSetpoint->text(), QStringLiteral("12,5"));
        QCOMPARE(w->pnlPumpSetpointUnit->text(), QStringLiteral("l/min"));
        QVERIFY(!w->programmer->isProgramSaved(1));
        verifyInStep(w);

        // A broken file is refused and leaves no program behind.
        QFile broken(folder + QStringLiteral("/broken.xml"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("<Program version=\"2.1\"><Header>");
        broken.close();
        p.prompts.fileAnswers.push_back({broken.fileName()});
        w->actProgLoadExecute();
        QCOMPARE(p.prompts.messages().size(), 1);
        QCOMPARE(w->treeTProgram->topLevelItemCount(), 2);
        verifyInStep(w);
    }

    // The dialog asked about "Ramp.xml"; "ramp.xml" is written, and it is another file.
    void saveAsksBeforeReplacingTheLowerCasedFile()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->actProgCreateExecute();
        const QString folder = temp.filePath(QStringLiteral("Replace"));
        QVERIFY(QDir().mkpath(folder));
        const QString existing = folder + QStringLiteral("/ramp.xml");
        QFile old(existing);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("another program");
        old.close();

        p.prompts.fileAnswers.push_back({folder + QStringLiteral("/Ramp.xml")});
        p.prompts.yesNoAnswers.push_back(false);
        w->actProgSaveExecute();
        QCOMPARE(p.prompts.asked.size(), size_t(2));
        QCOMPARE(p.prompts.asked[1].kind, QStringLiteral("askYesNo"));
        QCOMPARE(p.prompts.asked[1].text, p.text(333));
        QCOMPARE(readAll(existing), QByteArray("another program"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Ramp.xml")));
        QVERIFY(!w->programmer->isProgramSaved(0));

        p.prompts.clear();
        p.prompts.fileAnswers.push_back({folder + QStringLiteral("/Ramp.xml")});
        p.prompts.yesNoAnswers.push_back(true);
        w->actProgSaveExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QVERIFY(readAll(existing).contains("<ProgramName size=\"22\" sn=\"u\">Temperature program 1</ProgramName>"));
        QVERIFY(w->programmer->isProgramSaved(0));

        // The file the dialog itself asked about is not asked about twice.
        p.prompts.clear();
        p.prompts.fileAnswers.push_back({existing});
        w->actProgSaveExecute();
        QCOMPARE(p.prompts.asked.size(), size_t(1));
        QCOMPARE(p.prompts.asked[0].kind, QStringLiteral("save"));
    }

    // Save with edits not yet applied: a Yes applies them, and the save follows with them.
    void saveAppliesPendingEditsThenSaves()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->actProgCreateExecute();
        QVERIFY(w->btnApplyValuesClick());
        QTreeWidgetItem* segment = w->treeTProgram->currentItem();
        QCOMPARE(segment, root(w, 0)->child(0));
        typeInto(w, w->edIterations, QStringLiteral("7"));
        QVERIFY(w->valuesModified);

        const QString folder = temp.filePath(QStringLiteral("Pending"));
        QVERIFY(QDir().mkpath(folder));
        p.prompts.yesNoAnswers.push_back(true);  // apply modified values?
        p.prompts.fileAnswers.push_back({folder + QStringLiteral("/seven.xml")});
        w->actProgSaveExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(p.prompts.asked.size(), size_t(2));
        QCOMPARE(p.prompts.asked[0].text, p.text(269));
        QCOMPARE(p.prompts.asked[1].kind, QStringLiteral("save"));
        QCOMPARE(w->programmer->getCycles(0), 7);
        QVERIFY(w->programmer->isProgramSaved(0));
        QVERIFY(readAll(folder + QStringLiteral("/seven.xml")).contains("<ProgramCycles size=\"2\" sn=\"u\">7</ProgramCycles>"));
        QCOMPARE(w->treeTProgram->currentItem(), root(w, 0));

        // Edits that cannot be applied stay pending, and nothing is saved.
        w->treeTProgram->setCurrentItem(segment);
        typeInto(w, w->edTemperature, QStringLiteral("warm"));
        p.prompts.clear();
        p.prompts.yesNoAnswers.push_back(true);
        w->actProgSaveExecute();
        QCOMPARE(p.prompts.messages(), QStringList{p.text(124)});
        QVERIFY(w->valuesModified);
        QCOMPARE(w->treeTProgram->currentItem(), segment);
        for (const auto& a : p.prompts.asked)
            QVERIFY(a.kind != QLatin1String("save"));
    }

    // A failed write shows the file system's own words under "Fehler".
    void failedSaveShowsTheFailuresOwnText()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->actProgCreateExecute();
        p.prompts.fileAnswers.push_back({temp.filePath(QStringLiteral("no such folder/ramp.xml"))});
        w->actProgSaveExecute();
        QCOMPARE(p.prompts.asked.size(), size_t(2));
        const auto& box = p.prompts.asked[1];
        QCOMPARE(box.kind, QStringLiteral("message"));
        QCOMPARE(box.caption, QStringLiteral("Fehler"));
        QVERIFY(!box.text.isEmpty());
        QVERIFY(!box.text.contains(p.text(151)));
        QVERIFY(!w->programmer->isProgramSaved(0));
    }

    // One save button, the action's own, enabled when it can act.
    void oneSaveButton()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        QStringList saveButtons;
        for (QAbstractButton* b : w->Panel1->findChildren<QAbstractButton*>())
            if (b->text() == p.text(405))
                saveButtons << b->objectName();
        QCOMPARE(saveButtons, QStringList{QStringLiteral("btnSaveTP")});
        QCOMPARE(w->btnSaveTP->defaultAction(), w->actProgSave);
        QVERIFY(!w->btnSaveTP->isEnabled());
        w->actProgCreateExecute();
        QVERIFY(w->btnSaveTP->isEnabled());
        const QString folder = temp.filePath(QStringLiteral("Button"));
        QVERIFY(QDir().mkpath(folder));
        p.prompts.fileAnswers.push_back({folder + QStringLiteral("/b.xml")});
        w->btnSaveTP->click();
        QVERIFY(QFile::exists(folder + QStringLiteral("/b.xml")));
    }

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
        w->actProgLoadExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QVERIFY(w->pnlPumpControl->isHidden());
        QVERIFY(w->pnlPumpSetpoint->isHidden());
        w->actProgCreateExecute();
        QVERIFY(!w->pnlPumpControl->isHidden());
        w->treeTProgram->setCurrentItem(root(w, 0)->child(0));
        QVERIFY(w->pnlPumpControl->isHidden());
        QCOMPARE(w->programmer->getProgramVersion(0), QStringLiteral("2.0"));
    }

    void loadsAnOlderTextProgram()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        p.prompts.fileAnswers.push_back({QStringLiteral(CALDI_SOURCE_DIR "/tests/programs/fixtures/heat.tp")});
        w->actProgLoadExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(root(w, 0)->text(0), QStringLiteral("HEAT"));
        QVERIFY(root(w, 0)->childCount() > 0);
        verifyInStep(w);
        // The same file again is recognised.
        p.prompts.fileAnswers.push_back({QStringLiteral(CALDI_SOURCE_DIR "/tests/programs/fixtures/heat.tp")});
        w->actProgLoadExecute();
        QCOMPARE(p.prompts.messages(), QStringList{p.text(408)});
        QCOMPARE(w->treeTProgram->topLevelItemCount(), 1);
    }

    void mouseOnTheTreeSelectsAndOffersTheMenu()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->actProgCreateExecute();
        w->actSegAddExecute();
        w->showMaximized();
        w->tabDataControl->setCurrentWidget(w->tabExplorer);
        QCoreApplication::processEvents();
        QTreeWidgetItem* program = root(w, 0);
        QTest::mouseClick(w->treeTProgram->viewport(), Qt::LeftButton, {},
                          w->treeTProgram->visualItemRect(program).center());
        QCOMPARE(w->treeTProgram->currentItem(), program);
        QCOMPARE(w->editorNode, program);
        QVERIFY(!w->edTemperature->isEnabled());
        QVERIFY(w->edProgramName->isEnabled());
        QVERIFY(!w->actSegDelete->isEnabled());
        QVERIFY(w->actSegAdd->isEnabled());
        QTreeWidgetItem* seg = program->child(1);
        QTest::mouseClick(w->treeTProgram->viewport(), Qt::RightButton, {},
                          w->treeTProgram->visualItemRect(seg).center());
        QCOMPARE(w->treeTProgram->currentItem(), seg);
        QVERIFY(w->puProgrammer->isVisible());
        w->puProgrammer->hide();
        QCOMPARE(w->edCurrentSegment->text(), QStringLiteral("New segment (2)"));
        QCOMPARE(p.prompts.messages(), QStringList());
    }

    // While a run exists its program stays: no load, no delete, no apply to its segments.
    void refusalsWhileARunExists()
    {
        QTreeWidget* tree = nullptr;
        IdentifiedDeviceHost device(tree);
        Program p;
        p.main->actProgrammerExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w && w->windowKind == WindowKind::programmer);
        tree = w->treeTProgram;
        w->runControl = std::make_unique<ProgramRunControl>(*w->programmer, device);
        p.prompts.clear();  // what the set-up said about the libraries is not this test's

        const QString heat = QStringLiteral(CALDI_SOURCE_DIR "/tests/programs/fixtures/heat.tp");
        p.prompts.fileAnswers.push_back({heat});
        w->actProgLoadExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(w->treeTProgram->topLevelItemCount(), 1);
        QTreeWidgetItem* seg = root(w, 0)->child(0);
        w->treeTProgram->setCurrentItem(seg);
        QVERIFY(w->runControl->startProgram());
        QVERIFY(w->runControl->runExists());
        w->disableEditorFields();  // what the window's run wiring does at the start
        const SegmentParameters before = w->programmer->getSegmentParameters(seg);
        p.prompts.clear();

        p.prompts.fileAnswers.push_back({heat});
        p.prompts.yesNoAnswers.push_back(true);
        w->actProgLoadExecute();
        w->actProgDeleteExecute();
        QCOMPARE(p.prompts.messages(), (QStringList{p.text(392), p.text(392)}));
        QCOMPARE(p.prompts.fileAnswers.size(), size_t(1));  // no dialog was opened
        QCOMPARE(w->treeTProgram->topLevelItemCount(), 1);
        QCOMPARE(w->programmer->getProgramNode(0), static_cast<TreeNodeRef>(root(w, 0)));
        p.prompts.clear();

        // The panel only shows during a run; an apply to the running program changes nothing.
        w->treeTProgram->setCurrentItem(root(w, 0)->child(1));
        w->treeTProgram->setCurrentItem(seg);
        QVERIFY(!w->edTemperature->isEnabled());
        w->edTemperature->setText(QStringLiteral("99"));
        QVERIFY(!w->btnApplyValuesClick());
        QCOMPARE(p.prompts.messages(), QStringList{p.text(286)});
        QVERIFY(w->programmer->getSegmentParameters(seg) == before);

        // Back on the tree tab, the running segment is the one selected.
        w->treeTProgram->setCurrentItem(root(w, 0)->child(1));
        w->tabSegmoraShow();
        QCOMPARE(static_cast<TreeNodeRef>(w->treeTProgram->currentItem()), w->programmer->getCurrentSegmentNode());
        QCOMPARE(w->treeTProgram->currentItem(), seg);
        w->runControl.reset();
    }

    // The start check and the run read one end action: the applied one in the store. An edit not
    // yet applied counts for neither.
    void startCheckAndRunReadTheAppliedEndAction()
    {
        QTreeWidget* tree = nullptr;
        IdentifiedDeviceHost device(tree);
        Program p;
        p.main->actProgrammerExecute();
        TmdiSubWindow* w = channelWindow(1);
        tree = w->treeTProgram;
        w->runControl = std::make_unique<ProgramRunControl>(*w->programmer, device);
        w->runControl->setHasPumpControl();
        p.prompts.clear();

        ProgramFileData hot;
        hot.name = QStringLiteral("HOT");
        hot.cycles = 1;
        hot.endActionContinue = false;
        ProgramSegmentData segment;
        segment.name = QStringLiteral("to 96");
        segment.parameters.duration = 60;
        segment.parameters.endTemperature = 96.0;
        segment.parameters.type = 0;
        hot.segments.push_back(segment);
        const QString file = temp.filePath(QStringLiteral("hot.xml"));
        QVERIFY(programs::writeFileSafely(file, programs::writeProgramXml(hot), nullptr));
        p.prompts.fileAnswers.push_back({file});
        w->actProgLoadExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QTreeWidgetItem* seg = root(w, 0)->child(0);
        w->treeTProgram->setCurrentItem(seg);
        QCOMPARE(w->cmbEndofProgram->currentIndex(), 0);

        // "continue" chosen but not applied: the stored "stop" holds, the hot end is refused.
        choose(w, w->cmbEndofProgram, 1);
        QVERIFY(!w->runControl->startProgram());
        QCOMPARE(p.prompts.messages(), QStringList{p.text(534)});
        QVERIFY(!w->runControl->runExists());
        p.prompts.clear();

        QVERIFY(w->btnApplyValuesClick());
        QVERIFY(w->appliedProgramSettings(0).endActionContinue);
        QVERIFY(w->runControl->startProgram());
        QVERIFY(w->runControl->getRunEndActionContinue());
        w->runControl.reset();
    }

    void programmerWindowReplacesItsProgram()
    {
        Program p;
        p.main->actProgrammerExecute();
        TmdiSubWindow* w = channelWindow(1);
        const QString heat = QStringLiteral(CALDI_SOURCE_DIR "/tests/programs/fixtures/heat.tp");
        p.prompts.fileAnswers.push_back({heat});
        w->actProgLoadExecute();
        QCOMPARE(w->treeTProgram->topLevelItemCount(), 1);
        QVERIFY(w->actProgDelete->isEnabled());
        // No keeps it; Yes and a cancelled dialog leave the window without a program.
        w->actProgLoadExecute();
        QCOMPARE(p.prompts.asked.back().text, p.text(266));
        QCOMPARE(w->treeTProgram->topLevelItemCount(), 1);
        p.prompts.yesNoAnswers.push_back(true);
        w->actProgLoadExecute();
        QCOMPARE(w->treeTProgram->topLevelItemCount(), 0);
        QCOMPARE(w->programmer->findFreeSlot(), 0);
        p.prompts.fileAnswers.push_back({heat});
        w->actProgLoadExecute();
        QCOMPARE(w->treeTProgram->topLevelItemCount(), 1);
        verifyInStep(w);
    }

    void screenshot()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->actProgCreateExecute();
        w->actSegAddExecute();
        w->actSegAddExecute();
        w->treeTProgram->setCurrentItem(root(w, 0)->child(1));
        typeInto(w, w->edTemperature, QStringLiteral("60"));
        typeInto(w, w->edDuration, QStringLiteral("00:30"));
        QVERIFY(w->btnApplyValuesClick());
        w->treeTProgram->setCurrentItem(root(w, 0)->child(2));
        typeInto(w, w->edTemperature, QStringLiteral("35,5"));
        typeInto(w, w->edDuration, QStringLiteral("01:00"));
        choose(w, w->cmbPumpControl, 2);
        typeInto(w, w->edPumpSetpoint, QStringLiteral("0,8"));
        QVERIFY(w->btnApplyValuesClick());
        w->showMaximized();
        QCoreApplication::processEvents();
        QVERIFY(QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR)));
        QVERIFY(p.main->grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/program_editor.png")));
        w->tabDataControl->setCurrentWidget(w->tabProgrammerGraph);
        QCoreApplication::processEvents();
        QVERIFY(p.main->grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/program_editor_profile.png")));
    }

private:
    QTemporaryDir temp;
};

QTEST_MAIN(TestProgramEditor)
#include "tst_program_editor.moc"
