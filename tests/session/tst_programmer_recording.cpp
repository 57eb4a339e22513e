// A programmer's recording without a window: the channel recording against devicesim on 127.0.0.1
// (or on a pseudo-terminal), its tick running the real program run's steps in its order; the rows
// go to a chart of the test's own and the record files to a temporary folder. The first step at the
// hand-over, one row per tick, a run's tick in its order (the row, the segment mark, then the
// setpoint request, which reaches the device), a run's frames tick by tick to its end, the frames
// of cycles and of setpoints beyond the device's limits, the hold when the polling thread ends on
// an error, the rate fixed while a run exists, the record's restart at a calendar start, with the
// rows kept when its save fails, a target that waits for a temperature read, and a device that
// goes away in a run.
#include "ChannelRecording.h"
#include "ProgramSession.h"
#include "RecordFileKeeper.h"

#include "ChannelTestSupport.h"
#include "ProgrammerRecording.h"
#include "RecordFileRows.h"
#include "RecordedChart.h"
#include "SessionTestSupport.h"

#include "Classcommandinterpreter.h"
#include "Classprogrammer.h"
#include "ProgramNodes.h"
#include "ProgramRunControl.h"
#include "PromptedRunHost.h"
#include "classChannelInterface.h"
#include "classIdentification.h"

#include "Clock.h"
#include "Prompts.h"

#include <Classlanguage.h>

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

using sessiontest::Programmer1;
using sessiontest::Recording;

namespace {

QString text(int id)
{
    return CLanguage::getTextForLanguage(CLanguage::English, id);
}

} // namespace

class TestProgrammerRecording : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(linkLibraryHandle()); }

    // The hand-over gives the run its first recording step (a sample before any poll: gaps only),
    // then the one timer runs at the record rate; each tick records one row of what was polled.
    void firstStepThenOneRowPerTick()
    {
        Programmer1 p;
        QVERIFY(p.startAndIdentify());
        QVERIFY(p.r.recording.isTicking());
        QCOMPARE(p.r.recording.tickIntervalMs(), 3000);
        p.r.recording.stopTicks();
        QCOMPARE(int(p.rows.size()), 1);
        QVERIFY(!p.rows.front().empty());
        for (double v : p.rows.front())
            QVERIFY(std::isnan(v));
        QCOMPARE(p.r.session.tickCount(), 1);
        QVERIFY(p.tick(3));
        QCOMPARE(int(p.rows.size()), 4);
        QCOMPARE(p.r.session.tickCount(), 4);
        // Every value was polled before its tick: none is a gap.
        QCOMPARE(p.rows.back().size(), p.rows.front().size());
        for (double v : p.rows.back())
            QVERIFY(std::isfinite(v));
        // No run: no request of the run's.
        QVERIFY(p.events.filter(QStringLiteral("frame ")).isEmpty());
    }

    // A running program's tick in its order: the row, the segment's mark one tick after the
    // segment began, then the setpoint request; the setpoints reach the device.
    void runTickRecordsThenSends()
    {
        Programmer1 p;
        p.addProgram({seg(9, 20.0), seg(9, 26.0)});
        QVERIFY(p.startForTicks());
        QVERIFY(p.tick(1));
        QVERIFY(p.run.startProgram());
        p.events.clear();
        QVERIFY(p.tick(2));
        const QString first = CommandInterpreter::buildCommandG(1, QStringLiteral("I"), 20.0);
        const QString second = CommandInterpreter::buildCommandG(1, QStringLiteral("*"), 20.0);
        QCOMPARE(p.events, (QStringList{QStringLiteral("row"), QStringLiteral("frame ") + first, QStringLiteral("row"),
                                        QStringLiteral("Segment: S1"), QStringLiteral("frame ") + second}));
        QCOMPARE(p.r.device.stateValue(QStringLiteral("setpoint")), 20.0);
        QCOMPARE(p.r.session.tickCount(), 4);
    }

    // A run's requests tick by tick: the segment's letter with the first setpoint, the outputs of
    // a segment one tick after its entry, the pump writes of a process-control segment, the ramp's
    // steps, and the switch-off in the tick that passes the end; the final reset sends nothing.
    void runSendsSetpointsOutputsAndEnds()
    {
        Programmer1 p;
        SegmentParameters hold = seg(6, 20.0);
        hold.contact = 1;
        hold.analogueOut = 500;
        SegmentParameters up = seg(9, 26.0, true);
        up.pumpMode = 3;
        up.pumpSetpoint = 230;
        p.addProgram({hold, up});
        QVERIFY(p.startForTicks());
        p.run.setPumpControlCapabilities(7);
        QVERIFY(p.run.startProgram());
        QVERIFY2(p.prompter.messages().isEmpty(), qPrintable(p.prompter.messages().join('|')));
        QCOMPARE(p.runHost.protocolCount(text(284) + QStringLiteral("P") + text(311)), 1);
        QCOMPARE(p.runHost.protocolCount(text(278) + QStringLiteral("S1") + text(279)), 1);

        // Tick 1: the start phase sends the segment's letter with the first setpoint.
        QCOMPARE(p.tickFrames(), QStringList{p.g("I", 20.0)});
        // Tick 2: the first segment's outputs (contact on, analogue 500), then "*".
        QStringList f = p.tickFrames();
        QCOMPARE(f.size(), 2);
        QCOMPARE(f[0], CommandInterpreter::buildCommandC(p.address(), 500, 1));
        QCOMPARE(f[1], p.g("*", 20.0));
        // Tick 3: the store enters S2 (process control): the letter "E" and the first ramp step.
        QCOMPARE(p.tickFrames(), QStringList{p.g("E", 22.0)});
        QCOMPARE(p.runHost.protocolCount(text(278) + QStringLiteral("S2") + text(279)), 1);
        // Tick 4: the device took "E"; the segment's pump writes: setpoint first, then the mode.
        f = p.tickFrames();
        QVERIFY2(f.size() == 3, qPrintable(f.join(QLatin1Char('|'))));
        QCOMPARE(f[0], CommandInterpreter::buildCommandQ(p.address(), 2205, {230}));
        QCOMPARE(f[1], CommandInterpreter::buildCommandQ(p.address(), 2202, {2}));
        QCOMPARE(f[2], p.g("*", 24.0));
        QCOMPARE(p.deviceMode(), QStringLiteral("E"));
        // Tick 5: the last ramp step; tick 6 passes the end: the switch-off goes out in the same tick.
        QCOMPARE(p.tickFrames(), QStringList{p.g("*", 26.0)});
        QCOMPARE(p.tickFrames(), QStringList{p.g("O")});
        QCOMPARE(p.runHost.protocolCount(text(284) + QStringLiteral("P") + text(312)), 1);
        QVERIFY(!p.run.isProgramRunning());
        QVERIFY(p.run.runExists());
        // Tick 7: the final reset, nothing sent.
        QCOMPARE(p.tickFrames(), QStringList{});
        QVERIFY(!p.run.runExists());
        QCOMPARE(p.deviceMode(), QStringLiteral("O"));
        QVERIFY(p.prompter.messages().isEmpty());
        // The start's request for the device's limits went out once, when the chart had its points.
        QCOMPARE(p.limitRequests, 1);
        // Each segment's mark (the chart's, the record protocol's), one tick after its entry.
        QCOMPARE(p.events.filter(QStringLiteral("Segment: ")),
                 (QStringList{QStringLiteral("Segment: S1"), QStringLiteral("Segment: S2")}));
    }

    // Two cycles: A, B, A, B entered; an end that continues keeps control on (no "O").
    void cyclesRepeatTheProgram()
    {
        Programmer1 p;
        p.addProgram({seg(3, 20.0), seg(3, 21.0)}, 2, true);
        QVERIFY(p.startForTicks());
        QVERIFY(p.run.startProgram());
        QStringList all;
        for (int i = 0; i < 12 && p.run.runExists(); ++i)
            all << p.tickFrames();
        QVERIFY(!p.run.runExists());
        QCOMPARE(p.runHost.protocolCount(text(278) + QStringLiteral("S1") + text(279)), 2);
        QCOMPARE(p.runHost.protocolCount(text(278) + QStringLiteral("S2") + text(279)), 2);
        QCOMPARE(p.runHost.protocolCount(text(312)), 1);
        QVERIFY(!all.contains(p.g("O")));
        QCOMPARE(all.last(), p.g());
    }

    // Setpoints beyond the limits the device reported are sent anyway and reported once per
    // excursion in the run's protocol, never in a box.
    void setpointBeyondTheDeviceLimitsIsReportedOnce()
    {
        Programmer1 p;
        p.addProgram({seg(18, 20.0), seg(9, 250.0), seg(6, 260.0), seg(30, 21.0)}, 1, true);
        QVERIFY(p.startForTicks());
        QVERIFY(p.run.startProgram());
        QStringList all;
        for (int i = 0; i < 16; ++i)
            all << p.tickFrames();
        // The start's limits request was answered (the device allows -40 to 200 degrees).
        QCOMPARE(p.limitRequests, 1);
        QCOMPARE(p.r.session.setpointMax(), 200.0);
        QCOMPARE(p.r.session.setpointMin(), -40.0);
        QVERIFY(all.contains(p.g("*", 250.0)));
        QVERIFY(all.contains(p.g("*", 260.0)));
        QCOMPARE(p.runHost.protocolCount(text(275)), 1);
        QVERIFY(p.prompter.messages().isEmpty());
    }

    // The polling thread ended on an error: no setpoint reaches the device any more, so the run is
    // held as on a lost device; no more rows, and the fault is reported once.
    void pollingThreadErrorHoldsTheRun()
    {
        Programmer1 p;
        QSignalSpy faults(&p.r.session, &RecordingSession::threadFault);
        QSignalSpy lines(&p.r.session, &RecordingSession::eventLine);
        p.addProgram({seg(60, 22.0)}, 1, true);
        QVERIFY(p.startForTicks());
        QVERIFY(p.run.startProgram());
        QCOMPARE(p.tickFrames(), QStringList{p.g("I", 22.0)});
        QVERIFY(p.run.isProgramRunning());
        const std::size_t rows = p.r.host.points();
        // What the polling thread leaves when its loop ends on an error.
        p.r.session.channel()->channelFault = true;
        p.r.recording.tick();
        QVERIFY(p.run.isSegmentHeld());
        QVERIFY(!p.run.isProgramRunning());
        p.r.recording.tick();
        QCOMPARE(p.r.host.points(), rows);
        QCOMPARE(faults.count(), 1);
        int reported = 0;
        for (const QList<QVariant>& line : lines)
            reported += line.at(0).toString().endsWith(QStringLiteral(" Fatal error (thread exception)!")) ? 1 : 0;
        QCOMPARE(reported, 1);
        QVERIFY(p.prompter.messages().isEmpty());
    }

    // A calendar start with recording suspended: what was recorded before goes to its file and the
    // run records into the next number from one sample. When that save fails nothing is dropped:
    // the chart keeps its rows, gains the start's sample and the failure is reported.
    void calendarStartRestartsTheRecord_data()
    {
        QTest::addColumn<bool>("saveFails");
        QTest::newRow("saved") << false;
        QTest::newRow("save fails") << true;
    }
    void calendarStartRestartsTheRecord()
    {
        QFETCH(bool, saveFails);
        // Only the wall time moves: the link's time-outs keep counting real milliseconds.
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Programmer1 p;
        p.addProgram({seg(30, 21.0)}, 1, true);
        QVERIFY(p.startForTicks());
        QVERIFY(p.tick(2));
        if (saveFails) {
            // A record folder under a regular file cannot be written, also as root.
            QFile blocker(p.r.folder.filePath(QStringLiteral("blocker")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            p.r.keeper.setBasePath(QFile::encodeName(blocker.fileName() + QStringLiteral("/rec")));
        }
        const int counter = p.r.keeper.counter();
        p.run.armCalendarStart(platform::clockNow() + 2.0 / 86400.0, QStringLiteral("Rec.xml"), false);
        QVERIFY(!p.run.isRecordingEnabled());
        const std::size_t points = p.r.host.points();
        QVERIFY(p.tick(1));
        QCOMPARE(p.r.host.points(), points);  // suspended: nothing recorded
        clock->advanceSeconds(3);
        QVERIFY(p.tick(1));
        QVERIFY(p.run.isRecordingEnabled());
        QVERIFY(p.run.isProgramRunning());
        if (saveFails) {
            QCOMPARE(p.r.host.points(), points + 1);
            QCOMPARE(p.r.keeper.counter(), counter);
            QVERIFY(p.r.host.restarts.empty());
            QVERIFY(!p.r.host.messages.isEmpty());  // the failed save was reported
        } else {
            QCOMPARE(p.r.keeper.counter(), counter + 1);
            QCOMPARE(p.r.host.points(), std::size_t(1));
            QCOMPARE(int(p.r.host.restarts.size()), 1);
            QVERIFY(QFile::exists(p.r.file(counter)));
            QCOMPARE(dataRows(p.r.file(counter)), int(points));
            QVERIFY(p.r.host.messages.isEmpty());
        }
        // The timer runs again after the save; the test goes on ticking by hand.
        QVERIFY(p.r.recording.isTicking());
        p.r.recording.stopTicks();
    }

    // A temperature segment steps on only on a temperature read: while the device is silent its
    // last value stands in the channel, at the target, but the segment waits; it steps on once the
    // device answers again.
    void targetWaitsForAReadTemperature()
    {
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Programmer1 p;
        RecordingSession& session = p.r.session;
        // The device idles at 20 degrees: the first segment's target is reached at once.
        p.addProgram({seg(30, 20.0, false, 1), seg(300, 20.0)});
        QVERIFY(p.startForTicks());
        QVERIFY(p.run.startProgram());
        QVERIFY(p.tick(2));
        const QString secondEntered = text(278) + QStringLiteral("S2") + text(279);
        QCOMPARE(p.runHost.protocolCount(secondEntered), 0);
        QVERIFY(!p.r.device.control("fault silent").isEmpty());
        QVERIFY(p.tickUntilAnswersStopped(*clock));
        // Well past the segment's ramp, within the time-out's grace: the run goes on, and waits.
        for (int i = 0; i < 15; ++i)
            p.r.recording.tick();
        QVERIFY(p.run.isProgramRunning());
        QCOMPARE(p.runHost.protocolCount(secondEntered), 0);
        QVERIFY(!p.r.device.control("fault none").isEmpty());
        for (int i = 0; i < 20 && p.runHost.protocolCount(secondEntered) == 0; ++i) {
            clock->advanceSeconds(1);
            p.r.recording.tick();
            QVERIFY(serveUntil([&] {
                const ChannelInterface* c = session.channel();
                return c && (!c->timeoutFlag || !c->pollPending());
            }, 30000));
        }
        QCOMPARE(p.runHost.protocolCount(secondEntered), 1);
        QVERIFY(p.run.isProgramRunning());
    }

    // The device goes away in the middle of a run (its program ends: the pseudo-terminal's other
    // side or the port closes). The rows go on as gaps; once the time-out has lasted its grace the
    // fault is reported once and the run is held; every row is saved and the recording closes.
    void deviceGoesAwayDuringARun_data()
    {
        QTest::addColumn<sessiontest::Link>("link");
        QTest::newRow("pty") << sessiontest::Link::Pty;
        QTest::newRow("tcp") << sessiontest::Link::Tcp;
    }
    void deviceGoesAwayDuringARun()
    {
        QFETCH(sessiontest::Link, link);
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Programmer1 p(link);
        RecordingSession& session = p.r.session;
        QSignalSpy reports(&session, &RecordingSession::timeoutReported);
        QSignalSpy faults(&session, &RecordingSession::threadFault);
        p.addProgram({seg(300, 22.0)}, 1, true);
        QVERIFY(p.startForTicks());
        QVERIFY(p.run.startProgram());
        QVERIFY(p.tick(2));
        QVERIFY(p.run.isProgramRunning());
        const std::size_t readRows = p.rows.size();
        QVERIFY(p.r.device.kill());
        QVERIFY(p.tickUntilAnswersStopped(*clock));
        QVERIFY(p.run.isProgramRunning());
        QCOMPARE(reports.count(), 0);
        // The grace runs out: one report, the run held.
        clock->advanceSeconds(61);
        p.r.recording.tick();
        QCOMPARE(reports.count(), 1);
        QVERIFY(p.run.isSegmentHeld());
        QVERIFY(!p.run.isProgramRunning());
        for (int i = 0; i < 3; ++i) {
            clock->advanceSeconds(3);
            p.r.recording.tick();
        }
        QCOMPARE(reports.count(), 1);
        QCOMPARE(faults.count(), 0);
        // A row per tick; from the first tick without an answer on, gaps only.
        QVERIFY(p.rows.size() > readRows + 4);
        for (std::size_t i = readRows + 1; i < p.rows.size(); ++i) {
            for (double v : p.rows[i])
                QVERIFY2(std::isnan(v), qPrintable(QString::number(i)));
        }
        QCOMPARE(p.r.host.points(), p.rows.size());
        QCOMPARE(p.r.keeper.saveBeforeClose([] {}), std::optional<QString>());
        QCOMPARE(dataRows(p.r.file(p.r.keeper.counter())), int(p.rows.size()));
        p.r.recording.closeChannel();
        QVERIFY(!session.channel());
    }

    // A run's ramps count ticks: while a run exists the recording refuses another rate and says
    // why; the rate in force stays. Once the run is over, a new rate takes force with the tick.
    void rateIsFixedWhileARunExists()
    {
        Programmer1 p;
        p.addProgram({seg(3, 20.0)});
        QVERIFY(p.startForTicks());
        QVERIFY(p.run.startProgram());
        QVERIFY(!p.r.recording.setRecordRate(5));
        QCOMPARE(p.r.host.messages, QStringList{text(130) + QLatin1Char('|') + text(392)});
        QVERIFY(p.tick(1));
        QCOMPARE(p.r.recording.recordRate(), 3);
        QCOMPARE(p.r.recording.requestedRecordRate(), 3);
        for (int i = 0; i < 10 && p.run.runExists(); ++i)
            QVERIFY(p.tick(1));
        QVERIFY(!p.run.runExists());
        QVERIFY(p.r.recording.setRecordRate(5));
        QVERIFY(p.tick(1));
        QCOMPARE(p.r.recording.recordRate(), 5);
        QCOMPARE(p.r.host.messages.size(), 1);
    }

    // A device outage under a programmer's recording, as under a data recording: the record file's
    // protocol has a line at the row where answers stopped and where they came back, and a request
    // the device did not answer is reported.
    void outageInTheRecordProtocol()
    {
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Programmer1 p;
        RecordingSession& session = p.r.session;
        QSignalSpy dropped(&session, &RecordingSession::commandsDropped);
        QVERIFY(p.startForTicks());
        const auto tickOnce = [&] {
            clock->advanceSeconds(1);
            p.r.recording.tick();
        };
        // Programmer ticks until the session sees the answers stop (or come back); between ticks the
        // link gives up on a request, or the polling cycle ends.
        const auto tickUntil = [&](bool stopped) {
            for (int i = 0; i < 20 && session.answersStopped() != stopped; ++i) {
                tickOnce();
                const bool served = serveUntil([&] {
                    const ChannelInterface* c = session.channel();
                    return c && (stopped ? c->timeoutFlag.load() : !c->timeoutFlag || !c->pollPending());
                }, 30000);
                if (session.answersStopped() != stopped && !served)
                    return false;
            }
            return session.answersStopped() == stopped;
        };
        QVERIFY(p.tick(2));
        QVERIFY(!p.r.device.control("fault silent").isEmpty());
        QVERIFY(tickUntil(true));
        QVERIFY(session.queueCommand(CommandInterpreter::buildCommandF(1)));
        for (int i = 0; i < 20 && dropped.isEmpty(); ++i) {
            serveUntil([&] { return session.channel() && session.channel()->commandDropped.load(); }, 30000);
            tickOnce();
        }
        QCOMPARE(dropped.count(), 1);
        QVERIFY(dropped.first().at(0).toStringList().contains(CommandInterpreter::buildCommandF(1)));
        QVERIFY(!p.r.device.control("fault none").isEmpty());
        QVERIFY(tickUntil(false));
        QVERIFY(p.tick(2));
        QVERIFY(!p.r.keeper.saveBeforeClose([] {}));
        QVERIFY2(p.r.host.messages.isEmpty(), qPrintable(p.r.host.messages.join(QLatin1Char('|'))));

        QFile f(p.r.file(p.r.keeper.counter()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY2(text.contains("Error: No answer from the device!"), text.constData());
        QVERIFY2(text.contains("Error: Device answers again!"), text.constData());
        QVERIFY(text.indexOf("No answer from the device!") < text.indexOf("Device answers again!"));
    }
};

QTEST_GUILESS_MAIN(TestProgrammerRecording)
#include "tst_programmer_recording.moc"
