// Record files of a recording against the simulated device, on the test clock: the acquisition
// tick's hourly save and 12 h rotation into the next numbered file, a programmer's new file that
// starts with a row, and a service recording's coded copy decoded back and equal to the full text.
#include "RecordFilesSupport.h"
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"
#include "RecordRoad.h"

#include "RecordFileNames.h"
#include "classChannelInterface.h"

#include "ChartStream.h"

#include <QDir>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <map>

#include <QPlainTextEdit>

using namespace windowtest;
using recordroad::Options;
using recordroad::Road;

class TestRecordFilesRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(windowtest::useTempFolderIn(temp));
    }
    void init() { QVERIFY(ProgramFolder().copied); }

    void hourlySaveAndRotation_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("service recording") << int(WindowKind::serviceRecord);
    }
    void hourlySaveAndRotation()
    {
        QFETCH(int, kind);
        // The test clock moves the time that passed, the wall time with it; the link's time-outs keep
        // counting real milliseconds.
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Program p;
        Options o;
        o.kind = kind;
        Road road(p, o);
        QVERIFY(road.device.started());
        QVERIFY(road.startAndIdentify());
        TmdiSubWindow* w = road.window;
        const double start = w->recordFiles().fileStart();
        const QString base = QFile::decodeName(w->recordFiles().basePath());
        const QString first = operation::recordFileName(base, road.slot, 1);
        const QString second = operation::recordFileName(base, road.slot, 2);
        QVERIFY(road.tick(3));
        QVERIFY(!QFile::exists(first));

        clock->advanceSeconds(3600);
        QVERIFY(road.tick(1));
        QVERIFY(QFile::exists(first));
        const int rows = w->scope()->getValueCount();
        QVERIFY(rows >= 4);
        QCOMPARE(recordtest::dataRows(first), rows);
        QCOMPARE(w->recordFiles().lastSave(), start + 3600.0 / 86400.0);
        if (kind == WindowKind::serviceRecord) {
            const QString coded = operation::codedCopyName(first);
            QVERIFY(QFile::exists(coded));
            const QByteArray decoded = recordtest::decodeZyk(recordtest::readAll(coded));
            QVERIFY(!decoded.isEmpty());
            QCOMPARE(decoded, recordtest::fullText(*w));
            // What only the coded copy holds: the hidden service values and bit-field traces.
            const QByteArray plain = recordtest::readAll(first);
            int hiddenSeries = 0;
            for (const series& s : w->series().list()) {
                if (!s.hidden && !s.bitfield)
                    continue;
                ++hiddenSeries;
                const QByteArray title = ";" + s.title.toUtf8() + ";";
                QVERIFY2(!plain.contains(title), title.constData());
            }
            QVERIFY(decoded.size() > plain.size());
        }

        QVERIFY(road.tick(2));
        clock->advanceSeconds(11 * 3600);
        QVERIFY(road.tick(1));
        QCOMPARE(w->recordFiles().counter(), 2);
        QCOMPARE(recordtest::dataRows(first), rows + 3);
        QVERIFY(!QFile::exists(second));
        QVERIFY(w->infoPages().info()->toPlainText().contains(second));
        QVERIFY(road.tick(2));
        QVERIFY(w->scope()->getValueCount() >= 1);

        // The close saves the second file.
        p.prompts.yesNoAnswers = {true};
        QVERIFY(w->close());
        flushDeletes();
        QVERIFY(recordtest::dataRows(second) >= 1);
        QVERIFY(p.prompts.messages().isEmpty());
    }

    // A chosen name whose first file is free but whose coded copy is there from an earlier service
    // recording: a service recording would replace that copy at its first save, so the user is asked
    // (a No opens the dialog again); a data recording writes no coded copy and asks nothing.
    void codedCopyOfTheChosenNameIsAskedFor_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("service recording") << int(WindowKind::serviceRecord);
        QTest::newRow("data recording") << int(WindowKind::dataRecord);
    }
    void codedCopyOfTheChosenNameIsAskedFor()
    {
        QFETCH(int, kind);
        const bool service = kind == WindowKind::serviceRecord;
        Program p;
        Options o;
        o.kind = kind;
        Road road(p, o);
        QVERIFY(road.openWindow());
        const QString chosen = QDir(road.recordsFolder()).filePath(QStringLiteral("rec"));
        const QString first = operation::recordFileName(chosen, road.slot, 1);
        const QString coded = operation::codedCopyName(first);
        const QByteArray earlier = "an earlier service recording's coded copy";
        {
            QFile f(coded);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(earlier) == earlier.size());
        }
        p.prompts.yesNoAnswers = {false};
        QVERIFY(road.pressStart());
        QVERIFY(road.confirmIdentification());
        QVERIFY(road.waitIdentified());
        const auto asked = std::count_if(p.prompts.asked.begin(), p.prompts.asked.end(),
                                         [](const auto& a) { return a.kind == QLatin1String("askYesNo"); });
        const auto dialogs = std::count_if(p.prompts.asked.begin(), p.prompts.asked.end(),
                                           [](const auto& a) { return a.kind == QLatin1String("save"); });
        QCOMPARE(int(asked), service ? 1 : 0);
        QCOMPARE(int(dialogs), service ? 2 : 1);
        const QString taken = QFile::decodeName(road.window->recordFiles().firstPath());
        QCOMPARE(taken == first, !service);
        QCOMPARE(recordtest::readAll(coded), earlier);
    }

    // A programmer window's new file starts with a row at once: on a relative time axis at 00:00:00,
    // with the values of the tick that saved the last file; the tick goes on.
    void programmerRotationStartsWithARow_data()
    {
        QTest::addColumn<bool>("listing");
        QTest::newRow("listing device") << true;
        QTest::newRow("fixed value groups") << false;
    }
    void programmerRotationStartsWithARow()
    {
        QFETCH(bool, listing);
        // The test clock moves the time that passed, the wall time with it; the link's time-outs keep
        // counting real milliseconds.
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Program p;
        Options o;
        o.kind = WindowKind::programmer;
        // Switched off and at ambient temperature: the values stand still between the tick and the new file.
        o.simArguments = {QStringLiteral("--mode"), QStringLiteral("O")};
        if (!listing)
            o.simArguments << QStringLiteral("--no-listing");
        Road road(p, o);
        QVERIFY(road.device.started());
        QVERIFY(road.openWindow());
        connectionTab(road.window).recordAxisStyle->setCurrentIndex(0);  // relative
        QVERIFY(road.pressStart());
        QVERIFY(road.confirmIdentification());
        QVERIFY(road.waitIdentified());
        TmdiSubWindow* w = road.window;
        QSignalSpy rows(&w->channelRecording(), &ChannelRecording::rowRecorded);
        // A slow tick: the timer runs, yet only the test ticks.
        w->channelRecording().setRecordRate(30);
        w->recordFiles().setMaxRecordSpan(7200);
        const QString base = QFile::decodeName(w->recordFiles().basePath());
        const QString first = operation::recordFileName(base, road.slot, 1);
        const QString second = operation::recordFileName(base, road.slot, 2);
        QVERIFY(road.tick(2));
        QCOMPARE(w->channelRecording().recordRate(), 30);
        w->channelRecording().startTicks();
        clock->advanceSeconds(3600);
        QVERIFY(road.tick(1));
        QCOMPARE(w->recordFiles().counter(), 1);
        const int saved = w->scope()->getValueCount();

        clock->advanceSeconds(3600);
        QVERIFY(road.tick(1));
        QCOMPARE(w->recordFiles().counter(), 2);
        QVERIFY(w->channelRecording().isTicking());
        QCOMPARE(w->scope()->getValueCount(), 1);
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        w->scope()->saveChartToStream(&buffer);
        platform::ChartStreamData chart;
        QVERIFY(platform::decodeChartStream(buffer.data(), chart));
        QCOMPARE(chart.series.size(), std::size_t(w->scope()->getSeriesCount()));
        QCOMPARE(chart.series[0].x.size(), std::size_t(1));
        const double day = std::floor(w->recordFiles().fileStart());
        QVERIFY2(std::abs(chart.series[0].x[0] - day) < 1e-9,
                 qPrintable(QString::number(chart.series[0].x[0], 'f', 9) + " " + QString::number(day, 'f', 9)));
        // The row the saving tick recorded, once more as the new file's first.
        QVERIFY(rows.count() >= 2);
        const auto tickRow = rows.at(rows.count() - 2).at(1).value<std::vector<double>>();
        QCOMPARE(rows.last().at(1).value<std::vector<double>>().size(), tickRow.size());
        QCOMPARE(tickRow.size(), chart.series.size());
        for (std::size_t s = 0; s < chart.series.size(); ++s) {
            QCOMPARE(chart.series[s].y.size(), std::size_t(1));
            QVERIFY2(chart.series[s].y[0] == tickRow[s] || (std::isnan(chart.series[s].y[0]) && std::isnan(tickRow[s])),
                     qPrintable(QString::number(chart.series[s].y[0]) + " " + QString::number(tickRow[s])));
        }
        QVERIFY(std::isfinite(chart.series[0].y[0]));
        QVERIFY(w->infoPages().info()->toPlainText().contains(second));
        QCOMPARE(recordtest::dataRows(first), saved + 1);

        w->channelRecording().stopTicks();
        p.prompts.yesNoAnswers = {true};
        QVERIFY(w->close());
        flushDeletes();
    }

    // The device sends its texts in UTF-8 on every link; over TCP/IP as over RS232 the file holds the
    // degree sign and the umlaut as they are, not as two characters each ("Â°C", "KÃ¤lteleistung").
    void unitsAndDescriptionsArriveWhole_data()
    {
        QTest::addColumn<recordroad::Link>("link");
        QTest::newRow("tcp") << recordroad::Link::Tcp;
        QTest::newRow("pty") << recordroad::Link::Pty;
    }
    void unitsAndDescriptionsArriveWhole()
    {
        QFETCH(recordroad::Link, link);
        Program p;
        Options o;
        o.link = link;
        Road road(p, o);
        QVERIFY(road.device.started());
        QVERIFY(road.startAndIdentify());
        TmdiSubWindow* w = road.window;
        const QString first = operation::recordFileName(QFile::decodeName(w->recordFiles().basePath()), road.slot, 1);
        QVERIFY(road.tick(2));
        p.prompts.yesNoAnswers = {true};
        QVERIFY(w->close());
        flushDeletes();
        const QByteArray file = recordtest::readAll(first);
        QVERIFY(!file.isEmpty());
        const auto line = [&file](const QByteArray& tag) {
            for (const QByteArray& l : file.split('\n')) {
                if (l.startsWith(tag))
                    return l.trimmed();
            }
            return QByteArray();
        };
        // Each column's unit, byte for byte, as the device lists it for the variable of that column.
        const std::map<QByteArray, QByteArray> units = {
            {"100", "\xC2\xB0" "C"}, {"1", "\xC2\xB0" "C"}, {"2", "\xC2\xB0" "C"}, {"3", "\xC2\xB0" "C"},
            {"445", "%"}, {"448", "%"}, {"411", "1/min"}, {"201", "mbar"}};
        const QList<QByteArray> titles = line("[SIGNAL];").split(';');
        const QList<QByteArray> unitCells = line("[UNIT];").split(';');
        QCOMPARE(unitCells.size(), titles.size());
        int degreeColumns = 0;
        for (int i = 0; i < titles.size(); ++i) {
            const auto unit = units.find(titles[i]);
            if (unit == units.end())
                continue;
            QCOMPARE(unitCells[i], unit->second);
            degreeColumns += unit->second.startsWith("\xC2\xB0") ? 1 : 0;
        }
        QVERIFY2(degreeColumns == 4, (line("[SIGNAL];") + " | " + line("[UNIT];")).constData());
        const QList<QByteArray> descriptions = line("[DESCRIPTION];").split(';');
        QVERIFY2(descriptions.contains("Cooling power compressor / K\xC3\xA4lteleistung Kompressor"),
                 line("[DESCRIPTION];").constData());
        QVERIFY(descriptions.contains("Internal temperature / Interntemperatur"));
        QVERIFY(!file.contains("\xC3\x82") && !file.contains("\xC3\x83"));
    }

    // The polling thread ended on an error: one message, one event line, no more rows (those recorded
    // stay and the close saves them), and the fault watch reports nothing else for the dead channel.
    void pollingThreadErrorIsReportedOnce()
    {
        Program p;
        Road road(p, {});
        QVERIFY(road.device.started());
        QVERIFY(road.startAndIdentify());
        TmdiSubWindow* w = road.window;
        const QString first = operation::recordFileName(QFile::decodeName(w->recordFiles().basePath()), road.slot, 1);
        QVERIFY(road.tick(3));
        const int rows = w->scope()->getValueCount();
        QVERIFY(rows >= 2);
        p.prompts.clear();
        // What the polling thread leaves when its loop ends on an error.
        w->recording().channel()->channelFault = true;
        w->recordingTick();
        QVERIFY(p.prompts.asked.empty()); // no box from inside the tick
        for (int i = 0; i < 3; ++i) {
            road.serveUntil([] { return false; }, 50);
            w->recordingTick();
        }
        road.serveUntil([] { return false; }, 50);
        QCOMPARE(w->scope()->getValueCount(), rows);
        const QStringList report = w->infoPages().serialData()->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(int(report.filter(QStringLiteral(" Fatal error (thread exception)!")).size()), 1);
        QCOMPARE(p.prompts.asked.size(), std::size_t(1));
        QCOMPARE(p.prompts.asked.front().caption, QStringLiteral("Warning"));
        QCOMPARE(p.prompts.asked.front().text,
                 QStringLiteral("A fatal error (thread exception) has been detected. Save your data and restart the application."));
        p.prompts.yesNoAnswers = {true};
        QVERIFY(w->close());
        flushDeletes();
        QCOMPARE(recordtest::dataRows(first), rows);
    }

private:
    QTemporaryDir temp;
};

QTEST_MAIN(TestRecordFilesRoad)
#include "tst_record_files_road.moc"
