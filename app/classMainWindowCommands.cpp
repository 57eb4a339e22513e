// The main window's commands: language, handbook, About and Info with the title banner, window
// arrangement, the yes/no question and the closing of the program.
#include "classMainWindow.h"

#include "CaldimorexApplication.h"
#include "Classlanguage.h"
#include "classInformation.h"
#include "classLogoThread.h"
#include "classTitleControl.h"

#include "Cp1252.h"
#include "OpenBoxes.h"
#include "Prompts.h"
#include "ReentryGuard.h"
#include "UiThread.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <functional>

void TfrmMainWindow::connectCommands()
{
    connect(mnuGerman, &QAction::triggered, this, &TfrmMainWindow::mnuGermanClick);
    connect(mnuEnglish, &QAction::triggered, this, &TfrmMainWindow::mnuEnglishClick);
    connect(actHelpHandbook, &QAction::triggered, this, &TfrmMainWindow::actHelpHandbookExecute);
    connect(actAbout, &QAction::triggered, this, &TfrmMainWindow::actAboutExecute);
    connect(actInfo, &QAction::triggered, this, &TfrmMainWindow::actInfoExecute);
    connect(actFileExit, &QAction::triggered, this, &TfrmMainWindow::actFileExitExecute);
    connect(actWindowCascade, &QAction::triggered, mdiArea, &QMdiArea::cascadeSubWindows);
    connect(actWindowHorizontal, &QAction::triggered, this, &TfrmMainWindow::arrangeHorizontally);
    connect(actWindowVertical, &QAction::triggered, this, &TfrmMainWindow::arrangeVertically);
    connect(actWindowMinimize, &QAction::triggered, this, &TfrmMainWindow::minimizeAll);
    connect(actWindowArrange, &QAction::triggered, this, &TfrmMainWindow::arrangeIcons);
    connect(actEditCut, &QAction::triggered, this, [this] { forwardEdit("cut"); });
    connect(actEditCopy, &QAction::triggered, this, [this] { forwardEdit("copy"); });
    connect(actEditPaste, &QAction::triggered, this, [this] { forwardEdit("paste"); });
    connect(tmrPopUp, &QTimer::timeout, this, &TfrmMainWindow::tmrPopUpTimer);
    connect(tmrKillThread, &QTimer::timeout, this, &TfrmMainWindow::tmrKillThreadTimerTimer);
    connect(actDataRecord, &QAction::triggered, this, &TfrmMainWindow::actDataRecordExecute);
    connect(actServiceRecord, &QAction::triggered, this, &TfrmMainWindow::actServiceRecordExecute);
    connect(actProgrammer, &QAction::triggered, this, &TfrmMainWindow::actProgrammerExecute);
    connect(actSegmora, &QAction::triggered, this, &TfrmMainWindow::actSegmoraExecute);
    connect(actVisualization, &QAction::triggered, this, [this] { actFileOpenExecute(actVisualization); });
    connect(actFileOpen, &QAction::triggered, this, [this] { actFileOpenExecute(actFileOpen); });
    // The window the enabling follows: the area may have no active child while the window is current.
    connect(actFileClose, &QAction::triggered, this, [this] {
        if (TmdiSubWindow* w = activeChannelWindow())
            w->close();
    });
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        if (auto* channel = qobject_cast<TmdiSubWindow*>(w); channel && !channel->isClosed())
            channel->FormActivate();
        else
            updateControls();
    });
    connectFileCommands();
    connectQuickCommands();
}

void TfrmMainWindow::openInFirstFreeSlot(const QString& caption, const QString& panelText,
                                         const std::function<void(TmdiSubWindow*, int)>& setup,
                                         const std::function<void(TmdiSubWindow*, int)>& finish)
{
    if (mdiChildCount() >= channelCount)
        return;
    const int n = firstFreeSlot();
    if (n == 0)
        return;
    QApplication::processEvents();
    pnlBigPanel->show();
    pnlBigPanel->raise();
    TmdiSubWindow* w = openChannelWindow(caption + QString::number(n), n);
    setup(w, n);
    setFormatSettings();
    channelPanels[n]->setText(panelText);
    channelPanels[n]->Tag = 1;
    updateChannelBar();
    if (finish)
        finish(w, n);
    pnlBigPanel->hide();
}

void TfrmMainWindow::openConnectedWindow(int captionText, int panelText,
                                         const std::function<void(TmdiSubWindow*, int)>& setup)
{
    const auto readSettings = [](TmdiSubWindow* w, int n) {
        // The set-up processes messages: the window may have gone meanwhile.
        if (TmdiSubWindow* still = channelWindow(n); still == w)
            w->readChannelSettings();
    };
    openInFirstFreeSlot(CLanguage::getTextForLanguage(languageIndex, captionText),
                        CLanguage::getTextForLanguage(languageIndex, panelText), setup, readSettings);
}

void TfrmMainWindow::actDataRecordExecute()
{
    openConnectedWindow(131, 7, [](TmdiSubWindow* w, int n) { w->setupRecordWindow(n, false); });
}

void TfrmMainWindow::actServiceRecordExecute()
{
    openConnectedWindow(548, 549, [](TmdiSubWindow* w, int n) { w->setupRecordWindow(n, true); });
}

void TfrmMainWindow::actProgrammerExecute()
{
    openConnectedWindow(203, 9, [](TmdiSubWindow* w, int n) { w->setupProgrammerWindow(n); });
}

void TfrmMainWindow::actSegmoraExecute()
{
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    if (editorWindowOpen) {
        platform::prompter().message(this, language->getText(200), language->getText(490), platform::MessageIcon::None);
        return;
    }
    const auto setupEditor = [this](TmdiSubWindow* w, int n) {
        editorWindowOpen = true;
        w->setupEditorWindow(n);
    };
    openInFirstFreeSlot(QStringLiteral("TP Segmora / Kanal "), QStringLiteral("TPSegmora"), setupEditor);
}

TmdiSubWindow* TfrmMainWindow::openViewWindow()
{
    if (mdiChildCount() >= channelCount)
        return nullptr;
    int n = firstFreeSlot();
    if (n == 0)
        return nullptr;
    // Events are served at every step below: the program may be closed meanwhile.
    const bool mainShown = isVisible();
    QApplication::processEvents();
    QPalette face = pnlBigPanel->palette();
    face.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    pnlBigPanel->setPalette(face);
    pnlBigPanel->show();
    pnlBigPanel->raise();
    const auto hidePanel = [this] {
        QPalette grey = pnlBigPanel->palette();
        grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
        pnlBigPanel->setPalette(grey);
        pnlBigPanel->hide();
    };
    // The channel bar takes its place first: the MDI area, and with it the new window, has its final
    // size before the window's chart is drawn for the first time (its paint buffers are made once).
    const int freeTag = channelPanels[n]->Tag;
    channelPanels[n]->Tag = 1;
    updateChannelBar();
    // The form and the chart's frames are made apart from the set-up, with the events served between
    // the steps, so that the UI thread never waits for the whole making at once. Until the window
    // takes its slot nothing reaches it.
    QApplication::processEvents();
    QPointer<TmdiSubWindow> made;
    if (!mainShown || isVisible())
        made = new TmdiSubWindow(this, *language);
    QApplication::processEvents();
    if (made && (!mainShown || isVisible())) {
        made->bindLibraries();
        QApplication::processEvents();
    }
    // Meanwhile the program may have been closed, or another window may have taken the slot.
    const bool gone = !made || (mainShown && !isVisible());
    if (isChannelInUse(n)) {
        n = gone || mdiChildCount() >= channelCount ? 0 : firstFreeSlot();
        if (n != 0) {
            channelPanels[n]->Tag = 1;
            updateChannelBar();
        }
    } else if (gone) {
        channelPanels[n]->Tag = freeTag;
        updateChannelBar();
        n = 0;
    }
    if (n == 0) {
        delete made.data();
        hidePanel();
        return nullptr;
    }
    TmdiSubWindow* w =
        openChannelWindow(CLanguage::getTextForLanguage(languageIndex, 132) + QString::number(n), n, false, made);
    w->setupViewWindow(n);
    QApplication::processEvents();
    pnlBigPanel->hide();
    setFormatSettings();
    // The window's set-up captions the panel by its kind as it goes; the view's caption comes last.
    channelPanels[n]->setText(CLanguage::getTextForLanguage(languageIndex, 8));
    channelPanels[n]->Tag = 1;
    updateChannelBar();
    hidePanel();
    // The set-up processes messages: the window may have gone meanwhile.
    TmdiSubWindow* still = channelWindow(n);
    return still == w ? w : nullptr;
}

bool TfrmMainWindow::askYesNo(const QString& question, QWidget* about)
{
    // The question passes through the 8-bit code page, as every message text does.
    const QString text = platform::fromCp1252(platform::toCp1252(question));
    return platform::prompter().askYesNo(about ? about : this, CLanguage::getTextForLanguage(languageIndex, 198), text,
                                         CLanguage::getTextForLanguage(languageIndex, 196),
                                         CLanguage::getTextForLanguage(languageIndex, 197),
                                         platform::MessageIcon::Warning);
}

void TfrmMainWindow::actHelpHandbookExecute()
{
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    const QString name = languageIndex != CLanguage::German ? QStringLiteral("Manual_Caldimorex_EN.pdf")
                                                           : QStringLiteral("Manual_Caldimorex_DE.pdf");
    const QString path = folder_ + name;
    if (QFileInfo::exists(path)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        return;
    }
    platform::prompter().message(this, language->getText(265), language->getText(491), platform::MessageIcon::None);
}

void TfrmMainWindow::actAboutExecute()
{
    const platform::OwnedBox<TfrmInformation> info(this);
    try {
        info->showAboutText();
    } catch (const std::exception& e) {
        showException(QString::fromLocal8Bit(e.what()));
    }
}

void TfrmMainWindow::actFileExitExecute()
{
    close();
}

void TfrmMainWindow::tmrPopUpTimer()
{
    tmrPopUp->stop();
    startBanner();
    tmrKillThread->start();
}

void TfrmMainWindow::actInfoExecute()
{
    if (bannerShown || startupMarker != 0)
        return;
    bannerShown = true;
    startBanner();
    tmrKillThread->setInterval(5000);
    tmrKillThread->start();
}

void TfrmMainWindow::tmrKillThreadTimerTimer()
{
    tmrKillThread->stop();
    if (logoThread)
        logoThread->showRequested = false;
    activateWindow();
}

void TfrmMainWindow::startBanner()
{
    if (frmTitleControl) {
        frmTitleControl->TitlePanel->setFrameStyle(QFrame::Box | QFrame::Plain);
        frmTitleControl->TitlePanel->setLineWidth(1);
    }
    // Only a finished thread is ever replaced; make sure of it before freeing it.
    if (logoThread && !logoThread->isFinished()) {
        logoThread->showRequested = false;
        platform::waitWhileServing([this] { return logoThread->isFinished(); }, 5000);
        logoThread->wait();
    }
    logoThread = std::make_unique<CLogoThread>(this);
    logoThread->showRequested = true;
    logoThread->start(QThread::LowestPriority);
}

void TfrmMainWindow::stopBanner()
{
    tmrPopUp->stop();
    tmrKillThread->stop();
    if (!logoThread)
        return;
    logoThread->showRequested = false;
    // Reached from inside the thread's own hand-over (a close handled while the banner was being
    // shown): the thread ends only after we return, so the destructor waits for it instead.
    if (logoThread->isHandingOver())
        return;
    // The thread closes the banner through a hand-over to this thread before it ends.
    platform::waitWhileServing([this] { return logoThread->isFinished(); }, 10000);
    if (!logoThread->isFinished())
        logoThread->requestInterruption();
    logoThread->wait();
}

void TfrmMainWindow::showTitleBanner()
{
    if (!frmTitleControl)
        return;
    const QPoint centre = geometry().center();
    frmTitleControl->move(centre - QPoint(frmTitleControl->width() / 2, frmTitleControl->height() / 2));
    frmTitleControl->show();
    frmTitleControl->raise();
}

void TfrmMainWindow::closeTitleBanner()
{
    if (frmTitleControl)
        frmTitleControl->close();
    bannerShown = false;
    startupMarker = 0;
}

bool TfrmMainWindow::FormCloseQueryMain()
{
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return false;
    if (mdiChildCount() == 0)
        return true;
    if (!closeAfterChannels && !askYesNo(CLanguage::getTextForLanguage(languageIndex, 123)))
        return false;
    for (int n = 1; n <= channelCount; ++n) {
        if (TmdiSubWindow* w = channelWindow(n)) {
            w->show();
            w->closeWithoutQuestion();
        }
    }
    for (QMdiSubWindow* other : mdiArea->subWindowList())
        if (!qobject_cast<TmdiSubWindow*>(other))
            other->close();
    // A window whose handler still runs closes when it returns; the program follows it then. A window
    // that stayed open (its recording could not be saved and the user kept it) stops the close-all: the
    // program must not end later when that window is closed on its own.
    bool pending = false;
    bool kept = false;
    for (int n = 1; n <= channelCount; ++n) {
        if (!channelInUse[n - 1])
            continue;
        const TmdiSubWindow* w = channelWindow(n);
        if (w && w->isClosePending())
            pending = true;
        else
            kept = true;
    }
    closeAfterChannels = pending && !kept;
    return !pending && !kept;
}

void TfrmMainWindow::endOnSystemRequest()
{
    // A close inside a box's event loop would free windows under the code that opened the box.
    platform::whenBoxesEnded(this, [this] {
        // A recording whose final save fails still asks before its data goes; such a kept window keeps
        // the program open, as after the close-all.
        closeAfterChannels = true;
        close();
    });
}

void TfrmMainWindow::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQueryMain()) {
        event->ignore();
        return;
    }
    stopBanner();
    event->accept();
}

void TfrmMainWindow::pnlChannelAddClick()
{
    popupAdd->popup(QCursor::pos());
}

void TfrmMainWindow::arrangeHorizontally()
{
    tileWindows(Qt::Vertical);
}

void TfrmMainWindow::arrangeVertically()
{
    tileWindows(Qt::Horizontal);
}

// Shares the area among the windows that are not minimised, stacked along the given direction.
void TfrmMainWindow::tileWindows(Qt::Orientation direction)
{
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* w : mdiArea->subWindowList())
        if (!w->isMinimized())
            shown << w;
    if (shown.isEmpty())
        return;
    const QRect area = mdiArea->viewport()->rect();
    const int n = int(shown.size());
    for (int i = 0; i < n; ++i) {
        shown[i]->showNormal();
        if (direction == Qt::Vertical)
            shown[i]->setGeometry(0, i * (area.height() / n), area.width(), area.height() / n);
        else
            shown[i]->setGeometry(i * (area.width() / n), 0, area.width() / n, area.height());
    }
}

void TfrmMainWindow::minimizeAll()
{
    for (QMdiSubWindow* w : mdiArea->subWindowList())
        w->showMinimized();
}

void TfrmMainWindow::arrangeIcons()
{
    // Minimised windows in a row along the bottom edge.
    const QRect area = mdiArea->viewport()->rect();
    int x = 0;
    for (QMdiSubWindow* w : mdiArea->subWindowList()) {
        if (!w->isMinimized())
            continue;
        w->move(x, area.height() - w->height());
        x += w->width();
    }
}

void TfrmMainWindow::forwardEdit(const char* slot)
{
    // The platform's edit actions work on the focused text control, whatever kind it is.
    if (QWidget* focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, slot);
}
