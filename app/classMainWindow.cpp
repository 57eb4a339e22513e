// The main window's construction and destruction: formats, language, caption, libraries.
#include "classMainWindow.h"

#include "Classlanguage.h"
#include "ProgramLibraries.h"
#include "VersionFile.h"
#include "classInfoWindow.h"
#include "classLogoThread.h"

#include "FileFilter.h"
#include "Folders.h"
#include "FormatSettings.h"
#include "LanguageId.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QPainter>
#include <QPrinter>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

TfrmMainWindow* frmMainWindow = nullptr;

namespace {

// The application symbol: a thermometer on a blue disc.
QIcon applicationSymbol()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1F, 0x5F, 0x9F));
    p.drawEllipse(1, 1, 30, 30);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(13, 5, 6, 17), 3, 3);
    p.drawEllipse(QPointF(16, 23), 5.5, 5.5);
    p.setBrush(QColor(0xD9, 0x30, 0x25));
    p.drawRect(QRectF(14.5, 11, 3, 11));
    p.drawEllipse(QPointF(16, 23), 3.8, 3.8);
    return QIcon(pm);
}

} // namespace

TfrmMainWindow::TfrmMainWindow(QWidget* parent, const QString& folder)
    : QMainWindow(parent)
    , folder_(folder.isEmpty() ? platform::programFolder() : folder)
{
    // The form with all its components.
    createActions();
    createMenus();
    createToolBar();
    createChannelBar();
    tmrPopUp = new QTimer(this);
    tmrPopUp->setSingleShot(true);
    tmrPopUp->setInterval(100);
    tmrKillThread = new QTimer(this);
    tmrKillThread->setInterval(3000);
    nameComponents();
    connectCommands();
    connectProgramCommands();
    statusBar();  // the long hints show here
    resize(1200, 800);

    if (!frmMainWindow)
        frmMainWindow = this;

    setProgramFormats();

    // Owned by the window: its line is set by applyLanguage below.
    frmWait = new TfrmWait(this);
    texts.bind(frmWait->txtWait, "text", 138);
    texts.bindCustom(this, [this](const platform::TextBindings::Lookup& t) {
        dlgOpenDialog = {t(349), platform::qtFileFilter(t(361))};
        dlgSaveDialog = {t(362), platform::qtFileFilter(t(363))};
    });

    language = CLanguage::getInstance();
    languageIndex = platform::isGermanLanguageId(platform::systemDefaultLangId()) ? CLanguage::German
                                                                                  : CLanguage::English;
    markLanguage(languageIndex);
    applyLanguage(languageIndex);

    const ProgramVersion version = readProgramVersion(folder_);
    majorVersion = version.majorVersion;
    minorVersion = version.minorVersion;
    setWindowTitle(version.caption);

    const QIcon symbol = applicationSymbol();
    QApplication::setWindowIcon(symbol);
    setWindowIcon(symbol);

    channelInUse.fill(false);
    pnlBigPanel->hide();
    tempFolder = platform::userTempFolder();

    loadProgramLibraries(folder_, this);

    tmrPopUp->start();
    updateControls();
}

TfrmMainWindow::~TfrmMainWindow()
{
    // No enabling is recomputed while the frame and its windows go.
    disconnect(mdiArea, nullptr, this, nullptr);
    // The banner thread may be waiting for a hand-over to this window: end it while serving those.
    stopBanner();
    // Channel windows hold chart frames and record-file objects of the libraries: they go first,
    // also those whose close is still pending.
    for (TmdiSubWindow* w : mdiArea->findChildren<TmdiSubWindow*>())
        delete w;
    releaseProgramLibraries();
    if (frmWait && frmWait->parent() == this)
        frmWait = nullptr;
    if (frmMainWindow == this)
        frmMainWindow = nullptr;
}

void TfrmMainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && mdiArea)
        updateControls();
}

bool TfrmMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mdiArea && event->type() == QEvent::Resize)
        pnlBigPanel->setGeometry(mdiArea->rect());
    return QMainWindow::eventFilter(watched, event);
}

bool approximatelyEqual(double a, double b)
{
    const double diff = std::abs(a - b);
    return diff <= 1e-5 || diff <= 1e-5 * std::max(std::abs(a), std::abs(b));
}
