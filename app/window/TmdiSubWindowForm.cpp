// The channel window's components: the page control with its tab sheets, the connection tab, the
// program tabs, the program actions and the timers, with their texts bound to the text table.
#include "TmdiSubWindow.h"

#include "ConnectionPage.h"
#include "InfoPages.h"
#include "ListTexts.h"

#include "FileFilter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QLabel* caption(QWidget* parent, const QByteArray& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QPlainTextEdit* memo(QWidget* parent, const char* name, bool readOnly)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setReadOnly(readOnly);
    return m;
}

QWidget* sheet(QTabWidget* pages, const char* name)
{
    auto* w = new QWidget(pages);
    w->setObjectName(QLatin1String(name));
    // A sheet asks for no room of its own: ten windows tiled share the main window's area as it is,
    // and a sheet smaller than its contents shows what fits.
    w->setMinimumSize(1, 1);
    pages->addTab(w, QLatin1String(name));
    return w;
}

QTimer* formTimer(QObject* parent, const char* name, int interval)
{
    auto* t = new QTimer(parent);
    t->setObjectName(QLatin1String(name));
    t->setInterval(interval);
    return t;
}

} // namespace

void TmdiSubWindow::createForm()
{
    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("client"));
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    tabDataControl = new QTabWidget(client);
    tabDataControl->setObjectName(QStringLiteral("tabDataControl"));
    column->addWidget(tabDataControl);

    // The connection tab is a page of its own, the first sheet.
    connectionPage_ = new ConnectionPage(host_, tabDataControl);
    tabDataControl->addTab(connectionPage_, QStringLiteral("tabDataConnection"));
    tabDataConnection = connectionPage_;
    tabScope = sheet(tabDataControl, "tabScope");
    tabOptions = sheet(tabDataControl, "tabOptions");
    // The info and status sheets are a page of their own.
    infoPages_ = new InfoPages(tabDataControl, this);
    tabExplorer = sheet(tabDataControl, "tabExplorer");
    tabProgrammerGraph = sheet(tabDataControl, "tabProgrammerGraph");
    tabFunctions = sheet(tabDataControl, "tabFunctions");
    // The chart view's frames fill these two sheets.
    for (QWidget* chartSheet : {tabScope, tabOptions}) {
        auto* fill = new QVBoxLayout(chartSheet);
        fill->setContentsMargins(0, 0, 0, 0);
    }

    wireConnectionTab();

    createProgramTabs();

    tmrProgrammer = formTimer(this, "tmrProgrammer", 1000);
    tmrMessage = formTimer(this, "tmrMessage", 100);
    tmrAbort = formTimer(this, "tmrAbort", 100);

    setWidget(client);
    setMinimumSize(200, 150);
    resize(883, 501);
}

void TmdiSubWindow::createProgramTabs()
{
    auto* explorer = new QHBoxLayout(tabExplorer);
    treeTProgram = new QTreeWidget(tabExplorer);
    treeTProgram->setObjectName(QStringLiteral("treeTProgram"));
    treeTProgram->header()->hide();
    explorer->addWidget(treeTProgram, 1);

    Panel1 = new QWidget(tabExplorer);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panel = new QVBoxLayout(Panel1);
    auto makeAction = [this, panel](QAction*& a, const char* name, const char* buttonName) {
        a = new QAction(this);
        a->setObjectName(QLatin1String(name));
        auto* button = new QToolButton(Panel1);
        button->setObjectName(QLatin1String(buttonName));
        button->setDefaultAction(a);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A hidden action takes its button with it.
        connect(a, &QAction::changed, button, [a, button] { button->setVisible(a->isVisible()); });
        panel->addWidget(button);
        return button;
    };
    // One button per action: each is enabled exactly when its action can act.
    makeAction(actProgCreate, "actProgCreate", "btnCreateTP");
    makeAction(actProgLoad, "actProgLoad", "btnLoadTP");
    btnSaveTP = makeAction(actProgSave, "actProgSave", "btnSaveTP");
    makeAction(actProgDelete, "actProgDelete", "btnDeleteTP");
    makeAction(actSegAdd, "actSegAdd", "btnAddSegment");
    makeAction(actSegInsert, "actSegInsert", "btnPasteSegment");
    makeAction(actSegDelete, "actSegDelete", "btnDeleteSegment");
    makeAction(actProgStartStop, "actProgStartStop", "btnProgStartStop");
    makeAction(actSegPause, "actSegPause", "btnSegPause");
    makeAction(actSegCancel, "actSegCancel", "btnSegCancel");
    actSegPause->setEnabled(false);
    actSegCancel->setEnabled(false);
    txtHint1 = caption(Panel1, "txtHint1");
    txtHint1->setWordWrap(true);
    panel->addWidget(txtHint1);
    panel->addStretch(1);
    explorer->addWidget(Panel1, 1);

    auto* graph = new QVBoxLayout(tabProgrammerGraph);
    Splitter2 = new QSplitter(Qt::Vertical, tabProgrammerGraph);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    grpProgrammerGraph = new QGroupBox(tabProgrammerGraph);
    grpProgrammerGraph->setObjectName(QStringLiteral("grpProgrammerGraph"));
    auto* graphRow = new QHBoxLayout(grpProgrammerGraph);
    graProgrammerGraph = new QWidget(grpProgrammerGraph);
    graProgrammerGraph->setObjectName(QStringLiteral("graProgrammerGraph"));
    graphRow->addWidget(graProgrammerGraph, 1);
    grpProgrammerLegend = new QGroupBox(grpProgrammerGraph);
    grpProgrammerLegend->setObjectName(QStringLiteral("grpProgrammerLegend"));
    graphRow->addWidget(grpProgrammerLegend);
    grpProgrammerProtocol = new QGroupBox(Splitter2);
    grpProgrammerProtocol->setObjectName(QStringLiteral("grpProgrammerProtocol"));
    auto* protocol = new QVBoxLayout(grpProgrammerProtocol);
    memProtocol = memo(grpProgrammerProtocol, "memProtocol", true);
    protocol->addWidget(memProtocol);
    Splitter2->addWidget(grpProgrammerProtocol);
    graph->addWidget(grpProgrammerGraph, 2);
    graph->addWidget(Splitter2, 1);
    createEditorPanel(tabExplorer);
    wireEditorPanel();
}

void TmdiSubWindow::bindTexts()
{
    using platform::TextBindings;
    auto tabCaption = [this](QWidget* tab, int id) {
        texts_.bindCustom(tab, [this, tab, id](const TextBindings::Lookup& t) {
            tabDataControl->setTabText(tabDataControl->indexOf(tab), t(id));
        });
    };
    tabCaption(tabScope, 448);
    tabCaption(tabOptions, 449);
    tabCaption(tabDataConnection, 65);
    tabCaption(infoPages_->infoTab(), 68);
    tabCaption(infoPages_->statusTab(), 69);
    // The program tab is named after the kind; other kinds keep its caption.
    texts_.bindCustom(tabExplorer, [this](const TextBindings::Lookup& t) {
        const int at = tabDataControl->indexOf(tabExplorer);
        if (windowKind == WindowKind::programmer)
            tabDataControl->setTabText(at, t(9));
        else if (windowKind == WindowKind::programEditor)
            tabDataControl->setTabText(at, t(207));
    });
    tabCaption(tabProgrammerGraph, 208);

    connectionPage_->bindTexts(texts_);
    texts_.bind(txtHint1, "text", 219);

    texts_.bind(actProgDelete, "text", 403);
    texts_.bind(actSegCancel, "text", 242);
    texts_.bind(actProgCreate, "text", 406);
    texts_.bind(actProgLoad, "text", 404);
    texts_.bind(actProgSave, "text", 405);
    texts_.bind(actSegAdd, "text", 253);
    texts_.bind(actSegInsert, "text", 251);
    texts_.bind(actProgStartStop, "text", 407);
    texts_.bind(actSegDelete, "text", 252);
    texts_.bind(actSegPause, "text", 255);
    texts_.bind(grpProgrammerGraph, "title", 256);
    texts_.bind(grpProgrammerLegend, "title", 257);
    texts_.bind(grpProgrammerProtocol, "title", 258);
    texts_.bindHint(treeTProgram, 313);
    texts_.bindCustom(this, [this](const TextBindings::Lookup& t) {
        dlgOpenDialog2 = {t(348), platform::qtFileFilter(t(359))};
        dlgSaveDialog2 = {t(246), platform::qtFileFilter(t(433))};
        dlgPictureSaveDialog.title = t(360);
    });
}

void TmdiSubWindow::retranslateItems(QComboBox* box, const QStringList& items, int firstSelection)
{
    retranslateListItems(box, items, firstSelection);
}

void TmdiSubWindow::setTabShown(QWidget* tab, bool shown)
{
    tabDataControl->setTabVisible(tabDataControl->indexOf(tab), shown);
}
