// From the Start button to a running acquisition: the link parameters, the channel and its
// identification, the hand-over (serial number, record-file names), the layout and the first tick.
#include "TmdiSubWindow.h"

#include "ChannelOwner.h"
#include "Classidentificationwindow.h"
#include "Classlanguage.h"
#include "ConnectionParameters.h"
#include "ProgramLibraries.h"
#include "ProgramRunControl.h"
#include "RecordFileNames.h"
#include "classChannelInterface.h"
#include "classIdentification.h"
#include "ChannelWindowHost.h"
#include "InfoPages.h"
#include "ConnectionPage.h"
#include "ValueGroups.h"
#include "classSerialNumberWindow.h"

#include "Clock.h"
#include "Cp1252.h"
#include "DateTime.h"
#include "FileFilter.h"
#include "Folders.h"
#include "Prompts.h"
#include "ReentryGuard.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cmath>

namespace {

// The window as its channel sees it. Every call comes on the user-interface thread.
class WindowChannelOwner final : public ChannelOwner {
public:
    explicit WindowChannelOwner(TmdiSubWindow* window) : w(window) {}

    int channelNumber() const override { return w->Tag; }
    int windowKind() const override { return w->windowKind; }
    bool programmerMode() const override { return w->programmerMode; }
    void setDataTimerTag(int n) override { w->tmrDataUpdateTag = n; }
    QString unknownDeviceText() const override
    {
        const int lang = w->host() ? w->host()->currentLanguage() : CLanguage::getInstance()->getLanguage();
        return CLanguage::getTextForLanguage(lang, 176);
    }
    QString deviceInterfaceLabel() const override { return languageText(177); }
    void showMessage(const QString& caption, const QString& text) override
    {
        platform::prompter().message(w, caption, text, platform::MessageIcon::Error);
    }
    void setIdentifiedDevice(const QByteArray& text, int n) override { w->setIdentifiedDevice(text, n); }
    void setConnectionText(const QString& text) override { w->connectionText = text; }
    void addChartTitle(const QString& caption) override { w->addChartTitle(platform::toCp1252(caption)); }
    void appendConnectionLine(const QString& line) override { w->connectionPage().appendConnectionLine(line); }
    void appendInfoLine(const QString& line) override { w->infoPages().info()->appendPlainText(line); }
    void setDeviceControlState(const QByteArray& letter) override { w->deviceControlState = letter; }
    void setSetpointLimits(double minimum, double maximum) override
    {
        w->setpointMin = minimum;
        w->setpointMax = maximum;
    }
    void setDeviceSerialNumber(int serialNumber) override
    {
        w->deviceSerialNumber = serialNumber;
        w->serialNumberKnown = true;
    }
    void setHasPumpControl() override
    {
        w->hasPumpControl = true;
        if (w->runControl)
            w->runControl->setHasPumpControl();
    }
    void setPumpControlCapabilities(quint16 bits) override
    {
        w->pumpControlCapabilities |= bits;
        if (w->runControl)
            w->runControl->setPumpControlCapabilities(bits);
    }
    void enableValueRows(const QString& group) override { w->enableValueRows(group); }
    void addDeviceValue(const VariableDescription& variable, bool hidden) override { w->addDeviceValue(variable, hidden); }
    void identificationFinished(int n, bool ok) override { w->identificationFinished(n, ok); }

private:
    QString languageText(int id) const
    {
        return (w->language ? w->language : CLanguage::getInstance())->getText(id);
    }
    TmdiSubWindow* w;
};

// The channel's deleter: its destructor ends the identification and the send thread (serving
// hand-overs meanwhile) and closes the link before anything goes.
void deleteChannel(ChannelInterface* channel)
{
    delete channel;
}

} // namespace

void TmdiSubWindow::wireAcquisition()
{
    if (!startRecordWired && connectionPage_) {
        startRecordWired = true;
        connect(connectionPage_, &ConnectionPage::startClicked, this, [this] { startRecordClick(); });
    }
    // The form makes its timers after the connection tab: they are wired at the first start.
    if (timersWired || !tmrDataUpdate || !tmrMessage || !tmrTimeout || !tmrAbort)
        return;
    timersWired = true;
    connect(tmrDataUpdate, &QTimer::timeout, this, [this] { tmrDataUpdateTimer(); });
    connect(tmrMessage, &QTimer::timeout, this, [this] { tmrMessageTimer(); });
    connect(tmrTimeout, &QTimer::timeout, this, [this] { tmrTimeoutTimer(); });
    connect(tmrAbort, &QTimer::timeout, this, [this] { tmrAbortTimer(); });
}

void TmdiSubWindow::startRecordClick()
{
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    const HandlerScope busy(this);
    // A channel still connecting or already recording is never replaced by a second one.
    if (identifying || deviceConnected || isClosePending())
        return;
    // Refused values create nothing; the message has been shown.
    if (!storeChannelSettings())
        return;

    wireAcquisition();
    connectionPage_->setStartEnabled(false);
    identifying = true;
    if (identificationFailed) {
        identificationFailed = false;
        // The deleter ends the old send thread and waits for it (serving hand-overs).
        channel.reset();
    }
    infoPages_->info()->clear();
    const ConnectionParameters parameters = connectionPage_->connectionParameters();
    if (const std::optional<int> rate = connectionPage_->chosenRecordRate())
        recordRate = requestedRecordRate = *rate;
    recordSizeChange();

    if (!channelOwner)
        channelOwner = std::make_unique<WindowChannelOwner>(this);
    auto identification = std::make_unique<Identification>();
    identification->setViews(TIdentificationWindow::viewsFor(this));
    pollingStarted = false;
    channel = {new ChannelInterface(channelOwner.get(), linkLibrary, std::move(identification)), &deleteChannel};

    if (!channel->createConnection(parameters)) {
        platform::prompter().message(this, text(125), text(124), platform::MessageIcon::Error);
        channel.reset();
        identifying = false;
        connectionPage_->setStartEnabled(true);
        return;
    }
    if (channel->startConnection())
        channel->startIdentification();
    else
        channel->showIdentificationFailure();
}

void TmdiSubWindow::identificationFinished(int n, bool ok)
{
    const HandlerScope busy(this);
    identifying = false;
    if (!channel)
        return;
    if (ok && !prepareRecordFileName(n)) {
        // Nowhere safe to write: the recording does not start.
        const int lang = language ? language->getLanguage() : CLanguage::getInstance()->getLanguage();
        platform::prompter().message(this, text(125),
                                     lang == CLanguage::German
                                         ? QStringLiteral("Kein sicherer Ordner für die Aufzeichnungsdateien.")
                                         : QStringLiteral("No safe folder for the record files."),
                                     platform::MessageIcon::Error);
        ok = false;
    }
    if (!ok) {
        infoPages_->info()->clear();
        identificationFailed = true;
        // The send thread has nothing to send; the link stays closed until the next start or the close.
        channel->controlTransceiver(1);
        connectionPage_->setStartEnabled(true);
        return;
    }

    enableConnectionControls(false);
    deviceConnected = true;
    setupAcquisitionLayout();
    infoPages_->info()->appendPlainText(text(118));
    infoPages_->info()->appendPlainText(QFile::decodeName(firstRecordPath));
    infoPages_->info()->appendPlainText(text(199));
    infoPages_->info()->appendPlainText(QString::number(deviceSerialNumber));
    if (scope) {
        const QString firstFile = QFileInfo(operation::recordFileName(QFile::decodeName(recordBaseName), n, 1)).fileName();
        scope->addChartTitle(text(308) + firstFile, false);
        scope->addChartTitle(text(199) + QString::number(deviceSerialNumber), false);
    }
    startAcquisition();
    connectionPage_->setStartEnabled(false);
    if (programmerMode) {
        tabDataControl->setTabText(tabDataControl->indexOf(tabExplorer), text(9));
        setTabShown(tabExplorer, true);
        setTabShown(tabProgrammerGraph, true);
        // The first recording step, then tmrProgrammer.
        programmerAcquisitionStarted();
    } else {
        tmrDataUpdate->start();
    }
    // Last: the values, the series, the first tick and the timer are all in place.
    if (channel) {
        channel->startPolling();
        pollingStarted = true;
    }
    if (host_ && host_->isChannelInUse(n))
        activateChannel(n, true);
    tabDataControl->setCurrentWidget(tabScope);
}

bool TmdiSubWindow::prepareRecordFileName(int n)
{
    if (!serialNumberKnown) {
        TfrmSerialNumber prompt(this);
        deviceSerialNumber = prompt.run(text(200), text(201));
        serialNumberKnown = true;
    }
    const QString proposal = operation::recordNameProposal(deviceSerialNumber, n);
    const QString caption = host_ ? host_->dataFileSaveTitle() : text(362);
    const QString filter = host_ ? host_->dataFileSaveFilter() : platform::qtFileFilter(text(363));
    for (;;) {
        const QString chosen = platform::prompter().saveFileName(this, caption, proposal, filter);
        if (chosen.isEmpty())
            break;
        const operation::RecordNames names =
            operation::recordNamesFromChoice(QFileInfo(chosen).absoluteFilePath(), proposal, n);
        if (QFileInfo::exists(names.firstPath)) {
            const bool overwrite = host_ ? host_->askYesNo(text(333))
                                                 : platform::prompter().askYesNo(this, text(200), text(333), text(196), text(197));
            if (!overwrite)
                continue;
        }
        recordBasePath = QFile::encodeName(names.basePath);
        recordBaseName = QFile::encodeName(names.baseName);
        firstRecordPath = QFile::encodeName(names.firstPath);
        return true;
    }
    // Cancelled: a name of its own in the per-user folder, never an older recording's.
    const std::optional<operation::RecordNames> free =
        operation::freeRecordNamesIn(platform::userTempFolder(), proposal, n);
    if (!free)
        return false;
    recordBasePath = QFile::encodeName(free->basePath);
    recordBaseName = QFile::encodeName(free->baseName);
    firstRecordPath = QFile::encodeName(free->firstPath);
    return true;
}

void TmdiSubWindow::setupAcquisitionLayout()
{
    connectionPage_->setStartEnabled(false);
    for (QWidget* tab : {tabScope, tabOptions, infoPages_->infoTab(), infoPages_->statusTab()})
        setTabShown(tab, true);
    for (int k = 0; k < standardValueRowCount; ++k)
        valuePointers[std::size_t(k)] =
            channel ? &channel->latestValues[std::size_t(valuegroups::slotOfRow(k))] : nullptr;
    tmrDataUpdate->setInterval(recordRate * 1000);
    tmrProgrammer->setInterval(recordRate * 1000);
}

void TmdiSubWindow::startAcquisition()
{
    const platform::TDateTime now = platform::now();
    // File 1, its start and the save schedule.
    startRecordFiles();
    tickCount = 0;
    skippedRows = 0;
    if (connectionPage_->timeAxisStyle() != 0) {
        timeBase = 0;
        absoluteTimeAxis = true;
    } else {
        // Chart times count from midnight of the start day.
        timeBase = now - std::floor(now);
        absoluteTimeAxis = false;
    }
    if (scope) {
        if (extendedValueList) {
            if (dataProcess) {
                dataProcess->setMetaAxes(&metaAxes);
                dataProcess->setMetaColors(&metaColors);
                dataProcess->setMetaUnits(&metaUnits);
                dataProcess->setMetaExponents(&metaExponents);
                dataProcess->setMetaDescriptions(&metaDescriptions);
            }
            scope->setUnits(&metaUnits);
            scope->setSignalDescriptions(&metaDescriptions);
        } else if (scope->getSeriesCount() == 0) {
            buildStandardSeriesList();
        }
        scope->setupSeries(&seriesList);
        scope->showAllSeries(true);
    }
    // A programmer window's first step is the run control's (programmerAcquisitionStarted).
    if (!programmerMode)
        tmrDataUpdateTimer();
    if (host_)
        host_->updateControls();
}

void TmdiSubWindow::setIdentifiedDevice(const QByteArray& name, int n)
{
    deviceText = name;
    if (host_ && n >= 1 && n <= ChannelWindowHost::channelCount) {
        host_->setChannelPanelText(n, platform::fromCp1252(name));
        host_->setChannelPanelTag(n, 2);
        host_->updateChannelBar();
    }
    // The user's names for axes and series, before the series are built from the rows.
    loadChartLabels();
}
