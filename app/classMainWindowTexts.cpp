// The main window's texts in the chosen language, and the language commands.
#include "classMainWindow.h"

#include "Classlanguage.h"
#include "classInfoWindow.h"

#include "FileFilter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace {

// A hint "short|long": the short part is the tool tip, the long part the status line.
struct Hint {
    QString shortHint;
    QString longHint;
};

Hint splitHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {hint, hint};
    return {hint.left(bar), hint.mid(bar + 1)};
}

void setHint(QAction* action, const QString& hint)
{
    const Hint h = splitHint(hint);
    action->setToolTip(h.shortHint);
    action->setStatusTip(h.longHint);
}

void setHint(QMenu* menu, const QString& hint)
{
    setHint(menu->menuAction(), hint);
}

void setHint(QWidget* widget, const QString& hint)
{
    const Hint h = splitHint(hint);
    widget->setToolTip(h.shortHint);
    widget->setStatusTip(h.longHint);
}

// The mark of the active language in the language menu.
QIcon languageMark()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1F, 0x7A, 0x1F), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    return QIcon(pm);
}

} // namespace

void TfrmMainWindow::applyLanguage(int lang)
{
    language->setLanguage(lang);
    auto t = [this](int id) { return language->getText(id); };

    mnuFile->setTitle(t(0));
    mnuEdit->setTitle(t(1));
    mnuWindow->setTitle(t(2));
    mnuZoom->setTitle(t(3));
    mnuLanguage->setTitle(t(4));
    mnuHelp->setTitle(t(5));
    mnuFileNewItem->setTitle(t(6));
    actDataRecord->setText(t(7));
    actVisualization->setText(t(8));
    actProgrammer->setText(t(9));
    actServiceRecord->setText(t(549));
    actFileOpen->setText(t(10));
    actFileAppend->setText(t(545));
    actFileClose->setText(t(11));
    actFileSave->setText(t(12));
    mnuPrint->setTitle(t(13));
    actFilePrint->setText(t(14));
    mnuPrintProtocol->setText(t(69));
    actFilePrintSetup->setText(t(16));
    actFileExit->setText(t(17));
    actEditCut->setText(t(18));
    actEditCopy->setText(t(19));
    actEditPaste->setText(t(20));
    actWindowCascade->setText(t(21));
    actWindowHorizontal->setText(t(22));
    actWindowVertical->setText(t(23));
    actWindowMinimize->setText(t(24));
    actWindowArrange->setText(t(25));
    mnuTotalFocus->setText(t(26));
    mnuSeriesShowLeft->setText(t(27));
    mnuSeriesShowRight->setText(t(324));
    mnuGerman->setText(t(29));
    mnuEnglish->setText(t(30));
    actHelpHandbook->setText(t(31));
    actInfo->setText(t(32));
    actAbout->setText(t(80));
    actTempCirculation->setText(t(351));
    actTempStart->setText(t(187));
    actTempStop->setText(t(188));
    actTempSet->setText(t(189));
    mnuDevice->setTitle(t(190));
    actFileExport->setText(t(325));
    mnuFunc->setTitle(t(442));
    actFuncSegments->setText(t(443));
    actFuncErrors->setText(t(444));
    actFuncShowAll->setText(t(446));
    actFuncHideAll->setText(t(447));
    actFuncChannelCaption->setText(t(319));
    setHint(actFuncChannelCaption, t(320));
    setHint(mnuFile, t(33));
    setHint(mnuEdit, t(34));
    setHint(mnuWindow, t(35));
    setHint(mnuZoom, t(36));
    setHint(mnuLanguage, t(37));
    setHint(mnuHelp, t(38));
    setHint(mnuFileNewItem, t(39));
    setHint(actDataRecord, t(40));
    setHint(actVisualization, t(41));
    setHint(actProgrammer, t(42));
    setHint(actFileOpen, t(43));
    setHint(actFileAppend, t(540));
    setHint(actFileClose, t(44));
    setHint(actFileSave, t(45));
    setHint(mnuPrint, t(46));
    setHint(actFilePrintSetup, t(47));
    setHint(actFileExit, t(48));
    setHint(actEditCut, t(49));
    setHint(actEditCopy, t(50));
    setHint(actEditPaste, t(51));
    setHint(actWindowCascade, t(52));
    setHint(actWindowHorizontal, t(53));
    setHint(actWindowVertical, t(54));
    setHint(actWindowMinimize, t(55));
    setHint(actWindowArrange, t(56));
    setHint(mnuDevice, t(195));
    setHint(actTempCirculation, t(351));
    setHint(actTempStart, t(187));
    setHint(actTempStop, t(188));
    setHint(actTempSet, t(189));
    setHint(mnuTotalFocus, t(57));
    setHint(mnuSeriesShowLeft, t(58));
    setHint(mnuSeriesShowRight, t(324));
    setHint(actHelpHandbook, t(60));
    setHint(cmdAutomaticStart, t(425));
    setHint(cmdRamp, t(426));
    lblSetpoint->setText(t(182));
    lblTemp->setText(t(183));
    cmbTempMode->setItemText(0, t(184));
    cmbTempMode->setItemText(1, t(185));
    cmbTempMode->setCurrentIndex(0);
    setHint(cmdTPLoad, t(342));
    setHint(cmdTPStartStop, t(354));
    setHint(cmdNextSegment, t(355));
    setHint(cmdHoldSegment, t(356));
    if (frmWait)
        frmWait->txtWait->setText(t(138));
    dlgOpenDialog = {t(349), platform::qtFileFilter(t(361))};
    dlgSaveDialog = {t(362), platform::qtFileFilter(t(363))};
}

void TfrmMainWindow::markLanguage(int lang)
{
    mnuGerman->setIcon(lang == CLanguage::German ? languageMark() : QIcon());
    mnuEnglish->setIcon(lang == CLanguage::German ? QIcon() : languageMark());
}

void TfrmMainWindow::mnuGermanClick()
{
    languageIndex = CLanguage::German;
    markLanguage(languageIndex);
    applyLanguage(languageIndex);
}

void TfrmMainWindow::mnuEnglishClick()
{
    languageIndex = CLanguage::English;
    markLanguage(languageIndex);
    applyLanguage(languageIndex);
}
