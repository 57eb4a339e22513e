// Set-up of a channel window by kind: tabs, program actions, the libraries bound per window, and the
// thin operations through which the main window reaches the window's chart view.
#include "TmdiSubWindow.h"
#include "TmdiSubWindowProgrammerHost.h"

#include "Classlanguage.h"
#include "Classprogrammer.h"
#include "ExportNames.h"
#include "ProgramLibraries.h"
#include "ChannelWindowHost.h"
#include "InfoPages.h"
#include "ConnectionPage.h"
#include "ProgramEditorPage.h"
#include "ProgrammerPage.h"
#include "RecordingSession.h"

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
    if (!dataProcess) {
        const auto setupDataProcess = lookUp<SetupDataProcessFn>(recordFileLibrary, exports::setupDataProcess);
        if (!setupDataProcess) {
            reportMissing(this, "'DataObject' can not be loaded!");
        } else {
            dataProcess = setupDataProcess();
            if (dataProcess)
                dataProcess->clear();
        }
    }
    if (scope)
        return;
    if (!chartViewLibrary) {
        reportMissing(this, "'ScopeObject' could not be loaded!");
        return;
    }
    const auto createFrames = lookUp<CreateFramesFn>(chartViewLibrary, exports::createFrames);
    if (const auto release = lookUp<DeleteFramesFn>(chartViewLibrary, exports::deleteFrames))
        deleteFrames = release;
    else
        deleteFrames = nullptr;
    if (!createFrames) {
        reportMissing(this, "'ScopeObject' could not be loaded!");
        return;
    }
    scope = createFrames(tabScope, tabOptions);
    if (!scope)
        return;
    fitFrames(tabScope);
    fitFrames(tabOptions);
    scope->setCaldimorex();
    scope->setupLanguage(host_ ? host_->currentLanguage() : language->getLanguage());
    tabDataControl->setTabText(tabDataControl->indexOf(tabScope), text(66));
    tabDataControl->setTabText(tabDataControl->indexOf(tabOptions), text(67));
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
    recording_->setDataTimerTag(n);
    if (service) {
        windowKind = WindowKind::serviceRecord;
        if (codingLibrary) {
            if (const auto encrypt = lookUp<EncryptBlobFn>(codingLibrary, exports::encryptBlob))
                encryptBlob = encrypt;
            else
                encryptBlob = nullptr;
        }
    } else {
        windowKind = WindowKind::dataRecord;
    }
    tabDataConnectionShow();
    bindLibraries();
    fillRecordMetaMaps();
    chartLabelMode = 7;
    if (scope) {
        scope->setupDataRecord();
        scope->setControlDescriptions(&controlDescriptions);
    }
    setTabShown(tabExplorer, false);
    setTabShown(tabFunctions, false);
    setTabShown(tabProgrammerGraph, false);
    connectionPage_->setSegmentLogShown(false);
    activateAfterSetup(this, n);
    connectionPage_->focusStart();
}

void TmdiSubWindow::setupProgrammerWindow(int n)
{
    const HandlerScope busy(this);
    tmrProgrammerTag = n;
    windowKind = WindowKind::programmer;
    editorPage_->createProgrammer(n);
    programmerPage_->createRunControl(*editorPage_->programmer(), std::make_unique<ProgrammerWindowHost>(*this));
    // A programmer window offers 3 s and slower.
    connectionPage_->dropFastestRate();
    tabDataConnectionShow();
    bindLibraries();
    fillRecordMetaMaps();
    chartLabelMode = 7;
    if (scope) {
        scope->setupDataRecord();
        scope->setControlDescriptions(&controlDescriptions);
    }
    editorPage_->setupForKind(false);
    programmerPage_->setupForKind(false);
    setTabShown(tabExplorer, false);
    setTabShown(tabProgrammerGraph, false);
    setTabShown(tabFunctions, false);
    tabDataControl->setCurrentWidget(tabDataConnection);
    connectionPage_->setSegmentLogShown(true);
    programmerMode = true;
    activateAfterSetup(this, n);
    connectionPage_->focusStart();
}

void TmdiSubWindow::setupEditorWindow(int n)
{
    const HandlerScope busy(this);
    editorPage_->createProgrammer(n);
    windowKind = WindowKind::programEditor;
    fileViewWindow = false;
    editorWindow = true;
    programmerMode = false;
    editorPage_->setupForKind(true);
    programmerPage_->setupForKind(true);
    setTabShown(tabDataConnection, false);
    setTabShown(tabExplorer, true);
    setTabShown(tabProgrammerGraph, true);
    tabDataControl->setTabText(tabDataControl->indexOf(tabProgrammerGraph), text(106));
    setTabShown(tabFunctions, false);
    tabDataControl->setCurrentWidget(tabExplorer);
    setTabShown(tabScope, false);
    setTabShown(tabOptions, false);
    // The program tab is named after the kind, now that the kind is known.
    tabDataControl->setTabText(tabDataControl->indexOf(tabExplorer), text(207));
    activateAfterSetup(this, n);
}

void TmdiSubWindow::setupViewWindow(int n)
{
    const HandlerScope busy(this);
    windowKind = WindowKind::fileView;
    fileViewWindow = true;
    bindLibraries();
    if (dataProcess) {
        if (scope) {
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
                if (scope)
                    scope->updateChart(row);
            });
            dataProcess->registerScopeCallbacks(
                [this, lastRowTime, onChart](std::vector<series>* list) {
                    lastRowTime->reset();
                    if (!list) {
                        onChart([this] { if (scope) scope->setupSeries(nullptr); });
                        return;
                    }
                    onChart([this, copy = *list]() mutable { if (scope) scope->setupSeries(&copy); });
                },
                [this, lastRowTime](datarecord* row) {
                    if (row)
                        *lastRowTime = row->time;
                    if (fileView_.relay().onWorker()) {
                        if (row)
                            fileView_.relay().postRow(*row);
                        return;
                    }
                    if (scope)
                        scope->updateChart(row);
                },
                [this, onChart](QString title, bool clearFirst) {
                    onChart([this, title, clearFirst] { if (scope) scope->addChartTitle(title, clearFirst); });
                },
                [this, lastRowTime, onChart](QString mark, unsigned type, bool useTime, double time) {
                    if (!useTime && lastRowTime->has_value()) {
                        useTime = true;
                        time = **lastRowTime;
                    }
                    onChart([this, mark, type, useTime, time] {
                        if (scope)
                            scope->createVerticalMark(mark, type, useTime, time);
                    });
                },
                // Units and descriptions from a file are cleaned before they go on.
                [this, onChart](std::map<int, QString>* units) {
                    onChart([this, clean = cleanedMap(units)] {
                        if (scope)
                            scope->setUnits(&clean);
                    });
                },
                [this, onChart](std::map<int, QString>* descriptions) {
                    onChart([this, clean = cleanedMap(descriptions)] {
                        if (scope)
                            scope->setSignalDescriptions(&clean);
                    });
                });
        }
        fillViewMetaMaps();
    }
    chartLabelMode = 1;
    if (scope) {
        scope->setupDataVisual();
        scope->setControlDescriptions(&controlDescriptions);
    }
    recording_->clearDeviceText();
    for (QWidget* tab : {tabExplorer, tabFunctions, tabProgrammerGraph, tabDataConnection, infoPages_->infoTab(),
                         infoPages_->statusTab()})
        setTabShown(tab, false);
    setTabShown(tabScope, true);
    setTabShown(tabOptions, true);
    tabDataControl->setCurrentWidget(tabScope);
    if (QWidget* client = widget()) {
        client->updateGeometry();
        client->update();
    }
    activateAfterSetup(this, n);
}

void TmdiSubWindow::alignSeriesLeft()
{
    if (scope)
        scope->alignSeriesLeft();
}

void TmdiSubWindow::alignSeriesRight()
{
    if (scope)
        scope->alignSeriesRight();
}

void TmdiSubWindow::totalFocus()
{
    if (scope)
        scope->totalFocus();
}

void TmdiSubWindow::showAllSeries(bool show)
{
    if (scope)
        scope->showAllSeries(show);
}

void TmdiSubWindow::previewChart()
{
    const HandlerScope busy(this);
    if (scope)
        scope->previewChart();
}

void TmdiSubWindow::exportChart()
{
    const HandlerScope busy(this);
    if (scope)
        scope->exportChart();
}

void TmdiSubWindow::tabOptionsShow()
{
    if (scope)
        scope->updateOptions();
}

void TmdiSubWindow::addChartTitle(const QByteArray& text)
{
    if (scope)
        scope->addChartTitle(platform::fromCp1252(text), true);
}

void TmdiSubWindow::cleanChart()
{
    valueRows.clear();
    if (scope)
        scope->cleanChart();
}

std::optional<double> TmdiSubWindow::getSetpointValue() const
{
    const QString setpointTitle = text(452);
    for (int i = 0; i < int(seriesList.size()); ++i) {
        if (seriesList[i].tag == 100 || seriesList[i].title == setpointTitle) {
            if (!scope)
                return std::nullopt;
            return scope->getSeriesYValue(i);
        }
    }
    return std::nullopt;
}
