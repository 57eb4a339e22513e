// The language switch with every window kind open: texts follow the language, and every selection,
// every typed value and what the change handlers maintain stay as the user left them.
#include "WindowTestSupport.h"
#include "ChannelRecording.h"
#include "RecordFileKeeper.h"
#include "RecordingSession.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace windowtest;

namespace {

// Expected texts are looked up by id in the program's own text table, so a check compares what a
// widget shows with the table entry for that language instead of a spelled-out string.
QString textIn(int lang, int id)
{
    return CLanguage::getTextForLanguage(lang, id);
}

// What the user set on one window's connection tab.
struct TabState {
    // stateOf fills these fields by position, so their order must match its initializer list; two
    // swapped int fields would still compile and only mix up the values.
    int page;
    QString host;
    QString port;
    int baud;
    int parity;
    int axisStyle;
    int size;
    // The rate is kept as the shown text, while the other lists are kept as indexes because their
    // entries can change wording with the language.
    QString rate;
    bool segment;
    QString memo;
};

// Reads everything back from the live widgets, so a snapshot holds what they accepted and not what
// the test tried to set.
TabState stateOf(TmdiSubWindow* w)
{
    return {connectionTab(w).interfaceControl->currentIndex(), connectionTab(w).ipHost->text(), connectionTab(w).ipPort->text(),
            connectionTab(w).serialBaudrate->currentIndex(), connectionTab(w).rs485Parity->currentIndex(), connectionTab(w).recordAxisStyle->currentIndex(),
            connectionTab(w).recordSize->currentIndex(), connectionTab(w).recordRateList->currentText(), connectionTab(w).recordSegment->isChecked(),
            w->infoPages().memo()->toPlainText()};
}

// A failing QCOMPARE leaves only this function: the test is marked as failed, but the caller
// carries on with its next check.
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

// Goes through the menu handlers, the path a user's choice takes. Any value other than German
// selects English.
void switchTo(TfrmMainWindow& main, int lang)
{
    if (lang == CLanguage::German)
        main.mnuGermanClick();
    else
        main.mnuEnglishClick();
}

} // namespace

// Each test builds its own Program, so windows and slots do not carry over from one test to the
// next; what the tests share is the temporary folder below.
class TestWindowLanguage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // No settings file of another run decides the starting selections.
        QVERIFY(temp.isValid());
        // The environment holds for the whole process, so this has to happen before the first
        // Program exists. On Unix, Qt takes its temporary path from TMPDIR.
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
    }
    // Qt Test calls init before each test function and skips that function when the check here
    // fails.
    void init() { QVERIFY(ProgramFolder().copied); }

    // Opens one window of each kind in German, gives each its own values, takes a snapshot, then
    // switches to English and back. Both passes compare against the same snapshot, so a value lost
    // in either direction shows up.
    void switchKeepsEverySelectionAndValue()
    {
        Program p;
        // Starting in German makes the first pass of the language loop, English, a real change and
        // the second a return to the starting language.
        switchTo(*p.main, CLanguage::German);
        // Slots 1..5: data record, file view, programmer, program editor, service record.
        for (int kind : {int(WindowKind::dataRecord), int(WindowKind::fileView), int(WindowKind::programmer),
                         int(WindowKind::programEditor), int(WindowKind::serviceRecord)})
            openKind(*p.main, kind);
        QCOMPARE(p.prompts.messages(), QStringList());
        // The loops below use these pointers unchecked, so a window that did not open has to end
        // the test here.
        for (int n = 1; n <= 5; ++n)
            QVERIFY(channelWindow(n));
        // The caption is text 548 followed by the channel number. It is fixed here in German
        // because the later checks expect it unchanged in both languages.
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
            // Entry 1 is the 24-hour size: 24 * 3600 gives the 86400 seconds checked below. A
            // fresh window starts at entry 0 with 43200.
            connectionTab(w).recordSize->setCurrentIndex(1);
            connectionTab(w).recordRateList->setCurrentText(QStringLiteral("10"));
            // Only window 3 has the box checked, so both states of it have to survive the switch.
            connectionTab(w).recordSegment->setChecked(n == 3);
            w->infoPages().memo()->setPlainText(QStringLiteral("notes of channel %1").arg(n));
            wanted[n] = stateOf(w);
            // These two values are not widget contents but what the change handlers derived from
            // the selections, which shows that the handlers ran before any switch.
            QCOMPARE(w->recordFiles().maxRecordSpan(), 86400);
            QCOMPARE(w->channelRecording().requestedRecordRate(), 10);
        }

        for (int lang : {int(CLanguage::English), int(CLanguage::German)}) {
            switchTo(*p.main, lang);
            const auto t = [lang](int id) { return textIn(lang, id); };
            for (int n = 1; n <= 5; ++n) {
                TmdiSubWindow* w = channelWindow(n);
                compareState(stateOf(w), wanted[n]);
                // What the handlers maintain stays too.
                QCOMPARE(w->recordFiles().maxRecordSpan(), 86400);
                // Clearing and refilling a combo box signals index changes on the way, so a
                // correct selection at the end does not prove that the handlers' values are
                // intact.
                QCOMPARE(w->channelRecording().requestedRecordRate(), 10);
                // The items follow the language.
                QCOMPARE(connectionTab(w).recordSize->itemText(1), QStringLiteral("24 ") + t(532));
                // Entry 0 was selected above; the same index must now show text 84 in the new
                // language.
                QCOMPARE(connectionTab(w).recordAxisStyle->currentText(), t(84));
                QCOMPARE(tabText(w, TmdiSubWindow::Tab::dataConnection), t(65));
                QCOMPARE(connectionTab(w).commParam->title(), t(204));
                QCOMPARE(connectionTab(w).recordSegment->text(), t(350));
                QCOMPARE(w->findChild<QLabel*>(QStringLiteral("rs485ClientTxt"))->text(), t(79));
                QCOMPARE(w->editorPage().dlgOpenDialog2().title, t(348));
                QCOMPARE(w->editorPage().dlgSaveDialog2().title, t(246));
                QCOMPARE(w->pictureSaveDialog().title, t(360));
                const QString filter = w->editorPage().dlgOpenDialog2().filter;
                // The wording of the filter may change with the language, but the file pattern in
                // it must not.
                QVERIFY2(filter.contains(QLatin1String("*.tp")), qPrintable(filter));
                // The descriptions are keyed by translated names, so the keys change with the
                // language too. Keys left over from the previous language would push the count
                // past 20. In both pairs checked the description's id is the name's id plus 20:
                // 451 gives 471, 469 gives 489.
                QCOMPARE(w->series().controlDescriptions().size(), size_t(20));
                QCOMPARE(w->series().controlDescriptions().at(t(451)), t(471));
                QCOMPARE(w->series().controlDescriptions().at(t(469)), t(489));
            }
            QCOMPARE(channelWindow(1)->windowTitle(), t(135) + QLatin1Char('1'));
            QCOMPARE(channelWindow(2)->windowTitle(), t(136) + QLatin1Char('2'));
            QCOMPARE(channelWindow(3)->windowTitle(), t(203) + QLatin1Char('3'));
            QCOMPARE(channelWindow(4)->windowTitle(), t(206) + QLatin1Char('4'));
            // The service window keeps the language it was opened in; its panel follows.
            QCOMPARE(channelWindow(5)->windowTitle(), serviceCaption);
            QCOMPARE(channelPanel(*p.main, 3)->text(), t(9));
            // This panel's name is the same in both languages, so it is compared with a literal
            // and not with a table entry.
            QCOMPARE(channelPanel(*p.main, 4)->text(), QStringLiteral("TPSegmora"));
            QCOMPARE(channelPanel(*p.main, 5)->text(), t(549));
            // The explorer tab is labelled by window kind: text 9 in the programmer window, text
            // 207 in the program editor.
            QCOMPARE(tabText(channelWindow(3), TmdiSubWindow::Tab::explorer), t(9));
            QCOMPARE(tabText(channelWindow(4), TmdiSubWindow::Tab::explorer), t(207));
            QCOMPARE(p.prompts.messages(), QStringList());

            // Saving a picture does not create missing folders. mkpath also succeeds when the
            // folder already exists.
            QVERIFY(QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR)));
            const QString name = lang == CLanguage::German ? QStringLiteral("window_language_de.png")
                                                           : QStringLiteral("window_language_en.png");
            TmdiSubWindow* w = channelWindow(3);
            p.main->showChannel(3);
            w->showTab(TmdiSubWindow::Tab::dataConnection);
            // The layouts take the new texts' sizes when their requests are served.
            QCoreApplication::processEvents();
            QVERIFY(w->grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/") + name));
        }
    }

    // Checks the selections nobody has made yet, and that the span already matches them: size
    // entry 0 stands for 12 hours, 12 * 3600 = 43200 seconds.
    void firstFillSelectsTheStartingEntries()
    {
        Program p;
        p.main->actDataRecordExecute();
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        QCOMPARE(connectionTab(w).recordAxisStyle->currentIndex(), 1);
        QCOMPARE(connectionTab(w).recordSize->currentIndex(), 0);
        QCOMPARE(connectionTab(w).recordSize->count(), 2);
        QCOMPARE(w->recordFiles().maxRecordSpan(), 43200);
    }

    // Qt's own dialogs (file dialogs, standard buttons) speak the program's language.
    void qtDialogTextsFollowTheLanguage()
    {
        Program p;
        // With no translation installed, translate returns the source text, which the next check
        // confirms for the starting language.
        const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
        QCOMPARE(lookIn, QStringLiteral("Look in:"));
        switchTo(*p.main, CLanguage::German);
        // QPlatformTheme is the context from which Qt takes the captions of its standard buttons.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
        QVERIFY(QCoreApplication::translate("QFileDialog", "Look in:") != lookIn);
        {
            // Qt's own open dialog, as the open command shows it: no English label or button left.
            QFileDialog dialog(p.main.get(), p.main->dataFileOpenTitle());
            // A native dialog has no Qt labels or buttons to search, so Qt's own widgets must be
            // asked for before the children are collected.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            QStringList shown;
            for (const QLabel* label : dialog.findChildren<QLabel*>())
                shown << label->text();
            for (const QAbstractButton* button : dialog.findChildren<QDialogButtonBox*>().value(0)->buttons())
                shown << button->text();
            // The list's contains compares whole entries, so captions with and without the
            // mnemonic sign are listed separately.
            for (const QString& english : {QStringLiteral("Look in:"), QStringLiteral("File &name:"),
                                           QStringLiteral("File name:"), QStringLiteral("Files of type:"),
                                           QStringLiteral("&Open"), QStringLiteral("Open"), QStringLiteral("Cancel")})
                QVERIFY2(!shown.contains(english), qPrintable(shown.join(QLatin1Char('|'))));
            QVERIFY2(shown.contains(QStringLiteral("Abbrechen")), qPrintable(shown.join(QLatin1Char('|'))));
        }
        // Translations apply to the whole application, so the way back is checked too: the English
        // source texts must return.
        switchTo(*p.main, CLanguage::English);
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

    // Free slots are named from the text table in the session's language; a used slot keeps its name.
    void freeSlotsFollowTheLanguage()
    {
        Program p;
        for (int n = 1; n <= TfrmMainWindow::channelCount; ++n)
            QCOMPARE(channelPanel(*p.main, n)->text(), QStringLiteral("Channel %1").arg(n));
        openKind(*p.main, WindowKind::fileView);
        switchTo(*p.main, CLanguage::German);
        // Slot 1 holds the file view and shows that kind's name, text 8, instead of "Kanal 1"; the
        // loop over free slots therefore starts at 2.
        QCOMPARE(channelPanel(*p.main, 1)->text(), textIn(CLanguage::German, 8));
        for (int n = 2; n <= TfrmMainWindow::channelCount; ++n)
            QCOMPARE(channelPanel(*p.main, n)->text(), QStringLiteral("Kanal %1").arg(n));
        switchTo(*p.main, CLanguage::English);
        QCOMPARE(channelPanel(*p.main, 2)->text(), QStringLiteral("Channel 2"));
    }

    // After a switch no text is cut: the connection tab's lists grow with their entries, and a
    // channel panel whose caption does not fit ends it with an ellipsis.
    void textsFitAfterTheSwitch()
    {
        Program p;
        openKind(*p.main, WindowKind::dataRecord);
        openKind(*p.main, WindowKind::serviceRecord);
        TmdiSubWindow* w = channelWindow(1);
        p.main->showChannel(1);
        w->showTab(TmdiSubWindow::Tab::dataConnection);
        // Lets the tab settle at its English sizes first, so the lists really have to grow when
        // the German entries arrive.
        QCoreApplication::processEvents();
        switchTo(*p.main, CLanguage::German);
        QCoreApplication::processEvents();
        const ConnectionControls tab = connectionTab(w);
        for (QComboBox* box : {tab.recordSize, tab.recordAxisStyle, tab.recordRateList}) {
            QStyleOptionComboBox option;
            option.initFrom(box);
            // initFrom copies only general widget state. The edit field's rectangle can depend on
            // this flag, so it is set by hand.
            option.editable = box->isEditable();
            const QRect field =
                box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
            // Measures every entry and not just the selected one, since the user may pick any of
            // them. The field's width leaves out the frame and the arrow.
            for (int i = 0; i < box->count(); ++i)
                QVERIFY2(field.width() >= box->fontMetrics().horizontalAdvance(box->itemText(i)),
                         qPrintable(QStringLiteral("%1: %2 px for \"%3\"")
                                        .arg(box->objectName())
                                        .arg(field.width())
                                        .arg(box->itemText(i))));
        }
        QVERIFY(QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR)));
        QVERIFY(w->grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/connection_tab_after_switch_de.png")));

        // The German service panel and a long device name: whole or visibly shortened, never cut.
        TChannelPanel* service = channelPanel(*p.main, 2);
        QCOMPARE(service->text(), textIn(CLanguage::German, 549));
        // U+2026 is the ellipsis character. text() keeps the full caption while shownText() gives
        // the possibly shortened form.
        QVERIFY(service->shownText() == service->text() || service->shownText().endsWith(QChar(0x2026)));
        TChannelPanel* device = channelPanel(*p.main, 1);
        device->setText(QStringLiteral("Tobrina 300 Kältethermostat V1.07"));
        QVERIFY2(device->shownText().endsWith(QChar(0x2026)), qPrintable(device->shownText()));
        QCOMPARE(device->text(), QStringLiteral("Tobrina 300 Kältethermostat V1.07"));
        device->setText(QStringLiteral("DEV V1.07"));
        QCOMPARE(device->shownText(), QStringLiteral("DEV V1.07"));
        // The long name is put back so that the saved picture of the channel bar shows a shortened
        // caption.
        device->setText(QStringLiteral("Tobrina 300 Kältethermostat V1.07"));
        QCoreApplication::processEvents();
        QVERIFY(part<QWidget>(*p.main, "fpnlGroup")
                    ->grab()
                    .save(QStringLiteral(CALDI_SCREENSHOT_DIR "/channel_bar_de.png")));
    }

    // The pump-control list drops down as wide as its longest German entry, in both languages.
    void pumpControlListWidth()
    {
        Program p;
        openKind(*p.main, WindowKind::programEditor);
        TmdiSubWindow* w = channelWindow(1);
        QVERIFY(w);
        for (int lang : {int(CLanguage::German), int(CLanguage::English)}) {
            switchTo(*p.main, lang);
            // The German entry is measured in both passes, so the English list must keep the same
            // width: that entry's text width plus 10 pixels.
            const int wanted =
                part<QComboBox>(*w, "cmbPumpControl")->fontMetrics().horizontalAdvance(
                    QStringLiteral("Durchflussregelung (Druckbegrenzung)"))
                + 10;
            QCOMPARE(part<QComboBox>(*w, "cmbPumpControl")->view()->minimumWidth(), wanted);
        }
    }

private:
    // The folder is deleted with this object, so as a member it outlasts every test that uses it
    // through TMPDIR.
    QTemporaryDir temp;
};

// Creates the application object that widgets need before running the tests. The moc include after
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestWindowLanguage)
#include "tst_window_language.moc"
