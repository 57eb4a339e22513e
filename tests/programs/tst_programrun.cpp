// The run: setpoints per tick (linear and exponential), segment stepping, cycles, waiting for the
// target, the run protocol and the profile's points and colours.
#include "Classlanguage.h"
#include "Classprogrammer.h"
#include "Clock.h"
#include "ProgramValues.h"
#include "TestHandles.h"

#include <QtTest>

#include <cmath>

namespace {

// Drives a Programmer tick by tick without a window and checks the setpoints, segment changes and
// host calls that result. Tests fill a slot with segments bound to tree items, then either build a
// ramp directly or repeat the start sequence of the programmer window. In a run, runTick comes
// first, since it moves to the next segment once the ramp is used up; nextSetpoint then takes one
// value from the ramp. Both work on currentSegment, rampActive and waitForTarget, which the tests
// also set by hand.
bool near(double a, double b, double eps = 1e-4)
{
    return std::fabs(a - b) < eps;
}

// Each argument is taken once into a local, so a call such as nextSetpoint, which uses up a tick,
// is not repeated for the message. QVERIFY2 returns from the enclosing function on failure, so the
// macro fits only functions returning void.
#define COMPARE_NEAR(actual, expected)                                                                     \
    do {                                                                                                   \
        const double a_ = (actual);                                                                        \
        const double e_ = (expected);                                                                      \
        QVERIFY2(near(a_, e_), qPrintable(QStringLiteral("actual %1, expected %2").arg(a_, 0, 'g', 12).arg(e_, 0, 'g', 12))); \
    } while (false)

// A program in slot 0 with the given segments (tree items node(10), node(11), ...).
void addProgram(Programmer& store, const std::vector<SegmentParameters>& segments, int slot = 0, int firstItem = 10)
{
    // The program's own item is derived from firstItem: slot 0 with 10 gives node(1), slot 1 with
    // 20 gives node(12). Items must not overlap between programs, because segments are looked up
    // by item alone.
    store.addProgram(slot, node(firstItem - 9 + slot), QStringLiteral("P%1").arg(slot));
    for (size_t i = 0; i < segments.size(); ++i) {
        store.addSegment(node(firstItem + int(i)), QStringLiteral("S%1").arg(i + 1), slot);
        QVERIFY(store.setSegmentParameters(node(firstItem + int(i)), segments[i]));
    }
}

// The 1-based number of the running segment in slot 0, 0 when none.
int currentNumber(const Programmer& store)
{
    for (const ProgramNode* n = store.programHead(0)->next; n; n = n->next)
        if (n->treeNode == store.currentSegment)
            return n->number;
    return 0;
}

// What the programmer window does to start a run of slot 0.
void startRun(Programmer& store, int interval, int cycles)
{
    const TreeNodeRef first = store.programHead(0)->next->treeNode;
    store.currentSegment = first;
    // Type 0 goes on when its time is up; the other types set the flag that holds the run at the
    // segment's end until it is cleared.
    store.waitForTarget = store.getSegmentType(first) != 0;
    const double e = store.getSegmentEndTemperature(first);
    const int d = store.getSegmentDuration(first) != 0 ? store.getSegmentDuration(first) : 3 * interval;
    // Start and target are equal, so the first segment is held flat in the first pass. Integer
    // division drops a part tick: 10 s at 3 s intervals gives 3 ticks.
    store.buildRamp(d / interval, interval, e, e);
    store.cycleCount = 0;
    store.finalCycle = false;
    store.setCycleLimit(cycles);
    store.setStartTemperature(e);
    store.rampActive = true;
}

} // namespace

// QtTest calls a slot once per row when a slot of the same name ending in _data fills a table.
// Each test builds its own Programmer, so no run state carries over.
class TestProgramRun : public QObject {
    Q_OBJECT

private slots:
    void linearRamp();
    void exponentialRamp_data();
    void exponentialRamp();
    void neverPassesTarget_data();
    void neverPassesTarget();
    void ticksOfDuration_data();
    void ticksOfDuration();
    void cyclesRunAndFinish();
    void endlessProgramKeepsNoTable();
    void hugeDurationComputedOnDemand();
    void waitingForTarget();
    void holdKeepsPosition();
    void zeroTickSegment();
    void missingSegmentRestartsInGivenSlot();
    void targetTest_data();
    void targetTest();
    void protocolBlock();
    void profileEmpty();
    void profileOneSegment();
    void profileSteps();
    void profileColours_data();
    void profileColours();
    void drawProgramUsesWindowFlags();
};

// Without a current segment the ramp is linear: tick k gives 20 + 30 * k / 3, so the third lands
// on the target.
void TestProgramRun::linearRamp()
{
    Programmer store(1);
    store.rampActive = true;
    store.buildRamp(3, 3, 20.0, 50.0);
    QCOMPARE(store.remainingTicks(), 3);
    COMPARE_NEAR(store.nextSetpoint(), 30.0);
    COMPARE_NEAR(store.nextSetpoint(), 40.0);
    COMPARE_NEAR(store.nextSetpoint(), 50.0);
    QCOMPARE(store.remainingTicks(), 0);
    COMPARE_NEAR(store.nextSetpoint(), 20.0);  // no current segment: 20 °C
}

// Tick k gives target - (target - start) * exp(-k * interval / timeConstant). With tau 6 and 3 s
// ticks the first value is 50 - 30 * exp(-0.5) = 31.8041.
void TestProgramRun::exponentialRamp_data()
{
    QTest::addColumn<int>("timeConstant");
    QTest::addColumn<double>("v1");
    QTest::addColumn<double>("v2");
    QTest::addColumn<double>("v3");
    QTest::newRow("tau 6") << 6 << 31.8041 << 38.9636 << 43.3061;
    // tau 0 counts as one interval: the exponent is -k.
    QTest::newRow("tau 0") << 0 << 50.0 - 30.0 * std::exp(-1.0) << 50.0 - 30.0 * std::exp(-2.0)
                           << 50.0 - 30.0 * std::exp(-3.0);
}

void TestProgramRun::exponentialRamp()
{
    QFETCH(int, timeConstant);
    QFETCH(double, v1);
    QFETCH(double, v2);
    QFETCH(double, v3);
    Programmer store(1);
    // The exponential course and its time constant come from the current segment, so the segment
    // must be stored and made current before the ramp is played.
    addProgram(store, {segment(9, 50.0, 0, 1, timeConstant)});
    store.currentSegment = node(10);
    store.rampActive = true;
    store.buildRamp(3, 3, 20.0, 50.0);
    COMPARE_NEAR(store.nextSetpoint(), v1);
    COMPARE_NEAR(store.nextSetpoint(), v2);
    COMPARE_NEAR(store.nextSetpoint(), v3);
    // The ramp is used up by now, yet tick 1 gives the same value: computeSetpoint does not depend
    // on how far the ramp was played.
    COMPARE_NEAR(store.computeSetpoint(3, 20.0, 50.0, 1), v1);
}

void TestProgramRun::neverPassesTarget_data()
{
    QTest::addColumn<int>("setpointChange");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("target");
    QTest::newRow("linear rising") << 0 << 20.0 << 50.0;
    QTest::newRow("linear falling") << 0 << 80.0 << -10.0;
    QTest::newRow("exp rising") << 1 << 20.0 << 50.0;
    QTest::newRow("exp falling") << 1 << 80.0 << -10.0;
    QTest::newRow("flat") << 0 << 25.0 << 25.0;
}

// Plays 7 ticks and compares without tolerance, so even a rounding error beyond the target or a
// step backwards fails.
void TestProgramRun::neverPassesTarget()
{
    QFETCH(int, setpointChange);
    QFETCH(double, start);
    QFETCH(double, target);
    Programmer store(1);
    addProgram(store, {segment(70, target, 0, setpointChange, 5)});
    store.currentSegment = node(10);
    store.rampActive = true;
    store.buildRamp(7, 10, start, target);
    double last = start;
    // The flat row takes the falling branch, where v >= 25 and v <= 25 together demand exactly 25.
    for (int k = 0; k < 7; ++k) {
        const double v = store.nextSetpoint();
        if (start < target)
            QVERIFY2(v <= target && v >= last, qPrintable(QString::number(v)));
        else
            QVERIFY2(v >= target && v <= last, qPrintable(QString::number(v)));
        last = v;
    }
    // Only the linear course has to arrive; the exponential one approaches the target without
    // reaching it.
    if (setpointChange == 0)
        COMPARE_NEAR(last, target);
}

// With 3 s ticks only whole intervals count: 10 / 3 and 9 / 3 both give 3, while 2 / 3 gives 0. A
// duration of 0 is the exception and runs three ticks.
void TestProgramRun::ticksOfDuration_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("ticks");
    QTest::newRow("10 s") << 10 << 3;
    QTest::newRow("0 s runs three ticks") << 0 << 3;
    QTest::newRow("2 s") << 2 << 0;
    QTest::newRow("9 s") << 9 << 3;
}

void TestProgramRun::ticksOfDuration()
{
    QFETCH(int, duration);
    QFETCH(int, ticks);
    Programmer store(1);
    addProgram(store, {segment(3, 20.0), segment(duration, 50.0)});
    // No ramp has been built, so no ticks are left and the first runTick moves straight on to the
    // segment under test.
    store.currentSegment = node(10);
    store.runTick(3, 0);
    QCOMPARE(store.currentSegment, node(11));
    QCOMPARE(store.getSegmentTicks(), ticks);
    QCOMPARE(store.remainingTicks(), ticks);
    QVERIFY(store.rampActive);
}

// Each 6 s segment has two ticks at 3 s, so a pass is 6 ticks and two cycles are 12. The 13th
// runTick finds nothing left to play and reports the end.
void TestProgramRun::cyclesRunAndFinish()
{
    RecordingHost host;
    Programmer store(1, &host);
    addProgram(store, {segment(6, 30.0), segment(6, 50.0), segment(6, 40.0)});
    startRun(store, 3, 2);
    host.running = true;
    QList<double> setpoints;
    QList<int> segments;
    for (int tick = 0; tick < 20 && host.finishedCalls == 0; ++tick) {
        store.runTick(3, 0);
        // The tick that ends the run has no setpoint; without the break a 13th value would be
        // recorded.
        if (host.finishedCalls)
            break;
        setpoints << store.nextSetpoint();
        segments << currentNumber(store);
    }
    // The first pass holds 30 because of the flat start ramp. The second comes from 40, the end of
    // the third segment, so the first segment then gives 35 and 30.
    const QList<double> expected{30, 30, 40, 50, 45, 40, 35, 30, 40, 50, 45, 40};
    QCOMPARE(setpoints.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        COMPARE_NEAR(setpoints[i], expected[i]);
    QCOMPARE(segments, (QList<int>{1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3}));
    QCOMPARE(host.finishedCalls, 1);
    QVERIFY(store.finalCycle);
    QVERIFY(!store.rampActive);
    QCOMPARE(store.cycleCount, 2);
    // With the ramp off, nextSetpoint falls back to the end temperature of the last segment.
    COMPARE_NEAR(store.nextSetpoint(), 40.0);
    // A finished run stays finished: a further tick reports no second end.
    store.runTick(3, 0);
    QCOMPARE(host.finishedCalls, 1);
    QCOMPARE(store.cycleCount, 2);
}

// A cycle limit of 0 means no end. The ticks left stay within one segment's, at most 9 / 3 = 3,
// however many passes have run.
void TestProgramRun::endlessProgramKeepsNoTable()
{
    RecordingHost host;
    Programmer store(1, &host);
    addProgram(store, {segment(6, 30.0), segment(9, 60.0)});
    startRun(store, 3, 0);
    for (int tick = 0; tick < 5000; ++tick) {
        store.runTick(3, 0);
        store.nextSetpoint();
        QVERIFY(store.remainingTicks() <= 3);
    }
    QCOMPARE(host.finishedCalls, 0);
    // The wrap to pass k + 1 happens at tick 5k + 1, so 5000 ticks give 4999 / 5 = 999 in integer
    // division.
    QCOMPARE(store.cycleCount, (5000 - 1) / 5);  // a pass is 5 ticks; the first tick still plays the start ramp
}

// At 1 s intervals the longest accepted duration has one tick per second. The first setpoint is 20
// plus one such share of the 60 degree rise, and taking it uses up one tick.
void TestProgramRun::hugeDurationComputedOnDemand()
{
    Programmer store(1);
    addProgram(store, {segment(60, 20.0), segment(programs::maxSegmentDuration, 80.0)});
    store.currentSegment = node(10);
    store.runTick(1, 0);
    QCOMPARE(store.remainingTicks(), programs::maxSegmentDuration);
    const double first = store.nextSetpoint();
    COMPARE_NEAR(first, 20.0 + 60.0 / programs::maxSegmentDuration);
    QCOMPARE(store.remainingTicks(), programs::maxSegmentDuration - 1);
}

// Type 1 makes startRun set waitForTarget. The two ticks play normally; then the run stays in
// node(10) with the ramp off and repeats 30 until the flag is cleared.
void TestProgramRun::waitingForTarget()
{
    RecordingHost host;
    Programmer store(1, &host);
    addProgram(store, {segment(6, 30.0, 1), segment(6, 50.0)});
    startRun(store, 3, 1);
    QVERIFY(store.waitForTarget);
    for (int i = 0; i < 2; ++i) {
        store.runTick(3, 0);
        COMPARE_NEAR(store.nextSetpoint(), 30.0);
    }
    for (int i = 0; i < 3; ++i) {
        store.runTick(3, 0);
        QVERIFY(!store.rampActive);
        QCOMPARE(store.remainingTicks(), 0);
        COMPARE_NEAR(store.nextSetpoint(), 30.0);
        QCOMPARE(store.currentSegment, node(10));
    }
    store.waitForTarget = false;  // the window saw the target reached
    store.runTick(3, 0);
    QCOMPARE(store.currentSegment, node(11));
    QVERIFY(store.rampActive);
    COMPARE_NEAR(store.nextSetpoint(), 40.0);
}

// Switching rampActive off pauses the ramp without losing its place: 20 is given, as no segment is
// current, and two ticks remain. Switched on again, the ramp continues with its second value, 40.
void TestProgramRun::holdKeepsPosition()
{
    Programmer store(1);
    store.rampActive = true;
    store.buildRamp(3, 3, 20.0, 50.0);
    COMPARE_NEAR(store.nextSetpoint(), 30.0);
    store.rampActive = false;
    COMPARE_NEAR(store.nextSetpoint(), 20.0);
    QCOMPARE(store.remainingTicks(), 2);
    store.rampActive = true;
    COMPARE_NEAR(store.nextSetpoint(), 40.0);
    store.clearRamp();
    QCOMPARE(store.remainingTicks(), 0);
}

// At 3 s intervals the middle segment has 2 / 3 = 0 ticks. It still becomes current for one tick,
// during which its end temperature is the setpoint.
void TestProgramRun::zeroTickSegment()
{
    RecordingHost host;
    Programmer store(1, &host);
    addProgram(store, {segment(3, 30.0), segment(2, 70.0), segment(3, 40.0)});
    startRun(store, 3, 1);
    store.runTick(3, 0);
    COMPARE_NEAR(store.nextSetpoint(), 30.0);
    store.runTick(3, 0);  // enters the 2 s segment: no setpoint of its own
    QCOMPARE(store.currentSegment, node(11));
    COMPARE_NEAR(store.nextSetpoint(), 70.0);
    store.runTick(3, 0);
    QCOMPARE(store.currentSegment, node(12));
    COMPARE_NEAR(store.nextSetpoint(), 40.0);
}

// node(99) belongs to no program, so runTick starts over with the first segment of the slot passed
// to it, here slot 1.
void TestProgramRun::missingSegmentRestartsInGivenSlot()
{
    RecordingHost host;
    Programmer store(1, &host);
    addProgram(store, {segment(6, 30.0)}, 0, 10);
    addProgram(store, {segment(6, 60.0), segment(6, 70.0)}, 1, 20);
    store.setStartTemperature(50.0);
    store.currentSegment = node(99);
    store.runTick(3, 1);
    QCOMPARE(store.currentSegment, node(20));
    COMPARE_NEAR(store.computeSetpoint(3, 50.0, 60.0, 1), 55.0);
    store.rampActive = true;
    COMPARE_NEAR(store.nextSetpoint(), 55.0);  // from the start temperature, not 20 °C
    QVERIFY(host.profiles >= 2);               // redrawn for the restart and for the segment
}

void TestProgramRun::targetTest_data()
{
    QTest::addColumn<bool>("process");
    QTest::addColumn<double>("processT");
    QTest::addColumn<double>("internalT");
    QTest::addColumn<bool>("reached");
    QTest::newRow("internal 49.0") << false << 0.0 << 49.0 << false;
    QTest::newRow("internal 49.01") << false << 0.0 << 49.01 << true;
    // The process value is on target, but the segment is under internal control, so it must not
    // count.
    QTest::newRow("internal 51.0") << false << 50.0 << 51.0 << false;
    QTest::newRow("internal 50.99") << false << 0.0 << 50.99 << true;
    QTest::newRow("process counts") << true << 50.5 << 0.0 << true;
    QTest::newRow("process ignores internal") << true << 0.0 << 50.0 << false;
    QTest::newRow("NaN") << true << std::nan("") << 50.0 << false;
}

void TestProgramRun::targetTest()
{
    QFETCH(bool, process);
    QFETCH(double, processT);
    QFETCH(double, internalT);
    QFETCH(bool, reached);
    Programmer store(1);
    SegmentParameters p = segment(60, 50.0);
    p.processControl = process;
    addProgram(store, {p});
    store.currentSegment = node(10);
    QCOMPARE(store.isTargetReached(processT, internalT, 50.0), reached);
}

// Entering a segment writes a protocol block in the current language. The clock is fixed so that
// the time stamp in its first line can be compared too.
void TestProgramRun::protocolBlock()
{
    CLanguage::getInstance()->setLanguage(CLanguage::English);
    platform::ScopedClock clock(std::make_shared<platform::SettableClock>(
        platform::encodeDate(2026, 3, 4) + platform::encodeTime(5, 6, 7, 0)));
    RecordingHost host;
    Programmer store(1, &host);
    SegmentParameters p = segment(60, 40.0, 2, 0, 60);
    // An analogue value of -1 and a contact of 2 leave the outputs as they are; the protocol
    // prints both as unchanged.
    p.analogueOut = -1;
    p.contact = 2;
    p.processControl = false;
    addProgram(store, {segment(3, 20.0), p});
    store.currentSegment = node(10);
    store.runTick(3, 0);
    QCOMPARE(host.protocol, (QStringList{
                                "04.03.2026 05:06:07 The segment S2 is executed.",
                                "  Set analogue value (in %): unchanged",
                                "  Floating contact: unchanged",
                                "  Temperature control: internal",
                                "  Segment type: temperature stable",
                                "  Setpoint change: linear",
                                "  Time constant [s]: 60",
                            }));
    QCOMPARE(host.markCountdown, 2);
    QCOMPARE(host.armed, 1);
    CLanguage::getInstance()->setLanguage(CLanguage::German);
    host.protocol.clear();
    SegmentParameters q = segment(60, 40.0, 0, 1, 5);
    q.analogueOut = 750;
    q.contact = 1;
    q.processControl = true;
    QVERIFY(store.setSegmentParameters(node(10), q));
    store.currentSegment = node(11);
    // No setpoint was taken, so S2 still has its 60 / 3 = 20 ticks; unless they are dropped,
    // runTick stays in S2.
    store.clearRamp();
    store.waitForTarget = false;  // the target was reached
    store.runTick(3, 0);          // wraps to the first segment
    QCOMPARE(host.protocol.mid(1), (QStringList{
                                       "  Analoge Stellgröße (in %): 750",
                                       "  Potenzialfreier Kontakt: an",
                                       "  Temperierungsmethode: prozess",
                                       "  Segmentausführung: zeitstabil",
                                       "  Sollwertänderung: exponentiell",
                                       "  Zeitkonstante [s]: 5",
                                   }));
}

// Without segments the axis still gets a usable range, 20 with a margin of 2 each way, and the
// legend keeps its two empty leading entries.
void TestProgramRun::profileEmpty()
{
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("P"));
    const ProgramProfile p = store.profileOf(0, false, false);
    QVERIFY(p.points.empty());
    QCOMPARE(p.legend, (QStringList{"", ""}));
    QCOMPARE(p.axisMinimum, 18.0);
    QCOMPARE(p.axisMaximum, 22.0);
}

// One segment gives two points, because the start at time 0 takes the segment's own end
// temperature. Times are in days, hence the factor 86400 for seconds.
void TestProgramRun::profileOneSegment()
{
    Programmer store(1);
    store.addProgram(0, node(1), QStringLiteral("P"));
    store.addSegment(node(10), QStringLiteral("Hold"), 0);
    QVERIFY(store.setSegmentParameters(node(10), segment(300, 50.0)));
    const ProgramProfile p = store.profileOf(0, false, false);
    QCOMPARE(p.points.size(), size_t(2));
    QCOMPARE(p.points[0].time, 0.0);
    QCOMPARE(p.points[0].temperature, 50.0);
    COMPARE_NEAR(p.points[1].time * 86400.0, 300.0);
    QCOMPARE(p.points[1].temperature, 50.0);
    QCOMPARE(p.legend, (QStringList{"", "", "1 - Hold"}));
    QCOMPARE(p.axisMinimum, 48.0);
    QCOMPARE(p.axisMaximum, 52.0);
}

// Durations add up to 0, 10, 30 and again 30 minutes: the 0 s segment is drawn as a vertical step
// from 80 to 20, although a run gives such a segment three ticks.
void TestProgramRun::profileSteps()
{
    Programmer store(1);
    addProgram(store, {segment(600, 30.0), segment(1200, 80.0), segment(0, 20.0)});
    const ProgramProfile p = store.profileOf(0, false, false);
    const QList<double> minutes{0, 10, 30, 30};
    const QList<double> temps{30, 30, 80, 20};
    QCOMPARE(p.points.size(), size_t(4));
    for (int i = 0; i < 4; ++i) {
        COMPARE_NEAR(p.points[size_t(i)].time * 1440.0, minutes[i]);
        QCOMPARE(p.points[size_t(i)].temperature, temps[i]);
    }
    QCOMPARE(p.axisMinimum, 18.0);
    QCOMPARE(p.axisMaximum, 82.0);
}

// Point 0 is the start and point i the end of segment i. While running, points up to the current
// segment's end are yellow and later ones blue; while held, the current segment's end turns red. A
// running program without the current segment is all yellow.
void TestProgramRun::profileColours_data()
{
    using namespace profileColours;
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("held");
    QTest::addColumn<int>("current");  // item of the current segment, 0 none of this program
    QTest::addColumn<QList<unsigned>>("colours");
    QTest::newRow("running in 2") << true << false << 11 << QList<unsigned>{yellow, yellow, yellow, blue};
    QTest::newRow("held in 2") << false << true << 11 << QList<unsigned>{yellow, yellow, red, blue};
    QTest::newRow("neither") << false << false << 11 << QList<unsigned>{blue, blue, blue, blue};
    QTest::newRow("running elsewhere") << true << false << 0 << QList<unsigned>{yellow, yellow, yellow, yellow};
    QTest::newRow("held in 1") << false << true << 10 << QList<unsigned>{yellow, red, blue, blue};
}

void TestProgramRun::profileColours()
{
    QFETCH(bool, running);
    QFETCH(bool, held);
    QFETCH(int, current);
    QFETCH(QList<unsigned>, colours);
    Programmer store(1);
    addProgram(store, {segment(60, 30.0), segment(60, 40.0), segment(60, 50.0)});
    store.currentSegment = current ? node(current) : node(500);
    const ProgramProfile p = store.profileOf(0, running, held);
    QList<unsigned> got;
    for (const ProfilePoint& pt : p.points)
        got << pt.colour;
    QCOMPARE(got, colours);
}

// The running and held states come from the host, not from arguments. With node(10) current and
// held, point 1, the end of the first segment, is red.
void TestProgramRun::drawProgramUsesWindowFlags()
{
    RecordingHost host;
    Programmer store(1, &host);
    addProgram(store, {segment(60, 30.0), segment(60, 40.0)});
    store.currentSegment = node(10);
    host.held = true;
    store.drawProgram(0);
    QCOMPARE(host.profiles, 1);
    QCOMPARE(host.lastProfile.points[1].colour, profileColours::red);
    QCOMPARE(host.lastProfile.legend.last(), QStringLiteral("2 - S2"));
}

// Runs under a QCoreApplication, so no display is needed. The moc include must follow because a
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestProgramRun)
#include "tst_programrun.moc"
