// The single-ramp and calendar-start dialogs as real widgets, offscreen, with a scripted prompter.
#include "Classlanguage.h"
#include "Clock.h"
#include "Prompts.h"
#include "classDateTimeStart.h"
#include "classSingleRamp.h"

#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Drives both dialogs through their own widgets and checks what leaves them: callback calls,
// public fields and the prompter's messages. Each test begins with the language, clock and
// prompter that init installs; the clock stands at 10:00:00, and start times count as future or
// past against it. The modal ramp dialog is operated by a function queued in the prompter before
// run(), which fills fields, clicks OK and returns the dialog's result. Callbacks write into a
// Ramp or a list of strings, so a test can also prove that nothing was handed over.
struct Ramp {
    int channel = 0;
    double start = 0, end = 0;
    int duration = -1;
    bool process = false;
    int calls = 0;
};

// Clock and expected start times come from this one sum, so they can be compared for exact
// equality. Against the 10:00:00 set in init, at(10, 30, 0) is half an hour ahead and at(9, 59,
// 59) one second late.
platform::TDateTime at(int h, int m, int s)
{
    return platform::encodeDate(2026, 12, 12) + platform::encodeTime(h, m, s, 0);
}

// A failing QVERIFY returns from this helper only; the calling test is marked as failed but goes
// on with its next statement.
void saveShot(QWidget& w, const QString& name)
{
    // The macro must be defined by the build as a string literal, since it is pasted into
    // QStringLiteral and joined with "/" at compile time.
    QVERIFY(QDir().mkpath(QStringLiteral(CALDI_SCREENSHOT_DIR)));
    w.show();
    // Lets the pending show and layout events run, so that the grab does not catch a half-built
    // window.
    QCoreApplication::processEvents();
    QVERIFY(w.grab().save(QStringLiteral(CALDI_SCREENSHOT_DIR "/") + name));
    w.hide();
}

} // namespace

// Qt Test calls the private slots itself: init and cleanup run around each test function and again
// around each data row, and a slot ending in _data supplies the rows for the test of the same
// name.
class ProgramDialogs : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ramp_inputs_data();
    void ramp_inputs();
    void ramp_dialog_hands_over();
    void ramp_dialog_error_keeps_fields();
    void ramp_ok_pressed_again_while_its_error_is_open();
    void calendar_rows_follow_the_channels();
    void calendar_column_headers_data();
    void calendar_column_headers();
    void calendar_arms_a_future_start();
    void calendar_past_start_changes_no_channel();
    void screenshots();

private:
    std::shared_ptr<platform::SettableClock> clock;
    std::unique_ptr<platform::ScopedClock> scoped;
    // A member, because the installed prompter is only a pointer to it and must stay valid until
    // cleanup takes it out.
    platform::ScriptedPrompter prompter;
};

void ProgramDialogs::init()
{
    // The language object is shared by the whole process. The German header row changes it, so
    // each test has to set English again before it compares texts.
    CLanguage::getInstance()->setLanguage(CLanguage::English);
    clock = std::make_shared<platform::SettableClock>(at(10, 0, 0));
    scoped = std::make_unique<platform::ScopedClock>(clock);
    // Assigning a fresh value drops answers and messages left by the preceding test, while the
    // address given to setPrompter stays the same.
    prompter = platform::ScriptedPrompter();
    platform::setPrompter(&prompter);
}

void ProgramDialogs::cleanup()
{
    platform::setPrompter(nullptr);
    // Ends the old clock scope here; otherwise the assignment in init would construct the next
    // scope while the old one still existed.
    scoped.reset();
}

void ProgramDialogs::ramp_inputs_data()
{
    // The duration is text in hours and minutes, the expectation is in seconds. Rows with ok false
    // expect zeros in all three outputs.
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<double>("startC");
    QTest::addColumn<double>("endC");
    QTest::newRow("defaults") << "00:03" << "20" << "30" << true << 180 << 20.0 << 30.0;
    // 1 h 30 min is 5400 s. Point and comma both work as decimal sign, and 20.567 is rounded to
    // two places, 20.57.
    QTest::newRow("point typed") << "01:30" << "20.567" << "-5,5" << true << 5400 << 20.57 << -5.5;
    // A half goes to the even second decimal: 20,125 gives 20.12 and 20,135 gives 20.14. Rounding
    // halves up would give 20.13 for the first.
    QTest::newRow("tie to even") << "00:10" << "20,125" << "20,135" << true << 600 << 20.12 << 20.14;
    QTest::newRow("two points") << "00:03" << "20.5.1" << "30" << false << 0 << 0.0 << 0.0;
    // A missing digit is refused; it is not read as zero hours.
    QTest::newRow("blank digit") << "0 :30" << "20" << "30" << false << 0 << 0.0 << 0.0;
    QTest::newRow("no number") << "00:03" << "20" << "abc" << false << 0 << 0.0 << 0.0;
    // 600 is a readable number, so this row fails on the range and not on the format.
    QTest::newRow("beyond a setpoint") << "00:03" << "20" << "600" << false << 0 << 0.0 << 0.0;
    // Point and comma together are refused instead of being taken as 1000.5.
    QTest::newRow("group separator") << "00:03" << "1.000,5" << "30" << false << 0 << 0.0 << 0.0;
}

void ProgramDialogs::ramp_inputs()
{
    QFETCH(QString, duration);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(bool, ok);
    QFETCH(int, seconds);
    QFETCH(double, startC);
    QFETCH(double, endC);
    int s = 0;
    double a = 0, b = 0;
    QCOMPARE(TfrmSingleRamp::readInputs(duration, start, end, s, a, b), ok);
    QCOMPARE(s, seconds);
    // The tolerance is far below the 0.01 rounding step, so a wrongly rounded value still fails.
    // 17 digits in the message tell neighbouring doubles apart.
    QVERIFY2(qAbs(a - startC) < 1e-9, qPrintable(QStringLiteral("%1 vs %2").arg(a, 0, 'g', 17).arg(startC)));
    QVERIFY2(qAbs(b - endC) < 1e-9, qPrintable(QStringLiteral("%1 vs %2").arg(b, 0, 'g', 17).arg(endC)));
}

void ProgramDialogs::ramp_dialog_hands_over()
{
    TfrmSingleRamp dialog;
    Ramp got;
    dialog.startSingleRamp = [&](int& c, double& s, double& e, int& d, bool& p) {
        // The braces are evaluated before the assignment, so got.calls + 1 still reads the old
        // count and a second hand-over would show as 2.
        got = {c, s, e, d, p, got.calls + 1};
    };
    dialog.channel = 3;
    // Has to be queued before run(), which would otherwise find no answer for the open dialog.
    prompter.dialogAnswers.push_back([](QDialog& d) {
        auto& r = static_cast<TfrmSingleRamp&>(d);
        r.edSingleDuration->setText(QStringLiteral("01:30"));
        r.edStartTemperature->setText(QStringLiteral("23"));
        r.edSingleTemperature->setText(QStringLiteral("33.25"));
        r.btnOK->click();
        return r.result();
    });
    QCOMPARE(dialog.run(), int(QDialog::Accepted));
    QCOMPARE(dialog.windowTitle(), CLanguage::getInstance()->getText(383));
    QCOMPARE(got.calls, 1);
    QCOMPARE(got.channel, 3);
    QCOMPARE(got.start, 23.0);
    QCOMPARE(got.end, 33.25);
    QCOMPARE(got.duration, 5400);
    // The test never touches this choice, so it pins the dialog's preset: process control is on.
    QVERIFY(got.process);
    QVERIFY(prompter.messages().isEmpty());
}

void ProgramDialogs::ramp_dialog_error_keeps_fields()
{
    TfrmSingleRamp dialog;
    int calls = 0;
    dialog.startSingleRamp = [&](int&, double&, double&, int&, bool&) { ++calls; };
    prompter.dialogAnswers.push_back([](QDialog& d) {
        auto& r = static_cast<TfrmSingleRamp&>(d);
        r.edStartTemperature->setText(QStringLiteral("20.5.1"));
        r.btnOK->click();
        // The refused OK did not accept the dialog, so its result is still Rejected.
        return r.result();
    });
    QCOMPARE(dialog.run(), int(QDialog::Rejected));
    QCOMPARE(calls, 0);
    QCOMPARE(prompter.messages(), QStringList{CLanguage::getInstance()->getText(124)});
    QCOMPARE(prompter.asked.back().caption, CLanguage::getInstance()->getText(130));
    QCOMPARE(dialog.edStartTemperature->text(), QStringLiteral("20.5.1"));
    // A refused input leaves no duration behind, matching the zeros of the rejecting rows in
    // ramp_inputs_data.
    QCOMPARE(dialog.rampDuration, 0);
}

// OK pressed again while its own error box is open (automation reaches it; the box's nested loop
// runs): nothing happens, no second box, no hand-over.
void ProgramDialogs::ramp_ok_pressed_again_while_its_error_is_open()
{
    TfrmSingleRamp dialog;
    int calls = 0;
    dialog.startSingleRamp = [&](int&, double&, double&, int&, bool&) { ++calls; };
    prompter.dialogAnswers.push_back([this](QDialog& d) {
        auto& r = static_cast<TfrmSingleRamp&>(d);
        r.edStartTemperature->setText(QStringLiteral("20.5.1"));
        // Runs while the error box is open, so the inner click arrives before the outer click has
        // returned.
        prompter.whileOpen = {[&r] { r.btnOK->click(); }};
        r.btnOK->click();
        return r.result();
    });
    QCOMPARE(dialog.run(), int(QDialog::Rejected));
    QCOMPARE(calls, 0);
    // The same text twice would mean that the inner click had opened its own box.
    QCOMPARE(prompter.messages(), QStringList{CLanguage::getInstance()->getText(124)});
}

void ProgramDialogs::calendar_rows_follow_the_channels()
{
    TfrmDateTimePicker dialog;
    dialog.clearOverview();
    // Arguments: n, identified, kind, running, file, armed (the dialog's own order).
    for (int n = 1; n <= 10; ++n) {
        // Channels count from 1 and list rows from 0: channel 4 is topLevelItem(3), while the
        // dialog's arrays are indexed by the channel number itself.
        if (n == 2)
            dialog.setChannelState(n, true, 2, false, QStringLiteral("/tmp/progs/ramp.xml"), false);
        else if (n == 4)
            dialog.setChannelState(n, true, 2, true, QStringLiteral("run.xml"), false);
        else if (n == 5)
            dialog.setChannelState(n, true, 0, false, QString(), false);
        else if (n == 6)
            dialog.setChannelState(n, false, 2, false, QString(), false);
        else
            dialog.setChannelState(n, false, 5, false, QString(), false);
    }
    CLanguage* l = CLanguage::getInstance();
    QTreeWidget* list = dialog.lstOverview;
    QCOMPARE(list->topLevelItemCount(), 10);
    QCOMPARE(list->topLevelItem(0)->text(0), l->getText(374) + QStringLiteral("1 - ") + l->getText(386));
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("/tmp/progs/ramp.xml"));
    QCOMPARE(list->topLevelItem(1)->text(3), QStringLiteral("standby"));
    QCOMPARE(list->topLevelItem(3)->text(3), l->getText(390));
    QCOMPARE(list->topLevelItem(4)->text(0), l->getText(374) + QStringLiteral("5 - ") + l->getText(7));
    QCOMPARE(list->topLevelItem(4)->text(1), l->getText(385));
    QCOMPARE(list->topLevelItem(5)->text(1), l->getText(387));
    QVERIFY(dialog.deviceIdentified[2] && dialog.programRunning[4] && !dialog.deviceIdentified[6]);
    QCOMPARE(dialog.windowKind[5], 0);

    // A running programmer row cannot be checked.
    list->topLevelItem(3)->setCheckState(0, Qt::Checked);
    // The dialog has to take the check back in the widget as well as keep it out of rowChecked, or
    // the list would show a start that is not armed.
    QCOMPARE(list->topLevelItem(3)->checkState(0), Qt::Unchecked);
    QVERIFY(!dialog.rowChecked[4]);
    QVERIFY(!dialog.btnDirectory->isEnabled());
}

void ProgramDialogs::calendar_column_headers_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("headers");
    // The headers are spelled out instead of fetched with getText, so a wrong entry in the text
    // table is noticed too.
    QTest::newRow("german") << int(CLanguage::German)
                            << QStringList{QStringLiteral("Kalenderstart"), QStringLiteral("Kalenderstart Status"),
                                           QStringLiteral("Temperierprogramm"),
                                           QStringLiteral("Temperierprogramm Status")};
    QTest::newRow("english") << int(CLanguage::English)
                             << QStringList{QStringLiteral("Automatic start"), QStringLiteral("Status automatic start"),
                                            QStringLiteral("Temperature program"),
                                            QStringLiteral("Status temperature program")};
}

void ProgramDialogs::calendar_column_headers()
{
    QFETCH(int, language);
    QFETCH(QStringList, headers);
    CLanguage::getInstance()->setLanguage(language);
    TfrmDateTimePicker dialog;
    dialog.FormShow();
    QStringList shown;
    // Walks the columns the widget really has, so an extra or missing column fails as well as a
    // wrong text.
    for (int c = 0; c < dialog.lstOverview->columnCount(); ++c)
        shown << dialog.lstOverview->headerItem()->text(c);
    QCOMPARE(shown, headers);
}

void ProgramDialogs::calendar_arms_a_future_start()
{
    TfrmDateTimePicker dialog;
    QList<QString> calls;
    dialog.applyCalendarStart = [&](int n) { calls << QStringLiteral("apply %1").arg(n); };
    dialog.clearCalendarStart = [&](int n) { calls << QStringLiteral("clear %1").arg(n); };
    // Plays the part of the file choice: it answers during the button click by giving the path
    // back to the dialog.
    dialog.loadCalendarProgram = [&](int n) {
        calls << QStringLiteral("load %1").arg(n);
        dialog.setProgramFile(QStringLiteral("/data/programs/warm up.xml"));
    };
    dialog.clearOverview();
    for (int n = 1; n <= 10; ++n)
        dialog.setChannelState(n, n == 2, n == 2 ? 2 : 5, false, QString(), false);
    dialog.FormShow();
    // Row 1 is channel 2, the one identified channel here; selecting it is what makes the
    // directory button usable.
    dialog.lstOverviewMouseDown(1);
    QVERIFY(dialog.btnDirectory->isEnabled());
    dialog.btnDirectory->click();
    // The path is cut to its file name for display, both in the edit field and in the list.
    QCOMPARE(dialog.edTProgram->text(), QStringLiteral("warm up.xml"));
    QCOMPARE(dialog.lstOverview->topLevelItem(1)->text(2), QStringLiteral("warm up.xml"));
    // Time and recording option are in place before the row is checked. The date is left as the
    // dialog preset it, the clock's own day.
    dialog.dtpTime->setTime(QTime(10, 30, 0));
    dialog.optStopRecord->click();
    dialog.lstOverview->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QVERIFY(dialog.rowChecked[2]);
    QCOMPARE(dialog.startTime[2], at(10, 30, 0));
    QVERIFY(!dialog.continueRecording[2]);
    // Drops the load entry, so that the count below covers only what the exit button causes.
    calls.clear();
    dialog.btnExit->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // One call for each of the ten channels: unarmed ones are cleared explicitly, and entry i
    // belongs to channel i + 1.
    QCOMPARE(calls.size(), 10);
    QCOMPARE(calls.at(1), QStringLiteral("apply 2"));
    QCOMPARE(calls.at(0), QStringLiteral("clear 1"));
    // Three days after the clock's 12 December.
    QCOMPARE(dialog.dtpDate->maximumDate(), QDate(2026, 12, 15));
}

void ProgramDialogs::calendar_past_start_changes_no_channel()
{
    TfrmDateTimePicker dialog;
    QStringList calls;
    dialog.applyCalendarStart = [&](int n) { calls << QStringLiteral("apply %1").arg(n); };
    dialog.clearCalendarStart = [&](int n) { calls << QStringLiteral("clear %1").arg(n); };
    dialog.clearOverview();
    for (int n = 1; n <= 10; ++n)
        dialog.setChannelState(n, n <= 2, n <= 2 ? 2 : 5, false, QStringLiteral("p.xml"), false);
    dialog.rowChecked[1] = true;
    // Channel 1 is valid and comes first. If channels were handed over while still being checked,
    // it would already be applied when channel 2 fails.
    dialog.startTime[1] = at(11, 0, 0);
    dialog.rowChecked[2] = true;
    dialog.startTime[2] = at(9, 59, 59);  // a second ago
    dialog.btnExitClick();
    QVERIFY(calls.isEmpty());
    QCOMPARE(prompter.messages(), QStringList{CLanguage::getInstance()->getText(398)});
    QCOMPARE(prompter.asked.back().caption, CLanguage::getInstance()->getText(200));
    // Just the late channel loses its check; the valid one stays armed for the next attempt.
    QVERIFY(!dialog.rowChecked[2]);
    QVERIFY(dialog.rowChecked[1]);
    QCOMPARE(dialog.lstOverview->topLevelItem(1)->checkState(0), Qt::Unchecked);
    QVERIFY(dialog.result() != QDialog::Accepted);
    dialog.btnExitClick();  // corrected: now every channel is handed over
    QCOMPARE(calls.size(), 10);
    QCOMPARE(calls.first(), QStringLiteral("apply 1"));
    QCOMPARE(calls.at(1), QStringLiteral("clear 2"));
}

void ProgramDialogs::screenshots()
{
    TfrmSingleRamp ramp;
    ramp.FormShow();
    saveShot(ramp, QStringLiteral("dialog_single_ramp.png"));
    TfrmDateTimePicker calendar;
    calendar.clearOverview();
    // Channel 1 gets kind 0, channels 2 and 3 kind 2, the others 5; channel 3 is running and
    // channel 2 has a file, so the picture shows different row states.
    for (int n = 1; n <= 10; ++n)
        calendar.setChannelState(n, n == 2 || n == 3, n == 1 ? 0 : n <= 3 ? 2 : 5, n == 3,
                                 n == 2 ? QStringLiteral("warm up.xml") : QString(), false);
    calendar.FormShow();
    saveShot(calendar, QStringLiteral("dialog_calendar_start.png"));
}

// Creates a QApplication, which widgets need. The moc file is included because the Q_OBJECT class
// is declared in this source file.
QTEST_MAIN(ProgramDialogs)
#include "tst_programdialogs.moc"
