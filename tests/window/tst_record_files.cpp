// Record files of a running recording window, with the chart fed directly and the test clock: the
// window's part of the hourly save and the rotation (chart, titles, information tab), a failed save's
// message, the user's Save, the close guard's final save and question, and the memo in the file.
// The keeper's own rules (free numbers, coded copy, saves on the worker) are tested in
// tests/session without a window.
#include "RecordFilesSupport.h"
#include "RecordFileSample.h"
#include "ChannelRecording.h"
#include "FullVolume.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include "Classlanguage.h"
#include "Codingfuncs.h"
#include "MemoEdit.h"

#include "EndRequests.h"

#include "ChartStream.h"
#include "FormatSettings.h"
#include "RecordSchedule.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <cmath>
#include <csignal>

using namespace windowtest;
using namespace recordtest;

// A data recording whose files cannot be written: its folder would lie below a plain file (which
// stops root too, unlike permission bits).
// The message of a save that could not write file: what failed, the system's words beside it.
static QString notWritten(const Program& p, const QString& file, const QString& system)
{
    return p.text(151) + QLatin1Char('\n')
        + p.text(CLanguage::textFolderReason).arg(p.text(CLanguage::textSaveNotWritten).arg(file), system);
}

static bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

static TmdiSubWindow* startUnsavableRecording(Program& p, const QTemporaryDir& dir)
{
    QFile blocker(dir.filePath("plainfile"));
    if (!blocker.open(QIODevice::WriteOnly))
        return nullptr;
    blocker.close();
    return startFedRecording(p, WindowKind::dataRecord, dir.filePath("plainfile/815"));
}

// A recording into dir/815 on the given time axis with files of two hours, fed to the end of its first
// file: the rotation's save has just begun. Null when the recording did not start.
static TmdiSubWindow* startRotation(Program& p, Clocked& clock, QTemporaryDir& dir, bool absolute)
{
    TmdiSubWindow* w = startFedRecording(p, WindowKind::dataRecord, dir.filePath("815"));
    if (!w)
        return nullptr;
    w->setTimeAxis(absolute, clock.now());
    w->recordFiles().setMaxRecordSpan(7200);
    feed(w, clock, 119, 60);
    addRows(w, clock, 1, 60);
    w->recordFiles().tick();  // 2 h: save, then the next file
    return w;
}

class TestRecordFiles : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(ProgramFolder().copied); }

    void hourlySaveThenRotation()
    {
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        TmdiSubWindow* w = startFedRecording(p, WindowKind::dataRecord, dir.filePath("815"));
        QVERIFY(w);
        const QString first = dir.filePath("815_11.csv");
        feed(w, clock, 59, 60);
        QVERIFY2(!QFile::exists(first), "saved before the hour");
        feed(w, clock, 1, 60);
        QVERIFY(QFile::exists(first));
        QCOMPARE(dataRows(first), 60);
        QCOMPARE(w->recordFiles().lastSave(), clock.now());

        // 12 h after the start the file is saved once more with every row, then the next begins.
        feed(w, clock, 660, 60);
        QCOMPARE(dataRows(first), 720);
        QCOMPARE(w->recordFiles().counter(), 2);
        QCOMPARE(w->scope()->getValueCount(), 0);
        QCOMPARE(w->recordFiles().fileStart(), clock.now());
        const QStringList info = w->infoPages().info()->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(info, QStringList({p.text(118), dir.filePath("815_12.csv"), p.text(199), "815"}));
        QVERIFY(p.prompts.messages().isEmpty());

        feed(w, clock, 60, 60);
        QCOMPARE(dataRows(dir.filePath("815_12.csv")), 60);
        QCOMPARE(dataRows(first), 720);
    }

    // A folder that cannot be created: every point stays in the chart, the failure is reported
    // once, and the save that finally succeeds holds every row before the next file begins.
    void failedSaveKeepsEveryPoint()
    {
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        TmdiSubWindow* w = startUnsavableRecording(p, dir);
        QVERIFY(w);
        feed(w, clock, 60 * 13, 60);  // past the hour and past the 12 h rotation
        QCOMPARE(w->recordFiles().counter(), 1);
        QCOMPARE(w->scope()->getValueCount(), 60 * 13);
        QCOMPARE(p.prompts.messages(),
                 QStringList({notWritten(p, dir.filePath("plainfile/815_11.csv"), QStringLiteral("Not a directory"))}));
        QCOMPARE(p.prompts.asked[0].caption, p.text(150));

        // The user makes the folder usable; the next try (after the retry delay) saves all, then rotates.
        w->recordFiles().setBasePath(QFile::encodeName(dir.filePath("815")));
        feed(w, clock, 1, 60);
        QCOMPARE(dataRows(dir.filePath("815_11.csv")), 60 * 13 + 1);
        QCOMPARE(w->recordFiles().counter(), 2);
        QCOMPARE(w->scope()->getValueCount(), 0);
        QCOMPARE(p.prompts.messages().size(), 1);
    }

    // Rows that come while the rotation's save runs are in no file yet: they open the next one, at
    // their own times on its time axis.
    void rowsDuringARotationOpenTheNextFile_data()
    {
        QTest::addColumn<bool>("absolute");
        QTest::newRow("absolute time axis") << true;
        QTest::newRow("relative time axis") << false;
    }
    void rowsDuringARotationOpenTheNextFile()
    {
        QFETCH(bool, absolute);
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        TmdiSubWindow* w = startRotation(p, clock, dir, absolute);
        QVERIFY(w);
        const double firstLate = clock.now() + 60.0 / 86400.0;
        addRows(w, clock, 3, 60);
        QCOMPARE(w->recordFiles().counter(), 1);
        w->recordFiles().waitForSave();
        QCOMPARE(w->recordFiles().counter(), 2);
        QCOMPARE(dataRows(dir.filePath("815_11.csv")), 120);
        QCOMPARE(w->scope()->getValueCount(), 3);
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        w->scope()->saveChartToStream(&buffer);
        platform::ChartStreamData chart;
        QVERIFY(platform::decodeChartStream(buffer.data(), chart));
        QCOMPARE(chart.series[0].x.size(), std::size_t(3));
        QVERIFY(std::abs(chart.series[0].x[0] + w->timeBase() - firstLate) < 1e-9);
        QCOMPARE(chart.series[1].y[0], 31.0);
        // The next file's hourly save holds them and what followed.
        feed(w, clock, 60, 60);
        QCOMPARE(dataRows(dir.filePath("815_12.csv")), 63);
        QCOMPARE(dataRows(dir.filePath("815_11.csv")), 120);
    }

    // A protocol entry of a row that came while the rotation's save ran goes with its row into the
    // next file, on either time axis.
    void protocolDuringARotationGoesWithItsRow_data()
    {
        QTest::addColumn<bool>("absolute");
        QTest::newRow("absolute time axis") << true;
        QTest::newRow("relative time axis") << false;
    }
    void protocolDuringARotationGoesWithItsRow()
    {
        QFETCH(bool, absolute);
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        TmdiSubWindow* w = startRotation(p, clock, dir, absolute);
        QVERIFY(w);
        addRows(w, clock, 2, 60);
        w->recordFiles().addProtocolEntry(clock.now() - w->timeBase(), QStringLiteral("Error: no answer"));
        w->recordFiles().waitForSave();
        QCOMPARE(w->recordFiles().counter(), 2);
        feed(w, clock, 60, 60);
        const QByteArray next = readAll(dir.filePath("815_12.csv"));
        QCOMPARE(dataRows(dir.filePath("815_12.csv")), 62);
        QVERIFY2(next.contains(";Error: no answer\r\n"), next.left(600).constData());
        QVERIFY(!readAll(dir.filePath("815_11.csv")).contains("Error: no answer"));
    }

    // The chart marks and the run protocol's lines made while the rotation's save runs stay with the
    // rows carried into the next file: on its chart at their rows' times and in its memo. The saved
    // file's marks leave the chart, its lines the protocol.
    void marksDuringARotationStayWithTheirRows_data()
    {
        QTest::addColumn<bool>("absolute");
        QTest::newRow("absolute time axis") << true;
        QTest::newRow("relative time axis") << false;
    }
    void marksDuringARotationStayWithTheirRows()
    {
        QFETCH(bool, absolute);
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        TmdiSubWindow* w = startFedRecording(p, WindowKind::programmer, dir.filePath("815"));
        QVERIFY(w);
        auto* runProtocolInFile = w->findChild<QCheckBox*>(QStringLiteral("recordSegment"));
        QVERIFY(runProtocolInFile);
        runProtocolInFile->setChecked(true);
        w->setTimeAxis(absolute, clock.now());
        w->recordFiles().setMaxRecordSpan(7200);
        ChannelRecording& recording = w->channelRecording();
        QPlainTextEdit* protocol = w->programmerPage().memProtocol();
        feed(w, clock, 119, 60);
        addRows(w, clock, 1, 60);
        emit recording.errorMark(clock.now() - w->timeBase(), QStringLiteral("Error: before"), true);
        recording.addProtocolLine(QStringLiteral("line before"));
        w->recordFiles().tick();  // 2 h: save, then the next file
        addRows(w, clock, 2, 60);
        const double late = clock.now() - w->timeBase();
        emit recording.errorMark(late, QStringLiteral("Error: no answer"), false);
        emit recording.segmentMark(late, QStringLiteral("Segment: 2"));
        recording.addProtocolLine(QStringLiteral("line during"));
        w->recordFiles().waitForSave();
        QCOMPARE(w->recordFiles().counter(), 2);

        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        w->scope()->saveChartToStream(&buffer);
        platform::ChartStreamData chart;
        QVERIFY(platform::decodeChartStream(buffer.data(), chart));
        QCOMPARE(chart.series[0].x.size(), std::size_t(2));
        const double row = chart.series[0].x[1];
        QList<platform::ChartStreamMark> marks(chart.marks.begin(), chart.marks.end());
        QCOMPARE(marks.size(), 2);
        QVERIFY(marks.contains(platform::ChartStreamMark{quint8(ltError), row, QStringLiteral("Error: no answer")}));
        QVERIFY(marks.contains(platform::ChartStreamMark{quint8(ltSegment), row, QStringLiteral("Segment: 2")}));
        QCOMPARE(protocol->toPlainText(), QStringLiteral("line during"));

        feed(w, clock, 60, 60);
        const QByteArray next = readAll(dir.filePath("815_12.csv"));
        const QByteArray saved = readAll(dir.filePath("815_11.csv"));
        QVERIFY2(next.contains("line during") && !next.contains("line before"), next.left(600).constData());
        QVERIFY2(saved.contains("line before") && !saved.contains("line during"), saved.left(600).constData());
    }

    // The protocol entries of a saved file stay in it: on a relative time axis the next file's rows
    // come at the same chart times again and must not take them over.
    void protocolOfASavedFileStaysInIt()
    {
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        TmdiSubWindow* w = startFedRecording(p, WindowKind::dataRecord, dir.filePath("815"));
        QVERIFY(w);
        w->setTimeAxis(false, clock.now());
        w->recordFiles().setMaxRecordSpan(7200);
        for (int i = 0; i < 119; ++i) {
            feed(w, clock, 1, 60);
            w->recordFiles().addProtocolEntry(clock.now() - w->timeBase(), QStringLiteral("Error: no answer"));
        }
        feed(w, clock, 1, 60);  // 2 h: saved, then the next file
        QCOMPARE(w->recordFiles().counter(), 2);
        feed(w, clock, 120, 60);
        QCOMPARE(readAll(dir.filePath("815_11.csv")).count("Error: no answer"), 119);
        const QByteArray next = readAll(dir.filePath("815_12.csv"));
        QCOMPARE(dataRows(dir.filePath("815_12.csv")), 120);
        QVERIFY2(!next.contains("Error: no answer"), next.left(1200).constData());
    }

    // A close while a save runs waits for it, then saves every row into the file.
    void closeDuringASaveLosesNothing()
    {
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        TmdiSubWindow* w = startFedRecording(p, WindowKind::dataRecord, dir.filePath("815"));
        QVERIFY(w);
        w->recording().setConnected(true);
        feed(w, clock, 59, 60);
        addRows(w, clock, 1, 60);
        w->recordFiles().tick();
        addRows(w, clock, 4, 60);
        QVERIFY(w->recordFiles().saving());
        p.prompts.yesNoAnswers = {true};
        QVERIFY(w->close());
        flushDeletes();
        QVERIFY(!channelWindow(1));
        QCOMPARE(dataRows(dir.filePath("815_11.csv")), 64);
        QVERIFY(p.prompts.messages().isEmpty());
    }

    void closeSavesTheLastFile()
    {
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        TmdiSubWindow* w = startFedRecording(p, WindowKind::dataRecord, dir.filePath("815"));
        QVERIFY(w);
        w->recording().setConnected(true);
        feed(w, clock, 10, 60);
        p.prompts.yesNoAnswers = {true};
        QVERIFY(w->close());
        flushDeletes();
        QCOMPARE(dataRows(dir.filePath("815_11.csv")), 10);
        QVERIFY(!channelWindow(1));
    }

    // The system ends the session (a shutdown, a logout): the signal closes the program as the
    // close-all does, without its question, and every recording's last rows are saved first.
    void systemEndSavesEveryRecording()
    {
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        TmdiSubWindow* w = startFedRecording(p, WindowKind::dataRecord, dir.filePath("815"));
        QVERIFY(w);
        w->recording().setConnected(true);
        feed(w, clock, 10, 60);
        p.prompts.clear();
        p.main->show();
        const platform::EndRequests ends([&p] { p.main->endOnSystemRequest(); });
        QVERIFY(ends.active());
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!channelWindow(1), 60000);
        flushDeletes();
        QCOMPARE(dataRows(dir.filePath("815_11.csv")), 10);
        QVERIFY2(p.prompts.asked.empty(), "nobody is there to answer at a shutdown");
        QVERIFY(!p.main->isVisible());
    }

    // The chart holds data no file has: the close asks before it lets them go.
    void closeAfterFailedSaveAsks()
    {
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        TmdiSubWindow* w = startUnsavableRecording(p, dir);
        QVERIFY(w);
        w->recording().setConnected(true);
        w->channelRecording().startTicks();
        feed(w, clock, 10, 60);
        p.prompts.clear();
        p.prompts.yesNoAnswers = {true, false};
        QVERIFY(!w->close());
        flushDeletes();
        QCOMPARE(channelWindow(1), w);
        QCOMPARE(int(p.prompts.asked.size()), 2);
        QCOMPARE(p.prompts.asked[1].kind, QStringLiteral("askYesNo"));
        QVERIFY(p.prompts.asked[1].text.startsWith(p.text(151)));
        QVERIFY(p.prompts.asked[1].text.endsWith(p.text(122).replace('$', "1")));
        QVERIFY2(w->channelRecording().isTicking(), "the recording goes on");
        QCOMPARE(w->scope()->getValueCount(), 10);

        p.prompts.yesNoAnswers = {true, true};
        QVERIFY(w->close());
        flushDeletes();
        QVERIFY(!channelWindow(1));
    }

    // Recording on a volume that fills up: the hourly save that finds no room is reported once ("Error
    // in saving the data!"), the file of the last save stays whole, the chart keeps every row, and the
    // close asks before it lets them go; with room again the close saves them all.
    void fullVolumeIsReportedAndTheCloseAsks_data()
    {
        QTest::addColumn<int>("room");
        QTest::newRow("no room") << 0;
        QTest::newRow("a few kB left") << 4096;
    }

    void fullVolumeIsReportedAndTheCloseAsks()
    {
        QFETCH(int, room);
        testsupport::FullVolume volume;
        QVERIFY(volume.isValid());
        Program p;
        Clocked clock;
        // Wide enough rows that the next save no longer fits in the room left.
        TmdiSubWindow* w = startFedRecording(p, WindowKind::dataRecord, volume.filePath("815"), 6);
        QVERIFY(w);
        QCOMPARE(w->scope()->getSeriesCount(), 6);
        w->recording().setConnected(true);
        w->channelRecording().startTicks();
        const QString first = volume.filePath("815_11.csv");
        feed(w, clock, 60, 60);
        QCOMPARE(dataRows(first), 60);
        const QByteArray saved = readAll(first);
        QVERIFY(p.prompts.messages().isEmpty());

        QVERIFY(volume.fill(room));
        feed(w, clock, 90, 60);  // the next hourly save, and a retry every minute after it
        QCOMPARE(p.prompts.messages(), QStringList({notWritten(p, first, QStringLiteral("No space left on device"))}));
        QCOMPARE(p.prompts.asked[0].caption, p.text(150));
        QCOMPARE(readAll(first), saved);
        QCOMPARE(w->scope()->getValueCount(), 150);

        p.prompts.clear();
        p.prompts.yesNoAnswers = {true, false};
        QVERIFY(!w->close());
        flushDeletes();
        QCOMPARE(channelWindow(1), w);
        QCOMPARE(int(p.prompts.asked.size()), 2);
        QCOMPARE(p.prompts.asked[1].kind, QStringLiteral("askYesNo"));
        QVERIFY(p.prompts.asked[1].text.startsWith(p.text(151)));
        QCOMPARE(readAll(first), saved);
        QCOMPARE(w->scope()->getValueCount(), 150);

        volume.release();
        p.prompts.clear();
        p.prompts.yesNoAnswers = {true};
        QVERIFY(w->close());
        flushDeletes();
        QVERIFY(!channelWindow(1));
        QCOMPARE(dataRows(first), 150);
        QVERIFY(p.prompts.messages().isEmpty());
    }

    // Close-all meets a recording it cannot save and the user keeps it: the program stays, and closing
    // that window later closes only the window.
    void closeAllKeptRecordingLeavesTheProgramOpen()
    {
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        TmdiSubWindow* w = startUnsavableRecording(p, dir);
        QVERIFY(w);
        w->recording().setConnected(true);
        feed(w, clock, 10, 60);
        p.prompts.clear();
        p.prompts.yesNoAnswers = {true, false};  // close all: yes; discard the unsaved data: no
        QVERIFY(!p.main->close());
        flushDeletes();
        QCOMPARE(channelWindow(1), w);
        QVERIFY(p.main->isVisible());

        p.prompts.yesNoAnswers = {true, true};
        QVERIFY(w->close());
        flushDeletes();
        QVERIFY(!channelWindow(1));
        QVERIFY2(p.main->isVisible(), "closing the kept window does not end the program");
    }

    void dateSeparatorSlashWritesNothing()
    {
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        TmdiSubWindow* w = startFedRecording(p, WindowKind::dataRecord, dir.filePath("815"));
        QVERIFY(w);
        feed(w, clock, 5, 60);
        const QChar saved = platform::formatSettings().dateSeparator;
        platform::formatSettings().dateSeparator = QLatin1Char('/');
        w->recordFiles().setRecordSaving(true);
        const bool ok = w->saveRecordFile();
        w->recordFiles().setRecordSaving(false);
        platform::formatSettings().dateSeparator = saved;
        QVERIFY(!ok);
        QVERIFY(p.prompts.asked.empty());
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // The user's Save writes the current file and leaves the hourly schedule where it was.
    void userSaveKeepsTheSchedule()
    {
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        TmdiSubWindow* w = startFedRecording(p, WindowKind::dataRecord, dir.filePath("815"));
        QVERIFY(w);
        const double start = w->recordFiles().lastSave();
        feed(w, clock, 30, 60);
        QVERIFY(w->saveRecordingNow());
        QCOMPARE(dataRows(dir.filePath("815_11.csv")), 30);
        QCOMPARE(w->recordFiles().lastSave(), start);
        QVERIFY(!w->recordFiles().recordSaving());
        feed(w, clock, 30, 60);
        QCOMPARE(dataRows(dir.filePath("815_11.csv")), 60);
    }

    // A file view asks for the name; cancelled, nothing is written and nothing said.
    void fileViewSaveCancelled()
    {
        Program p;
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actVisualization"));
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w && w->scope());
        p.prompts.clear();
        QVERIFY(!w->saveRecordFile());
        QCOMPARE(int(p.prompts.asked.size()), 1);
        QCOMPARE(p.prompts.asked[0].kind, QStringLiteral("save"));
    }

    void memoEntries_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<bool>("touched");
        QTest::addColumn<QByteArray>("expected");
        // Each line of the memo is a line of the file (a bare LF would turn into a blank).
        QTest::newRow("two lines") << "first line\nsecond line" << true
                                   << QByteArray("[MEMO];first line\r\n;second line\r\n");
        QTest::newRow("trimmed") << "  \n note \n" << true << QByteArray("[MEMO];note\r\n");
        QTest::newRow("untouched template") << QString() << false << QByteArray();
    }
    void memoEntries()
    {
        QFETCH(QString, memo);
        QFETCH(bool, touched);
        QFETCH(QByteArray, expected);
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        TmdiSubWindow* w = startFedRecording(p, WindowKind::dataRecord, dir.filePath("815"));
        QVERIFY(w);
        if (touched)
            w->infoPages().memo()->setPlainText(memo);
        QCOMPARE(w->infoPages().memoChanged(), touched);
        feed(w, clock, 60, 60);
        const QByteArray file = readAll(dir.filePath("815_11.csv"));
        if (expected.isEmpty())
            QVERIFY(!file.contains("[MEMO]"));
        else
            QVERIFY2(file.contains(expected), file.left(600).constData());
    }

    // A view's Save over the file a running recording writes is refused, naming the recording's
    // channel, before any question whether to replace it: the recording's next save would replace the
    // view's file without a word. The same file by another path is the same file; another name in the
    // folder is written, an existing one when the user agrees to replace it.
    void viewSaveOverARecordingsFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");  // below the recording's folder
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("replace");   // the answer to the replace question: -1 none asked, 0 no, 1 yes
        QTest::newRow("its record file") << int(WindowKind::dataRecord) << "815_11.csv" << true << -1;
        QTest::newRow("its record file through a link") << int(WindowKind::dataRecord) << "link/./815_11.csv" << true << -1;
        QTest::newRow("a service recording's coded copy") << int(WindowKind::serviceRecord) << "815_11.zyk" << true << -1;
        QTest::newRow("the recording's next number") << int(WindowKind::dataRecord) << "815_12.csv" << false << -1;
        QTest::newRow("another file, replaced") << int(WindowKind::dataRecord) << "other.csv" << false << 1;
        QTest::newRow("another file, kept") << int(WindowKind::dataRecord) << "other.csv" << false << 0;
    }
    void viewSaveOverARecordingsFile()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(bool, refused);
        QFETCH(int, replace);
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        QVERIFY(QFile::link(dir.path(), dir.filePath("link")));
        TmdiSubWindow* rec = startFedRecording(p, kind, dir.filePath("815"));
        QVERIFY(rec);
        QCOMPARE(rec->tag(), 1);
        feed(rec, clock, 60, 60);
        QVERIFY(QFile::exists(dir.filePath("815_11.csv")));
        const QString target = dir.filePath(name);
        if (replace >= 0)
            QVERIFY(writeFile(target, "older file\r\n"));
        const QByteArray before = readAll(target);

        const QString viewed = dir.filePath("view.csv");
        QVERIFY(writeFile(viewed, recordsample::recordFile(recordsample::RecordSample{})));
        p.prompts.clear();
        p.prompts.fileAnswers.push_back({viewed});
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actVisualization"));
        TmdiSubWindow* view = channelWindow(2);
        QVERIFY(view && view->isFileView());
        QCOMPARE(p.prompts.messages(), QStringList());

        p.prompts.clear();
        p.prompts.fileAnswers.push_back({target});
        if (replace >= 0)
            p.prompts.yesNoAnswers.push_back(replace == 1);
        p.main->actFileSaveExecute();
        QStringList questions;
        for (const platform::ScriptedPrompter::Asked& a : p.prompts.asked)
            if (a.kind == QLatin1String("replace") || a.kind == QLatin1String("askYesNo"))
                questions << a.text;
        QCOMPARE(questions, replace >= 0 ? QStringList{p.text(333)} : QStringList());
        if (refused) {
            QCOMPARE(p.prompts.messages(),
                     QStringList{p.text(CLanguage::textFileOfRunningRecording).arg(target).arg(1)});
            QCOMPARE(readAll(target), before);
        } else if (replace == 0) {
            // Kept: the dialog opens again, cancelled here.
            QCOMPARE(p.prompts.messages(), QStringList());
            QCOMPARE(readAll(target), before);
        } else {
            QCOMPARE(p.prompts.messages(), QStringList{p.text(352)});
            QVERIFY(readAll(target).contains("[DEVICE];DEV\r\n"));
        }
    }

    // A paste into the memo: a text within the memo's limits goes in whole and comes back from the
    // record file as it was; one beyond them is refused with the message, and the memo keeps what
    // it held.
    void pastedMemo_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("taken");
        // Cells, separators, letters beyond Latin-1 and one beyond the first plane, none at its ends.
        const QString cell = QStringLiteral("Ab;c \u00e4\u20ac\U0001D11E");
        const auto line = [&cell](qsizetype length) { return cell.repeated(length / cell.size() + 1).left(length - 1) + 'z'; };
        QTest::newRow("a line at the limit") << line(MemoEdit::maxLineLength) << true;
        QTest::newRow("lines of a log") << QStringList(200, line(80)).join('\n') << true;
        QTest::newRow("a line of a megabyte") << line(1 << 20) << false;
        QTest::newRow("a line past the limit") << line(MemoEdit::maxLineLength + 1) << false;
        QTest::newRow("more lines than the memo takes")
            << QStringList(MemoEdit::maxLength / 80, line(80)).join(QStringLiteral("\r\n")) << false;
    }
    void pastedMemo()
    {
        QFETCH(QString, pasted);
        QFETCH(bool, taken);
        Program p;
        Clocked clock;
        QTemporaryDir dir;
        TmdiSubWindow* w = startFedRecording(p, WindowKind::dataRecord, dir.filePath("815"));
        QVERIFY(w);
        QPlainTextEdit* memo = w->infoPages().memo();
        const QString before = QStringLiteral("before\n");
        memo->setPlainText(before);
        memo->moveCursor(QTextCursor::End);
        QGuiApplication::clipboard()->setText(pasted);
        memo->paste();
        // A refusal is told once the paste has returned.
        QCoreApplication::sendPostedEvents(memo);
        QCOMPARE(memo->toPlainText(), taken ? before + QString(pasted).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) : before);
        const QString refused = p.text(CLanguage::textMemoRefused)
                                    .arg(QString::number(MemoEdit::maxLineLength), QString::number(MemoEdit::maxLength));
        QCOMPARE(p.prompts.messages(), taken ? QStringList() : QStringList{refused});

        // The hourly save writes it; the file opened again shows it as it was.
        feed(w, clock, 60, 60);
        p.prompts.clear();
        p.prompts.fileAnswers.push_back({dir.filePath("815_11.csv")});
        p.main->actFileOpenExecute(part<QAction>(*p.main, "actVisualization"));
        TmdiSubWindow* view = nullptr;
        for (int n = 1; n <= 20 && !view; ++n) {
            TmdiSubWindow* c = channelWindow(n);
            view = c && c->kind() == int(WindowKind::fileView) ? c : nullptr;
        }
        QVERIFY(view);
        QCOMPARE(p.prompts.messages(), QStringList());
        // (The record file keeps the memo without its blank ends.)
        QCOMPARE(view->infoPages().memo()->toPlainText(), memo->toPlainText().trimmed() + QLatin1Char('\n'));
    }
};

QTEST_MAIN(TestRecordFiles)
#include "tst_record_files.moc"
