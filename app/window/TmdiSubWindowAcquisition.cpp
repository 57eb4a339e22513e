// The acquisition tick and the fault watch: one row per record period to the chart, the poll armed
// once per tick, error answers repeated, time-outs reported after their grace period, configuration
// errors once, and the one-shot message timers.
#include "TmdiSubWindow.h"

#include "Classlanguage.h"
#include "ProgramRunControl.h"
#include "classChannelInterface.h"
#include "ChannelWindowHost.h"
#include "InfoPages.h"

#include "Clock.h"
#include "DateTime.h"
#include "FormatSettings.h"
#include "Prompts.h"
#include "ReentryGuard.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

QString dateText(platform::TDateTime t)
{
    return platform::formatDateTime(platform::formatSettings().shortDateFormat, t);
}

QString timeText(platform::TDateTime t)
{
    return platform::formatDateTime(platform::formatSettings().longTimeFormat, t);
}

} // namespace

std::optional<std::vector<double>> TmdiSubWindow::tickValues() const
{
    // A channel whose polling thread has ended sends no more requests: its values stand still and
    // would be recorded as if they were read.
    if (!channel || channel->channelFault)
        return std::nullopt;
    std::vector<double> values;
    if (extendedValueList) {
        values = channel->getRecordedValues();
    } else {
        for (int j = 0; j < standardSeriesCount && j < int(valueRows.size()) && j < standardValueRowCount; ++j) {
            const double* value = valuePointers[std::size_t(j)];
            if (valueRows[std::size_t(j)].tag > 0 && value)
                values.push_back(*value);
        }
    }
    // The chart reads one value per live series: a row of another length would be read past its end
    // or put values under the wrong series.
    const int live = scope ? scope->getSeriesCount() : int(seriesList.size());
    if (int(values.size()) != live)
        return std::nullopt;
    return values;
}

void TmdiSubWindow::tmrDataUpdateTimer()
{
    if (!channel || tickRunning)
        return;
    // The save inside the rotation may show a message box: no close frees the window under it.
    const HandlerScope busy(this);
    tickRunning = true;
    channel->requestPoll();
    const QString mark = checkChannelFaults();
    const platform::TDateTime stamp = platform::now() - timeBase;
    if (scope && channel) {
        // Before polling has started nothing has been read for this acquisition yet.
        std::optional<std::vector<double>> values = pollingStarted ? tickValues() : std::nullopt;
        if (values) {
            datarecord row;
            row.values = std::move(*values);
            row.time = stamp;
            scope->updateChart(&row);
        } else {
            ++skippedRows;
        }
        if (!mark.isEmpty()) {
            const QString markText = QStringLiteral("Error: ") + mark;
            // At the row's own time: the chart's latest point may belong to another tick.
            scope->createVerticalMark(markText, 1, true, stamp);
            scope->showVerticalLines(linetooltype(1), errorMarksVisible);
            if (dataProcess)
                dataProcess->setDataProtocolEntry(stamp, markText);
        }
    }
    if (channel && channel->commandDropped.exchange(false)) {
        const platform::TDateTime now = platform::now();
        const int lang = language ? language->getLanguage() : CLanguage::getInstance()->getLanguage();
        const QString what = lang == CLanguage::German ? QStringLiteral(" Befehl nicht beantwortet: ")
                                                        : QStringLiteral(" Command not answered: ");
        for (const QString& frame : channel->takeDroppedCommands())
            infoPages_->serialData()->appendPlainText(dateText(now) + QLatin1Char(' ') + timeText(now) + what + frame.trimmed());
    }
    rotateRecordFile(false);
    ++tickCount;
    tickRunning = false;
    if (requestedRecordRate != recordRate && requestedRecordRate > 0) {
        recordRate = requestedRecordRate;
        tmrDataUpdate->setInterval(recordRate * 1000);
    }
}

QString TmdiSubWindow::checkChannelFaults()
{
    if (!channel)
        return {};
    if (channel->channelFault) {
        // No requests means no time-outs either: this is the only report of a dead channel.
        if (threadFaultReported != channel.get())
            reportThreadFault();
        return {};
    }
    if (channel->errorAnswer) {
        channel->resendLastCommand();
        channel->errorAnswer = false;
        return {};
    }
    const QString channelLine = QStringLiteral("Channel: %1 Client: %2 Date: ").arg(Tag).arg(channel->getAddress());
    if (channel->timeoutFlag) {
        // The grace period runs on the deliverable's elapsed clock, so it ends on time even when the
        // timer event is late (and tests can move that clock).
        if (tmrTimeout->isActive() && platform::clockElapsedMs() - timeoutGraceStartMs >= timeoutGraceMs)
            tmrTimeoutTimer();
        if (timeoutReportArmed) {
            channel->closeRequested = true;
            const platform::TDateTime now = platform::now();
            infoPages_->serialData()->appendPlainText(dateText(now) + QLatin1Char(' ') + timeText(now) + QStringLiteral(" Timeout!"));
            pendingMessage = channelLine + dateText(now) + QLatin1Char(' ') + timeText(now) + QStringLiteral("\r\n") + text(423);
            if (holdProgramOnFault())
                pendingMessage += QStringLiteral("\r\n\r\n") + text(552);
            tmrMessage->start();
            timeoutReportArmed = false;
            return text(126);
        }
        if (!channel->closeRequested && !tmrTimeout->isActive()) {
            timeoutGraceStartMs = platform::clockElapsedMs();
            tmrTimeout->start();
        }
        return {};
    }
    if (channel->configurationError) {
        if (configErrorReported)
            return {};
        channel->closeRequested = true;
        const platform::TDateTime now = platform::now();
        infoPages_->serialData()->appendPlainText(dateText(now) + QLatin1Char(' ') + timeText(now)
                                       + QStringLiteral(" Configuration error!"));
        pendingMessage = channelLine + dateText(now) + QLatin1Char(' ') + timeText(now) + QStringLiteral("\r\n") + text(550);
        tmrAbort->start();
        configErrorReported = true;
        return text(551);
    }
    if (tmrTimeout->isActive())
        tmrTimeout->stop();
    if (!scope)
        return {};
    if (tickCount == 0) {
        const platform::TDateTime now = platform::now();
        infoPages_->serialData()->appendPlainText(dateText(now) + QLatin1Char(' ') + timeText(now) + QLatin1Char(' ') + text(119));
        if (scope->getValueCount() != 0)
            return text(120);
    }
    return {};
}

bool TmdiSubWindow::holdProgramOnFault()
{
    if (runControl) {
        const bool held = runControl->pauseForLinkFault();
        if (held)
            applyRunState();
        return held;
    }
    if (!programRunning)
        return false;
    // The state the segment-pause action sets.
    if (actProgLoad)
        actProgLoad->setEnabled(false);
    if (actSegPause)
        actSegPause->setEnabled(true);
    if (actSegCancel)
        actSegCancel->setEnabled(false);
    segmentHeld = true;
    programRunning = false;
    if (host_)
        host_->updateControls();
    return true;
}

void TmdiSubWindow::tmrMessageTimer()
{
    tmrMessage->stop();
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry) {
        // The earlier report's box is still open: this one follows it.
        tmrMessage->start();
        return;
    }
    const HandlerScope busy(this);
    platform::prompter().message(this, text(125), pendingMessage, platform::MessageIcon::None);
    if (channel)
        channel->closeRequested = false;
}

void TmdiSubWindow::reportThreadFault()
{
    threadFaultReported = channel.get();
    const platform::TDateTime now = platform::now();
    infoPages_->serialData()->appendPlainText(dateText(now) + QLatin1Char(' ') + timeText(now)
                                   + QStringLiteral(" Fatal error (thread exception)!"));
    // As on a lost device: a running program sends no more setpoints, so it is held.
    holdProgramOnFault();
    // Never a box from inside the tick.
    QTimer::singleShot(0, this, &TmdiSubWindow::showThreadFaultMessage);
}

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

void TmdiSubWindow::tmrTimeoutTimer()
{
    tmrTimeout->stop();
    timeoutReportArmed = true;
}

void TmdiSubWindow::tmrAbortTimer()
{
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    tmrAbort->stop();
    const HandlerScope busy(this);
    const bool stop = platform::prompter().askYesNo(this, text(125), pendingMessage, text(196), text(197),
                                                    platform::MessageIcon::None);
    if (stop)
        // The ordinary close with its own question; it runs once this handler has returned.
        close();
    if (channel)
        channel->closeRequested = false;
}

void TmdiSubWindow::showErrorMarks()
{
    if (scope)
        scope->showVerticalLines(linetooltype(1), errorMarksVisible);
}
