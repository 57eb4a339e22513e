// The window's side of its connection tab: the tab's rate and file size reach the recording, the
// window's kind and state reach the tab, and the window offers its running device to the other
// windows' port, client and connection lists.
#include "TmdiSubWindow.h"

#include "RecordFileKeeper.h"

#include "ChannelSettingsFile.h"
#include "ConnectionPage.h"
#include "ChannelRecording.h"
#include "RecordingSession.h"
#include "classChannelInterface.h"

#include <QTabWidget>

void TmdiSubWindow::wireConnectionTab()
{
    wireAcquisition();
    connect(connectionPage_, &ConnectionPage::recordRateChanged, recording_.get(), [this](int seconds) {
        // A refused rate (a program run counts ticks of the rate it started with) has been told; the
        // list goes back to the rate the recording uses.
        if (!recording_->setRecordRate(seconds))
            connectionPage_->showRecordRate(recording_->recordRate());
    });
    connect(connectionPage_, &ConnectionPage::recordRateRestored, recording_.get(),
            &ChannelRecording::setRestoredRecordRate);
    connect(connectionPage_, &ConnectionPage::recordSizeChanged, this, [this] { recordSizeChange(); });
    connect(tabDataControl_, &QTabWidget::currentChanged, this, [this](int index) {
        if (tabDataControl_->widget(index) == tabDataConnection_)
            tabDataConnectionShow();
    });
}

std::optional<BusClient> TmdiSubWindow::runningBusClient() const
{
    const ChannelInterface* channel = recording().channel();
    if (!recording().isConnected() || !channel)
        return std::nullopt;
    return BusClient{QString::fromLatin1(channel->getPort()), channel->getAddress(), channel->getInterfaceType()};
}

std::optional<QString> TmdiSubWindow::connectedDeviceTitle() const
{
    // A window without chart view has no title to offer.
    if (!recording().isConnected() || !scope_)
        return std::nullopt;
    return scope_->getTitleDevice().section(QLatin1Char('\n'), 0, 0).trimmed();
}

void TmdiSubWindow::tabDataConnectionShow()
{
    connectionPage_->showRunningConnections();
}

void TmdiSubWindow::recordSizeChange()
{
    if (const std::optional<int> span = connectionPage_->chosenRecordSpan())
        recordFiles().setMaxRecordSpan(*span);
}

void TmdiSubWindow::enableConnectionControls(bool enable)
{
    // Data and service recordings may change their rate while they run.
    connectionPage_->enableControls(enable, isProgrammer());
}

void TmdiSubWindow::readChannelSettings()
{
    connectionPage_->readSettings(tag_);
}

bool TmdiSubWindow::storeChannelSettings()
{
    return connectionPage_->storeSettings(tag_);
}

bool TmdiSubWindow::isStartEnabled() const
{
    return connectionPage_->isStartEnabled();
}
