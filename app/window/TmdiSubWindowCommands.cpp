// What the frame asks of a channel window and commands it to do: the device and program state its
// buttons follow, the program commands of its tool bar, the calendar start and the single ramp, the
// editor's save and the texts it prints. The frame never reaches the pages behind these.
#include "TmdiSubWindow.h"

#include "InfoPages.h"
#include "ProgramEditorPage.h"
#include "ProgrammerPage.h"

#include "ChannelRecording.h"
#include "ProgramSession.h"
#include "RecordingSession.h"
#include "classChannelInterface.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTreeWidget>

bool TmdiSubWindow::isConnected() const
{
    return recording().isConnected();
}

int TmdiSubWindow::temperatureControlMode() const
{
    return recording().temperatureControlMode();
}

bool TmdiSubWindow::isTemperatureControlOn() const
{
    // An extended device tells its control by its state, the others by their control letter.
    if (series_.isExtended())
        return recording().channel() && recording().channel()->getDeviceState() == 4;
    return recording().deviceControlState() == "E" || recording().deviceControlState() == "I";
}

bool TmdiSubWindow::isProgramRunning() const
{
    return recording_->programs().isProgramRunning();
}

bool TmdiSubWindow::isSegmentHeld() const
{
    return recording_->programs().isSegmentHeld();
}

bool TmdiSubWindow::isCalendarStartArmed() const
{
    return recording_->programs().calendarStart().armed;
}

QByteArray TmdiSubWindow::programFile() const
{
    return recording_->programs().programFile();
}

bool TmdiSubWindow::hasPrograms() const
{
    return editorPage_->treeTProgram()->topLevelItemCount() > 0;
}

void TmdiSubWindow::loadProgram()
{
    if (QAction* load = editorPage_->actProgLoad())
        load->trigger();
}

void TmdiSubWindow::startProgram()
{
    programmerPage_->startProgram();
}

void TmdiSubWindow::stopProgram(bool forced)
{
    programmerPage_->stopProgram(forced);
}

void TmdiSubWindow::nextSegment()
{
    programmerPage_->actSegCancelExecute();
}

void TmdiSubWindow::holdSegment()
{
    programmerPage_->actSegPauseExecute();
}

void TmdiSubWindow::runSingleRamp(double& startTemperature, double& endTemperature, int& duration,
                                  bool& processControl)
{
    programmerPage_->runSingleRamp(startTemperature, endTemperature, duration, processControl);
}

void TmdiSubWindow::saveSelectedProgram()
{
    QTreeWidget* tree = editorPage_->treeTProgram();
    QTreeWidgetItem* node = tree->currentItem();
    if (!node)
        return;
    // A segment's program is saved: the program is the segment's parent.
    if (node->parent())
        tree->setCurrentItem(node->parent());
    editorPage_->actProgSaveExecute();
}

namespace {

// The program commands of a programmer window that neither runs nor waits for its start.
void enableProgramIdle(ProgramEditorPage& editor, ProgrammerPage& run)
{
    editor.actProgDelete()->setEnabled(editor.treeTProgram()->topLevelItemCount() > 0);
    editor.actProgLoad()->setEnabled(true);
    run.actProgStartStop()->setEnabled(true);
    run.actSegPause()->setEnabled(false);
    run.actSegCancel()->setEnabled(false);
}

} // namespace

TmdiSubWindow::ProgramButtons TmdiSubWindow::applyCalendarStart(bool armed, double startTime, const QByteArray& file,
                                                                bool recording)
{
    ProgrammerPage& run = *programmerPage_;
    ProgramSession& programs = recording_->programs();
    if (!isProgrammer() || !programs.run()) {
        // Kept as handed over; nothing runs here.
        programs.handOverCalendarStart({armed, startTime, file, recording});
        return ProgramButtons::unchanged;
    }
    if (armed) {
        run.armCalendarStart(startTime, file, recording);
        for (QAction* a : {editorPage_->actProgDelete(), editorPage_->actProgLoad(), run.actProgStartStop(),
                           run.actSegPause(), run.actSegCancel()})
            a->setEnabled(false);
        run.setRunEditorFields(false);
        return ProgramButtons::locked;
    }
    run.clearCalendarStart();
    if (programs.isProgramRunning())
        return ProgramButtons::unchanged;
    enableProgramIdle(*editorPage_, run);
    return ProgramButtons::idle;
}

TmdiSubWindow::ProgramButtons TmdiSubWindow::clearCalendarStart()
{
    ProgrammerPage& run = *programmerPage_;
    ProgramSession& programs = recording_->programs();
    // The page also shows the run's state again.
    if (programs.run())
        run.clearCalendarStart();
    else
        programs.clearCalendarStart();
    if (!isProgrammer() || programs.isProgramRunning())
        return ProgramButtons::unchanged;
    enableProgramIdle(*editorPage_, run);
    return ProgramButtons::idle;
}

QString TmdiSubWindow::infoText() const
{
    return infoPages_->info()->toPlainText();
}

QString TmdiSubWindow::serialDataText() const
{
    return infoPages_->serialData()->toPlainText();
}

QString TmdiSubWindow::memoText() const
{
    return infoPages_->memoText();
}
