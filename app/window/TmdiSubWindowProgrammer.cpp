// The window's side of a program run: what the run shows on the programmer page, the status line
// and the main window, and the program tree's selection it reads.
#include "TmdiSubWindow.h"
#include "TmdiSubWindowProgrammerHost.h"

#include "ProgramEditorPage.h"
#include "ProgrammerPage.h"

#include "Classlanguage.h"
#include "Prompts.h"
#include "ProgramProfileView.h"
#include "ProgramRunControl.h"
#include "ChannelRecording.h"
#include "ChannelWindowHost.h"

#include <QTreeWidget>

ProgrammerWindowHost::ProgrammerWindowHost(TmdiSubWindow& window) : w(window) {}

QString ProgrammerWindowHost::text(int id) const
{
    return w.language().getText(id);
}

void ProgrammerWindowHost::setFrameObserver(std::function<void(const QString&)> observer)
{
    QObject::connect(&w.channelRecording(), &ChannelRecording::runFrameQueued, &w, std::move(observer));
}

void ProgrammerWindowHost::showProfile(const ProgramProfile& profile)
{
    w.programmerPage().programProfileView()->showProfile(profile);
}

void ProgrammerWindowHost::runStateChanged()
{
    w.programmerPage().applyRunState();
}

void ProgrammerWindowHost::showStatus(const QString& statusText)
{
    if (w.scope() && w.isProgrammer() && !w.isPrintJobActive())
        w.scope()->printStatusInfo(notice_.isEmpty() ? statusText : statusText + QStringLiteral("  -  ") + notice_);
}

void ProgrammerWindowHost::showNotice(const QString& text)
{
    // Reports of the tick never open a box: the status line keeps the latest one.
    notice_ = text;
    if (w.scope() && !w.isPrintJobActive())
        w.scope()->printStatusInfo(notice_);
}

void ProgrammerWindowHost::clearNotice(const QString& text)
{
    // Another condition's notice that came later stays.
    if (notice_ != text)
        return;
    notice_.clear();
    if (const ProgramRunControl* run = w.channelRecording().programRun())
        showStatus(run->remainingTimeText());
}

void ProgrammerWindowHost::showWaitBox(const QString& waitText)
{
    if (ChannelWindowHost* host = w.host())
        host->showWaitBox(waitText);
}

void ProgrammerWindowHost::hideWaitBox()
{
    if (ChannelWindowHost* host = w.host())
        host->hideWaitBox();
}

bool ProgrammerWindowHost::hasProgramNodes() const
{
    return w.editorPage().treeTProgram()->topLevelItemCount() > 0;
}

TreeNodeRef ProgrammerWindowHost::selectedNode() const
{
    return static_cast<TreeNodeRef>(w.editorPage().treeTProgram()->currentItem());
}

void ProgrammerWindowHost::showMessage(const QString& caption, const QString& text)
{
    platform::prompter().message(&w, caption, text, platform::MessageIcon::None);
}

bool ProgrammerWindowHost::askYesNo(const QString& caption, const QString& text, const QString& yesText,
                                    const QString& noText)
{
    return platform::prompter().askYesNo(&w, caption, text, yesText, noText, platform::MessageIcon::Warning);
}
