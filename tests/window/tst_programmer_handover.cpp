// The programmer window and the main window without a device: a start refused on an unidentified
// device, the single-ramp command's checks and preset, the calendar start's hand-over per slot, the
// record rate a run keeps.

#include "IdentifiedDevice.h"
#include "ProgrammerTestSupport.h"
#include "RecordingSession.h"
#include "WindowTestSupport.h"

#include "ProgramRunControl.h"
#include "classDateTimeStart.h"
#include "classSingleRamp.h"

#include "Clock.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace windowtest;
using namespace programmertest;

// Each test builds its own Program and takes its window by slot number. The _data slots feed their
// rows to the slot of the same name, so a body with four rows runs four times, with cleanup()
// after each run.
class ProgrammerHandOver : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Program> program;
    // Not owned: it points to a window of the program, so cleanup() clears it before the program
    // goes.
    TmdiSubWindow* w = nullptr;
    // A run's program apart from the window's tree, and the device it runs against; both outlive
    // the program's windows.
    std::unique_ptr<QTreeWidget> runTree;
    // The same widget as runTree, as a plain pointer for the device host. It is a member, not a
    // local, so it lasts as long as the host built with it, and it is set again before each new
    // host is made.
    QTreeWidget* runTreeRef = nullptr;
    std::unique_ptr<IdentifiedDeviceHost> device;

    // Expected messages are given by text number and looked up in English, so the comparisons hold
    // only while the program under test shows its English texts.
    QString text(int id) const { return CLanguage::getTextForLanguage(CLanguage::English, id); }

private slots:
    // QTest calls this after each test and each data row, also when a check failed and left the
    // body early. The program must go first, because its windows may still use the device and the
    // tree. Left to the members' own destruction, the order would be the reverse of their
    // declaration: device and tree before the program.
    void cleanup()
    {
        w = nullptr;
        program.reset();
        device.reset();
        runTree.reset();
    }

    void start_without_device_is_refused();
    void ramp_command_checks_data();
    void ramp_command_checks();
    void ramp_preset_data();
    void ramp_preset();
    void calendar_hand_over();
    void rate_choice_during_run_data();
    void rate_choice_during_run();
};

void ProgrammerHandOver::start_without_device_is_refused()
{
    program = std::make_unique<Program>();
    openKind(*program->main, WindowKind::programmer);
    w = channelWindow(1);
    QVERIFY(w && w->channelRecording().programRun());
    addProgram(w, QStringLiteral("NoDev"), {{"S", 21.0, 30, false}}, 1, true);
    w->programmerPage().startProgram();
    QCOMPARE(program->prompts.messages(), QStringList{text(542)});
    // The refusal must come before a run is created, not only show a message.
    QVERIFY(!w->channelRecording().programRun()->runExists());
    // Nothing of the attempt stays behind: a later start says the same, never "already started".
    program->prompts.clear();
    // The list was emptied just before, so exactly one message here belongs to the second attempt
    // alone.
    w->programmerPage().startProgram();
    QCOMPARE(program->prompts.messages(), QStringList{text(542)});
}

void ProgrammerHandOver::ramp_command_checks_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("calendar");
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<bool>("held");
    QTest::addColumn<int>("message");   // 0: none
    QTest::addColumn<bool>("opens");
    QTest::newRow("running") << true << false << QByteArray("I") << false << 392 << false;
    QTest::newRow("calendar") << false << true << QByteArray("I") << false << 396 << false;
    QTest::newRow("control off") << false << false << QByteArray("O") << false << 399 << false;
    QTest::newRow("circulation") << false << false << QByteArray("C") << false << 399 << false;
    // "running" is false although the body does start a run here: a held run counts as held and
    // not as running. The command then does nothing visible, neither a message nor a dialog.
    QTest::newRow("held") << false << false << QByteArray("E") << true << 0 << false;
    QTest::newRow("internal") << false << false << QByteArray("I") << false << 0 << true;
    QTest::newRow("process") << false << false << QByteArray("E") << false << 0 << true;
}

// Brings the window into the row's state, proves that state, then clicks the ramp command and
// compares what was shown. The dialog is always cancelled, so only the checks in front of it are
// tested.
void ProgrammerHandOver::ramp_command_checks()
{
    QFETCH(bool, running);
    QFETCH(bool, calendar);
    QFETCH(QByteArray, control);
    QFETCH(bool, held);
    QFETCH(int, message);
    QFETCH(bool, opens);
    program = std::make_unique<Program>();
    openKind(*program->main, WindowKind::programmer);
    w = channelWindow(1);
    QVERIFY(w);
    // Set directly on the recording, so the rows without a run need no device for their control
    // state.
    w->recording().setDeviceControlState(control);
    if (running || held) {
        // Started (and held) on a device that answered, as the tool bar's commands would.
        runTree = std::make_unique<QTreeWidget>();
        runTreeRef = runTree.get();
        device = std::make_unique<IdentifiedDeviceHost>(runTreeRef);
        ProgramRunControl& run = runAgainst(w, *device);
        selectOneSegmentProgram(*w->channelRecording().programs().store(), *runTree);
        QVERIFY(run.startProgram());
        if (held) {
            // Queued before the call, because holding asks its yes/no question while the call is
            // still running.
            program->prompts.yesNoAnswers.push_back(true);
            run.holdOrContinueSegment();
        }
    }
    // The start time lies well ahead of the clock, so the schedule stays armed and does not fall
    // due during the checks.
    if (calendar)
        w->applyCalendarStart(true, platform::clockNow() + 3600.0, "P.xml", true);
    // These three checks cover the setup, so a row cannot pass merely because its run, hold or
    // schedule never came about.
    QCOMPARE(w->isProgramRunning(), running);
    QCOMPARE(w->isSegmentHeld(), held);
    QCOMPARE(w->isCalendarStartArmed(), calendar);
    // Starting and holding may have left prompts of their own; only those of the ramp command are
    // to be counted.
    program->prompts.clear();
    bool opened = false;
    // Runs in place of the user when the dialog is shown. The cast relies on the ramp dialog being
    // the only one this command opens.
    program->prompts.dialogAnswers.push_back([&](QDialog& d) {
        opened = true;
        auto& r = static_cast<TfrmSingleRamp&>(d);
        r.btnCancel->click();
        return r.result();
    });
    program->main->cmdRampClick();
    QCOMPARE(opened, opens);
    QCOMPARE(program->prompts.messages(), message ? QStringList{text(message)} : QStringList{});
    if (message)
        QCOMPARE(program->prompts.asked.back().caption, text(130));
    // The dialog must carry the slot of the window it was opened for, here 1.
    if (opens)
        QCOMPARE(program->main->findChild<TfrmSingleRamp*>()->channel, 1);
    QCOMPARE(w->editorPage().treeTProgram()->topLevelItemCount(), 0);  // a cancelled dialog changes nothing
    // In the rows where no dialog opens the handler is left unused. It refers to the local
    // "opened", so it is dropped before that local ends.
    program->prompts.dialogAnswers.clear();
}

void ProgrammerHandOver::ramp_preset_data()
{
    QTest::addColumn<std::optional<double>>("value");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("23.7") << std::optional<double>(23.7) << "23" << "33";
    QTest::newRow("-5.5") << std::optional<double>(-5.5) << "-5" << "4";
    // Without a value the preset is the same as for a value of zero.
    QTest::newRow("none") << std::optional<double>() << "0" << "10";
    QTest::newRow("whole") << std::optional<double>(40.0) << "40" << "50";
}

// The preset is a static function, so a bare dialog is enough and no Program is built; cleanup()
// then resets empty pointers, which does no harm.
void ProgrammerHandOver::ramp_preset()
{
    QFETCH(std::optional<double>, value);
    QFETCH(QString, start);
    QFETCH(QString, end);
    TfrmSingleRamp dialog;
    TfrmMainWindow::presetSingleRamp(dialog, value);
    QCOMPARE(dialog.edStartTemperature->text(), start);
    QCOMPARE(dialog.edSingleTemperature->text(), end);
}

// Follows one schedule through the picker: the window kinds it is given, the values a programmer
// window takes from its row, and the state after the schedule is cleared. The picker's arrays are
// indexed by slot number, starting at 1.
void ProgrammerHandOver::calendar_hand_over()
{
    program = std::make_unique<Program>();
    openKind(*program->main, WindowKind::dataRecord);      // slot 1
    openKind(*program->main, WindowKind::programmer);      // slot 2
    TmdiSubWindow* pw = channelWindow(2);
    QVERIFY(pw);
    // The picker already exists before the command shows it, so the same object can be filled in
    // by hand further down.
    TfrmDateTimePicker& picker = *program->main->findChild<TfrmDateTimePicker*>();
    std::vector<int> kinds;
    program->prompts.dialogAnswers.push_back([&](QDialog& d) {
        auto& p = static_cast<TfrmDateTimePicker&>(d);
        for (int n = 1; n <= 10; ++n)
            kinds.push_back(p.windowKind[std::size_t(n)]);
        p.reject();
        return int(QDialog::Rejected);
    });
    program->main->cmdAutomaticStartClick();
    // Slot 1 holds the data record window (0), slot 2 the programmer (2), and the eight slots
    // without a window read 5.
    QCOMPARE(kinds, (std::vector<int>{0, 2, 5, 5, 5, 5, 5, 5, 5, 5}));

    // Armed: the window holds the schedule and its program controls are off.
    picker.rowChecked[2] = true;
    picker.programFile[2] = QStringLiteral("Prog.xml");
    picker.startTime[2] = platform::clockNow() + 1.0;
    // False on purpose: a cleared schedule has this flag true, as checked below, so only a value
    // really taken from the picker passes.
    picker.continueRecording[2] = false;
    program->main->applyCalendarStart(2);
    QVERIFY(pw->isCalendarStartArmed());
    // A reference, so the checks after clearing read the current schedule and not a copy of the
    // armed one.
    const ProgramSession& programs = pw->channelRecording().programs();
    QCOMPARE(programs.calendarStart().file, QByteArray("Prog.xml"));
    QCOMPARE(programs.calendarStart().time, picker.startTime[2]);
    QVERIFY(!programs.calendarStart().recording);
    for (QAction* a : {pw->editorPage().actProgDelete(), pw->editorPage().actProgLoad(),
                       pw->programmerPage().actProgStartStop(), pw->programmerPage().actSegPause(),
                       pw->programmerPage().actSegCancel()})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    // The tool bar button is read only after slot 2 is shown and the controls are updated, so that
    // it reflects the armed window.
    program->main->showChannel(2);
    program->main->updateControls();
    QVERIFY(!part<QToolButton>(*program->main, "cmdTPStartStop")->isEnabled());

    // Cleared with an empty tree: delete stays off, load and start come back.
    program->main->clearCalendarStart(2);
    QVERIFY(!pw->isCalendarStartArmed());
    QCOMPARE(programs.calendarStart().file, QByteArray("none"));
    QVERIFY(programs.calendarStart().recording);
    QVERIFY(!pw->editorPage().actProgDelete()->isEnabled());
    QVERIFY(pw->editorPage().actProgLoad()->isEnabled());
    QVERIFY(pw->programmerPage().actProgStartStop()->isEnabled());
    // Slots without a window are ignored.
    program->main->applyCalendarStart(7);
    program->main->clearCalendarStart(7);
}

void ProgrammerHandOver::rate_choice_during_run_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("requested");
    QTest::newRow("a run exists") << true << "3" << 3;
    // 5 is the entry after 3 in the rate list, so one key press leads there when nothing refuses
    // it.
    QTest::newRow("no run") << false << "5" << 5;
}

// A run's ramps count ticks of the rate it started with: another rate chosen on the connection tab
// is refused and told, and the list shows the rate the recording uses again, asking nothing more.
void ProgrammerHandOver::rate_choice_during_run()
{
    QFETCH(bool, running);
    QFETCH(QString, shown);
    QFETCH(int, requested);
    program = std::make_unique<Program>();
    openKind(*program->main, WindowKind::programmer);
    w = channelWindow(1);
    QVERIFY(w);
    const ChannelRecording& recording = w->channelRecording();
    // Both rows build on this starting rate; with another one the expected next entry would be
    // wrong.
    QCOMPARE(recording.recordRate(), 3);
    if (running) {
        runTree = std::make_unique<QTreeWidget>();
        runTreeRef = runTree.get();
        device = std::make_unique<IdentifiedDeviceHost>(runTreeRef);
        ProgramRunControl& run = runAgainst(w, *device);
        selectOneSegmentProgram(*w->channelRecording().programs().store(), *runTree);
        QVERIFY(run.startProgram());
        QVERIFY(run.runExists());
    }
    program->prompts.clear();
    QComboBox* rates = connectionTab(w).recordRateList;
    QCOMPARE(rates->currentText(), QStringLiteral("3"));
    // Counts the list's changes. In the refused case the way back to 3 must not signal again, so
    // the count stays at 1 in both rows.
    QSignalSpy changes(rates, &QComboBox::currentIndexChanged);
    // The next rate of the list, as the arrow key chooses it.
    QTest::keyClick(rates, Qt::Key_Down);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(rates->currentText(), shown);
    // The requested rate and the rate in use are separate: without a run the request becomes 5
    // while the recording still uses 3.
    QCOMPARE(recording.requestedRecordRate(), requested);
    QCOMPARE(recording.recordRate(), 3);
    QCOMPARE(program->prompts.messages(), running ? QStringList{text(392)} : QStringList{});
    if (running)
        QCOMPARE(program->prompts.asked.back().caption, text(130));
}

QTEST_MAIN(ProgrammerHandOver)
#include "tst_programmer_handover.moc"
