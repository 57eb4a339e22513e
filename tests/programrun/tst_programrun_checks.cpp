// Start refusals, guards while a run exists, stop and hold questions, the limits request, reports
// given once per run, and the pump setpoint of an editor text.
#include "RunFixture.h"

#include <QtTest>

// Checks when a program run may start, change, pause or end, and what it reports meanwhile. Each
// test builds its own RunFixture, fills the store, starts the run and moves it on with ticks(),
// which steps the run and then advances the clock by the record rate, 3 s here. Outcomes are read
// from the test host's frames, notices and protocol and from the scripted prompter, whose answers
// must be queued before the call that asks. Ending takes more than one tick: a run passes through
// Closing before it is Idle, so several tests count ticks exactly.
class ProgramRunChecks : public QObject {
    Q_OBJECT

private slots:
    void start_refusals_data();
    void start_refusals();
    void unidentified_device_leaves_no_trace();
    void start_selects_the_program_of_a_segment();
    void end_action_has_one_source();
    void changes_refused_while_a_run_exists();
    void load_offered_after_a_normal_end();
    void stop_asks_unless_forced();
    void stop_once_per_run();
    void hold_after_the_run_ended_does_nothing();
    void next_segment_on_the_last_segment_ends_the_run();
    void limits_request_stays_pending_until_queued();
    void limit_warning_reported_once();
    void transmission_errors_reported_once();
    void every_limit_excursion_is_reported();
    void every_transmission_fault_is_reported();
    void tick_is_not_reentered();
    void link_fault_pauses_a_running_program();
    void acquisition_start_records_once();
    void pump_capabilities_accumulate();
    void pump_setpoint_from_text_data();
    void pump_setpoint_from_text();
    void remaining_time_text();
};

void ProgramRunChecks::start_refusals_data()
{
    QTest::addColumn<int>("caseNo");
    QTest::addColumn<QString>("message");
    CLanguage* l = CLanguage::getInstance();
    // The rows fetch their texts before a RunFixture exists, so the language its constructor would
    // set has to be set here too.
    l->setLanguage(CLanguage::English);
    QTest::newRow("empty tree") << 0 << l->getText(274);
    QTest::newRow("no segments") << 1 << l->getText(272);
    // Pump control does not change the answer for an empty program: the missing segments are
    // reported either way.
    QTest::newRow("no segments, pump control") << 2 << l->getText(272);
    // Two texts joined by a blank line form one message, so the prompter must have recorded a
    // single box.
    QTest::newRow("pump mode 4 without pressure") << 3 << l->getText(529) + QStringLiteral("\r\n\r\n") + l->getText(528);
    QTest::newRow("95 degrees switching off") << 4 << l->getText(534);
}

void ProgramRunChecks::start_refusals()
{
    QFETCH(int, caseNo);
    QFETCH(QString, message);
    RunFixture f;
    switch (caseNo) {
    // The case number picks the setup; a row added to the data function needs its own case here.
    case 0:
        f.host.treeHasNodes = false;
        break;
    case 1:
        f.addProgram({});
        break;
    case 2:
        f.addProgram({});
        f.run.setHasPumpControl();
        break;
    case 3: {
        SegmentParameters p = seg(9, 20.0);
        p.pumpMode = 4;
        p.pumpSetpoint = 100;
        f.addProgram({seg(9, 20.0), p});
        // The value 4 alone does not cover pump mode 4; with 7, pump_capabilities_accumulate finds
        // the same mode accepted. The faulty segment is the second one, so the check has to look
        // beyond the first.
        f.run.setPumpControlCapabilities(4);
        break;
    }
    case 4:
        // Needs all three: 95 degrees in some segment, an end action that switches off, and pump
        // control. end_action_has_one_source shows that the same temperature is accepted when the
        // control stays on.
        f.addProgram({seg(9, 20.0), seg(9, 95.0)}, 1, false);
        f.run.setHasPumpControl();
        break;
    }
    QVERIFY(!f.run.startProgram());
    QCOMPARE(f.prompter.messages(), QStringList{message});
    QVERIFY(!f.run.getRunProgramNode());
    QVERIFY(!f.run.runExists());
    // The actions must equal a default RunActions, so a refused start must not leave a button
    // enabled or disabled differently.
    QCOMPARE(f.run.actions(), RunActions{});
    // Further ticks show that no request was left pending by the refused start.
    f.ticks(2);
    QVERIFY(f.host.frames.isEmpty());
}

void ProgramRunChecks::unidentified_device_leaves_no_trace()
{
    RunFixture f;
    f.addProgram({seg(9, 20.0)});
    f.host.device.identified = false;
    QVERIFY(!f.run.startProgram());
    QCOMPARE(f.prompter.messages(), QStringList{CLanguage::getInstance()->getText(542)});
    QVERIFY(!f.run.getRunProgramNode());
    QVERIFY(f.host.protocol.isEmpty());
    f.host.device.identified = true;
    // Works only if the refusal above kept no program node; a node left behind would make this
    // look like a second start.
    QVERIFY(f.run.startProgram());  // no "already started"
    QCOMPARE(f.run.getRunProgramNode(), node(0));
}

void ProgramRunChecks::start_selects_the_program_of_a_segment()
{
    RunFixture f;
    f.addProgram({seg(9, 20.0), seg(0, 30.0)});
    // Node 2 is the second segment. The run takes the program it belongs to and still begins with
    // the first segment, node 1.
    f.host.selection = node(2);
    QVERIFY(f.run.startProgram());
    QCOMPARE(f.run.getRunProgramNode(), node(0));
    QCOMPARE(f.store.currentSegment, node(1));
    // 9 s at 3 s a tick are 3 ticks.
    QCOMPARE(f.store.remainingTicks(), 3);
    QCOMPARE(f.run.getRunStartTemperature(), 20.0);
    QCOMPARE(f.run.actions(), (RunActions{0, true, false, false, true, true, false}));
}

void ProgramRunChecks::end_action_has_one_source()
{
    // 95 °C is refused only when the stored end action switches off; the run then uses that same
    // stored end action for its final request.
    for (const bool keepOn : {false, true}) {
        RunFixture f;
        f.addProgram({seg(3, 95.0)}, 1, keepOn);
        f.run.setHasPumpControl();
        // With keepOn the 95 degrees are accepted, without it the start fails and the program has
        // to be changed first.
        QCOMPARE(f.run.startProgram(), keepOn);
        if (!keepOn) {
            f.store.setProgramSettings(0, 1, false, false, false);
            // 94.99 passes where 95.0 was refused, which pins the limit to within a hundredth of a
            // degree.
            f.store.setSegmentParameters(node(1), seg(3, 94.99));
            QVERIFY(f.run.startProgram());
        }
        QCOMPARE(f.run.getRunEndActionContinue(), keepOn);
        // The segment lasts a single tick, so six ticks are ample for the end and its final
        // request.
        f.ticks(6);
        // The frame with mode "O" is the switching-off request; it must be absent when the control
        // stays on.
        QCOMPARE(f.host.frames.contains(frameG("O")), !keepOn);
    }
}

void ProgramRunChecks::changes_refused_while_a_run_exists()
{
    RunFixture f;
    f.addProgram({seg(9, 20.0), seg(9, 30.0)});
    QVERIFY(f.run.mayChangePrograms());
    QVERIFY(f.run.startProgram());
    f.ticks(1);
    f.prompter.yesNoAnswers.push_back(true);
    f.run.holdOrContinueSegment();
    QCOMPARE(f.run.state(), ProgramRunControl::State::Held);
    // Forgets the hold question, so the message list below holds nothing but the three refusals.
    f.prompter.clear();
    QVERIFY(!f.run.mayChangePrograms());
    QVERIFY(!f.run.installSingleRamp({node(20), node(21), node(22)}, {}, false, false));
    QVERIFY(!f.run.startProgram());
    // The first two refusals share text 392; starting again has its own, 273.
    QCOMPARE(f.prompter.messages(),
             (QStringList{CLanguage::getInstance()->getText(392), CLanguage::getInstance()->getText(392),
                          CLanguage::getInstance()->getText(273)}));
    // The refused single ramp must not have touched slot 0.
    QCOMPARE(f.store.getProgramName(0), QStringLiteral("P"));
    // Still refused after the stop until the final reset.
    f.prompter.yesNoAnswers.push_back(true);
    QVERIFY(f.run.stopProgram());
    QVERIFY(!f.run.mayChangePrograms(false));
    // The first tick after the stop brings Closing, the second the final reset; changes are
    // allowed again only after that.
    f.ticks(1);
    QCOMPARE(f.run.state(), ProgramRunControl::State::Closing);
    QVERIFY(!f.run.mayChangePrograms(false));
    f.ticks(1);
    QVERIFY(f.run.mayChangePrograms(false));
}

// Between a normal end and the final reset a new program may be loaded; after a stop it may not.
void ProgramRunChecks::load_offered_after_a_normal_end()
{
    {
        RunFixture f;
        f.addProgram({seg(6, 20.0), seg(3, 30.0)});
        QVERIFY(f.run.startProgram());
        QVERIFY(!f.run.actions().progLoad);
        QVERIFY(!f.run.mayLoadProgram(false));
        // Limits the loop, so a run that never ends fails at the state check below instead of
        // hanging the test.
        int guard = 0;
        while (f.run.state() == ProgramRunControl::State::Running && ++guard < 20)
            f.ticks(1);
        // The tick that ends the program sends its final request; the next one resets the run.
        QCOMPARE(f.run.state(), ProgramRunControl::State::Closing);
        // The program was added without continueAfter, so its final request switches off.
        QCOMPARE(f.host.frames.last(), frameG("O"));
        QVERIFY(f.run.actions().progLoad);
        QVERIFY(!f.run.actions().progDelete);
        QVERIFY(f.run.mayLoadProgram(false));
        QVERIFY(!f.run.mayChangePrograms(false));  // delete and the single ramp wait for the reset

        // The window replaces the program: the run lets go of its nodes first.
        const int framesBefore = f.host.frames.size();
        // Has to come before freeProgram: afterwards the run would still hold a node that the
        // store has given up.
        QVERIFY(f.run.releaseEndedProgram());
        QVERIFY(!f.run.getRunProgramNode());
        f.store.freeProgram(0);
        f.store.removeSlot(0);
        // New node numbers in the same slot: a run that still used its old node would not match
        // the program now stored there.
        f.store.addProgram(0, node(30), QStringLiteral("Q"));
        f.store.addSegment(node(31), QStringLiteral("T1"), 0);
        f.store.setSegmentParameters(node(31), seg(9, 40.0));
        f.ticks(1);
        QCOMPARE(f.run.state(), ProgramRunControl::State::Idle);
        // After the release the resetting tick queues nothing, so the new program does not inherit
        // a request from the old run.
        QCOMPARE(f.host.frames.size(), framesBefore);
        QCOMPARE(f.run.actions(), RunActions{});
        QCOMPARE(f.store.getProgramName(0), QStringLiteral("Q"));
        f.host.selection = node(30);
        QVERIFY(f.run.startProgram());
        QCOMPARE(f.run.getRunProgramNode(), node(30));
    }
    // A stopped run keeps its program until the final reset.
    RunFixture g;
    g.addProgram({seg(30, 20.0)});
    QVERIFY(g.run.startProgram());
    g.ticks(1);
    g.prompter.yesNoAnswers.push_back(true);
    QVERIFY(g.run.stopProgram());
    QVERIFY(!g.run.actions().progLoad);
    QVERIFY(!g.run.mayLoadProgram(false));
    // The counterpart of the release above: after a stop it is refused, and the node stays until
    // the reset.
    QVERIFY(!g.run.releaseEndedProgram());
    QVERIFY(g.run.getRunProgramNode());
}

void ProgramRunChecks::stop_asks_unless_forced()
{
    RunFixture f;
    f.addProgram({seg(9, 20.0)});
    QVERIFY(f.run.startProgram());
    // Without a queued answer the prompter says No, so the run has to go on unchanged.
    QVERIFY(!f.run.stopProgram());  // the scripted answer is No
    QCOMPARE(f.prompter.asked.size(), std::size_t(1));
    QCOMPARE(f.prompter.asked.front().text, CLanguage::getInstance()->getText(276));
    QCOMPARE(f.run.state(), ProgramRunControl::State::Running);
    f.prompter.clear();
    QVERIFY(f.run.stopProgram(true));  // the window closes: no question
    QVERIFY(f.prompter.asked.empty());
    QVERIFY(f.run.isStoppedByUser());
}

void ProgramRunChecks::stop_once_per_run()
{
    RunFixture f;
    f.addProgram({seg(9, 20.0)});
    QVERIFY(f.run.startProgram());
    // Both answers are Yes, so the second stop can fail only because the run is already stopped,
    // not because of a No.
    f.prompter.yesNoAnswers = {true, true};
    QVERIFY(f.run.stopProgram());
    QVERIFY(!f.run.stopProgram());
    const QString stopText = CLanguage::getInstance()->getText(285);
    QCOMPARE(f.host.protocol.filter(stopText).size(), 1);
    // One tick for Closing and one for the reset; after them there is no run left to stop.
    f.ticks(2);
    f.prompter.yesNoAnswers = {true};
    QVERIFY(!f.run.stopProgram());  // the run is gone
    QCOMPARE(f.host.protocol.filter(stopText).size(), 1);
}

void ProgramRunChecks::hold_after_the_run_ended_does_nothing()
{
    RunFixture f;
    f.addProgram({seg(3, 20.0)}, 1, true);
    QVERIFY(f.run.startProgram());
    f.ticks(2);  // the run ended in the second tick
    QCOMPARE(f.run.state(), ProgramRunControl::State::Closing);
    // One Yes for each of the three calls below, so whatever they leave undone is not due to a
    // declined question.
    f.prompter.yesNoAnswers = {true, true, true};
    f.run.holdOrContinueSegment();
    f.run.nextSegment();
    QVERIFY(!f.run.stopProgram());
    QCOMPARE(f.run.state(), ProgramRunControl::State::Closing);
    f.ticks(1);
    QCOMPARE(f.run.state(), ProgramRunControl::State::Idle);
}

void ProgramRunChecks::next_segment_on_the_last_segment_ends_the_run()
{
    RunFixture f;
    // Each segment lasts 10 ticks, far longer than the test runs, so a change of segment can come
    // only from nextSegment.
    f.addProgram({seg(30, 20.0), seg(30, 21.0, false, 1)}, 1, true);
    QVERIFY(f.run.startProgram());
    f.ticks(1);
    f.prompter.yesNoAnswers = {true};
    f.run.nextSegment();
    // The call only notes the request; the segment changes in the following tick.
    QVERIFY(f.run.isSegmentAdvanceRequested());
    f.ticks(1);
    QCOMPARE(f.store.currentSegment, node(2));
    f.prompter.yesNoAnswers = {true};
    f.run.nextSegment();
    f.ticks(1);
    QCOMPARE(f.run.state(), ProgramRunControl::State::Closing);
    QVERIFY(f.host.protocol.last().endsWith(QStringLiteral("The temperature program P was stopped.")));
    // continueAfter is set, so the last request carries neither mode nor setpoint and leaves the
    // control on.
    QCOMPARE(f.host.frames.last(), frameG());
}

void ProgramRunChecks::limits_request_stays_pending_until_queued()
{
    RunFixture f;
    // Any value from 0 up makes the test host count its samples; at its preset of -1 the chart
    // count given to stepRequests would never grow.
    f.host.chartPoints = 0;
    f.host.device.setpointMin = -10;
    f.host.device.setpointMax = 100;
    f.addProgram({seg(60, 20.0)});
    QVERIFY(f.run.startProgram());
    // The start replaces the limits set above through the host, which opens them to -999.9 and
    // 999.9 until new ones are read.
    QCOMPARE(f.host.limitsResets, 1);
    QVERIFY(f.run.isSetpointLimitsRequestPending());
    const QString l = CommandInterpreter::buildCommandL(1);
    f.ticks(4);
    QVERIFY(!f.host.frames.contains(l));
    f.host.refuseFrames = true;  // the channel refuses: still pending
    f.ticks(1);
    // A refused frame must not count as sent, or the run would keep the wide limits for good.
    QVERIFY(f.run.isSetpointLimitsRequestPending());
    f.host.refuseFrames = false;
    f.ticks(3);
    // The test host does not list refused frames, so this is the one that was taken; the remaining
    // ticks must not repeat it.
    QCOMPARE(f.host.frames.count(l), 1);
    QVERIFY(!f.run.isSetpointLimitsRequestPending());
    QVERIFY(f.host.unanswered.isEmpty());
}

void ProgramRunChecks::limit_warning_reported_once()
{
    RunFixture f;
    // Without simulated answers the reported control state stays as it is, and the test alone
    // decides what the device reports.
    f.host.useSimulator = false;
    f.addProgram({seg(30, 80.0)}, 0);
    QVERIFY(f.run.startProgram());
    // Set after the start, because starting resets the limits and would wipe out narrower ones.
    f.host.device.setpointMin = -10;
    f.host.device.setpointMax = 50;
    f.ticks(6);
    const QString warning = CLanguage::getInstance()->getText(275);
    QCOMPARE(f.host.notices.count(warning), 1);
    QCOMPARE(f.host.protocol.filter(warning).size(), 1);
    // The setpoint of 80.0 goes out unchanged although the limit is 50: the run warns but does not
    // clip.
    QCOMPARE(f.host.frames.count(frameG("*", 80.0)), 5);  // sent all the same
    QVERIFY(f.prompter.asked.empty());                    // never a box from the tick
}

void ProgramRunChecks::transmission_errors_reported_once()
{
    RunFixture f;
    f.addProgram({seg(30, 20.0)});
    QVERIFY(f.run.startProgram());
    f.host.refuseFrames = true;
    f.ticks(5);
    // Five refused ticks give one notice: the report belongs to the fault, not to each frame.
    QCOMPARE(f.host.notices, QStringList{CLanguage::getInstance()->getText(541)});
    f.host.device.identified = false;
    f.ticks(5);
    QCOMPARE(f.host.notices.size(), 1);  // a running program sends nothing to an unknown device
    QVERIFY(f.prompter.asked.empty());
}

// A later excursion beyond the limits warns again; a setpoint back inside clears the notice.
void ProgramRunChecks::every_limit_excursion_is_reported()
{
    RunFixture f;
    f.host.useSimulator = false;
    // 300 s are 100 ticks, so both rounds of five ticks stay within the one segment and its
    // setpoint of 80.
    f.addProgram({seg(300, 80.0)}, 0);
    QVERIFY(f.run.startProgram());
    const QString warning = CLanguage::getInstance()->getText(275);
    for (int excursion = 1; excursion <= 2; ++excursion) {
        f.host.device.setpointMin = -10;
        f.host.device.setpointMax = 50;
        f.ticks(3);
        QCOMPARE(f.host.notices.count(warning), excursion);
        QCOMPARE(f.host.protocol.filter(warning).size(), excursion);
        // While the setpoint is outside, only earlier excursions may have been cleared: 0 in the
        // first round, 1 in the second.
        QCOMPARE(f.host.clearedNotices.count(warning), excursion - 1);
        // 80 is now within -10 to 90, which ends the excursion and lets the next one warn again.
        f.host.device.setpointMax = 90;
        f.ticks(2);
        QCOMPARE(f.host.clearedNotices.count(warning), excursion);
        QCOMPARE(f.host.notices.count(warning), excursion);
    }
    QVERIFY(f.prompter.asked.empty());
}

// Frames refused, then taken, then refused again: two reports, the notice cleared in between.
void ProgramRunChecks::every_transmission_fault_is_reported()
{
    RunFixture f;
    f.addProgram({seg(300, 20.0)});
    QVERIFY(f.run.startProgram());
    const QString refused = CLanguage::getInstance()->getText(541);
    for (int fault = 1; fault <= 2; ++fault) {
        f.host.refuseFrames = true;
        f.ticks(3);
        QCOMPARE(f.host.notices.count(refused), fault);
        QCOMPARE(f.host.protocol.filter(refused).size(), fault);
        f.host.refuseFrames = false;
        // A single accepted tick is enough to end the fault and to clear its notice.
        f.ticks(1);
        QCOMPARE(f.host.clearedNotices.count(refused), fault);
    }
    QVERIFY(f.prompter.asked.empty());
}

void ProgramRunChecks::tick_is_not_reentered()
{
    RunFixture f;
    f.addProgram({seg(30, 20.0)});
    QVERIFY(f.run.startProgram());
    int nested = 0;
    f.host.duringRecording = [&] {
        // The count keeps the test from recursing without end should the tick's own guard ever be
        // missing.
        if (++nested < 5)
            f.tick();  // a timer firing while the recording step serves events
    };
    f.ticks(1);
    // One frame and one sample: the inner tick returned before it reached the run.
    QCOMPARE(f.host.frames.size(), 1);
    QCOMPARE(f.host.events.count(QStringLiteral("sample")), 1);
}

void ProgramRunChecks::link_fault_pauses_a_running_program()
{
    RunFixture f;
    f.addProgram({seg(30, 20.0)});
    // Nothing is running yet, so there is nothing to pause and the call reports false.
    QVERIFY(!f.run.pauseForLinkFault());
    QVERIFY(f.run.startProgram());
    f.ticks(1);
    QVERIFY(f.run.pauseForLinkFault());
    QCOMPARE(f.run.state(), ProgramRunControl::State::Held);
    // Discards the frames sent before the pause, so that the comparison below sees only the held
    // ticks.
    f.host.takeFrames();
    f.ticks(2);
    // A held run still queues one request per tick, without mode or setpoint.
    QCOMPARE(f.host.takeFrames(), QStringList(2, frameG()));
}

void ProgramRunChecks::acquisition_start_records_once()
{
    RunFixture f;
    f.firstStep();
    // The first step records one sample but leaves out the requests, so no frame may be queued
    // yet.
    QCOMPARE(f.host.events, (QStringList{QStringLiteral("poll"), QStringLiteral("sample"), QStringLiteral("finish")}));
    QVERIFY(f.host.frames.isEmpty());
    QVERIFY(f.run.isTargetCheckArmed());
}

void ProgramRunChecks::pump_capabilities_accumulate()
{
    RunFixture f;
    f.run.setPumpControlCapabilities(7);
    // A later report without capabilities does not take back the ones already known.
    f.run.setPumpControlCapabilities(0);
    QVERIFY(f.run.hasPumpSpeedControl() && f.run.hasPumpPressureControl() && f.run.hasPumpFlowControl());
    SegmentParameters p = seg(9, 20.0);
    p.pumpMode = 4;
    f.addProgram({p});
    QCOMPARE(f.run.checkPumpControlModes(node(0)), 0);
    // Without a program node the answer is -1, which stays distinct from the 0 of a program whose
    // modes are all covered.
    QCOMPARE(f.run.checkPumpControlModes(nullptr), -1);
}

void ProgramRunChecks::pump_setpoint_from_text_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");  // -1: none
    // Flow is stored in hundredths, so 2,3 becomes 230; the pressure rows below are scaled by 1000
    // and speed is taken as it is.
    QTest::newRow("flow 2,3") << 3 << "2,3" << 230;
    QTest::newRow("flow 2.3") << 3 << "2.3" << 230;
    // 0.29 times 100 is slightly below 29 in binary floating point; cutting off the decimals would
    // give 28.
    QTest::newRow("flow limit 0,29") << 4 << "0,29" << 29;
    QTest::newRow("pressure 1,5") << 2 << "1,5" << 1500;
    // Scales to 1.5 and is rounded to 2.
    QTest::newRow("pressure 0,0015") << 2 << "0,0015" << 2;
    QTest::newRow("speed") << 1 << "1500" << 1500;
    // A speed has no decimals to scale, so a fraction is refused instead of rounded.
    QTest::newRow("speed not whole") << 1 << "1500,5" << -1;
    QTest::newRow("mode 0") << 0 << "5" << -1;
    QTest::newRow("text") << 3 << "abc" << -1;
    QTest::newRow("negative") << 2 << "-1" << -1;
    // Scales to 65536, one more than an unsigned 16-bit value can hold.
    QTest::newRow("beyond the variable") << 3 << "655,36" << -1;
}

void ProgramRunChecks::pump_setpoint_from_text()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(int, expected);
    const std::optional<int> v = pumpSetpointFromText(mode, text);
    // An empty result is mapped to -1, a value that no accepted row expects.
    QCOMPARE(v.value_or(-1), expected);
}

void ProgramRunChecks::remaining_time_text()
{
    RunFixture f;
    const QString rest = CLanguage::getInstance()->getText(340);
    QCOMPARE(f.run.remainingTimeText(), rest + QStringLiteral("--:--"));
    f.addProgram({seg(300, 20.0), seg(30, 21.0, false, 1)});
    QVERIFY(f.run.startProgram());
    // 306 s are 5 min 6 s, and only whole minutes are shown.
    QCOMPARE(f.run.remainingTimeText(), rest + QStringLiteral("00:05"));  // (100 + 2) x 3 s
    // Uses up the first segment's 100 ticks; the 2 that are left make 6 s, less than a minute.
    f.ticks(100);
    QCOMPARE(f.run.remainingTimeText(), rest + QStringLiteral("<1 min"));
    f.ticks(12);
    QCOMPARE(f.run.remainingTimeText(), rest + QStringLiteral("--:--"));  // waits for its target
    f.prompter.yesNoAnswers.push_back(true);
    f.run.holdOrContinueSegment();
    // While the run is held, a text of its own replaces the time.
    QCOMPARE(f.run.remainingTimeText(), CLanguage::getInstance()->getText(422));
}

// Needs only a QCoreApplication: prompts and host are scripted, so no widget is created here.
QTEST_GUILESS_MAIN(ProgramRunChecks)
#include "tst_programrun_checks.moc"
