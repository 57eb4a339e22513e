// The recording session without a window: devicesim on 127.0.0.1 or a pseudo-terminal, the real
// identification with its headless view, and a host of the test's own that stands for the chart.
// The rows against the device's own values, the record rate, the fault watch and the hand-over.
#include "RecordingSession.h"

#include "ChannelTestSupport.h"
#include "SessionTestSupport.h"
#include "Classcommandinterpreter.h"
#include "ConnectionParameters.h"
#include "ValueGroups.h"
#include "classChannelInterface.h"
#include "classIdentification.h"

#include "Clock.h"
#include "DateTime.h"

#include <Classlanguage.h>

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <set>

using sessiontest::Link;
using sessiontest::SimDevice;

namespace {

class TestHost : public RecordingSessionHost {
public:
    int channelNumber() const override { return 1; }
    int windowKind() const override { return 0; }
    bool programmerMode() const override { return programmer; }
    QString text(int id) const override { return CLanguage::getInstance()->getText(id); }
    QString unknownDeviceText() const override { return text(176); }
    void showMessage(const QString& caption, const QString& message) override { messages << caption + QLatin1Char('|') + message; }
    RowLayout rowLayout() const override
    {
        RowLayout layout;
        layout.chart = true;
        // A device that lists its variables records them; the others the standard rows.
        layout.extended = !variables.empty();
        for (int row : rows) {
            if (!notRecorded.count(row))
                layout.standardRows.push_back(row);
        }
        // One chart series per shown row, or per listed variable.
        layout.liveSeries = layout.extended ? int(variables.size()) : int(rows.size());
        layout.chartPoints = points;
        return layout;
    }
    void enableValueRows(const QString& group) override
    {
        if (const valuegroups::ValueGroup* g = valuegroups::find(group))
            rows.insert(g->rows.begin(), g->rows.end());
    }
    void addDeviceValue(const VariableDescription& variable, bool) override
    {
        ++deviceValues;
        variables.push_back(variable);
    }
    bool prepareRecording(int) override
    {
        ++prepared;
        return !refuse;
    }
    void recordingRefused() override { ++refused; }
    void acquisitionStarting(int) override
    {
        ++starting;
        // As the window: the first tick comes before polling.
        session->tick();
    }
    void acquisitionRunning(int) override { ++running; }
    void tickFinished() override { ++ticks; }
    bool holdProgramOnFault() override
    {
        ++holds;
        return false;
    }

    RecordingSession* session = nullptr;
    bool programmer = false;
    std::set<int> rows;
    // Shown rows whose value is not recorded (a series without its value).
    std::set<int> notRecorded;
    std::vector<VariableDescription> variables;
    int points = 0;
    int deviceValues = 0;
    bool refuse = false;
    int prepared = 0;
    int refused = 0;
    int starting = 0;
    int running = 0;
    int ticks = 0;
    int holds = 0;
    QStringList messages;
};

ConnectionParameters tcpTo(int port)
{
    ConnectionParameters parameters;
    parameters.interfaceType = 2;
    parameters.host = QStringLiteral("127.0.0.1");
    parameters.port = QString::number(port);
    return parameters;
}

// A session that has started against the device and is identified.
struct Running {
    explicit Running(const QStringList& simArguments = {})
        : device(QStringList{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--no-listing")} + simArguments)
        , session(&host)
    {
        host.session = &session;
    }
    bool start(int rate)
    {
        if (!device.started())
            return false;
        session.setRecordRate(rate);
        if (session.start(tcpTo(device.port), linkLibraryHandle(), std::make_unique<Identification>())
            != RecordingSession::StartResult::started)
            return false;
        return serveUntil([this] { return session.isConnected() || session.identificationFailed(); }, 30000)
            && session.isConnected();
    }
    // Ticks by hand until the channel flags a time-out.
    bool tickUntilTimeout()
    {
        return serveUntil([this] {
            if (!session.channel()->pollRequested)
                session.tick();
            return session.channel()->timeoutFlag.load();
        }, 20000);
    }

    SimProcess device;
    TestHost host;
    RecordingSession session;
};

// A recording on either link: started, identified, ticked by the test after each complete
// polling cycle.
struct Road {
    explicit Road(Link link = Link::Tcp, const QStringList& simArguments = {})
        : device(link, simArguments)
        , session(&host)
    {
        host.session = &session;
    }
    RecordingSession::StartResult start(int rate = 1)
    {
        session.setRecordRate(rate);
        return session.start(device.parameters(), linkLibraryHandle(), std::make_unique<Identification>());
    }
    bool waitIdentified()
    {
        if (!serveUntil([this] { return session.isConnected() || session.identificationFailed(); }, 30000)
            || !session.isConnected())
            return false;
        // The test ticks.
        session.dataTimer().stop();
        return true;
    }
    bool startAndIdentify() { return device.started() && start() == RecordingSession::StartResult::started && waitIdentified(); }
    bool cycleDone()
    {
        return serveUntil([this] { return !session.channel() || !session.channel()->pollRequested; }, 30000)
            && session.channel();
    }
    // count ticks, each after the previous polling cycle is complete; then that tick's own cycle.
    bool tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            if (!cycleDone())
                return false;
            session.tick();
        }
        return cycleDone();
    }
    // Ticks until the channel reports a time-out (the device went silent); bounded.
    bool tickUntilTimeoutFlag()
    {
        for (int i = 0; i < 20; ++i) {
            session.tick();
            if (serveUntil([this] { return session.channel()->timeoutFlag.load(); }, 1500))
                return true;
        }
        return false;
    }

    SimDevice device;
    TestHost host;
    RecordingSession session;
};

QString englishText(int id)
{
    return CLanguage::getTextForLanguage(CLanguage::English, id);
}

// The index of the recorded value whose series is titled `title`: a listed variable's name, or a
// standard row's text; -1 when none.
int seriesIndex(const TestHost& host, const QString& title)
{
    if (!host.variables.empty()) {
        for (std::size_t i = 0; i < host.variables.size(); ++i) {
            if (host.variables[i].name.trimmed() == title)
                return int(i);
        }
        return -1;
    }
    int index = 0;
    for (int row : host.rows) {
        if (englishText(valuegroups::rowTextId(row)) == title)
            return index;
        ++index;
    }
    return -1;
}

} // namespace

Q_DECLARE_METATYPE(sessiontest::Link)

class TestRecordingSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        // The texts the window shows in its English program.
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    // Start, the identification's hand-over, the first tick before polling, then rows from the timer.
    void startHandsOverAndTicks()
    {
        Running r;
        QSignalSpy rows(&r.session, &RecordingSession::rowRecorded);
        QSignalSpy identified(&r.session, &RecordingSession::deviceIdentified);
        QVERIFY(r.device.started());
        r.session.setRecordRate(1);
        QCOMPARE(r.session.start(tcpTo(r.device.port), linkLibraryHandle(), std::make_unique<Identification>()),
                 RecordingSession::StartResult::started);
        QVERIFY(r.session.isIdentifying());
        // A second start never replaces the channel.
        ChannelInterface* first = r.session.channel();
        QCOMPARE(r.session.start(tcpTo(r.device.port), linkLibraryHandle(), std::make_unique<Identification>()),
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
        QVERIFY(r.session.dataTimer().isActive());
        QCOMPARE(r.session.dataTimer().interval(), 1000);

        QVERIFY(serveUntil([&] { return rows.count() >= 2; }, 10000));
        const auto values = rows.last().at(1).value<std::vector<double>>();
        QCOMPARE(int(values.size()), int(r.host.rows.size()));
        QCOMPARE(r.host.ticks, r.session.tickCount());
        r.session.closeChannel();
        QVERIFY(!r.session.channel());
        QVERIFY(!r.session.dataTimer().isActive());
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
        QVERIFY(!r.session.dataTimer().isActive());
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
        QVERIFY(r.start(5));
        QCOMPARE(r.session.recordRate(), 5);
        QCOMPARE(r.session.dataTimer().interval(), 5000);
        QSignalSpy applied(&r.session, &RecordingSession::recordRateApplied);
        r.session.setRecordRate(chosen);
        QCOMPARE(r.session.requestedRecordRate(), inForce);
        QCOMPARE(r.session.recordRate(), 5);
        QCOMPARE(r.session.dataTimer().interval(), 5000);
        r.session.tick();
        QCOMPARE(r.session.recordRate(), inForce);
        QCOMPARE(r.session.dataTimer().interval(), inForce * 1000);
        QCOMPARE(applied.count(), inForce == 5 ? 0 : 1);
    }

    // A silent device: after the grace period one report, one mark; none while it is pending.
    void timeoutReportedOnce()
    {
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Running r;
        QVERIFY(r.start(1));
        r.session.dataTimer().stop();
        QSignalSpy reports(&r.session, &RecordingSession::timeoutReported);
        QSignalSpy marks(&r.session, &RecordingSession::errorMark);
        QSignalSpy lines(&r.session, &RecordingSession::eventLine);
        QVERIFY(!r.device.control("fault silent").isEmpty());
        QVERIFY(r.tickUntilTimeout());
        r.session.tick();
        QVERIFY(r.session.timeoutTimer().isActive());
        QCOMPARE(reports.count(), 0);
        clock->advanceSeconds(61);
        r.session.tick();
        QCOMPARE(reports.count(), 1);
        QVERIFY(reports.first().at(0).toString().startsWith(QStringLiteral("Channel: 1 Client: 1 Date: ")));
        QCOMPARE(marks.count(), 1);
        QCOMPARE(marks.first().at(1).toString(), CLanguage::getInstance()->getText(126));
        QVERIFY(lines.last().at(0).toString().endsWith(QStringLiteral(" Timeout!")));
        QCOMPARE(r.host.holds, 1);
        QVERIFY(r.session.channel()->closeRequested);
        clock->advanceSeconds(61);
        r.session.tick();
        QCOMPARE(reports.count(), 1);
        QCOMPARE(marks.count(), 1);
        r.session.clearCloseRequest();
        QVERIFY(!r.session.channel()->closeRequested);
    }

    // A polling thread that ended on an error is reported once for its channel.
    void threadFaultReportedOnce()
    {
        Running r;
        QVERIFY(r.start(1));
        r.session.dataTimer().stop();
        QSignalSpy faults(&r.session, &RecordingSession::threadFault);
        QSignalSpy rows(&r.session, &RecordingSession::rowRecorded);
        r.session.channel()->channelFault = true;
        r.session.tick();
        r.session.tick();
        QCOMPARE(faults.count(), 1);
        QCOMPARE(r.host.holds, 1);
        // Its values stand still: no row is recorded from them.
        QCOMPARE(rows.count(), 0);
        QVERIFY(!r.session.tickValues());
    }
    // Start to ticking rows, over both links, with a listing device and one with fixed value groups:
    // each row holds what the device had at its poll.
    void recordsTheDevicesValues_data()
    {
        QTest::addColumn<Link>("link");
        QTest::addColumn<bool>("listing");
        QTest::newRow("tcp listing") << Link::Tcp << true;
        QTest::newRow("tcp fixed groups") << Link::Tcp << false;
        QTest::newRow("pty listing") << Link::Pty << true;
        QTest::newRow("pty fixed groups") << Link::Pty << false;
    }
    void recordsTheDevicesValues()
    {
        QFETCH(Link, link);
        QFETCH(bool, listing);
        // Switched off and at ambient temperature: the values stand still between poll and check.
        QStringList arguments = {QStringLiteral("--mode"), QStringLiteral("O"), QStringLiteral("--setpoint"), QStringLiteral("31.5")};
        if (!listing)
            arguments << QStringLiteral("--no-listing");
        Road road(link, arguments);
        QSignalSpy rows(&road.session, &RecordingSession::rowRecorded);
        QSignalSpy lines(&road.session, &RecordingSession::eventLine);
        QSignalSpy marks(&road.session, &RecordingSession::errorMark);
        QVERIFY(road.device.started());
        QCOMPARE(road.start(), RecordingSession::StartResult::started);
        // From the start on, a second start cannot make a second channel.
        ChannelInterface* first = road.session.channel();
        QCOMPARE(road.start(), RecordingSession::StartResult::busy);
        QCOMPARE(road.session.channel(), first);
        QVERIFY(road.waitIdentified());
        QCOMPARE(road.host.rowLayout().extended, listing);

        // The first tick came before polling: no row from it, but the start line.
        QCOMPARE(rows.count(), 0);
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.last().at(0).toString().endsWith(QStringLiteral("  Start of new data recording!")),
                 qPrintable(lines.last().at(0).toString()));

        QVERIFY(road.tick(3));
        QCOMPARE(rows.count(), 3);
        const double internal = road.device.stateValue(QStringLiteral("internal"));
        const double setpoint = road.device.stateValue(QStringLiteral("setpoint"));
        QCOMPARE(setpoint, 31.5);
        QVERIFY(road.tick(1));
        QCOMPARE(rows.count(), 4);
        const int ti = seriesIndex(road.host, listing ? QStringLiteral("TI") : QStringLiteral("TIntern"));
        const int sp = seriesIndex(road.host, listing ? QStringLiteral("SP") : QStringLiteral("Setpoint"));
        QVERIFY(ti >= 0 && sp >= 0);
        for (int i = 1; i < rows.count(); ++i) {
            const auto values = rows.at(i).at(1).value<std::vector<double>>();
            QVERIFY2(std::abs(values[std::size_t(ti)] - internal) < 0.006,
                     qPrintable(QStringLiteral("%1 %2").arg(values[std::size_t(ti)]).arg(internal)));
            QVERIFY2(std::abs(values[std::size_t(sp)] - setpoint) < 0.006,
                     qPrintable(QStringLiteral("%1 %2").arg(values[std::size_t(sp)]).arg(setpoint)));
        }
        // Every live series got one value per row.
        for (const QList<QVariant>& row : rows)
            QCOMPARE(int(row.at(1).value<std::vector<double>>().size()), road.host.rowLayout().liveSeries);
        QVERIFY(marks.isEmpty());
    }

    // A row that does not fit the live series is not recorded; the fault watch still runs.
    void rowOfAnotherLengthIsSkipped()
    {
        Road road(Link::Tcp, {QStringLiteral("--no-listing")});
        QSignalSpy rows(&road.session, &RecordingSession::rowRecorded);
        QVERIFY(road.startAndIdentify());
        QVERIFY(road.tick(1));
        QVERIFY(road.session.tickValues());
        // One value fewer than the chart has series.
        QVERIFY(!road.host.rows.empty());
        road.host.notRecorded.insert(*road.host.rows.begin());
        QVERIFY(!road.session.tickValues());
        const int recorded = rows.count();
        const int skipped = road.session.skippedRows();
        road.session.channel()->errorAnswer = true;
        QVERIFY(road.tick(1));
        QCOMPARE(rows.count(), recorded);
        QCOMPARE(road.session.skippedRows(), skipped + 1);
        QVERIFY(!road.session.channel()->errorAnswer);  // the fault watch ran
    }

    // A device that stays silent past the grace period: one report, one mark at the row's time,
    // sending stopped until the message has been shown.
    void silentDeviceReportedAfterGrace()
    {
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Road road;
        QSignalSpy rows(&road.session, &RecordingSession::rowRecorded);
        QSignalSpy marks(&road.session, &RecordingSession::errorMark);
        QSignalSpy lines(&road.session, &RecordingSession::eventLine);
        QSignalSpy reports(&road.session, &RecordingSession::timeoutReported);
        QVERIFY(road.startAndIdentify());
        QVERIFY(road.tick(2));
        QVERIFY(!road.device.control("fault silent").isEmpty());
        QVERIFY(road.tickUntilTimeoutFlag());
        // Grace starts with the first flagged tick.
        clock->advanceSeconds(1);
        road.session.tick();
        QVERIFY(road.session.timeoutTimer().isActive());
        QVERIFY(!road.session.channel()->closeRequested);
        clock->advanceSeconds(30);
        road.session.tick();
        QVERIFY(!road.session.channel()->closeRequested);
        const int rowsBefore = rows.count();
        clock->advanceSeconds(31);
        const platform::TDateTime reportStamp = platform::now();
        road.session.tick();
        QVERIFY(road.session.channel()->closeRequested);
        QVERIFY2(lines.last().at(0).toString().endsWith(QStringLiteral(" Timeout!")), qPrintable(lines.last().at(0).toString()));
        QCOMPARE(marks.count(), 1);
        QCOMPARE(QStringLiteral("Error: ") + marks.first().at(1).toString(), QStringLiteral("Error: Timeout!"));
        QCOMPARE(marks.first().at(0).toDouble(), reportStamp);
        QCOMPARE(rows.count(), rowsBefore + 1);
        // No second report while the first is pending.
        clock->advanceSeconds(61);
        road.session.tick();
        QCOMPARE(marks.count(), 1);
        QCOMPARE(reports.count(), 1);
        const QString message = reports.first().at(0).toString();
        QVERIFY2(message.startsWith(QStringLiteral("Channel: 1 Client: 1 Date: ")), qPrintable(message));
        QVERIFY(message.endsWith(QStringLiteral("Too many communication errors detected. Please check the data link.")));
        // The message shown, sending resumes.
        road.session.clearCloseRequest();
        QVERIFY(!road.session.channel()->closeRequested);
    }

    // A time-out that ends within the grace period is forgotten.
    void shortTimeoutIsForgotten()
    {
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Road road;
        QSignalSpy lines(&road.session, &RecordingSession::eventLine);
        QVERIFY(road.startAndIdentify());
        QVERIFY(!road.device.control("fault silent").isEmpty());
        QVERIFY(road.tickUntilTimeoutFlag());
        road.session.tick();
        QVERIFY(road.session.timeoutTimer().isActive());
        QVERIFY(!road.device.control("fault none").isEmpty());
        clock->advanceSeconds(20);
        QVERIFY(road.tick(2));
        QVERIFY(!road.session.timeoutTimer().isActive());
        QVERIFY(!road.session.isTimeoutReportArmed());
        for (const QList<QVariant>& line : lines)
            QVERIFY(!line.at(0).toString().contains(QStringLiteral("Timeout!")));
    }

    // Error answers are repeated, nothing is reported.
    void errorAnswerIsRepeated()
    {
        Road road;
        QVERIFY(road.startAndIdentify());
        QVERIFY(!road.device.control("fault error Y").isEmpty());
        QVERIFY(serveUntil([&] {
            if (!road.session.channel()->pollRequested)
                road.session.tick();
            return road.session.channel()->errorAnswer.load();
        }, 10000));
        QSignalSpy lines(&road.session, &RecordingSession::eventLine);
        QSignalSpy marks(&road.session, &RecordingSession::errorMark);
        road.session.tick();
        QVERIFY(!road.session.channel()->errorAnswer);
        QVERIFY(lines.isEmpty());
        QVERIFY(marks.isEmpty());
        QVERIFY(!road.session.channel()->closeRequested);
    }

    // A queued command the device never answered is named at the next tick.
    void droppedCommandIsReported()
    {
        Road road;
        QSignalSpy dropped(&road.session, &RecordingSession::commandsDropped);
        QVERIFY(road.startAndIdentify());
        QVERIFY(road.tick(1));
        QVERIFY(!road.device.control("fault silent").isEmpty());
        const QString frame = CommandInterpreter::buildCommandG(1, QStringLiteral("I"));
        QVERIFY(road.session.queueCommand(frame));
        road.session.channel()->pollRequested = true;
        QVERIFY(serveUntil([&] { return road.session.channel()->commandDropped.load(); }, 20000));
        road.session.tick();
        QCOMPARE(dropped.count(), 1);
        const QStringList frames = dropped.first().at(0).toStringList();
        QVERIFY2(frames.contains(frame), qPrintable(frames.join(QLatin1Char('|'))));
        QVERIFY(!road.session.channel()->commandDropped);
    }

    // A configuration error: reported once, with its mark; after the question polling resumes.
    void configurationErrorReportedOnce()
    {
        Road road;
        QSignalSpy lines(&road.session, &RecordingSession::eventLine);
        QSignalSpy marks(&road.session, &RecordingSession::errorMark);
        QSignalSpy reports(&road.session, &RecordingSession::configurationErrorReported);
        QVERIFY(road.startAndIdentify());
        QVERIFY(road.tick(1));
        road.session.channel()->configurationError = true;
        road.session.tick();
        QVERIFY(road.session.channel()->closeRequested);
        QVERIFY(lines.last().at(0).toString().endsWith(QStringLiteral(" Configuration error!")));
        QCOMPARE(marks.count(), 1);
        QCOMPARE(QStringLiteral("Error: ") + marks.first().at(1).toString(), QStringLiteral("Error: Configuration!"));
        QCOMPARE(reports.count(), 1);
        QVERIFY(reports.first().at(0).toString().endsWith(QStringLiteral("Configuration error!\r\nDo you want to stop recording?")));
        road.session.clearCloseRequest();
        QVERIFY(!road.session.channel()->closeRequested);
        road.session.tick();
        road.session.tick();
        serveUntil([] { return false; }, 300);
        QCOMPARE(reports.count(), 1);
        QCOMPARE(marks.count(), 1);
    }

    // A programmer window's tick is its run control's: the hand-over starts no timer of its own.
    void programmerRecordingStartsNoTimer()
    {
        Road road;
        road.host.programmer = true;
        QVERIFY(road.device.started());
        QCOMPARE(road.start(), RecordingSession::StartResult::started);
        QVERIFY(serveUntil([&] { return road.session.isConnected(); }, 30000));
        QVERIFY(!road.session.isIdentifying());
        QCOMPARE(road.host.running, 1);
        QVERIFY(!road.session.dataTimer().isActive());
    }

    // A failed identification keeps the channel with its link closed; the next start frees it and
    // connects anew.
    void failedIdentificationThenStartAgain()
    {
        Road road(Link::Tcp, {QStringLiteral("--fault"), QStringLiteral("silent")});
        QSignalSpy rows(&road.session, &RecordingSession::rowRecorded);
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
