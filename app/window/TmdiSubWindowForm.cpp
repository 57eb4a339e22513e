// The channel window's components: the page control with its tab sheets, the connection tab, the
// program pages and the timers, with their texts bound to the text table.
#include "TmdiSubWindow.h"

#include "ConnectionPage.h"
#include "InfoPages.h"
#include "ProgramEditorPage.h"
#include "ProgrammerPage.h"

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

QWidget* pageSheet(QTabWidget* pages, QWidget* page, const char* name)
{
    page->setObjectName(QLatin1String(name));
    page->setMinimumSize(1, 1);
    pages->addTab(page, QLatin1String(name));
    return page;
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
    // The program tab and the programmer graph tab are pages of their own.
    editorPage_ = new ProgramEditorPage(*this, tabDataControl);
    tabExplorer = pageSheet(tabDataControl, editorPage_, "tabExplorer");
    programmerPage_ = new ProgrammerPage(*this, *editorPage_, tabDataControl);
    tabProgrammerGraph = pageSheet(tabDataControl, programmerPage_, "tabProgrammerGraph");
    editorPage_->setRunPage(programmerPage_);
    editorPage_->addRunActions(programmerPage_->actProgStartStop(), programmerPage_->actSegPause(),
                               programmerPage_->actSegCancel());
    tabFunctions = sheet(tabDataControl, "tabFunctions");
    // The chart view's frames fill these two sheets.
    for (QWidget* chartSheet : {tabScope, tabOptions}) {
        auto* fill = new QVBoxLayout(chartSheet);
        fill->setContentsMargins(0, 0, 0, 0);
    }

    wireConnectionTab();

    editorPage_->bindTexts(texts_);
    // The program tab's selection and the graph follow the tab shown.
    connect(tabDataControl, &QTabWidget::currentChanged, this, [this](int index) {
        QWidget* page = tabDataControl->widget(index);
        if (page == tabProgrammerGraph)
            programmerPage_->tabProgrammerGraphShow();
        else if (page == tabExplorer)
            editorPage_->tabSegmoraShow();
    });

    tmrProgrammer = formTimer(this, "tmrProgrammer", 1000);
    tmrMessage = formTimer(this, "tmrMessage", 100);
    tmrAbort = formTimer(this, "tmrAbort", 100);

    setWidget(client);
    setMinimumSize(200, 150);
    resize(883, 501);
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
        if (isProgrammer())
            tabDataControl->setTabText(at, t(9));
        else if (isEditor())
            tabDataControl->setTabText(at, t(207));
    });
    tabCaption(tabProgrammerGraph, 208);

    connectionPage_->bindTexts(texts_);
    programmerPage_->bindTexts(texts_);
    texts_.bindCustom(this, [this](const TextBindings::Lookup& t) {
        dlgPictureSaveDialog.title = t(360);
    });
}

void TmdiSubWindow::setTabShown(QWidget* tab, bool shown)
{
    tabDataControl->setTabVisible(tabDataControl->indexOf(tab), shown);
}
