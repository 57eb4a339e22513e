// The window's side of the recording's tick and fault watch: the rows, error and segment marks to
// the chart, the event lines, and the fault messages shown from one-shot timers outside the tick.
#include "TmdiSubWindow.h"

#include "ChannelRecording.h"
#include "EventStamp.h"
#include "ProgrammerPage.h"

#include "Classlanguage.h"
#include "ExportNames.h"
#include "ProgramLibraries.h"
#include "RecordingSession.h"
#include "ChannelWindowHost.h"
#include "InfoPages.h"

#include "Clock.h"
#include "DateTime.h"
#include "Prompts.h"
#include "ReentryGuard.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTimer>

#include <dlfcn.h>

// Connects the recording's and its session's signals to the chart, the status memo and the fault
// timers. The handlers read scope_ and dataProcess_ when a signal arrives, not when it is
// connected. Faults only store their text or start a timer here; the boxes open later from the
// timer handlers below.
void TmdiSubWindow::wireRecordingFaults()
{
    // The one route of a row to the chart, for every kind; a hole's rows in runs.
    chartRows_.setBulk(chartViewLibrary ? reinterpret_cast<ChartRowFeed::BulkFn>(
                                              ::dlsym(chartViewLibrary, exports::updateChartRows.symbol))
                                        : nullptr);
    // scope_ is handed over with each row, so the feed itself keeps no chart pointer between rows.
    connect(recording_.get(), &ChannelRecording::rowRecorded, this,
            [this](double time, const std::vector<double>& values) { chartRows_.row(scope_, time, values); });
    connect(recording_.get(), &ChannelRecording::holeBlockBegins, this, [this] { chartRows_.beginBlock(); });
    connect(recording_.get(), &ChannelRecording::holeBlockEnds, this, [this] { chartRows_.endBlock(scope_); });
    // The last two arguments place the mark: with atLatestRow true they are false and 0.0; with
    // false and a time of 12.5 they are true and 12.5.
    connect(recording_.get(), &ChannelRecording::errorMark, this, [this](double time, const QString& mark, bool atLatestRow) {
        if (!scope_)
            return;
        // A data recording's at the row's own time: the chart's latest point may belong to another tick.
        scope_->createVerticalMark(mark, 1, !atLatestRow, atLatestRow ? 0.0 : time);
        // Applied again after each new mark, so that one added while error marks are switched off
        // follows the setting too.
        scope_->showVerticalLines(linetooltype(1), errorMarksVisible_);
    });
    // The time goes only into the text line; the chart mark itself is made without a time of its
    // own.
    connect(recording_.get(), &ChannelRecording::segmentMark, this, [this](double time, const QString& mark) {
        if (scope_) {
            scope_->createVerticalMark(mark, 2, false, 0.0);
            scope_->showVerticalLines(linetooltype(2), segmentMarksVisible_);
        }
        // Independent of the chart: the event line is written even when scope_ is null.
        if (dataProcess_)
            infoPages_->serialData()->appendPlainText(entryLine(time, mark));
    });
    RecordingSession* s = &recording_->session();
    connect(s, &RecordingSession::eventLine, this, [this](const QString& line) { infoPages_->serialData()->appendPlainText(line); });
    connect(s, &RecordingSession::commandsDropped, this, [this](const QStringList& frames) {
        // Taken once before the loop, so all commands dropped together carry the same stamp.
        const platform::TDateTime now = platform::now();
        const int lang = language_.getLanguage();
        const QString what = lang == CLanguage::German ? QStringLiteral(" Befehl nicht beantwortet: ")
                                                        : QStringLiteral(" Command not answered: ");
        for (const QString& frame : frames)
            infoPages_->serialData()->appendPlainText(eventStamp(now) + what + frame.trimmed());
    });
    connect(s, &RecordingSession::timeoutReported, this, [this](const QString& message) {
        // One slot shared with the configuration error; the box shows what it holds when the
        // timer's handler runs.
        pendingMessage_ = message;
        tmrMessage_->start();
    });
    connect(s, &RecordingSession::configurationErrorReported, this, [this](const QString& message) {
        pendingMessage_ = message;
        tmrAbort_->start();
    });
    // Never a box from inside the tick.
    connect(s, &RecordingSession::threadFault, this,
            [this] { QTimer::singleShot(0, this, &TmdiSubWindow::showThreadFaultMessage); });
}

void TmdiSubWindow::recordingTick()
{
    recording_->tick();
}

bool TmdiSubWindow::holdProgramOnFault()
{
    return programmerPage_->holdProgramOnFault();
}

// Shows the time-out text. The box runs its own event loop, so another report can start the timer
// and enter this handler again while the box is open.
void TmdiSubWindow::tmrMessageTimer()
{
    // Stopped before the box opens, or the timer could keep firing behind it.
    tmrMessage_->stop();
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry) {
        // The earlier report's box is still open: this one follows it.
        tmrMessage_->start();
        return;
    }
    // A close requested while the box is open waits until this scope ends, so the window still
    // exists for the call after the box.
    const HandlerScope busy(this);
    platform::prompter().message(this, text(125), pendingMessage_, platform::MessageIcon::None);
    recording().clearCloseRequest();
}

// Entered by a zero-delay timer, after the tick has returned. A further fault while the box is
// open adds no second box.
void TmdiSubWindow::showThreadFaultMessage()
{
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    const HandlerScope busy(this);
    platform::prompter().message(this, QStringLiteral("Warning"),
                                 QStringLiteral("A fatal error (thread exception) has been detected. Save your data "
                                                "and restart the application."),
                                 platform::MessageIcon::Warning);
}

void TmdiSubWindow::tmrAbortTimer()
{
    // Checked before the stop, unlike in tmrMessageTimer: a nested call leaves the timer as it
    // finds it.
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    tmrAbort_->stop();
    const HandlerScope busy(this);
    const bool stop = platform::prompter().askYesNo(this, text(125), pendingMessage_, text(196), text(197),
                                                    platform::MessageIcon::None);
    if (stop)
        // The ordinary close with its own question; it runs once this handler has returned.
        close();
    // Reached after either answer; a close asked for above is still waiting for the scope to end,
    // so the recording is still there.
    recording().clearCloseRequest();
}

void TmdiSubWindow::showErrorMarks()
{
    if (scope_)
        scope_->showVerticalLines(linetooltype(1), errorMarksVisible_);
}

void TmdiSubWindow::setErrorMarksVisible(bool visible)
{
    // Stored even without a chart, since the errorMark handler applies it to later marks.
    errorMarksVisible_ = visible;
    showErrorMarks();
}

void TmdiSubWindow::setSegmentMarksVisible(bool visible)
{
    segmentMarksVisible_ = visible;
    if (scope_)
        scope_->showVerticalLines(ltSegment, segmentMarksVisible_);
}

// Flag and time base change together here; the base is kept by the recording, and timeBase() reads
// it back from there.
void TmdiSubWindow::setTimeAxis(bool absolute, platform::TDateTime start)
{
    absoluteTimeAxis_ = absolute;
    recording_->setTimeBase(operation::chartTimeBase(start, absolute));
}

double TmdiSubWindow::timeBase() const
{
    return recording_->timeBase();
}
