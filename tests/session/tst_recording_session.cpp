// The recording session without a window: devicesim on 127.0.0.1, the real identification with its
// headless view, and a host of the test's own that stands for the chart; the channel recording
// above it with its one timer. Start, hand-over, record rate and the fault watch's reports.
#include "RecordingSession.h"

#include "ChannelRecording.h"
#include "ProgramSession.h"

#include "ChannelTestSupport.h"
#include "ConnectionParameters.h"
#include "SessionTestSupport.h"
#include "classChannelInterface.h"
#include "classIdentification.h"

#include "Clock.h"
#include "DateTime.h"

#include <Classlanguage.h>

#include <QSignalSpy>
#include <QtTest>

#include <optional>


using sessiontest::Link;
using sessiontest::NoFiles;
using sessiontest::Road;
using sessiontest::TestHost;

namespace {

ConnectionParameters tcpTo(int port)
{
    ConnectionParameters parameters;
    parameters.interfaceType = 2;
    parameters.host = QStringLiteral("127.0.0.1");
    parameters.port = QString::number(port);
    return parameters;
}

// A channel recording that has started against the device and is identified.
struct Running {
    explicit Running(const QStringList& simArguments = {})
        : device(QStringList{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--no-listing")} + simArguments)
        , recording(&host, files, *CLanguage::getInstance())
        , session(recording.session())
    {
    }
    // rate: the rate chosen before the start; none: the recording's own. A false start says why in
    // failure, so that a rare one on a loaded machine can be told apart.
    bool start(std::optional<int> rate)
    {
        if (!device.started())
            return fail("devicesim did not start");
        if (rate)
            recording.setRecordRate(*rate);
        if (recording.start(tcpTo(device.port), linkLibraryHandle(), std::make_unique<Identification>())
            != RecordingSession::StartResult::started)
            return fail("the start was refused");
        if (!serveUntil([this] { return session.isConnected() || session.identificationFailed(); }, 30000))
            return fail("neither identified nor failed within 30 s");
        if (!session.isConnected())
            return fail("the identification failed");
        return true;
    }
    bool fail(const char* why)
    {
        failure = QString::fromLatin1(why);
        return false;
    }
    // Ticks by hand until the channel flags a time-out.
    bool tickUntilTimeout()
    {
        return serveUntil([this] {
            if (!session.channel()->pollPending())
                recording.tick();
            return session.channel()->timeoutFlag.load();
        }, 20000);
    }

    SimProcess device;
    TestHost host;
    NoFiles files;
    ChannelRecording recording;
    RecordingSession& session;
    QString failure;
};

} // namespace

class TestRecordingSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
    }

    // Start, the identification's hand-over, the first tick before polling, then rows from the timer.
    void startHandsOverAndTicks()
    {
        Running r;
        QSignalSpy rows(&r.session, &RecordingSession::rowTaken);
        QSignalSpy identified(&r.session, &RecordingSession::deviceIdentified);
        QVERIFY(r.device.started());
        r.recording.setRecordRate(1);
        QCOMPARE(r.recording.start(tcpTo(r.device.port), linkLibraryHandle(), std::make_unique<Identification>()),
                 RecordingSession::StartResult::started);
        QVERIFY(r.session.isIdentifying());
        // A second start never replaces the channel.
        ChannelInterface* first = r.session.channel();
        QCOMPARE(r.recording.start(tcpTo(r.device.port), linkLibraryHandle(), std::make_unique<Identification>()),
                 RecordingSession::StartResult::busy);
        QCOMPARE(r.session.channel(), first);
        QVERIFY(serveUntil([&] { return r.session.isConnected(); }, 30000));

        QVERIFY(!r.session.isIdentifying());
        QCOMPARE(r.host.prepared, 1);
        QCOMPARE(r.host.starting, 1);
        QCOMPARE(r.host.running, 1);
        QCOMPARE(identified.count(), 1);
        QCOMPARE(identified.first().at(1).toInt(), 1);
        QVERIFY(!r.session.deviceText().isEmpty());
        // The device reports serial number 1234567 (hex 12D687) and its limits.
        QVERIFY(r.session.serialNumberKnown());
        QCOMPARE(r.session.deviceSerialNumber(), 0x12D687);
        QVERIFY(r.session.setpointMax() > r.session.setpointMin());
        QVERIFY(!r.host.rows.empty());
        // The first tick came before polling: no row from it.
        QCOMPARE(r.session.skippedRows(), 1);
        QCOMPARE(rows.count(), 0);
        QVERIFY(r.recording.isTicking());
        QCOMPARE(r.recording.tickIntervalMs(), 1000);

        QVERIFY(serveUntil([&] { return rows.count() >= 2; }, 10000));
        const auto values = rows.last().at(1).value<std::vector<double>>();
        QCOMPARE(int(values.size()), int(r.host.rows.size()));
        QCOMPARE(r.host.ticks, r.session.tickCount());
        r.recording.closeChannel();
        QVERIFY(!r.session.channel());
        QVERIFY(!r.recording.isTicking());
    }

    // Refused at the hand-over: the channel stays, stopped, until the next start.
    void refusedRecordingStops()
    {
        Running r;
        r.host.refuse = true;
        QVERIFY(!r.start(1));
        QVERIFY(r.session.identificationFailed());
        QCOMPARE(r.host.refused, 1);
        QCOMPARE(r.host.starting, 0);
        QVERIFY(!r.recording.isTicking());
        QVERIFY(r.session.channel());
    }

    // The one setter: a rate chosen while recording takes force at the end of the next tick.
    void recordRateChangesTheTickInterval_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("inForce");
        QTest::newRow("faster") << 1 << 1;
        QTest::newRow("slower") << 20 << 20;
        QTest::newRow("no whole seconds") << 0 << 5;
        QTest::newRow("negative") << -3 << 5;
    }
    void recordRateChangesTheTickInterval()
    {
        QFETCH(int, chosen);
        QFETCH(int, inForce);
        Running r;
        QVERIFY2(r.start(5), qPrintable(r.failure));
        QCOMPARE(r.recording.recordRate(), 5);
        QCOMPARE(r.recording.tickIntervalMs(), 5000);
        QSignalSpy applied(&r.recording, &ChannelRecording::recordRateApplied);
        r.recording.setRecordRate(chosen);
        QCOMPARE(r.recording.requestedRecordRate(), inForce);
        QCOMPARE(r.recording.recordRate(), 5);
        QCOMPARE(r.recording.tickIntervalMs(), 5000);
        r.recording.tick();
        QCOMPARE(r.recording.recordRate(), inForce);
        QCOMPARE(r.recording.tickIntervalMs(), inForce * 1000);
        QCOMPARE(applied.count(), inForce == 5 ? 0 : 1);
    }

    // The rate the tab was restored with changes nothing before the start and takes force there,
    // unless a rate chosen after it came first.
    void restoredRateTakesForceAtStart_data()
    {
        QTest::addColumn<int>("restored");
        QTest::addColumn<int>("chosenAfter");  // 0: none chosen
        QTest::addColumn<int>("inForce");
        QTest::newRow("restored") << 10 << 0 << 10;
        QTest::newRow("chosen after the restore") << 10 << 20 << 20;
        QTest::newRow("no whole seconds") << 0 << 0 << 3;
    }
    void restoredRateTakesForceAtStart()
    {
        QFETCH(int, restored);
        QFETCH(int, chosenAfter);
        QFETCH(int, inForce);
        Running r;
        r.recording.setRestoredRecordRate(restored);
        QCOMPARE(r.recording.requestedRecordRate(), 3);
        QCOMPARE(r.recording.recordRate(), 3);
        QCOMPARE(r.recording.tickIntervalMs(), 3000);
        if (chosenAfter != 0)
            r.recording.setRecordRate(chosenAfter);
        QVERIFY2(r.start(std::nullopt), qPrintable(r.failure));
        QCOMPARE(r.recording.recordRate(), inForce);
        QCOMPARE(r.recording.requestedRecordRate(), inForce);
        QCOMPARE(r.recording.tickIntervalMs(), inForce * 1000);
    }

    // A silent device: after the grace period one report, one mark; none while it is pending.
    void timeoutReportedOnce()
    {
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Running r;
        QVERIFY2(r.start(1), qPrintable(r.failure));
        r.recording.stopTicks();
        QSignalSpy reports(&r.session, &RecordingSession::timeoutReported);
        QSignalSpy marks(&r.session, &RecordingSession::errorMark);
        QSignalSpy lines(&r.session, &RecordingSession::eventLine);
        QVERIFY(!r.device.control("fault silent").isEmpty());
        QVERIFY(r.tickUntilTimeout());
        r.recording.tick();
        QVERIFY(r.session.timeoutTimer().isActive());
        QCOMPARE(reports.count(), 0);
        clock->advanceSeconds(61);
        r.recording.tick();
        QCOMPARE(reports.count(), 1);
        QVERIFY(reports.first().at(0).toString().startsWith(QStringLiteral("Channel: 1 Client: 1 Date: ")));
        QCOMPARE(marks.count(), 1);
        QCOMPARE(marks.first().at(1).toString(), CLanguage::getInstance()->getText(126));
        QVERIFY(lines.last().at(0).toString().endsWith(QStringLiteral(" Timeout!")));
        QCOMPARE(r.host.holds, 1);
        QVERIFY(r.session.channel()->closeRequested);
        clock->advanceSeconds(61);
        r.recording.tick();
        QCOMPARE(reports.count(), 1);
        QCOMPARE(marks.count(), 1);
        r.session.clearCloseRequest();
        QVERIFY(!r.session.channel()->closeRequested);
    }

    // A polling thread that ended on an error is reported once for its channel.
    void threadFaultReportedOnce()
    {
        Running r;
        QVERIFY2(r.start(1), qPrintable(r.failure));
        r.recording.stopTicks();
        QSignalSpy faults(&r.session, &RecordingSession::threadFault);
        QSignalSpy rows(&r.session, &RecordingSession::rowTaken);
        r.session.channel()->channelFault = true;
        r.recording.tick();
        r.recording.tick();
        QCOMPARE(faults.count(), 1);
        QCOMPARE(r.host.holds, 1);
        // Its values stand still: no row is recorded from them.
        QCOMPARE(rows.count(), 0);
        QVERIFY(!r.session.tickValues());
    }
    // A programmer window's tick runs its run's steps: the hand-over gives the run its first step
    // (a row of gaps before any poll), then the one timer ticks; each tick records one row.
    void programmerRecordingTicksItsRun()
    {
        struct View final : ProgramRunHost {
            int stateChanges = 0;
            int statusLines = 0;
            void showProfile(const ProgramProfile&) override {}
            void runStateChanged() override { ++stateChanges; }
            void showStatus(const QString&) override { ++statusLines; }
            bool hasProgramNodes() const override { return false; }
            TreeNodeRef selectedNode() const override { return nullptr; }
            void showMessage(const QString&, const QString&) override {}
            bool askYesNo(const QString&, const QString&, const QString&, const QString&) override { return false; }
        } view;
        Running r;
        r.host.programmer = true;
        r.recording.openProgramSession(1, view);
        QSignalSpy rows(&r.recording, &ChannelRecording::rowRecorded);
        QVERIFY2(r.start(1), qPrintable(r.failure));
        QVERIFY(!r.session.isIdentifying());
        QCOMPARE(r.host.running, 1);
        QCOMPARE(view.stateChanges, 1);
        QVERIFY(r.recording.isTicking());
        QVERIFY(serveUntil([&] { return view.statusLines >= 2; }, 10000));
        QCOMPARE(r.session.skippedRows(), 0);
        QCOMPARE(r.session.tickCount(), int(rows.count()));
        QVERIFY(rows.count() >= 3);
        r.recording.closeProgramSession();
    }

    // A failed identification keeps the channel with its link closed; the next start frees it and
    // connects anew.
    void failedIdentificationThenStartAgain()
    {
        Road road(Link::Tcp, {QStringLiteral("--fault"), QStringLiteral("silent")});
        QSignalSpy rows(&road.session, &RecordingSession::rowTaken);
        QVERIFY(road.device.started());
        QCOMPARE(road.start(), RecordingSession::StartResult::started);
        QVERIFY(serveUntil([&] { return road.session.identificationFailed(); }, 30000));
        QVERIFY(road.session.channel());
        QVERIFY(!road.session.isConnected());
        QVERIFY(!road.session.isBusy());
        QVERIFY(!road.device.control("fault none").isEmpty());
        QCOMPARE(road.start(), RecordingSession::StartResult::started);
        QVERIFY(!road.session.identificationFailed());
        QVERIFY(road.waitIdentified());
        QVERIFY(road.tick(2));
        QCOMPARE(rows.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestRecordingSession)
#include "tst_recording_session.moc"
