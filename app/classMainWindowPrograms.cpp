// The main window's temperature-program commands: the program buttons of the tool bar, the
// calendar start and the single ramp with their hand-over to the channel windows.
#include "classMainWindow.h"

#include "ProgramEditorPage.h"
#include "ProgrammerPage.h"

#include "Classlanguage.h"
#include "RecordingSession.h"
#include "classChannelInterface.h"
#include "classDateTimeStart.h"
#include "classSingleRamp.h"

#include "Clock.h"
#include "Cp1252.h"
#include "Prompts.h"
#include "ReentryGuard.h"

#include <QAction>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>

void TfrmMainWindow::connectProgramCommands()
{
    frmDateTimePicker = new TfrmDateTimePicker(this);
    frmDateTimePicker->loadCalendarProgram = [this](int n) { loadCalendarProgram(n); };
    frmDateTimePicker->applyCalendarStart = [this](int n) { applyCalendarStart(n); };
    frmDateTimePicker->clearCalendarStart = [this](int n) { clearCalendarStart(n); };
    frmSingleRamp = new TfrmSingleRamp(this);
    frmSingleRamp->startSingleRamp = [this](int& n, double& s, double& e, int& d, bool& p) {
        startSingleRamp(n, s, e, d, p);
    };

    connect(cmdAutomaticStart, &QToolButton::clicked, this, [this] { cmdAutomaticStartClick(); });
    connect(cmdRamp, &QToolButton::clicked, this, [this] { cmdRampClick(); });
    connect(cmdTPLoad, &QToolButton::clicked, this, [this] { cmdTPLoadClick(); });
    connect(cmdTPStartStop, &QToolButton::clicked, this, [this] { cmdTPStartStopClick(); });
    connect(cmdNextSegment, &QToolButton::clicked, this, [this] { cmdTPNextSegmentClick(); });
    connect(cmdHoldSegment, &QToolButton::clicked, this, [this] { cmdTPHoldSegmentClick(); });
}

void TfrmMainWindow::cmdTPLoadClick()
{
    if (TmdiSubWindow* w = activeChannelWindow()) {
        w->editorPage().actProgLoad()->trigger();
        frmDateTimePicker->setProgramFile(platform::fromCp1252(w->programmerPage().programFile()));
    }
    updateControls();
}

void TfrmMainWindow::cmdTPStartStopClick()
{
    if (TmdiSubWindow* w = activeChannelWindow()) {
        const int tag = cmdTPStartStop->property("Tag").toInt();
        if (tag == 0)
            w->programmerPage().stopProgram(false);
        else if (tag == 1)
            w->programmerPage().startProgram();
    }
    updateControls();
}

void TfrmMainWindow::cmdTPNextSegmentClick()
{
    if (TmdiSubWindow* w = activeChannelWindow())
        w->programmerPage().actSegCancelExecute();
    updateControls();
}

void TfrmMainWindow::cmdTPHoldSegmentClick()
{
    if (TmdiSubWindow* w = activeChannelWindow())
        w->programmerPage().actSegPauseExecute();
    updateControls();
}

void TfrmMainWindow::cmdAutomaticStartClick()
{
    frmDateTimePicker->clearOverview();
    for (int n = 1; n <= channelCount; ++n) {
        if (const TmdiSubWindow* w = channelWindow(n))
            frmDateTimePicker->setChannelState(n, w->recording().isConnected(), w->kind(),
                                               w->programmerPage().programRunning(),
                                               platform::fromCp1252(w->programmerPage().programFile()),
                                               w->programmerPage().calendarStartActive());
        else
            frmDateTimePicker->setChannelState(n, false, WindowKind::closed, false, QString(), false);
    }
    frmDateTimePicker->run();
    updateControls();
}

void TfrmMainWindow::loadCalendarProgram(int n)
{
    TmdiSubWindow* w = channelWindow(n);
    if (!w)
        return;
    w->editorPage().actProgLoad()->trigger();
    frmDateTimePicker->setProgramFile(platform::fromCp1252(w->programmerPage().programFile()));
}

namespace {

// The program controls of a programmer window that neither runs nor waits for its start.
void enableProgramIdle(TfrmMainWindow& main, TmdiSubWindow& w)
{
    if (main.activeChannelWindow() == &w) {
        main.cmdTPLoad->setEnabled(true);
        main.cmdTPStartStop->setEnabled(true);
        main.cmdNextSegment->setEnabled(false);
        main.cmdHoldSegment->setEnabled(false);
    }
    w.editorPage().actProgDelete()->setEnabled(w.editorPage().treeTProgram()->topLevelItemCount() > 0);
    w.editorPage().actProgLoad()->setEnabled(true);
    w.programmerPage().actProgStartStop()->setEnabled(true);
    w.programmerPage().actSegPause()->setEnabled(false);
    w.programmerPage().actSegCancel()->setEnabled(false);
}

} // namespace

void TfrmMainWindow::applyCalendarStart(int n)
{
    TmdiSubWindow* w = channelWindow(n);
    if (!w)
        return;
    const auto i = std::size_t(n);
    const bool armed = frmDateTimePicker->rowChecked[i];
    const QByteArray file = platform::toCp1252(frmDateTimePicker->programFile[i]);
    const double start = frmDateTimePicker->startTime[i];
    const bool recording = frmDateTimePicker->continueRecording[i];
    if (!w->isProgrammer() || !w->programmerPage().runControl()) {
        w->programmerPage().setCalendarStartActive(armed);
        w->programmerPage().setCalendarStartFile(file);
        w->programmerPage().setCalendarStartTime(start);
        w->programmerPage().setRecordingEnabled(recording);
        return;
    }
    if (armed) {
        w->programmerPage().armCalendarStart(start, file, recording);
        w->programmerPage().setCalendarStartFile(file);
        if (activeChannelWindow() == w) {
            for (QToolButton* b : {cmdTPLoad, cmdTPStartStop, cmdNextSegment, cmdHoldSegment})
                b->setEnabled(false);
        }
        for (QAction* a : {w->editorPage().actProgDelete(), w->editorPage().actProgLoad(),
                           w->programmerPage().actProgStartStop(), w->programmerPage().actSegPause(),
                           w->programmerPage().actSegCancel()})
            a->setEnabled(false);
        w->programmerPage().setRunEditorFields(false);
    } else {
        w->programmerPage().clearCalendarStart();
        w->programmerPage().setCalendarStartFile("none");
        if (!w->programmerPage().programRunning())
            enableProgramIdle(*this, *w);
    }
}

void TfrmMainWindow::clearCalendarStart(int n)
{
    TmdiSubWindow* w = channelWindow(n);
    if (!w)
        return;
    if (w->programmerPage().runControl()) {
        w->programmerPage().clearCalendarStart();
    } else {
        w->programmerPage().setCalendarStartActive(false);
        w->programmerPage().setCalendarStartTime(platform::clockNow());
        w->programmerPage().setRecordingEnabled(true);
    }
    w->programmerPage().setCalendarStartFile("none");
    if (w->isProgrammer() && !w->programmerPage().programRunning())
        enableProgramIdle(*this, *w);
}

void TfrmMainWindow::presetSingleRamp(TfrmSingleRamp& dialog, std::optional<double> value)
{
    const double v = value.value_or(0.0);
    auto whole = [](double x) {
        // Cut toward zero; a value beyond what an integer holds leaves the field empty for the user.
        const double t = std::trunc(x);
        return std::isfinite(t) && std::abs(t) < 1e9 ? QString::number(qint64(t)) : QString();
    };
    dialog.edStartTemperature->setText(whole(v));
    dialog.edSingleTemperature->setText(whole(v + 10.0));
}

void TfrmMainWindow::cmdRampClick()
{
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    TmdiSubWindow* w = activeChannelWindow();
    auto refuse = [this](int textId) {
        platform::prompter().message(this, CLanguage::getTextForLanguage(languageIndex, 130),
                                     CLanguage::getTextForLanguage(languageIndex, textId), platform::MessageIcon::None);
    };
    if (w) {
        bool controlOn = false;
        if (w->series().isExtended())
            controlOn = w->recording().channel() && w->recording().channel()->getDeviceState() == 4;
        else
            controlOn = w->recording().deviceControlState() == "E" || w->recording().deviceControlState() == "I";
        if (w->programmerPage().programRunning())
            refuse(392);
        else if (w->programmerPage().calendarStartActive())
            refuse(396);
        else if (!controlOn)
            refuse(399);
        else if (!w->programmerPage().segmentHeld()) {
            frmSingleRamp->channel = w->tag();
            presetSingleRamp(*frmSingleRamp, w->getSetpointValue());
            frmSingleRamp->run();
        }
    }
    updateControls();
}

void TfrmMainWindow::startSingleRamp(int& n, double& startTemperature, double& endTemperature, int& duration,
                                     bool& processControl)
{
    if (TmdiSubWindow* w = channelWindow(n))
        w->programmerPage().runSingleRamp(startTemperature, endTemperature, duration, processControl);
    frmDateTimePicker->setProgramFile(CLanguage::getTextForLanguage(languageIndex, 400));
    updateControls();
}
