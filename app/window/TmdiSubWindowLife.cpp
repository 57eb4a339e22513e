// The channel window's life: construction, activation, the close question, the end of its work by
// kind, the release of its slot and the destruction in release order.
#include "TmdiSubWindow.h"

#include "ChannelPageHost.h"

#include "ChannelRecording.h"
#include "RecordingSession.h"
#include "Classlanguage.h"
#include "Classprogrammer.h"
#include "ChannelWindowHost.h"
#include "ConnectionPage.h"
#include "InfoPages.h"
#include "ProgramEditorPage.h"
#include "ProgrammerPage.h"

#include "DateTime.h"
#include "Prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <exception>

TmdiSubWindow::TmdiSubWindow(ChannelWindowHost* host, CLanguage& language, QWidget* owner)
    : QMdiSubWindow(owner)
    , host_(host)
    , language_(language)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("TmdiSubWindow"));
    createRecording();
    createForm();

    tabDataControl_->setCurrentWidget(tabDataConnection_);
    for (QWidget* tab : {tabScope_, tabOptions_, infoPages_->infoTab(), infoPages_->statusTab(), tabExplorer_,
                         tabProgrammerGraph_})
        setTabShown(tab, false);
    initDefaultSeries();
    bindTexts();
    FormCreate();
}

void TmdiSubWindow::FormCreate()
{
    recording().resetDevice();
    setTabShown(tabScope_, false);
    setTabShown(tabOptions_, false);
    setTabShown(tabExplorer_, false);
    setTabShown(tabProgrammerGraph_, false);
    connectionPage_->fillSerialPortList();
}

TmdiSubWindow::~TmdiSubWindow()
{
    // Timers first: nothing may tick into a half-destroyed window.
    for (QTimer* t : {tmrMessage_, tmrAbort_})
        t->stop();
    // A window destroyed without its close (the main window going away) still stops its channel
    // before anything the channel may call back into is released.
    recording_->closeChannel();
    if (scope_ && deleteFrames_) {
        try {
            deleteFrames_(scope_);
        } catch (...) {
            // The frames stay with their tab sheets; the rest of the release goes on.
        }
    }
    scope_ = nullptr;
    // The pages show the recording's programs, which go with the recording before the widget tree
    // deletes its children: the pages go now, and the tab sheets' handlers hear nothing of it.
    if (tabDataControl_)
        tabDataControl_->blockSignals(true);
    delete programmerPage_;
    programmerPage_ = nullptr;
    delete editorPage_;
    editorPage_ = nullptr;
    // The record-file library deletes its object when this last reference goes; the main window
    // unloads the library only after every channel window is gone.
    dataProcess_.reset();
    deleteFrames_ = nullptr;
    encryptBlob_ = nullptr;
    if (host_ && tag_ >= 1 && tag_ <= ChannelWindowHost::channelCount)
        host_->forgetChannelWindow(tag_, this);
}

QString TmdiSubWindow::text(int id) const
{
    return language_.getText(id);
}

int TmdiSubWindow::frameLanguage() const
{
    return host_ ? host_->currentLanguage() : language_.getLanguage();
}

void TmdiSubWindow::FormActivate()
{
    if (host_)
        host_->updateControls();
    tabDataConnectionShow();
}

void TmdiSubWindow::activateChannel(int n, bool activate)
{
    if (host_ && host_->isChannelInUse(n) && activate) {
        if (TmdiSubWindow* w = host_->channelWindowOf(n))
            w->FormActivate();
    }
    QApplication::processEvents();
}

TmdiSubWindow::HandlerScope::HandlerScope(TmdiSubWindow* w)
    : w_(w)
{
    w_->enterHandler();
}

TmdiSubWindow::HandlerScope::~HandlerScope()
{
    w_->leaveHandler();
}

void TmdiSubWindow::enterHandler()
{
    ++handlerDepth_;
}

void TmdiSubWindow::leaveHandler()
{
    if (--handlerDepth_ == 0 && closePending_ != PendingClose::none)
        // Not from here: the handler that just ended may still be unwinding through its callers.
        QTimer::singleShot(0, this, &TmdiSubWindow::finishPendingClose);
}

void TmdiSubWindow::finishPendingClose()
{
    if (handlerDepth_ > 0 || closePending_ == PendingClose::none)
        return;
    const bool forced = closePending_ == PendingClose::forced;
    closePending_ = PendingClose::none;
    if (forced)
        closeWithoutQuestion();
    else
        close();
}

void TmdiSubWindow::closeWithoutQuestion()
{
    forceClose_ = true;
    close();
    if (isVisible() || closePending_ != PendingClose::none)
        forceClose_ = false;
}

void TmdiSubWindow::closeEvent(QCloseEvent* event)
{
    if (sessionClosed_) {
        // Already ended (a second close while the deletion is pending).
        QMdiSubWindow::closeEvent(event);
        return;
    }
    if (handlerDepth_ > 0) {
        // A handler of this window is on the stack (a modal box, a nested event loop): freeing
        // the window now would free it under that handler.
        if (forceClose_ || closePending_ == PendingClose::forced)
            closePending_ = PendingClose::forced;
        else
            closePending_ = PendingClose::asked;
        event->ignore();
        return;
    }
    CloseAction action = forceClose_ ? CloseAction::caHide : CloseAction::caFree;
    forceClose_ = false;
    FormClose(nullptr, action);
    if (action != CloseAction::caFree) {
        event->ignore();
        return;
    }
    if (closePending_ != PendingClose::none) {
        // Another close arrived while the question was open: this one ends the window anyway.
        closePending_ = PendingClose::none;
    }
    sessionClosed_ = true;
    emit windowClosed(tag_);
    QMdiSubWindow::closeEvent(event);
}

void TmdiSubWindow::FormClose(QObject* sender, CloseAction& action)
{
    Q_UNUSED(sender);
    const HandlerScope busy(this);
    if (action == CloseAction::caHide) {
        if (!saveRecordingBeforeClose()) {
            action = CloseAction::caNone;
        } else {
            closeSession();
            action = CloseAction::caFree;
        }
    } else {
        QString question = text(122);
        question.replace(QLatin1Char('$'), QString::number(tag_));
        const bool yes = host_ ? host_->askYesNo(question, this)
                                       : platform::prompter().askYesNo(this, text(198), question, text(196), text(197),
                                                                       platform::MessageIcon::Warning);
        if (yes && !saveRecordingBeforeClose()) {
            action = CloseAction::caNone;
        } else if (yes) {
            closeSession();
            kind_ = WindowKind::closed;
            action = CloseAction::caFree;
        } else {
            action = CloseAction::caNone;
        }
    }
    if (host_)
        host_->updateControls();
}

void TmdiSubWindow::closeSession()
{
    switch (kind_) {
    case WindowKind::dataRecord:
    case WindowKind::programmer:
    case WindowKind::serviceRecord:
        // No tick or pending message may reach the channel while it goes.
        for (QTimer* t : {tmrMessage_, tmrAbort_})
            t->stop();
        recording_->stopTimers();
        if (recording().isConnected()) {
            programmerPage_->endRunForClose();
        }
        // The channel's deleter ends its send thread (or, still connecting, the identification),
        // waits for it and closes the link.
        recording_->closeChannel();
        if (isProgrammer() && editorPage_->programmer())
            editorPage_->programmer()->freeAllPrograms();
        break;
    case WindowKind::programEditor:
        closeEditorSession();
        break;
    default:
        break;
    }
    releaseSlot();
}

void TmdiSubWindow::closeEditorSession()
{
    if (editorPage_->treeTProgram()->topLevelItemCount() > 0 && editorPage_->programmer()) {
        show();
        tabDataControl_->setCurrentWidget(tabExplorer_);
        editorPage_->offerSaveOfUnsavedPrograms();
    }
    if (Programmer* programmer = editorPage_->programmer())
        programmer->freeAllPrograms();
    if (host_)
        host_->editorWindowClosed();
}

void TmdiSubWindow::releaseSlot()
{
    if (!host_)
        return;
    const int n = tag_;
    if (n >= 1 && n <= ChannelWindowHost::channelCount) {
        // Only the editor's panel leaves the bar; the others stay with their last caption, in grey.
        if (isEditor())
            host_->setChannelPanelTag(n, 0);
        host_->setChannelInUse(n, false);
    }
    host_->updateChannelBar();
    host_->updateControls();
}
