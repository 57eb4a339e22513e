// The main window's channel slots: the channel bar and the enabling of commands.
#include "classMainWindow.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QToolButton>

namespace {
constexpr unsigned unusedSlotColour = 0xC0C0C0;
} // namespace

bool TfrmMainWindow::isChannelInUse(int n) const
{
    return n >= 1 && n <= channelCount && channelInUse[n - 1];
}

void TfrmMainWindow::setChannelInUse(int n, bool inUse)
{
    if (n >= 1 && n <= channelCount)
        channelInUse[n - 1] = inUse;
}

void TfrmMainWindow::showChannel(int n)
{
    Q_UNUSED(n);
    if (mdiArea->subWindowList().isEmpty())
        return;
    updateControls();
}

void TfrmMainWindow::updateChannelBar()
{
    int highest = 0;
    for (int n = 1; n <= channelCount; ++n)
        if (channelPanels[n]->Tag != 0 && channelPanels[n]->Tag != -1)
            highest = n;
    fpnlGroup->setVisible(highest > 0);
    pnlChannelAdd->setVisible(highest < channelCount);
    // Panel 1 always stays; free slots below the highest used one stay visible in grey.
    for (int n = 2; n <= channelCount; ++n)
        channelPanels[n]->setVisible(n <= highest);
    updateControls();
}

void TfrmMainWindow::updateControls()
{
    for (int n = 1; n <= channelCount; ++n)
        channelPanels[n]->setColour(unusedSlotColour);

    // No channel window is active: every control takes its idle state.
    for (QAction* a : {mnuFileNewItem->menuAction(), actDataRecord, actVisualization, actProgrammer, actSegmora})
        a->setEnabled(true);
    actFileOpen->setEnabled(true);
    actFileAppend->setEnabled(false);
    actFileSave->setEnabled(false);
    actFileClose->setEnabled(false);
    mnuPrint->menuAction()->setEnabled(false);
    for (QAction* a : {actWindowCascade, actWindowHorizontal, actWindowVertical, actWindowMinimize, actWindowArrange})
        a->setEnabled(true);
    for (QAction* a : {mnuTotalFocus, mnuSeriesShowLeft, mnuSeriesShowRight, actFuncShowAll, actFuncHideAll,
                       actFuncErrors, actFuncSegments, actFuncChannelCaption, actTempStart, actTempCirculation,
                       actTempStop, actTempSet})
        a->setEnabled(false);
    cmdAutomaticStart->setEnabled(false);
    cmbTempMode->setEnabled(false);
    edSetPoint->setEnabled(false);
    for (QToolButton* b : {cmdRamp, cmdTPLoad, cmdTPStartStop, cmdNextSegment, cmdHoldSegment})
        b->setEnabled(false);
}
