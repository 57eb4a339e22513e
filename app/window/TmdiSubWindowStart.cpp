// From the Start button to a running acquisition: the link parameters, the channel and its
// identification, the hand-over (serial number, record-file names), the layout and the first tick.
#include "TmdiSubWindow.h"

#include "ProgrammerPage.h"
#include "RecordFileKeeper.h"

#include "Classidentificationwindow.h"
#include "Classlanguage.h"
#include "ConnectionParameters.h"
#include "ProgramLibraries.h"
#include "RecordFileNames.h"
#include "classChannelInterface.h"
#include "classIdentification.h"
#include "ChannelWindowHost.h"
#include "InfoPages.h"
#include "ConnectionPage.h"
#include "ChannelRecording.h"
#include "RecordingSession.h"
#include "classSerialNumberWindow.h"

#include "Clock.h"
#include "Cp1252.h"
#include "DateTime.h"
#include "FileFilter.h"
#include "Folders.h"
#include "OpenBoxes.h"
#include "Prompts.h"
#include "ReentryGuard.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cmath>

// The window as its recording sees it. Every call comes on the user-interface thread.
class TmdiSubWindow::RecordingHost final : public ChannelRecordingHost {
public:
    explicit RecordingHost(TmdiSubWindow* window) : w(window) {}

    int channelNumber() const override { return w->tag(); }
    int windowKind() const override { return w->kind(); }
    QString text(int id) const override { return w->language().getText(id); }
    QString unknownDeviceText() const override
    {
        return CLanguage::getTextForLanguage(w->frameLanguage(), 176);
    }
    void showMessage(const QString& caption, const QString& message) override
    {
        platform::prompter().message(w, caption, message, platform::MessageIcon::Error);
    }
    RowLayout rowLayout() const override
    {
        RowLayout layout;
        layout.chart = w->scope() != nullptr;
        layout.extended = w->series().isExtended();
        if (!layout.extended)
            layout.standardRows = w->series().recordedRows();
        layout.liveSeries = w->scope() ? w->scope()->getSeriesCount() : int(w->series().list().size());
        layout.chartPoints = w->scope() ? w->scope()->getValueCount() : 0;
        return layout;
    }
    void enableValueRows(const QString& group) override { w->enableValueRows(group); }
    void addDeviceValue(const VariableDescription& variable, bool hidden) override { w->addDeviceValue(variable, hidden); }
    bool prepareRecording(int n) override { return w->prepareRecording(n); }
    void recordingRefused() override { w->recordingRefused(); }
    void acquisitionStarting(int n) override { w->acquisitionStarting(n); }
    void acquisitionRunning(int n) override { w->acquisitionRunning(n); }
    bool holdProgramOnFault() override { return w->holdProgramOnFault(); }
    std::optional<TemperatureEntries> temperatureEntries() const override
    {
        if (!w->series().isExtended())
            return std::nullopt;
        const ValueIndexes& indexes = w->series().indexes();
        return TemperatureEntries{indexes.internalTemp, indexes.processTemp};
    }
    // A save inside the tick may show a message box: no close frees the window under it. Between a
    // hole's blocks the tick's code does not run: a close may come then.
    void tickRuns() override { w->enterHandler(); }
    void tickReturned() override { w->leaveHandler(); }
    void recordRestarted(double now) override
    {
        if (w->scope())
            w->scope()->clearSeries();
        w->setTimeAxis(w->isAbsoluteTimeAxis(), now);
    }
    void recordRestartDone() override
    {
        if (ChannelWindowHost* host = w->host())
            host->setFileSaveEnabled(true);
    }

private:
    TmdiSubWindow* w;
};

RecordingSession& TmdiSubWindow::recording() const
{
    return recording_->session();
}

void TmdiSubWindow::createRecording()
{
    recordingHost_ = {new RecordingHost(this), [](RecordingHost* host) { delete host; }};
    recording_ = makeRecording(recordingHost_.get());
    RecordingSession* s = &recording_->session();
    connect(s, &RecordingSession::deviceIdentified, this, &TmdiSubWindow::setIdentifiedDevice);
    connect(s, &RecordingSession::chartTitle, this,
            [this](const QString& caption) { addChartTitle(platform::toCp1252(caption)); });
    connect(s, &RecordingSession::connectionLine, this,
            [this](const QString& line) { connectionPage_->appendConnectionLine(line); });
    connect(s, &RecordingSession::infoLine, this, [this](const QString& line) { infoPages_->info()->appendPlainText(line); });
    connect(s, &RecordingSession::pumpControlFound, this, [this] {
        if (ProgramRunControl* run = recording_->programRun())
            run->setHasPumpControl();
    });
    connect(s, &RecordingSession::pumpControlCapabilitiesFound, this, [this](quint16 bits) {
        if (ProgramRunControl* run = recording_->programRun())
            run->setPumpControlCapabilities(bits);
    });
    wireRecordingFaults();
}

void TmdiSubWindow::wireAcquisition()
{
    if (!startRecordWired_ && connectionPage_) {
        startRecordWired_ = true;
        connect(connectionPage_, &ConnectionPage::startClicked, this, [this] { startRecordClick(); });
    }
    // The form makes its timers after the connection tab: they are wired at the first start.
    if (timersWired_ || !tmrMessage_ || !tmrAbort_)
        return;
    timersWired_ = true;
    connect(tmrMessage_, &QTimer::timeout, this, [this] { tmrMessageTimer(); });
    connect(tmrAbort_, &QTimer::timeout, this, [this] { tmrAbortTimer(); });
}

void TmdiSubWindow::startRecordClick()
{
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    const HandlerScope busy(this);
    // A channel still connecting or already recording is never replaced by a second one.
    if (recording().isBusy() || isClosePending())
        return;
    // Refused values create nothing; the message has been shown.
    if (!storeChannelSettings())
        return;

    wireAcquisition();
    connectionPage_->setStartEnabled(false);
    infoPages_->info()->clear();
    const ConnectionParameters parameters = connectionPage_->connectionParameters();
    recordSizeChange();

    auto identification = std::make_unique<Identification>();
    identification->setViews(TIdentificationWindow::viewsFor(this));
    if (recording_->start(parameters, linkLibrary, std::move(identification))
        == RecordingSession::StartResult::linkFailed) {
        platform::prompter().message(this, text(125), text(124), platform::MessageIcon::Error);
        connectionPage_->setStartEnabled(true);
    }
}

bool TmdiSubWindow::prepareRecording(int n)
{
    const HandlerScope busy(this);
    if (prepareRecordFileName(n))
        return true;
    // Nowhere safe to write: the recording does not start.
    const int lang = language_.getLanguage();
    platform::prompter().message(this, text(125),
                                 lang == CLanguage::German
                                     ? QStringLiteral("Kein sicherer Ordner für die Aufzeichnungsdateien.")
                                     : QStringLiteral("No safe folder for the record files."),
                                 platform::MessageIcon::Error);
    return false;
}

void TmdiSubWindow::recordingRefused()
{
    const HandlerScope busy(this);
    infoPages_->info()->clear();
    connectionPage_->setStartEnabled(true);
}

void TmdiSubWindow::acquisitionStarting(int n)
{
    const HandlerScope busy(this);
    enableConnectionControls(false);
    setupAcquisitionLayout();
    infoPages_->info()->appendPlainText(text(118));
    infoPages_->info()->appendPlainText(QFile::decodeName(recordFiles().firstPath()));
    infoPages_->info()->appendPlainText(text(199));
    infoPages_->info()->appendPlainText(QString::number(recording().deviceSerialNumber()));
    if (scope_) {
        const QString firstFile = QFileInfo(operation::recordFileName(QFile::decodeName(recordFiles().baseName()), n, 1)).fileName();
        scope_->addChartTitle(text(308) + firstFile, false);
        scope_->addChartTitle(text(199) + QString::number(recording().deviceSerialNumber()), false);
    }
    startAcquisition();
    connectionPage_->setStartEnabled(false);
    if (isProgrammer()) {
        tabDataControl_->setTabText(tabDataControl_->indexOf(tabExplorer_), text(9));
        setTabShown(tabExplorer_, true);
        setTabShown(tabProgrammerGraph_, true);
    }
    // The recording then takes its first step (a programmer's through its run) and starts its timer.
}

void TmdiSubWindow::acquisitionRunning(int n)
{
    const HandlerScope busy(this);
    if (host_ && host_->isChannelInUse(n))
        activateChannel(n, true);
    tabDataControl_->setCurrentWidget(tabScope_);
}

bool TmdiSubWindow::prepareRecordFileName(int n)
{
    if (!recording().serialNumberKnown()) {
        const platform::OwnedBox<TfrmSerialNumber> prompt(this);
        recording().setDeviceSerialNumber(prompt->run(text(200), text(201)));
    }
    const QString proposal = operation::recordNameProposal(recording().deviceSerialNumber(), n);
    const QString caption = host_ ? host_->dataFileSaveTitle() : text(362);
    const QString filter = host_ ? host_->dataFileSaveFilter() : platform::qtFileFilter(text(363));
    for (;;) {
        const QString chosen = platform::prompter().saveFileName(this, caption, proposal, filter);
        if (chosen.isEmpty())
            break;
        const operation::RecordNames names =
            operation::recordNamesFromChoice(QFileInfo(chosen).absoluteFilePath(), proposal, n);
        // A folder the files cannot be written in is told now, not at the first save an hour on.
        const QString folder = QFileInfo(names.basePath).absolutePath();
        const bool german = language_.getLanguage() == CLanguage::German;
        if (const QString problem = operation::recordFolderProblem(folder, german); !problem.isEmpty()) {
            platform::prompter().message(this, text(125),
                                         (german
                                              ? QStringLiteral("In diesem Ordner können keine Aufzeichnungsdateien angelegt werden:")
                                              : QStringLiteral("No record file can be made in this folder:"))
                                             + QLatin1Char('\n') + QDir::toNativeSeparators(folder) + QLatin1Char('\n') + problem,
                                         platform::MessageIcon::Error);
            continue;
        }
        // Every numbered file of the recording must fit the folder's name and path limits, or a save hours
        // on fails and the name can no longer be changed.
        if (const QString problem = operation::recordNameProblem(names.basePath, n, german); !problem.isEmpty()) {
            platform::prompter().message(this, text(125), problem, platform::MessageIcon::Error);
            continue;
        }
        // A service recording also writes the coded copy beside the first file: an earlier one of that
        // name is not replaced unasked either.
        if (QFileInfo::exists(names.firstPath)
            || (isServiceRecord() && QFileInfo::exists(operation::codedCopyName(names.firstPath)))) {
            if (!askOverwrite())
                continue;
        }
        recordFiles().setNames(QFile::encodeName(names.basePath), QFile::encodeName(names.baseName),
                               QFile::encodeName(names.firstPath));
        return true;
    }
    // Cancelled: a name of its own in the per-user folder, never an older recording's.
    const std::optional<operation::RecordNames> free =
        operation::freeRecordNamesIn(platform::userTempFolder(), proposal, n);
    if (!free)
        return false;
    recordFiles().setNames(QFile::encodeName(free->basePath), QFile::encodeName(free->baseName),
                           QFile::encodeName(free->firstPath));
    return true;
}

bool TmdiSubWindow::askOverwrite()
{
    return host_ ? host_->askYesNo(text(333), this) : platform::prompter().askYesNo(this, text(200), text(333), text(196), text(197));
}

void TmdiSubWindow::setupAcquisitionLayout()
{
    connectionPage_->setStartEnabled(false);
    for (QWidget* tab : {tabScope_, tabOptions_, infoPages_->infoTab(), infoPages_->statusTab()})
        setTabShown(tab, true);
}

void TmdiSubWindow::startAcquisition()
{
    // File 1, its start and the save schedule.
    recordFiles().start();
    // Chart times count from midnight of the start day, or are clock times.
    setTimeAxis(connectionPage_->timeAxisStyle() != 0, recordFiles().fileStart());
    if (scope_) {
        if (series_.isExtended()) {
            const ValueMaps& maps = series_.maps();
            if (dataProcess_) {
                dataProcess_->setMetaAxes(&maps.axes);
                dataProcess_->setMetaColors(&maps.colors);
                dataProcess_->setMetaUnits(&maps.units);
                dataProcess_->setMetaExponents(&maps.exponents);
                dataProcess_->setMetaDescriptions(&maps.descriptions);
            }
            scope_->setUnits(&maps.units);
            scope_->setSignalDescriptions(&maps.descriptions);
        } else if (scope_->getSeriesCount() == 0) {
            buildStandardSeriesList();
        }
        scope_->setupSeries(series_.listForChart());
        scope_->showAllSeries(true);
    }
    if (host_)
        host_->updateControls();
}

void TmdiSubWindow::setIdentifiedDevice(const QByteArray& name, int n)
{
    if (host_ && n >= 1 && n <= ChannelWindowHost::channelCount) {
        host_->setChannelPanelText(n, platform::fromCp1252(name));
        host_->setChannelPanelTag(n, 2);
        host_->updateChannelBar();
    }
    // The user's names for axes and series, before the series are built from the rows.
    loadChartLabels();
}
