// The program tab of a programmer window: refusals while a run exists, the end action the start
// check and the run read, and a program replaced by a load.
#include "IdentifiedDevice.h"
#include "ProgramEditorSupport.h"

#include "ProgramXml.h"

class TestProgramEditorRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(windowtest::useTempFolderIn(temp));
    }

    // While a run exists its program stays: no load, no delete, no apply to its segments.
    void refusalsWhileARunExists()
    {
        QTreeWidget* tree = nullptr;
        IdentifiedDeviceHost device(tree);
        Program p;
        p.main->actProgrammerExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w && w->kind() == WindowKind::programmer);
        tree = w->editorPage().treeTProgram();
        ProgramRunControl& run = runAgainst(w, device);
        p.prompts.clear();  // what the set-up said about the libraries is not this test's

        const QString heat = QStringLiteral(CALDI_SOURCE_DIR "/tests/programs/fixtures/heat.tp");
        p.prompts.fileAnswers.push_back({heat});
        w->editorPage().actProgLoadExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 1);
        QTreeWidgetItem* seg = root(w, 0)->child(0);
        w->editorPage().treeTProgram()->setCurrentItem(seg);
        QVERIFY(run.startProgram());
        QVERIFY(run.runExists());
        w->editorPage().disableEditorFields();  // what the window's run wiring does at the start
        const SegmentParameters before = w->editorPage().programmer()->getSegmentParameters(seg);
        p.prompts.clear();

        p.prompts.fileAnswers.push_back({heat});
        p.prompts.yesNoAnswers.push_back(true);
        w->editorPage().actProgLoadExecute();
        w->editorPage().actProgDeleteExecute();
        QCOMPARE(p.prompts.messages(), (QStringList{p.text(392), p.text(392)}));
        QCOMPARE(p.prompts.fileAnswers.size(), size_t(1));  // no dialog was opened
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 1);
        QCOMPARE(w->editorPage().programmer()->getProgramNode(0), static_cast<TreeNodeRef>(root(w, 0)));
        p.prompts.clear();

        // The panel only shows during a run; an apply to the running program changes nothing.
        w->editorPage().treeTProgram()->setCurrentItem(root(w, 0)->child(1));
        w->editorPage().treeTProgram()->setCurrentItem(seg);
        QVERIFY(!part<QLineEdit>(*w, "edTemperature")->isEnabled());
        part<QLineEdit>(*w, "edTemperature")->setText(QStringLiteral("99"));
        QVERIFY(!w->editorPage().btnApplyValuesClick());
        QCOMPARE(p.prompts.messages(), QStringList{p.text(286)});
        QVERIFY(w->editorPage().programmer()->getSegmentParameters(seg) == before);

        // Back on the tree tab, the running segment is the one selected.
        w->editorPage().treeTProgram()->setCurrentItem(root(w, 0)->child(1));
        w->editorPage().tabSegmoraShow();
        QCOMPARE(static_cast<TreeNodeRef>(w->editorPage().treeTProgram()->currentItem()),
                 w->editorPage().programmer()->getCurrentSegmentNode());
        QCOMPARE(w->editorPage().treeTProgram()->currentItem(), seg);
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
        tree = w->editorPage().treeTProgram();
        ProgramRunControl& run = runAgainst(w, device);
        run.setHasPumpControl();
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
        w->editorPage().actProgLoadExecute();
        QCOMPARE(p.prompts.messages(), QStringList());
        QTreeWidgetItem* seg = root(w, 0)->child(0);
        w->editorPage().treeTProgram()->setCurrentItem(seg);
        QCOMPARE(part<QComboBox>(*w, "cmbEndofProgram")->currentIndex(), 0);

        // "continue" chosen but not applied: the stored "stop" holds, the hot end is refused.
        choose(w, part<QComboBox>(*w, "cmbEndofProgram"), 1);
        QVERIFY(!run.startProgram());
        QCOMPARE(p.prompts.messages(), QStringList{p.text(534)});
        QVERIFY(!run.runExists());
        p.prompts.clear();

        QVERIFY(w->editorPage().btnApplyValuesClick());
        QVERIFY(w->editorPage().appliedProgramSettings(0).endActionContinue);
        QVERIFY(run.startProgram());
        QVERIFY(run.getRunEndActionContinue());
    }

    void programmerWindowReplacesItsProgram()
    {
        Program p;
        p.main->actProgrammerExecute();
        TmdiSubWindow* w = channelWindow(1);
        const QString heat = QStringLiteral(CALDI_SOURCE_DIR "/tests/programs/fixtures/heat.tp");
        p.prompts.fileAnswers.push_back({heat});
        w->editorPage().actProgLoadExecute();
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 1);
        QVERIFY(w->editorPage().actProgDelete()->isEnabled());
        // No keeps it; Yes and a cancelled dialog leave the window without a program.
        w->editorPage().actProgLoadExecute();
        QCOMPARE(p.prompts.asked.back().text, p.text(266));
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 1);
        p.prompts.yesNoAnswers.push_back(true);
        w->editorPage().actProgLoadExecute();
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 0);
        QCOMPARE(w->editorPage().programmer()->findFreeSlot(), 0);
        p.prompts.fileAnswers.push_back({heat});
        w->editorPage().actProgLoadExecute();
        QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 1);
        verifyInStep(w);
    }
private:
    QTemporaryDir temp;
};

QTEST_MAIN(TestProgramEditorRun)
#include "tst_program_editor_run.moc"
