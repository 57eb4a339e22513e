// The main window's data-file commands (open, append, save by window kind), the forwarders to the
// active channel window, the channel label and the printing of protocol and memo. Every command
// catches what its work throws and reports it: nothing reaches the event loop.
#include "classMainWindow.h"

#include "CaldimorexApplication.h"
#include "Classlanguage.h"
#include "classInfoWindow.h"
#include "ProtocolPrinting.h"

#include "OpenBoxes.h"
#include "Prompts.h"
#include "ReentryGuard.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>

#include <exception>
#include <functional>

namespace {

QStringList linesOf(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// The wait box and the cover panel are shown only while a file loads, and hidden however it ends.
class LoadingCover {
public:
    LoadingCover(QWidget* cover, const QString& waitText)
        : cover_(cover)
    {
        if (frmWait) {
            frmWait->txtWait->setText(waitText);
            frmWait->showCentred();
        }
        QApplication::processEvents();
    }
    ~LoadingCover()
    {
        cover_->hide();
        if (frmWait)
            frmWait->hide();
    }
    LoadingCover(const LoadingCover&) = delete;
    LoadingCover& operator=(const LoadingCover&) = delete;

private:
    QWidget* cover_;
};

} // namespace

QString TfrmMainWindow::chooseDataFile()
{
    return platform::prompter().openFileName(this, dlgOpenDialog.title, QString(), dlgOpenDialog.filter);
}

void TfrmMainWindow::guarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        showException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        platform::prompter().message(this, language->getText(125), language->getText(517),
                                     platform::MessageIcon::Error);
    }
}

void TfrmMainWindow::connectFileCommands()
{
    connect(actFileAppend, &QAction::triggered, this, &TfrmMainWindow::actFileAppendExecute);
    connect(actFileSave, &QAction::triggered, this, &TfrmMainWindow::actFileSaveExecute);
    connect(actFuncSegments, &QAction::triggered, this, &TfrmMainWindow::actFuncSegmentsExecute);
    connect(actFuncErrors, &QAction::triggered, this, &TfrmMainWindow::actFuncErrorsExecute);
    connect(actFuncChannelCaption, &QAction::triggered, this, &TfrmMainWindow::actFuncChannelCaptionExecute);
    connect(mnuPrintProtocol, &QAction::triggered, this, &TfrmMainWindow::mnuPrintProtocolClick);
    connect(mnuPrintMemo, &QAction::triggered, this, &TfrmMainWindow::mnuPrintMemoClick);
    connect(actFilePrintSetup, &QAction::triggered, this, [this] {
        guarded([this] {
            // The platform's printer set-up, on the printer the print commands use.
            if (!printer_)
                printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
            const platform::OwnedBox<QPageSetupDialog> dialog(printer_.get(), this);
            platform::prompter().runDialog(*dialog);
        });
    });

    // Plain forwarders to the active channel window; without one they do nothing.
    auto forward = [this](QAction* action, void (TmdiSubWindow::*op)()) {
        connect(action, &QAction::triggered, this, [this, op] {
            guarded([this, op] {
                if (TmdiSubWindow* w = activeChannelWindow())
                    (w->*op)();
            });
        });
    };
    forward(actFilePrint, &TmdiSubWindow::previewChart);
    forward(actFileExport, &TmdiSubWindow::exportChart);
    forward(mnuTotalFocus, &TmdiSubWindow::totalFocus);
    forward(mnuSeriesShowLeft, &TmdiSubWindow::alignSeriesLeft);
    forward(mnuSeriesShowRight, &TmdiSubWindow::alignSeriesRight);
    connect(actFuncShowAll, &QAction::triggered, this, [this] {
        guarded([this] {
            if (TmdiSubWindow* w = activeChannelWindow())
                w->showAllSeries(true);
        });
    });
    connect(actFuncHideAll, &QAction::triggered, this, [this] {
        guarded([this] {
            if (TmdiSubWindow* w = activeChannelWindow())
                w->showAllSeries(false);
        });
    });
}

bool TfrmMainWindow::loadDataFile(TmdiSubWindow* w, const QString& fileName, bool append)
{
    // The name goes to the file system as chosen: no 8-bit detour that would change it.
    // Only opened here: the bytes are read on the file view's worker.
    QString error;
    const std::shared_ptr<QFile> file = operation::openDataFileForReading(fileName, &error);
    if (!file) {
        platform::prompter().message(this, language->getText(125), error, platform::MessageIcon::Error);
        return false;
    }
    if (file->size() > 0) {
        w->openDataFile(fileName, file, append);
    } else if (!append) {
        // Nothing of the earlier file may stay on the view, neither to be read nor to be saved.
        w->emptyFileView();
    }
    return true;
}

void TfrmMainWindow::actFileOpenExecute(QObject* sender)
{
    guarded([this, sender] {
        QApplication::processEvents();
        TmdiSubWindow* opened = nullptr;
        if (mdiChildCount() == 0 || sender == actVisualization)
            opened = openViewWindow();
        // The view just opened is the one to load into, whether or not it has become active yet.
        TmdiSubWindow* w = opened ? opened : activeChannelWindow();
        if (!w) {
            pnlBigPanel->hide();
            return;
        }
        if (w->isEditor() || w->isProgrammer()) {
            // Loading a temperature program belongs to those windows.
            w->loadProgram();
            return;
        }
        if (!w->isFileView()) {
            pnlBigPanel->hide();
            return;
        }
        const QPointer<TmdiSubWindow> target(w);
        const QString name = chooseDataFile();
        // A window that is still reading a file (its events served meanwhile) takes no second one.
        if (name.isEmpty() || !target || target->fileView().reading())
            return;
        // The window stays while it loads, whatever the wait box's event processing brings.
        const TmdiSubWindow::HandlerScope busy(target);
        const LoadingCover cover(pnlBigPanel, language->getText(138));
        target->cleanChart();
        loadDataFile(target, name, false);
    });
    updateControls();
}

void TfrmMainWindow::actFileAppendExecute()
{
    guarded([this] {
        TmdiSubWindow* w = activeChannelWindow();
        if (!w || !w->isFileView())
            return;
        const QPointer<TmdiSubWindow> target(w);
        QApplication::processEvents();
        const QString name = chooseDataFile();
        if (name.isEmpty() || !target || target->fileView().reading())
            return;
        const TmdiSubWindow::HandlerScope busy(target);
        const LoadingCover cover(pnlBigPanel, language->getText(138));
        loadDataFile(target, name, true);
    });
    updateControls();
}

void TfrmMainWindow::actFileSaveExecute()
{
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    guarded([this] {
        TmdiSubWindow* w = activeChannelWindow();
        if (!w)
            return;
        const TmdiSubWindow::HandlerScope busy(w);
        bool saved = false;
        switch (w->kind()) {
        case WindowKind::programEditor:
            w->saveSelectedProgram();
            return;
        case WindowKind::dataRecord:
        case WindowKind::programmer:
        case WindowKind::serviceRecord:
            // Only a running acquisition has a record file to write.
            if (w->isStartEnabled())
                return;
            saved = w->saveRecordingNow();
            break;
        case WindowKind::fileView:
            if (!w->fileView().saveEnabled())
                return;
            saved = w->saveRecordFile();
            break;
        default:
            return;
        }
        // The user's save is confirmed, whichever way it was started.
        if (saved)
            platform::prompter().message(this, CLanguage::getTextForLanguage(languageIndex, 200),
                                         CLanguage::getTextForLanguage(languageIndex, 352),
                                         platform::MessageIcon::None);
    });
    updateControls();
}

void TfrmMainWindow::actFuncSegmentsExecute()
{
    guarded([this] {
        TmdiSubWindow* w = activeChannelWindow();
        if (!w)
            return;
        // The action checks itself when triggered; its mark is the new visibility.
        w->setSegmentMarksVisible(actFuncSegments->isChecked());
    });
}

void TfrmMainWindow::actFuncErrorsExecute()
{
    guarded([this] {
        TmdiSubWindow* w = activeChannelWindow();
        if (!w)
            return;
        w->setErrorMarksVisible(actFuncErrors->isChecked());
    });
}

void TfrmMainWindow::actFuncChannelCaptionExecute()
{
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    guarded([this] {
        TmdiSubWindow* w = activeChannelWindow();
        const int n = w ? w->tag() : 0;
        if (n < 1 || n > channelCount || !channelInUse[n - 1])
            return;
        const QString proposal = channelPanels[n]->text();
        const std::optional<QString> answer =
            platform::prompter().inputText(this, language->getText(320), language->getText(319), proposal);
        // Cancelling keeps the caption, as the proposal would.
        if (!answer)
            return;
        if (answer->isEmpty()) {
            platform::prompter().message(this, language->getText(130), language->getText(326),
                                         platform::MessageIcon::None);
            return;
        }
        channelPanels[n]->setText(*answer);
    });
}

void TfrmMainWindow::setPrinter(std::unique_ptr<QPrinter> printer)
{
    printer_ = std::move(printer);
}

void TfrmMainWindow::printWindowTexts(bool protocol)
{
    TmdiSubWindow* w = activeChannelWindow();
    if (!w)
        return;
    const QStringList info = linesOf(w->infoText());
    const printing::PrintSections sections =
        protocol ? printing::protocolSections(info, linesOf(w->serialDataText()), languageIndex)
                 : printing::memoSections(info, linesOf(w->memoText()));
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The messages run nested loops: the window stays until the job has ended.
    const TmdiSubWindow::HandlerScope busy(w);
    w->runPrintJob([&](bool& jobActive) {
        return printing::runPrintCommand(jobActive, *printer_, sections, languageIndex, this);
    });
}

void TfrmMainWindow::mnuPrintProtocolClick()
{
    guarded([this] { printWindowTexts(true); });
}

void TfrmMainWindow::mnuPrintMemoClick()
{
    guarded([this] { printWindowTexts(false); });
}
