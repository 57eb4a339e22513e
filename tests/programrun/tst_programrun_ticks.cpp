// A program run tick by tick: setpoint frames and control letters, segment outputs, hold, end
// actions, cycles, protocol and marks, the calendar start. Every frame goes to the simulated device.
#include "RunFixture.h"

#include <QtTest>

// Drives a program run on a settable clock, one tick at a time, and compares what the host
// recorded: frames, notices, protocol lines, marks and events. Each test builds its own fixture,
// adds a program, starts or arms the run, ticks, and then reads those lists, so no run state
// passes from one test to the next. A tick stands for 3 seconds, so a segment of 9 seconds fills
// three ticks. Where a test needs a device state that differs from what the simulated device would
// report, it writes the device fields itself.
class ProgramRunTicks : public QObject {
    Q_OBJECT

private slots:
    void frames_per_tick_follow_the_device();
    void device_off_holds_once_and_continue_resumes();
    void every_device_off_episode_is_reported();
    // Qt Test does not run a slot ending in _data as a test; it calls it to fill the rows for the
    // slot of the same name without the suffix. The two names must therefore change together.
    void end_actions_data();
    void end_actions();
    void cycles_repeat_the_program_data();
    void cycles_repeat_the_program();
    void protocol_lines_and_marks();
    void short_segments_get_their_actions();
    void contact_written_only_when_used_data();
    void contact_written_only_when_used();
    void pump_writes();
    void target_check_needs_known_temperature();
    void calendar_start_fires();
    void calendar_start_with_recording_suspended();
    void calendar_start_missed_is_disarmed();
    void calendar_start_window_data();
    void calendar_start_window();
    void single_ramp_end_to_end();
};

// Pins the exact frame sequence of an undisturbed run. The control letter goes out only in the
// first tick of a segment that sets it, "I" for the first and "E" for the second; the ticks
// between carry "*".
void ProgramRunTicks::frames_per_tick_follow_the_device()
{
    RunFixture f;
    f.addProgram({seg(9, 20.0, false), seg(9, 26.0, true)});
    QVERIFY(f.run.startProgram());
    QCOMPARE(f.run.state(), ProgramRunControl::State::Running);
    // Three ticks hold 20.0, three ramp from 20.0 to 26.0 in steps of 6 / 3 = 2 K, the seventh
    // sends "O", and the eighth sends nothing and resets the run to idle. That makes seven frames
    // from eight ticks.
    f.ticks(8);
    const QStringList expected{frameG("I", 20.0), frameG("*", 20.0), frameG("*", 20.0), frameG("E", 22.0),
                               frameG("*", 24.0), frameG("*", 26.0), frameG("O")};
    QCOMPARE(f.host.takeFrames(), expected);
    QVERIFY2(f.host.unanswered.isEmpty(), qPrintable(f.host.unanswered.join(QLatin1Char('|'))));
    QCOMPARE(f.host.sim.mode(), QChar(u'O'));
    // The closing "O" carries no new setpoint, so the last ramp value stays in the device.
    QCOMPARE(f.host.sim.setpoint(), 26.0);
    QCOMPARE(f.run.state(), ProgramRunControl::State::Idle);
    QCOMPARE(f.run.actions(), RunActions{});
    QVERIFY(!f.run.getRunProgramNode());
}

// Follows one hold from the device reporting "O" to the resumed ramp. The ramp must lose no step:
// the first setpoint after continuing is 22.0, the same value the fourth tick sends in an
// undisturbed run.
void ProgramRunTicks::device_off_holds_once_and_continue_resumes()
{
    RunFixture f;
    f.addProgram({seg(9, 20.0, false), seg(9, 26.0, true)});
    QVERIFY(f.run.startProgram());
    // Three ticks use up the first segment, so the hold falls exactly on the tick that would have
    // begun the ramp.
    f.ticks(3);
    f.host.takeFrames();
    // From here the test sets the control state by hand, so a frame that is sent does not change
    // what the run sees.
    f.host.followAnswers = false;
    f.host.device.controlState = "O";
    f.ticks(1);
    QCOMPARE(f.run.state(), ProgramRunControl::State::Held);
    QVERIFY(f.host.takeFrames().isEmpty());  // the hold sends nothing in its tick
    const QString off = CLanguage::getInstance()->getText(401);
    QCOMPARE(f.host.notices, QStringList{off});
    f.ticks(3);
    // While held, the run keeps polling with a request that has neither letter nor setpoint, and
    // the notice is not repeated.
    QCOMPARE(f.host.takeFrames(), QStringList(3, frameG()));
    QCOMPARE(f.host.notices.count(off), 1);
    QCOMPARE(f.run.actions().segPause, true);
    QCOMPARE(f.run.actions().segCancel, false);

    // Continuing asks a yes/no question first, so the answer has to be queued before the call.
    f.prompter.yesNoAnswers.push_back(true);
    f.run.holdOrContinueSegment();
    QCOMPARE(f.run.state(), ProgramRunControl::State::Running);
    QVERIFY(f.run.isStartPhase());
    f.ticks(1);  // still "O": the start phase sends the letter and does not hold again
    QCOMPARE(f.host.takeFrames(), QStringList{frameG("E", 22.0)});
    f.host.device.controlState = "E";
    f.ticks(2);  // the tick that ends the start phase still carries the letter
    QCOMPARE(f.host.takeFrames(), (QStringList{frameG("E", 24.0), frameG("*", 26.0)}));
    QCOMPARE(f.run.state(), ProgramRunControl::State::Running);
}

// Each episode pauses the run with its own notice; continuing clears it.
void ProgramRunTicks::every_device_off_episode_is_reported()
{
    RunFixture f;
    // 300 seconds are 100 ticks, far more than both episodes use, so the run cannot end by itself
    // during the loop.
    f.addProgram({seg(300, 20.0, false)});
    QVERIFY(f.run.startProgram());
    f.ticks(2);
    const QString off = CLanguage::getInstance()->getText(401);
    f.host.followAnswers = false;
    for (int episode = 1; episode <= 2; ++episode) {
        f.host.device.controlState = "O";
        f.ticks(1);
        QCOMPARE(f.run.state(), ProgramRunControl::State::Held);
        QCOMPARE(f.host.notices.count(off), episode);
        QCOMPARE(f.host.protocol.filter(off).size(), episode);
        // The notice of the current episode is still standing here; only the earlier ones have
        // been cleared. In episode 2 that means two notices and one cleared.
        QCOMPARE(f.host.clearedNotices.count(off), episode - 1);
        f.ticks(2);  // still held: no second report of the same episode
        QCOMPARE(f.host.notices.count(off), episode);

        f.prompter.yesNoAnswers.push_back(true);
        f.run.holdOrContinueSegment();
        QCOMPARE(f.run.state(), ProgramRunControl::State::Running);
        QCOMPARE(f.host.clearedNotices.count(off), episode);
        // The device must report "I" for long enough to end the start phase. An "O" during that
        // phase does not hold the run, so without these ticks the next episode would go unnoticed.
        f.host.device.controlState = "I";
        f.ticks(2);
    }
    QVERIFY(f.prompter.messages().isEmpty());  // never a box from the tick
}

// The user stop row has continueAfter false and still expects the plain request and mode "I": a
// stop by the user leaves the control on, whatever the program's end action says.
void ProgramRunTicks::end_actions_data()
{
    QTest::addColumn<bool>("continueAfter");
    QTest::addColumn<bool>("userStop");
    QTest::addColumn<QString>("finalFrame");
    QTest::addColumn<QChar>("deviceMode");
    QTest::newRow("switch off") << false << false << frameG("O") << QChar(u'O');
    QTest::newRow("keep on") << true << false << frameG() << QChar(u'I');
    QTest::newRow("user stop") << false << true << frameG() << QChar(u'I');
}

void ProgramRunTicks::end_actions()
{
    QFETCH(bool, continueAfter);
    QFETCH(bool, userStop);
    QFETCH(QString, finalFrame);
    QFETCH(QChar, deviceMode);
    RunFixture f;
    f.addProgram({seg(9, 30.0)}, 1, continueAfter);
    QVERIFY(f.run.startProgram());
    if (userStop) {
        f.ticks(1);
        f.prompter.yesNoAnswers.push_back(true);
        QVERIFY(f.run.stopProgram());
        // Stopping only marks the run as ended and shows a wait message; the final request is left
        // to the following ticks.
        QCOMPARE(f.run.state(), ProgramRunControl::State::Ended);
        QVERIFY(f.host.events.contains(QStringLiteral("wait ") + CLanguage::getInstance()->getText(402)));
    }
    // Ticks up to the moment the final request is out. The guard caps the loop at 19 ticks, so a
    // run that does not close cannot hang the test.
    int guard = 0;
    while (f.run.state() != ProgramRunControl::State::Closing && ++guard < 20)
        f.ticks(1);
    QCOMPARE(f.host.frames.last(), finalFrame);
    QCOMPARE(f.host.frames.count(finalFrame) >= 1, true);
    const int sent = f.host.frames.size();
    f.ticks(3);  // the final request goes out once; then the final reset
    QCOMPARE(f.host.frames.size(), sent);
    QCOMPARE(f.run.state(), ProgramRunControl::State::Idle);
    QCOMPARE(f.host.sim.mode(), deviceMode);
    if (userStop)
        QVERIFY(f.host.events.contains(QStringLiteral("hide wait")));
}

// A cycle count of 0 means endless. The 20 blocks of that row follow from the 20 ticks run below
// and have to change with them.
void ProgramRunTicks::cycles_repeat_the_program_data()
{
    QTest::addColumn<int>("cycles");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<bool>("ends");
    QTest::newRow("once") << 1 << 1 << true;
    QTest::newRow("three times") << 3 << 3 << true;
    QTest::newRow("endless") << 0 << 20 << false;  // a one-tick segment enters again every tick
}

void ProgramRunTicks::cycles_repeat_the_program()
{
    QFETCH(int, cycles);
    QFETCH(int, blocks);
    QFETCH(bool, ends);
    RunFixture f;
    f.addProgram({seg(3, 25.0)}, cycles);
    QVERIFY(f.run.startProgram());
    f.ticks(20);
    // Counts the protocol line written on entering S1, which appears once per cycle because the
    // program has a single segment.
    const QString entered = CLanguage::getInstance()->getText(278) + QStringLiteral("S1");
    int count = 0;
    for (const QString& line : f.host.protocol)
        count += line.contains(entered) ? 1 : 0;
    QCOMPARE(count, blocks);
    QCOMPARE(f.run.state() == ProgramRunControl::State::Idle, ends);
    // The last entry of an endless run still waits for its countdown.
    QVERIFY2(f.host.marks.size() == blocks || (!ends && f.host.marks.size() == blocks - 1),
             qPrintable(QString::number(f.host.marks.size())));
}

// Compares the whole protocol, so order, wording and time stamps are all fixed. S2 is stamped
// 10:00:09 because the fourth tick runs 3 * 3 = 9 seconds after the first; the clock moves on
// after a tick, not before it.
void ProgramRunTicks::protocol_lines_and_marks()
{
    RunFixture f;
    SegmentParameters second = seg(9, 26.5, true, 0);
    second.analogueOut = 500;
    second.contact = 1;
    // The value 1 selects the exponential change, which is where the time constant of 30 applies;
    // the first segment shows the linear default.
    second.setpointChange = 1;
    second.timeConstant = 30;
    f.addProgram({seg(9, 20.0), second});
    QVERIFY(f.run.startProgram());
    f.ticks(8);
    const QStringList expected{
        QStringLiteral("12.12.2026 10:00:00 The temperature program P was started."),
        QStringLiteral("12.12.2026 10:00:00 The segment S1 is executed."),
        QStringLiteral("  Set analogue value (in %): unchanged"),
        QStringLiteral("  Floating contact: unchanged"),
        QStringLiteral("  Temperature control: internal"),
        QStringLiteral("  Segment type: time stable"),
        QStringLiteral("  Setpoint change: linear"),
        QStringLiteral("  Time constant [s]: 1"),
        QStringLiteral("12.12.2026 10:00:09 The segment S2 is executed."),
        QStringLiteral("  Set analogue value (in %): 500"),
        QStringLiteral("  Floating contact: on"),
        QStringLiteral("  Temperature control: process"),
        QStringLiteral("  Segment type: time stable"),
        QStringLiteral("  Setpoint change: exponential"),
        QStringLiteral("  Time constant [s]: 30"),
        QStringLiteral("12.12.2026 10:00:18 The temperature program P was stopped."),
    };
    QCOMPARE(f.host.protocol, expected);
    QCOMPARE(f.host.marks, (QStringList{QStringLiteral("Segment: S1"), QStringLiteral("Segment: S2")}));
    // The mark comes one countdown step after the segment began, after that tick's sample.
    const int s2 = int(f.host.events.indexOf(QStringLiteral("Segment: S2")));
    // indexOf gives -1 for a missing mark, and 0 would leave no event before it, so this check
    // also guards the at() below.
    QVERIFY(s2 > 0);
    QCOMPARE(f.host.events.at(s2 - 1), QStringLiteral("sample"));
}

// A segment must send its outputs and get its mark even if its time is over before a tick can fall
// inside it. S3 lasts 1 second, yet its analogue value 200 has to reach the device, and after the
// 100 of S2.
void ProgramRunTicks::short_segments_get_their_actions()
{
    RunFixture f;
    SegmentParameters oneTick = seg(3, 22.0);
    oneTick.analogueOut = 100;
    SegmentParameters noTick = seg(1, 23.0);  // shorter than a tick
    noTick.analogueOut = 200;
    f.addProgram({seg(6, 20.0), oneTick, noTick, seg(6, 24.0)}, 1, true, true);
    QVERIFY(f.run.startProgram());
    f.ticks(12);
    QCOMPARE(f.host.marks, (QStringList{QStringLiteral("Segment: S1"), QStringLiteral("Segment: S2"),
                                        QStringLiteral("Segment: S3"), QStringLiteral("Segment: S4")}));
    const QString c100 = CommandInterpreter::buildCommandC(1, 100, std::nullopt);
    const QString c200 = CommandInterpreter::buildCommandC(1, 200, std::nullopt);
    QVERIFY(f.host.frames.contains(c100));
    QVERIFY(f.host.frames.contains(c200));
    QVERIFY(f.host.frames.indexOf(c100) < f.host.frames.indexOf(c200));
    QCOMPARE(f.host.sim.setpoint(), 24.0);
    QVERIFY(f.host.unanswered.isEmpty());
}

// For the contact, 0 is off, 1 is on and 2 leaves it as it is; an analogue value of -1 is likewise
// unchanged. An empty frame column means that no C frame may be sent.
void ProgramRunTicks::contact_written_only_when_used_data()
{
    QTest::addColumn<bool>("contactUsed");
    QTest::addColumn<int>("contact");
    QTest::addColumn<int>("analogue");
    QTest::addColumn<QString>("frame");
    QTest::newRow("used, on") << true << 1 << -1 << CommandInterpreter::buildCommandC(1, std::nullopt, 1);
    QTest::newRow("used, off, analogue") << true << 0 << 300 << CommandInterpreter::buildCommandC(1, 300, 0);
    QTest::newRow("not used, on") << false << 1 << -1 << QString();
    QTest::newRow("not used, analogue") << false << 1 << 300 << CommandInterpreter::buildCommandC(1, 300, std::nullopt);
    QTest::newRow("unchanged both") << true << 2 << -1 << QString();
}

void ProgramRunTicks::contact_written_only_when_used()
{
    QFETCH(bool, contactUsed);
    QFETCH(int, contact);
    QFETCH(int, analogue);
    QFETCH(QString, frame);
    RunFixture f;
    SegmentParameters p = seg(9, 20.0);
    p.contact = contact;
    p.analogueOut = analogue;
    // The analogue output counts as used only if the row sets a value, so the contact can be
    // checked alone.
    f.addProgram({p}, 1, true, analogue >= 0, contactUsed);
    QVERIFY(f.run.startProgram());
    f.ticks(2);
    QStringList c;
    // The command letter is the fifth character of a frame; this keeps the C commands and drops
    // the G requests.
    for (const QString& sent : f.host.frames)
        if (sent.mid(4, 1) == QLatin1String("C"))
            c << sent;
    QCOMPARE(c, frame.isEmpty() ? QStringList() : QStringList{frame});
    QVERIFY(f.host.unanswered.isEmpty());
}

// Checks the order within the first tick: the G frame, the analogue output, the pump setpoint,
// then the pump mode. The setpoint 230 is written unchanged, while mode 4 is written as 3.
void ProgramRunTicks::pump_writes()
{
    RunFixture f;
    SegmentParameters p = seg(9, 20.0);
    p.analogueOut = 10;
    p.pumpMode = 4;
    p.pumpSetpoint = 230;
    f.addProgram({p}, 1, true, true);
    f.run.setPumpControlCapabilities(2 | 4);
    QVERIFY(f.run.startProgram());
    f.ticks(2);
    const QStringList expected{frameG("I", 20.0), CommandInterpreter::buildCommandC(1, 10, std::nullopt),
                               CommandInterpreter::buildCommandQ(1, 2205, {230}),
                               CommandInterpreter::buildCommandQ(1, 2202, {3}), frameG("*", 20.0)};
    QCOMPARE(f.host.frames, expected);
    QVERIFY(f.host.unanswered.isEmpty());
}

// A segment with 1 as its last argument ends only when the controlled temperature is near its
// target, not when its time is up. The number of marks shows whether S2 was entered.
void ProgramRunTicks::target_check_needs_known_temperature()
{
    RunFixture f;
    f.host.useSimulator = false;
    f.host.device.controlState = "I";
    f.addProgram({seg(3, 40.0, false, 1), seg(3, 41.0)});
    QVERIFY(f.run.startProgram());
    f.ticks(6);  // internal temperature unknown: never reached
    QVERIFY(f.host.marks.size() == 1);
    f.host.device.internalTemperature = 38.9;  // 1.1 K away
    f.ticks(3);
    QCOMPARE(f.host.marks.size(), 1);
    // 0.5 K from the target of 40.0 is close enough, while 1.1 K was not.
    f.host.device.internalTemperature = 39.5;
    f.host.device.processTemperature = 0.0;  // not the controlled one
    f.ticks(4);
    QCOMPARE(f.host.marks, (QStringList{QStringLiteral("Segment: S1"), QStringLiteral("Segment: S2")}));
}

void ProgramRunTicks::calendar_start_fires()
{
    RunFixture f;
    f.addProgram({seg(9, 20.0)});
    f.host.selection = nullptr;  // the window's one program starts without a selection
    // The clock counts in days, so seconds are divided by 86400.
    f.run.armCalendarStart(f.clock->now() + 10.0 / 86400.0, QStringLiteral("p.xml"), true);
    QCOMPARE(f.run.actions(), (RunActions{0, false, false, false, false, false, false}));
    f.tick();
    QCOMPARE(f.run.state(), ProgramRunControl::State::Idle);
    QVERIFY(f.run.isCalendarStartActive());
    f.clock->advanceSeconds(11);
    // Cleared so that the first two events belong to the starting tick: it polls and samples as
    // usual, then starts the run and sends the first frame.
    f.host.events.clear();
    f.tick();
    QCOMPARE(f.run.state(), ProgramRunControl::State::Running);
    QVERIFY(!f.run.isCalendarStartActive());
    QCOMPARE(f.host.events.mid(0, 2), (QStringList{QStringLiteral("poll"), QStringLiteral("sample")}));
    QCOMPARE(f.host.frames, QStringList{frameG("I", 20.0)});
}

void ProgramRunTicks::calendar_start_with_recording_suspended()
{
    RunFixture f;
    f.addProgram({seg(9, 20.0)});
    // The start lies 6 seconds ahead. The ticks run at 0, 3 and 6 seconds, so the third one fires,
    // and an exact hit counts as due.
    f.run.armCalendarStart(f.clock->now() + 6.0 / 86400.0, QStringLiteral("p.xml"), false);
    f.ticks(2);
    QVERIFY(!f.host.events.contains(QStringLiteral("sample")));
    f.ticks(1);
    QCOMPARE(f.run.state(), ProgramRunControl::State::Running);
    QVERIFY(f.run.isRecordingEnabled());
    QCOMPARE(f.host.events.count(QStringLiteral("restart record")), 1);
    QVERIFY(!f.host.events.contains(QStringLiteral("sample")));  // the restart took the first sample
    QCOMPARE(f.run.getSegmentMarkCountdown(), 2);                // no countdown in that tick
    f.ticks(1);
    QVERIFY(f.host.events.contains(QStringLiteral("sample")));
}

// The tick comes 360 - 3 = 357 seconds late, past the 300 allowed. Disarming must also switch
// recording back on, since it was suspended when the start was armed.
void ProgramRunTicks::calendar_start_missed_is_disarmed()
{
    RunFixture f;
    f.addProgram({seg(9, 20.0)});
    f.run.armCalendarStart(f.clock->now() + 3.0 / 86400.0, QStringLiteral("p.xml"), false);
    f.clock->advanceSeconds(6 * 60);
    f.tick();
    QCOMPARE(f.run.state(), ProgramRunControl::State::Idle);
    QVERIFY(!f.run.isCalendarStartActive());
    QVERIFY(f.run.isRecordingEnabled());
    QCOMPARE(f.run.getCalendarProgramFile(), QStringLiteral("none"));
    QCOMPARE(f.run.actions(), RunActions{});
    QCOMPARE(f.host.notices.size(), 1);
    // The notice names the planned time, not the time at which the miss was found.
    QVERIFY2(f.host.notices.first().contains(QStringLiteral("12.12.2026 10:00:03")), qPrintable(f.host.notices.first()));
    QVERIFY(f.host.notices.first().contains(CLanguage::getInstance()->getText(398)));
    QVERIFY(f.host.frames.isEmpty());
}

// The limit is inclusive: 300 seconds late still starts, 301 does not.
void ProgramRunTicks::calendar_start_window_data()
{
    QTest::addColumn<int>("lateSeconds");
    QTest::addColumn<bool>("starts");
    QTest::newRow("on time") << 0 << true;
    QTest::newRow("five minutes late") << 300 << true;
    QTest::newRow("a second more") << 301 << false;
}

void ProgramRunTicks::calendar_start_window()
{
    QFETCH(int, lateSeconds);
    QFETCH(bool, starts);
    RunFixture f;
    f.addProgram({seg(9, 20.0)});
    f.run.armCalendarStart(f.clock->now(), QStringLiteral("p.xml"), true);
    f.clock->advanceSeconds(lateSeconds);
    f.tick();
    QCOMPARE(f.run.state() == ProgramRunControl::State::Running, starts);
    // Both outcomes disarm the start, so it cannot fire again; only a missed one leaves a notice.
    QVERIFY(!f.run.isCalendarStartActive());
    QCOMPARE(f.host.notices.isEmpty(), starts);
}

// Installing a ramp replaces the loaded program with two segments: 3 seconds at the start
// temperature, then the ramp itself. The short first segment gives the ramp a defined setpoint to
// rise from.
void ProgramRunTicks::single_ramp_end_to_end()
{
    RunFixture f;
    f.addProgram({seg(9, 50.0)});  // replaced by the ramp
    ProgramRunControl::SingleRampNodes nodes{node(20), node(21), node(22)};
    ProgramRunControl::SingleRamp ramp{20.0, 30.0, 180, true};
    QVERIFY(f.run.installSingleRamp(nodes, ramp, false, false));
    QCOMPARE(f.store.getProgramName(0), CLanguage::getInstance()->getText(383));
    // The node of the replaced program no longer belongs to any slot.
    QCOMPARE(f.store.slotOfNode(node(1)), -1);
    QCOMPARE(f.store.getSegmentDuration(node(21)), 3);
    QCOMPARE(f.store.getSegmentEndTemperature(node(21)), 20.0);
    QCOMPARE(f.store.getSegmentDuration(node(22)), 180);
    QCOMPARE(f.store.getSegmentEndTemperature(node(22)), 30.0);
    QVERIFY(f.store.getEndAction(0));
    f.host.selection = node(22);
    QVERIFY(f.run.startProgram());
    // One tick for the first segment, 180 / 3 = 60 for the ramp and two to close make 63, so 70
    // ticks reach idle.
    f.ticks(70);
    QCOMPARE(f.host.frames.first(), frameG("E", 20.0));
    // 10 K over 60 ticks is 1/6 K per tick. The letter becomes "*" because the second segment
    // keeps the same control as the first.
    QCOMPARE(f.host.frames.at(1), frameG("*", 20.0 + 10.0 / 60.0));
    QCOMPARE(f.host.frames.count(frameG("O")), 0);  // control stays on after the ramp
    QCOMPARE(f.host.sim.setpoint(), 30.0);
    QCOMPARE(f.host.sim.mode(), QChar(u'E'));
    QCOMPARE(f.run.state(), ProgramRunControl::State::Idle);
    QVERIFY(f.host.unanswered.isEmpty());
}

// Runs the tests under a QCoreApplication, without a GUI. The moc file is included below because a
// class with Q_OBJECT is declared in this source file rather than in a header.
QTEST_GUILESS_MAIN(ProgramRunTicks)
#include "tst_programrun_ticks.moc"
