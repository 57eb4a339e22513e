// The main road of a recording window against the simulated device: Start, connect over 127.0.0.1
// or a pseudo-terminal, identify, tick; the rows in the chart against the device's own values; the
// fault watch; closing the window on the way.

#include "RecordRoad.h"
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"
#include "WindowTestSupport.h"

#include "Classidentificationwindow.h"
#include "Classcommandinterpreter.h"
#include "RecordFileNames.h"
#include "classSerialNumberWindow.h"
#include "classChannelInterface.h"

#include "ChartStream.h"
#include "Clock.h"
#include "Folders.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <unistd.h>

using namespace windowtest;
using recordroad::Link;
using recordroad::Options;
using recordroad::Road;

namespace {

// The chart as it would be saved: series with their points, and the marks.
platform::ChartStreamData chartOf(TmdiSubWindow* w)
{
    platform::ChartStreamData data;
    if (!w->scope())
        return data;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    w->scope()->saveChartToStream(&buffer);
    platform::decodeChartStream(buffer.data(), data);
    return data;
}

// The series of the chart that shows the value of this tag (device variable or standard row).
const platform::ChartStreamSeries* seriesTitled(const platform::ChartStreamData& chart, const QString& title)
{
    for (const platform::ChartStreamSeries& s : chart.series) {
        if (s.title.section(QLatin1Char('\r'), 0, 0).trimmed() == title)
            return &s;
    }
    return nullptr;
}

QStringList seriesTitles(const platform::ChartStreamData& chart)
{
    QStringList titles;
    for (const platform::ChartStreamSeries& s : chart.series)
        titles << s.title;
    return titles;
}

QString lastLine(const QPlainTextEdit* memo)
{
    const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

// Ticks directly until the channel reports a time-out (the device went silent); bounded.
bool tickUntilTimeoutFlag(Road& road)
{
    for (int i = 0; i < 20; ++i) {
        road.window->recordingTick();
        if (road.serveUntil([&] { return road.window->recording().channel()->timeoutFlag.load(); }, 1500))
            return true;
    }
    return false;
}

} // namespace

class TestRecordRoad : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(windowtest::useTempFolderIn(temp));
    }

    // Start to ticking rows, over both links, with a listing device and one with fixed value groups:
    // each row holds what the device had at its poll.
    void recordsTheDevicesValues_data()
    {
        testlink::addLinkAndDeviceRows();
    }
    void recordsTheDevicesValues()
    {
        QFETCH(Link, link);
        QFETCH(bool, listing);
        Program p;
        Options o;
        o.link = link;
        // Switched off and at ambient temperature: the values stand still between poll and check.
        o.simArguments = {QStringLiteral("--mode"), QStringLiteral("O"), QStringLiteral("--setpoint"), QStringLiteral("31.5")};
        if (!listing)
            o.simArguments << QStringLiteral("--no-listing");
        Road road(p, o);
        QVERIFY(road.device.started());
        QVERIFY(road.openWindow());
        QVERIFY(road.pressStart());
        // From the click on, a second click cannot make a second channel.
        QVERIFY(!connectionTab(road.window).startRecord->isEnabled());
        ChannelInterface* first = road.window->recording().channel();
        road.window->startRecordClick();
        QCOMPARE(road.window->recording().channel(), first);
        QVERIFY(road.confirmIdentification());
        QVERIFY(!connectionTab(road.window).startRecord->isEnabled());
        QVERIFY(road.waitIdentified());
        QVERIFY(!connectionTab(road.window).startRecord->isEnabled());
        QCOMPARE(road.window->series().isExtended(), listing);

        // The first tick came before polling: no row from it, but the start line.
        QCOMPARE(road.window->scope()->getValueCount(), 0);
        QVERIFY2(lastLine(road.window->infoPages().serialData()).endsWith(QStringLiteral("  Start of new data recording!")),
                 qPrintable(road.window->infoPages().serialData()->toPlainText()));

        QVERIFY(road.tick(3));
        QCOMPARE(road.window->scope()->getValueCount(), 3);
        const double internal = road.device.stateValue(QStringLiteral("internal"));
        const double setpoint = road.device.stateValue(QStringLiteral("setpoint"));
        QCOMPARE(setpoint, 31.5);
        QVERIFY(road.tick(1));
        const platform::ChartStreamData chart = chartOf(road.window);
        const auto* ti = seriesTitled(chart, listing ? QStringLiteral("TI") : QStringLiteral("TIntern"));
        const auto* sp = seriesTitled(chart, listing ? QStringLiteral("SP") : QStringLiteral("Setpoint"));
        QVERIFY2(ti && sp, qPrintable(seriesTitles(chart).join(QLatin1Char('|'))));
        QCOMPARE(ti->y.size(), std::size_t(4));
        for (std::size_t i = 1; i < ti->y.size(); ++i) {
            QVERIFY2(std::abs(ti->y[i] - internal) < 0.006, qPrintable(QStringLiteral("%1 %2").arg(ti->y[i]).arg(internal)));
            QVERIFY2(std::abs(sp->y[i] - setpoint) < 0.006, qPrintable(QStringLiteral("%1 %2").arg(sp->y[i]).arg(setpoint)));
        }
        // Every live series got one value per row.
        for (const platform::ChartStreamSeries& s : chart.series)
            QCOMPARE(s.y.size(), std::size_t(4));
        QVERIFY(chart.marks.empty());
        // The names settled at the start are shown and used.
        QVERIFY(road.window->infoPages().info()->toPlainText().contains(QFile::decodeName(road.window->recordFiles().firstPath())));
        QCOMPARE(QFile::decodeName(road.window->recordFiles().firstPath()),
                 road.recordsFolder() + QStringLiteral("/rec_") + QString::number(road.slot) + QStringLiteral("1.csv"));
        // The connection is frozen while the device runs.
        QVERIFY(!connectionTab(road.window).ipHost->isEnabled());
        QVERIFY(!connectionTab(road.window).serialPort->isEnabled());
    }

    // A row that does not fit the live series is not handed to the chart; the fault watch still runs.
    void rowOfAnotherLengthIsSkipped()
    {
        Program p;
        Options o;
        o.simArguments = {QStringLiteral("--no-listing")};
        Road road(p, o);
        QVERIFY(road.startAndIdentify());
        QVERIFY(road.tick(1));
        TmdiSubWindow* w = road.window;
        QVERIFY(w->recording().tickValues());
        // One value fewer than the chart has series.
        auto live = std::find_if(w->series().rows().begin(), w->series().rows().end(), [](const series& s) { return s.tag > 0; });
        QVERIFY(live != w->series().rows().end());
        w->series().disableRow(std::size_t(live - w->series().rows().begin()));
        QVERIFY(!w->recording().tickValues());
        const int rows = w->scope()->getValueCount();
        const int skipped = w->recording().skippedRows();
        w->recording().channel()->errorAnswer = true;
        QVERIFY(road.tick(1));
        QCOMPARE(w->scope()->getValueCount(), rows);
        QCOMPARE(w->recording().skippedRows(), skipped + 1);
        QVERIFY(!w->recording().channel()->errorAnswer); // the fault watch ran
    }

    // A cancelled save dialog records under a free name in the per-user folder, never over the
    // files of an earlier cancelled recording.
    void cancelledFileDialogTakesAFreeName()
    {
        Program p;
        Options o;
        o.fileAnswer = QString();
        Road road(p, o);
        QVERIFY(road.openWindow());
        const QString folder = platform::userTempFolder();
        QVERIFY(!folder.isEmpty());
        // The device reports serial number 1234567 (hex 12D687).
        const QString proposal = operation::recordNameProposal(0x12D687, road.slot);
        QFile older(operation::recordFileName(folder + QLatin1Char('/') + QString::number(0x12D687), road.slot, 1));
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("an earlier recording\n");
        older.close();
        const std::optional<operation::RecordNames> expected = operation::freeRecordNamesIn(folder, proposal, road.slot);
        QVERIFY(expected);
        QVERIFY(road.pressStart());
        QVERIFY(road.confirmIdentification());
        QVERIFY(road.waitIdentified());
        QCOMPARE(QFile::decodeName(road.window->recordFiles().firstPath()), expected->firstPath);
        QVERIFY(QFile::decodeName(road.window->recordFiles().firstPath()) != older.fileName());
        QVERIFY(QFile::decodeName(road.window->recordFiles().firstPath()).startsWith(folder));
        QVERIFY(!QFile::decodeName(road.window->recordFiles().firstPath()).contains(QLatin1Char('\\')));
    }

    // A cancelled save dialog with no usable per-user folder (not ours alone any more): the recording
    // is refused, the user is told why, and Start can be pressed again.
    void cancelledFileDialogWithoutSafeFolderIsReported()
    {
        Program p;
        Options o;
        o.fileAnswer = QString();
        Road road(p, o);
        QVERIFY(road.openWindow());
        const QString folder = platform::userTempFolder();
        QVERIFY(!folder.isEmpty());
        QFile dir(folder);
        const QFileDevice::Permissions mode = dir.permissions();
        QVERIFY(dir.setPermissions(mode | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
        QVERIFY(platform::userTempFolder().isEmpty());
        const qsizetype before = p.prompts.messages().size();
        QVERIFY(road.pressStart());
        QVERIFY(road.confirmIdentification());
        const bool told = road.serveUntil([&] { return p.prompts.messages().size() > before; });
        QVERIFY(dir.setPermissions(mode));
        QVERIFY(told);
        QCOMPARE(p.prompts.messages().last(), QStringLiteral("No safe folder for the record files."));
        QVERIFY(road.serveUntil([&] { return connectionTab(road.window).startRecord->isEnabled(); }));
        QVERIFY(!road.window->recording().isConnected());
        QVERIFY(road.window->recordFiles().firstPath().isEmpty());
    }

    // A folder no record file can be made in (root may not write in /proc either) is told at the
    // start, not at the first save an hour on, with the folder and the reason; the save dialog asks
    // again and the next folder is taken.
    void unwritableFolderIsToldAndAskedAgain()
    {
        Program p;
        Options o;
        o.fileAnswer = QStringLiteral("/proc/rec");
        Road road(p, o);
        QVERIFY(road.openWindow());
        const qsizetype before = p.prompts.messages().size();
        QVERIFY(road.pressStart());
        p.prompts.fileAnswers.push_back({road.recordsFolder() + QStringLiteral("/rec")});
        QVERIFY(road.confirmIdentification());
        QVERIFY(road.waitIdentified());
        QCOMPARE(p.prompts.messages().size(), before + 1);
        const QStringList told = p.prompts.messages().last().split(QLatin1Char('\n'));
        QCOMPARE(told.size(), 3);
        QCOMPARE(told[0], QStringLiteral("No record file can be made in this folder:"));
        QCOMPARE(told[1], QStringLiteral("/proc"));
        QVERIFY(!told[2].isEmpty());
        // What it means for the user first, the system's text ("No such file or directory") beside it.
        QVERIFY2(told[2].startsWith(getuid() == 0 ? QStringLiteral("No file at all can be made in this folder (system: ")
                                                   : QStringLiteral("You may not make files in this folder (system: ")),
                 qPrintable(told[2]));
        QCOMPARE(QFile::decodeName(road.window->recordFiles().firstPath()),
                 road.recordsFolder() + QStringLiteral("/rec_") + QString::number(road.slot) + QStringLiteral("1.csv"));
        // Nothing of the probe stays behind.
        QCOMPARE(QDir(road.recordsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A name whose numbered files cannot exist in the folder is told at the start, and the save dialog asks
    // again: one too long (250 bytes: "_11.csv" and a save's temporary file make it longer than the file
    // system takes), told with the longest name the folder takes; one whose characters the folder's file
    // system refuses (a USB stick's FAT or exFAT stands in), told with those characters. The name is tried
    // where it will be written, and nothing of that stays behind.
    void refusedNameIsToldAndAskedAgain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("stick");
        QTest::addColumn<QString>("told");  // how the message starts
        QTest::newRow("too long") << QString(250, QLatin1Char('r')) << false
                                  << QStringLiteral("The name is too long for this folder: it may have at most ");
        QTest::newRow("characters a stick refuses")
            << QStringLiteral("run:1?") << true
            << QStringLiteral("This folder does not take the name: its file system refuses the characters : ? in file names");
    }
    void refusedNameIsToldAndAskedAgain()
    {
        QFETCH(QString, name);
        QFETCH(bool, stick);
        QFETCH(QString, told);
        std::optional<operation::ScopedFileProbe> medium;
        if (stick) {
            medium.emplace([](const QByteArray& path) {
                const QString tried = QFileInfo(QFile::decodeName(path)).fileName();
                return tried.contains(QLatin1Char(':')) || tried.contains(QLatin1Char('?')) ? EINVAL
                                                                                              : operation::probeNewFile(path);
            });
        }
        Program p;
        Options o;
        Road road(p, o);
        o.fileAnswer = road.recordsFolder() + QLatin1Char('/') + name;
        road.options = o;
        QVERIFY(road.openWindow());
        const qsizetype before = p.prompts.messages().size();
        QVERIFY(road.pressStart());
        p.prompts.fileAnswers.push_back({road.recordsFolder() + QStringLiteral("/rec")});
        QVERIFY(road.confirmIdentification());
        QVERIFY(road.waitIdentified());
        QCOMPARE(p.prompts.messages().size(), before + 1);
        QCOMPARE(p.prompts.messages().last(), operation::recordNameProblem(*o.fileAnswer, road.slot, false));
        QVERIFY2(p.prompts.messages().last().startsWith(told), qPrintable(p.prompts.messages().last()));
        QCOMPARE(QFile::decodeName(road.window->recordFiles().firstPath()),
                 road.recordsFolder() + QStringLiteral("/rec_") + QString::number(road.slot) + QStringLiteral("1.csv"));
        QCOMPARE(QDir(road.recordsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // A device that stays silent past the grace period: one report line, one mark at the row's
    // time, sending stopped until the message is confirmed.
    void silentDeviceReportedAfterGrace()
    {
        auto clock = std::make_shared<platform::SettableClock>(platform::now(), platform::clockElapsedMs());
        platform::ScopedClock scoped(clock);
        Program p;
        Road road(p, {});
        QVERIFY(road.startAndIdentify());
        QVERIFY(road.tick(2));
        TmdiSubWindow* w = road.window;
        QVERIFY(!road.device.control("fault silent").isEmpty());
        QVERIFY(tickUntilTimeoutFlag(road));
        // Grace starts with the first flagged tick.
        clock->advanceSeconds(1);
        w->recordingTick();
        QVERIFY(w->recording().timeoutTimer().isActive());
        QVERIFY(!w->recording().channel()->closeRequested);
        clock->advanceSeconds(30);
        w->recordingTick();
        QVERIFY(!w->recording().channel()->closeRequested);
        const int rowsBefore = w->scope()->getValueCount();
        clock->advanceSeconds(31);
        const platform::TDateTime reportStamp = platform::now() - w->timeBase();
        w->recordingTick();
        QVERIFY(w->recording().channel()->closeRequested);
        QVERIFY2(lastLine(w->infoPages().serialData()).endsWith(QStringLiteral(" Timeout!")), qPrintable(lastLine(w->infoPages().serialData())));
        const platform::ChartStreamData chart = chartOf(w);
        QCOMPARE(chart.marks.size(), std::size_t(1));
        QCOMPARE(chart.marks.front().text, QStringLiteral("Error: Timeout!"));
        QCOMPARE(chart.marks.front().position, reportStamp);
        QCOMPARE(w->scope()->getValueCount(), rowsBefore + 1);
        // No second report while the first is pending.
        clock->advanceSeconds(61);
        w->recordingTick();
        QCOMPARE(chartOf(w).marks.size(), std::size_t(1));
        // The message, then sending resumes.
        QVERIFY(road.serveUntil([&] { return !w->recording().channel()->closeRequested; }, 5000));
        const QStringList messages = p.prompts.messages();
        QVERIFY(!messages.isEmpty());
        QVERIFY2(messages.last().startsWith(QStringLiteral("Channel: %1 Client: 1 Date: ").arg(road.slot)), qPrintable(messages.last()));
        QVERIFY(messages.last().endsWith(QStringLiteral("Too many communication errors detected. Please check the data link.")));
    }

    // A queued command the device never answered is named in the event report at the next tick.
    void droppedCommandIsReported()
    {
        Program p;
        Road road(p, {});
        QVERIFY(road.startAndIdentify());
        QVERIFY(road.tick(1));
        TmdiSubWindow* w = road.window;
        QVERIFY(!road.device.control("fault silent").isEmpty());
        const QString frame = CommandInterpreter::buildCommandG(1, QStringLiteral("I"));
        QVERIFY(w->recording().channel()->queueCommand(frame));
        w->recording().channel()->requestPoll();
        QVERIFY(road.serveUntil([&] { return w->recording().channel()->commandDropped.load(); }, 20000));
        w->recordingTick();
        QVERIFY2(w->infoPages().serialData()->toPlainText().contains(QStringLiteral(" Command not answered: ") + frame.trimmed()),
                 qPrintable(w->infoPages().serialData()->toPlainText()));
        QVERIFY(!w->recording().channel()->commandDropped);
    }

    // A configuration error: reported once, the question answered No resumes polling.
    void configurationErrorReportedOnce()
    {
        Program p;
        Road road(p, {});
        QVERIFY(road.startAndIdentify());
        QVERIFY(road.tick(1));
        TmdiSubWindow* w = road.window;
        w->recording().channel()->configurationError = true;
        p.prompts.yesNoAnswers.push_back(false);
        w->recordingTick();
        QVERIFY(w->recording().channel()->closeRequested);
        QVERIFY(lastLine(w->infoPages().serialData()).endsWith(QStringLiteral(" Configuration error!")));
        QCOMPARE(chartOf(w).marks.size(), std::size_t(1));
        QCOMPARE(chartOf(w).marks.front().text, QStringLiteral("Error: Configuration!"));
        QVERIFY(road.serveUntil([&] { return !w->recording().channel()->closeRequested; }, 5000));
        QVERIFY(p.prompts.asked.back().text.endsWith(QStringLiteral("Configuration error!\r\nDo you want to stop recording?")));
        const std::size_t asked = p.prompts.asked.size();
        w->recordingTick();
        w->recordingTick();
        road.serveUntil([] { return false; }, 300);
        QCOMPARE(p.prompts.asked.size(), asked);
        QCOMPARE(chartOf(w).marks.size(), std::size_t(1));
    }

    // Yes to the configuration-error question leads into the window's own close question.
    void configurationErrorYesClosesTheWindow()
    {
        Program p;
        Road road(p, {});
        QVERIFY(road.startAndIdentify());
        QPointer<TmdiSubWindow> w(road.window);
        w->recording().channel()->configurationError = true;
        p.prompts.yesNoAnswers = {true, true}; // stop recording? yes; close channel n? yes
        w->recordingTick();
        QVERIFY(road.serveUntil([&] { return !w; }, 10000));
        QVERIFY(!channelWindow(road.slot));
    }

    // The first file exists: No asks for the name again, Yes takes it.
    void existingFirstFileIsAskedFor()
    {
        Program p;
        Road road(p, {});
        QVERIFY(road.openWindow());
        const QString taken = road.recordsFolder() + QStringLiteral("/taken");
        QFile existing(operation::recordFileName(taken, road.slot, 1));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        // Asked twice: the first answer comes from here, the second from pressStart.
        road.options.fileAnswer = taken;
        p.prompts.fileAnswers.push_back({taken});
        p.prompts.yesNoAnswers = {false, true};
        QVERIFY(road.pressStart());
        QVERIFY(road.confirmIdentification());
        QVERIFY(road.waitIdentified());
        int saveDialogs = 0;
        for (const auto& a : p.prompts.asked)
            saveDialogs += a.kind == QLatin1String("save") ? 1 : 0;
        QCOMPARE(saveDialogs, 2);
        QCOMPARE(QFile::decodeName(road.window->recordFiles().firstPath()), existing.fileName());
    }

    // A programmer window takes the same road; its own tick takes over after the hand-over.
    void programmerWindowIdentifies()
    {
        Program p;
        Options o;
        o.kind = WindowKind::programmer;
        Road road(p, o);
        QVERIFY(road.startAndIdentify());
        TmdiSubWindow* w = road.window;
        QVERIFY(w->isProgrammer());
        QVERIFY(tabShown(w, TmdiSubWindow::Tab::explorer));
        QVERIFY(tabShown(w, TmdiSubWindow::Tab::programmerGraph));
        QCOMPARE(tabText(w, TmdiSubWindow::Tab::explorer), p.text(9));
        QVERIFY(!w->channelRecording().isTicking());
        QVERIFY(!connectionTab(w).startRecord->isEnabled());
    }

    // A failed identification keeps the channel with its link closed; the next Start frees it and
    // connects anew.
    void failedIdentificationThenStartAgain()
    {
        Program p;
        Options o;
        o.simArguments = {QStringLiteral("--fault"), QStringLiteral("silent")};
        Road road(p, o);
        QVERIFY(road.openWindow());
        QVERIFY(road.pressStart());
        QVERIFY(road.confirmIdentification()); // the failure shown, confirmed
        TmdiSubWindow* w = road.window;
        QVERIFY(road.serveUntil([&] { return w->recording().identificationFailed(); }));
        QVERIFY(w->recording().channel());
        QVERIFY(!w->recording().isConnected());
        QVERIFY(connectionTab(w).startRecord->isEnabled());
        QVERIFY(connectionTab(w).ipHost->isEnabled());
        QVERIFY(w->infoPages().info()->toPlainText().isEmpty());
        QVERIFY(!road.device.control("fault none").isEmpty());
        QVERIFY(road.pressStart());
        QVERIFY(!w->recording().identificationFailed());
        QVERIFY(road.confirmIdentification());
        QVERIFY(road.waitIdentified());
        QVERIFY(road.tick(2));
        QCOMPARE(w->scope()->getValueCount(), 2);
    }

    // The serial-number entry: a whole number or 0, without a message.
    void serialNumberEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("serial");
        QTest::newRow("number") << "517" << 517;
        QTest::newRow("blanks") << " 42 " << 42;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("text") << "abc" << 0;
        QTest::newRow("fraction") << "5.5" << 0;
        QTest::newRow("too large") << "99999999999" << 0;
    }
    void serialNumberEntry()
    {
        QFETCH(QString, entry);
        QFETCH(int, serial);
        platform::ScriptedPrompter prompts;
        platform::setPrompter(&prompts);
        prompts.dialogAnswers.push_back([entry](QDialog& d) {
            auto& prompt = static_cast<TfrmSerialNumber&>(d);
            prompt.edSerialNumber->setText(entry);
            prompt.bitSerialNumberClick();
            return int(QDialog::Accepted);
        });
        TfrmSerialNumber prompt;
        QCOMPARE(prompt.run(QStringLiteral("Notice"), QStringLiteral("Please enter the serial number of the device")), serial);
        QCOMPARE(prompt.windowTitle(), QStringLiteral("Notice"));
        // Closed without OK: 0.
        QCOMPARE(prompt.run(QStringLiteral("Notice"), QString()), 0);
        platform::setPrompter(nullptr);
    }

    // Closing the window on every stretch of the road leaves nothing behind.
    void closeOnTheWay_data()
    {
        QTest::addColumn<int>("stage");
        QTest::newRow("connecting") << 0;
        QTest::newRow("identifying") << 1;
        QTest::newRow("recording") << 2;
        QTest::newRow("recording pty") << 3;
    }
    void closeOnTheWay()
    {
        QFETCH(int, stage);
        Program p;
        Options o;
        if (stage == 3)
            o.link = Link::Pty;
        Road road(p, o);
        QVERIFY(road.openWindow());
        QVERIFY(road.pressStart());
        if (stage >= 1)
            QVERIFY(road.serveUntil([] { return Road::awaitingIdentificationWindow() != nullptr; }));
        if (stage >= 2) {
            QVERIFY(road.confirmIdentification());
            QVERIFY(road.waitIdentified());
            QVERIFY(road.tick(2));
        }
        QPointer<TmdiSubWindow> w(road.window);
        closeSlot(p, road.slot);
        QVERIFY(!w);
        QVERIFY(!channelWindow(road.slot));
        QVERIFY(road.serveUntil([] { return Road::awaitingIdentificationWindow() == nullptr; }, 5000));
    }

    // A running recording, to look at.
    void screenshotOfARecording()
    {
        Program p;
        Road road(p, {});
        QVERIFY(road.startAndIdentify());
        road.device.control("mode I");
        QVERIFY(road.tick(8));
        road.window->showMaximized();
        road.window->showTab(TmdiSubWindow::Tab::scope);
        QVERIFY(QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR)));
        QVERIFY(p.main->grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/record_road_running.png")));
    }

private:
    QTemporaryDir temp;
};

QTEST_MAIN(TestRecordRoad)
#include "tst_record_road.moc"
