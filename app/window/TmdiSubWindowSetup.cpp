// Set-up of a channel window by kind: tabs, program actions, the libraries bound per window, and the
// thin operations through which the main window reaches the window's chart view.
#include "TmdiSubWindow.h"
#include "TmdiSubWindowProgrammerHost.h"

#include "Classprogrammer.h"
#include "ExportNames.h"
#include "ProgramLibraries.h"
#include "ChannelWindowHost.h"
#include "InfoPages.h"
#include "ConnectionPage.h"
#include "ProgramEditorPage.h"
#include "ProgrammerPage.h"
#include "ChannelRecording.h"
#include "ProgramSession.h"
#include "RecordingSession.h"

#include "ChartFill.h"
#include "Cp1252.h"
#include "Prompts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>

#include <dlfcn.h>

#include <memory>
#include <optional>

namespace {

using CreateFramesFn = ScopeInterface* (*)(QWidget*, QWidget*);
using DeleteFramesFn = void (*)(ScopeInterface*);
using SetupDataProcessFn = std::shared_ptr<ProcessInterface> (*)();
using EncryptBlobFn = int (*)(std::shared_ptr<QBuffer>, std::shared_ptr<QBuffer>);
using ChartFillFn = std::shared_ptr<platform::ChartFill> (*)(ScopeInterface*);

template <typename Fn>
Fn lookUp(void* module, const exports::Entry& entry)
{
    return module ? reinterpret_cast<Fn>(::dlsym(module, entry.symbol)) : nullptr;
}

void reportMissing(QWidget* parent, const char* text)
{
    platform::prompter().message(parent, QStringLiteral("Error"), QLatin1String(text), platform::MessageIcon::None);
}

// The frames are made as plain children of their sheets: let them fill the sheet.
void fitFrames(QWidget* sheet)
{
    for (QWidget* child : sheet->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (sheet->layout() && sheet->layout()->indexOf(child) < 0)
            sheet->layout()->addWidget(child);
}

std::map<int, QString> cleanedMap(const std::map<int, QString>* map)
{
    std::map<int, QString> clean;
    if (map)
        for (const auto& [id, value] : *map)
            clean[id] = cleanRecordText(value);
    return clean;
}

} // namespace

void TmdiSubWindow::bindLibraries()
{
    // Once: a second attempt would report a missing library twice.
    if (librariesBound_)
        return;
    librariesBound_ = true;
    if (!dataProcess_) {
        const auto setupDataProcess = lookUp<SetupDataProcessFn>(recordFileLibrary, exports::setupDataProcess);
        if (!setupDataProcess) {
            reportMissing(this, "'DataObject' can not be loaded!");
        } else {
            dataProcess_ = setupDataProcess();
            if (dataProcess_)
                dataProcess_->clear();
        }
    }
    if (scope_)
        return;
    if (!chartViewLibrary) {
        reportMissing(this, "'ScopeObject' could not be loaded!");
        return;
    }
    const auto createFrames = lookUp<CreateFramesFn>(chartViewLibrary, exports::createFrames);
    if (const auto release = lookUp<DeleteFramesFn>(chartViewLibrary, exports::deleteFrames))
        deleteFrames_ = release;
    else
        deleteFrames_ = nullptr;
    if (!createFrames) {
        reportMissing(this, "'ScopeObject' could not be loaded!");
        return;
    }
    scope_ = createFrames(tabScope_, tabOptions_);
    if (!scope_)
        return;
    fitFrames(tabScope_);
    fitFrames(tabOptions_);
    scope_->setCaldimorex();
    scope_->setupLanguage(frameLanguage());
    tabDataControl_->setTabText(tabDataControl_->indexOf(tabScope_), text(66));
    tabDataControl_->setTabText(tabDataControl_->indexOf(tabOptions_), text(67));
}

// Activation of the window of channel n, then the pending messages, as every set-up ends.
static void activateAfterSetup(TmdiSubWindow* self, int n)
{
    ChannelWindowHost* host = self->host();
    if (host && host->isChannelInUse(n)) {
        if (TmdiSubWindow* w = host->channelWindowOf(n)) {
            if (QMdiArea* area = w->mdiArea())
                area->setActiveSubWindow(w);
            w->FormActivate();
        }
    }
    QApplication::processEvents();
}

void TmdiSubWindow::setupRecordWindow(int n, bool service)
{
    const HandlerScope busy(this);
    recording().setDataTimerTag(n);
    if (service) {
        kind_ = WindowKind::serviceRecord;
        if (codingLibrary) {
            if (const auto encrypt = lookUp<EncryptBlobFn>(codingLibrary, exports::encryptBlob))
                encryptBlob_ = encrypt;
            else
                encryptBlob_ = nullptr;
        }
    } else {
        kind_ = WindowKind::dataRecord;
    }
    setupRecordingTabs();
    finishRecordingSetup(n);
}

void TmdiSubWindow::setupRecordingTabs()
{
    tabDataConnectionShow();
    bindLibraries();
    fillRecordMetaMaps();
    series_.setChartLabelMode(7);
    if (scope_) {
        scope_->setupDataRecord();
        scope_->setControlDescriptions(&series_.controlDescriptions());
    }
    setTabShown(tabExplorer_, false);
    setTabShown(tabFunctions_, false);
    setTabShown(tabProgrammerGraph_, false);
}

void TmdiSubWindow::finishRecordingSetup(int n)
{
    // The segment log is a programmer's: its run's protocol may go into the record file.
    connectionPage_->setSegmentLogShown(isProgrammer());
    activateAfterSetup(this, n);
    connectionPage_->focusStart();
}

void TmdiSubWindow::setupProgrammerWindow(int n)
{
    const HandlerScope busy(this);
    kind_ = WindowKind::programmer;
    runView_ = {new ProgrammerWindowHost(*this), [](ProgrammerRunHost* view) { delete view; }};
    recording_->openProgramSession(n, *runView_);
    programmerPage_->wireRunActions();
    // The run protocol is the recording's; the graph tab shows it.
    connect(recording_.get(), &ChannelRecording::protocolLineAdded, programmerPage_, &ProgrammerPage::appendProtocolLine);
    connect(recording_.get(), &ChannelRecording::protocolRenewed, programmerPage_, &ProgrammerPage::showProtocol);
    // A programmer window offers 3 s and slower.
    connectionPage_->dropFastestRate();
    setupRecordingTabs();
    editorPage_->setupForKind(false);
    programmerPage_->setupForKind(false);
    tabDataControl_->setCurrentWidget(tabDataConnection_);
    finishRecordingSetup(n);
}

void TmdiSubWindow::setupEditorWindow(int n)
{
    const HandlerScope busy(this);
    recording_->programs().openStore(n);
    kind_ = WindowKind::programEditor;
    editorPage_->setupForKind(true);
    programmerPage_->setupForKind(true);
    setTabShown(tabDataConnection_, false);
    setTabShown(tabExplorer_, true);
    setTabShown(tabProgrammerGraph_, true);
    tabDataControl_->setTabText(tabDataControl_->indexOf(tabProgrammerGraph_), text(106));
    setTabShown(tabFunctions_, false);
    tabDataControl_->setCurrentWidget(tabExplorer_);
    setTabShown(tabScope_, false);
    setTabShown(tabOptions_, false);
    // The program tab is named after the kind, now that the kind is known.
    tabDataControl_->setTabText(tabDataControl_->indexOf(tabExplorer_), text(207));
    activateAfterSetup(this, n);
}

void TmdiSubWindow::setupViewWindow(int n)
{
    const HandlerScope busy(this);
    kind_ = WindowKind::fileView;
    bindLibraries();
    if (dataProcess_) {
        if (scope_) {
            // A mark without a time of its own belongs to the row delivered just before it: it takes
            // that row's time, whatever series the chart has.
            auto lastRowTime = std::make_shared<std::optional<double>>();
            // While a read runs on its worker the callbacks come from there: they hand their work,
            // with copies of what they were given, to the UI thread, which holds the chart.
            const auto onChart = [this](std::function<void()> work) {
                if (fileView_.relay().onWorker())
                    fileView_.relay().post(std::move(work));
                else
                    work();
            };
            fileView_.setRowSink([this](datarecord* row) {
                if (scope_)
                    scope_->updateChart(row);
            });
            // A read's rows are filled into the chart's storage on its worker, where the library can.
            if (const auto makeFill = lookUp<ChartFillFn>(chartViewLibrary, exports::chartFill))
                fileView_.setFillMaker([this, makeFill] { return scope_ ? makeFill(scope_) : nullptr; });
            const auto fillOnWorker = [this]() -> platform::ChartFill* {
                return fileView_.relay().onWorker() ? fileView_.chartFill() : nullptr;
            };
            dataProcess_->registerScopeCallbacks(
                [this, lastRowTime, onChart, fillOnWorker](std::vector<::series>* list) {
                    lastRowTime->reset();
                    if (!list) {
                        onChart([this] { if (scope_) scope_->setupSeries(nullptr); });
                        return;
                    }
                    // The chart gets one series per entry: the fill's rows after this one know them.
                    if (platform::ChartFill* fill = fillOnWorker())
                        fill->seriesAdded(list->size());
                    onChart([this, copy = *list]() mutable { if (scope_) scope_->setupSeries(&copy); });
                },
                [this, lastRowTime, fillOnWorker](datarecord* row) {
                    if (row)
                        *lastRowTime = row->time;
                    if (fileView_.relay().onWorker()) {
                        if (!row)
                            return;
                        if (platform::ChartFill* fill = fillOnWorker())
                            fill->row(*row);
                        else
                            fileView_.relay().postRow(*row);
                        return;
                    }
                    if (scope_)
                        scope_->updateChart(row);
                },
                [this, onChart](QString title, bool clearFirst) {
                    onChart([this, title, clearFirst] { if (scope_) scope_->addChartTitle(title, clearFirst); });
                },
                [this, lastRowTime, onChart, fillOnWorker](QString mark, unsigned type, bool useTime, double time) {
                    if (!useTime && lastRowTime->has_value()) {
                        useTime = true;
                        time = **lastRowTime;
                    }
                    // The rows filled so far are not in the chart yet: the time they give goes with the mark.
                    if (platform::ChartFill* fill = fillOnWorker(); fill && !useTime) {
                        if (const std::optional<double> filled = fill->markTime()) {
                            useTime = true;
                            time = *filled;
                        }
                    }
                    onChart([this, mark, type, useTime, time] {
                        if (scope_)
                            scope_->createVerticalMark(mark, type, useTime, time);
                    });
                },
                // Units and descriptions from a file are cleaned before they go on.
                [this, onChart](std::map<int, QString>* units) {
                    onChart([this, clean = cleanedMap(units)] {
                        if (scope_)
                            scope_->setUnits(&clean);
                    });
                },
                [this, onChart](std::map<int, QString>* descriptions) {
                    onChart([this, clean = cleanedMap(descriptions)] {
                        if (scope_)
                            scope_->setSignalDescriptions(&clean);
                    });
                });
        }
        fillViewMetaMaps();
    }
    series_.setChartLabelMode(1);
    if (scope_) {
        scope_->setupDataVisual();
        scope_->setControlDescriptions(&series_.controlDescriptions());
    }
    recording().clearDeviceText();
    for (QWidget* tab : {tabExplorer_, tabFunctions_, tabProgrammerGraph_, tabDataConnection_, infoPages_->infoTab(),
                         infoPages_->statusTab()})
        setTabShown(tab, false);
    setTabShown(tabScope_, true);
    setTabShown(tabOptions_, true);
    tabDataControl_->setCurrentWidget(tabScope_);
    if (isHidden()) {
        // Opened unshown: the first layout is the view's own, the other kinds' tabs already gone.
        showMaximized();
    } else if (QWidget* client = widget()) {
        client->updateGeometry();
        client->update();
    }
    activateAfterSetup(this, n);
}

void TmdiSubWindow::alignSeriesLeft()
{
    if (scope_)
        scope_->alignSeriesLeft();
}

void TmdiSubWindow::alignSeriesRight()
{
    if (scope_)
        scope_->alignSeriesRight();
}

void TmdiSubWindow::totalFocus()
{
    if (scope_)
        scope_->totalFocus();
}

void TmdiSubWindow::showAllSeries(bool show)
{
    if (scope_)
        scope_->showAllSeries(show);
}

void TmdiSubWindow::previewChart()
{
    const HandlerScope busy(this);
    if (scope_)
        scope_->previewChart();
}

void TmdiSubWindow::exportChart()
{
    const HandlerScope busy(this);
    if (scope_)
        scope_->exportChart();
}

void TmdiSubWindow::tabOptionsShow()
{
    if (scope_)
        scope_->updateOptions();
}

void TmdiSubWindow::addChartTitle(const QByteArray& text)
{
    if (scope_)
        scope_->addChartTitle(platform::fromCp1252(text), true);
}

void TmdiSubWindow::cleanChart()
{
    series_.clearRows();
    if (scope_)
        scope_->cleanChart();
}

std::optional<double> TmdiSubWindow::getSetpointValue() const
{
    const QString setpointTitle = text(452);
    const std::vector<::series>& list = series_.list();
    for (int i = 0; i < int(list.size()); ++i) {
        if (list[i].tag == 100 || list[i].title == setpointTitle) {
            if (!scope_)
                return std::nullopt;
            return scope_->getSeriesYValue(i);
        }
    }
    return std::nullopt;
}
