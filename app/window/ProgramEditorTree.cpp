// The program tree's handlers, the apply of the editor panel, and the segment actions (append,
// insert, delete). Tree and store change together; names and values only through the apply.
#include "ProgramEditorPage.h"

#include "ChannelPageHost.h"

#include "ProgramEditorShared.h"
#include "ProgramEditorValues.h"

#include "Classlanguage.h"
#include "Classprogrammer.h"
#include "ProgramValues.h"
#include "ProgramRunControl.h"
#include "ProgramSession.h"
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

// The box has an OK-style text only and no icon; text 265 is its title in each case, so a caller
// chooses just the message.
void warn(ProgramEditorPage& page, int textId)
{
    ChannelPageHost& w = page.window();
    platform::prompter().message(w.widget(), w.language().getText(265), w.language().getText(textId),
                                 platform::MessageIcon::None);
}

// A window that has a host asks through it. Without a host the platform prompter asks instead, and
// only that way needs texts 198, 196 and 197 besides the question.
bool ask(ProgramEditorPage& page, int textId)
{
    ChannelPageHost& w = page.window();
    const QString question = w.language().getText(textId);
    if (ChannelWindowHost* host = w.host())
        return host->askYesNo(question, w.widget());
    return platform::prompter().askYesNo(w.widget(), w.language().getText(198), question, w.language().getText(196),
                                         w.language().getText(197));
}

void refreshMainWindow(const ProgramEditorPage& page)
{
    if (ChannelWindowHost* host = page.window().host())
        host->updateControls();
}

// The new item has no parent yet: the caller must put it under a program node, which then owns it.
// Image 1 is what the handlers here test to take a node for a segment, so an item without it would
// be treated as something else.
QTreeWidgetItem* makeSegmentItem(const QString& name)
{
    auto* item = new QTreeWidgetItem(QStringList{name});
    item->setData(0, imageRole, 1);
    item->setIcon(0, segmentIcon());
    return item;
}

} // namespace editorpanel

using namespace editorpanel;

// False in a window without a run control, so such a window is edited as if no run could ever
// exist.
bool ProgramEditorPage::runOn() const
{
    const ProgramRunControl* run = programs_.run();
    return run && run->runExists();
}

// Null without a run control or a run node. The apply compares it with the selected segment's
// program, and a mouse click takes any non-null value as a reason to show values without opening
// the fields.
TreeNodeRef ProgramEditorPage::runProgramNode() const
{
    const ProgramRunControl* run = programs_.run();
    return run ? run->getRunProgramNode() : nullptr;
}

bool ProgramEditorPage::calendarArmed() const
{
    const ProgramRunControl* run = programs_.run();
    return run && run->isCalendarStartActive();
}

bool ProgramEditorPage::programRunning() const
{
    return programs_.isProgramRunning();
}

bool ProgramEditorPage::mayChangePrograms()
{
    ProgramRunControl* run = programs_.run();
    if (!run)
        return true;
    const ChannelPageHost::HandlerScope busy(w_);
    return run->mayChangePrograms();
}

// Decides whether the selection may leave node, the one that holds the pending edits: true lets it
// go, false keeps it. It asks only when edits are pending, no run exists and the node is still in
// the tree. For a segment the parent is looked up, because only program nodes are top-level items.
bool ProgramEditorPage::treeTProgramChanging(QTreeWidgetItem* node)
{
    if (!node || !valuesModified_ || runOn()
        || treeTProgram_->indexOfTopLevelItem(node->parent() ? node->parent() : node) < 0)
        return true;
    const ChannelPageHost::HandlerScope busy(w_);
    // Cleared before the question, so a second selection change while the box is open passes the
    // test above and does not ask again. After a No it simply stays cleared, which drops the
    // edits.
    valuesModified_ = false;
    if (!ask(*this, 269))
        return true;
    // Yes: the selection stays where the edits belong, and they are applied there.
    selectionReverting_ = true;
    // The flag is up just for this call, so that the selection's own handling can tell this move
    // back from a move by the user.
    treeTProgram_->setCurrentItem(node);
    selectionReverting_ = false;
    btnApplyValues_->setEnabled(true);
    // After a successful apply the fields are filled from the store again and show what was really
    // stored, for example a temperature rounded to hundredths. After a refused one they keep the
    // typed text.
    if (btnApplyValuesClick()) {
        showSegment(node);
        showProgramProperties(node);
        if (imageIndex(node) == 1)
            enableEditorFields();
    }
    // The move is refused even when the apply succeeded; the user selects the other node again,
    // now with nothing pending.
    return false;
}

// Asked before an action that would lose edits of a program. True means the caller may go on,
// because nothing was pending, the edits were stored or they were dropped; false means the apply
// was refused and the caller must stop.
bool ProgramEditorPage::settleProgramEdits(QTreeWidgetItem* programNode)
{
    if (!programNode || !valuesModified_ || runOn())
        return true;
    const ChannelPageHost::HandlerScope busy(w_);
    valuesModified_ = false;
    if (ask(*this, 269)) {
        // The apply is called directly and not through the button, so the button's state is set
        // here by hand; the apply then leaves it off on success and on after a refused value.
        btnApplyValues_->setEnabled(true);
        return btnApplyValuesClick();
    }
    // No: the edits are dropped and the program's stored values shown again.
    showProgramProperties(programNode);
    btnApplyValues_->setEnabled(false);
    // Reset once more after the fields were refilled, so that a change mark set by the filling
    // itself does not count as an edit.
    valuesModified_ = false;
    return true;
}

// Brings the panel in line with the newly selected node. While a run exists the values are only
// shown; with a calendar start armed the node is just remembered and the panel stays as it is;
// otherwise the actions and the fields that suit the node are opened.
void ProgramEditorPage::treeTProgramChange(QTreeWidgetItem* node)
{
    if (!node)
        return;
    editorNode_ = node;
    if (runOn()) {
        showSegment(node);
        showProgramProperties(node);
        return;
    }
    if (calendarArmed())
        return;
    btnApplyValues_->setEnabled(false);
    for (QAction* a : {actProgCreate_, actProgSave_, actProgDelete_, actSegAdd_, actSegInsert_, actSegDelete_})
        a->setEnabled(true);
    if (imageIndex(node) == 1) {
        // Shown first: which fields open depends on the shown function, pump mode and flags.
        showSegment(node);
        showProgramProperties(node);
        enableEditorFields();
    } else {
        actSegDelete_->setEnabled(false);
        disableSegmentFields();
        // A program node shows the program's values; its own fields become editable.
        for (QWidget* w : std::initializer_list<QWidget*>{edProgramName_, edIterations_, cmbEndofProgram_, cmbStirrer_,
                                                          cmbPoko_})
            w->setEnabled(true);
        showProgramProperties(node);
    }
    // Last, because filling the fields and opening them must not leave the panel marked as edited.
    valuesModified_ = false;
}

// Handles a click on the node that is already selected, which brings no selection change, and so
// sets fields and actions much as treeTProgramChange does. A right click shows the node and opens
// the menu.
void ProgramEditorPage::treeTProgramMouseDown(QTreeWidgetItem* node, Qt::MouseButton button)
{
    // A refused move leaves the selection on the node with the pending edits.
    if (!node || treeTProgram_->currentItem() != node) {
        refreshMainWindow(*this);
        return;
    }
    editorNode_ = node;
    const bool segment = imageIndex(node) == 1;
    if (button == Qt::LeftButton) {
        // With a run node or an armed calendar start the click shows the stored values and leaves
        // every action and field as it was.
        if (runProgramNode() || calendarArmed()) {
            showProgramProperties(node);
            showSegment(node);
        } else {
            btnApplyValues_->setEnabled(false);
            for (QAction* a : {actSegAdd_, actSegInsert_, actProgSave_, actProgDelete_, actProgCreate_})
                a->setEnabled(true);
            actSegDelete_->setEnabled(segment);
            if (segment) {
                valuesModified_ = false;
                showSegment(node);
                showProgramProperties(node);
                enableEditorFields();
            } else {
                disableSegmentFields();
                showProgramProperties(node);
                valuesModified_ = false;
            }
        }
    } else if (button == Qt::RightButton) {
        if (!runOn() && !calendarArmed())
            btnApplyValues_->setEnabled(false);
        if (!segment)
            disableSegmentFields();
        showSegment(node);
        if (w_.isEditor() && !segment)
            actSegDelete_->setEnabled(false);
        showProgramProperties(node);
        // popup returns at once, so the main window is refreshed below while the menu is still
        // open. The actions must therefore be set before this line.
        puProgrammer_->popup(QCursor::pos());
    }
    refreshMainWindow(*this);
}

// Returns true only when the values were stored. A program node stores its name and settings; a
// segment node stores its own name and block as well as the program's name and settings. There are
// two ways to fail: refuse keeps the edits pending for correction, while done followed by false
// gives them up because this node cannot take them.
bool ProgramEditorPage::btnApplyValuesClick()
{
    const ChannelPageHost::HandlerScope busy(w_);
    QTreeWidgetItem* node = treeTProgram_->currentItem();
    if (!node || !programs_.store())
        return false;
    auto done = [this] {
        btnApplyValues_->setEnabled(false);
        valuesModified_ = false;
    };
    // On any error nothing is stored: the fields keep what was typed and the edits stay pending.
    auto refuse = [this](int textId) {
        warn(*this, textId);
        btnApplyValues_->setEnabled(true);
        valuesModified_ = true;
        return false;
    };
    const int image = imageIndex(node);
    if (image != 0 && image != 1) {
        warn(*this, 287);
        done();
        return false;
    }
    QTreeWidgetItem* programNode = image == 0 ? node : node->parent();
    // The position of the program node in the tree is its slot in the store. This holds only as
    // long as both lists are changed together and in the same order.
    const int slot = treeTProgram_->indexOfTopLevelItem(programNode);
    if (image == 0) {
        // A typo in the cycles must not turn the program into an endless one.
        const std::optional<int> cycles = programs::parseCycles(edIterations_->text());
        if (!cycles)
            return refuse(124);
        // Tree text and store name are changed as a pair, and only on a real difference, so an
        // apply of settings alone causes no rename.
        if (edProgramName_->text() != programNode->text(0)) {
            programNode->setText(0, edProgramName_->text());
            programs_.store()->renameProgram(slot, edProgramName_->text());
        }
        programs_.store()->setProgramSettings(slot, *cycles, cmbEndofProgram_->currentIndex() != 0,
                                       cmbStirrer_->currentIndex() != 0, cmbPoko_->currentIndex() != 0);
        done();
        return true;
    }
    // A run points into this program, so a segment of it is not changed under the run. The edits
    // are given up here rather than kept pending.
    if (static_cast<TreeNodeRef>(programNode) == runProgramNode()) {
        warn(*this, 286);
        done();
        return false;
    }
    // All fields are read and checked before the first write below, so a refusal leaves tree and
    // store as they were. The cycles are bounded here to 0 to 100, unlike on a program node, where
    // parseCycles decides.
    const ApplyReading reading = readForApply(segmentFields());
    if (reading.textId != 0)
        return refuse(reading.textId);
    if (edProgramName_->text() != programNode->text(0)) {
        programNode->setText(0, edProgramName_->text());
        programs_.store()->renameProgram(slot, edProgramName_->text());
    }
    node->setText(0, edCurrentSegment_->text());
    programs_.store()->renameSegment(node, edCurrentSegment_->text());
    programs_.store()->setSegmentParameters(node, reading.block);
    programs_.store()->setProgramSettings(slot, reading.cycles, cmbEndofProgram_->currentIndex() != 0,
                                   cmbStirrer_->currentIndex() != 0, cmbPoko_->currentIndex() != 0);
    done();
    return true;
}

// Copies the widgets into plain values, so that the apply and the new-segment reading start from
// the same texts and need no widgets. The word for "unchanged" travels along because those
// functions have no access to the language.
editorpanel::SegmentFields ProgramEditorPage::segmentFields() const
{
    SegmentFields f;
    f.duration = edDuration_->text();
    f.temperature = edTemperature_->text();
    f.analogue = edStirrer_->text();
    f.cycles = edIterations_->text();
    f.timeConstant = edConstant_->text();
    f.pumpSetpoint = edPumpSetpoint_->text();
    f.contact = cmbPoko2_->currentIndex();
    f.control = cmbTemperatureControl_->currentIndex();
    f.execution = cmbExecution_->currentIndex();
    f.function = cmbFunction_->currentIndex();
    f.pumpMode = cmbPumpControl_->currentIndex();
    f.unchangedWord = text(367);
    return f;
}

// --- segment actions ---

namespace {

// Warns about a bad field but still returns a complete block, so the segment is created anyway.
// With "abc" as duration the user sees text 124 and gets a segment of 180 seconds.
SegmentParameters readNewSegment(ProgramEditorPage& page)
{
    const NewSegmentReading reading = readForNewSegment(page.segmentFields());
    if (reading.textId != 0)
        warn(page, reading.textId);
    return reading.block;
}

} // namespace

// Adds a segment at the end of the selected program, or of the program the selected segment
// belongs to. The panel's current texts are the source of the new segment's values.
void ProgramEditorPage::actSegAddExecute()
{
    const ChannelPageHost::HandlerScope busy(w_);
    QTreeWidgetItem* sel = treeTProgram_->currentItem();
    if (!sel || !programs_.store())
        return;
    QTreeWidgetItem* program = imageIndex(sel) == 0 ? sel : sel->parent();
    const int slot = treeTProgram_->indexOfTopLevelItem(program);
    if (program->childCount() >= segmentLimit) {
        warn(*this, 264);
        return;
    }
    const QString name = programs_.store()->makeSegmentName(slot);
    QTreeWidgetItem* node = makeSegmentItem(name);
    program->addChild(node);
    const SegmentParameters block = readNewSegment(*this);
    // The store must know the node before it can take the block for it, and both must be done
    // before the node is selected and shown below.
    programs_.store()->addSegment(node, name, slot);
    programs_.store()->setSegmentParameters(node, block);
    program->setExpanded(true);
    treeTProgram_->setCurrentItem(node);
    valuesModified_ = false;
    showSegment(node);
    btnApplyValues_->setEnabled(false);
    enableEditorFields();
}

// Needs a selected segment, since the new one goes directly before it; a program node alone gives
// no position.
void ProgramEditorPage::actSegInsertExecute()
{
    const ChannelPageHost::HandlerScope busy(w_);
    QTreeWidgetItem* sel = treeTProgram_->currentItem();
    if (!sel || imageIndex(sel) != 1 || !programs_.store())
        return;
    QTreeWidgetItem* program = sel->parent();
    if (program->childCount() >= segmentLimit) {
        warn(*this, 264);
        return;
    }
    const SegmentParameters block = readNewSegment(*this);
    const int slot = treeTProgram_->indexOfTopLevelItem(program);
    const QString name = programs_.store()->makeSegmentName(slot);
    QTreeWidgetItem* node = makeSegmentItem(name);
    // The new node takes the position of the selected one, which moves down by one: with the
    // selection at 2, the new segment is at 2 and the old one at 3. The store is then told the
    // same order through insertSegmentBefore.
    program->insertChild(program->indexOfChild(sel), node);
    programs_.store()->insertSegmentBefore(sel, node, name, slot);
    programs_.store()->setSegmentParameters(node, block);
    treeTProgram_->setCurrentItem(node);
    valuesModified_ = false;
    showSegment(node);
}

void ProgramEditorPage::actSegDeleteExecute()
{
    const ChannelPageHost::HandlerScope busy(w_);
    QTreeWidgetItem* sel = treeTProgram_->currentItem();
    if (!sel || imageIndex(sel) != 1 || !programs_.store())
        return;
    QTreeWidgetItem* program = sel->parent();
    const int at = program->indexOfChild(sel);
    // The store goes first because it finds the segment by its node, which must still exist.
    // Deleting the item afterwards also takes it out of its program.
    programs_.store()->deleteSegment(sel);
    {
        // The removed node's pending edits go with it; no question about them.
        const QSignalBlocker quiet(treeTProgram_);
        delete sel;
    }
    // Selects what moved up into the gap, else the new last segment, else the program. Of three
    // segments, deleting the one at 2 leaves two, and min(2, 1) selects the one at 1.
    QTreeWidgetItem* sel2 =
        program->childCount() > 0 ? program->child(std::min(at, program->childCount() - 1)) : program;
    {
        const QSignalBlocker quiet(treeTProgram_);
        treeTProgram_->setCurrentItem(sel2);
    }
    // The signals were blocked during the selection, so the normal selection handling did not run.
    // The remembered node, the edit mark, the actions and the fields are therefore set here by
    // hand.
    editorNode_ = sel2;
    valuesModified_ = false;
    if (imageIndex(sel2) == 1) {
        btnApplyValues_->setEnabled(false);
    } else {
        disableSegmentFields();
        for (QAction* a : {actSegAdd_, actSegInsert_, actProgSave_, actProgCreate_})
            a->setEnabled(true);
        actSegDelete_->setEnabled(false);
    }
    showSegment(sel2);
    showProgramProperties(sel2);
    if (imageIndex(sel2) == 1)
        enableEditorFields();
    refreshMainWindow(*this);
}
