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
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// The picture depends on the style in force when this is called, so a QApplication must exist by
// then. A style may have no picture for a value; the null icon that results passes through
// withDisabledLook unchanged.
QIcon standardIcon(QStyle::StandardPixmap which)
{
    return QApplication::style()->standardIcon(which);
}

// Small pictures keep the whole tool bar, up to the setpoint field, within the window's normal
// width in both languages.
constexpr int kToolIconSide = 16;

// Small line drawings for the commands the style has no picture for.
enum class Glyph { Cut, Copy, Paste, Calendar, Ramp };

// The result holds one 16-pixel pixmap. QIcon does not enlarge a pixmap, so a request for a larger
// side still gives 16 pixels.
QIcon glyphIcon(Glyph glyph)
{
    // Drawn on a 20-unit grid into the tool bar's 16-pixel pictures.
    QPixmap pm(kToolIconSide, kToolIconSide);
    // A new QPixmap has undefined contents, so it is cleared before the painter opens. The
    // transparent ground also gives the alpha that withDisabledLook scales down.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The factor is 16 / 20 = 0.8, so a grid point at 14.5 lands at pixel 11.6 and the 1.4-unit
    // pen comes out about 1.1 pixels wide. Coordinates below must stay within 0 to 20, pen width
    // included, or they are clipped.
    p.scale(kToolIconSide / 20.0, kToolIconSide / 20.0);
    const QColor ink(0x30, 0x40, 0x50);
    p.setPen(QPen(ink, 1.4));
    switch (glyph) {
    case Glyph::Cut:
        // Two blades mirrored about x = 10 and a ring under each. No brush has been set at this
        // point, so the rings stay open.
        p.drawLine(QPointF(6, 2), QPointF(13, 13));
        p.drawLine(QPointF(14, 2), QPointF(7, 13));
        p.drawEllipse(QPointF(5.5, 15.5), 2.8, 2.8);
        p.drawEllipse(QPointF(14.5, 15.5), 2.8, 2.8);
        break;
    case Glyph::Copy:
        // The white brush matters for the second sheet: drawn last, it hides the corner of the
        // first where both overlap (x 8 to 12, y 7 to 14).
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 3, 9, 11));
        p.drawRect(QRectF(8, 7, 9, 11));
        break;
    case Glyph::Paste:
        // Order makes the picture: the board first, then the sheet over its lower right part, then
        // the clip on the top edge.
        p.setBrush(QColor(0xC8, 0xA0, 0x60));
        p.drawRoundedRect(QRectF(3, 4, 12, 14), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 8, 8, 10));
        p.drawRect(QRectF(6, 2, 6, 3));
        break;
    case Glyph::Calendar:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 4, 14, 13));
        // The header band is filled after the frame and therefore covers the inner half of the
        // outline along the top.
        p.fillRect(QRectF(3, 4, 14, 4), QColor(0xC0, 0x30, 0x30));
        // Two rows of three day marks: x starts at 5, 9 and 13, y at 10 and 13.5. The last mark
        // ends at 15 / 15.5, inside the frame that ends at 17 / 17.
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                p.fillRect(QRectF(5 + c * 4, 10 + r * 3.5, 2, 2), ink);
        break;
    case Glyph::Ramp:
        // Replaces the common pen by a thicker red one; the curve holds, rises and holds again.
        p.setPen(QPen(QColor(0xC0, 0x30, 0x30), 2));
        p.drawPolyline(QPolygonF({QPointF(2, 16), QPointF(7, 16), QPointF(13, 5), QPointF(18, 5)}));
        break;
    }
    return QIcon(pm);
}

// Tool-bar pictures with a disabled look of their own: grey and faint, so that a command that
// cannot run now stands out from one that can, whatever the style makes of the picture.
QIcon withDisabledLook(const QIcon& icon)
{
    // Commands without a picture come through here too. Their icon stays null, and a tool-bar
    // button then shows the caption instead.
    if (icon.isNull())
        return icon;
    QIcon result;
    // Each side gets its own normal and disabled pair, so QIcon finds a drawn disabled picture at
    // the size it needs rather than having the style derive one.
    for (const int side : {16, 20, 24, 32, 40}) {
        const QPixmap normal = icon.pixmap(QSize(side, side));
        if (normal.isNull())
            continue;
        // In this format a pixel is one QRgb and its colour is not premultiplied with alpha. The
        // loop relies on both: it casts the scan line to QRgb and sets grey and alpha
        // independently. Its bounds come from the image, since the pixmap may be smaller than the
        // side asked for.
        QImage faint = normal.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < faint.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(faint.scanLine(y));
            for (int x = 0; x < faint.width(); ++x) {
                // Compresses brightness into 96 to 223: black gives 96, white 96 + 255 / 2 = 223.
                // Dark lines thus turn mid-grey and light areas stay lighter than they are.
                const int grey = 96 + qGray(line[x]) / 2;
                // Alpha drops to two fifths: an opaque 255 becomes 102, while a transparent 0
                // stays 0, so the outline of the picture is kept.
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 2 / 5);
            }
        }
        result.addPixmap(normal, QIcon::Normal);
        result.addPixmap(QPixmap::fromImage(faint), QIcon::Disabled);
    }
    return result;
}

} // namespace

// A coloured, clickable label. text() keeps the whole caption while painting may shorten it, so
// code that reads the caption, such as actFuncChannelCaptionExecute, gets it uncut.
TChannelPanel::TChannelPanel(const QString& caption, QWidget* parent)
    : QLabel(caption, parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    // Without this Qt would not fill the label with the palette's Window colour, and setColour
    // would have no visible effect.
    setAutoFillBackground(true);
    setMargin(2);
    setAlignment(Qt::AlignCenter);
    setColour(0xC0C0C0);
}

// Changes the Window role alone in a copy of the current palette, so the text colour and the other
// roles survive. Setting the palette also brings about the repaint.
void TChannelPanel::setColour(unsigned tcolor)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, platform::toQColor(tcolor));
    setPalette(pal);
}

// Returns the caption unchanged if it fits. The width must match the area paintEvent draws into:
// with a margin of 2, 4 pixels less than the contents rectangle. event compares this result with
// text() to decide on a tool tip, so both must go on using this one method.
QString TChannelPanel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width() - 2 * margin());
}

// Calls QFrame's handler and bypasses QLabel's, which would draw the full caption underneath the
// shortened one.
void TChannelPanel::paintEvent(QPaintEvent* event)
{
    // A caption too long for the panel ends in an ellipsis, never cut silently (a device "V1.07"
    // must not read as "V1.0"); the whole caption is its tool tip.
    QFrame::paintEvent(event);
    // Opened after the frame has been drawn, because a widget can have just one active painter at
    // a time and QFrame's handler uses its own.
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), 0, -margin(), 0);
    style()->drawItemText(&painter, area, alignment().toInt(), palette(), isEnabled(), shownText(), foregroundRole());
}

// Decides at the moment the tip is asked for, so a caption or font changed since then needs no
// bookkeeping.
bool TChannelPanel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const QString shown = shownText();
        if (shown != text())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // The request counts as handled even when no tip is shown, so neither QLabel nor a parent
        // widget answers it with a tip of its own.
        return true;
    }
    return QLabel::event(event);
}

// A click counts on release, and only inside the panel: pressing, dragging off and letting go
// cancels it. Directly connected slots run inside the emit and the panel is still used afterwards,
// so a slot must not delete the panel.
void TChannelPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

// Must run before createMenus, createToolBar, connectFileCommands and nameComponents, which use
// the pointers set here. The German captions are starting values; an action bound to the text
// table gets its text from there, and one with -1 keeps its caption.
void TfrmMainWindow::createActions()
{
    // textId / hintId: the entries of the text table the language switch gives them; -1 for none.
    auto make = [this](int textId, int hintId, const QString& caption, const QKeySequence& shortcut = QKeySequence(),
                       const QIcon& icon = QIcon()) {
        auto* a = new QAction(withDisabledLook(icon), caption, this);
        // Two actions with the same key would make it ambiguous, and Qt then triggers neither, so
        // a new shortcut must differ from all those below. Ctrl+P, for one, belongs to
        // actProgrammer and not to printing. The keys work once createMenus has put the actions
        // into menus of this window.
        if (!shortcut.isEmpty())
            a->setShortcut(shortcut);
        // 0 is a valid entry (createMenus binds the file menu to it), hence the test for >= 0 and
        // not > 0.
        if (textId >= 0)
            texts.bind(a, "text", textId);
        if (hintId >= 0)
            texts.bindHint(a, hintId);
        return a;
    };

    actDataRecord = make(7, 40, QStringLiteral("Datenaufzeichnung"), QKeySequence(Qt::CTRL | Qt::Key_N));
    // actFileOpenExecute compares its sender with this very object: as the sender it forces a new
    // view window even when others are open.
    actVisualization = make(8, 41, QStringLiteral("Visualisierung"), QKeySequence(Qt::CTRL | Qt::Key_G));
    actProgrammer = make(9, 42, QStringLiteral("Programmgeber"), QKeySequence(Qt::CTRL | Qt::Key_P));
    actSegmora = make(-1, -1, QStringLiteral("TP Segmora"), QKeySequence(Qt::CTRL | Qt::Key_E));
    actServiceRecord = make(549, -1, QStringLiteral("Servicedatenaufzeichnung"));
    actVisualization->setObjectName(QStringLiteral("actVisualization"));

    actFileOpen = make(10, 43, QStringLiteral("Ö&ffnen"), QKeySequence(Qt::CTRL | Qt::Key_O),
                       standardIcon(QStyle::SP_DialogOpenButton));
    actFileAppend = make(545, 540, QStringLiteral("Anhängen"));
    actFileClose = make(11, 44, QStringLiteral("&Schließen"), QKeySequence(Qt::CTRL | Qt::Key_K));
    actFileSave = make(12, 45, QStringLiteral("&Speichern"), QKeySequence(Qt::CTRL | Qt::Key_S),
                       standardIcon(QStyle::SP_DialogSaveButton));
    actFilePrint = make(14, -1, QStringLiteral("Diagramm"));
    actFilePrintSetup = make(16, 47, QStringLiteral("D&ruckereinstellungen"));
    actFileExport = make(325, -1, QStringLiteral("Grafik exportieren"));
    actFileExit = make(17, 48, QStringLiteral("&Beenden"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_X));

    actEditCut = make(18, 49, QStringLiteral("Ausschneiden"), QKeySequence(Qt::CTRL | Qt::Key_X),
                      glyphIcon(Glyph::Cut));
    actEditCopy = make(19, 50, QStringLiteral("Kopieren"), QKeySequence(Qt::CTRL | Qt::Key_C),
                       glyphIcon(Glyph::Copy));
    actEditPaste = make(20, 51, QStringLiteral("Einfügen"), QKeySequence(Qt::CTRL | Qt::Key_V),
                        glyphIcon(Glyph::Paste));
    // Cut and copy keep QAction's enabled default; paste has to be enabled elsewhere before it can
    // run.
    actEditPaste->setEnabled(false);

    actWindowCascade = make(21, 52, QStringLiteral("Überlappend"), QKeySequence(),
                            standardIcon(QStyle::SP_TitleBarNormalButton));
    actWindowHorizontal = make(22, 53, QStringLiteral("Horizontal anordnen"), QKeySequence(),
                               standardIcon(QStyle::SP_ToolBarVerticalExtensionButton));
    actWindowVertical = make(23, 54, QStringLiteral("Vertikal anordnen"), QKeySequence(),
                             standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    actWindowMinimize = make(24, 55, QStringLiteral("Alle minimieren"));
    actWindowArrange = make(25, 56, QStringLiteral("A&lle anordnen"));

    actFuncShowAll = make(446, -1, QStringLiteral("Alle anzeigen"));
    actFuncHideAll = make(447, -1, QStringLiteral("Alle ausblenden"));
    actFuncSegments = make(443, -1, QStringLiteral("Segmentmarken"));
    actFuncErrors = make(444, -1, QStringLiteral("Fehlermarken"));
    // Being checkable is what makes actFuncSegmentsExecute and actFuncErrorsExecute work: Qt flips
    // the mark before it emits triggered, and they read it as the new visibility. Without it
    // isChecked() would stay false and the marks could not be switched on.
    actFuncSegments->setCheckable(true);
    actFuncErrors->setCheckable(true);
    // Entries 319 and 320 also serve actFuncChannelCaptionExecute in its input box, so rewording
    // them changes both places.
    actFuncChannelCaption = make(319, 320, QStringLiteral("Kanalbezeichnung"));

    actTempStart = make(187, 187, QStringLiteral("Temperierung einschalten"), QKeySequence(Qt::Key_F5),
                        standardIcon(QStyle::SP_MediaPlay));
    actTempCirculation = make(351, 351, QStringLiteral("Umwälzung einschalten"), QKeySequence(Qt::Key_F6),
                              standardIcon(QStyle::SP_BrowserReload));
    actTempStop = make(188, 188, QStringLiteral("Temperierung/Umwälzung ausschalten"), QKeySequence(Qt::Key_F9),
                       standardIcon(QStyle::SP_MediaStop));
    actTempSet = make(189, 189, QStringLiteral("Sollwert setzen"), QKeySequence(Qt::Key_F10));

    actHelpHandbook = make(31, 60, QStringLiteral("Handbuch (PDF-Format)"));
    actAbout = make(80, -1, QStringLiteral("Über"));
    actInfo = make(32, -1, QStringLiteral("Info"));

    // Despite their prefix these are actions like those above, not menus.
    mnuPrintProtocol = make(69, -1, QStringLiteral("Ereignisprotokoll"));
    mnuPrintMemo = make(-1, -1, QStringLiteral("Memo"));
    mnuTotalFocus = make(26, 57, QStringLiteral("Übersicht"), QKeySequence(Qt::CTRL | Qt::Key_T));
    mnuSeriesShowLeft = make(27, 58, QStringLiteral("Linke Achse anordnen"), QKeySequence(Qt::CTRL | Qt::Key_W));
    mnuSeriesShowRight = make(324, 324, QStringLiteral("Rechte Achse anordnen"),
                              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W));
    mnuGerman = make(29, -1, QStringLiteral("German"));
    mnuEnglish = make(30, -1, QStringLiteral("English"));
}

// Needs the actions from createActions. Menus refer to actions without owning them, so an action
// shown in a menu and on the tool bar is one object: enabling, checking or renaming it shows in
// both.
void TfrmMainWindow::createMenus()
{
    QMenuBar* bar = menuBar();
    // The title is bound without a test, so every menu needs a real text entry; -1 is allowed for
    // the hint alone, as for mnuFunc. Menus carry their caption in the property "title", where
    // actions use "text".
    auto bindMenu = [this](QMenu* menu, int textId, int hintId) {
        texts.bind(menu, "title", textId);
        if (hintId >= 0)
            texts.bindHint(menu, hintId);
    };

    mnuFile = bar->addMenu(QStringLiteral("&Datei"));
    bindMenu(mnuFile, 0, 33);
    mnuFileNewItem = mnuFile->addMenu(QStringLiteral("&Neu"));
    bindMenu(mnuFileNewItem, 6, 39);
    for (QAction* a : {actDataRecord, actVisualization, actProgrammer, actSegmora, actServiceRecord})
        mnuFileNewItem->addAction(a);
    mnuFile->addAction(actFileOpen);
    // Append has no other way in.
    mnuFile->addAction(actFileAppend);
    mnuFile->addAction(actFileClose);
    mnuFile->addAction(actFileSave);
    mnuFile->addSeparator();
    // The chart and the two texts go different ways: actFilePrint is forwarded to the channel
    // window's preview, the other two end in printWindowTexts.
    mnuPrint = mnuFile->addMenu(QStringLiteral("Drucken"));
    bindMenu(mnuPrint, 13, 46);
    mnuPrint->addAction(actFilePrint);
    mnuPrint->addAction(mnuPrintProtocol);
    mnuPrint->addAction(mnuPrintMemo);
    mnuFile->addAction(actFilePrintSetup);
    mnuFile->addAction(actFileExport);
    mnuFile->addSeparator();
    mnuFile->addAction(actFileExit);

    mnuEdit = bar->addMenu(QStringLiteral("&Bearbeiten"));
    bindMenu(mnuEdit, 1, 34);
    mnuEdit->addAction(actEditCut);
    mnuEdit->addAction(actEditCopy);
    mnuEdit->addAction(actEditPaste);

    mnuWindow = bar->addMenu(QStringLiteral("&Fenster"));
    bindMenu(mnuWindow, 2, 35);
    for (QAction* a : {actWindowCascade, actWindowHorizontal, actWindowVertical, actWindowMinimize, actWindowArrange})
        mnuWindow->addAction(a);

    mnuZoom = bar->addMenu(QStringLiteral("&Zoom"));
    bindMenu(mnuZoom, 3, 36);
    mnuZoom->addAction(mnuTotalFocus);
    mnuZoom->addAction(mnuSeriesShowLeft);
    mnuZoom->addAction(mnuSeriesShowRight);

    mnuFunc = bar->addMenu(QStringLiteral("F&unktionen"));
    bindMenu(mnuFunc, 442, -1);
    mnuFunc->addAction(actFuncShowAll);
    mnuFunc->addAction(actFuncHideAll);
    mnuFunc->addSeparator();
    mnuFunc->addAction(actFuncSegments);
    mnuFunc->addAction(actFuncErrors);
    mnuFunc->addSeparator();
    mnuFunc->addAction(actFuncChannelCaption);

    mnuDevice = bar->addMenu(QStringLiteral("Temperierung"));
    bindMenu(mnuDevice, 190, 195);
    for (QAction* a : {actTempStart, actTempCirculation, actTempStop, actTempSet})
        mnuDevice->addAction(a);

    mnuLanguage = bar->addMenu(QStringLiteral("S&prache / &Language"));
    bindMenu(mnuLanguage, 4, 37);
    mnuLanguage->addAction(mnuGerman);
    mnuLanguage->addAction(mnuEnglish);

    mnuHelp = bar->addMenu(QStringLiteral("&Hilfe"));
    bindMenu(mnuHelp, 5, 38);
    mnuHelp->addAction(actHelpHandbook);
    mnuHelp->addSeparator();
    mnuHelp->addAction(actAbout);
    mnuHelp->addAction(actInfo);

    // Offers the same action objects as the File / New submenu, so their state agrees. The two
    // lists are separate, and a new kind of window has to be entered in both.
    popupAdd = new QMenu(this);
    for (QAction* a : {actDataRecord, actVisualization, actProgrammer, actSegmora, actServiceRecord})
        popupAdd->addAction(a);
}

// Needs the actions from createActions. It mixes shared actions, whose state follows the menus,
// with buttons and fields that exist on the tool bar alone and have to be enabled and disabled one
// by one.
void TfrmMainWindow::createToolBar()
{
    brToolBar = addToolBar(QStringLiteral("brToolBar"));
    brToolBar->setObjectName(QStringLiteral("brToolBar"));
    brToolBar->setMovable(false);
    brToolBar->setIconSize(QSize(kToolIconSide, kToolIconSide));

    // These buttons have no caption, so the bound hint is the one text that explains them.
    // addWidget appends, which makes the order of the calls the order on the bar.
    auto button = [this](const QIcon& icon, int hintId) {
        auto* b = new QToolButton(brToolBar);
        b->setIcon(withDisabledLook(icon));
        b->setAutoRaise(true);
        brToolBar->addWidget(b);
        texts.bindHint(b, hintId);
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
    // These two have no picture and appear as text, so their captions in each language count
    // towards the width of the bar.
    brToolBar->addAction(actFuncShowAll);
    brToolBar->addAction(actFuncHideAll);
    brToolBar->addSeparator();
    cmdAutomaticStart = button(glyphIcon(Glyph::Calendar), 425);
    cmdRamp = button(glyphIcon(Glyph::Ramp), 426);
    brToolBar->addSeparator();
    cmdTPLoad = button(standardIcon(QStyle::SP_DirOpenIcon), 342);
    // Starts with the same standard picture as actTempStart further right; the hint tells the two
    // apart.
    cmdTPStartStop = button(standardIcon(QStyle::SP_MediaPlay), 354);
    cmdNextSegment = button(standardIcon(QStyle::SP_MediaSkipForward), 355);
    cmdHoldSegment = button(standardIcon(QStyle::SP_MediaPause), 356);
    brToolBar->addSeparator();
    lblTemp = new QLabel(QStringLiteral("  Temperiermethode "), brToolBar);
    texts.bind(lblTemp, "text", 183);
    brToolBar->addWidget(lblTemp);
    cmbTempMode = new QComboBox(brToolBar);
    // The position carries the meaning: 0 is internal, 1 is process. The language switch below
    // relabels the items by index, so both must exist and keep this order.
    cmbTempMode->addItems({QStringLiteral("Intern"), QStringLiteral("Prozess")});
    cmbTempMode->setMaxVisibleItems(2);
    // The language switch shows the first item again, whichever was selected.
    texts.bindCustom(cmbTempMode, [this](const platform::TextBindings::Lookup& t) {
        cmbTempMode->setItemText(0, t(184));
        cmbTempMode->setItemText(1, t(185));
        // If item 1 was selected, this emits currentIndexChanged and connected slots run during
        // the language switch; if item 0 was, nothing is emitted.
        cmbTempMode->setCurrentIndex(0);
    });
    brToolBar->addWidget(cmbTempMode);
    brToolBar->addAction(actTempCirculation);
    brToolBar->addAction(actTempStart);
    brToolBar->addAction(actTempStop);
    lblSetpoint = new QLabel(QStringLiteral("  Sollwert [°C] "), brToolBar);
    texts.bind(lblSetpoint, "text", 182);
    brToolBar->addWidget(lblSetpoint);
    edSetPoint = new QLineEdit(QStringLiteral("+20,00"), brToolBar);
    edSetPoint->setMaximumWidth(70);
    brToolBar->addWidget(edSetPoint);
    brToolBar->addAction(actTempSet);
}

// Builds the channel panels, the add panel and the window area, all owned through the central
// widget. Panels exist for every channel from the start and are shown or hidden rather than
// created on demand.
void TfrmMainWindow::createChannelBar()
{
    // The central area: the channel bar above the frame of the channel windows.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    fpnlGroup = new QWidget(central);
    fpnlGroup->setObjectName(QStringLiteral("fpnlGroup"));
    // Room for a 26-pixel panel and the 2-pixel margins above and below (30), with 2 to spare.
    fpnlGroup->setFixedHeight(32);
    auto* flow = new QHBoxLayout(fpnlGroup);
    flow->setContentsMargins(2, 2, 2, 2);
    flow->setSpacing(4);
    QFont panelFont(QStringLiteral("Tahoma"));
    // A size in pixels does not grow with the screen's font resolution, so the text keeps fitting
    // the fixed panel height.
    panelFont.setPixelSize(11);
    // channelPanels is indexed by channel number from 1, while channelInUse counts from 0: channel
    // 3 is channelPanels[3] but channelInUse[2].
    for (int n = 1; n <= channelCount; ++n) {
        auto* panel = new TChannelPanel(QStringLiteral("Kanal %1").arg(n), fpnlGroup);
        // The width is fixed, so a long caption is shortened by shownText instead of pushing the
        // other panels aside.
        panel->setFixedSize(140, 26);
        panel->setFont(panelFont);
        panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        panel->setObjectName(QStringLiteral("pnlChannel%1").arg(n));
        // A hidden panel takes no room in the layout, so the add panel, appended after the loop,
        // moves up to the last visible channel.
        panel->setVisible(n == 1);
        flow->addWidget(panel);
        channelPanels[n] = panel;
        // n is captured by value, which gives each panel its own number; by reference it would
        // refer to a loop variable that is gone when the click comes.
        connect(panel, &TChannelPanel::clicked, this, [this, n] { showChannel(n); });
    }
    pnlChannelAdd = new TChannelPanel(QStringLiteral("+"), fpnlGroup);
    pnlChannelAdd->setObjectName(QStringLiteral("pnlChannelAdd"));
    pnlChannelAdd->setFixedSize(26, 26);
    QFont addFont(QStringLiteral("Tahoma"));
    addFont.setPixelSize(16);
    pnlChannelAdd->setFont(addFont);
    flow->addWidget(pnlChannelAdd);
    // Takes up the remaining width, so the panels stay together on the left.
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
    // From here on this window's eventFilter sees the events of mdiArea first. Both mdiArea and
    // pnlBigPanel are set by now, so the filter can use them.
    mdiArea->installEventFilter(this);

    column->addWidget(fpnlGroup);
    // The stretch gives the window area all the height the channel bar leaves, and the full height
    // while the bar is hidden.
    column->addWidget(mdiArea, 1);
    setCentralWidget(central);
}

// Run this after the actions, menus, tool bar and both timers have been created: the table copies
// the pointers as they are now, and a null one would crash in the loop. The channel bar's widgets
// are absent because createChannelBar names them itself. A new component needs its own entry here
// to be found by name.
void TfrmMainWindow::nameComponents()
{
    const std::pair<QObject*, const char*> components[] = {
        {mnuFile, "mnuFile"}, {mnuFileNewItem, "mnuFileNewItem"}, {mnuPrint, "mnuPrint"}, {mnuEdit, "mnuEdit"},
        {mnuWindow, "mnuWindow"}, {mnuZoom, "mnuZoom"}, {mnuFunc, "mnuFunc"}, {mnuDevice, "mnuDevice"},
        {mnuLanguage, "mnuLanguage"}, {mnuHelp, "mnuHelp"}, {popupAdd, "popupAdd"},
        {mnuPrintProtocol, "mnuPrintProtocol"}, {mnuPrintMemo, "mnuPrintMemo"}, {mnuTotalFocus, "mnuTotalFocus"},
        {mnuSeriesShowLeft, "mnuSeriesShowLeft"}, {mnuSeriesShowRight, "mnuSeriesShowRight"},
        {mnuGerman, "mnuGerman"}, {mnuEnglish, "mnuEnglish"},
        {actDataRecord, "actDataRecord"}, {actVisualization, "actVisualization"}, {actProgrammer, "actProgrammer"},
        {actSegmora, "actSegmora"}, {actServiceRecord, "actServiceRecord"}, {actFileOpen, "actFileOpen"},
        {actFileAppend, "actFileAppend"}, {actFileClose, "actFileClose"}, {actFileSave, "actFileSave"},
        {actFilePrint, "actFilePrint"}, {actFilePrintSetup, "actFilePrintSetup"}, {actFileExport, "actFileExport"},
        {actFileExit, "actFileExit"}, {actEditCut, "actEditCut"}, {actEditCopy, "actEditCopy"},
        {actEditPaste, "actEditPaste"}, {actWindowCascade, "actWindowCascade"},
        {actWindowHorizontal, "actWindowHorizontal"}, {actWindowVertical, "actWindowVertical"},
        {actWindowMinimize, "actWindowMinimize"}, {actWindowArrange, "actWindowArrange"},
        {actFuncShowAll, "actFuncShowAll"}, {actFuncHideAll, "actFuncHideAll"}, {actFuncSegments, "actFuncSegments"},
        {actFuncErrors, "actFuncErrors"}, {actFuncChannelCaption, "actFuncChannelCaption"},
        {actTempStart, "actTempStart"}, {actTempCirculation, "actTempCirculation"}, {actTempStop, "actTempStop"},
        {actTempSet, "actTempSet"}, {actHelpHandbook, "actHelpHandbook"}, {actAbout, "actAbout"},
        {actInfo, "actInfo"}, {cmdAutomaticStart, "cmdAutomaticStart"}, {cmdRamp, "cmdRamp"},
        {cmdTPLoad, "cmdTPLoad"}, {cmdTPStartStop, "cmdTPStartStop"}, {cmdNextSegment, "cmdNextSegment"},
        {cmdHoldSegment, "cmdHoldSegment"}, {lblTemp, "lblTemp"}, {cmbTempMode, "cmbTempMode"},
        {lblSetpoint, "lblSetpoint"}, {edSetPoint, "edSetPoint"}, {tmrPopUp, "tmrPopUp"},
        {tmrKillThread, "tmrKillThread"}};
    for (const auto& [component, name] : components)
        component->setObjectName(QLatin1String(name));
}
