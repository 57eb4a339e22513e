// The recording session on the road without a window: devicesim on 127.0.0.1 or a pseudo-terminal,
// the real identification, a host of the test's own that stands for the chart, the channel
// recording's ticks driven by the test. Each row holds what the device had at its poll; the fault
// watch (time-outs and their grace, error answers, dropped commands, configuration errors) reports
// what a window shows.
#include "RecordingSession.h"

#include "ChannelTestSupport.h"
#include "Classcommandinterpreter.h"
#include "HoleBook.h"
#include "SessionTestSupport.h"
#include "ValueGroups.h"
#include "classChannelInterface.h"

#include "Clock.h"
#include "DateTime.h"

#include <Classlanguage.h>

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using holebook::allGaps;
using sessiontest::Link;
using sessiontest::linesEndingWith;
using sessiontest::Road;
using sessiontest::TestHost;

namespace {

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

bool allRead(const std::vector<double>& values)
{
    return !values.empty() && std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

std::vector<double> rowValues(const QSignalSpy& rows, int i)
{
    return rows.at(i).at(1).value<std::vector<double>>();
}

// A device switched off at ambient temperature (its values stand still between poll and check),
// listing its variables or with the fixed value groups.
QStringList switchedOffDevice(bool listing, const QStringList& more = {})
{
    QStringList arguments = QStringList{QStringLiteral("--mode"), QStringLiteral("O")} + more;
    if (!listing)
        arguments << QStringLiteral("--no-listing");
    return arguments;
}

const QString noAnswer = QStringLiteral("No answer from the device!");
const QString answersAgain = QStringLiteral("Device answers again!");

} // namespace

using testlink::addLinkAndDeviceRows;

class TestRecordingRoad : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(linkLibraryHandle());
        // The texts the window shows in its English program.
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    // Start to ticking rows, over both links, with a listing device and one with fixed value groups:
    // each row holds what the device had at its poll.
    void recordsTheDevicesValues_data()
    {
        addLinkAndDeviceRows();
    }
    void recordsTheDevicesValues()
    {
        QFETCH(Link, link);
        QFETCH(bool, listing);
        Road road(link, switchedOffDevice(listing, {QStringLiteral("--setpoint"), QStringLiteral("31.5")}));
        QSignalSpy rows(&road.session, &RecordingSession::rowTaken);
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

    // A program's start and target watch read the device's latest temperatures from the session: a
    // standard row's by its slot, a listed variable's by its place in the list; read anew at each
    // call, never a value that is not finite, and none once the channel went.
    void latestValuesForAProgram_data()
    {
        QTest::addColumn<bool>("listing");
        QTest::newRow("listing") << true;
        QTest::newRow("fixed groups") << false;
    }
    void latestValuesForAProgram()
    {
        QFETCH(bool, listing);
        Road road(Link::Tcp, switchedOffDevice(listing));
        QVERIFY(!road.session.latestRowValue(0));
        QVERIFY(road.startAndIdentify());
        QVERIFY(road.tick(2));
        const double internal = road.device.stateValue(QStringLiteral("internal"));
        const double process = road.device.stateValue(QStringLiteral("process"));
        QVERIFY(std::isfinite(internal) && std::isfinite(process));
        const auto near = [](const std::optional<double>& value, double expected) {
            return value && std::abs(*value - expected) < 0.006;
        };
        if (listing) {
            const int ti = seriesIndex(road.host, QStringLiteral("TI"));
            const int te = seriesIndex(road.host, QStringLiteral("TE"));
            QVERIFY(ti >= 0 && te >= 0);
            QVERIFY(near(road.session.latestListValue(ti), internal));
            QVERIFY(near(road.session.latestListValue(te), process));
            QVERIFY(!road.session.latestListValue(int(road.host.variables.size()) + 5));
        } else {
            QVERIFY(near(road.session.latestRowValue(0), internal));
            QVERIFY(near(road.session.latestRowValue(1), process));
            // Read where the channel keeps them, at each call.
            ChannelInterface* channel = road.session.channel();
            double& slot = channel->latestValues[std::size_t(valuegroups::slotOfRow(0))];
            slot = -1.5;
            QCOMPARE(road.session.latestRowValue(0), std::optional<double>(-1.5));
            slot = std::numeric_limits<double>::quiet_NaN();
            QVERIFY(!road.session.latestRowValue(0));
        }
        QVERIFY(!road.session.latestRowValue(-1));
        QVERIFY(!road.session.latestRowValue(valuegroups::standardRowCount));
        QVERIFY(!road.session.latestListValue(-1));
        road.session.closeChannel();
        QVERIFY(!road.session.latestRowValue(1));
        QVERIFY(!road.session.latestListValue(0));
    }

    // Once the answers stop, the temperatures a program watches are unknown, as the rows have gaps:
    // the last ones read are not the device's now. They are known again with the next answer.
    void latestValuesUnknownWhileTheDeviceIsSilent_data() { latestValuesForAProgram_data(); }
    void latestValuesUnknownWhileTheDeviceIsSilent()
    {
        QFETCH(bool, listing);
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Road road(Link::Tcp, switchedOffDevice(listing));
        QVERIFY(road.startAndIdentify());
        QVERIFY(road.tick(2));
        const int ti = listing ? seriesIndex(road.host, QStringLiteral("TI")) : -1;
        const auto internal = [&] {
            return listing ? road.session.latestListValue(ti) : road.session.latestRowValue(0);
        };
        QVERIFY(internal());
        QVERIFY(!road.device.control("fault silent").isEmpty());
        QVERIFY(sessiontest::tickUntilAnswersStopped(road.recording, *clock));
        QVERIFY(!internal());
        QVERIFY(!road.session.latestRowValue(1));
        // Still unknown at the next silent tick.
        road.recording.tick();
        QVERIFY(!internal());
        QVERIFY(!road.device.control("fault none").isEmpty());
        QVERIFY(sessiontest::tickUntilAnswersBack(road.recording, *clock));
        QVERIFY(road.tick(1));
        QVERIFY(internal());
    }

    // A row that does not fit the live series is not recorded; the fault watch still runs.
    void rowOfAnotherLengthIsSkipped()
    {
        Road road(Link::Tcp, {QStringLiteral("--no-listing")});
        QSignalSpy rows(&road.session, &RecordingSession::rowTaken);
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
        QSignalSpy rows(&road.session, &RecordingSession::rowTaken);
        QSignalSpy marks(&road.session, &RecordingSession::errorMark);
        QSignalSpy lines(&road.session, &RecordingSession::eventLine);
        QSignalSpy reports(&road.session, &RecordingSession::timeoutReported);
        QVERIFY(road.startAndIdentify());
        QVERIFY(road.tick(2));
        QVERIFY(!road.device.control("fault silent").isEmpty());
        QVERIFY(road.tickUntilTimeoutFlag());
        // Grace starts with the first flagged tick.
        clock->advanceSeconds(1);
        road.recording.tick();
        QVERIFY(road.session.timeoutTimer().isActive());
        QVERIFY(!road.session.channel()->closeRequested);
        clock->advanceSeconds(30);
        road.recording.tick();
        QVERIFY(!road.session.channel()->closeRequested);
        const int rowsBefore = rows.count();
        clock->advanceSeconds(31);
        const platform::TDateTime reportStamp = platform::now();
        road.recording.tick();
        QVERIFY(road.session.channel()->closeRequested);
        QVERIFY2(lines.last().at(0).toString().endsWith(QStringLiteral(" Timeout!")), qPrintable(lines.last().at(0).toString()));
        QCOMPARE(marks.count(), 1);
        QCOMPARE(QStringLiteral("Error: ") + marks.first().at(1).toString(), QStringLiteral("Error: Timeout!"));
        QCOMPARE(marks.first().at(0).toDouble(), reportStamp);
        QCOMPARE(rows.count(), rowsBefore + 1);
        // No second report while the first is pending.
        clock->advanceSeconds(61);
        road.recording.tick();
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
        road.recording.tick();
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
        // A cycle's end comes with its answers decoded: the error answer is looked for before the next tick.
        QVERIFY(serveUntil([&] {
            if (road.session.channel()->errorAnswer)
                return true;
            if (!road.session.channel()->pollPending())
                road.recording.tick();
            return road.session.channel()->errorAnswer.load();
        }, 10000));
        QSignalSpy lines(&road.session, &RecordingSession::eventLine);
        QSignalSpy marks(&road.session, &RecordingSession::errorMark);
        road.recording.tick();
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
        road.session.channel()->requestPoll();
        QVERIFY(serveUntil([&] { return road.session.channel()->commandDropped.load(); }, 20000));
        road.recording.tick();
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
        road.recording.tick();
        QVERIFY(road.session.channel()->closeRequested);
        QVERIFY(lines.last().at(0).toString().endsWith(QStringLiteral(" Configuration error!")));
        QCOMPARE(marks.count(), 1);
        QCOMPARE(QStringLiteral("Error: ") + marks.first().at(1).toString(), QStringLiteral("Error: Configuration!"));
        QCOMPARE(reports.count(), 1);
        QVERIFY(reports.first().at(0).toString().endsWith(QStringLiteral("Configuration error!\r\nDo you want to stop recording?")));
        road.session.clearCloseRequest();
        QVERIFY(!road.session.channel()->closeRequested);
        road.recording.tick();
        road.recording.tick();
        serveUntil([] { return false; }, 300);
        QCOMPARE(reports.count(), 1);
        QCOMPARE(marks.count(), 1);
    }

    // A device that stops answering and comes back: the ticks of the outage record gaps, never the
    // last values read; the event report and the protocol get a line when answers stop and when
    // they come back, at the time of their rows.
    void outageRecordedAsGaps_data()
    {
        addLinkAndDeviceRows();
    }
    void outageRecordedAsGaps()
    {
        QFETCH(Link, link);
        QFETCH(bool, listing);
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Road road(link, switchedOffDevice(listing));
        QSignalSpy rows(&road.session, &RecordingSession::rowTaken);
        QSignalSpy lines(&road.session, &RecordingSession::eventLine);
        QSignalSpy links(&road.session, &RecordingSession::linkProtocolLine);
        QSignalSpy reports(&road.session, &RecordingSession::timeoutReported);
        QVERIFY(road.startAndIdentify());
        QVERIFY(road.tick(2));
        QCOMPARE(rows.count(), 2);
        QVERIFY(allRead(rowValues(rows, 1)));
        const int serial = road.session.deviceSerialNumber();

        QVERIFY(!road.device.control("fault silent").isEmpty());
        QVERIFY(sessiontest::tickUntilAnswersStopped(road.recording, *clock));
        const int stopRow = rows.count() - 1;
        QVERIFY2(allGaps(rowValues(rows, stopRow)), "the tick that found no answer recorded values");
        QCOMPARE(links.count(), 1);
        QCOMPARE(links.first().at(1).toString(), noAnswer);
        QCOMPARE(links.first().at(0).toDouble(), rows.at(stopRow).at(0).toDouble());
        QCOMPARE(linesEndingWith(lines, noAnswer), 1);
        // The outage goes on: one gap row per tick, nothing reported again.
        for (int i = 0; i < 3; ++i) {
            clock->advanceSeconds(1);
            road.recording.tick();
        }
        QCOMPARE(rows.count(), stopRow + 4);
        for (int i = stopRow; i < rows.count(); ++i)
            QVERIFY2(allGaps(rowValues(rows, i)), qPrintable(QString::number(i)));
        QCOMPARE(links.count(), 1);

        QVERIFY(!road.device.control("fault none").isEmpty());
        QVERIFY(sessiontest::tickUntilAnswersBack(road.recording, *clock));
        const int backRow = rows.count() - 1;
        QCOMPARE(links.count(), 2);
        QCOMPARE(links.last().at(1).toString(), answersAgain);
        QCOMPARE(links.last().at(0).toDouble(), rows.at(backRow).at(0).toDouble());
        QCOMPARE(linesEndingWith(lines, answersAgain), 1);
        // Whatever the return tick had not read again stays a gap; a whole cycle later every value is read.
        for (int i = stopRow; i < backRow; ++i)
            QVERIFY2(allGaps(rowValues(rows, i)), qPrintable(QString::number(i)));
        QVERIFY(road.tick(2));
        QVERIFY(allRead(rowValues(rows, rows.count() - 1)));
        // The same device: its serial number was asked again and nothing more is said.
        QVERIFY(road.tick(1));
        QCOMPARE(links.count(), 2);
        QCOMPARE(road.session.deviceSerialNumber(), serial);
        QCOMPARE(reports.count(), 0);
    }

    // Another unit answers on the link after an outage: an event line and a protocol line name its
    // serial number; the recording keeps its device's number.
    void otherDeviceAfterOutage_data()
    {
        QTest::addColumn<Link>("link");
        QTest::newRow("tcp") << Link::Tcp;
        QTest::newRow("pty") << Link::Pty;
    }
    void otherDeviceAfterOutage()
    {
        QFETCH(Link, link);
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Road road(link);
        QSignalSpy lines(&road.session, &RecordingSession::eventLine);
        QSignalSpy links(&road.session, &RecordingSession::linkProtocolLine);
        QVERIFY(road.startAndIdentify());
        QVERIFY(road.tick(1));
        const int serial = road.session.deviceSerialNumber();
        QVERIFY(serial != 4711);
        QVERIFY(!road.device.control("fault silent").isEmpty());
        QVERIFY(sessiontest::tickUntilAnswersStopped(road.recording, *clock));
        QCOMPARE(road.device.control("serial 4711"), QStringLiteral("ok serial 4711"));
        QVERIFY(!road.device.control("fault none").isEmpty());
        QVERIFY(sessiontest::tickUntilAnswersBack(road.recording, *clock));
        const QString other = QStringLiteral("Another device answers (serial number 4711)!");
        // The question goes out with the next polling cycle; its answer is reported at the tick after.
        for (int i = 0; i < 5 && links.count() < 3; ++i)
            QVERIFY(road.tick(1));
        QCOMPARE(links.count(), 3);
        QCOMPARE(links.last().at(1).toString(), other);
        QCOMPARE(linesEndingWith(lines, other), 1);
        QCOMPARE(road.session.deviceSerialNumber(), serial);
    }

    // Each recording of a window reports its own configuration error.
    void configurationErrorReportedInEachRecording()
    {
        Road road;
        QSignalSpy reports(&road.session, &RecordingSession::configurationErrorReported);
        QSignalSpy marks(&road.session, &RecordingSession::errorMark);
        for (int recording = 1; recording <= 2; ++recording) {
            QVERIFY(road.startAndIdentify());
            QVERIFY(road.tick(1));
            road.session.channel()->configurationError = true;
            road.recording.tick();
            QCOMPARE(reports.count(), recording);
            QCOMPARE(marks.count(), recording);
            QCOMPARE(marks.last().at(1).toString(), QStringLiteral("Configuration!"));
            road.session.clearCloseRequest();
            // The recording ends as the window ends it.
            road.session.closeChannel();
            road.session.setConnected(false);
        }
    }
};

QTEST_GUILESS_MAIN(TestRecordingRoad)
#include "tst_recording_road.moc"
