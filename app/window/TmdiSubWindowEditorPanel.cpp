// The program editor panel: its fields and lists, their texts, what they show for a program or a
// segment, which of them are enabled, and the change handlers that mark pending edits.
#include "TmdiSubWindow.h"

#include "TmdiSubWindowEditorShared.h"
#include "TmdiSubWindowEditorValues.h"

#include "Classprogrammer.h"
#include "ProgramFile.h"
#include "ProgramProfileView.h"
#include "ProgramRunControl.h"

#include "FormatSettings.h"

#include <QAction>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QComboBox* list(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QLineEdit* field(QWidget* parent, const char* name, const QString& initial)
{
    auto* edit = new QLineEdit(initial, parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// The object name is the key by which bindEditorTexts finds the label and gives it its text. A
// name missing from its table leaves the label empty.
QLabel* label(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Press on a tree item: the tree's press signal does not say which button it was.
class TreePressWatch : public QObject {
public:
    TreePressWatch(QObject* parent, Qt::MouseButton* button) : QObject(parent), button_(button) {}
    // The filter sees the press before the tree does, so the button is noted by the time
    // itemPressed is sent. The base class's result lets the event go on to the tree.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            *button_ = static_cast<QMouseEvent*>(event)->button();
        return QObject::eventFilter(watched, event);
    }

private:
    // Not owned. It points to the window's treePressButton, which must live as long as presses can
    // arrive.
    Qt::MouseButton* button_;
};

} // namespace

// Builds the panel, the context menu and the profile view. The program and segment actions, and
// graProgrammerGraph, must exist before this call, as menu and view are built on them. Signals are
// connected separately in wireEditorPanel.
void TmdiSubWindow::createEditorPanel(QWidget* parent)
{
    grpProgrammeditor = new QGroupBox(parent);
    grpProgrammeditor->setObjectName(QStringLiteral("grpProgrammeditor"));
    auto* column = new QVBoxLayout(grpProgrammeditor);

    auto* grpProgram = new QGroupBox(grpProgrammeditor);
    grpProgram->setObjectName(QStringLiteral("grpProgram"));
    auto* program = new QFormLayout(grpProgram);
    edProgramName = field(grpProgram, "edProgramName", QString());
    edProgramName->setMaxLength(22);
    edIterations = field(grpProgram, "edIterations", QStringLiteral("1"));
    // The limit counts characters; whether they make a valid number of cycles is decided by the
    // apply.
    edIterations->setMaxLength(5);
    cmbEndofProgram = list(grpProgram, "cmbEndofProgram");
    program->addRow(label(grpProgram, "txtProgramName"), edProgramName);
    program->addRow(label(grpProgram, "txtRepeat"), edIterations);
    program->addRow(label(grpProgram, "txtEndofProgram"), cmbEndofProgram);
    column->addWidget(grpProgram);

    auto* grpDevice = new QGroupBox(grpProgrammeditor);
    grpDevice->setObjectName(QStringLiteral("grpDevice"));
    auto* device = new QFormLayout(grpDevice);
    cmbStirrer = list(grpDevice, "cmbStirrer");
    cmbPoko = list(grpDevice, "cmbPoko");
    device->addRow(label(grpDevice, "txtStirrer1"), cmbStirrer);
    device->addRow(label(grpDevice, "txtPoko3"), cmbPoko);
    column->addWidget(grpDevice);

    auto* grpSegment = new QGroupBox(grpProgrammeditor);
    grpSegment->setObjectName(QStringLiteral("grpSegment"));
    auto* segment = new QFormLayout(grpSegment);
    edCurrentSegment = field(grpSegment, "edCurrentSegment", QString());
    edCurrentSegment->setMaxLength(256);
    // Hours beyond two digits stay readable: a stored 150 h segment shows as "150:00".
    edDuration = field(grpSegment, "edDuration", QStringLiteral("00:03"));
    // Checks the form while typing, not the value: "150:00" and "90" pass, "12:345" does not, as
    // at most two digits may follow the colon. Text set by code is not held back by a validator.
    edDuration->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}:?\\d{0,2}")),
                                                             edDuration));
    edTemperature = field(grpSegment, "edTemperature", QStringLiteral("20"));
    edStirrer = field(grpSegment, "edStirrer", QString());
    cmbPoko2 = list(grpSegment, "cmbPoko2");
    cmbTemperatureControl = list(grpSegment, "cmbTemperatureControl");
    cmbExecution = list(grpSegment, "cmbExecution");
    cmbFunction = list(grpSegment, "cmbFunction");
    edConstant = field(grpSegment, "edConstant", QStringLiteral("1"));
    segment->addRow(label(grpSegment, "txtSegmentLabel"), edCurrentSegment);
    segment->addRow(label(grpSegment, "txtInterval"), edDuration);
    segment->addRow(label(grpSegment, "txtEndTemperature"), edTemperature);
    segment->addRow(label(grpSegment, "txtStirrer2"), edStirrer);
    segment->addRow(label(grpSegment, "txtPoko2"), cmbPoko2);
    segment->addRow(label(grpSegment, "txtTemperatureControl"), cmbTemperatureControl);
    segment->addRow(label(grpSegment, "txtSegmentExecution"), cmbExecution);
    segment->addRow(label(grpSegment, "txtFunction"), cmbFunction);
    segment->addRow(label(grpSegment, "txtConstant"), edConstant);

    // Caption and field share one widget, here and for the setpoint, so showProgramProperties can
    // hide or show the whole row with a single call.
    pnlPumpControl = new QWidget(grpSegment);
    pnlPumpControl->setObjectName(QStringLiteral("pnlPumpControl"));
    auto* pumpRow = new QHBoxLayout(pnlPumpControl);
    pumpRow->setContentsMargins(0, 0, 0, 0);
    cmbPumpControl = list(pnlPumpControl, "cmbPumpControl");
    pumpRow->addWidget(label(pnlPumpControl, "txtPumpControl"));
    pumpRow->addWidget(cmbPumpControl, 1);
    segment->addRow(pnlPumpControl);
    pnlPumpSetpoint = new QWidget(grpSegment);
    pnlPumpSetpoint->setObjectName(QStringLiteral("pnlPumpSetpoint"));
    auto* setpointRow = new QHBoxLayout(pnlPumpSetpoint);
    setpointRow->setContentsMargins(0, 0, 0, 0);
    edPumpSetpoint = field(pnlPumpSetpoint, "edPumpSetpoint", QString());
    pnlPumpSetpointUnit = label(pnlPumpSetpoint, "pnlPumpSetpointUnit");
    pnlPumpSetpointUnit->setMinimumWidth(40);
    setpointRow->addWidget(label(pnlPumpSetpoint, "txtPumpSetpoint"));
    setpointRow->addWidget(edPumpSetpoint, 1);
    setpointRow->addWidget(pnlPumpSetpointUnit);
    segment->addRow(pnlPumpSetpoint);
    column->addWidget(grpSegment);

    btnApplyValues = new QPushButton(grpProgrammeditor);
    btnApplyValues->setObjectName(QStringLiteral("btnApplyValues"));
    btnApplyValues->setText(QStringLiteral("OK"));
    column->addWidget(btnApplyValues, 0, Qt::AlignRight);
    column->addStretch(1);

    // The panel goes in as the second entry of the parent's row. With another kind of layout it
    // stays a plain child, without a place given by the layout.
    if (auto* row = qobject_cast<QHBoxLayout*>(parent->layout()))
        row->insertWidget(1, grpProgrammeditor, 2);

    puProgrammer = new QMenu(this);
    puProgrammer->setObjectName(QStringLiteral("puProgrammer"));
    // These are the very actions the handlers enable and disable, so the menu entries follow them
    // and need no state of their own.
    puProgrammer->addActions({actProgDelete, actProgLoad, actProgSave, actProgCreate, actProgStartStop});
    puProgrammer->addSeparator();
    puProgrammer->addActions({actSegInsert, actSegAdd, actSegDelete, actSegCancel, actSegPause});

    // The profile fills the graph placeholder.
    auto* graphFill = new QVBoxLayout(graProgrammerGraph);
    graphFill->setContentsMargins(0, 0, 0, 0);
    // The view belongs to the placeholder, so hiding graProgrammerGraph for an empty tree hides
    // the profile too.
    programProfileView = new ProgramProfileView(graProgrammerGraph);
    programProfileView->setObjectName(QStringLiteral("programProfileView"));
    graphFill->addWidget(programProfileView);

    // The lists get their items with the texts; the new window shows its panel disabled.
    bindEditorTexts();
    disableEditorFields();
    // The form's save seam, which the editor window's close uses, is the real save.
    actProgSaveExecute = [this] { saveSelectedProgram(); };
}

// Ties captions and list entries to text ids, so a language switch can set them again. It must run
// after all fields of the panel are made, because the lookup goes by object name and the lists are
// used directly.
void TmdiSubWindow::bindEditorTexts()
{
    using platform::TextBindings;
    // Each row gives object name, property and text id. Group boxes show their caption as "title",
    // labels as "text".
    static const struct {
        const char* name;
        const char* property;
        int id;
    } captions[] = {
        {"grpProgram", "title", 211},      {"grpDevice", "title", 441},
        {"grpSegment", "title", 212},        {"txtProgramName", "text", 535},   {"txtRepeat", "text", 214},
        {"txtEndofProgram", "text", 215},    {"txtSegmentLabel", "text", 213},  {"txtInterval", "text", 221},
        {"txtEndTemperature", "text", 222},  {"txtStirrer1", "text", 368},      {"txtStirrer2", "text", 369},
        {"txtPoko3", "text", 364},           {"txtPoko2", "text", 224},         {"txtTemperatureControl", "text", 225},
        {"txtSegmentExecution", "text", 226}, {"txtFunction", "text", 436},     {"txtConstant", "text", 437},
        {"txtPumpControl", "text", 522},     {"txtPumpSetpoint", "text", 523},
    };
    // The panel is not yet inside the window while the form is made: look it up in the panel.
    texts_.bind(grpProgrammeditor, "title", 210);
    for (const auto& c : captions)
        if (QObject* target = grpProgrammeditor->findChild<QObject*>(QLatin1String(c.name)))
            texts_.bind(target, c.property, c.id);

    // Lists keep the user's entry across a language switch; "unchanged" in the analogue field
    // follows the language, any other text stays as typed.
    texts_.bindCustom(grpProgrammeditor, [this](const TextBindings::Lookup& t) {
        // The order of the entries carries their meaning, here and below, because the code stores
        // and compares indices. An entry moved or put in between would change what existing
        // programs show.
        retranslateItems(cmbEndofProgram, {t(229), t(230)}, 0);
        // Index 1 is the entry that cmbStirrerSelect takes as "output used"; index 0 leads to its
        // question.
        retranslateItems(cmbStirrer, {t(231), t(232)}, 0);
        retranslateItems(cmbPoko, {t(231), t(233)}, 0);
        // The third entry, index 2, is the same word the analogue field uses; cmbPokoSelect goes
        // back to it when the contact is no longer used.
        retranslateItems(cmbPoko2, {t(234), t(235), t(367)}, 2);
        retranslateItems(cmbTemperatureControl, {t(236), t(237)}, 0);
        retranslateItems(cmbExecution, {t(238), t(239), t(438)}, 0);
        retranslateItems(cmbFunction, {t(434), t(435)}, 0);
        // Index 0 is the entry without a setpoint: it closes edPumpSetpoint, the other four open
        // it.
        retranslateItems(cmbPumpControl, {t(524), t(525), t(526), t(527), t(528)}, 0);
        // The drop-down is as wide as its longest German entry, in either language.
        cmbPumpControl->view()->setMinimumWidth(
            cmbPumpControl->fontMetrics().horizontalAdvance(QStringLiteral("Durchflussregelung (Druckbegrenzung)")) + 10);
        const QString stirrer = edStirrer->text();
        // The field is made empty, so the first pass puts the word in. Later passes replace it
        // only if it still holds that word; a typed 40 stays 40.
        if (stirrer.isEmpty() || editorpanel::isUnchangedWord(stirrer)) {
            const QSignalBlocker quiet(edStirrer);
            edStirrer->setText(t(367));
        }
    });
}

// Connects the panel to its handlers. The choice of signal matters: most fields report user input
// only, so that showing a node does not count as an edit.
void TmdiSubWindow::wireEditorPanel()
{
    // textEdited is not sent for setText(), so showSegment and showProgramProperties can fill
    // these fields without marking a pending edit.
    for (QLineEdit* edit : {edProgramName, edIterations, edCurrentSegment, edDuration, edTemperature, edStirrer,
                            edConstant, edPumpSetpoint})
        connect(edit, &QLineEdit::textEdited, this, [this] { programmerChanged(); });
    for (QComboBox* box : {cmbPoko2, cmbTemperatureControl, cmbExecution, cmbEndofProgram})
        connect(box, &QComboBox::activated, this, [this] { programmerChanged(); });
    // currentIndexChanged also comes when code sets the index, for this list and the pump list.
    // Whoever fills them must block their signals, as showSegment does.
    connect(cmbFunction, &QComboBox::currentIndexChanged, this, [this] { cmbFunctionChange(); });
    connect(cmbPumpControl, &QComboBox::currentIndexChanged, this, [this] { cmbPumpControlChange(); });
    connect(cmbStirrer, &QComboBox::activated, this, [this] { cmbStirrerSelect(); });
    connect(cmbPoko, &QComboBox::activated, this, [this] { cmbPokoSelect(); });
    connect(btnApplyValues, &QPushButton::clicked, this, [this] { btnApplyValuesClick(); });

    connect(actProgCreate, &QAction::triggered, this, [this] { actProgCreateExecute(); });
    connect(actProgDelete, &QAction::triggered, this, [this] { actProgDeleteExecute(); });
    connect(actProgLoad, &QAction::triggered, this, [this] { actProgLoadExecute(); });
    // The function object is looked up at each trigger, so one assigned later is used, and an
    // empty one is skipped.
    connect(actProgSave, &QAction::triggered, this, [this] { if (actProgSaveExecute) actProgSaveExecute(); });
    connect(actSegAdd, &QAction::triggered, this, [this] { actSegAddExecute(); });
    connect(actSegInsert, &QAction::triggered, this, [this] { actSegInsertExecute(); });
    connect(actSegDelete, &QAction::triggered, this, [this] { actSegDeleteExecute(); });

    treeTProgram->setSelectionMode(QAbstractItemView::SingleSelection);
    treeTProgram->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Mouse presses reach the viewport and not the tree widget itself, so the filter has to sit
    // there. The tree owns the filter.
    treeTProgram->viewport()->installEventFilter(new TreePressWatch(treeTProgram, &treePressButton));
    connect(treeTProgram, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                // The move back to the node with pending edits is made by treeTProgramChanging
                // itself, which does the showing afterwards.
                if (selectionReverting)
                    return;
                // There is no previous node at the first selection, hence no question. After a
                // refused move the new node must not be shown, because the selection is already
                // back on the old one.
                if (previous && previous != current && !treeTProgramChanging(previous))
                    return;
                treeTProgramChange(current);
            });
    connect(treeTProgram, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item) {
        treeTProgramMouseDown(item, treePressButton);
    });
    // Pages are compared by pointer, so the order of the tabs may change without touching this
    // handler.
    connect(tabDataControl, &QTabWidget::currentChanged, this, [this](int index) {
        QWidget* page = tabDataControl->widget(index);
        if (page == tabProgrammerGraph)
            tabProgrammerGraphShow();
        else if (page == tabExplorer)
            tabSegmoraShow();
    });
}

// Answers from the store and not from the fields, so edits not yet applied do not show up here.
// Without a programmer the settings keep their defaults.
ProgramSettings TmdiSubWindow::appliedProgramSettings(int slot) const
{
    ProgramSettings s;
    if (!programmer)
        return s;
    s.cycles = programmer->getCycles(slot);
    s.endActionContinue = programmer->getEndAction(slot);
    s.analogueOutUsed = programmer->isAnalogueOutUsed(slot);
    s.contactUsed = programmer->isContactUsed(slot);
    return s;
}

// Fills the segment fields from the store. It opens or closes no field: enableEditorFields does
// that afterwards from the indices set here.
void TmdiSubWindow::showSegment(QTreeWidgetItem* node)
{
    if (!programmer)
        return;
    const TreeNodeRef ref = node;
    const SegmentParameters p = programmer->getSegmentParameters(ref);
    // Unblocked, a changed function would mark a pending edit, and pump mode 0 would clear the
    // setpoint through its handler. As that handler stays silent, the unit is set by hand at the
    // end.
    const QSignalBlocker q1(cmbFunction), q2(cmbPumpControl);
    edCurrentSegment->setText(programmer->getSegmentName(ref));
    edDuration->setText(editorpanel::durationText(p.duration));
    edTemperature->setText(platform::floatToStr(p.endTemperature));
    // A stored -1 means the segment leaves the analogue output as it is and shows as the word; a
    // stored 40 shows as "40".
    edStirrer->setText(p.analogueOut == -1 ? text(367) : QString::number(p.analogueOut));
    // The stored number is used directly as the list index, as it is for type, function and pump
    // mode. The lists must therefore keep the order of the stored values.
    cmbPoko2->setCurrentIndex(p.contact);
    cmbTemperatureControl->setCurrentIndex(p.processControl ? 1 : 0);
    cmbExecution->setCurrentIndex(p.type);
    cmbFunction->setCurrentIndex(p.setpointChange);
    edConstant->setText(QString::number(p.timeConstant));
    cmbPumpControl->setCurrentIndex(p.pumpMode);
    // A segment without a stored setpoint passes 0; the text made of it also depends on the pump
    // mode.
    edPumpSetpoint->setText(editorpanel::pumpSetpointText(p.pumpMode, p.pumpSetpoint.value_or(0)));
    pnlPumpSetpointUnit->setText(editorpanel::pumpUnit(p.pumpMode));
}

// Takes a program or one of its segments: a segment leads to its parent, whose place among the
// top-level items is the slot in the store.
void TmdiSubWindow::showProgramProperties(QTreeWidgetItem* node)
{
    if (!programmer || !node)
        return;
    QTreeWidgetItem* programNode = node->parent() ? node->parent() : node;
    const int slot = treeTProgram->indexOfTopLevelItem(programNode);
    // Programs of version 2.0 are shown without the pump rows; for any other version both rows are
    // visible.
    const bool withPump = programmer->getProgramVersion(slot) != QLatin1String("2.0");
    pnlPumpControl->setVisible(withPump);
    pnlPumpSetpoint->setVisible(withPump);
    edProgramName->setText(programmer->getProgramName(slot));
    edIterations->setText(QString::number(programmer->getCycles(slot)));
    cmbEndofProgram->setCurrentIndex(programmer->getEndAction(slot) ? 1 : 0);
    // This list and the next are wired to activated, which setCurrentIndex() does not send.
    // Showing a program therefore never raises the question about clearing its values.
    cmbStirrer->setCurrentIndex(programmer->isAnalogueOutUsed(slot) ? 1 : 0);
    cmbPoko->setCurrentIndex(programmer->isContactUsed(slot) ? 1 : 0);
}

// Only the name is emptied. The other fields keep their content although closed, and
// actSegAddExecute reads it when a segment is added to a selected program.
void TmdiSubWindow::disableSegmentFields()
{
    for (QWidget* w : std::initializer_list<QWidget*>{edCurrentSegment, edDuration, edTemperature, edStirrer, cmbPoko2,
                                                      cmbTemperatureControl, cmbExecution, cmbFunction, edConstant,
                                                      cmbPumpControl, edPumpSetpoint})
        w->setEnabled(false);
    edCurrentSegment->clear();
}

// Opens the panel for a segment. Some fields depend on the lists' current indices, so showSegment
// and showProgramProperties must have run for the node first.
void TmdiSubWindow::enableEditorFields()
{
    for (QWidget* w : std::initializer_list<QWidget*>{edCurrentSegment, edDuration, edTemperature, edProgramName,
                                                      edIterations, edConstant, cmbEndofProgram, cmbTemperatureControl,
                                                      cmbExecution, cmbFunction, cmbStirrer, cmbPoko})
        w->setEnabled(true);
    // The analogue value can be entered once the program uses the output; the contact list follows
    // cmbPoko in the same way.
    if (cmbStirrer->currentIndex() == 1)
        edStirrer->setEnabled(true);
    if (cmbPoko->currentIndex() == 1)
        cmbPoko2->setEnabled(true);
    // The time constant goes with the second function entry only.
    edConstant->setEnabled(cmbFunction->currentIndex() == 1);
    cmbPumpControl->setEnabled(true);
    edPumpSetpoint->setEnabled(cmbPumpControl->currentIndex() != 0);
}

// The state without a usable selection: program fields, apply button and, by the call below, the
// segment fields are closed.
void TmdiSubWindow::disableEditorFields()
{
    for (QWidget* w : std::initializer_list<QWidget*>{edProgramName, edIterations, cmbEndofProgram, cmbStirrer, cmbPoko,
                                                      btnApplyValues})
        w->setEnabled(false);
    disableSegmentFields();
}

// Button and flag go together: the button offers the apply, the flag makes treeTProgramChanging
// ask before the node is left. Nothing reaches the store here.
void TmdiSubWindow::programmerChanged()
{
    btnApplyValues->setEnabled(true);
    valuesModified = true;
}

void TmdiSubWindow::cmbFunctionChange()
{
    edConstant->setEnabled(cmbFunction->currentIndex() != 0);
    programmerChanged();
}

// Keeps setpoint field and unit in step with the chosen mode. An empty list gives index -1 and is
// treated like mode 0: the field is closed and emptied.
void TmdiSubWindow::cmbPumpControlChange()
{
    const int mode = cmbPumpControl->currentIndex();
    edPumpSetpoint->setEnabled(mode > 0);
    pnlPumpSetpointUnit->setText(editorpanel::pumpUnit(mode));
    if (mode <= 0)
        edPumpSetpoint->clear();
}

namespace {

// The program of the tree's selected node, or -1.
int selectedProgramSlot(const QTreeWidget* tree)
{
    // A segment counts for its program. The slot is looked up anew each time because it is the
    // position in the tree, which shifts when a program before it is removed.
    QTreeWidgetItem* node = tree->currentItem();
    if (!node)
        return -1;
    return tree->indexOfTopLevelItem(node->parent() ? node->parent() : node);
}

} // namespace

// Works on the store at once, without waiting for the apply. Switching on needs no question;
// switching off clears the program's analogue values, so the user must agree first.
void TmdiSubWindow::cmbStirrerSelect()
{
    const HandlerScope busy(this);
    const int slot = selectedProgramSlot(treeTProgram);
    if (cmbStirrer->currentIndex() == 1) {
        // With a program running the value field stays as it is, though the choice itself is still
        // stored.
        if (!(runControl && runControl->isProgramRunning()))
            edStirrer->setEnabled(true);
        if (programmer)
            programmer->setAnalogueOutUsed(slot);
        return;
    }
    if (!editorpanel::ask(this, 366)) {
        // After a No the list goes back to "used". The list is wired to activated, which this call
        // does not send, so the handler is not entered again.
        cmbStirrer->setCurrentIndex(1);
        return;
    }
    if (programmer)
        programmer->clearAnalogueOuts(slot);
    cmbStirrer->setCurrentIndex(0);
    // Brings the open segment's field in line with the cleared store; otherwise the next apply
    // would write the old value back.
    edStirrer->setText(text(367));
    edStirrer->setEnabled(false);
}

// The contact's counterpart of cmbStirrerSelect: switching on is stored at once, switching off
// asks and then clears the contacts of the whole program.
void TmdiSubWindow::cmbPokoSelect()
{
    const HandlerScope busy(this);
    const int slot = selectedProgramSlot(treeTProgram);
    if (cmbPoko->currentIndex() == 1) {
        if (!(runControl && runControl->isProgramRunning()))
            cmbPoko2->setEnabled(true);
        if (programmer)
            programmer->setContactUsed(slot);
        return;
    }
    if (!editorpanel::ask(this, 365)) {
        cmbPoko->setCurrentIndex(1);
        return;
    }
    if (programmer)
        programmer->clearContacts(slot);
    cmbPoko->setCurrentIndex(0);
    // Index 2 is the "unchanged" entry, so a later apply does not bring back a contact setting
    // that was just cleared.
    cmbPoko2->setCurrentIndex(2);
    cmbPoko2->setEnabled(false);
}

// Draws the profile when the graph tab comes to the front. A programmer window shows it next to
// its log, the other kind also handles title, axis texts and an empty tree.
void TmdiSubWindow::tabProgrammerGraphShow()
{
    if (!programmer)
        return;
    QTreeWidgetItem* node = treeTProgram->currentItem();
    const int slot = selectedProgramSlot(treeTProgram);
    if (windowKind == WindowKind::programmer) {
        // With a running program the view is left as it is. The test for a node also keeps slot -1
        // away from the store.
        if (node && !(runControl && runControl->isProgramRunning()))
            programProfileView->showProfile(programmer->profileOf(slot, false, false));
        // Puts the log's newest lines in sight.
        memProtocol->moveCursor(QTextCursor::End);
        memProtocol->ensureCursorVisible();
        return;
    }
    // Nothing to draw: the graph parts are hidden, and the view gets an empty profile so that the
    // last program's curve does not come back later.
    if (treeTProgram->topLevelItemCount() == 0) {
        grpProgrammerLegend->hide();
        Splitter2->hide();
        graProgrammerGraph->hide();
        grpProgrammerGraph->setTitle(text(263));
        programProfileView->showProfile(ProgramProfile{});
        return;
    }
    // Programs exist but none is selected, so the view keeps what it showed before.
    if (!node)
        return;
    graProgrammerGraph->show();
    grpProgrammerGraph->setTitle(text(262) + QStringLiteral(": ") + programmer->getProgramName(slot));
    programProfileView->setAxisTitles(text(260), text(259));
    programProfileView->showProfile(programmer->profileOf(slot, false, false));
}

// Brings the tree to the segment the run is at when the explorer tab opens. Without a running
// program the user's selection stays.
void TmdiSubWindow::tabSegmoraShow()
{
    if (!programmer || !(runControl && runControl->isProgramRunning()))
        return;
    // The store names the segment by its node, so the tree is searched for that same pointer and
    // not for a name, which could occur twice. If it is not found, the selection does not move.
    const TreeNodeRef current = programmer->getCurrentSegmentNode();
    for (int i = 0; i < treeTProgram->topLevelItemCount(); ++i) {
        QTreeWidgetItem* program = treeTProgram->topLevelItem(i);
        for (int k = 0; k < program->childCount(); ++k)
            if (static_cast<TreeNodeRef>(program->child(k)) == current) {
                // This goes through currentItemChanged like a user's choice, so treeTProgramChange
                // shows the segment's values.
                treeTProgram->setCurrentItem(program->child(k));
                return;
            }
    }
}
