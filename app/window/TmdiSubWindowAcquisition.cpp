// The window's side of the recording's tick and fault watch: the rows and error marks to the chart,
// the event lines, and the fault messages shown from one-shot timers outside the tick.
#include "TmdiSubWindow.h"

#include "ProgrammerPage.h"

#include "Classlanguage.h"
#include "ProgramRunControl.h"
#include "RecordingSession.h"
#include "ChannelWindowHost.h"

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

void TmdiSubWindow::wireRecordingFaults()
{
    RecordingSession* s = recording_.get();
    connect(s, &RecordingSession::rowRecorded, this, [this](double now, const std::vector<double>& values) {
        if (!scope)
            return;
        datarecord row;
        row.values = values;
        row.time = now - timeBase;
        scope->updateChart(&row);
    });
    connect(s, &RecordingSession::errorMark, this, [this](double now, const QString& mark) {
        if (!scope)
            return;
        const QString markText = QStringLiteral("Error: ") + mark;
        const platform::TDateTime stamp = now - timeBase;
        // At the row's own time: the chart's latest point may belong to another tick.
        scope->createVerticalMark(markText, 1, true, stamp);
        scope->showVerticalLines(linetooltype(1), errorMarksVisible);
        if (dataProcess)
            dataProcess->setDataProtocolEntry(stamp, markText);
    });
    connect(s, &RecordingSession::eventLine, this, [this](const QString& line) { memSerialData->appendPlainText(line); });
    connect(s, &RecordingSession::commandsDropped, this, [this](const QStringList& frames) {
        const platform::TDateTime now = platform::now();
        const int lang = language ? language->getLanguage() : CLanguage::getInstance()->getLanguage();
        const QString what = lang == CLanguage::German ? QStringLiteral(" Befehl nicht beantwortet: ")
                                                        : QStringLiteral(" Command not answered: ");
        for (const QString& frame : frames)
            memSerialData->appendPlainText(dateText(now) + QLatin1Char(' ') + timeText(now) + what + frame.trimmed());
    });
    connect(s, &RecordingSession::timeoutReported, this, [this](const QString& message) {
        pendingMessage = message;
        tmrMessage->start();
    });
    connect(s, &RecordingSession::configurationErrorReported, this, [this](const QString& message) {
        pendingMessage = message;
        tmrAbort->start();
    });
    // Never a box from inside the tick.
    connect(s, &RecordingSession::threadFault, this,
            [this] { QTimer::singleShot(0, this, &TmdiSubWindow::showThreadFaultMessage); });
}

void TmdiSubWindow::tmrDataUpdateTimer()
{
    recording_->tick();
}

bool TmdiSubWindow::holdProgramOnFault()
{
    return programmerPage_->holdProgramOnFault();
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
    recording_->clearCloseRequest();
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
    recording_->clearCloseRequest();
}

void TmdiSubWindow::showErrorMarks()
{
    if (scope)
        scope->showVerticalLines(linetooltype(1), errorMarksVisible);
}
