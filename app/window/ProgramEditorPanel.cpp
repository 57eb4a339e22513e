// The program editor panel: what its fields show for a program or a segment, which of them are
// enabled, and the change handlers that mark pending edits.
#include "ProgramEditorPage.h"

#include "ChannelPageHost.h"
#include "ProgramEditorShared.h"
#include "ProgramEditorValues.h"

#include "Classprogrammer.h"
#include "ProgramFile.h"
#include "ProgramSession.h"

#include "FormatSettings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

// Moves program and segment values from the store into the panel's fields and sets which fields
// can be edited. Showing and enabling are separate steps: the show methods fill the fields first,
// then enableEditorFields reads the combo boxes to decide on the fields that depend on them. Edits
// typed in the panel are only flagged as pending here, while the two select handlers for the
// stirrer and contact outputs write to the store at once. A program's slot is found from the
// position of its root in the tree.
ProgramSettings ProgramEditorPage::appliedProgramSettings(int slot) const
{
    ProgramSettings s;
    // Without a store the caller gets a default-constructed ProgramSettings, not an error.
    if (!programs_.store())
        return s;
    s.cycles = programs_.store()->getCycles(slot);
    s.endActionContinue = programs_.store()->getEndAction(slot);
    s.analogueOutUsed = programs_.store()->isAnalogueOutUsed(slot);
    s.contactUsed = programs_.store()->isContactUsed(slot);
    return s;
}

// Expects a segment node and does not test it for null. It fills the segment's fields only; the
// program's own fields come from showProgramProperties.
void ProgramEditorPage::showSegment(QTreeWidgetItem* node)
{
    if (!programs_.store())
        return;
    const TreeNodeRef ref = node;
    const SegmentParameters p = programs_.store()->getSegmentParameters(ref);
    // Setting the index of these two boxes would otherwise emit their change signals, and a
    // handler such as cmbFunctionChange would mark edits as pending although the user typed
    // nothing.
    const QSignalBlocker q1(cmbFunction_), q2(cmbPumpControl_);
    edCurrentSegment_->setText(programs_.store()->getSegmentName(ref));
    edDuration_->setText(editorpanel::durationText(p.duration));
    edTemperature_->setText(platform::floatToStr(p.endTemperature));
    // A stored -1 stands for no output value and shows text 367, the same text cmbStirrerSelect
    // puts there after clearing; a stored 40 shows as "40".
    edStirrer_->setText(p.analogueOut == -1 ? text(367) : QString::number(p.analogueOut));
    cmbPoko2_->setCurrentIndex(p.contact);
    cmbTemperatureControl_->setCurrentIndex(p.processControl ? 1 : 0);
    cmbExecution_->setCurrentIndex(p.type);
    cmbFunction_->setCurrentIndex(p.setpointChange);
    edConstant_->setText(QString::number(p.timeConstant));
    cmbPumpControl_->setCurrentIndex(p.pumpMode);
    // A segment without a pump setpoint is formatted as if it held 0.
    edPumpSetpoint_->setText(editorpanel::pumpSetpointText(p.pumpMode, p.pumpSetpoint.value_or(0)));
    pnlPumpSetpointUnit_->setText(editorpanel::pumpUnit(p.pumpMode));
}

void ProgramEditorPage::showProgramProperties(QTreeWidgetItem* node)
{
    if (!programs_.store() || !node)
        return;
    // A segment leads to its parent, so a program and its segments show the same properties. With
    // a segment under the third root selected, the index is 2 and slot 2 is read.
    QTreeWidgetItem* programNode = node->parent() ? node->parent() : node;
    const int slot = treeTProgram_->indexOfTopLevelItem(programNode);
    // Programs of version 2.0 have both pump panels hidden; any other version string shows them.
    const bool withPump = programs_.store()->getProgramVersion(slot) != QLatin1String("2.0");
    pnlPumpControl_->setVisible(withPump);
    pnlPumpSetpoint_->setVisible(withPump);
    edProgramName_->setText(programs_.store()->getProgramName(slot));
    edIterations_->setText(QString::number(programs_.store()->getCycles(slot)));
    cmbEndofProgram_->setCurrentIndex(programs_.store()->getEndAction(slot) ? 1 : 0);
    cmbStirrer_->setCurrentIndex(programs_.store()->isAnalogueOutUsed(slot) ? 1 : 0);
    cmbPoko_->setCurrentIndex(programs_.store()->isContactUsed(slot) ? 1 : 0);
}

void ProgramEditorPage::disableSegmentFields()
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{edCurrentSegment_, edDuration_, edTemperature_, edStirrer_, cmbPoko2_,
                                         cmbTemperatureControl_, cmbExecution_, cmbFunction_, edConstant_,
                                         cmbPumpControl_, edPumpSetpoint_})
        w->setEnabled(false);
    // Only the segment name is emptied; the other fields are greyed but keep their last values.
    edCurrentSegment_->clear();
}

// Call it after the fields are filled, since the combo boxes' current choices decide part of the
// result. The Apply button is left alone, as it follows pending edits.
void ProgramEditorPage::enableEditorFields()
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{edCurrentSegment_, edDuration_, edTemperature_, edProgramName_,
                                         edIterations_, edConstant_, cmbEndofProgram_, cmbTemperatureControl_,
                                         cmbExecution_, cmbFunction_, cmbStirrer_, cmbPoko_})
        w->setEnabled(true);
    // This only ever enables: with the output unused, the value field keeps the state it had
    // before.
    if (cmbStirrer_->currentIndex() == 1)
        edStirrer_->setEnabled(true);
    if (cmbPoko_->currentIndex() == 1)
        cmbPoko2_->setEnabled(true);
    edConstant_->setEnabled(cmbFunction_->currentIndex() == 1);
    cmbPumpControl_->setEnabled(true);
    edPumpSetpoint_->setEnabled(cmbPumpControl_->currentIndex() != 0);
}

void ProgramEditorPage::disableEditorFields()
{
    for (QWidget* w : std::initializer_list<QWidget*>{edProgramName_, edIterations_, cmbEndofProgram_, cmbStirrer_,
                                                      cmbPoko_, btnApplyValues_})
        w->setEnabled(false);
    disableSegmentFields();
}

// The flag set here makes saveSelectedProgram settle the edits before it writes a file; loading or
// deleting a program resets it.
void ProgramEditorPage::programmerChanged()
{
    btnApplyValues_->setEnabled(true);
    valuesModified_ = true;
}

void ProgramEditorPage::cmbFunctionChange()
{
    edConstant_->setEnabled(cmbFunction_->currentIndex() != 0);
    programmerChanged();
}

void ProgramEditorPage::cmbPumpControlChange()
{
    const int mode = cmbPumpControl_->currentIndex();
    edPumpSetpoint_->setEnabled(mode > 0);
    pnlPumpSetpointUnit_->setText(editorpanel::pumpUnit(mode));
    // Index 0, or -1 for no choice, leaves no setpoint to enter, so the old number is removed
    // along with the access to it.
    if (mode <= 0)
        edPumpSetpoint_->clear();
}

namespace {

// The program of the tree's selected node, or -1.
int selectedProgramSlot(const QTreeWidget* tree)
{
    QTreeWidgetItem* node = tree->currentItem();
    if (!node)
        return -1;
    return tree->indexOfTopLevelItem(node->parent() ? node->parent() : node);
}

} // namespace

// Switching on needs no question. Switching off clears the program's stored output values, so the
// user is asked first.
void ProgramEditorPage::cmbStirrerSelect()
{
    const ChannelPageHost::HandlerScope busy(w_);
    const int slot = selectedProgramSlot(treeTProgram_);
    if (cmbStirrer_->currentIndex() == 1) {
        // During a running program the store's flag is still set, but the value field is not
        // opened for editing.
        if (!programRunning())
            edStirrer_->setEnabled(true);
        if (programs_.store())
            programs_.store()->setAnalogueOutUsed(slot);
        return;
    }
    if (!editorpanel::ask(*this, 366)) {
        // On a No the store is untouched, so the box goes back to "used" to match it.
        cmbStirrer_->setCurrentIndex(1);
        return;
    }
    if (programs_.store())
        programs_.store()->clearAnalogueOuts(slot);
    cmbStirrer_->setCurrentIndex(0);
    edStirrer_->setText(text(367));
    edStirrer_->setEnabled(false);
}

void ProgramEditorPage::cmbPokoSelect()
{
    const ChannelPageHost::HandlerScope busy(w_);
    const int slot = selectedProgramSlot(treeTProgram_);
    if (cmbPoko_->currentIndex() == 1) {
        if (!programRunning())
            cmbPoko2_->setEnabled(true);
        if (programs_.store())
            programs_.store()->setContactUsed(slot);
        return;
    }
    if (!editorpanel::ask(*this, 365)) {
        cmbPoko_->setCurrentIndex(1);
        return;
    }
    if (programs_.store())
        programs_.store()->clearContacts(slot);
    cmbPoko_->setCurrentIndex(0);
    // Index 2 is what the segment's contact box shows once the contacts are cleared.
    cmbPoko2_->setCurrentIndex(2);
    cmbPoko2_->setEnabled(false);
}

void ProgramEditorPage::tabSegmoraShow()
{
    if (!programs_.store() || !programRunning())
        return;
    // The running segment is found by comparing node references, not names, so segments with equal
    // names cannot be confused. If none matches, the selection stays where it is.
    const TreeNodeRef current = programs_.store()->getCurrentSegmentNode();
    for (int i = 0; i < treeTProgram_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* program = treeTProgram_->topLevelItem(i);
        for (int k = 0; k < program->childCount(); ++k)
            if (static_cast<TreeNodeRef>(program->child(k)) == current) {
                treeTProgram_->setCurrentItem(program->child(k));
                return;
            }
    }
}
