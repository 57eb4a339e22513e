// The channel window's components: the page control with its tab sheets, the connection tab, the
// program pages and the timers, with their texts bound to the text table.
#include "TmdiSubWindow.h"

#include "ChannelPageHost.h"
#include "ChannelRecording.h"
#include "ConnectionPage.h"
#include "InfoPages.h"
#include "ProgramEditorPage.h"
#include "ProgrammerPage.h"
#include "RecordingSession.h"
#include "TabSheets.h"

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

// The timer comes back stopped, since setInterval only sets the period; it ticks once some code
// calls start(). The parent owns and deletes it.
QTimer* formTimer(QObject* parent, const char* name, int interval)
{
    auto* t = new QTimer(parent);
    t->setObjectName(QLatin1String(name));
    t->setInterval(interval);
    return t;
}

} // namespace

// The window as its program pages see it.
class TmdiSubWindow::PageSide final : public ChannelPageHost {
public:
    // Only a reference to the window is kept, so this object must not be used after the window is
    // gone. Each call is forwarded when it is made, so the pages get the window's current answer.
    explicit PageSide(TmdiSubWindow& window) : w(window) {}

    QWidget* widget() const override { return &w; }
    CLanguage& language() const override { return w.language(); }
    ChannelWindowHost* host() const override { return w.host(); }
    bool isEditor() const override { return w.isEditor(); }
    bool isProgrammer() const override { return w.isProgrammer(); }
    void dropRunNotice() override
    {
        // Without a run view there is no notice to drop, and the call does nothing.
        if (w.runView_)
            w.runView_->dropNotice();
    }

protected:
    // Enter and leave go to the window's own pair, so a handler running in a page is noted by the
    // window itself. Each enter needs its matching leave.
    void enterHandler() override { w.enterHandler(); }
    void leaveHandler() override { w.leaveHandler(); }

private:
    TmdiSubWindow& w;
};

// Builds the tabs in the order they appear and leaves their captions to bindTexts, which uses the
// pages made here and so must run later. recording_ must already exist, because its program
// session is handed to both program pages.
void TmdiSubWindow::createForm()
{
    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("client"));
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    tabDataControl_ = new QTabWidget(client);
    tabDataControl_->setObjectName(QStringLiteral("tabDataControl"));
    column->addWidget(tabDataControl_);

    // The connection tab is a page of its own, the first sheet.
    connectionPage_ = new ConnectionPage(host_, language_, tabDataControl_);
    // The text given here is only a placeholder; bindTexts binds the caption to text 65.
    tabDataControl_->addTab(connectionPage_, QStringLiteral("tabDataConnection"));
    tabDataConnection_ = connectionPage_;
    tabScope_ = addTabSheet(tabDataControl_, "tabScope");
    tabOptions_ = addTabSheet(tabDataControl_, "tabOptions");
    // The info and status sheets are a page of their own.
    infoPages_ = new InfoPages(tabDataControl_, this);
    // The program tab and the programmer graph tab are pages of their own.
    pageSide_ = std::make_unique<PageSide>(*this);
    ProgramSession& programs = recording_->programs();
    editorPage_ = new ProgramEditorPage(*pageSide_, programs, tabDataControl_);
    tabExplorer_ = addTabSheet(tabDataControl_, editorPage_, "tabExplorer");
    // The programmer page takes the editor page by reference, so the editor page has to be created
    // first.
    programmerPage_ = new ProgrammerPage(*pageSide_, *editorPage_, programs, tabDataControl_);
    tabProgrammerGraph_ = addTabSheet(tabDataControl_, programmerPage_, "tabProgrammerGraph");
    // The start/stop, pause and cancel actions come from the programmer page, so they can be added
    // to the editor page only once both exist.
    editorPage_->addRunActions(programmerPage_->actProgStartStop(), programmerPage_->actSegPause(),
                               programmerPage_->actSegCancel());
    tabFunctions_ = addTabSheet(tabDataControl_, "tabFunctions");
    // The chart view's frames fill these two sheets.
    for (QWidget* chartSheet : {tabScope_, tabOptions_}) {
        auto* fill = new QVBoxLayout(chartSheet);
        fill->setContentsMargins(0, 0, 0, 0);
    }

    wireConnectionTab();

    editorPage_->bindTexts(texts_);
    // The program tab's selection and the graph follow the tab shown.
    connect(tabDataControl_, &QTabWidget::currentChanged, this, [this](int index) {
        QWidget* page = tabDataControl_->widget(index);
        if (page == tabProgrammerGraph_)
            programmerPage_->tabProgrammerGraphShow();
        else if (page == tabExplorer_)
            editorPage_->tabSegmoraShow();
    });

    tmrMessage_ = formTimer(this, "tmrMessage", 100);
    tmrAbort_ = formTimer(this, "tmrAbort", 100);

    // client was created without a parent; this call puts it, with all its tabs, into the window.
    setWidget(client);
    setMinimumSize(200, 150);
    resize(883, 501);
}

void TmdiSubWindow::bindTexts()
{
    using platform::TextBindings;
    auto tabCaption = [this](QWidget* tab, int id) {
        // The lambda captures tab and id by value, as both parameters end with this call. It looks
        // up the index on each run, so the caption still reaches the right sheet if tabs have
        // moved.
        texts_.bindCustom(tab, [this, tab, id](const TextBindings::Lookup& t) {
            tabDataControl_->setTabText(tabDataControl_->indexOf(tab), t(id));
        });
    };
    tabCaption(tabScope_, 448);
    tabCaption(tabOptions_, 449);
    tabCaption(tabDataConnection_, 65);
    tabCaption(infoPages_->infoTab(), 68);
    tabCaption(infoPages_->statusTab(), 69);
    // The program tab is named after the kind; other kinds keep its caption.
    texts_.bindCustom(tabExplorer_, [this](const TextBindings::Lookup& t) {
        const int at = tabDataControl_->indexOf(tabExplorer_);
        if (isProgrammer())
            tabDataControl_->setTabText(at, t(9));
        else if (isEditor())
            tabDataControl_->setTabText(at, t(207));
    });
    tabCaption(tabProgrammerGraph_, 208);

    connectionPage_->bindTexts(texts_);
    infoPages_->bindTexts(texts_);
    programmerPage_->bindTexts(texts_);
    texts_.bindCustom(this, [this](const TextBindings::Lookup& t) {
        pictureSaveDialog_.title = t(360);
    });
}

// Hiding keeps the sheet in the tab control, so the other tabs keep their indexes and the page
// keeps its content.
void TmdiSubWindow::setTabShown(QWidget* tab, bool shown)
{
    tabDataControl_->setTabVisible(tabDataControl_->indexOf(tab), shown);
}

// Null is returned only for a value outside the listed cases; a new Tab value needs its own case
// here.
QWidget* TmdiSubWindow::tabPage(Tab tab) const
{
    switch (tab) {
    case Tab::dataConnection: return tabDataConnection_;
    case Tab::scope: return tabScope_;
    case Tab::options: return tabOptions_;
    case Tab::info: return infoPages_->infoTab();
    case Tab::status: return infoPages_->statusTab();
    case Tab::explorer: return tabExplorer_;
    case Tab::programmerGraph: return tabProgrammerGraph_;
    case Tab::functions: return tabFunctions_;
    }
    return nullptr;
}

void TmdiSubWindow::showTab(Tab tab)
{
    // A real change of tab emits currentChanged, so choosing Tab::programmerGraph also runs
    // tabProgrammerGraphShow. If that tab is already current, nothing is emitted.
    tabDataControl_->setCurrentWidget(tabPage(tab));
}

// Tells whether the tab is visible in the bar, not whether it is the current one. A page that is
// not found gives index -1 and so false.
bool TmdiSubWindow::isTabShown(Tab tab) const
{
    return tabDataControl_->isTabVisible(tabDataControl_->indexOf(tabPage(tab)));
}

QString TmdiSubWindow::tabText(Tab tab) const
{
    return tabDataControl_->tabText(tabDataControl_->indexOf(tabPage(tab)));
}
