// A recording and its record files without a window: the channel recording against devicesim on
// 127.0.0.1, its tick running the session's steps and the record-file keeper's schedule, a host of
// the test's own that stands for the chart and the real record-file object, the test clock for the
// wall time. The hourly save and the 12 h rotation come from the acquisition tick; the rows
// recorded before the polling thread ended stay and the final save writes them.
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "ChannelTestSupport.h"
#include "RecordedChart.h"
#include "SessionTestSupport.h"

#include "Classdataprocess.h"
#include "HoleBook.h"
#include "RecordFileNames.h"
#include "ValueGroups.h"
#include "classChannelInterface.h"
#include "classIdentification.h"

#include "ChartStream.h"
#include "Clock.h"
#include "DateTime.h"

#include <Classlanguage.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <set>

using sessiontest::Recording;

class TestRecordingFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(linkLibraryHandle()); }

    // The acquisition tick saves on the hour and moves on to the next numbered file after 12 h;
    // the final save writes the second file.
    void hourlySaveAndRotation()
    {
        // The test clock moves the time that passed, the wall time with it; the link's time-outs keep
        // counting real milliseconds.
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Recording r;
        QVERIFY(r.startAndIdentify());
        const double start = r.keeper.fileStart();
        const QString first = r.file(1);
        const QString second = r.file(2);
        QCOMPARE(QFile::decodeName(r.keeper.firstPath()), first);
        QVERIFY(r.tick(3));
        QVERIFY(!QFile::exists(first));

        clock->advanceSeconds(3600);
        QVERIFY(r.tick(1));
        QVERIFY(QFile::exists(first));
        const int rows = int(r.host.points());
        QVERIFY(rows >= 4);
        QCOMPARE(dataRows(first), rows);
        QCOMPARE(r.keeper.lastSave(), start + 3600.0 / 86400.0);

        QVERIFY(r.tick(2));
        clock->advanceSeconds(11 * 3600);
        QVERIFY(r.tick(1));
        QCOMPARE(r.keeper.counter(), 2);
        QCOMPARE(r.host.newFiles, std::vector<int>({2}));
        QCOMPARE(dataRows(first), rows + 3);
        QVERIFY(!QFile::exists(second));
        QVERIFY(r.tick(2));
        QVERIFY(r.host.points() >= 1);

        // The final save writes the second file.
        QVERIFY(!r.keeper.saveBeforeClose([] {}));
        QVERIFY(dataRows(second) >= 1);
        QVERIFY(r.host.messages.isEmpty());
    }

    // The polling thread ended on an error: reported once, no more rows; those recorded stay and
    // the final save writes them.
    void pollingThreadErrorKeepsTheRows()
    {
        Recording r;
        QSignalSpy faults(&r.session, &RecordingSession::threadFault);
        QSignalSpy lines(&r.session, &RecordingSession::eventLine);
        QVERIFY(r.startAndIdentify());
        QVERIFY(r.tick(3));
        const int rows = int(r.host.points());
        QVERIFY(rows >= 2);
        // What the polling thread leaves when its loop ends on an error.
        r.session.channel()->channelFault = true;
        for (int i = 0; i < 4; ++i) {
            r.recording.tick();
            serveUntil([] { return false; }, 50);
        }
        QCOMPARE(int(r.host.points()), rows);
        QCOMPARE(faults.count(), 1);
        int reported = 0;
        for (const QList<QVariant>& line : lines)
            reported += line.at(0).toString().endsWith(QStringLiteral(" Fatal error (thread exception)!")) ? 1 : 0;
        QCOMPARE(reported, 1);
        QVERIFY(!r.keeper.saveBeforeClose([] {}));
        QCOMPARE(dataRows(r.file(1)), rows);
    }

    // An acquisition restarted in a window that keeps its chart: the file's protocol says where the
    // new recording begins, at its first row (the first tick reads nothing yet and records no row).
    void restartedAcquisitionInTheProtocol()
    {
        CLanguage::getInstance()->setLanguage(CLanguage::English);
        Recording r;
        QVERIFY(r.startAndIdentify());
        QVERIFY(r.tick(3));
        const std::size_t before = r.host.points();
        QVERIFY(before >= 2);
        r.session.closeChannel();
        r.session.setConnected(false);
        QVERIFY(r.startAndIdentify());
        QVERIFY(r.tick(2));
        QVERIFY(r.host.points() > before);
        QVERIFY(!r.keeper.saveBeforeClose([] {}));
        QFile f(r.file(1));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        QCOMPARE(dataRows(r.file(1)), int(r.host.points()));
        QVERIFY2(file.contains(";Error: New data recording!\r\n"), file.constData());
        QCOMPARE(file.count("New data recording!"), 1);
    }

    // A device outage in the record file: its ticks' rows hold gap cells, never the last values
    // read, and the protocol holds a line at the row where answers stopped and where they came back.
    void outageInTheRecordFile()
    {
        CLanguage::getInstance()->setLanguage(CLanguage::English);
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Recording r;
        QVERIFY(r.startAndIdentify());
        QVERIFY(r.tickAfterASecond(*clock));
        QVERIFY(r.tickAfterASecond(*clock));
        QVERIFY(!r.device.control("fault silent").isEmpty());
        QVERIFY(sessiontest::tickUntilAnswersStopped(r.recording, *clock));
        for (int i = 0; i < 2; ++i) {
            clock->advanceSeconds(1);
            r.recording.tick();
        }
        QVERIFY(!r.device.control("fault none").isEmpty());
        QVERIFY(sessiontest::tickUntilAnswersBack(r.recording, *clock));
        QVERIFY(r.tickAfterASecond(*clock));
        QVERIFY(r.tickAfterASecond(*clock));
        QVERIFY(!r.keeper.saveBeforeClose([] {}));
        QVERIFY(r.host.messages.isEmpty());

        QFile f(r.file(1));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QByteArray stopTime, backTime;
        std::vector<QList<QByteArray>> rows;
        bool data = false;
        for (QByteArray line : lines) {
            line = line.trimmed();
            if (line.startsWith("[DATA]")) {
                data = true;
                continue;
            }
            const QList<QByteArray> cells = line.split(';');
            if (data && cells.size() > 2) {
                rows.push_back(cells);
            } else if (cells.size() == 3 || (cells.size() == 4 && cells[0] == "[PROTOCOL]")) {
                const QByteArray time = cells[cells.size() - 2];
                if (cells.last() == "Error: No answer from the device!")
                    stopTime = time;
                else if (cells.last() == "Error: Device answers again!")
                    backTime = time;
            }
        }
        QVERIFY2(!stopTime.isEmpty() && !backTime.isEmpty(), lines.join('\n').constData());
        int gapRows = 0;
        bool afterStop = false;
        for (const QList<QByteArray>& cells : rows) {
            if (cells[1] == stopTime)
                afterStop = true;
            if (cells[1] == backTime)
                break;
            if (!afterStop)
                continue;
            ++gapRows;
            for (int c = 2; c < cells.size(); ++c)
                QVERIFY2(cells[c] == "NAN", cells.join(';').constData());
        }
        QVERIFY(gapRows >= 3);
        // Read again at the end.
        for (int c = 2; c < rows.back().size(); ++c)
            QVERIFY2(rows.back()[c] != "NAN", rows.back().join(';').constData());
    }

    // The program holds the recording's ticks for seconds (the close question answered No, a save's
    // message box): every tick due meanwhile is a row at the time it was due, a period apart, the
    // first half a period or more after the last row; the late tick's row comes half a period or more
    // after them; the hole's line spans its rows without values and says that the program held the
    // recording, not that its ticks did not come.
    void heldTicksAreToldAsHeld()
    {
        CLanguage::getInstance()->setLanguage(CLanguage::English);
        // A clock of the test's that follows the time that passes; the hold moves it on at once.
        auto clock = std::make_shared<platform::FollowingClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Recording r;
        QSignalSpy events(&r.session, &RecordingSession::eventLine);
        std::vector<qint64> cameMs;
        QObject::connect(&r.recording, &ChannelRecording::rowRecorded,
                         [&](double, const std::vector<double>&) { cameMs.push_back(clock->elapsedMs()); });
        QVERIFY(r.startAndIdentify());
        r.recording.startTicks();
        QTRY_VERIFY_WITH_TIMEOUT(r.host.points() >= 3, 30000);
        const std::size_t before = r.host.points();
        const qint64 lastMs = r.session.lastRowElapsedMs();
        const qint64 dueMs = r.session.nextTickDueMs();
        {
            const ChannelRecording::TickPause pause(r.recording);
            clock->advanceMs(5000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(r.host.points() >= before + 8, 30000);
        r.recording.stopTicks();
        QVERIFY(!r.keeper.saveBeforeClose([] {}));

        const std::vector<double>& x = r.host.chart.series.front().x;
        const std::vector<double>& y = r.host.chart.series.front().y;
        // The late tick's rows came at once: the held ticks' rows, then its own.
        std::size_t late = before;
        while (late + 1 < x.size() && cameMs[late + 1] - cameMs[before] < 100)
            ++late;
        // The rows of the held ticks: where they were due, a period apart.
        QVERIFY(late < x.size() && late > before);
        for (std::size_t i = before; i < late; ++i) {
            const qint64 at = operation::millisecondsBetween(x[before - 1], x[i]) + lastMs;
            QVERIFY2(std::llabs(at - (dueMs + qint64(i - before) * 1000)) <= 1,
                     qPrintable(QStringLiteral("row %1 at %2 ms, the tick was due at %3").arg(i).arg(at).arg(dueMs + qint64(i - before) * 1000)));
            // Those after the first hold nothing: nothing was requested in their periods.
            if (i > before)
                QVERIFY2(std::isnan(y[i]), qPrintable(QString::number(i)));
        }
        // Every tick due in the hold has its row: the late tick half a period to a period and a half
        // after the last.
        const qint64 lastDueMs = dueMs + qint64(late - 1 - before) * 1000;
        const qint64 lateAfterMs = operation::millisecondsBetween(x[before - 1], x[late]) + lastMs - lastDueMs;
        QVERIFY2(lateAfterMs >= 500 && lateAfterMs < 1500, qPrintable(QString::number(lateAfterMs)));
        QVERIFY(late - before >= 4);
        // Told once, from the first row without values to the last.
        std::size_t firstEmpty = before;
        while (!std::isnan(y[firstEmpty]))
            ++firstEmpty;
        std::size_t lastEmpty = firstEmpty;
        while (lastEmpty + 1 <= late && std::isnan(y[lastEmpty + 1]))
            ++lastEmpty;
        QVERIFY(!std::isnan(y[lastEmpty + 1]) || lastEmpty + 1 > late);
        const QString held = holebook::holeText(CLanguage::textNoValuesReadHeld, x[firstEmpty], x[lastEmpty]);
        const sessiontest::ReadBack file = sessiontest::readRecordFile(r.file(1));
        QCOMPARE(file.result, 0);
        QCOMPARE(file.rows.size(), x.size());
        const QString wrong = holebook::toldOnce(events, file.protocol, {held}, file.rows[firstEmpty].time);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
};

QTEST_GUILESS_MAIN(TestRecordingFiles)
#include "tst_recording_files.moc"
