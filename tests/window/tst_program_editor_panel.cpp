// The program editor panel: the apply (nothing stored on any error), new segments from the panel,
// pending edits, the output switches, and the language switch keeping what the panel shows.
#include "ProgramEditorSupport.h"

#include "ProgramXml.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

// Types values into the editor's panel and checks what reaches the Programmer store, what is
// refused, and what the panel shows afterwards. Two ways of reading the panel are set against each
// other: the apply, which stores everything or nothing, and the append, which creates a segment
// even if some fields cannot be used. Table-driven tests carry the limits and the expected message
// numbers. The other tests follow unapplied edits through a change of selection, a save and a
// language switch. As answers are taken from a queue, they are pushed before the call that asks.
class TestProgramEditorPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(windowtest::useTempFolderIn(temp));
    }

    // One row for each text typed into one field. A textId of 0 means the apply has to succeed,
    // and check then names the stored value to compare; any other textId is the message expected,
    // and the last two columns go unused. The expected value is a double so that one column serves
    // all fields.
    void segmentApply_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("textId");
        QTest::addColumn<QString>("check");  // which stored value to compare on success
        QTest::addColumn<double>("expected");

        // 504,24 is the highest temperature accepted and 504,25, a hundredth more, is refused.
        // Message 270 marks a number out of range, message 124 a text that does not read as a
        // value.
        QTest::newRow("temperature upper bound") << "temperature" << "504,24" << 0 << "temperature" << 504.24;
        // Temperatures are kept to two decimals. 20,125 lies exactly between two hundredths and
        // comes out as 20.12, not 20.13; -20,126 is past the middle and goes to -20.13.
        QTest::newRow("temperature rounded") << "temperature" << "20,125" << 0 << "temperature" << 20.12;
        QTest::newRow("temperature rounded up") << "temperature" << "-20,126" << 0 << "temperature" << -20.13;
        QTest::newRow("temperature beyond frame") << "temperature" << "504,25" << 270 << "" << 0.0;
        QTest::newRow("temperature panel bound") << "temperature" << "655,36" << 270 << "" << 0.0;
        QTest::newRow("temperature decimal point") << "temperature" << "20.5" << 124 << "" << 0.0;
        QTest::newRow("temperature empty") << "temperature" << "" << 124 << "" << 0.0;
        QTest::newRow("analogue 1000") << "analogue" << "1000" << 0 << "analogue" << 1000.0;
        // The word is accepted only in the language in use and is stored as -1. The German word in
        // the next row is refused as unreadable.
        QTest::newRow("analogue unchanged") << "analogue" << "unchanged" << 0 << "analogue" << -1.0;
        QTest::newRow("analogue other language") << "analogue" << "unverändert" << 124 << "" << 0.0;
        QTest::newRow("analogue 1001") << "analogue" << "1001" << 270 << "" << 0.0;
        QTest::newRow("cycles 100") << "cycles" << "100" << 0 << "cycles" << 100.0;
        QTest::newRow("cycles 101") << "cycles" << "101" << 270 << "" << 0.0;
        QTest::newRow("cycles typo") << "cycles" << "5x" << 124 << "" << 0.0;
        QTest::newRow("constant 194400") << "constant" << "194400" << 0 << "constant" << 194400.0;
        QTest::newRow("constant 0") << "constant" << "0" << 270 << "" << 0.0;
        QTest::newRow("constant 194401") << "constant" << "194401" << 270 << "" << 0.0;
        // 99999 hours in seconds: 99999 times 3600 is 359996400, far above the limit of 194400
        // seconds, which is 54 hours.
        QTest::newRow("constant 99999 h") << "constant" << "359996400" << 270 << "" << 0.0;
        QTest::newRow("constant typo") << "constant" << "6o" << 124 << "" << 0.0;
        // Minutes above 59 are accepted and simply counted: 99 times 3600 plus 99 times 60 gives
        // 362340 seconds. The hours may also have three digits, so 150:30 gives 541800.
        QTest::newRow("duration 99:99") << "duration" << "99:99" << 0 << "duration" << 362340.0;
        QTest::newRow("duration 00:00") << "duration" << "00:00" << 0 << "duration" << 0.0;
        QTest::newRow("duration three hour digits") << "duration" << "150:30" << 0 << "duration" << 541800.0;
        QTest::newRow("duration letters") << "duration" << "ab:00" << 124 << "" << 0.0;
        // The digit at the end of the field name is the pump mode to choose. The mode sets the
        // scale: 1,5 bar is stored as 1500 in mode 2, and 2,3 as 230 in mode 3. Since 2.3 times
        // 100 falls just short of 230 in binary, cutting off the decimals would give 229.
        QTest::newRow("pressure 1,5 bar") << "pump2" << "1,5" << 0 << "pump" << 1500.0;
        QTest::newRow("flow rounded") << "pump3" << "2,3" << 0 << "pump" << 230.0;
        // A pump setpoint that does not read is treated differently from the other fields: the
        // apply succeeds without a message, and the setpoint is stored as absent, shown here as
        // -1.
        QTest::newRow("pressure with point") << "pump2" << "1.5" << 0 << "pump" << -1.0;
        QTest::newRow("speed not whole") << "pump1" << "1,5" << 0 << "pump" << -1.0;
    }

    // Any error stores nothing: name, values and settings stay, the typed text stays for correction.
    void segmentApply()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, textId);
        QFETCH(QString, check);
        QFETCH(double, expected);

        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        QTreeWidgetItem* seg = root(w, 0)->child(0);
        w->editorPage().treeTProgram()->setCurrentItem(seg);
        // Taken before anything is typed, so the refused rows can prove that the whole parameter
        // set and the cycles are as they were.
        const SegmentParameters before = w->editorPage().programmer()->getSegmentParameters(seg);
        const int cyclesBefore = w->editorPage().programmer()->getCycles(0);

        // A rename and another value in the same apply: stored only when everything reads.
        typeInto(w, part<QLineEdit>(*w, "edCurrentSegment"), QStringLiteral("Heat up"));
        choose(w, part<QComboBox>(*w, "cmbFunction"), 1);
        // Function 1 opens the time constant field, and 60 is a valid value for it. In the rows
        // that test the constant itself, the typed text replaces it further down.
        typeInto(w, part<QLineEdit>(*w, "edConstant"), QStringLiteral("60"));
        QLineEdit* edit = nullptr;
        if (field == QLatin1String("temperature"))
            edit = part<QLineEdit>(*w, "edTemperature");
        else if (field == QLatin1String("analogue"))
            edit = part<QLineEdit>(*w, "edStirrer");
        else if (field == QLatin1String("cycles"))
            edit = part<QLineEdit>(*w, "edIterations");
        else if (field == QLatin1String("constant"))
            edit = part<QLineEdit>(*w, "edConstant");
        else if (field == QLatin1String("duration"))
            edit = part<QLineEdit>(*w, "edDuration");
        else {
            // Takes the mode from the last character of the name, so "pump3" chooses entry 3. The
            // mode is chosen before typing because it decides whether the setpoint field is open
            // and in which unit it reads.
            choose(w, part<QComboBox>(*w, "cmbPumpControl"), field.right(1).toInt());
            edit = part<QLineEdit>(*w, "edPumpSetpoint");
        }
        typeInto(w, edit, typed);
        QVERIFY(w->editorPage().btnApplyValues()->isEnabled());
        const bool stored = w->editorPage().btnApplyValuesClick();

        const SegmentParameters after = w->editorPage().programmer()->getSegmentParameters(seg);
        if (textId != 0) {
            // The refused path. The rename and the function were valid on their own, so the old
            // name in both store and tree shows that the good fields were held back together with
            // the bad one.
            QVERIFY(!stored);
            QCOMPARE(p.prompts.messages(), QStringList{p.text(textId)});
            QVERIFY(after == before);
            QCOMPARE(w->editorPage().programmer()->getSegmentName(seg), QStringLiteral("New segment (1)"));
            QCOMPARE(seg->text(0), QStringLiteral("New segment (1)"));
            QCOMPARE(w->editorPage().programmer()->getCycles(0), cyclesBefore);
            // The typed text stays in the field and the apply stays enabled, so the user can
            // correct the mistake and try again.
            QCOMPARE(edit->text(), typed);
            QVERIFY(w->editorPage().btnApplyValues()->isEnabled());
            QVERIFY(w->editorPage().valuesModified());
            return;
        }
        QVERIFY(stored);
        QCOMPARE(p.prompts.messages(), QStringList());
        QCOMPARE(w->editorPage().programmer()->getSegmentName(seg), QStringLiteral("Heat up"));
        QCOMPARE(seg->text(0), QStringLiteral("Heat up"));
        // The function chosen beside the tested field has to arrive too; this is the other half of
        // all or nothing.
        QCOMPARE(after.setpointChange, 1);
        QVERIFY(!w->editorPage().btnApplyValues()->isEnabled());
        QVERIFY(!w->editorPage().valuesModified());
        double got = 0;
        if (check == QLatin1String("temperature"))
            got = after.endTemperature;
        else if (check == QLatin1String("analogue"))
            got = after.analogueOut;
        else if (check == QLatin1String("cycles"))
            got = w->editorPage().programmer()->getCycles(0);
        else if (check == QLatin1String("constant"))
            got = after.timeConstant;
        else if (check == QLatin1String("duration"))
            got = after.duration;
        else
            got = after.pumpSetpoint ? *after.pumpSetpoint : -1.0;
        // qFuzzyCompare works relative to the size of the numbers and is of no use close to zero.
        // Adding 1000 to both sides makes the rows that expect 0 or -1 comparable, with a
        // tolerance of about a billionth. The failure text gives 17 digits, enough to tell two
        // neighbouring doubles apart.
        if (!qFuzzyCompare(got + 1000.0, expected + 1000.0))
            QFAIL(qPrintable(QStringLiteral("stored %1, expected %2").arg(got, 0, 'g', 17).arg(expected, 0, 'g', 17)));
        // The panel shows the stored value back in its own form.
        w->editorPage().showSegment(seg);
        if (check == QLatin1String("duration"))
            QCOMPARE(part<QLineEdit>(*w, "edDuration")->text(),
                     typed == QLatin1String("99:99") ? QStringLiteral("100:39") : typed);
    }

    // Each row is a full set of panel texts and the segment an append has to make of them. Columns
    // beginning with "want" hold stored units, for example 01:02 as 3720 seconds and a flow of
    // 2,25 as 225.
    void newSegmentTakesThePanel_data()
    {
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("analogue");
        QTest::addColumn<QString>("constant");
        QTest::addColumn<int>("pumpMode");
        QTest::addColumn<QString>("pump");
        QTest::addColumn<int>("textId");
        QTest::addColumn<int>("wantDuration");
        QTest::addColumn<double>("wantTemperature");
        QTest::addColumn<int>("wantAnalogue");
        QTest::addColumn<int>("wantConstant");
        QTest::addColumn<int>("wantPump");  // -1 absent

        QTest::newRow("all accepted") << "01:02" << "40,5" << "250" << "30" << 3 << "2,25" << 0 << 3720 << 40.5
                                      << 250 << 30 << 225;
        QTest::newRow("temperature rounded") << "00:03" << "100,004" << "unchanged" << "1" << 2 << "1,5" << 0 << 180
                                             << 100.0 << -1 << 1 << 1500;
        // Values out of range do not stop the reading. Temperature, analogue output and constant
        // each fall back to their starting values 20, -1 and 1, and the three faults together
        // raise just one message.
        QTest::newRow("out of range keeps start values") << "00:03" << "655,356" << "1001" << "0" << 1 << "1,5"
                                                         << 270 << 180 << 20.0 << -1 << 1 << -1;
        QTest::newRow("constant too long") << "00:10" << "30" << "0" << "194401" << 0 << "" << 270 << 600 << 30.0
                                           << 0 << 1 << -1;
        QTest::newRow("constant at the top") << "00:10" << "30" << "0" << "194400" << 0 << "" << 0 << 600 << 30.0
                                             << 0 << 194400 << -1;
        QTest::newRow("constant of 99999 h") << "00:10" << "30" << "0" << "359996400" << 0 << "" << 270 << 600
                                             << 30.0 << 0 << 1 << -1;
        // A text that does not read ends the reading at that field. The duration is read first, so
        // the valid temperature, analogue value, constant and pump setpoint after it are ignored
        // and the starting values stand.
        QTest::newRow("duration no number ends the reading") << "xx:10" << "30" << "500" << "30" << 1 << "1200"
                                                             << 124 << 180 << 20.0 << -1 << 1 << -1;
        // The duration before the faulty temperature is kept, 600 seconds for 00:10, while the
        // valid analogue value of 500 after it is no longer read.
        QTest::newRow("temperature with point") << "00:10" << "20.5" << "500" << "30" << 0 << "" << 124 << 600
                                                << 20.0 << -1 << 1 << -1;
    }

    void newSegmentTakesThePanel()
    {
        QFETCH(QString, duration);
        QFETCH(QString, temperature);
        QFETCH(QString, analogue);
        QFETCH(QString, constant);
        QFETCH(int, pumpMode);
        QFETCH(QString, pump);
        QFETCH(int, textId);
        QFETCH(int, wantDuration);
        QFETCH(double, wantTemperature);
        QFETCH(int, wantAnalogue);
        QFETCH(int, wantConstant);
        QFETCH(int, wantPump);

        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        // Switches the analogue output on first, so that the panel's analogue value counts for the
        // new segment. Setting the index in code does not send the signal Qt gives for a user's
        // choice, so the handler is called directly.
        w->editorPage().cmbStirrer()->setCurrentIndex(1);
        w->editorPage().cmbStirrerSelect();
        // The fields are filled with setText and not through typeInto, as the texts are meant to
        // be the panel's content at the moment of the append, not an edit of the selected first
        // segment.
        part<QLineEdit>(*w, "edDuration")->setText(duration);
        part<QLineEdit>(*w, "edTemperature")->setText(temperature);
        part<QLineEdit>(*w, "edStirrer")->setText(analogue);
        part<QComboBox>(*w, "cmbFunction")->setCurrentIndex(1);
        part<QLineEdit>(*w, "edConstant")->setText(constant);
        part<QComboBox>(*w, "cmbPumpControl")->setCurrentIndex(pumpMode);
        part<QLineEdit>(*w, "edPumpSetpoint")->setText(pump);
        w->editorPage().actSegAddExecute();
        QCOMPARE(p.prompts.messages(), textId ? QStringList{p.text(textId)} : QStringList());
        QTreeWidgetItem* added = root(w, 0)->child(1);
        // The segment is added and selected in every row, with or without a message. Here the
        // append differs from the apply, which stores nothing after a fault.
        QCOMPARE(w->editorPage().treeTProgram()->currentItem(), added);
        const SegmentParameters b = w->editorPage().programmer()->getSegmentParameters(added);
        QCOMPARE(b.duration, wantDuration);
        // The plain comparison is enough here because none of the expected temperatures is zero.
        if (!qFuzzyCompare(b.endTemperature, wantTemperature))
            QFAIL(qPrintable(QStringLiteral("stored %1, expected %2").arg(b.endTemperature).arg(wantTemperature)));
        QCOMPARE(b.analogueOut, wantAnalogue);
        QCOMPARE(b.timeConstant, wantConstant);
        QCOMPARE(b.pumpSetpoint.value_or(-1), wantPump);
        verifyInStep(w);
    }

    // Which segment fields open follows the segment shown, not the one shown before.
    void fieldsFollowTheShownSegment()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        w->editorPage().actSegAddExecute();
        QTreeWidgetItem* a = root(w, 0)->child(0);
        QTreeWidgetItem* b = root(w, 0)->child(1);
        w->editorPage().treeTProgram()->setCurrentItem(a);
        // Function 1 opens the constant field and pump mode 1 the setpoint field. Only the first
        // segment gets them; the second keeps its starting values, where both fields are closed.
        choose(w, part<QComboBox>(*w, "cmbFunction"), 1);
        typeInto(w, part<QLineEdit>(*w, "edConstant"), QStringLiteral("90"));
        choose(w, part<QComboBox>(*w, "cmbPumpControl"), 1);
        typeInto(w, part<QLineEdit>(*w, "edPumpSetpoint"), QStringLiteral("1500"));
        // Applied before moving on; otherwise the change of selection would ask about the pending
        // edits.
        QVERIFY(w->editorPage().btnApplyValuesClick());
        w->editorPage().treeTProgram()->setCurrentItem(b);
        QVERIFY(!part<QLineEdit>(*w, "edConstant")->isEnabled());
        QVERIFY(!part<QLineEdit>(*w, "edPumpSetpoint")->isEnabled());
        // Going back has to open both fields again from the stored values, together with the text
        // and the unit of pump mode 1.
        w->editorPage().treeTProgram()->setCurrentItem(a);
        QVERIFY(part<QLineEdit>(*w, "edConstant")->isEnabled());
        QVERIFY(part<QLineEdit>(*w, "edPumpSetpoint")->isEnabled());
        QCOMPARE(part<QLineEdit>(*w, "edConstant")->text(), QStringLiteral("90"));
        QCOMPARE(part<QLabel>(*w, "pnlPumpSetpointUnit")->text(), QStringLiteral("U/min"));
    }

    // The apply with the program node selected follows the same rule as for a segment: one
    // unreadable field holds back the others as well.
    void programApplyRefusesATypoInTheCycles()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        w->editorPage().treeTProgram()->setCurrentItem(root(w, 0));
        QVERIFY(!part<QLineEdit>(*w, "edTemperature")->isEnabled());
        typeInto(w, part<QLineEdit>(*w, "edIterations"), QStringLiteral("5"));
        choose(w, part<QComboBox>(*w, "cmbEndofProgram"), 1);
        typeInto(w, part<QLineEdit>(*w, "edProgramName"), QStringLiteral("Ramp"));
        QVERIFY(w->editorPage().btnApplyValuesClick());
        QCOMPARE(w->editorPage().programmer()->getCycles(0), 5);
        QVERIFY(w->editorPage().programmer()->getEndAction(0));
        QCOMPARE(w->editorPage().programmer()->getProgramName(0), QStringLiteral("Ramp"));
        QCOMPARE(root(w, 0)->text(0), QStringLiteral("Ramp"));

        // "5o" would have become 0, an endless program.
        typeInto(w, part<QLineEdit>(*w, "edIterations"), QStringLiteral("5o"));
        // The end action is changed in the same apply as the faulty cycles. It is a valid choice,
        // so finding the old one still stored, and in the applied settings too, shows that nothing
        // was taken over.
        choose(w, part<QComboBox>(*w, "cmbEndofProgram"), 0);
        QVERIFY(!w->editorPage().btnApplyValuesClick());
        QCOMPARE(p.prompts.messages(), QStringList{p.text(124)});
        QCOMPARE(w->editorPage().programmer()->getCycles(0), 5);
        QVERIFY(w->editorPage().programmer()->getEndAction(0));
        QCOMPARE(part<QLineEdit>(*w, "edIterations")->text(), QStringLiteral("5o"));
        QVERIFY(w->editorPage().appliedProgramSettings(0).endActionContinue);
    }

    // Moving away from unapplied edits asks; Yes applies them and keeps the selection, No drops them.
    void leavingPendingEditsAsks()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        w->editorPage().actSegAddExecute();
        QTreeWidgetItem* first = root(w, 0)->child(0);
        QTreeWidgetItem* second = root(w, 0)->child(1);
        w->editorPage().treeTProgram()->setCurrentItem(first);

        typeInto(w, part<QLineEdit>(*w, "edTemperature"), QStringLiteral("45,5"));
        // The question comes up inside setCurrentItem, so the answer has to be waiting before the
        // call.
        p.prompts.yesNoAnswers.push_back(true);
        w->editorPage().treeTProgram()->setCurrentItem(second);
        QCOMPARE(p.prompts.asked.back().text, p.text(269));
        // Yes stores 45.5 in the first segment but does not carry out the move. The selection is
        // back on the first segment, and the user has to move again.
        QCOMPARE(w->editorPage().treeTProgram()->currentItem(), first);
        QCOMPARE(w->editorPage().programmer()->getSegmentEndTemperature(first), 45.5);
        QVERIFY(!w->editorPage().valuesModified());
        // A second move goes without a question.
        p.prompts.clear();
        w->editorPage().treeTProgram()->setCurrentItem(second);
        QCOMPARE(w->editorPage().treeTProgram()->currentItem(), second);
        QVERIFY(p.prompts.asked.empty());

        typeInto(w, part<QLineEdit>(*w, "edTemperature"), QStringLiteral("60"));
        p.prompts.yesNoAnswers.push_back(false);
        w->editorPage().treeTProgram()->setCurrentItem(first);
        QCOMPARE(w->editorPage().treeTProgram()->currentItem(), first);
        // After the No the second segment still has its starting temperature of 20, and the move
        // goes through. The panel then shows the value of the first segment, not the dropped 60.
        QCOMPARE(w->editorPage().programmer()->getSegmentEndTemperature(second), 20.0);
        QCOMPARE(part<QLineEdit>(*w, "edTemperature")->text(), QStringLiteral("45,5"));
    }

    // Save with the program node selected and its own fields edited asks as a segment's pending edits
    // do: Yes applies them and saves them, No drops them and saves what was applied; a refused apply
    // saves nothing. Through the page's save action and the main window's File > Save alike.
    void saveOfAProgramWithPendingEditsAsks_data()
    {
        QTest::addColumn<bool>("fileMenu");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("saved");  // the cycles in the file; empty: nothing saved
        QTest::addColumn<QString>("shown");  // the cycles field afterwards
        // Two ways to save times three outcomes make six rows with the same expectations for both
        // ways, so the menu and the action cannot drift apart.
        for (const bool fileMenu : {false, true}) {
            const QByteArray way = fileMenu ? "File > Save, " : "save action, ";
            QTest::newRow(way + "Yes") << fileMenu << "7" << true << "7" << "7";
            QTest::newRow(way + "No") << fileMenu << "7" << false << "3" << "3";
            QTest::newRow(way + "Yes, refused") << fileMenu << "7x" << true << "" << "7x";
        }
    }

    void saveOfAProgramWithPendingEditsAsks()
    {
        QFETCH(bool, fileMenu);
        QFETCH(QString, typed);
        QFETCH(bool, yes);
        QFETCH(QString, saved);
        QFETCH(QString, shown);
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        w->editorPage().treeTProgram()->setCurrentItem(root(w, 0));
        typeInto(w, part<QLineEdit>(*w, "edIterations"), QStringLiteral("3"));
        // Applies 3 cycles first, which gives the No rows a stored value to fall back on that
        // differs from the 7 typed next.
        QVERIFY(w->editorPage().btnApplyValuesClick());
        typeInto(w, part<QLineEdit>(*w, "edIterations"), typed);
        QVERIFY(w->editorPage().valuesModified());

        // Lower case: the save lower-cases the name.
        const QString file = temp.filePath(QStringLiteral("pending-%1-%2-%3.xml")
                                               .arg(fileMenu ? "menu" : "action", yes ? "yes" : "no", typed));
        p.prompts.clear();
        p.prompts.yesNoAnswers.push_back(yes);
        p.prompts.fileAnswers.push_back({file});
        if (fileMenu)
            p.main->actFileSaveExecute();
        else
            w->editorPage().actProgSaveExecute();

        QVERIFY(!p.prompts.asked.empty());
        QCOMPARE(p.prompts.asked[0].kind, QStringLiteral("askYesNo"));
        QCOMPARE(p.prompts.asked[0].text, p.text(269));
        QCOMPARE(w->editorPage().treeTProgram()->currentItem(), root(w, 0));
        // What the field shows depends on the answer: 7 after Yes, the stored 3 after No, and the
        // faulty 7x left standing for correction after a refused apply.
        QCOMPARE(part<QLineEdit>(*w, "edIterations")->text(), shown);
        if (saved.isEmpty()) {
            // The refused apply ends the save. The file name queued above is left unused, and the
            // loop shows that no save dialog was opened.
            QCOMPARE(p.prompts.messages(), QStringList{p.text(124)});
            QVERIFY(w->editorPage().valuesModified());
            QVERIFY(!QFile::exists(file));
            for (const auto& a : p.prompts.asked)
                QVERIFY(a.kind != QLatin1String("save"));
            return;
        }
        QCOMPARE(p.prompts.messages(), QStringList());
        // Exactly the question and the file dialog, in that order. A third entry would mean that
        // the edits were asked about twice or the target was questioned.
        QCOMPARE(p.prompts.asked.size(), size_t(2));
        QCOMPARE(p.prompts.asked[1].kind, QStringLiteral("save"));
        QVERIFY(!w->editorPage().valuesModified());
        QVERIFY(!w->editorPage().btnApplyValues()->isEnabled());
        QCOMPARE(w->editorPage().programmer()->getCycles(0), saved.toInt());
        QVERIFY(w->editorPage().programmer()->isProgramSaved(0));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray xml = f.readAll();
        // Looks at the file itself and not only at the store, since a file written before the
        // edits were settled would hold the wrong cycles. The size is the text's length plus one,
        // so 2 for a single digit.
        QVERIFY2(xml.contains("<ProgramCycles size=\"2\" sn=\"u\">" + saved.toLatin1() + "</ProgramCycles>"),
                 xml.constData());
    }

    // Switching the analogue output off would discard the values set in the segments, so the
    // editor asks first. The test answers No and then Yes to the same switch.
    void unaffectedOutputsClearEverySegmentAfterYes()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        w->editorPage().treeTProgram()->setCurrentItem(root(w, 0));
        w->editorPage().cmbStirrer()->setCurrentIndex(1);
        w->editorPage().cmbStirrerSelect();
        QVERIFY(w->editorPage().programmer()->isAnalogueOutUsed(0));
        // The append selects the new segment. Its analogue field is open only because the output
        // was switched on before.
        w->editorPage().actSegAddExecute();
        QVERIFY(part<QLineEdit>(*w, "edStirrer")->isEnabled());
        typeInto(w, part<QLineEdit>(*w, "edStirrer"), QStringLiteral("500"));
        QVERIFY(w->editorPage().btnApplyValuesClick());
        QCOMPARE(w->editorPage().programmer()->getSegmentAnalogueOut(root(w, 0)->child(1)), 500);

        w->editorPage().cmbStirrer()->setCurrentIndex(0);
        p.prompts.yesNoAnswers.push_back(false);
        w->editorPage().cmbStirrerSelect();
        // After the No the list has to go back to its earlier entry by itself; otherwise it would
        // show the output as off while the segment still holds 500.
        QCOMPARE(w->editorPage().cmbStirrer()->currentIndex(), 1);
        QCOMPARE(w->editorPage().programmer()->getSegmentAnalogueOut(root(w, 0)->child(1)), 500);

        w->editorPage().cmbStirrer()->setCurrentIndex(0);
        p.prompts.yesNoAnswers.push_back(true);
        w->editorPage().cmbStirrerSelect();
        // The Yes resets the segment from 500 to -1 although the program was not applied again,
        // and the panel follows at once with the word for "unchanged" in a closed field.
        QCOMPARE(w->editorPage().programmer()->getSegmentAnalogueOut(root(w, 0)->child(1)), -1);
        QVERIFY(!w->editorPage().programmer()->isAnalogueOutUsed(0));
        QCOMPARE(part<QLineEdit>(*w, "edStirrer")->text(), p.text(367));
        QVERIFY(!part<QLineEdit>(*w, "edStirrer")->isEnabled());
    }

    // German -> English -> German: every list keeps its entry, every typed text stays, and the
    // analogue field's "unchanged" follows the language.
    void languageSwitchKeepsThePanel()
    {
        Program p;
        TmdiSubWindow* w = openEditor(p);
        w->editorPage().actProgCreateExecute();
        // Starts from German whatever the language was before, so the first pass of the loop is a
        // real change of language.
        p.main->mnuGermanClick();
        QCOMPARE(part<QComboBox>(*w, "cmbPoko2")->currentText(), CLanguage::getTextForLanguage(CLanguage::German, 367));
        QCOMPARE(part<QLineEdit>(*w, "edStirrer")->text(), CLanguage::getTextForLanguage(CLanguage::German, 367));
        typeInto(w, part<QLineEdit>(*w, "edIterations"), QStringLiteral("5"));
        typeInto(w, part<QLineEdit>(*w, "edTemperature"), QStringLiteral("33,3"));
        // Each list with the entry to choose. The entries are not the first ones, so a list that
        // is refilled in the new language and falls back to its start is noticed.
        const std::vector<std::pair<QComboBox*, int>> lists{{part<QComboBox>(*w, "cmbEndofProgram"), 1},
                                                            {part<QComboBox>(*w, "cmbPoko2"), 1},
                                                            {part<QComboBox>(*w, "cmbTemperatureControl"), 1},
                                                            {part<QComboBox>(*w, "cmbExecution"), 2},
                                                            {part<QComboBox>(*w, "cmbFunction"), 1},
                                                            {part<QComboBox>(*w, "cmbPumpControl"), 4}};
        for (const auto& [box, index] : lists)
            choose(w, box, index);
        // Goes to English, back to German and to English again. The edits stay unapplied
        // throughout, so what is checked has to survive in the panel alone and cannot be fetched
        // back from the store.
        for (int lang : {CLanguage::English, CLanguage::German, CLanguage::English}) {
            if (lang == CLanguage::German)
                p.main->mnuGermanClick();
            else
                p.main->mnuEnglishClick();
            for (const auto& [box, index] : lists)
                QCOMPARE(box->currentIndex(), index);
            // The index alone could be right with the old words still in the list, so the text of
            // entry 2 is compared with the table of the current language.
            QCOMPARE(part<QComboBox>(*w, "cmbExecution")->currentText(), CLanguage::getTextForLanguage(lang, 438));
            QCOMPARE(part<QLineEdit>(*w, "edIterations")->text(), QStringLiteral("5"));
            QCOMPARE(part<QLineEdit>(*w, "edTemperature")->text(), QStringLiteral("33,3"));
            QCOMPARE(part<QLineEdit>(*w, "edStirrer")->text(), CLanguage::getTextForLanguage(lang, 367));
            QCOMPARE(part<QLabel>(*w, "pnlPumpSetpointUnit")->text(), QStringLiteral("l/min"));
            QCOMPARE(w->findChild<QGroupBox*>(QStringLiteral("grpSegment"))->title(),
                     CLanguage::getTextForLanguage(lang, 212));
            QCOMPARE(w->findChild<QLabel*>(QStringLiteral("txtPumpSetpoint"))->text(),
                     CLanguage::getTextForLanguage(lang, 523));
        }
        // The apply after the switches stores what the user set.
        QVERIFY(w->editorPage().btnApplyValuesClick());
        const SegmentParameters s = w->editorPage().programmer()->getSegmentParameters(root(w, 0)->child(0));
        QCOMPARE(s.endTemperature, 33.3);
        QCOMPARE(s.type, 2);
        // The analogue field now holds a word put there by the language switch. Storing -1 shows
        // that the apply reads it as "unchanged" in the new language, where the old word would
        // have been refused.
        QCOMPARE(s.analogueOut, -1);
        QCOMPARE(w->editorPage().programmer()->getCycles(0), 5);
    }

private:
    // Shared by all rows and tests of this class and removed with the test object.
    QTemporaryDir temp;
};

// Creates the main function that runs the test slots. The class is declared in this source file,
// so its generated moc code has to be included below for the slots to be found.
QTEST_MAIN(TestProgramEditorPanel)
#include "tst_program_editor_panel.moc"
