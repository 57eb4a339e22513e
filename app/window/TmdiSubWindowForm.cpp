// The channel window's components: the page control with its tab sheets, the connection tab, the
// program tabs, the program actions and the timers, with their texts bound to the text table.
#include "TmdiSubWindow.h"

#include "ChannelSettings.h"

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

QComboBox* dropDown(QWidget* parent, const QByteArray& name, const QStringList& items, int selected)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // Grows with its entries, so a language switch never cuts one ("12 Stunden").
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->addItems(items);
    if (selected < box->count())
        box->setCurrentIndex(selected);
    return box;
}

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

    tabDataConnection = sheet(tabDataControl, "tabDataConnection");
    tabScope = sheet(tabDataControl, "tabScope");
    tabOptions = sheet(tabDataControl, "tabOptions");
    tabDataInfo = sheet(tabDataControl, "tabDataInfo");
    tabDataStatus = sheet(tabDataControl, "tabDataStatus");
    tabExplorer = sheet(tabDataControl, "tabExplorer");
    tabProgrammerGraph = sheet(tabDataControl, "tabProgrammerGraph");
    tabFunctions = sheet(tabDataControl, "tabFunctions");
    // The chart view's frames fill these two sheets.
    for (QWidget* chartSheet : {tabScope, tabOptions}) {
        auto* fill = new QVBoxLayout(chartSheet);
        fill->setContentsMargins(0, 0, 0, 0);
    }

    createConnectionTab();

    auto* info = new QHBoxLayout(tabDataInfo);
    memMemo = memo(tabDataInfo, "memMemo", false);
    memInfo = memo(tabDataInfo, "memInfo", true);
    info->addWidget(memMemo, 1);
    info->addWidget(memInfo, 1);
    auto* status = new QVBoxLayout(tabDataStatus);
    memSerialData = memo(tabDataStatus, "memSerialData", true);
    status->addWidget(memSerialData);

    createProgramTabs();

    tmrDataUpdate = formTimer(this, "tmrDataUpdate", 5000);
    tmrProgrammer = formTimer(this, "tmrProgrammer", 1000);
    tmrMessage = formTimer(this, "tmrMessage", 100);
    tmrTimeout = formTimer(this, "tmrTimeout", 60000);
    tmrAbort = formTimer(this, "tmrAbort", 100);

    setWidget(client);
    setMinimumSize(200, 150);
    resize(883, 501);
}

void TmdiSubWindow::createConnectionTab()
{
    auto* grid = new QGridLayout(tabDataConnection);

    commParam = new QGroupBox(tabDataConnection);
    commParam->setObjectName(QStringLiteral("commParam"));
    auto* commColumn = new QVBoxLayout(commParam);
    interfaceControl = new QTabWidget(commParam);
    interfaceControl->setObjectName(QStringLiteral("interfaceControl"));
    commColumn->addWidget(interfaceControl);

    const ChannelSettings defaults;
    const QStringList baudRates{"19200", "14400", "9600", "4800", "2400", "1200"};
    const QStringList dataBits{"8", "7", "6", "5"};
    const QStringList stopBits{"1", "1.5", "2"};
    const QStringList parities{"NO", "ODD", "EVEN", "MARK"};

    auto* tcpipPage = new QWidget(interfaceControl);
    tcpipPage->setObjectName(QStringLiteral("tcpipPage"));
    auto* tcpip = new QFormLayout(tcpipPage);
    ipHost = new QLineEdit(defaults.ipAddress, tcpipPage);
    ipHost->setObjectName(QStringLiteral("ipHost"));
    ipPort = new QLineEdit(defaults.ipPort, tcpipPage);
    ipPort->setObjectName(QStringLiteral("ipPort"));
    ipPort->setMaxLength(4);
    ipPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), ipPort));
    tcpip->addRow(QStringLiteral("IP"), ipHost);
    tcpip->addRow(QStringLiteral("Port"), ipPort);
    interfaceControl->addTab(tcpipPage, QStringLiteral("TCP/IP"));

    auto linePage = [&](const char* pageName, QComboBox*& port, QComboBox*& baud, QComboBox*& data,
                        QComboBox*& stop, QComboBox*& parity, const char* prefix) {
        auto* page = new QWidget(interfaceControl);
        page->setObjectName(QLatin1String(pageName));
        auto* form = new QFormLayout(page);
        const QByteArray p(prefix);
        port = dropDown(page, p + "Port", {}, 0);
        baud = dropDown(page, p + "Baudrate", baudRates, defaults.baudrateIndex);
        data = dropDown(page, p + "Databits", dataBits, defaults.databitsIndex);
        stop = dropDown(page, p + "Stopbits", stopBits, defaults.stopbitsIndex);
        parity = dropDown(page, p + "Parity", parities, defaults.parityIndex);
        form->addRow(QStringLiteral("Port"), port);
        form->addRow(caption(page, p + "BaudrateTxt"), baud);
        form->addRow(caption(page, p + "DatabitsTxt"), data);
        form->addRow(caption(page, p + "StopbitsTxt"), stop);
        form->addRow(caption(page, p + "ParityTxt"), parity);
        return page;
    };
    interfaceControl->addTab(linePage("serialPage", serialPort, serialBaudrate, serialDatabits, serialStopbits,
                                      serialParity, "serial"),
                             QStringLiteral("RS232 / USB"));
    QWidget* rs485Page = linePage("rs485Page", rs485Port, rs485Baudrate, rs485Databits, rs485Stopbits,
                                  rs485Parity, "rs485");
    QStringList clients;
    for (int c = 1; c <= 30; ++c)
        clients << QString::number(c);
    rs485Client = dropDown(rs485Page, "rs485Client", clients, 0);
    static_cast<QFormLayout*>(rs485Page->layout())->addRow(caption(rs485Page, "rs485ClientTxt"), rs485Client);
    interfaceControl->addTab(rs485Page, QStringLiteral("RS485"));

    recordParam = new QGroupBox(tabDataConnection);
    recordParam->setObjectName(QStringLiteral("recordParam"));
    auto* record = new QFormLayout(recordParam);
    recordRateList = dropDown(recordParam, "recordRate", {"1", "3", "5", "10", "20", "30"}, 1);
    recordAxisStyle = dropDown(recordParam, "recordAxisStyle", {}, 0);
    recordSize = dropDown(recordParam, "recordSize", {}, 0);
    recordSegment = new QCheckBox(recordParam);
    recordSegment->setObjectName(QStringLiteral("recordSegment"));
    record->addRow(caption(recordParam, "recordRateTxt"), recordRateList);
    record->addRow(caption(recordParam, "recordAxisStyleTxt"), recordAxisStyle);
    record->addRow(caption(recordParam, "recordSizeTxt"), recordSize);
    record->addRow(recordSegment);

    startRecord = new QPushButton(tabDataConnection);
    startRecord->setObjectName(QStringLiteral("startRecord"));

    grpConnections = new QGroupBox(tabDataConnection);
    grpConnections->setObjectName(QStringLiteral("grpConnections"));
    auto* connections = new QVBoxLayout(grpConnections);
    memConnections = memo(grpConnections, "memConnections", true);
    connections->addWidget(memConnections);

    grid->addWidget(commParam, 0, 0);
    grid->addWidget(recordParam, 0, 1);
    grid->addWidget(startRecord, 1, 1, Qt::AlignRight);
    grid->addWidget(grpConnections, 2, 0, 1, 2);
    grid->setRowStretch(2, 1);
    wireConnectionTab();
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
    tabCaption(tabDataInfo, 68);
    tabCaption(tabDataStatus, 69);
    // The program tab is named after the kind; other kinds keep its caption.
    texts_.bindCustom(tabExplorer, [this](const TextBindings::Lookup& t) {
        const int at = tabDataControl->indexOf(tabExplorer);
        if (windowKind == WindowKind::programmer)
            tabDataControl->setTabText(at, t(9));
        else if (windowKind == WindowKind::programEditor)
            tabDataControl->setTabText(at, t(207));
    });
    tabCaption(tabProgrammerGraph, 208);

    texts_.bind(commParam, "title", 204);
    for (const char* prefix : {"serial", "rs485"}) {
        const QString p = QLatin1String(prefix);
        texts_.bind(findChild<QLabel*>(p + "BaudrateTxt"), "text", 72);
        texts_.bind(findChild<QLabel*>(p + "DatabitsTxt"), "text", 73);
        texts_.bind(findChild<QLabel*>(p + "StopbitsTxt"), "text", 74);
        texts_.bind(findChild<QLabel*>(p + "ParityTxt"), "text", 75);
    }
    texts_.bind(findChild<QLabel*>(QStringLiteral("rs485ClientTxt")), "text", 79);
    texts_.bind(recordParam, "title", 547);
    texts_.bind(findChild<QLabel*>(QStringLiteral("recordRateTxt")), "text", 77);
    texts_.bind(findChild<QLabel*>(QStringLiteral("recordAxisStyleTxt")), "text", 78);
    texts_.bindCustom(recordAxisStyle, [this](const TextBindings::Lookup& t) {
        retranslateItems(recordAxisStyle, {t(84), t(85)}, 1);
    });
    texts_.bind(findChild<QLabel*>(QStringLiteral("recordSizeTxt")), "text", 530);
    texts_.bindCustom(recordSize, [this](const TextBindings::Lookup& t) {
        retranslateItems(recordSize, {QStringLiteral("12 ") + t(532), QStringLiteral("24 ") + t(532)}, 0);
    });
    texts_.bind(recordSegment, "text", 350);
    texts_.bind(startRecord, "text", 83);
    texts_.bind(grpConnections, "title", 82);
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
    // The first fill selects the starting entry; a language switch keeps the user's entry.
    const int keep = box->count() == items.size() ? box->currentIndex() : firstSelection;
    const QSignalBlocker quiet(box);
    if (box->count() == items.size()) {
        for (int i = 0; i < items.size(); ++i)
            box->setItemText(i, items[i]);
    } else {
        box->clear();
        box->addItems(items);
    }
    box->setCurrentIndex(keep >= 0 && keep < box->count() ? keep : -1);
}

void TmdiSubWindow::setTabShown(QWidget* tab, bool shown)
{
    tabDataControl->setTabVisible(tabDataControl->indexOf(tab), shown);
}
