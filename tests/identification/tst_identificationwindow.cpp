// The identification window on its own: rows and captions, the series list with its counts and
// preselection, the failure hints per link kind, progress and the OK rules.

#include <Classidentificationwindow.h>
#include <Classlanguage.h>
#include <Prompts.h>

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

namespace {

// Only number, name and description are set; the other fields keep their defaults. Leaving the
// description out stays distinct from a text: such an entry is listed by its bare name, as "TR" is
// below.
VariableDescription variable(int number, const QString& name, std::optional<QString> description = std::nullopt)
{
    VariableDescription v;
    v.variable = number;
    v.name = name;
    v.description = std::move(description);
    return v;
}

// Row texts from top to bottom, so one comparison covers the number of rows and their order as
// well as the wording.
QStringList entries(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// One flag per row in list order. Only a full check counts as true; a partial one would read as
// false.
QList<bool> checks(const QListWidget* list)
{
    QList<bool> states;
    for (int i = 0; i < list->count(); ++i)
        states << (list->item(i)->checkState() == Qt::Checked);
    return states;
}

// Sets the state through the item, so the list reports the change by its signals as it does for a
// user's click. The row must exist, because item() returns null outside the list.
void setChecked(QListWidget* list, int row, bool checked)
{
    list->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

} // namespace

// Qt Test runs the private slots as tests and feeds those with a matching _data slot one row at a
// time. Every test builds its own window or view, so only the prompter and the language singleton
// carry over from one test to the next.
class TestIdentificationWindow : public QObject {
    Q_OBJECT

private:
    // Answers the message boxes in place of a user and records them. It is installed by pointer,
    // so cleanupTestCase() takes it out again before this object goes away.
    platform::ScriptedPrompter prompter;

private slots:
    void initTestCase() { platform::setPrompter(&prompter); }
    void cleanupTestCase() { platform::setPrompter(nullptr); }

    // Runs before every test and every data row. Without it, recorded messages would add up across
    // tests, and the German row would leave its language to the tests that follow.
    void init()
    {
        prompter.clear();
        CLanguage::getInstance()->setLanguage(CLanguage::English);
    }

    void startsEmptyWithItsCaptions()
    {
        TIdentificationWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Device recognition"));
        QCOMPARE(window.width(), 300);
        QCOMPARE(window.pnlDeviceNameValue->text(), QStringLiteral("-"));
        QCOMPARE(window.pnlSerialNumberValue->text(), QStringLiteral("-"));
        QCOMPARE(window.pnlHigherLimitValue->text(), QStringLiteral("-"));
        QCOMPARE(window.grpLimits->title(), QStringLiteral("Setpoint limits"));
        QCOMPARE(window.grpSeries->title(), QStringLiteral("Value series"));
        // isHidden() is asked instead of isVisible() because the window is never shown here:
        // isVisible() would be false for every child and prove nothing.
        QVERIFY(window.grpPumpControl->isHidden());
        QVERIFY(window.memIdentification->isHidden());
        QVERIFY(!window.button->isEnabled());
        QVERIFY(!window.btnSelectAll->isEnabled());
        QVERIFY(!window.clbSeries->isEnabled());
        QCOMPARE(window.button->text(), QStringLiteral("OK"));
    }

    void showsValues()
    {
        TIdentificationWindow window;
        window.setDeviceName(QStringLiteral("CaldiSim CX 400"));
        window.setSerialNumber(1234567);
        window.setSetpointLimits(12.5, -40);
        QCOMPARE(window.pnlDeviceNameValue->text(), QStringLiteral("CaldiSim CX 400"));
        QCOMPARE(window.pnlSerialNumberValue->text(), QStringLiteral("1234567"));
        // The decimal separator is a comma even with the language set to English, and a whole
        // number such as -40 gets no decimals.
        QCOMPARE(window.pnlHigherLimitValue->text(), QStringLiteral("12,5 \u00B0C"));
        QCOMPARE(window.pnlLowerLimitValue->text(), QStringLiteral("-40 \u00B0C"));
        window.setLimitsUnknown();
        QCOMPARE(window.pnlHigherLimitValue->text(), QStringLiteral("Unknown"));
        QCOMPARE(window.pnlLowerLimitValue->text(), QStringLiteral("Unknown"));
    }

    // After the listing every entry can be scrolled into view whole: the scroll width grows with each
    // entry wider than it to that entry's text plus 40 pixels.
    void seriesListScrollsToItsWidestEntry()
    {
        TIdentificationWindow window;
        // Long enough to exceed the short first entry by more than the 40 pixel margin, so that
        // the width has to be raised a second time.
        const QString wide = QStringLiteral("Externe Prozesstemperatur am Messeingang 2 des Zusatzmoduls / External");
        window.addVariable(variable(1, "TI"), false);
        window.addVariable(variable(2, "TE", wide), false);
        window.addVariable(variable(3, "TR"), false);
        window.showResult(false, 0, QString());
        // Measured with the list's own font, so the expected widths follow whatever font the
        // platform supplies.
        const QFontMetrics metrics(window.clbSeries->font());
        const int widest = metrics.horizontalAdvance(window.clbSeries->item(1)->text());
        const int first = metrics.horizontalAdvance(window.clbSeries->item(0)->text());
        // The first entry sets the width; only a wider one raises it.
        const int expected = widest > first + 40 ? widest + 40 : first + 40;
        // All rows must carry the same final width, including the short ones added before the wide
        // entry. With texts of 20 and 400 pixels that is 440; with 20 and 50 it stays at 60, since
        // 50 does not exceed it.
        for (int i = 0; i < window.clbSeries->count(); ++i)
            QCOMPARE(window.clbSeries->item(i)->sizeHint().width(), expected);
        // The scroll range only exists after layout, so the window has to be on screen, and the
        // check after it polls until the range has been computed.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.clbSeries->horizontalScrollBar()->maximum() > 0);
        // Maximum offset plus visible width is the rightmost pixel that can be reached, which must
        // cover the whole text.
        QVERIFY(window.clbSeries->horizontalScrollBar()->maximum() + window.clbSeries->viewport()->width() >= widest);
    }

    void pumpControlModesOnePerLine()
    {
        TIdentificationWindow window;
        window.showPumpControl();
        QVERIFY(!window.grpPumpControl->isHidden());
        // Each call adds a line instead of replacing the text. The separator stands only between
        // entries, so there is none after the last.
        window.setPumpControlMode(1);
        window.setPumpControlMode(3);
        QCOMPARE(window.stPumpControl->text(), QStringLiteral("Speed Control\r\nFlow Control"));
    }

    void progressIsClamped()
    {
        TIdentificationWindow window;
        // Steps add up: 60 + 60 would be 120 and has to stop at 100. A failed result then sets the
        // bar back to 0, whereas a successful one fills it.
        window.stepProgress(60);
        window.stepProgress(60);
        QCOMPARE(window.progressBar->value(), 100);
        window.showResult(true, 0, QString());
        QCOMPARE(window.progressBar->value(), 0);
    }

    void entryTextsFollowTheLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("English") << int(CLanguage::English)
                                 << QStringList{"TI  -  Internal temperature", "TR", "PH  -  Heating"};
        QTest::newRow("German") << int(CLanguage::German)
                                << QStringList{"TI  -  Interntemperatur", "TR", "PH  -  Heating"};
    }

    // The language is chosen before the entries are added. A description holds the English text
    // before " / " and the German one after it; "Heating" has no separator and is shown whole in
    // both languages.
    void entryTextsFollowTheLanguage()
    {
        QFETCH(int, language);
        QFETCH(QStringList, expected);
        CLanguage::getInstance()->setLanguage(language);
        TIdentificationWindow window;
        window.addVariable(variable(1, "TI", QStringLiteral("Internal temperature / Interntemperatur")), false);
        window.addVariable(variable(2, "TR"), false);
        window.addVariable(variable(445, "PH", QStringLiteral("Heating")), false);
        QCOMPARE(entries(window.clbSeries), expected);
    }

    void countCaptionsDuringListingAndAfterChecks()
    {
        TIdentificationWindow window;
        window.setExpectedSeriesCount(12);
        for (int i = 1; i <= 12; ++i) {
            window.addVariable(variable(i, QStringLiteral("V%1").arg(i)), false);
            // While entries arrive, the caption counts them against the expected total, without a
            // colon. The form with a colon, checked further down, counts the checked entries
            // instead.
            QCOMPARE(window.grpSeries->title(), QStringLiteral("Value series %1 / 12").arg(i));
        }
        window.showResult(false, 0, QString());
        QCOMPARE(window.grpSeries->title(), QStringLiteral("Value series 12 / 12"));
        // Each change of a check recounts the caption: 12 entries less two unchecked ones gives 10
        // / 12.
        setChecked(window.clbSeries, 0, false);
        setChecked(window.clbSeries, 5, false);
        QCOMPARE(window.grpSeries->title(), QStringLiteral("Value series: 10 / 12"));
        window.btnSelectAllClick();
        QCOMPARE(window.grpSeries->title(), QStringLiteral("Value series: 12 / 12"));
    }

    void fixedSeriesAreCheckedAndLocked()
    {
        TIdentificationWindow window;
        for (const char* name : {"TIntern", "TProcess", "Setpoint"})
            window.addFixedSeries(QString::fromLatin1(name));
        // No expected count was set, so the caption stays without numbers while entries are added.
        QCOMPARE(window.grpSeries->title(), QStringLiteral("Value series"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(!(window.clbSeries->item(i)->flags() & Qt::ItemIsEnabled));
        window.showResult(false, 0, QString());
        // Selecting all must not toggle or clear the locked rows.
        window.btnSelectAllClick();
        QCOMPARE(checks(window.clbSeries), (QList<bool>{true, true, true}));
        QTest::mouseClick(window.button, Qt::LeftButton);
        QVERIFY(window.isConfirmed());
        // Fixed series are display only: three rows are checked, yet no variable is handed back,
        // and OK is accepted without the warning about an empty choice.
        QVERIFY(window.getSelection().empty());
        // A confirmed window takes no second press.
        QVERIFY(!window.button->isEnabled());
    }

    void preselection_data()
    {
        // The selection lists short names, each enclosed in semicolons. Matching is by exact case,
        // so ";ti;TE;" leaves TI unchecked and keeps TE.
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QList<bool>>("expected");
        QTest::newRow("first and third") << ";TI;TE;" << QList<bool>{true, false, true, true};
        QTest::newRow("case differs") << ";ti;TE;" << QList<bool>{false, false, true, true};
        QTest::newRow("none named: locked entry stays") << ";XX;" << QList<bool>{false, false, false, true};
        QTest::newRow("empty keeps all") << "" << QList<bool>{true, true, true, true};
    }

    void preselection()
    {
        QFETCH(QString, selection);
        QFETCH(QList<bool>, expected);
        TIdentificationWindow window;
        window.addVariable(variable(1, "TI", QStringLiteral("Internal / Intern")), false);
        window.addVariable(variable(2, "TR"), false);
        window.addVariable(variable(3, "TE"), false);
        // The second argument locks the entry. It stays checked whatever the selection names,
        // which is why the last expected flag is true in every row.
        window.addVariable(variable(100, "SP"), true);
        window.showResult(false, 1, selection);
        QCOMPARE(checks(window.clbSeries), expected);
        QVERIFY(window.clbSeries->isEnabled());
        QVERIFY(window.button->isEnabled());
        QCOMPARE(window.progressBar->value(), 100);
        if (selection.isEmpty())
            QCOMPARE(window.grpSeries->title(), QStringLiteral("Value series"));
    }

    void failureHintsPerLinkKind_data()
    {
        QTest::addColumn<int>("interfaceType");
        QTest::addColumn<QList<int>>("ids");
        // Link kinds 0 and 1 share the same seven hints; kind 2 keeps the first two and adds two
        // of its own. The order counts, because the texts are compared line by line.
        QTest::newRow("RS232") << 0 << QList<int>{302, 303, 304, 305, 306, 424, 307};
        QTest::newRow("RS485") << 1 << QList<int>{302, 303, 304, 305, 306, 424, 307};
        QTest::newRow("TCP/IP") << 2 << QList<int>{302, 303, 507, 508};
    }

    void failureHintsPerLinkKind()
    {
        QFETCH(int, interfaceType);
        QFETCH(QList<int>, ids);
        TIdentificationWindow window;
        window.addVariable(variable(1, "TI"), false);
        window.showResult(true, interfaceType, QString());
        QStringList expected;
        // Expected texts come from the same language table as the window's, so this checks which
        // hints appear and in what order, not their wording.
        for (int id : ids)
            expected << CLanguage::getInstance()->getText(id);
        QCOMPARE(window.memIdentification->toPlainText().split(QLatin1Char('\n')), expected);
        QVERIFY(!window.memIdentification->isHidden());
        // The hints take the place of the list and its caption. OK then only acknowledges the
        // failure, so it works without regard to the checks.
        QVERIFY(window.clbSeries->isHidden());
        QVERIFY(window.grpSeries->title().isEmpty());
        QVERIFY(window.button->isEnabled());
        QTest::mouseClick(window.button, Qt::LeftButton);
        QVERIFY(window.isConfirmed());
    }

    void okWithoutAChoiceIsRefused()
    {
        TIdentificationWindow window;
        window.addVariable(variable(1, "TI"), false);
        window.addVariable(variable(3, "TE"), false);
        window.showResult(false, 0, QString());
        setChecked(window.clbSeries, 0, false);
        setChecked(window.clbSeries, 1, false);
        QTest::mouseClick(window.button, Qt::LeftButton);
        QVERIFY(!window.isConfirmed());
        // A refusal leaves the button usable, so the choice can be corrected and OK pressed again.
        QVERIFY(window.button->isEnabled());
        QCOMPARE(prompter.messages(), QStringList{"At least one series has to be selected!"});
        QCOMPARE(prompter.asked.back().caption, QStringLiteral("Warning"));
        setChecked(window.clbSeries, 1, true);
        QTest::mouseClick(window.button, Qt::LeftButton);
        QVERIFY(window.isConfirmed());
        QCOMPARE(window.getSelection().size(), std::size_t(1));
        // The selection carries the variable's number and not its row: the entry in row 1 is
        // variable 3.
        QCOMPARE(window.getSelection().front().variable, 3);
    }

    // More chosen series than one verification request carries would leave the recording empty.
    void okAboveTheLimitIsRefused()
    {
        TIdentificationWindow window;
        window.setSelectionLimit(58);
        // 60 entries exceed the limit of 58. Unchecking two leaves exactly 58, which is accepted,
        // so the limit itself is still allowed.
        for (int i = 1; i <= 60; ++i)
            window.addVariable(variable(i, QStringLiteral("V%1").arg(i)), false);
        window.showResult(false, 0, QString());
        QTest::mouseClick(window.button, Qt::LeftButton);
        QVERIFY(!window.isConfirmed());
        QCOMPARE(prompter.messages(), QStringList{"At most 58 value series can be recorded!"});
        setChecked(window.clbSeries, 0, false);
        setChecked(window.clbSeries, 1, false);
        QTest::mouseClick(window.button, Qt::LeftButton);
        QVERIFY(window.isConfirmed());
        QCOMPARE(window.getSelection().size(), std::size_t(58));
        // Rows 0 and 1 held variables 1 and 2, so the selection now starts with 3.
        QCOMPARE(window.getSelection().front().variable, 3);
    }

    // OK pressed again while its own warning is open (automation reaches the button through a modal
    // box), then the identification takes the window away: the outer call must not run on a freed
    // window (AddressSanitizer reports it), and the inner presses must not open a second warning.
    void okPressedAgainWhileItsWarningIsOpen()
    {
        // On the heap, because dispose() leads to its deletion; the QPointer turns null at that
        // moment and shows when it happens.
        QPointer<TIdentificationWindow> window = new TIdentificationWindow;
        window->addVariable(variable(1, "TI"), false);
        window->addVariable(variable(3, "TE"), false);
        window->showResult(false, 0, QString());
        setChecked(window->clbSeries, 0, false);
        setChecked(window->clbSeries, 1, false);
        prompter.whileOpen = {[&window] {
            window->button->click(); // pressed again: a second warning would open here
            // Makes the choice valid, so the press that follows can only be held back by the
            // warning still being open.
            window->btnSelectAll->click();
            window->button->click();
            window->dispose(); // what the identification does once it has its answer
            // What the nested loop of a real box does with a deferred deletion.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }};
        window->button->click();
        QCOMPARE(prompter.messages(), QStringList{"At least one series has to be selected!"});
        QVERIFY(!window.isNull()); // still on the stack of the press that just returned
        // The press is off the stack now, so the pending deletion may run. It is sent by hand
        // because no event loop is running here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        // The callback refers to a local variable of this test and must not outlive it.
        prompter.whileOpen.clear();
    }

    // Pressed again while its warning is open, OK does nothing; once the box is closed it works.
    void okIsRefusedOnlyWhileItsWarningIsOpen()
    {
        TIdentificationWindow window;
        window.addVariable(variable(1, "TI"), false);
        window.showResult(false, 0, QString());
        setChecked(window.clbSeries, 0, false);
        prompter.whileOpen = {[&window] {
            // The choice becomes valid while the box is open, so a missing entry can no longer be
            // the reason for refusing the inner press.
            setChecked(window.clbSeries, 0, true);
            window.button->click();
            QVERIFY(!window.isConfirmed());
        }};
        window.button->click();
        QCOMPARE(prompter.messages().size(), 1);
        // The outer press does not confirm after its warning either, although the choice has
        // become valid meanwhile; a new press is needed.
        QVERIFY(!window.isConfirmed());
        window.button->click();
        QVERIFY(window.isConfirmed());
        QCOMPARE(prompter.messages().size(), 1);
    }

    void secondResultAfterConfirmationShowsHints()
    {
        TIdentificationWindow window;
        window.addVariable(variable(1, "TI"), false);
        window.showResult(false, 2, QString());
        QTest::mouseClick(window.button, Qt::LeftButton);
        QVERIFY(window.isConfirmed());
        // A failure reported after confirmation withdraws it and enables OK again, so the hints
        // need their own acknowledgement.
        window.showResult(true, 2, QString());
        QVERIFY(!window.isConfirmed());
        QVERIFY(window.button->isEnabled());
        QTest::mouseClick(window.button, Qt::LeftButton);
        QVERIFY(window.isConfirmed());
    }

    void onlyOkEndsTheWindow()
    {
        TIdentificationWindow window;
        window.present();
        QVERIFY(window.isVisible());
        // Escape would close an ordinary dialog; here it must have no effect.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(window.isVisible());
    }

    // Without a window the choice follows the same rules and counts as confirmed at once.
    void headlessViewChoosesAsTheWindowWould_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<int>>("chosen");
        QTest::newRow("stored selection") << ";TI;" << 58 << QList<int>{1, 100};
        QTest::newRow("no stored selection") << "" << 58 << QList<int>{1, 2, 100};
        QTest::newRow("nothing named but the locked one") << ";XX;" << 58 << QList<int>{100};
        // The locked entry counts towards the limit: variables 1, 2 and 100 make three against a
        // limit of 2. The choice is then dropped entirely instead of being cut to fit.
        QTest::newRow("above the limit: nothing") << "" << 2 << QList<int>{};
    }

    void headlessViewChoosesAsTheWindowWould()
    {
        QFETCH(QString, selection);
        QFETCH(int, limit);
        QFETCH(QList<int>, chosen);
        auto* view = new HeadlessIdentificationView;
        view->setSelectionLimit(limit);
        view->addVariable(variable(1, "TI", QStringLiteral("Internal / Intern")), false);
        view->addVariable(variable(2, "TR"), false);
        view->addVariable(variable(100, "SP"), true);
        QVERIFY(!view->isConfirmed());
        view->showResult(false, 0, selection);
        QVERIFY(view->isConfirmed());
        QList<int> numbers;
        for (const VariableDescription& v : view->getSelection())
            numbers << v.variable;
        QCOMPARE(numbers, chosen);
        // Progress ends at 100 in every row, even when nothing was chosen.
        QCOMPARE(view->progress, 100);
        view->dispose();
    }

    // Modal to its own channel window only: that window takes no input, another stays usable.
    void blocksOnlyItsOwnChannelWindow()
    {
        QWidget mainWindow;
        auto* first = new QWidget(&mainWindow);
        auto* second = new QWidget(&mainWindow);
        mainWindow.show();
        auto* window = new TIdentificationWindow(first);
        window->present();
        // Blocking works by disabling the parent widget. The identification window is its child
        // but a window of its own, and Qt does not pass the disabled state on to child windows.
        QVERIFY(!first->isEnabled());
        QVERIFY(second->isEnabled());
        QVERIFY(window->isEnabled());
        auto* other = new TIdentificationWindow(second);
        other->present();
        QVERIFY(!second->isEnabled());
        QTest::mouseClick(window->button, Qt::LeftButton);
        window->dispose();
        // The channel window is released by dispose() itself, before the deferred deletion has
        // run.
        QVERIFY(first->isEnabled());
        other->dispose();
        QVERIFY(second->isEnabled());
        // Carries out both deferred deletions, so that the search below finds no window left under
        // the main window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(mainWindow.findChildren<TIdentificationWindow*>().isEmpty());
    }
};

// Supplies main() with a QApplication, which must exist before any widget is created.
QTEST_MAIN(TestIdentificationWindow)
#include "tst_identificationwindow.moc"
