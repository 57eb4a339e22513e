// The language switch with every window kind open: texts follow the language, and every selection,
// every typed value and what the change handlers maintain stay as the user left them.
#include "WindowTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace windowtest;

namespace {

QString textIn(int lang, int id)
{
    return CLanguage::getTextForLanguage(lang, id);
}

// What the user set on one window's connection tab.
struct TabState {
    int page;
    QString host;
    QString port;
    int baud;
    int parity;
    int axisStyle;
    int size;
    QString rate;
    bool segment;
    QString memo;
};

TabState stateOf(TmdiSubWindow* w)
{
    return {connectionTab(w).interfaceControl->currentIndex(), connectionTab(w).ipHost->text(), connectionTab(w).ipPort->text(),
            connectionTab(w).serialBaudrate->currentIndex(), connectionTab(w).rs485Parity->currentIndex(), connectionTab(w).recordAxisStyle->currentIndex(),
            connectionTab(w).recordSize->currentIndex(), connectionTab(w).recordRateList->currentText(), connectionTab(w).recordSegment->isChecked(),
            w->memMemo->toPlainText()};
}

void compareState(const TabState& got, const TabState& want)
{
    QCOMPARE(got.page, want.page);
    QCOMPARE(got.host, want.host);
    QCOMPARE(got.port, want.port);
    QCOMPARE(got.baud, want.baud);
    QCOMPARE(got.parity, want.parity);
    QCOMPARE(got.axisStyle, want.axisStyle);
    QCOMPARE(got.size, want.size);
    QCOMPARE(got.rate, want.rate);
    QCOMPARE(got.segment, want.segment);
    QCOMPARE(got.memo, want.memo);
}

void switchTo(TfrmMainWindow& main, int lang)
{
    if (lang == CLanguage::German)
        main.mnuGermanClick();
    else
        main.mnuEnglishClick();
}

} // namespace

class TestWindowLanguage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // No settings file of another run decides the starting selections.
        QVERIFY(temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
    }
    void init() { QVERIFY(ProgramFolder().copied); }

    void switchKeepsEverySelectionAndValue()
    {
        Program p;
        switchTo(*p.main, CLanguage::German);
        // Slots 1..5: data record, file view, programmer, program editor, service record.
        for (int kind : {int(WindowKind::dataRecord), int(WindowKind::fileView), int(WindowKind::programmer),
                         int(WindowKind::programEditor), int(WindowKind::serviceRecord)})
            openKind(*p.main, kind);
        QCOMPARE(p.prompts.messages(), QStringList());
        for (int n = 1; n <= 5; ++n)
            QVERIFY(channelWindow(n));
        const QString serviceCaption = textIn(CLanguage::German, 548) + QLatin1Char('5');
        QCOMPARE(channelWindow(5)->windowTitle(), serviceCaption);

        // Every window gets values other than its starting ones.
        std::map<int, TabState> wanted;
        for (int n = 1; n <= 5; ++n) {
            TmdiSubWindow* w = channelWindow(n);
            connectionTab(w).interfaceControl->setCurrentIndex(0);
            connectionTab(w).ipHost->setText(QStringLiteral("127.000.000.%1").arg(n, 3, 10, QLatin1Char('0')));
            connectionTab(w).ipPort->setText(QStringLiteral("900%1").arg(n));
            connectionTab(w).serialBaudrate->setCurrentIndex(4);
            connectionTab(w).rs485Parity->setCurrentIndex(2);
            connectionTab(w).recordAxisStyle->setCurrentIndex(0);
            connectionTab(w).recordSize->setCurrentIndex(1);
            connectionTab(w).recordRateList->setCurrentText(QStringLiteral("10"));
            connectionTab(w).recordSegment->setChecked(n == 3);
            w->memMemo->setPlainText(QStringLiteral("notes of channel %1").arg(n));
            wanted[n] = stateOf(w);
            QCOMPARE(w->maxRecordSpan, 86400);
            QCOMPARE(w->requestedRecordRate, 10);
        }

        for (int lang : {int(CLanguage::English), int(CLanguage::German)}) {
            switchTo(*p.main, lang);
            const auto t = [lang](int id) { return textIn(lang, id); };
            for (int n = 1; n <= 5; ++n) {
                TmdiSubWindow* w = channelWindow(n);
                compareState(stateOf(w), wanted[n]);
                // What the handlers maintain stays too.
                QCOMPARE(w->maxRecordSpan, 86400);
                QCOMPARE(w->requestedRecordRate, 10);
                // The items follow the language.
                QCOMPARE(connectionTab(w).recordSize->itemText(1), QStringLiteral("24 ") + t(532));
                QCOMPARE(connectionTab(w).recordAxisStyle->currentText(), t(84));
                QCOMPARE(tabText(w, w->tabDataConnection), t(65));
                QCOMPARE(connectionTab(w).commParam->title(), t(204));
                QCOMPARE(connectionTab(w).recordSegment->text(), t(350));
                QCOMPARE(w->findChild<QLabel*>(QStringLiteral("rs485ClientTxt"))->text(), t(79));
                QCOMPARE(w->dlgOpenDialog2.title, t(348));
                QCOMPARE(w->dlgSaveDialog2.title, t(246));
                QCOMPARE(w->dlgPictureSaveDialog.title, t(360));
                QVERIFY2(w->dlgOpenDialog2.filter.contains(QLatin1String("*.tp")), qPrintable(w->dlgOpenDialog2.filter));
                QCOMPARE(w->controlDescriptions.size(), size_t(20));
                QCOMPARE(w->controlDescriptions[t(451)], t(471));
                QCOMPARE(w->controlDescriptions[t(469)], t(489));
            }
            QCOMPARE(channelWindow(1)->windowTitle(), t(135) + QLatin1Char('1'));
            QCOMPARE(channelWindow(2)->windowTitle(), t(136) + QLatin1Char('2'));
            QCOMPARE(channelWindow(3)->windowTitle(), t(203) + QLatin1Char('3'));
            QCOMPARE(channelWindow(4)->windowTitle(), t(206) + QLatin1Char('4'));
            // The service window keeps the language it was opened in; its panel follows.
            QCOMPARE(channelWindow(5)->windowTitle(), serviceCaption);
            QCOMPARE(p.main->channelPanels[3]->text(), t(9));
            QCOMPARE(p.main->channelPanels[4]->text(), QStringLiteral("TPSegmora"));
            QCOMPARE(p.main->channelPanels[5]->text(), t(549));
            QCOMPARE(tabText(channelWindow(3), channelWindow(3)->tabExplorer), t(9));
            QCOMPARE(tabText(channelWindow(4), channelWindow(4)->tabExplorer), t(207));
            QCOMPARE(p.prompts.messages(), QStringList());

            QVERIFY(QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR)));
            const QString name = lang == CLanguage::German ? QStringLiteral("window_language_de.png")
                                                           : QStringLiteral("window_language_en.png");
            TmdiSubWindow* w = channelWindow(3);
            p.main->showChannel(3);
            w->tabDataControl->setCurrentWidget(w->tabDataConnection);
            // The layouts take the new texts' sizes when their requests are served.
            QCoreApplication::processEvents();
            QVERIFY(w->grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/") + name));
        }
    }

    void firstFillSelectsTheStartingEntries()
    {
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        QCOMPARE(connectionTab(w).recordAxisStyle->currentIndex(), 1);
        QCOMPARE(connectionTab(w).recordSize->currentIndex(), 0);
        QCOMPARE(connectionTab(w).recordSize->count(), 2);
        QCOMPARE(w->maxRecordSpan, 43200);
    }

private:
    QTemporaryDir temp;
};

QTEST_MAIN(TestWindowLanguage)
#include "tst_window_language.moc"
