// The programmer page: the run control wired to the window's actions and program tab; start,
// stop, hold, next segment, the single ramp, the calendar start, and the graph tab.
#include "ProgrammerPage.h"

#include "ProgramEditorPage.h"
#include "ChannelPageHost.h"

#include "ChannelWindowHost.h"
#include "Classlanguage.h"
#include "Classprogrammer.h"
#include "ProgramProfileView.h"
#include "ProgramRunControl.h"
#include "ProgramSession.h"

#include "Cp1252.h"
#include "TextBindings.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

// Window, editor and session are kept as references and must outlive the page.
ProgrammerPage::ProgrammerPage(ChannelPageHost& window, ProgramEditorPage& editor, ProgramSession& programs,
                               QWidget* parent)
    : QWidget(parent)
    , w_(window)
    , editor_(editor)
    , programs_(programs)
{
    createActions();
    createGraphTab();
}

ProgrammerPage::~ProgrammerPage() = default;

QString ProgrammerPage::text(int id) const
{
    return w_.language().getText(id);
}

// The actions belong to the window's widget and not to this page. Hold and next segment start
// disabled because both need a run.
void ProgrammerPage::createActions()
{
    auto make = [this](QAction*& a, const char* name) {
        a = new QAction(w_.widget());
        a->setObjectName(QLatin1String(name));
    };
    make(actProgStartStop_, "actProgStartStop");
    make(actSegPause_, "actSegPause");
    make(actSegCancel_, "actSegCancel");
    actSegPause_->setEnabled(false);
    actSegCancel_->setEnabled(false);
}

// Builds a graph area above a protocol area in the ratio 2 to 1. The profile view sits inside a
// placeholder widget, so hiding or showing the placeholder takes the chart with it.
void ProgrammerPage::createGraphTab()
{
    auto* graph = new QVBoxLayout(this);
    Splitter2_ = new QSplitter(Qt::Vertical, this);
    Splitter2_->setObjectName(QStringLiteral("Splitter2"));
    grpProgrammerGraph_ = new QGroupBox(this);
    grpProgrammerGraph_->setObjectName(QStringLiteral("grpProgrammerGraph"));
    auto* graphRow = new QHBoxLayout(grpProgrammerGraph_);
    graProgrammerGraph_ = new QWidget(grpProgrammerGraph_);
    graProgrammerGraph_->setObjectName(QStringLiteral("graProgrammerGraph"));
    graphRow->addWidget(graProgrammerGraph_, 1);
    grpProgrammerLegend_ = new QGroupBox(grpProgrammerGraph_);
    grpProgrammerLegend_->setObjectName(QStringLiteral("grpProgrammerLegend"));
    graphRow->addWidget(grpProgrammerLegend_);
    grpProgrammerProtocol_ = new QGroupBox(Splitter2_);
    grpProgrammerProtocol_->setObjectName(QStringLiteral("grpProgrammerProtocol"));
    auto* protocol = new QVBoxLayout(grpProgrammerProtocol_);
    memProtocol_ = new QPlainTextEdit(grpProgrammerProtocol_);
    memProtocol_->setObjectName(QStringLiteral("memProtocol"));
    memProtocol_->setReadOnly(true);
    protocol->addWidget(memProtocol_);
    Splitter2_->addWidget(grpProgrammerProtocol_);
    graph->addWidget(grpProgrammerGraph_, 2);
    graph->addWidget(Splitter2_, 1);

    // The profile fills the graph placeholder.
    auto* graphFill = new QVBoxLayout(graProgrammerGraph_);
    graphFill->setContentsMargins(0, 0, 0, 0);
    programProfileView_ = new ProgramProfileView(graProgrammerGraph_);
    programProfileView_->setObjectName(QStringLiteral("programProfileView"));
    graphFill->addWidget(programProfileView_);
}

void ProgrammerPage::bindTexts(platform::TextBindings& texts)
{
    texts.bind(actSegCancel_, "text", 242);
    texts.bind(actProgStartStop_, "text", 407);
    texts.bind(actSegPause_, "text", 255);
    texts.bind(grpProgrammerGraph_, "title", 256);
    texts.bind(grpProgrammerLegend_, "title", 257);
    texts.bind(grpProgrammerProtocol_, "title", 258);
}

// Sets the page up for a programmer window or an editor window. The run actions stay usable in the
// first and are disabled and hidden in the second, where the graph area is also emptied until a
// program is selected.
void ProgrammerPage::setupForKind(bool editor)
{
    struct Row {
        QAction* action;
        bool programmerEnabled, programmerHidden, editorEnabled, editorHidden;
    };
    const Row rows[] = {
        {actProgStartStop_, true, false, false, true},
        {actSegPause_, false, false, false, true},
        {actSegCancel_, false, false, false, true},
    };
    for (const Row& r : rows) {
        r.action->setEnabled(editor ? r.editorEnabled : r.programmerEnabled);
        // Actions are only hidden here and none is shown again, so this is meant for a window
        // whose kind stays the same.
        if (editor ? r.editorHidden : r.programmerHidden)
            r.action->setVisible(false);
    }
    if (!editor)
        return;
    // An editor window shows the selected program's profile only: no run protocol, no legend.
    memProtocol_->clear();
    Splitter2_->hide();
    grpProgrammerLegend_->hide();
    grpProgrammerGraph_->setTitle(text(263));
    // Stays hidden until tabProgrammerGraphShow finds a selected program; the title set above
    // stands in for the chart until then.
    graProgrammerGraph_->hide();
    grpProgrammerProtocol_->hide();
}

void ProgrammerPage::wireRunActions()
{
    connect(actProgStartStop_, &QAction::triggered, this, [this] { actProgStartStopExecute(); });
    connect(actSegPause_, &QAction::triggered, this, [this] { actSegPauseExecute(); });
    connect(actSegCancel_, &QAction::triggered, this, [this] { actSegCancelExecute(); });
    // Tag 1 makes the first trigger a start. applyRunState then overwrites it with the run's own
    // value, but returns early without a run control, so the tag needs this start value.
    actProgStartStop_->setProperty("Tag", 1);
    applyRunState();
}

void ProgrammerPage::appendProtocolLine(const QString& line)
{
    memProtocol_->appendPlainText(line);
}

// Replaces the whole protocol. The lines go in as one text, and an empty list leaves the box
// empty.
void ProgrammerPage::showProtocol(const QStringList& lines)
{
    memProtocol_->clear();
    if (!lines.isEmpty())
        memProtocol_->appendPlainText(lines.join(QLatin1Char('\n')));
}

bool ProgrammerPage::mayChangePrograms()
{
    ProgramRunControl* run = programs_.run();
    if (!run)
        return true;
    const ChannelPageHost::HandlerScope busy(w_);
    return run->mayChangePrograms();
}

// Does nothing without a run control. The run notice is dropped before the attempt, whether or not
// the run then starts.
void ProgrammerPage::startProgram()
{
    ProgramRunControl* run = programs_.run();
    if (!run)
        return;
    const ChannelPageHost::HandlerScope busy(w_);
    w_.dropRunNotice();
    // The run takes the applied values; edits not applied are dropped with the start.
    if (run->startProgram())
        editor_.dropPendingEdits();
}

// The wait box is hidden only for a forced stop that the run carried out. After a normal stop it
// is left to the tick.
void ProgrammerPage::stopProgram(bool forced)
{
    ProgramRunControl* run = programs_.run();
    if (!run)
        return;
    const ChannelPageHost::HandlerScope busy(w_);
    // A forced stop comes from the window's close: no tick follows to hide the wait box.
    if (run->stopProgram(forced) && forced) {
        if (ChannelWindowHost* host = w_.host())
            host->hideWaitBox();
    }
}

// One action serves for both commands, and its Tag tells which: 1 starts, 0 stops, and any other
// value does nothing. applyRunState keeps the Tag in step with the run.
void ProgrammerPage::actProgStartStopExecute()
{
    const int tag = actProgStartStop_->property("Tag").toInt();
    if (tag == 1)
        startProgram();
    else if (tag == 0)
        stopProgram(false);
}

void ProgrammerPage::actSegPauseExecute()
{
    ProgramRunControl* run = programs_.run();
    if (!run)
        return;
    const ChannelPageHost::HandlerScope busy(w_);
    run->holdOrContinueSegment();
    if (ChannelWindowHost* host = w_.host())
        host->updateControls();
}

void ProgrammerPage::actSegCancelExecute()
{
    ProgramRunControl* run = programs_.run();
    if (!run)
        return;
    const ChannelPageHost::HandlerScope busy(w_);
    run->nextSegment();
}

// Remembers the lock, the opposite of enabled, and switches the fields to match. applyRunState
// compares against it to find a change.
void ProgrammerPage::setRunEditorFields(bool enabled)
{
    runLocksEditorFields_ = !enabled;
    if (enabled)
        editor_.enableEditorFields();
    else
        editor_.disableEditorFields();
}

// Carries the run's list of allowed actions over to this page and to the editor's actions and
// fields. It has to be called after each change of the run state, since nothing here polls the
// run.
void ProgrammerPage::applyRunState()
{
    const ProgramRunControl* run = programs_.run();
    if (!run)
        return;
    const RunActions a = run->actions();

    actProgStartStop_->setProperty("Tag", a.startStopTag);
    actProgStartStop_->setEnabled(a.startStop);
    editor_.actProgLoad()->setEnabled(a.progLoad);
    // The run's permission is not enough: with an empty tree there is no program to delete.
    editor_.actProgDelete()->setEnabled(a.progDelete && editor_.treeTProgram()->topLevelItemCount() > 0);
    actSegPause_->setEnabled(a.segPause);
    actSegCancel_->setEnabled(a.segCancel);
    // Only on a change: the set-up leaves the fields as the panel made them.
    if (a.editorFields == runLocksEditorFields_)
        setRunEditorFields(a.editorFields);
    // The panel's apply stays off while a run exists.
    if (run->runExists())
        editor_.btnApplyValues()->setEnabled(false);
    if (ChannelWindowHost* host = w_.host())
        host->updateControls();
}

// True only when the run really went on hold; then the actions are brought up to date at once.
// False tells the caller that nothing was held.
bool ProgrammerPage::holdProgramOnFault()
{
    // A window without a run has nothing running to hold.
    ProgramRunControl* run = programs_.run();
    if (!run || !run->pauseForLinkFault())
        return false;
    applyRunState();
    return true;
}

void ProgrammerPage::endRunForClose()
{
    // A run ends with its stop line; no question while the window closes.
    stopProgram(true);
    programs_.clearCalendarStart();
}

// Builds a program of a start segment and one ramp from the given values, puts it into tree and
// store, and starts it. The references are only read. Nothing happens outside a programmer window,
// or when the run control or the store is missing.
void ProgrammerPage::runSingleRamp(double& startTemperature, double& endTemperature, int& duration,
                                   bool& processControl)
{
    Programmer* programmer = programs_.store();
    ProgramRunControl* run = programs_.run();
    if (!w_.isProgrammer() || !run || !programmer)
        return;
    const ChannelPageHost::HandlerScope busy(w_);
    // The ramp replaces the window's program: not while a run points into it.
    if (!run->mayChangePrograms())
        return;
    QTreeWidget* tree = editor_.treeTProgram();
    tree->clear();
    // The cleared tree makes this node the first top-level item, and so the program in slot 0,
    // which the calls below rely on. The start segment must come before the ramp, as in the list
    // given to installSingleRamp.
    auto* program = new QTreeWidgetItem(tree, QStringList(text(383)));
    auto* start = new QTreeWidgetItem(program, QStringList(QStringLiteral("Start")));
    auto* ramp = new QTreeWidgetItem(program, QStringList(text(400)));
    tree->expandAll();
    ProgramRunControl::SingleRamp values;
    values.startTemperature = startTemperature;
    values.endTemperature = endTemperature;
    values.duration = duration;
    values.processControl = processControl;
    // The panel's output lists say whether the program uses them (no selection: not used).
    const bool analogueUsed = editor_.cmbStirrer()->currentIndex() > 0;
    const bool contactUsed = editor_.cmbPoko()->currentIndex() > 0;
    if (!run->installSingleRamp({program, start, ramp}, values, analogueUsed, contactUsed)) {
        // Tree and store stay in step: both empty.
        tree->clear();
        // The install may have failed before or after it filled the slot, so the slot is only
        // freed and removed when something is in it.
        if (!programmer->isSlotFree(0)) {
            programmer->freeProgram(0);
            programmer->removeSlot(0);
        }
        return;
    }
    // The new node is selected and its values shown only after the store has them, since the panel
    // is filled from stored values.
    tree->setCurrentItem(ramp);
    editor_.showProgramProperties(program);
    editor_.showSegment(ramp);
    // The ramp comes from no file, so the name of the ramp segment, text 400, is set in place of a
    // file name.
    programs_.setProgramFile(platform::toCp1252(text(400)));
    programmer->drawProgram(0);
    // Started as the main window's start command would start the active window's program.
    startProgram();
}

// Hands the time, file and recording choice to the session and starts nothing itself. Without a
// run control the request is ignored.
void ProgrammerPage::armCalendarStart(double startTime, const QByteArray& file, bool recording)
{
    if (!programs_.run())
        return;
    w_.dropRunNotice();
    programs_.handOverCalendarStart({true, startTime, file, recording});
}

void ProgrammerPage::clearCalendarStart()
{
    if (!programs_.run())
        return;
    programs_.clearCalendarStart();
    // An armed calendar start restricts the actions, so they are worked out again once it is gone.
    applyRunState();
}

// Brings the graph tab up to date when it is shown. A programmer window draws the selected program
// and scrolls the protocol to its end; an editor window shows the chart, a placeholder title or
// what was there before, depending on tree and selection.
void ProgrammerPage::tabProgrammerGraphShow()
{
    const Programmer* programmer = programs_.store();
    if (!programmer)
        return;
    QTreeWidget* tree = editor_.treeTProgram();
    QTreeWidgetItem* node = tree->currentItem();
    // A segment counts as its program, so selecting either draws the same profile. Without a
    // selection the slot is -1, and every later use is behind a test of node.
    const int slot = node ? tree->indexOfTopLevelItem(node->parent() ? node->parent() : node) : -1;
    if (w_.isProgrammer()) {
        // While a program runs the chart is left alone, because this profile is asked for without
        // any run state and would replace the colours of the run.
        if (node && !programs_.isProgramRunning())
            programProfileView_->showProfile(programmer->profileOf(slot, false, false));
        memProtocol_->moveCursor(QTextCursor::End);
        memProtocol_->ensureCursorVisible();
        return;
    }
    if (tree->topLevelItemCount() == 0) {
        grpProgrammerLegend_->hide();
        Splitter2_->hide();
        graProgrammerGraph_->hide();
        grpProgrammerGraph_->setTitle(text(263));
        // A profile without points clears the graphs, so nothing of a deleted program remains.
        programProfileView_->showProfile(ProgramProfile{});
        return;
    }
    // Programs exist but none is selected: the tab keeps what it showed last.
    if (!node)
        return;
    // Undoes the hiding from the set-up or from an earlier visit with an empty tree.
    graProgrammerGraph_->show();
    grpProgrammerGraph_->setTitle(text(262) + QStringLiteral(": ") + programmer->getProgramName(slot));
    programProfileView_->setAxisTitles(text(260), text(259));
    programProfileView_->showProfile(programmer->profileOf(slot, false, false));
}
