// The main window as the host of its channel windows: what a window asks of the frame, answered
// from the slots, the channel bar, the commands and the settings the main window keeps.
#include "classMainWindow.h"

#include "classInfoWindow.h"

#include "Folders.h"

#include <QAction>

// A number without an open window gives null, which callers have to test for, as the loops over
// all channels below do.
TmdiSubWindow* TfrmMainWindow::channelWindowOf(int n) const
{
    return channelWindow(n);
}

// Clears the slot only while it still holds this very window, so a late call from a closed window
// cannot wipe out a newer one that has taken the same slot.
void TfrmMainWindow::forgetChannelWindow(int n, const TmdiSubWindow* window)
{
    // Channel n lives at channelWindows[n - 1], whereas channelPanels is indexed by n itself. The
    // range test stands first so that no bad index is read.
    if (n >= 1 && n <= channelCount && channelWindows[n - 1] == window)
        channelWindows[n - 1] = nullptr;
}

// A number outside 1 to channelCount reads as 0, the same value a free slot has for applyLanguage.
int TfrmMainWindow::channelPanelTag(int n) const
{
    return n >= 1 && n <= channelCount ? channelPanels[n]->Tag : 0;
}

// At tag 0 the next applyLanguage replaces the panel's text with the one from the table; with
// another value the text stays as the window wrote it.
void TfrmMainWindow::setChannelPanelTag(int n, int tag)
{
    if (n >= 1 && n <= channelCount)
        channelPanels[n]->Tag = tag;
}

void TfrmMainWindow::setChannelPanelText(int n, const QString& text)
{
    if (n >= 1 && n <= channelCount)
        channelPanels[n]->setText(text);
}

void TfrmMainWindow::setFileSaveEnabled(bool enabled)
{
    if (actFileSave)
        actFileSave->setEnabled(enabled);
}

void TfrmMainWindow::editorWindowClosed()
{
    editorWindowOpen = false;
}

void TfrmMainWindow::showWaitBox(const QString& text)
{
    if (!frmWait)
        return;
    frmWait->txtWait->setText(text);
    frmWait->showCentred();
}

void TfrmMainWindow::hideWaitBox()
{
    if (frmWait)
        frmWait->hide();
}

int TfrmMainWindow::currentLanguage() const
{
    return languageIndex;
}

QString TfrmMainWindow::dataFileSaveTitle() const
{
    return dlgSaveDialog.title;
}

QString TfrmMainWindow::dataFileSaveFilter() const
{
    return dlgSaveDialog.filter;
}

QString TfrmMainWindow::temporaryFolder() const
{
    return tempFolder;
}

// Asks the platform anew and stores the answer, so later calls of temporaryFolder return it too.
QString TfrmMainWindow::renewTemporaryFolder()
{
    tempFolder = platform::userTempFolder();
    return tempFolder;
}

QString TfrmMainWindow::versionMajor() const
{
    return majorVersion;
}

QString TfrmMainWindow::versionMinor() const
{
    return minorVersion;
}

// Goes through the slots in ascending order and skips empty ones and windows without a running
// client, so a position in the result is not a channel number.
std::vector<BusClient> TfrmMainWindow::runningBusClients() const
{
    std::vector<BusClient> running;
    for (int n = 1; n <= channelCount; ++n)
        if (const TmdiSubWindow* w = channelWindow(n))
            if (const std::optional<BusClient> client = w->runningBusClient())
                running.push_back(*client);
    return running;
}

QStringList TfrmMainWindow::connectedDeviceTitles() const
{
    QStringList titles;
    for (int n = 1; n <= channelCount; ++n)
        if (const TmdiSubWindow* w = channelWindow(n))
            if (const std::optional<QString> title = w->connectedDeviceTitle())
                titles.append(*title);
    return titles;
}

// If several windows write to the path, the lowest channel number is returned; no value means that
// none does.
std::optional<int> TfrmMainWindow::recordingChannelWriting(const QString& path) const
{
    for (int n = 1; n <= channelCount; ++n)
        if (const TmdiSubWindow* w = channelWindow(n))
            if (w->writesRecordFile(path))
                return n;
    return std::nullopt;
}
