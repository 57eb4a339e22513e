// The programmer window's run: the run control wired to the window's actions, timer, channel and
// protocol; start, stop, hold, next segment, the single ramp and the calendar start.
#include "TmdiSubWindow.h"
#include "TmdiSubWindowProgrammerHost.h"

#include "Classlanguage.h"
#include "Classprogrammer.h"
#include "classChannelInterface.h"
#include "ProgramProfileView.h"
#include "ProgramRunControl.h"
#include "ChannelWindowHost.h"
#include "RecordingSession.h"

#include "Clock.h"
#include "Cp1252.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

ProgrammerWindowHost::ProgrammerWindowHost(TmdiSubWindow& window) : w(window) {}

QString ProgrammerWindowHost::text(int id) const
{
    return w.language ? w.language->getText(id) : QString();
}

bool ProgrammerWindowHost::queueFrame(const QString& frame)
{
    if (frameObserver)
        frameObserver(frame);
    return w.recording().queueCommand(frame);
}

void ProgrammerWindowHost::addProtocolLine(const QString& line)
{
    if (w.memProtocol)
        w.memProtocol->appendPlainText(line);
}

void ProgrammerWindowHost::showProfile(const ProgramProfile& profile)
{
    if (w.programProfileView)
        w.programProfileView->showProfile(profile);
}

void ProgrammerWindowHost::runStateChanged()
{
    w.applyRunState();
}

void ProgrammerWindowHost::showStatus(const QString& statusText)
{
    if (w.scope && w.programmerMode && !w.printJobActive)
        w.scope->printStatusInfo(notice.isEmpty() ? statusText : statusText + QStringLiteral("  -  ") + notice);
}

void ProgrammerWindowHost::showNotice(const QString& text)
{
    // Reports of the tick never open a box: the status line keeps the latest one.
    notice = text;
    if (w.scope && !w.printJobActive)
        w.scope->printStatusInfo(notice);
}

void ProgrammerWindowHost::clearNotice(const QString& text)
{
    // Another condition's notice that came later stays.
    if (notice != text)
        return;
    notice.clear();
    if (w.runControl)
        showStatus(w.runControl->remainingTimeText());
}

void ProgrammerWindowHost::showWaitBox(const QString& waitText)
{
    if (ChannelWindowHost* host = w.host())
        host->showWaitBox(waitText);
}

void ProgrammerWindowHost::hideWaitBox()
{
    if (ChannelWindowHost* host = w.host())
        host->hideWaitBox();
}

void ProgrammerWindowHost::resetSetpointLimits()
{
    w.recording().setSetpointLimits(-999.9, 999.9);
}

bool ProgrammerWindowHost::hasProgramNodes() const
{
    return w.treeTProgram->topLevelItemCount() > 0;
}

TreeNodeRef ProgrammerWindowHost::selectedNode() const
{
    return static_cast<TreeNodeRef>(w.treeTProgram->currentItem());
}

QWidget* ProgrammerWindowHost::dialogParent() const
{
    return &w;
}

int ProgrammerWindowHost::chartPointCount() const
{
    return w.scope ? w.scope->getValueCount() : -1;
}

void TmdiSubWindow::createRunControl()
{
    if (runControl || !programmer)
        return;
    runHost = std::make_unique<ProgrammerWindowHost>(*this);
    runControl = std::make_unique<ProgramRunControl>(*programmer, *runHost, language);
    runControl->setRecordRate(recording_->recordRate());
    QObject::connect(actProgStartStop, &QAction::triggered, this, [this] { actProgStartStopExecute(); });
    QObject::connect(actSegPause, &QAction::triggered, this, [this] { actSegPauseExecute(); });
    QObject::connect(actSegCancel, &QAction::triggered, this, [this] { actSegCancelExecute(); });
    QObject::connect(tmrProgrammer, &QTimer::timeout, this, [this] { tmrProgrammerTimer(); });
    actProgStartStop->setProperty("Tag", 1);
    applyRunState();
}

bool TmdiSubWindow::mayChangePrograms()
{
    if (!runControl)
        return true;
    const HandlerScope busy(this);
    return runControl->mayChangePrograms();
}

void TmdiSubWindow::startProgram()
{
    if (!runControl)
        return;
    const HandlerScope busy(this);
    runControl->setRecordRate(recording_->recordRate());
    static_cast<ProgrammerWindowHost*>(runHost.get())->notice.clear();
    // The run takes the applied values; edits not applied are dropped with the start.
    if (runControl->startProgram())
        valuesModified = false;
}

void TmdiSubWindow::stopProgram(bool forced)
{
    if (!runControl)
        return;
    const HandlerScope busy(this);
    // A forced stop comes from the window's close: no tick follows to hide the wait box.
    if (runControl->stopProgram(forced) && forced)
        runHost->hideWaitBox();
}

void TmdiSubWindow::actProgStartStopExecute()
{
    const int tag = actProgStartStop->property("Tag").toInt();
    if (tag == 1)
        startProgram();
    else if (tag == 0)
        stopProgram(false);
}

void TmdiSubWindow::actSegPauseExecute()
{
    if (!runControl)
        return;
    const HandlerScope busy(this);
    runControl->holdOrContinueSegment();
    if (host_)
        host_->updateControls();
}

void TmdiSubWindow::actSegCancelExecute()
{
    if (!runControl)
        return;
    const HandlerScope busy(this);
    runControl->nextSegment();
}

void TmdiSubWindow::tmrProgrammerTimer()
{
    if (!runControl)
        return;
    const HandlerScope busy(this);
    runControl->setRecordRate(recording_->recordRate());
    runControl->tick();
}

void TmdiSubWindow::programmerTick()
{
    if (!runControl)
        return;
    const HandlerScope busy(this);
    runControl->programmerTick();
}

void TmdiSubWindow::programmerAcquisitionStarted()
{
    if (!runControl)
        return;
    {
        const HandlerScope busy(this);
        runControl->setRecordRate(recording_->recordRate());
        runControl->acquisitionStarted();
    }
    tmrProgrammer->setInterval(recording_->recordRate() * 1000);
    tmrProgrammer->start();
}

void TmdiSubWindow::setRunEditorFields(bool enabled)
{
    runLocksEditorFields = !enabled;
    if (enabled)
        enableEditorFields();
    else
        disableEditorFields();
}

void TmdiSubWindow::applyRunState()
{
    if (!runControl)
        return;
    const RunActions a = runControl->actions();
    const bool running = runControl->isProgramRunning();
    const bool held = runControl->isSegmentHeld();
    // The main window reads these to enable its program buttons.
    programRunning = running;
    segmentHeld = held;
    calendarStartActive = runControl->isCalendarStartActive();
    calendarStartTime = runControl->getCalendarStartTime();
    recordingEnabled = runControl->isRecordingEnabled();

    actProgStartStop->setProperty("Tag", a.startStopTag);
    actProgStartStop->setEnabled(a.startStop);
    actProgLoad->setEnabled(a.progLoad);
    actProgDelete->setEnabled(a.progDelete && treeTProgram->topLevelItemCount() > 0);
    actSegPause->setEnabled(a.segPause);
    actSegCancel->setEnabled(a.segCancel);
    // Only on a change: the set-up leaves the fields as the panel made them.
    if (a.editorFields == runLocksEditorFields)
        setRunEditorFields(a.editorFields);
    // The panel's apply stays off while a run exists.
    if (btnApplyValues && runControl->runExists())
        btnApplyValues->setEnabled(false);
    if (host_)
        host_->updateControls();
}

void TmdiSubWindow::runSingleRamp(double& startTemperature, double& endTemperature, int& duration,
                                  bool& processControl)
{
    if (windowKind != WindowKind::programmer || !runControl)
        return;
    const HandlerScope busy(this);
    // The ramp replaces the window's program: not while a run points into it.
    if (!runControl->mayChangePrograms())
        return;
    runControl->setRecordRate(recording_->recordRate());
    treeTProgram->clear();
    auto* program = new QTreeWidgetItem(treeTProgram, QStringList(text(383)));
    auto* start = new QTreeWidgetItem(program, QStringList(QStringLiteral("Start")));
    auto* ramp = new QTreeWidgetItem(program, QStringList(text(400)));
    treeTProgram->expandAll();
    ProgramRunControl::SingleRamp values;
    values.startTemperature = startTemperature;
    values.endTemperature = endTemperature;
    values.duration = duration;
    values.processControl = processControl;
    // The panel's output lists say whether the program uses them (no selection: not used).
    const bool analogueUsed = cmbStirrer && cmbStirrer->currentIndex() > 0;
    const bool contactUsed = cmbPoko && cmbPoko->currentIndex() > 0;
    if (!runControl->installSingleRamp({program, start, ramp}, values, analogueUsed, contactUsed)) {
        // Tree and store stay in step: both empty.
        treeTProgram->clear();
        if (!programmer->isSlotFree(0)) {
            programmer->freeProgram(0);
            programmer->removeSlot(0);
        }
        return;
    }
    treeTProgram->setCurrentItem(ramp);
    showProgramProperties(program);
    showSegment(ramp);
    programFile = platform::toCp1252(text(400));
    programmer->drawProgram(0);
    // Started as the main window's start command would start the active window's program.
    startProgram();
}

void TmdiSubWindow::armCalendarStart(double startTime, const QByteArray& file, bool recording)
{
    if (!runControl)
        return;
    static_cast<ProgrammerWindowHost*>(runHost.get())->notice.clear();
    runControl->armCalendarStart(startTime, platform::fromCp1252(file), recording);
}

void TmdiSubWindow::clearCalendarStart()
{
    if (!runControl)
        return;
    runControl->clearCalendarStart();
    applyRunState();
}
