// The main window's components: actions, menus, tool bar and channel bar, with the captions of the
// form; applyLanguage gives them their texts in the chosen language.
#include "classMainWindow.h"

#include "Colors.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QIcon standardIcon(QStyle::StandardPixmap which)
{
    return QApplication::style()->standardIcon(which);
}

// Small line drawings for the commands the style has no picture for.
enum class Glyph { Cut, Copy, Paste, Calendar, Ramp };

QIcon glyphIcon(Glyph glyph)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x30, 0x40, 0x50);
    p.setPen(QPen(ink, 1.4));
    switch (glyph) {
    case Glyph::Cut:
        p.drawLine(QPointF(6, 2), QPointF(13, 13));
        p.drawLine(QPointF(14, 2), QPointF(7, 13));
        p.drawEllipse(QPointF(5.5, 15.5), 2.8, 2.8);
        p.drawEllipse(QPointF(14.5, 15.5), 2.8, 2.8);
        break;
    case Glyph::Copy:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 3, 9, 11));
        p.drawRect(QRectF(8, 7, 9, 11));
        break;
    case Glyph::Paste:
        p.setBrush(QColor(0xC8, 0xA0, 0x60));
        p.drawRoundedRect(QRectF(3, 4, 12, 14), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 8, 8, 10));
        p.drawRect(QRectF(6, 2, 6, 3));
        break;
    case Glyph::Calendar:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 4, 14, 13));
        p.fillRect(QRectF(3, 4, 14, 4), QColor(0xC0, 0x30, 0x30));
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                p.fillRect(QRectF(5 + c * 4, 10 + r * 3.5, 2, 2), ink);
        break;
    case Glyph::Ramp:
        p.setPen(QPen(QColor(0xC0, 0x30, 0x30), 2));
        p.drawPolyline(QPolygonF({QPointF(2, 16), QPointF(7, 16), QPointF(13, 5), QPointF(18, 5)}));
        break;
    }
    return QIcon(pm);
}

} // namespace

TChannelPanel::TChannelPanel(const QString& caption, QWidget* parent)
    : QLabel(caption, parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    setMargin(2);
    setAlignment(Qt::AlignCenter);
    setColour(0xC0C0C0);
}

void TChannelPanel::setColour(unsigned tcolor)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, platform::toQColor(tcolor));
    setPalette(pal);
}

void TChannelPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void TfrmMainWindow::createActions()
{
    auto make = [this](const QString& caption, const QKeySequence& shortcut = QKeySequence(),
                       const QIcon& icon = QIcon()) {
        auto* a = new QAction(icon, caption, this);
        if (!shortcut.isEmpty())
            a->setShortcut(shortcut);
        return a;
    };

    actDataRecord = make(QStringLiteral("Datenaufzeichnung"), QKeySequence(Qt::CTRL | Qt::Key_N));
    actVisualization = make(QStringLiteral("Visualisierung"), QKeySequence(Qt::CTRL | Qt::Key_G));
    actProgrammer = make(QStringLiteral("Programmgeber"), QKeySequence(Qt::CTRL | Qt::Key_P));
    actSegmora = make(QStringLiteral("TP Segmora"), QKeySequence(Qt::CTRL | Qt::Key_E));
    actServiceRecord = make(QStringLiteral("Servicedatenaufzeichnung"));
    actVisualization->setObjectName(QStringLiteral("actVisualization"));

    actFileOpen = make(QStringLiteral("Ö&ffnen"), QKeySequence(Qt::CTRL | Qt::Key_O),
                       standardIcon(QStyle::SP_DialogOpenButton));
    actFileAppend = make(QStringLiteral("Anhängen"));
    actFileClose = make(QStringLiteral("&Schließen"), QKeySequence(Qt::CTRL | Qt::Key_K));
    actFileSave = make(QStringLiteral("&Speichern"), QKeySequence(Qt::CTRL | Qt::Key_S),
                       standardIcon(QStyle::SP_DialogSaveButton));
    actFilePrint = make(QStringLiteral("Diagramm"));
    actFilePrintSetup = make(QStringLiteral("D&ruckereinstellungen"));
    actFileExport = make(QStringLiteral("Grafik exportieren"));
    actFileExit = make(QStringLiteral("&Beenden"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_X));

    actEditCut = make(QStringLiteral("Ausschneiden"), QKeySequence(Qt::CTRL | Qt::Key_X), glyphIcon(Glyph::Cut));
    actEditCopy = make(QStringLiteral("Kopieren"), QKeySequence(Qt::CTRL | Qt::Key_C), glyphIcon(Glyph::Copy));
    actEditPaste = make(QStringLiteral("Einfügen"), QKeySequence(Qt::CTRL | Qt::Key_V), glyphIcon(Glyph::Paste));
    actEditPaste->setEnabled(false);

    actWindowCascade = make(QStringLiteral("Überlappend"), QKeySequence(), standardIcon(QStyle::SP_TitleBarNormalButton));
    actWindowHorizontal = make(QStringLiteral("Horizontal anordnen"), QKeySequence(),
                               standardIcon(QStyle::SP_ToolBarVerticalExtensionButton));
    actWindowVertical = make(QStringLiteral("Vertikal anordnen"), QKeySequence(),
                             standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    actWindowMinimize = make(QStringLiteral("Alle minimieren"));
    actWindowArrange = make(QStringLiteral("A&lle anordnen"));

    actFuncShowAll = make(QStringLiteral("Alle anzeigen"));
    actFuncHideAll = make(QStringLiteral("Alle ausblenden"));
    actFuncSegments = make(QStringLiteral("Segmentmarken"));
    actFuncErrors = make(QStringLiteral("Fehlermarken"));
    actFuncSegments->setCheckable(true);
    actFuncErrors->setCheckable(true);
    actFuncChannelCaption = make(QStringLiteral("Kanalbezeichnung"));

    actTempStart = make(QStringLiteral("Temperierung einschalten"), QKeySequence(Qt::Key_F5),
                        standardIcon(QStyle::SP_MediaPlay));
    actTempCirculation = make(QStringLiteral("Umwälzung einschalten"), QKeySequence(Qt::Key_F6),
                              standardIcon(QStyle::SP_BrowserReload));
    actTempStop = make(QStringLiteral("Temperierung/Umwälzung ausschalten"), QKeySequence(Qt::Key_F9),
                       standardIcon(QStyle::SP_MediaStop));
    actTempSet = make(QStringLiteral("Sollwert setzen"), QKeySequence(Qt::Key_F10));

    actHelpHandbook = make(QStringLiteral("Handbuch (PDF-Format)"));
    actAbout = make(QStringLiteral("Über"));
    actInfo = make(QStringLiteral("Info"));

    mnuPrintProtocol = make(QStringLiteral("Ereignisprotokoll"));
    mnuPrintMemo = make(QStringLiteral("Memo"));
    mnuTotalFocus = make(QStringLiteral("Übersicht"), QKeySequence(Qt::CTRL | Qt::Key_T));
    mnuSeriesShowLeft = make(QStringLiteral("Linke Achse anordnen"), QKeySequence(Qt::CTRL | Qt::Key_W));
    mnuSeriesShowRight = make(QStringLiteral("Rechte Achse anordnen"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W));
    mnuGerman = make(QStringLiteral("German"));
    mnuEnglish = make(QStringLiteral("English"));
}

void TfrmMainWindow::createMenus()
{
    QMenuBar* bar = menuBar();

    mnuFile = bar->addMenu(QStringLiteral("&Datei"));
    mnuFileNewItem = mnuFile->addMenu(QStringLiteral("&Neu"));
    for (QAction* a : {actDataRecord, actVisualization, actProgrammer, actSegmora, actServiceRecord})
        mnuFileNewItem->addAction(a);
    mnuFile->addAction(actFileOpen);
    mnuFile->addAction(actFileClose);
    mnuFile->addAction(actFileSave);
    mnuFile->addSeparator();
    mnuPrint = mnuFile->addMenu(QStringLiteral("Drucken"));
    mnuPrint->addAction(actFilePrint);
    mnuPrint->addAction(mnuPrintProtocol);
    mnuPrint->addAction(mnuPrintMemo);
    mnuFile->addAction(actFilePrintSetup);
    mnuFile->addAction(actFileExport);
    mnuFile->addSeparator();
    mnuFile->addAction(actFileExit);

    mnuEdit = bar->addMenu(QStringLiteral("&Bearbeiten"));
    mnuEdit->addAction(actEditCut);
    mnuEdit->addAction(actEditCopy);
    mnuEdit->addAction(actEditPaste);

    mnuWindow = bar->addMenu(QStringLiteral("&Fenster"));
    for (QAction* a : {actWindowCascade, actWindowHorizontal, actWindowVertical, actWindowMinimize, actWindowArrange})
        mnuWindow->addAction(a);

    mnuZoom = bar->addMenu(QStringLiteral("&Zoom"));
    mnuZoom->addAction(mnuTotalFocus);
    mnuZoom->addAction(mnuSeriesShowLeft);
    mnuZoom->addAction(mnuSeriesShowRight);

    mnuFunc = bar->addMenu(QStringLiteral("F&unktionen"));
    mnuFunc->addAction(actFuncShowAll);
    mnuFunc->addAction(actFuncHideAll);
    mnuFunc->addSeparator();
    mnuFunc->addAction(actFuncSegments);
    mnuFunc->addAction(actFuncErrors);
    mnuFunc->addSeparator();
    mnuFunc->addAction(actFuncChannelCaption);

    mnuDevice = bar->addMenu(QStringLiteral("Temperierung"));
    for (QAction* a : {actTempStart, actTempCirculation, actTempStop, actTempSet})
        mnuDevice->addAction(a);

    mnuLanguage = bar->addMenu(QStringLiteral("S&prache / &Language"));
    mnuLanguage->addAction(mnuGerman);
    mnuLanguage->addAction(mnuEnglish);

    mnuHelp = bar->addMenu(QStringLiteral("&Hilfe"));
    mnuHelp->addAction(actHelpHandbook);
    mnuHelp->addSeparator();
    mnuHelp->addAction(actAbout);
    mnuHelp->addAction(actInfo);

    popupAdd = new QMenu(this);
    for (QAction* a : {actDataRecord, actVisualization, actProgrammer, actSegmora, actServiceRecord})
        popupAdd->addAction(a);
}

void TfrmMainWindow::createToolBar()
{
    brToolBar = addToolBar(QStringLiteral("brToolBar"));
    brToolBar->setObjectName(QStringLiteral("brToolBar"));
    brToolBar->setMovable(false);
    brToolBar->setIconSize(QSize(20, 20));

    auto button = [this](const QIcon& icon) {
        auto* b = new QToolButton(brToolBar);
        b->setIcon(icon);
        b->setAutoRaise(true);
        brToolBar->addWidget(b);
        return b;
    };

    brToolBar->addAction(actFileOpen);
    brToolBar->addAction(actFileSave);
    brToolBar->addSeparator();
    brToolBar->addAction(actEditCut);
    brToolBar->addAction(actEditCopy);
    brToolBar->addAction(actEditPaste);
    brToolBar->addSeparator();
    brToolBar->addAction(actWindowCascade);
    brToolBar->addAction(actWindowHorizontal);
    brToolBar->addAction(actWindowVertical);
    brToolBar->addSeparator();
    brToolBar->addAction(actFuncShowAll);
    brToolBar->addAction(actFuncHideAll);
    brToolBar->addSeparator();
    cmdAutomaticStart = button(glyphIcon(Glyph::Calendar));
    cmdRamp = button(glyphIcon(Glyph::Ramp));
    brToolBar->addSeparator();
    cmdTPLoad = button(standardIcon(QStyle::SP_DirOpenIcon));
    cmdTPStartStop = button(standardIcon(QStyle::SP_MediaPlay));
    cmdNextSegment = button(standardIcon(QStyle::SP_MediaSkipForward));
    cmdHoldSegment = button(standardIcon(QStyle::SP_MediaPause));
    brToolBar->addSeparator();
    lblTemp = new QLabel(QStringLiteral("  Temperiermethode "), brToolBar);
    brToolBar->addWidget(lblTemp);
    cmbTempMode = new QComboBox(brToolBar);
    cmbTempMode->addItems({QStringLiteral("Intern"), QStringLiteral("Prozess")});
    cmbTempMode->setMaxVisibleItems(2);
    brToolBar->addWidget(cmbTempMode);
    brToolBar->addAction(actTempCirculation);
    brToolBar->addAction(actTempStart);
    brToolBar->addAction(actTempStop);
    lblSetpoint = new QLabel(QStringLiteral("  Sollwert [°C] "), brToolBar);
    brToolBar->addWidget(lblSetpoint);
    edSetPoint = new QLineEdit(QStringLiteral("+20,00"), brToolBar);
    edSetPoint->setMaximumWidth(70);
    brToolBar->addWidget(edSetPoint);
    brToolBar->addAction(actTempSet);
}

void TfrmMainWindow::createChannelBar()
{
    // The central area: the channel bar above the frame of the channel windows.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    fpnlGroup = new QWidget(central);
    fpnlGroup->setObjectName(QStringLiteral("fpnlGroup"));
    fpnlGroup->setFixedHeight(32);
    auto* flow = new QHBoxLayout(fpnlGroup);
    flow->setContentsMargins(2, 2, 2, 2);
    flow->setSpacing(4);
    QFont panelFont(QStringLiteral("Tahoma"));
    panelFont.setPixelSize(11);
    for (int n = 1; n <= channelCount; ++n) {
        auto* panel = new TChannelPanel(QStringLiteral("Kanal %1").arg(n), fpnlGroup);
        panel->setFixedSize(140, 26);
        panel->setFont(panelFont);
        panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        panel->setObjectName(QStringLiteral("pnlChannel%1").arg(n));
        panel->setVisible(n == 1);
        flow->addWidget(panel);
        channelPanels[n] = panel;
        connect(panel, &TChannelPanel::clicked, this, [this, n] { showChannel(n); });
    }
    pnlChannelAdd = new TChannelPanel(QStringLiteral("+"), fpnlGroup);
    pnlChannelAdd->setObjectName(QStringLiteral("pnlChannelAdd"));
    pnlChannelAdd->setFixedSize(26, 26);
    QFont addFont(QStringLiteral("Tahoma"));
    addFont.setPixelSize(16);
    pnlChannelAdd->setFont(addFont);
    flow->addWidget(pnlChannelAdd);
    flow->addStretch(1);
    connect(pnlChannelAdd, &TChannelPanel::clicked, this, &TfrmMainWindow::pnlChannelAddClick);
    fpnlGroup->setVisible(false);  // shown once a channel window has been opened

    mdiArea = new QMdiArea(central);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    // Covers the client area while a channel window is built or switched.
    pnlBigPanel = new QWidget(mdiArea);
    pnlBigPanel->setObjectName(QStringLiteral("pnlBigPanel"));
    pnlBigPanel->setAutoFillBackground(true);
    QPalette grey = pnlBigPanel->palette();
    grey.setColor(QPalette::Window, platform::toQColor(0x808080));
    pnlBigPanel->setPalette(grey);
    mdiArea->installEventFilter(this);

    column->addWidget(fpnlGroup);
    column->addWidget(mdiArea, 1);
    setCentralWidget(central);
}
