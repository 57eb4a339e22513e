// The program tree's handlers, the apply of the editor panel, and the segment actions (append,
// insert, delete). Tree and store change together; names and values only through the apply.
#include "TmdiSubWindow.h"

#include "TmdiSubWindowEditorShared.h"
#include "TmdiSubWindowEditorValues.h"

#include "Classlanguage.h"
#include "Classprogrammer.h"
#include "ProgramValues.h"
#include "ProgramRunControl.h"
#include "ChannelWindowHost.h"

#include "Prompts.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

using editorpanel::imageIndex;

namespace editorpanel {

// True as soon as the run control reports a run. The selection handlers then only show values, and
// no question about pending edits comes up. A window without run control counts as having no run.
bool runOn(const TmdiSubWindow* w)
{
    return w->runControl && w->runControl->runExists();
}

// Null doubles as "no run program". The apply can therefore compare a segment's parent, which is
// not null, with this result without testing for a run first.
TreeNodeRef runProgramNode(const TmdiSubWindow* w)
{
    return w->runControl ? w->runControl->getRunProgramNode() : nullptr;
}

bool calendarArmed(const TmdiSubWindow* w)
{
    return w->runControl && w->runControl->isCalendarStartActive();
}

// The text id picks the message from the window's language; the title is text 265 for every
// warning. It only tells: the caller itself must return and set its flags.
void warn(TmdiSubWindow* w, int textId)
{
    platform::prompter().message(w, w->language->getText(265), w->language->getText(textId),
                                 platform::MessageIcon::None);
}

// The host, if there is one, puts the question. Otherwise the prompter does, and needs its title
// and both button texts handed over. The callers take false as No.
bool ask(TmdiSubWindow* w, int textId)
{
    const QString question = w->language->getText(textId);
    if (ChannelWindowHost* host = w->host())
        return host->askYesNo(question);
    return platform::prompter().askYesNo(w, w->language->getText(198), question, w->language->getText(196),
                                         w->language->getText(197));
}

void refreshMainWindow(const TmdiSubWindow* w)
{
    if (ChannelWindowHost* host = w->host())
        host->updateControls();
}

// The 1 under imageRole is the mark by which the handlers tell a segment from a program, which has
// 0. The item has no parent yet: the caller must put it into a program, which then owns it.
QTreeWidgetItem* makeSegmentItem(const QString& name)
{
    auto* item = new QTreeWidgetItem(QStringList{name});
    item->setData(0, imageRole, 1);
    item->setIcon(0, segmentIcon());
    return item;
}

} // namespace editorpanel

using namespace editorpanel;

// Asked for the node being left. True lets the selection move on, false means it was put back to
// this node. Without pending edits, or while a run exists, there is no question.
bool TmdiSubWindow::treeTProgramChanging(QTreeWidgetItem* node)
{
    // The index is that of the node's program; it is below 0 once the program is no longer in the
    // tree, and edits of a removed program are not asked about.
    if (!node || !valuesModified || runOn(this)
        || treeTProgram->indexOfTopLevelItem(node->parent() ? node->parent() : node) < 0)
        return true;
    const HandlerScope busy(this);
    // Cleared before the question, so a further selection change while it is open does not ask
    // again. After a No it stays cleared, which drops the edits.
    valuesModified = false;
    if (!ask(this, 269))
        return true;
    // Yes: the selection stays where the edits belong, and they are applied there.
    selectionReverting = true;
    // The apply works on the tree's current item, so the selection goes back first. Without
    // selectionReverting, treeTProgramChange would run here and show the stored values over the
    // typed ones before they are applied.
    treeTProgram->setCurrentItem(node);
    selectionReverting = false;
    btnApplyValues->setEnabled(true);
    if (btnApplyValuesClick()) {
        // Shown again from the store, so the fields hold what was really stored and not the typed
        // form of it.
        showSegment(node);
        showProgramProperties(node);
        if (imageIndex(node) == 1)
            enableEditorFields();
    }
    // False after a successful apply too: the tree stays on the applied node, and the user selects
    // the other one again.
    return false;
}

// Runs after treeTProgramChanging has let the move pass. It loads the fields from the store, then
// opens those that fit the node's kind. With a run it stops after showing, so no field or action
// is opened.
void TmdiSubWindow::treeTProgramChange(QTreeWidgetItem* node)
{
    if (!node)
        return;
    editorNode = node;
    if (runOn(this)) {
        showSegment(node);
        showProgramProperties(node);
        return;
    }
    if (calendarArmed(this))
        return;
    btnApplyValues->setEnabled(false);
    for (QAction* a : {actProgCreate, actProgSave, actProgDelete, actSegAdd, actSegInsert, actSegDelete})
        a->setEnabled(true);
    if (imageIndex(node) == 1) {
        // Shown first: which fields open depends on the shown function, pump mode and flags.
        showSegment(node);
        showProgramProperties(node);
        enableEditorFields();
    } else {
        actSegDelete->setEnabled(false);
        disableSegmentFields();
        // A program node shows the program's values; its own fields become editable.
        for (QWidget* w : std::initializer_list<QWidget*>{edProgramName, edIterations, cmbEndofProgram, cmbStirrer,
                                                          cmbPoko})
            w->setEnabled(true);
        showProgramProperties(node);
    }
    // What was just shown equals the store, so nothing is pending for the next move.
    valuesModified = false;
}

// Also serves a press on the item that is already current, for which the tree sends no
// currentItemChanged. On a new item the selection change has been handled before this runs.
void TmdiSubWindow::treeTProgramMouseDown(QTreeWidgetItem* node, Qt::MouseButton button)
{
    // A refused move leaves the selection on the node with the pending edits.
    if (!node || treeTProgram->currentItem() != node) {
        refreshMainWindow(this);
        return;
    }
    editorNode = node;
    const bool segment = imageIndex(node) == 1;
    if (button == Qt::LeftButton) {
        if (runProgramNode(this) || calendarArmed(this)) {
            showProgramProperties(node);
            showSegment(node);
        } else {
            btnApplyValues->setEnabled(false);
            for (QAction* a : {actSegAdd, actSegInsert, actProgSave, actProgDelete, actProgCreate})
                a->setEnabled(true);
            actSegDelete->setEnabled(segment);
            if (segment) {
                valuesModified = false;
                showSegment(node);
                showProgramProperties(node);
                enableEditorFields();
            } else {
                disableSegmentFields();
                showProgramProperties(node);
                valuesModified = false;
            }
        }
    } else if (button == Qt::RightButton) {
        if (!runOn(this) && !calendarArmed(this))
            btnApplyValues->setEnabled(false);
        if (!segment)
            disableSegmentFields();
        showSegment(node);
        if (windowKind == WindowKind::programEditor && !segment)
            actSegDelete->setEnabled(false);
        showProgramProperties(node);
        // popup() returns at once, so the refresh below runs while the menu is still open.
        puProgrammer->popup(QCursor::pos());
    }
    refreshMainWindow(this);
}

// Stores the panel's values for the current item and returns true only when they were stored. A
// program node takes name, cycles and the three lists; a segment node takes these and its own
// parameters.
bool TmdiSubWindow::btnApplyValuesClick()
{
    const HandlerScope busy(this);
    QTreeWidgetItem* node = treeTProgram->currentItem();
    if (!node || !programmer)
        return false;
    auto done = [this] {
        btnApplyValues->setEnabled(false);
        valuesModified = false;
    };
    // On any error nothing is stored: the fields keep what was typed and the edits stay pending.
    auto refuse = [this](int textId) {
        warn(this, textId);
        btnApplyValues->setEnabled(true);
        valuesModified = true;
        return false;
    };
    const int image = imageIndex(node);
    if (image != 0 && image != 1) {
        warn(this, 287);
        done();
        return false;
    }
    QTreeWidgetItem* programNode = image == 0 ? node : node->parent();
    const int slot = treeTProgram->indexOfTopLevelItem(programNode);
    if (image == 0) {
        // A typo in the cycles must not turn the program into an endless one.
        const std::optional<int> cycles = programs::parseCycles(edIterations->text());
        if (!cycles)
            return refuse(124);
        // Tree text and stored name are changed together, and only for a changed name. It comes
        // after the cycles check, so a refused apply leaves the old name.
        if (edProgramName->text() != programNode->text(0)) {
            programNode->setText(0, edProgramName->text());
            programmer->renameProgram(slot, edProgramName->text());
        }
        programmer->setProgramSettings(slot, *cycles, cmbEndofProgram->currentIndex() != 0,
                                       cmbStirrer->currentIndex() != 0, cmbPoko->currentIndex() != 0);
        done();
        return true;
    }
    // A segment of the run's program is not changed. The user is told and the edits are no longer
    // pending, so leaving the node raises no question about them.
    if (static_cast<TreeNodeRef>(programNode) == runProgramNode(this)) {
        warn(this, 286);
        done();
        return false;
    }
    // All fields are read before the first write below. One bad field thus leaves name, parameters
    // and program settings untouched.
    const ApplyReading reading = readForApply(segmentFields());
    if (reading.textId != 0)
        return refuse(reading.textId);
    if (edProgramName->text() != programNode->text(0)) {
        programNode->setText(0, edProgramName->text());
        programmer->renameProgram(slot, edProgramName->text());
    }
    node->setText(0, edCurrentSegment->text());
    programmer->renameSegment(node, edCurrentSegment->text());
    programmer->setSegmentParameters(node, reading.block);
    programmer->setProgramSettings(slot, reading.cycles, cmbEndofProgram->currentIndex() != 0,
                                   cmbStirrer->currentIndex() != 0, cmbPoko->currentIndex() != 0);
    done();
    return true;
}

// Hands over plain texts and list indices without judging them. The readers for the apply and for
// a new segment both start from this copy, so they see the same fields.
editorpanel::SegmentFields TmdiSubWindow::segmentFields() const
{
    SegmentFields f;
    f.duration = edDuration->text();
    f.temperature = edTemperature->text();
    f.analogue = edStirrer->text();
    f.cycles = edIterations->text();
    f.timeConstant = edConstant->text();
    f.pumpSetpoint = edPumpSetpoint->text();
    f.contact = cmbPoko2->currentIndex();
    f.control = cmbTemperatureControl->currentIndex();
    f.execution = cmbExecution->currentIndex();
    f.function = cmbFunction->currentIndex();
    f.pumpMode = cmbPumpControl->currentIndex();
    // The word in the current language, as the analogue field shows it for a stored -1.
    f.unchangedWord = text(367);
    return f;
}

// --- segment actions ---

namespace {

// Unlike the apply, a reading error does not stop the action: it is told, and the returned block
// is used for the new segment all the same.
SegmentParameters readNewSegment(TmdiSubWindow* w)
{
    const NewSegmentReading reading = readForNewSegment(w->segmentFields());
    if (reading.textId != 0)
        warn(w, reading.textId);
    return reading.block;
}

} // namespace

// Appends to the selected program, or to the program of the selected segment. The new segment
// takes its parameters from the fields as they stand.
void TmdiSubWindow::actSegAddExecute()
{
    const HandlerScope busy(this);
    QTreeWidgetItem* sel = treeTProgram->currentItem();
    if (!sel || !programmer)
        return;
    QTreeWidgetItem* program = imageIndex(sel) == 0 ? sel : sel->parent();
    const int slot = treeTProgram->indexOfTopLevelItem(program);
    if (program->childCount() >= segmentLimit) {
        warn(this, 264);
        return;
    }
    const QString name = programmer->makeSegmentName(slot);
    QTreeWidgetItem* node = makeSegmentItem(name);
    program->addChild(node);
    const SegmentParameters block = readNewSegment(this);
    // The store must hold the segment and its parameters before the node is selected below,
    // because the selection handler reads them by this node.
    programmer->addSegment(node, name, slot);
    programmer->setSegmentParameters(node, block);
    program->setExpanded(true);
    treeTProgram->setCurrentItem(node);
    valuesModified = false;
    showSegment(node);
    btnApplyValues->setEnabled(false);
    enableEditorFields();
}

void TmdiSubWindow::actSegInsertExecute()
{
    const HandlerScope busy(this);
    QTreeWidgetItem* sel = treeTProgram->currentItem();
    if (!sel || imageIndex(sel) != 1 || !programmer)
        return;
    QTreeWidgetItem* program = sel->parent();
    if (program->childCount() >= segmentLimit) {
        warn(this, 264);
        return;
    }
    // Read before the selection moves, since showing another node overwrites the fields.
    const SegmentParameters block = readNewSegment(this);
    const int slot = treeTProgram->indexOfTopLevelItem(program);
    const QString name = programmer->makeSegmentName(slot);
    QTreeWidgetItem* node = makeSegmentItem(name);
    // The new node takes the place of the selected one: with the selection at index 2, the new
    // node gets 2 and the old one moves to 3. The store inserts before the same node, so both keep
    // one order.
    program->insertChild(program->indexOfChild(sel), node);
    programmer->insertSegmentBefore(sel, node, name, slot);
    programmer->setSegmentParameters(node, block);
    treeTProgram->setCurrentItem(node);
    valuesModified = false;
    showSegment(node);
}

void TmdiSubWindow::actSegDeleteExecute()
{
    const HandlerScope busy(this);
    QTreeWidgetItem* sel = treeTProgram->currentItem();
    if (!sel || imageIndex(sel) != 1 || !programmer)
        return;
    QTreeWidgetItem* program = sel->parent();
    const int at = program->indexOfChild(sel);
    // The store finds the segment by its node, so it goes first, while the node still exists.
    // Deleting the item then takes it out of its parent.
    programmer->deleteSegment(sel);
    {
        // The removed node's pending edits go with it; no question about them.
        const QSignalBlocker quiet(treeTProgram);
        delete sel;
    }
    // The next segment moves up into the freed place and is selected. Of three segments, deleting
    // index 0 selects min(0, 1) = 0, deleting index 2 selects min(2, 1) = 1, the new last one.
    // With none left, the program is selected.
    QTreeWidgetItem* sel2 = program->childCount() > 0 ? program->child(std::min(at, program->childCount() - 1)) : program;
    {
        const QSignalBlocker quiet(treeTProgram);
        treeTProgram->setCurrentItem(sel2);
    }
    // Set by hand because the blocked signal kept treeTProgramChange from running; the old value
    // may point to the deleted item. The steps below stand in for the rest of that handler.
    editorNode = sel2;
    valuesModified = false;
    if (imageIndex(sel2) == 1) {
        btnApplyValues->setEnabled(false);
    } else {
        disableSegmentFields();
        for (QAction* a : {actSegAdd, actSegInsert, actProgSave, actProgCreate})
            a->setEnabled(true);
        actSegDelete->setEnabled(false);
    }
    showSegment(sel2);
    showProgramProperties(sel2);
    // Comes after both show calls, since the fields to open depend on the lists just shown.
    if (imageIndex(sel2) == 1)
        enableEditorFields();
    refreshMainWindow(this);
}
