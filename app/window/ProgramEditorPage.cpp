// The program tab's form: the tree, the action buttons, the editor panel and their texts, the
// wiring of the handlers, the set-up by kind and the store.
#include "ProgramEditorPage.h"

#include "ChannelPageHost.h"
#include "ProgramEditorShared.h"
#include "ProgramEditorValues.h"

#include "ChannelWindowHost.h"
#include "Classlanguage.h"
#include "Classprogrammer.h"
#include "ListTexts.h"
#include "ProgramFile.h"
#include "ProgramSession.h"

#include "FileFilter.h"
#include "TextBindings.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The box starts without entries: bindEditorTexts() fills the lists, so until the texts are bound
// no list has anything to choose.
QComboBox* list(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// The initial text goes in through the constructor, before wireEditorPanel() connects the field,
// so a starting value such as "00:03" does not count as an edit.
QLineEdit* field(QWidget* parent, const char* name, const QString& initial)
{
    auto* edit = new QLineEdit(initial, parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// Makes a label without text. The object name is the key by which bindEditorTexts() finds it: a
// name changed here but not in the captions table leaves the label blank, with no error.
QLabel* label(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// One button per action: each is enabled exactly when its action can act.
QToolButton* actionButton(QWidget* panel, QAction* a, const char* buttonName)
{
    auto* button = new QToolButton(panel);
    button->setObjectName(QLatin1String(buttonName));
    // The default action gives the button its caption and enabled state and is triggered by a
    // click, so the rest of the page sets these on the action alone. Visibility is not part of
    // that, hence the connection below.
    button->setDefaultAction(a);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A hidden action takes its button with it.
    QObject::connect(a, &QAction::changed, button, [a, button] { button->setVisible(a->isVisible()); });
    return button;
}

// Press on a tree item: the tree's press signal does not say which button it was.
class TreePressWatch : public QObject {
public:
    // button is written to but not owned: it has to stay valid as long as events reach the watch.
    TreePressWatch(QObject* parent, Qt::MouseButton* button) : QObject(parent), button_(button) {}
    // An event filter runs before the watched widget handles the event, so the button is stored by
    // the time the tree emits itemPressed for the same press. The base class's answer lets the
    // event through, and the tree still selects as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            *button_ = static_cast<QMouseEvent*>(event)->button();
        return QObject::eventFilter(watched, event);
    }

private:
    Qt::MouseButton* button_;
};

} // namespace

// Both references are kept, so window and programs must outlive the page. The order of the calls
// matters: createEditorPanel() inserts its panel into the layout that createTree() makes, and
// wireEditorPanel() connects widgets and actions of both. Captions come later, with bindTexts().
ProgramEditorPage::ProgramEditorPage(ChannelPageHost& window, ProgramSession& programs, QWidget* parent)
    : QWidget(parent)
    , w_(window)
    , programs_(programs)
{
    createTree();
    createEditorPanel();
    wireEditorPanel();
    // The form's save seam, which the editor window's close uses, is the real save.
    actProgSaveExecute_ = [this] { saveSelectedProgram(); };
}

ProgramEditorPage::~ProgramEditorPage() = default;

// Asks the session each time instead of keeping the pointer. The result can be null while there is
// no store, so callers have to check it.
Programmer* ProgramEditorPage::programmer() const
{
    return programs_.store();
}

// For texts needed once, such as a question put to the user. Texts that stay on screen are bound
// in bindTexts() instead, so that they follow a language switch.
QString ProgramEditorPage::text(int id) const
{
    return w_.language().getText(id);
}

// Lays out the page as one row, tree and button column with a stretch of 1 each. The editor panel
// is put between them later with a stretch of 2, which shares out a spare width of 1200 as about
// 300, 600 and 300 when all three are shown.
void ProgramEditorPage::createTree()
{
    auto* explorer = new QHBoxLayout(this);
    treeTProgram_ = new QTreeWidget(this);
    treeTProgram_->setObjectName(QStringLiteral("treeTProgram"));
    treeTProgram_->header()->hide();
    explorer->addWidget(treeTProgram_, 1);

    Panel1_ = new QWidget(this);
    Panel1_->setObjectName(QStringLiteral("Panel1"));
    panelColumn_ = new QVBoxLayout(Panel1_);
    // Fills the action member passed by reference and appends its button to the column, so the
    // order of the calls below is the order of the buttons from top to bottom.
    auto makeAction = [this](QAction*& a, const char* name, const char* buttonName) {
        // The action belongs to the window's widget while its button belongs to Panel1_: deleting
        // the panel takes the buttons but leaves the actions.
        a = new QAction(w_.widget());
        a->setObjectName(QLatin1String(name));
        QToolButton* button = actionButton(Panel1_, a, buttonName);
        panelColumn_->addWidget(button);
        return button;
    };
    makeAction(actProgCreate_, "actProgCreate", "btnCreateTP");
    makeAction(actProgLoad_, "actProgLoad", "btnLoadTP");
    btnSaveTP_ = makeAction(actProgSave_, "actProgSave", "btnSaveTP");
    makeAction(actProgDelete_, "actProgDelete", "btnDeleteTP");
    makeAction(actSegAdd_, "actSegAdd", "btnAddSegment");
    makeAction(actSegInsert_, "actSegInsert", "btnPasteSegment");
    makeAction(actSegDelete_, "actSegDelete", "btnDeleteSegment");
    txtHint1_ = new QLabel(Panel1_);
    txtHint1_->setObjectName(QStringLiteral("txtHint1"));
    txtHint1_->setWordWrap(true);
    panelColumn_->addWidget(txtHint1_);
    // The stretch takes the spare height, which keeps the buttons and the hint together at the
    // top.
    panelColumn_->addStretch(1);
    explorer->addWidget(Panel1_, 1);

    // The tree's pop-up menu gets its actions with the run's (addRunActions).
    puProgrammer_ = new QMenu(w_.widget());
    puProgrammer_->setObjectName(QStringLiteral("puProgrammer"));
}

// To be called once, after the constructor: it needs the column, the menu and the page's own
// actions, and a second call would add the three buttons again. The three actions stay the
// caller's; the page only shows them.
void ProgramEditorPage::addRunActions(QAction* startStop, QAction* pause, QAction* cancel)
{
    // Their buttons come after the page's own, before the hint.
    int at = panelColumn_->indexOf(txtHint1_);
    for (const auto& [a, buttonName] : {std::pair<QAction*, const char*>{startStop, "btnProgStartStop"},
                                        {pause, "btnSegPause"}, {cancel, "btnSegCancel"}}) {
        // The index moves on with each button to keep their order. With the page's seven buttons
        // at 0 to 6 the hint is at 7, so the new ones go to 7, 8 and 9 and the hint ends up at 10.
        panelColumn_->insertWidget(at++, actionButton(Panel1_, a, buttonName));
    }
    // The menu shares the actions with the buttons, so an action disabled or hidden for one is so
    // for the other. Its order is its own and does not follow the column's.
    puProgrammer_->addActions({actProgDelete_, actProgLoad_, actProgSave_, actProgCreate_, startStop});
    puProgrammer_->addSeparator();
    puProgrammer_->addActions({actSegInsert_, actSegAdd_, actSegDelete_, cancel, pause});
}

void ProgramEditorPage::bindTexts(platform::TextBindings& texts)
{
    bindEditorTexts(texts);
    texts.bind(txtHint1_, "text", 219);
    texts.bind(actProgDelete_, "text", 403);
    texts.bind(actProgCreate_, "text", 406);
    texts.bind(actProgLoad_, "text", 404);
    texts.bind(actProgSave_, "text", 405);
    texts.bind(actSegAdd_, "text", 253);
    texts.bind(actSegInsert_, "text", 251);
    texts.bind(actSegDelete_, "text", 252);
    texts.bindHint(treeTProgram_, 313);
    // The dialogs' titles and file filters are plain values, not properties of a widget, so a
    // custom binding builds each pair anew from the texts it is handed.
    texts.bindCustom(this, [this](const platform::TextBindings::Lookup& t) {
        dlgOpenDialog2_ = {t(348), platform::qtFileFilter(t(359))};
        dlgSaveDialog2_ = {t(246), platform::qtFileFilter(t(433))};
    });
}

// Empties the tree and gives the actions their starting state for the kind of window. Hiding is
// one-way here: an action hidden by one call is not shown again by a later call for the other
// kind.
void ProgramEditorPage::setupForKind(bool editor)
{
    treeTProgram_->clear();
    struct Row {
        QAction* action;
        bool programmerEnabled, programmerHidden, editorEnabled, editorHidden;
    };
    // Each row reads enabled, hidden for the programmer, then enabled, hidden for the editor.
    // actProgCreate_ with false, true, true, false is thus disabled and hidden in the programmer,
    // but enabled and visible in the editor. No row hides an action in the editor.
    const Row rows[] = {
        {actProgDelete_, false, false, false, false}, {actProgLoad_, true, false, true, false},
        {actProgSave_, false, true, false, false},    {actProgCreate_, false, true, true, false},
        {actSegInsert_, false, true, false, false},   {actSegAdd_, false, true, false, false},
        {actSegDelete_, false, true, false, false},
    };
    for (const Row& r : rows) {
        r.action->setEnabled(editor ? r.editorEnabled : r.programmerEnabled);
        // Hiding the action emits its changed signal, through which actionButton() hides the
        // button as well.
        if (editor ? r.editorHidden : r.programmerHidden)
            r.action->setVisible(false);
    }
    txtHint1_->setVisible(!editor);
}

// Goes through all slots and asks about each one that is in use and not saved. Without a store
// there is nothing to ask. An exception at one slot also ends the questions for the slots after
// it.
void ProgramEditorPage::offerSaveOfUnsavedPrograms()
{
    if (!programs_.store())
        return;
    try {
        for (int slot = 0; slot < Programmer::slotCount; ++slot) {
            // Select the slot's program node: only an item of this tree is ever taken.
            const TreeNodeRef node = programs_.store()->getProgramNode(slot);
            // The node is only compared with the items' addresses, never dereferenced, so one that
            // is null or not in this tree selects nothing.
            for (int i = 0; i < treeTProgram_->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = treeTProgram_->topLevelItem(i);
                if (static_cast<TreeNodeRef>(item) == node)
                    treeTProgram_->setCurrentItem(item);
            }
            // Checked only after the selection, so free and saved slots get selected too. Changing
            // the current item runs the handler wired in wireEditorPanel(), and the saved state is
            // read after that.
            if (programs_.store()->isSlotFree(slot) || programs_.store()->isProgramSaved(slot))
                continue;
            ChannelWindowHost* host = w_.host();
            // The save takes no slot number: the selection made above is what tells it which
            // program is meant. Without a host no question can be asked, and the program is passed
            // over unsaved.
            if (host && host->askYesNo(text(261), w_.widget()) && actProgSaveExecute_)
                actProgSaveExecute_();
        }
    } catch (...) {
        // Ends the question loop; the store is still freed and the slot released.
    }
}

// The save action goes through the same replaceable function as the questions at closing, so a
// replacement takes effect for both. An empty function makes this do nothing.
void ProgramEditorPage::actProgSaveExecute()
{
    if (actProgSaveExecute_)
        actProgSaveExecute_();
}

// Builds the panel from three groups, for the program, the device and the segment, with the OK
// button below. It must run after createTree(), whose row layout it looks up through layout().
void ProgramEditorPage::createEditorPanel()
{
    grpProgrammeditor_ = new QGroupBox(this);
    grpProgrammeditor_->setObjectName(QStringLiteral("grpProgrammeditor"));
    auto* column = new QVBoxLayout(grpProgrammeditor_);

    auto* grpProgram = new QGroupBox(grpProgrammeditor_);
    grpProgram->setObjectName(QStringLiteral("grpProgram"));
    auto* program = new QFormLayout(grpProgram);
    edProgramName_ = field(grpProgram, "edProgramName", QString());
    edProgramName_->setMaxLength(22);
    edIterations_ = field(grpProgram, "edIterations", QStringLiteral("1"));
    // Limits the length only: five characters allow up to 99999, but the field has no validator,
    // so whoever reads it has to cope with text that is not a number.
    edIterations_->setMaxLength(5);
    cmbEndofProgram_ = list(grpProgram, "cmbEndofProgram");
    program->addRow(label(grpProgram, "txtProgramName"), edProgramName_);
    program->addRow(label(grpProgram, "txtRepeat"), edIterations_);
    program->addRow(label(grpProgram, "txtEndofProgram"), cmbEndofProgram_);
    column->addWidget(grpProgram);

    auto* grpDevice = new QGroupBox(grpProgrammeditor_);
    grpDevice->setObjectName(QStringLiteral("grpDevice"));
    auto* device = new QFormLayout(grpDevice);
    cmbStirrer_ = list(grpDevice, "cmbStirrer");
    cmbPoko_ = list(grpDevice, "cmbPoko");
    device->addRow(label(grpDevice, "txtStirrer1"), cmbStirrer_);
    device->addRow(label(grpDevice, "txtPoko3"), cmbPoko_);
    column->addWidget(grpDevice);

    auto* grpSegment = new QGroupBox(grpProgrammeditor_);
    grpSegment->setObjectName(QStringLiteral("grpSegment"));
    auto* segment = new QFormLayout(grpSegment);
    edCurrentSegment_ = field(grpSegment, "edCurrentSegment", QString());
    edCurrentSegment_->setMaxLength(256);
    // Hours beyond two digits stay readable: a stored 150 h segment shows as "150:00".
    edDuration_ = field(grpSegment, "edDuration", QStringLiteral("00:03"));
    // Every part of the pattern is optional, so an empty or half-typed entry is accepted. "150:00"
    // passes and "12:345" does not, but "1:75" and "1234567" pass too: the pattern checks the
    // form, not the range of the minutes. It holds for typing, not for text set by code.
    edDuration_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}:?\\d{0,2}")),
                                                             edDuration_));
    edTemperature_ = field(grpSegment, "edTemperature", QStringLiteral("20"));
    edStirrer_ = field(grpSegment, "edStirrer", QString());
    cmbPoko2_ = list(grpSegment, "cmbPoko2");
    cmbTemperatureControl_ = list(grpSegment, "cmbTemperatureControl");
    cmbExecution_ = list(grpSegment, "cmbExecution");
    cmbFunction_ = list(grpSegment, "cmbFunction");
    edConstant_ = field(grpSegment, "edConstant", QStringLiteral("1"));
    segment->addRow(label(grpSegment, "txtSegmentLabel"), edCurrentSegment_);
    segment->addRow(label(grpSegment, "txtInterval"), edDuration_);
    segment->addRow(label(grpSegment, "txtEndTemperature"), edTemperature_);
    segment->addRow(label(grpSegment, "txtStirrer2"), edStirrer_);
    segment->addRow(label(grpSegment, "txtPoko2"), cmbPoko2_);
    segment->addRow(label(grpSegment, "txtTemperatureControl"), cmbTemperatureControl_);
    segment->addRow(label(grpSegment, "txtSegmentExecution"), cmbExecution_);
    segment->addRow(label(grpSegment, "txtFunction"), cmbFunction_);
    segment->addRow(label(grpSegment, "txtConstant"), edConstant_);

    // Caption and list share one widget that spans both columns of the form, so the whole row can
    // be shown or hidden through it. Zero margins keep it from being indented against the other
    // rows.
    pnlPumpControl_ = new QWidget(grpSegment);
    pnlPumpControl_->setObjectName(QStringLiteral("pnlPumpControl"));
    auto* pumpRow = new QHBoxLayout(pnlPumpControl_);
    pumpRow->setContentsMargins(0, 0, 0, 0);
    cmbPumpControl_ = list(pnlPumpControl_, "cmbPumpControl");
    pumpRow->addWidget(label(pnlPumpControl_, "txtPumpControl"));
    pumpRow->addWidget(cmbPumpControl_, 1);
    segment->addRow(pnlPumpControl_);
    pnlPumpSetpoint_ = new QWidget(grpSegment);
    pnlPumpSetpoint_->setObjectName(QStringLiteral("pnlPumpSetpoint"));
    auto* setpointRow = new QHBoxLayout(pnlPumpSetpoint_);
    setpointRow->setContentsMargins(0, 0, 0, 0);
    edPumpSetpoint_ = field(pnlPumpSetpoint_, "edPumpSetpoint", QString());
    pnlPumpSetpointUnit_ = label(pnlPumpSetpoint_, "pnlPumpSetpointUnit");
    // Keeps room for the unit, so that the entry field keeps its width while the unit is empty or
    // short.
    pnlPumpSetpointUnit_->setMinimumWidth(40);
    setpointRow->addWidget(label(pnlPumpSetpoint_, "txtPumpSetpoint"));
    setpointRow->addWidget(edPumpSetpoint_, 1);
    setpointRow->addWidget(pnlPumpSetpointUnit_);
    segment->addRow(pnlPumpSetpoint_);
    column->addWidget(grpSegment);

    btnApplyValues_ = new QPushButton(grpProgrammeditor_);
    btnApplyValues_->setObjectName(QStringLiteral("btnApplyValues"));
    btnApplyValues_->setText(QStringLiteral("OK"));
    column->addWidget(btnApplyValues_, 0, Qt::AlignRight);
    column->addStretch(1);

    // Index 1 lies between the tree at 0 and the button column, which moves on to 2.
    if (auto* row = qobject_cast<QHBoxLayout*>(layout()))
        row->insertWidget(1, grpProgrammeditor_, 2);

    // The new window shows its panel disabled; the lists get their items with the texts.
    disableEditorFields();
    // The form's save seam, which the editor window's close uses, is the real save.
    actProgSaveExecute_ = [this] { saveSelectedProgram(); };
}

void ProgramEditorPage::bindEditorTexts(platform::TextBindings& texts)
{
    using platform::TextBindings;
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
    texts.bind(grpProgrammeditor_, "title", 210);
    // The search goes down through all levels, so it also finds labels inside the groups and the
    // two pump rows. A name without a match is skipped silently.
    for (const auto& c : captions)
        if (QObject* target = grpProgrammeditor_->findChild<QObject*>(QLatin1String(c.name)))
            texts.bind(target, c.property, c.id);

    // Lists keep the user's entry across a language switch; "unchanged" in the analogue field
    // follows the language, any other text stays as typed.
    texts.bindCustom(grpProgrammeditor_, [this](const TextBindings::Lookup& t) {
        retranslateListItems(cmbEndofProgram_, {t(229), t(230)}, 0);
        retranslateListItems(cmbStirrer_, {t(231), t(232)}, 0);
        retranslateListItems(cmbPoko_, {t(231), t(233)}, 0);
        // Entry 2 uses text 367, the same one that stands for "unchanged" in edStirrer_ below.
        retranslateListItems(cmbPoko2_, {t(234), t(235), t(367)}, 2);
        retranslateListItems(cmbTemperatureControl_, {t(236), t(237)}, 0);
        retranslateListItems(cmbExecution_, {t(238), t(239), t(438)}, 0);
        retranslateListItems(cmbFunction_, {t(434), t(435)}, 0);
        retranslateListItems(cmbPumpControl_, {t(524), t(525), t(526), t(527), t(528)}, 0);
        // The drop-down is as wide as its longest German entry, in either language.
        cmbPumpControl_->view()->setMinimumWidth(
            cmbPumpControl_->fontMetrics().horizontalAdvance(QStringLiteral("Durchflussregelung (Druckbegrenzung)"))
            + 10);
        const QString stirrer = edStirrer_->text();
        // The field is created empty, so the first run puts the word in. At a language switch a
        // word recognised as "unchanged" is replaced by the new language's, while an entry such as
        // "40" is kept.
        if (stirrer.isEmpty() || editorpanel::isUnchangedWord(stirrer)) {
            const QSignalBlocker quiet(edStirrer_);
            edStirrer_->setText(t(367));
        }
    });
}

void ProgramEditorPage::wireEditorPanel()
{
    // textEdited comes from the user's input only. Filling the fields with setText() therefore
    // does not report the program as changed.
    for (QLineEdit* edit : {edProgramName_, edIterations_, edCurrentSegment_, edDuration_, edTemperature_, edStirrer_,
                            edConstant_, edPumpSetpoint_})
        connect(edit, &QLineEdit::textEdited, this, [this] { programmerChanged(); });
    // activated, likewise, comes only when the user picks an entry, not when code sets the index.
    for (QComboBox* box : {cmbPoko2_, cmbTemperatureControl_, cmbExecution_, cmbEndofProgram_})
        connect(box, &QComboBox::activated, this, [this] { programmerChanged(); });
    // currentIndexChanged also comes when code sets the index, so these two handlers run when the
    // lists are filled from a program as well as on a user's choice, unless signals are blocked.
    connect(cmbFunction_, &QComboBox::currentIndexChanged, this, [this] { cmbFunctionChange(); });
    connect(cmbPumpControl_, &QComboBox::currentIndexChanged, this, [this] { cmbPumpControlChange(); });
    connect(cmbStirrer_, &QComboBox::activated, this, [this] { cmbStirrerSelect(); });
    connect(cmbPoko_, &QComboBox::activated, this, [this] { cmbPokoSelect(); });
    connect(btnApplyValues_, &QPushButton::clicked, this, [this] { btnApplyValuesClick(); });

    connect(actProgCreate_, &QAction::triggered, this, [this] { actProgCreateExecute(); });
    connect(actProgDelete_, &QAction::triggered, this, [this] { actProgDeleteExecute(); });
    connect(actProgLoad_, &QAction::triggered, this, [this] { actProgLoadExecute(); });
    connect(actProgSave_, &QAction::triggered, this, [this] { actProgSaveExecute(); });
    connect(actSegAdd_, &QAction::triggered, this, [this] { actSegAddExecute(); });
    connect(actSegInsert_, &QAction::triggered, this, [this] { actSegInsertExecute(); });
    connect(actSegDelete_, &QAction::triggered, this, [this] { actSegDeleteExecute(); });

    treeTProgram_->setSelectionMode(QAbstractItemView::SingleSelection);
    treeTProgram_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter sits on the viewport because that is the widget of an item view that gets the
    // mouse events. The tree owns the watch and deletes it.
    treeTProgram_->viewport()->installEventFilter(new TreePressWatch(treeTProgram_, &treePressButton_));
    connect(treeTProgram_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                // While the flag is set, a change of the current item is one the page makes itself
                // to put the selection back, and must not be asked about again.
                if (selectionReverting_)
                    return;
                // Leaving an item can be refused, and is asked before the new item is taken up. Qt
                // has already moved the current item by now, so a refusal does not stop the move
                // itself, only the handling below. The first selection has no previous item and is
                // not asked about.
                if (previous && previous != current && !treeTProgramChanging(previous))
                    return;
                // current is null when no item is current any more, so the handler has to accept
                // that.
                treeTProgramChange(current);
            });
    // The signal carries the item but not the mouse button; that was stored by the watch just
    // before, from the same press.
    connect(treeTProgram_, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item) {
        treeTProgramMouseDown(item, treePressButton_);
    });
}
