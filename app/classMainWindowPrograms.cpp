// The main window's temperature-program commands: the program buttons of the tool bar, the
// calendar start and the single ramp with their hand-over to the channel windows.
#include "classMainWindow.h"

#include "Classlanguage.h"
#include "classDateTimeStart.h"
#include "classSingleRamp.h"

#include "Cp1252.h"
#include "Prompts.h"
#include "ReentryGuard.h"

#include <QAction>
#include <QLineEdit>
#include <QToolButton>

#include <cmath>

// The two dialogs are created before the buttons are connected, because the click handlers use
// frmDateTimePicker and frmSingleRamp without testing them for null.
void TfrmMainWindow::connectProgramCommands()
{
    frmDateTimePicker = new TfrmDateTimePicker(this);
    frmDateTimePicker->loadCalendarProgram = [this](int n) { loadCalendarProgram(n); };
    frmDateTimePicker->applyCalendarStart = [this](int n) { applyCalendarStart(n); };
    frmDateTimePicker->clearCalendarStart = [this](int n) { clearCalendarStart(n); };
    frmSingleRamp = new TfrmSingleRamp(this);
    // The parameters are references and are passed on as such, so a change made in startSingleRamp
    // would reach the dialog's own variables.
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

// The file name is read back from the window after loadProgram, so the calendar dialog is given
// whatever the window holds by then.
void TfrmMainWindow::cmdTPLoadClick()
{
    if (TmdiSubWindow* w = activeChannelWindow()) {
        w->loadProgram();
        frmDateTimePicker->setProgramFile(platform::fromCp1252(w->programFile()));
    }
    updateControls();
}

void TfrmMainWindow::cmdTPStartStopClick()
{
    if (TmdiSubWindow* w = activeChannelWindow()) {
        // The button's Tag property decides what a click means: 0 stops the program, 1 starts it,
        // another value does nothing. A property that was never set also reads as 0.
        const int tag = cmdTPStartStop->property("Tag").toInt();
        if (tag == 0)
            w->stopProgram(false);
        else if (tag == 1)
            w->startProgram();
    }
    updateControls();
}

void TfrmMainWindow::cmdTPNextSegmentClick()
{
    if (TmdiSubWindow* w = activeChannelWindow())
        w->nextSegment();
    updateControls();
}

void TfrmMainWindow::cmdTPHoldSegmentClick()
{
    if (TmdiSubWindow* w = activeChannelWindow())
        w->holdSegment();
    updateControls();
}

void TfrmMainWindow::cmdAutomaticStartClick()
{
    // The overview is built afresh before each run. Empty slots are reported too, as closed, so
    // that each channel number has a defined state.
    frmDateTimePicker->clearOverview();
    for (int n = 1; n <= channelCount; ++n) {
        if (const TmdiSubWindow* w = channelWindow(n))
            frmDateTimePicker->setChannelState(n, w->isConnected(), w->kind(), w->isProgramRunning(),
                                               platform::fromCp1252(w->programFile()), w->isCalendarStartArmed());
        else
            frmDateTimePicker->setChannelState(n, false, WindowKind::closed, false, QString(), false);
    }
    frmDateTimePicker->run();
    updateControls();
}

// Called by the calendar dialog with a channel number; unlike cmdTPLoadClick it works on that
// channel, whichever window is active.
void TfrmMainWindow::loadCalendarProgram(int n)
{
    TmdiSubWindow* w = channelWindow(n);
    if (!w)
        return;
    w->loadProgram();
    frmDateTimePicker->setProgramFile(platform::fromCp1252(w->programFile()));
}

// The tool bar shows the state of the active window, so an answer from another channel leaves the
// buttons alone. Idle enables load and start/stop, a further value disables them; the next and
// hold buttons go off in both cases.
void TfrmMainWindow::setProgramButtons(const TmdiSubWindow& w, TmdiSubWindow::ProgramButtons buttons)
{
    if (buttons == TmdiSubWindow::ProgramButtons::unchanged || activeChannelWindow() != &w)
        return;
    const bool idle = buttons == TmdiSubWindow::ProgramButtons::idle;
    cmdTPLoad->setEnabled(idle);
    cmdTPStartStop->setEnabled(idle);
    cmdNextSegment->setEnabled(false);
    cmdHoldSegment->setEnabled(false);
}

void TfrmMainWindow::applyCalendarStart(int n)
{
    TmdiSubWindow* w = channelWindow(n);
    if (!w)
        return;
    // The dialog's row data is indexed by the channel number itself, without subtracting one. The
    // window's answer is an argument of setProgramButtons, so the start has been applied before a
    // button changes.
    const auto i = std::size_t(n);
    setProgramButtons(*w, w->applyCalendarStart(frmDateTimePicker->rowChecked[i], frmDateTimePicker->startTime[i],
                                                 platform::toCp1252(frmDateTimePicker->programFile[i]),
                                                 frmDateTimePicker->continueRecording[i]));
}

void TfrmMainWindow::clearCalendarStart(int n)
{
    if (TmdiSubWindow* w = channelWindow(n))
        setProgramButtons(*w, w->clearCalendarStart());
}

// Proposes a ramp from the setpoint to 10 above it, both cut to whole numbers: 21.7 gives 21 and
// 31, -5.5 gives -5 and 4. Without a setpoint the fields show 0 and 10.
void TfrmMainWindow::presetSingleRamp(TfrmSingleRamp& dialog, std::optional<double> value)
{
    const double v = value.value_or(0.0);
    auto whole = [](double x) {
        // Cut toward zero; a value beyond what an integer holds leaves the field empty for the user.
        const double t = std::trunc(x);
        // The range is tested before the cast, since converting NaN, infinity or a too large
        // double to qint64 is undefined.
        return std::isfinite(t) && std::abs(t) < 1e9 ? QString::number(qint64(t)) : QString();
    };
    dialog.edStartTemperature->setText(whole(v));
    dialog.edSingleTemperature->setText(whole(v + 10.0));
}

// The first condition that applies decides the message: a running program, then an armed calendar
// start, then temperature control being off. A held segment ends the click without a message.
void TfrmMainWindow::cmdRampClick()
{
    // Another click can arrive while a message or the dialog is open. The nested call returns at
    // once, and the outer one still updates the controls at its end.
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    TmdiSubWindow* w = activeChannelWindow();
    auto refuse = [this](int textId) {
        platform::prompter().message(this, CLanguage::getTextForLanguage(languageIndex, 130),
                                     CLanguage::getTextForLanguage(languageIndex, textId), platform::MessageIcon::None);
    };
    if (w) {
        if (w->isProgramRunning())
            refuse(392);
        else if (w->isCalendarStartArmed())
            refuse(396);
        else if (!w->isTemperatureControlOn())
            refuse(399);
        else if (!w->isSegmentHeld()) {
            // The ramp is started by channel number and not through this pointer, so the number
            // has to be in the dialog before it runs.
            frmSingleRamp->channel = w->tag();
            presetSingleRamp(*frmSingleRamp, w->getSetpointValue());
            frmSingleRamp->run();
        }
    }
    updateControls();
}

// Looks the window up again by its number, so a channel without a window simply starts no ramp.
// The calendar dialog receives text 400 in place of a file name in either case.
void TfrmMainWindow::startSingleRamp(int& n, double& startTemperature, double& endTemperature, int& duration,
                                     bool& processControl)
{
    if (TmdiSubWindow* w = channelWindow(n))
        w->runSingleRamp(startTemperature, endTemperature, duration, processControl);
    frmDateTimePicker->setProgramFile(CLanguage::getTextForLanguage(languageIndex, 400));
    updateControls();
}
