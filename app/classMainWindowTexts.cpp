// The main window's texts in the chosen language, and the language commands.
#include "classMainWindow.h"

#include "Classlanguage.h"
#include "classInfoWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLibraryInfo>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QTranslator>

namespace {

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
    texts.apply([this](int id) { return language->getText(id); });
    // Free slots are named by the text table; a used slot keeps what its window wrote.
    for (int n = 1; n <= channelCount; ++n)
        if (channelPanels[n] && channelPanels[n]->Tag == 0)
            channelPanels[n]->setText(language->getText(138 + n));
    applyQtTranslations(lang);
}

void TfrmMainWindow::applyQtTranslations(int lang)
{
    // Qt's own dialogs (file dialogs, standard buttons) speak the program's language, not the system's.
    if (qtTranslator) {
        QCoreApplication::removeTranslator(qtTranslator);
        delete qtTranslator;
        qtTranslator = nullptr;
    }
    if (lang != CLanguage::German)
        return;
    auto* translator = new QTranslator(this);
    if (!translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    qtTranslator = translator;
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
    applyLanguageToChannels();
}

void TfrmMainWindow::mnuEnglishClick()
{
    languageIndex = CLanguage::English;
    markLanguage(languageIndex);
    applyLanguage(languageIndex);
    applyLanguageToChannels();
}
