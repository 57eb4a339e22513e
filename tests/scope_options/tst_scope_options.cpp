// The options frame on its tab: entries applied to the chart and read back, every message of the
// apply button, multipliers, the series list, automatic scaling, split axes and captions.
#include "ScopePair.h"

#include "Colors.h"
#include "DateTime.h"
#include "FormatSettings.h"

#include <QtTest>

#include <cmath>

namespace {

// Writes a time in the pattern the time edits use, so their text can be compared with an axis end.
// The pattern gives every digit position that the input mask "00.00.0000 00:00:00" asks for.
QString timeText(double t)
{
    return platform::formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), t);
}

// A recording with two series on Y1, one on Y2 and one on Y3, 120 s of data.
void recording(ScopePair& p)
{
    // The frame is put into record mode before any series exists. The four start values that
    // follow belong to the series in the order they are listed: 20 to "T intern", 25 to "T
    // extern", 100 to "Pump" and 5 to "Flow".
    p.frame->setupDataRecord();
    p.addSeries({makeSeries("T intern", 1), makeSeries("T extern", 2), makeSeries("Pump", 3, 1),
                 makeSeries("Flow", 4, 3)});
    p.feedRamp(120, {20.0, 25.0, 100.0, 5.0}, 0.05);
}

// A file view with units and multipliers set up, the multiplier rows built.
void fileView(ScopePair& p, bool withBitfield = false)
{
    p.frame->setupDataVisual();
    std::vector<series> list{makeSeries("T intern", 1), makeSeries("Pump", 3, 1)};
    // The bit-field trace goes in before "T extern", not at the end. "T extern" is then series 3
    // in the chart but row 2 in the lists, so a test notices when a chart index is mistaken for a
    // row.
    if (withBitfield)
        list.push_back(makeSeries("Bits", 9, 0, true, true));
    list.push_back(makeSeries("T extern", 2));
    p.addSeries(list);
    std::vector<double> row(list.size(), 0.0);
    for (int i = 0; i < 10; ++i) {
        // Samples 0, 3, 6 and 9 are zero in every series; the others are the sample number times
        // the series position plus one. Sample 4 of the second series is 4 * 2 = 8. The zeros let
        // the multiplier test see that scaling leaves them zero.
        for (size_t k = 0; k < row.size(); ++k)
            row[k] = (i % 3 == 0) ? 0.0 : double(i) * double(k + 1);
        p.feed(kDay0 + i * kSecond, row);
    }
    // The keys are series tags, not positions: tags 1 and 2 are the two temperatures, tag 3 is
    // "Pump". The bit-field trace with tag 9 has no entry.
    const std::map<int, QString> units{{1, QStringLiteral("°C")}, {2, QStringLiteral("°C")}, {3, QStringLiteral("%")}};
    p.frame->setUnits(&units);
    // The rows show units, so the units are set first. The updateOptions() that follows fills the
    // edits, which also leaves the changed flag set; tests that watch the flag therefore reset it
    // themselves.
    p.frame->setupMultiplicator();
    p.frame->updateOptions();
}

} // namespace

// Qt Test runs each private slot as a test of its own and calls init() before every one, once per
// row for tests with a table. A slot ending in _data fills the table for the slot of the same
// name. Each test builds its own ScopePair, so charts and edits are not shared; only the language
// and the number format are.
class TestScopeOptions : public QObject {
    Q_OBJECT

private slots:
    void init();
    void construction();
    void applyRoundTrip();
    void applyMessages_data();
    void applyMessages();
    void impossibleDateKeepsOtherEntries();
    void windowIgnoredWithoutAutoScale();
    void applyWithoutSeriesChangesNothing();
    void readBackRounding();
    void typedMultiplier_data();
    void typedMultiplier();
    void typedMultiplierWithPointSeparator();
    void arrows_data();
    void arrows();
    void arrowsIgnoreNonNumber();
    void multipliersRescaleSeries();
    void rowSelectionKeepsListsInStep();
    void bitfieldRowsLeaveSeriesList();
    void seriesListHeight();
    void seriesListChecksAndRename();
    void seriesListFollowsTheChartAfterAnEdit();
    void doubleClickRenameNotInRecordMode();
    void defaultTitles();
    void autoScaleBoxes();
    void splitAxes();
    void allColours();
    void gradientAndPrintValues();
    void layouts();
    void captions();
    void screenshot();
};

// Language and format settings are global and outlive a test. A failed QCOMPARE leaves its
// function at once, so a reset at the end of a test may not be reached; setting both here keeps
// one failure from spreading. Language 0 gives the German texts that most tests expect.
void TestScopeOptions::init()
{
    ScopeLanguage::getInstance()->setLanguage(0);
    platform::formatSettings() = platform::FormatSettings();
}

void TestScopeOptions::construction()
{
    // The tab stands on the stack and owns the options frame as its child. Deleting the frame
    // first takes it out of the tab's child list, so the tab's destructor does not delete it a
    // second time; the last check confirms the list is empty.
    QWidget tab;
    auto* o = new TframeOptions(&tab);
    QCOMPARE(o->parentWidget(), &tab);
    QVERIFY(!o->scopeFrame);
    QVERIFY(o->pendingMultipliers.empty());
    QCOMPARE(o->timeWindowMinutes, 30);
    QCOMPARE(o->changed, false);
    QCOMPARE(o->edTimeMin->inputMask(), QStringLiteral("00.00.0000 00:00:00;_"));
    QVERIFY(!o->btnRefresh->isEnabled());
    // isHidden() tells whether the widget itself was hidden. isVisible() would be false for every
    // widget here, because the tab is never shown.
    QVERIFY(o->grpMultiplicator->isHidden());
    QVERIFY(o->chkAutomaticScale->isChecked() && o->chkTimeWindow->isChecked() && o->chkGradient->isChecked());
    QVERIFY(!o->chkPrintValues->isChecked());
    // The multiplier edit takes at most six typed characters.
    QTest::keyClicks(o->edMultiplicator, QStringLiteral("1234567"));
    // The seventh digit is dropped. The limit concerns typing: the "exponent" row of
    // typedMultiplier_data() expects a text of eight characters to stay whole.
    QCOMPARE(o->edMultiplicator->text(), QStringLiteral("123456"));
    delete o;
    QVERIFY(tab.findChildren<TframeOptions*>().isEmpty());
}

void TestScopeOptions::applyRoundTrip()
{
    ScopePair p;
    recording(p);
    TframeOptions* o = p.options;
    TframeScope* f = p.frame;
    // Both ends lie inside the 120 s of recorded data, and on whole seconds, because the time
    // edits hold nothing finer.
    const double t0 = kDay0 + 10 * kSecond, t1 = kDay0 + 100 * kSecond;
    o->fillTimeAxisEdits(t0, t1);
    o->edTempMin->setText(QStringLiteral("10"));
    o->edTempMax->setText(QStringLiteral("30,5"));
    o->edPowerMin->setText(QStringLiteral("0"));
    o->edPowerMax->setText(QStringLiteral("500"));
    o->edPowerMin2->setText(QStringLiteral("-1"));
    o->edPowerMax2->setText(QStringLiteral("7"));
    o->edTimeWindow->setText(QStringLiteral("45"));
    o->edTempAxisLabel->setText(QStringLiteral("Bad in [°C]"));
    o->edPowerAxisLabel->setText(QStringLiteral("Pumpe"));
    o->edTimeAxisLabel->setText(QStringLiteral("Uhrzeit"));
    // Setting a text fires the edit's change event, which sets the flag and enables the button. No
    // test has to do this by hand.
    QVERIFY(o->changed);
    QVERIFY(o->btnRefresh->isEnabled());

    f->updateScope();  // applies because changed is set
    QVERIFY(p.messages().isEmpty());
    QCOMPARE(o->changed, false);
    QVERIFY(!o->btnRefresh->isEnabled());
    // QCOMPARE on doubles allows a relative difference of about 1e-12. A time that went through
    // text and back may differ in its last bits and still pass.
    QCOMPARE(f->bottomAxis()->minimum(), t0);
    QCOMPARE(f->bottomAxis()->maximum(), t1);
    QCOMPARE(f->leftAxis()->minimum(), 10.0);
    QCOMPARE(f->leftAxis()->maximum(), 30.5);
    QCOMPARE(f->y2Axis()->minimum(), 0.0);
    QCOMPARE(f->y2Axis()->maximum(), 500.0);
    // Y3 is custom axis 0. Y2 is reached through y2Axis(), because splitting the axes puts another
    // axis in its place.
    QCOMPARE(f->customAxis(0)->minimum(), -1.0);
    QCOMPARE(f->customAxis(0)->maximum(), 7.0);
    // The window is typed in minutes and kept in days: 45 * 60 / 86400 = 0.03125.
    QCOMPARE(f->timeWindow(), 45 * 60 / 86400.0);
    QCOMPARE(o->timeWindowMinutes, 45);
    QCOMPARE(f->leftAxis()->title(), QStringLiteral("Bad in [°C]"));
    QCOMPARE(f->rightAxis()->title(), QStringLiteral("Pumpe"));
    QCOMPARE(f->bottomAxis()->title(), QStringLiteral("Uhrzeit"));

    // Read back from the chart.
    o->edTempMin->clear();
    // Two edits are emptied so that the texts compared below must come from the chart and cannot
    // be left over from the typing above.
    o->edPowerMax->clear();
    f->updateOptions();
    QCOMPARE(o->edTempMin->text(), QStringLiteral("10"));
    QCOMPARE(o->edTempMax->text(), QStringLiteral("30,5"));
    QCOMPARE(o->edPowerMax->text(), QStringLiteral("500"));
    QCOMPARE(o->edPowerMin2->text(), QStringLiteral("-1"));
    QCOMPARE(o->edTimeMin->text(), timeText(t0));
    QCOMPARE(o->edTimeMax->text(), timeText(t1));
    QCOMPARE(o->edTimeWindow->text(), QStringLiteral("45"));
    // The button and the flag part ways here. The refill ends with the button disabled, while the
    // change events of the refilled edits leave the flag set.
    QVERIFY(!o->btnRefresh->isEnabled());
    QVERIFY(o->changed);  // the refill counts as a change for the next updateScope
}

// Each row changes one entry and names the message it must bring: 22 for a maximum below its
// minimum, 23 for a window out of range, 24 for text that cannot be read. A field name ending in
// "Both" puts the same value into both ends.
void TestScopeOptions::applyMessages_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("textId");  // -1: accepted without a message

    QTest::newRow("Y1 max below min") << "tempMax" << "-100" << 22;
    QTest::newRow("Y1 no number") << "tempMin" << "zehn" << 24;
    // The decimal separator is a comma here, so "20.500" is refused and not read as 20.5 or 20500.
    // The multiplier edit differs: it takes a point as well.
    QTest::newRow("Y1 group separator") << "tempMax" << "20.500" << 24;
    // Only a maximum below the minimum is refused; equal ends pass and give an axis of zero
    // length.
    QTest::newRow("Y1 equal ends") << "tempBoth" << "12" << -1;
    QTest::newRow("Y2 max below min") << "powerMax" << "-500" << 22;
    // An empty edit counts as unreadable, not as zero.
    QTest::newRow("Y2 no number") << "powerMin" << "" << 24;
    QTest::newRow("Y3 max below min") << "power2Max" << "-500" << 22;
    QTest::newRow("time blank position") << "timeMin" << "01.02.2026 1 :00:00" << 24;
    QTest::newRow("time max before min") << "timeMax" << "01.01.2000 00:00:00" << 22;
    QTest::newRow("time equal ends") << "timeBoth" << "01.02.2026 10:00:00" << -1;
    // The allowed window is 10 to 720 minutes with both ends included, so the rows take the last
    // refused and the first accepted value on each side.
    QTest::newRow("window 9") << "window" << "9" << 23;
    QTest::newRow("window 721") << "window" << "721" << 23;
    QTest::newRow("window no number") << "window" << "x" << 24;
    QTest::newRow("window 10") << "window" << "10" << -1;
    QTest::newRow("window 720") << "window" << "720" << -1;
}

void TestScopeOptions::applyMessages()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(int, textId);
    ScopePair p;
    recording(p);
    TframeOptions* o = p.options;
    TframeScope* f = p.frame;
    // Filling the edits from the chart first makes every entry valid. The one field changed below
    // is then the sole cause of a message. The ranges are noted now, to show later that a refusal
    // left them alone.
    f->updateOptions();
    const double left0 = f->leftAxis()->minimum(), left1 = f->leftAxis()->maximum();
    const double y20 = f->y2Axis()->minimum(), y21 = f->y2Axis()->maximum();
    const double y30 = f->customAxis(0)->minimum(), y31 = f->customAxis(0)->maximum();
    const double b0 = f->bottomAxis()->minimum(), b1 = f->bottomAxis()->maximum();

    if (field == "tempMax") o->edTempMax->setText(value);
    if (field == "tempMin") o->edTempMin->setText(value);
    if (field == "tempBoth") { o->edTempMin->setText(value); o->edTempMax->setText(value); }
    if (field == "powerMax") o->edPowerMax->setText(value);
    if (field == "powerMin") o->edPowerMin->setText(value);
    if (field == "power2Max") o->edPowerMax2->setText(value);
    if (field == "timeMin") o->edTimeMin->setText(value);
    if (field == "timeMax") o->edTimeMax->setText(value);
    if (field == "timeBoth") { o->edTimeMin->setText(value); o->edTimeMax->setText(value); }
    if (field == "window") o->edTimeWindow->setText(value);

    // The slot is called directly, so the apply runs whatever the button's enabled state is.
    o->btnRefreshClick();

    if (textId < 0) {
        QVERIFY2(p.messages().isEmpty(), qPrintable(p.messages().join('|')));
        if (field == "tempBoth") {
            QCOMPARE(f->leftAxis()->minimum(), 12.0);
            QCOMPARE(f->leftAxis()->maximum(), 12.0);
        }
        if (field == "timeBoth")
            QCOMPARE(f->bottomAxis()->minimum(), f->bottomAxis()->maximum());
        if (field == "window") {
            QCOMPARE(o->timeWindowMinutes, value.toInt());
            // For 720 minutes this is 720 * 60 / 86400 = 0.5 days; for 10 minutes about 0.00694.
            QCOMPARE(f->timeWindow(), value.toInt() * 60 / 86400.0);
        }
        return;
    }
    // Comparing the whole list checks the count too: one bad entry must bring exactly one message.
    QCOMPARE(p.messages(), QStringList{ScopeLanguage::getInstance()->getText(textId)});
    QCOMPARE(p.prompts.asked.front().caption, QStringLiteral("Warnung"));
    // The refused entries are refilled from the chart, unrounded; the chart kept its ranges.
    if (field.startsWith("temp")) {
        QCOMPARE(o->edTempMin->text(), platform::floatToStr(left0));
        QCOMPARE(o->edTempMax->text(), platform::floatToStr(left1));
        QCOMPARE(f->leftAxis()->minimum(), left0);
    } else if (field.startsWith("power2")) {
        // "power2Max" also starts with "power", so this case has to be tested before the plain
        // "power" one. Swapped, the Y3 row would be compared with the Y2 range.
        QCOMPARE(o->edPowerMax2->text(), platform::floatToStr(y31));
        QCOMPARE(f->customAxis(0)->minimum(), y30);
    } else if (field.startsWith("power")) {
        QCOMPARE(o->edPowerMin->text(), platform::floatToStr(y20));
        QCOMPARE(o->edPowerMax->text(), platform::floatToStr(y21));
    } else if (field.startsWith("time")) {
        QCOMPARE(o->edTimeMin->text(), timeText(b0));
        QCOMPARE(o->edTimeMax->text(), timeText(b1));
        QCOMPARE(f->bottomAxis()->minimum(), b0);
    } else if (field == "window") {
        // A refused window falls back to the 30 minutes the frame starts with, which is 30 / 1440
        // of a day.
        QCOMPARE(o->edTimeWindow->text(), QStringLiteral("30"));
        QCOMPARE(f->timeWindow(), 30 / 1440.0);
    }
}

void TestScopeOptions::impossibleDateKeepsOtherEntries()
{
    // A 30th of February is refused like a blank position; the entries after the time axis apply.
    ScopePair p;
    // The text "30.02.2026" fills every position of the mask, so the mask cannot stop it; it is
    // refused when the date is converted.
    recording(p);
    TframeOptions* o = p.options;
    TframeScope* f = p.frame;
    const double b0 = f->bottomAxis()->minimum();
    o->edTimeMin->setText(QStringLiteral("30.02.2026 10:00:00"));
    o->edTempMin->setText(QStringLiteral("1"));
    o->edTempMax->setText(QStringLiteral("2"));
    o->edTimeWindow->setText(QStringLiteral("60"));
    o->btnRefreshClick();
    QCOMPARE(p.messages(), QStringList{QStringLiteral("Fehler in der Eingabemaske!")});
    QCOMPARE(o->edTimeMin->text(), timeText(b0));
    QCOMPARE(f->bottomAxis()->minimum(), b0);
    // The range and the window typed together with the bad date are in force after the same click:
    // a refusal on one axis does not end the apply.
    QCOMPARE(f->leftAxis()->minimum(), 1.0);
    QCOMPARE(f->leftAxis()->maximum(), 2.0);
    QCOMPARE(o->timeWindowMinutes, 60);

    // Without clearing, the first message would still be in the list and the comparison below
    // would see two.
    p.prompts.clear();
    o->edTimeMax->setText(QStringLiteral("01.02.2026 25:00:00"));  // hour 25
    o->btnRefreshClick();
    QCOMPARE(p.messages(), QStringList{QStringLiteral("Fehler in der Eingabemaske!")});
}

void TestScopeOptions::windowIgnoredWithoutAutoScale()
{
    ScopePair p;
    recording(p);
    TframeOptions* o = p.options;
    // With automatic scaling off the window entry is not taken over: 100 is a valid value, yet the
    // window stays at 30 minutes. The edit is not refilled either, so the typed text remains.
    o->chkAutomaticScale->setChecked(false);
    o->edTimeWindow->setText(QStringLiteral("100"));
    o->btnRefreshClick();
    QVERIFY(p.messages().isEmpty());
    QCOMPARE(p.frame->timeWindow(), 30 / 1440.0);
    QCOMPARE(o->timeWindowMinutes, 30);
    QCOMPARE(o->edTimeWindow->text(), QStringLiteral("100"));
}

// With no series in the chart the apply leaves everything pending: the flag stays set, the button
// stays enabled and no message comes up.
void TestScopeOptions::applyWithoutSeriesChangesNothing()
{
    ScopePair p;
    p.frame->setupDataRecord();
    TframeOptions* o = p.options;
    o->edTempMax->setText(QStringLiteral("-1000"));
    QVERIFY(o->changed);
    o->btnRefreshClick();
    QVERIFY(o->changed);
    QVERIFY(o->btnRefresh->isEnabled());
    QVERIFY(p.messages().isEmpty());
}

void TestScopeOptions::readBackRounding()
{
    ScopePair p;
    recording(p);
    TframeScope* f = p.frame;
    TframeOptions* o = p.options;
    // The read-back shows two decimals. The double nearest to 5.675 lies slightly below it, so
    // rounding the binary value would give 5,67; the expected 5,68 needs rounding by the decimal
    // digits.
    f->leftAxis()->setMinMax(1.23456, 5.675);
    f->updateOptions();
    QCOMPARE(o->edTempMin->text(), QStringLiteral("1,23"));
    QCOMPARE(o->edTempMax->text(), QStringLiteral("5,68"));
    // Refilled unrounded after a refused entry.
    o->edTempMax->setText(QStringLiteral("0"));
    // The minimum of 3 is above the maximum of 0, so the pair is refused. Both edits are then
    // refilled with all decimals, unlike the normal read-back.
    o->edTempMin->setText(QStringLiteral("3"));
    o->btnRefreshClick();
    QCOMPARE(o->edTempMin->text(), QStringLiteral("1,23456"));
    QCOMPARE(o->edTempMax->text(), QStringLiteral("5,675"));
    // In record mode with the box checked the range edits are locked.
    QVERIFY(!o->edTempMin->isEnabled());
    // The locks affect the user only; setText() still works on a disabled edit, which is how the
    // tests above fill them in record mode.
    QVERIFY(!o->edTimeMin->isEnabled());
}

// An accepted text is rounded to three decimals and rewritten with the comma; a refused one stays
// as typed, so the user can go on typing.
void TestScopeOptions::typedMultiplier_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("expected");  // 0: refused, the pending value stays 1
    QTest::addColumn<QString>("shown");

    QTest::newRow("comma") << "0,5" << 0.5 << "0,5";
    QTest::newRow("point") << "0.5" << 0.5 << "0,5";
    // A text ending in a separator is taken as unfinished. If it were rewritten as "2", a user
    // could never get to "2,5".
    QTest::newRow("ends with comma") << "2," << 0.0 << "2,";
    QTest::newRow("ends with point") << "2." << 0.0 << "2.";
    QTest::newRow("zero") << "0" << 0.0 << "0";
    // 0.0004 becomes 0.000 at three decimals, and a multiplier of zero is refused.
    QTest::newRow("rounds to zero") << "0.0004" << 0.0 << "0.0004";
    // 0.0625 and 0.1875 are exact in binary, so at three decimals they are true ties. 62.5
    // thousandths go to the even 62, and 187.5 go to the even 188.
    QTest::newRow("half down to even") << "0.0625" << 0.062 << "0,062";
    QTest::newRow("half up to even") << "0.1875" << 0.188 << "0,188";
    QTest::newRow("no number") << "abc" << 0.0 << "abc";
    QTest::newRow("ten") << "10" << 10.0 << "10";
    // A short text whose number is written longer: the edit shows it whole, row and pending agree.
    QTest::newRow("exponent") << "1e7" << 1e7 << "10000000";
}

void TestScopeOptions::typedMultiplier()
{
    QFETCH(QString, typed);
    QFETCH(double, expected);
    QFETCH(QString, shown);
    ScopePair p;
    fileView(p);
    TframeOptions* o = p.options;
    QCOMPARE(o->lbMultiplicator->count(), 3);
    // Row 0 is "T intern", tag 1, which is why the checks below look at pendingMultipliers.at(1).
    QCOMPARE(o->lbMultiplicator->currentRow(), 0);
    QCOMPARE(o->edMultiplicator->text(), QStringLiteral("1"));
    // Building the file view left the flag set. Both are reset so that only the text set below can
    // raise them again.
    o->changed = false;
    o->btnRefresh->setEnabled(false);

    o->edMultiplicator->setText(typed);
    QCOMPARE(o->edMultiplicator->text(), shown);
    if (expected == 0.0) {
        QCOMPARE(o->pendingMultipliers.at(1), 1.0);
        QCOMPARE(o->changed, false);
        QVERIFY(!o->btnRefresh->isEnabled());
        // The unit is padded to ten characters so that the factors line up: "°C" is followed by
        // eight spaces, "%" by nine.
        QCOMPARE(o->lbMultiplicator->item(0)->text(), QStringLiteral("°C        x1"));
    } else {
        CALDI_COMPARE_NEAR(o->pendingMultipliers.at(1), expected, 1e-12);
        QCOMPARE(o->changed, true);
        QVERIFY(o->btnRefresh->isEnabled());
        QCOMPARE(o->lbMultiplicator->item(0)->text(), QStringLiteral("°C        x") + shown);
    }
    // An edit changes only the pending value; the chart's own multiplier follows with the next
    // apply.
    QCOMPARE(p.frame->multipliers().at(1), 1.0);  // the chart is not touched before the apply
    QVERIFY(p.messages().isEmpty());
}

void TestScopeOptions::typedMultiplierWithPointSeparator()
{
    // Where the library's separator is ".", a typed "." or "," is taken the same way.
    platform::formatSettings().decimalSeparator = QLatin1Char('.');
    ScopePair p;
    fileView(p);
    TframeOptions* o = p.options;
    o->edMultiplicator->setText(QStringLiteral("0.25"));
    QCOMPARE(o->pendingMultipliers.at(1), 0.25);
    // The comma is turned into the current separator before the number is read, so the edit shows
    // "1.5".
    o->edMultiplicator->setText(QStringLiteral("1,5"));
    QCOMPARE(o->pendingMultipliers.at(1), 1.5);
    QCOMPARE(o->edMultiplicator->text(), QStringLiteral("1.5"));
    platform::formatSettings() = platform::FormatSettings();
}

void TestScopeOptions::arrows_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("after");

    // An arrow multiplies or divides by ten.
    QTest::newRow("up 1") << "1" << true << "10";
    QTest::newRow("down 1") << "1" << false << "0,1";
    QTest::newRow("down 0,002") << "0,002" << false << "0";  // 0.0002 rounds to 0: refused
    // Below 0,001 the three decimals would leave nothing, so the down arrow stops here.
    QTest::newRow("down at 0,001") << "0,001" << false << "0,001";
    QTest::newRow("up at 100000") << "100000" << true << "100000";
    QTest::newRow("up at 0") << "0" << true << "0";
    // The limit of 100000 is checked against the value before the step. 99999 is still below it,
    // so the result may go past the limit: 999990.
    QTest::newRow("up 99999") << "99999" << true << "999990";
}

void TestScopeOptions::arrows()
{
    QFETCH(QString, start);
    QFETCH(bool, up);
    QFETCH(QString, after);
    ScopePair p;
    fileView(p);
    TframeOptions* o = p.options;
    o->edMultiplicator->setText(start);
    if (up)
        o->sbMultiplcatorUpClick();
    else
        o->sbMultiplcatorDownClick();
    // 0,002 divided by ten is 0.0002. The pending value is compared as well, because the text
    // alone would not show which of the two was kept.
    if (start == "0,002") {
        // The arrow stores 0.0002; the edit's own check then refuses the rounded 0 silently.
        QCOMPARE(o->edMultiplicator->text(), QStringLiteral("0,0002"));
        QCOMPARE(o->pendingMultipliers.at(1), 0.0002);
    } else {
        QCOMPARE(o->edMultiplicator->text(), after);
    }
    QVERIFY(p.messages().isEmpty());
}

void TestScopeOptions::arrowsIgnoreNonNumber()
{
    ScopePair p;
    fileView(p);
    TframeOptions* o = p.options;
    o->edMultiplicator->setText(QStringLiteral("1x"));
    // Typing may set the flag; it is cleared so that the check below speaks only for the two
    // arrows.
    o->changed = false;
    o->sbMultiplcatorUpClick();
    o->sbMultiplcatorDownClick();
    QCOMPARE(o->edMultiplicator->text(), QStringLiteral("1x"));
    QCOMPARE(o->pendingMultipliers.at(1), 1.0);
    QCOMPARE(o->changed, false);
    QVERIFY(p.messages().isEmpty());
    // "." works for the arrows too.
    o->edMultiplicator->setText(QStringLiteral("0.5"));
    // "0.5" was already rewritten as "0,5" when it was set; the arrow then gives 5.
    o->sbMultiplcatorUpClick();
    QCOMPARE(o->edMultiplicator->text(), QStringLiteral("5"));
    QCOMPARE(o->pendingMultipliers.at(1), 5.0);
}

void TestScopeOptions::multipliersRescaleSeries()
{
    ScopePair p;
    fileView(p);
    TframeOptions* o = p.options;
    TframeScope* f = p.frame;
    ScopeSeries* s = f->seriesByTag(1);
    // The values are copied before the first apply, because an apply changes the points stored in
    // the series itself.
    std::vector<double> before;
    for (int i = 0; i < s->count(); ++i)
        before.push_back(s->yValue(i));
    const std::vector<double> pumpBefore = [&] {
        std::vector<double> v;
        for (int i = 0; i < f->seriesByTag(3)->count(); ++i)
            v.push_back(f->seriesByTag(3)->yValue(i));
        return v;
    }();

    o->edMultiplicator->setText(QStringLiteral("2"));
    // The first apply goes through updateScope(), which acts because the edit set the flag; the
    // second one below uses the button. Both ways must rescale.
    f->updateScope();
    QCOMPARE(f->multipliers().at(1), 2.0);
    for (int i = 0; i < s->count(); ++i)
        QCOMPARE(s->yValue(i), before[size_t(i)] * 2.0);

    // From 2 to 4: every value doubles again, zeros stay zero.
    o->edMultiplicator->setText(QStringLiteral("4"));
    o->btnRefreshClick();
    // The points already carry the old factor, so the step from 2 to 4 must multiply them by 4 / 2
    // = 2. Multiplying by 4 again would give eight times the original.
    QCOMPARE(f->multipliers().at(1), 4.0);
    for (int i = 0; i < s->count(); ++i) {
        QCOMPARE(s->yValue(i), before[size_t(i)] * 4.0);
        if (before[size_t(i)] == 0.0)
            QCOMPARE(s->yValue(i), 0.0);
    }
    // Other series keep their values and multipliers.
    for (int i = 0; i < f->seriesByTag(3)->count(); ++i)
        QCOMPARE(f->seriesByTag(3)->yValue(i), pumpBefore[size_t(i)]);
    QCOMPARE(f->multipliers().at(3), 1.0);

    // A nearly equal value is no change.
    o->edMultiplicator->setText(QStringLiteral("4"));
    // The value is written straight into the map, because the edit would round it to three
    // decimals. The difference is 1e-8, far more than QCOMPARE forgives, so the check below fails
    // if the new value is taken over.
    o->pendingMultipliers[1] = 4.00000001;
    o->btnRefreshClick();
    QCOMPARE(f->multipliers().at(1), 4.0);
    // Sample 1 is used because sample 0 is zero and would pass with any factor.
    QCOMPARE(s->yValue(1), before[1] * 4.0);
}

void TestScopeOptions::rowSelectionKeepsListsInStep()
{
    ScopePair p;
    fileView(p);
    TframeOptions* o = p.options;
    // The map is changed without an event, so the edit learns of the 0.5 only when its row is
    // chosen.
    o->pendingMultipliers[3] = 0.5;
    o->changed = false;
    o->btnRefresh->setEnabled(false);

    o->lbMultiplicator->setCurrentRow(1);
    // setCurrentRow() alone does not stand for a click here; the mouse handler is called with its
    // list as the sender. It copies the row to the other list and puts that row's multiplier into
    // the edit.
    o->lbMultiplicatorMouseDown(o->lbMultiplicator);
    QCOMPARE(o->clbData->currentRow(), 1);
    QCOMPARE(o->edMultiplicator->text(), QStringLiteral("0,5"));
    // The new text counts as a change, although no value changed.
    QVERIFY(o->changed);
    QVERIFY(o->btnRefresh->isEnabled());

    o->clbData->setCurrentRow(2);
    o->clbDataMouseDown(o->clbData);
    QCOMPARE(o->lbMultiplicator->currentRow(), 2);
    QCOMPARE(o->edMultiplicator->text(), QStringLiteral("1"));

    // Another sender does nothing.
    o->clbDataMouseDown(o->lbMultiplicator);
    // Each handler gets the other's list, and the selection must stay where the previous step left
    // it.
    o->lbMultiplicatorMouseDown(o->clbData);
    QCOMPARE(o->lbMultiplicator->currentRow(), 2);

    // Pressing the series list while the multipliers are hidden does nothing.
    ScopePair q;
    recording(q);
    q.options->clbData->setCurrentRow(1);
    q.options->clbDataMouseDown(q.options->clbData);
    // A recording builds no multiplier rows, so there is no current row, which Qt reports as -1.
    QCOMPARE(q.options->lbMultiplicator->currentRow(), -1);
}

void TestScopeOptions::bitfieldRowsLeaveSeriesList()
{
    ScopePair p;
    fileView(p, true);
    TframeOptions* o = p.options;
    // The chart holds four series and the lists three rows: the bit-field trace is drawn but not
    // listed.
    QCOMPARE(p.frame->seriesCount(), 4);
    QCOMPARE(o->clbData->count(), 3);
    QCOMPARE(o->lbMultiplicator->count(), 3);
    // Bit-field traces sit on custom axis 1, so the axis tells whether one has slipped into the
    // list.
    for (int i = 0; i < 3; ++i)
        QVERIFY(o->clbData->seriesAt(i)->vertAxis != ScopeAxisId::Custom1);
    QCOMPARE(o->lbMultiplicator->item(1)->text(), QStringLiteral("%         x1"));
    // Later fills only resize the rows.
    p.frame->updateOptions();
    QCOMPARE(o->lbMultiplicator->count(), 3);
    QCOMPARE(o->lbMultiplicator->height(), o->clbData->height());
    // Switching the bit-field traces off and on again keeps both lists in step: a multiplier row
    // never comes to stand for a bit-field trace.
    for (bool show : {false, true}) {
        p.frame->showBitfields(show);
        // The series list takes over chart changes at a replot, so the replot comes before the
        // rows are read.
        p.frame->replotNow();
        p.frame->updateOptions();
        QCOMPARE(o->clbData->count(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(o->clbData->seriesAt(i)->vertAxis != ScopeAxisId::Custom1);
        // "T extern" comes after the bit-field trace in the chart. If that trace took a row, this
        // text would no longer stand in row 2.
        QCOMPARE(o->clbData->item(2)->text(), QStringLiteral("T extern"));
    }
}

void TestScopeOptions::seriesListHeight()
{
    ScopePair p;
    p.frame->setupDataVisual();
    // The heights come from the layout, so both the frame and its tab are shown before the first
    // measurement.
    p.options->show();
    p.optionsTab.show();
    p.addSeries({makeSeries("a", 1), makeSeries("b", 2)});
    p.frame->updateOptions();
    const int box = p.options->sbData->height();
    // Two rows need less than the box offers, so the list takes the height of the box less 5.
    QCOMPARE(p.options->clbData->height(), box - 5);
    std::vector<series> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(makeSeries(QStringLiteral("s%1").arg(i), 10 + i));
    p.addSeries(many);
    p.frame->updateOptions();
    // The 40 new series join the two already there. At 22 per row plus 5 that makes 929, and the
    // list grows beyond the box to be scrolled.
    QCOMPARE(p.options->clbData->height(), 22 * 42 + 5);
}

void TestScopeOptions::seriesListChecksAndRename()
{
    ScopePair p;
    fileView(p);
    TframeOptions* o = p.options;
    TframeScope* f = p.frame;
    QCOMPARE(o->clbData->count(), 3);
    QCOMPARE(o->clbData->item(0)->text(), QStringLiteral("T intern"));

    // Unchecking a row hides its series.
    o->clbData->item(1)->setCheckState(Qt::Unchecked);
    // Row 1 is "Pump", whose tag is 3; rows follow the order of adding, not the tags.
    QVERIFY(!f->seriesByTag(3)->active());
    f->seriesByTag(3)->setActive(true);
    // A change made on the chart side does not reach the row by itself here, as no replot has run;
    // refresh() fetches it.
    o->clbData->refresh();
    QCOMPARE(o->clbData->item(1)->checkState(), Qt::Checked);

    // Renaming without a selected series does nothing.
    o->clbData->clearSelection();
    o->btnRenameClick();
    QVERIFY(!o->clbData->renaming());

    // Rename in place: the new title reaches the chart and the legend name width.
    o->clbData->setCurrentRow(2);
    o->btnRenameClick();
    // Setting the item's text stands for the user finishing the in-place editor.
    o->clbData->item(2)->setText(QStringLiteral("A much longer title"));
    QCOMPARE(f->seriesByTag(2)->title(), QStringLiteral("A much longer title"));
    // The new title has 19 characters and is the longest; the width is one more.
    QCOMPARE(f->legendNameWidth(), 20);
}

// The rows take what changed in the chart at its next replot, also right after the user changed a row.
void TestScopeOptions::seriesListFollowsTheChartAfterAnEdit()
{
    ScopePair p;
    fileView(p);
    TframeOptions* o = p.options;
    TframeScope* f = p.frame;
    f->seriesByTag(2)->setTitle(QStringLiteral("Renamed in the chart"));
    // No call to refresh() is made in this test: the replot alone has to bring the rows up to
    // date.
    f->replotNow();
    QCOMPARE(o->clbData->item(2)->text(), QStringLiteral("Renamed in the chart"));

    o->clbData->item(0)->setCheckState(Qt::Unchecked);
    QVERIFY(!f->seriesByTag(1)->active());
    // The chart undoes what the user just did in the row. The row must follow and not hold on to
    // the user's last state.
    f->seriesByTag(1)->setActive(true);
    f->replotNow();
    QCOMPARE(o->clbData->item(0)->checkState(), Qt::Checked);

    o->clbData->item(1)->setText(QStringLiteral("Typed"));
    QCOMPARE(f->seriesByTag(3)->title(), QStringLiteral("Typed"));
    f->seriesByTag(3)->setTitle(QStringLiteral("Pump"));
    f->replotNow();
    QCOMPARE(o->clbData->item(1)->text(), QStringLiteral("Pump"));
    // Replots without a change leave the rows as they are.
    f->replotNow();
    QCOMPARE(o->clbData->item(1)->text(), QStringLiteral("Pump"));
    QCOMPARE(o->clbData->item(0)->checkState(), Qt::Checked);
}

void TestScopeOptions::doubleClickRenameNotInRecordMode()
{
    ScopePair p;
    recording(p);
    // The width is noted to compare it later: the new title has 26 characters and would widen the
    // legend if this path recomputed it.
    const int before = p.frame->legendNameWidth();
    p.options->clbDataDblClickSeries(0);
    QVERIFY(!p.options->clbData->renaming());
    p.options->clbData->item(0)->setText(QStringLiteral("Renamed by hand, here long"));
    QCOMPARE(p.frame->seriesAt(0)->title(), QStringLiteral("Renamed by hand, here long"));
    QCOMPARE(p.frame->legendNameWidth(), before);  // only the button recomputes it
}

void TestScopeOptions::defaultTitles()
{
    ScopePair p;
    recording(p);
    TframeOptions* o = p.options;
    TframeScope* f = p.frame;
    o->edTempAxisLabel->setText(QStringLiteral("x"));
    o->edTimeMin->setText(QStringLiteral("01.01.2001 00:00:00"));  // stays unapplied
    // The button puts the default title into the edit and onto the axis at once, without a full
    // apply. The flag is cleared even though the time typed above is still waiting in its edit.
    o->btnBackTempAxisClick();
    QCOMPARE(o->edTempAxisLabel->text(), QStringLiteral("Temperatur in [°C]"));
    QCOMPARE(f->leftAxis()->title(), QStringLiteral("Temperatur in [°C]"));
    QVERIFY(!o->btnRefresh->isEnabled());
    QCOMPARE(o->changed, false);
    QCOMPARE(o->edTimeMin->text(), QStringLiteral("01.01.2001 00:00:00"));

    o->btnBackPowerAxisClick();
    QCOMPARE(f->y2Axis()->title(), QStringLiteral("Inkremente"));
    o->btnBackTimeAxisClick();
    QCOMPARE(f->bottomAxis()->title(), QStringLiteral("Zeit in [hh:mm:ss]"));

    // A hidden axis keeps its title; the button still disables the apply button.
    f->leftAxis()->setVisible(false);
    f->leftAxis()->setTitle(QStringLiteral("kept"));
    // The button is enabled first; otherwise the check that it gets disabled would pass without
    // the click doing anything.
    o->enableRefresh();
    o->btnBackTempAxisClick();
    QCOMPARE(f->leftAxis()->title(), QStringLiteral("kept"));
    QVERIFY(!o->btnRefresh->isEnabled());
}

void TestScopeOptions::autoScaleBoxes()
{
    ScopePair p;
    recording(p);
    TframeOptions* o = p.options;
    TframeScope* f = p.frame;
    o->chkAutomaticScale->setChecked(false);
    // The remembered states are numbered: 0 for the main box, 1 for Y1 and 2 for Y2.
    QCOMPARE(f->savedAutoScale(0), false);
    QVERIFY(o->edTempMin->isEnabled() && o->edPowerMax->isEnabled() && o->edTimeMin->isEnabled());
    // Without automatic scaling the boxes of the single axes and the window have no effect, so
    // they are locked, while the range edits are opened.
    QVERIFY(!o->chkAutomaticScaleY->isEnabled() && !o->edTimeWindow->isEnabled() && !o->chkTimeWindow->isEnabled());
    QVERIFY(o->chkAutomaticScaleY->isChecked());  // the checks stay
    o->chkAutomaticScale->setChecked(true);
    QCOMPARE(f->savedAutoScale(0), true);
    // The reverse of the above: the chart moves the time axis itself, so its ends are locked and
    // the window can be set again.
    QVERIFY(!o->edTimeMin->isEnabled() && o->edTimeWindow->isEnabled());

    o->chkAutomaticScaleY->setChecked(false);
    QCOMPARE(f->savedAutoScale(1), false);
    // With the main box still checked, unchecking a single axis opens the edits of that axis.
    QVERIFY(o->edTempMin->isEnabled());
    o->chkAutomaticScaleY2->setChecked(false);
    QCOMPARE(f->savedAutoScale(2), false);
    QVERIFY(o->edPowerMin->isEnabled());
    // Y3 has no remembered state: Y2's stays as it was.
    o->chkAutomaticScaleY3->setChecked(false);
    QVERIFY(o->edPowerMin2->isEnabled());
    QCOMPARE(f->savedAutoScale(2), false);
    // Checking the Y3 box again must not turn Y2's remembered state back on; it was switched off
    // above and stays off.
    o->chkAutomaticScaleY3->setChecked(true);
    QCOMPARE(f->savedAutoScale(2), false);

    // Outside record mode only the check changes.
    ScopePair q;
    fileView(q);
    q.options->chkAutomaticScaleY->setChecked(false);
    QCOMPARE(q.frame->savedAutoScale(1), false);  // file views start with all three false
    // This check is the telling one: the state was false before, so only setting the box to true
    // can show that nothing is remembered outside record mode.
    q.options->chkAutomaticScaleY->setChecked(true);
    QCOMPARE(q.frame->savedAutoScale(1), false);
}

void TestScopeOptions::splitAxes()
{
    ScopePair p;
    fileView(p);
    TframeOptions* o = p.options;
    TframeScope* f = p.frame;
    o->chkSplitAxes->setChecked(true);
    // Splitting exchanges the axis behind y2Axis(): custom axis 2 in place of the right one. Code
    // that keeps the pointer across the switch would go on using the old axis.
    QCOMPARE(f->y2Axis(), f->customAxis(2));
    QCOMPARE(f->seriesByTag(3)->vertAxis, ScopeAxisId::Custom2);
    // The upper half ends at 49 percent and the lower one starts at 51, which leaves a gap of 2
    // between them.
    QCOMPARE(f->leftAxis()->endPosition(), 49.0);
    QCOMPARE(f->customAxis(0)->startPosition(), 51.0);
    QVERIFY(f->customAxis(2)->visible());
    o->chkSplitAxes->setChecked(false);
    // Unchecking must undo all of it: the Y2 axis, the axis of its series and the full height of
    // the plot.
    QCOMPARE(f->y2Axis(), f->rightAxis());
    QCOMPARE(f->seriesByTag(3)->vertAxis, ScopeAxisId::Right);
    QCOMPARE(f->leftAxis()->endPosition(), 100.0);
    QCOMPARE(f->customAxis(0)->startPosition(), 0.0);

    // Without series on the right axis the split still makes custom axis 2 the Y2 axis; the axis
    // arrangement that follows gives the left axis the whole height again, as nothing is below it.
    ScopePair q;
    q.frame->setupDataVisual();
    q.addSeries({makeSeries("a", 1)});
    q.options->chkSplitAxes->setChecked(true);
    QCOMPARE(q.frame->y2Axis(), q.frame->customAxis(2));
    QCOMPARE(q.frame->customAxis(0)->startPosition(), 51.0);
    QCOMPARE(q.frame->leftAxis()->endPosition(), 100.0);
}

void TestScopeOptions::allColours()
{
    ScopePair p;
    fileView(p);
    p.prompts.clear();
    // The answers are used up in order, one per dialog; the empty one stands for a cancelled
    // dialog.
    p.prompts.colourAnswers = {QColor(0, 128, 0), std::nullopt};
    p.options->btnSeriesColorClick();
    QCOMPARE(p.prompts.asked.size(), size_t(1));
    QCOMPARE(p.prompts.asked[0].kind, QStringLiteral("colour"));
    // One chosen colour goes to every series. Green reads the same with red and blue swapped, so
    // this check does not depend on the byte order.
    for (int i = 0; i < p.frame->seriesCount(); ++i)
        QCOMPARE(p.frame->seriesAt(i)->colour(), platform::TColor(0x008000));
    // Cancelled: nothing changes.
    p.options->btnSeriesColorClick();
    QCOMPARE(p.prompts.asked.size(), size_t(2));
    // The second dialog opens with the colour chosen in the first one.
    QCOMPARE(p.prompts.asked[1].text, QColor(0, 128, 0).name());
    QCOMPARE(p.frame->seriesAt(0)->colour(), platform::TColor(0x008000));

    ScopePair q;
    recording(q);
    q.prompts.clear();
    q.prompts.colourAnswers = {QColor(Qt::red)};
    q.options->btnSeriesColorClick();
    QVERIFY(q.prompts.asked.empty());  // only in a file view
}

void TestScopeOptions::gradientAndPrintValues()
{
    ScopePair p;
    recording(p);
    p.options->chkGradient->setChecked(false);
    QCOMPARE(p.frame->hasBackgroundGradient(), false);
    p.options->chkGradient->setChecked(true);
    QCOMPARE(p.frame->hasBackgroundGradient(), true);
    p.options->chkPrintValues->setChecked(true);
    QCOMPARE(p.frame->printsValues(), true);
    p.options->chkPrintValues->setChecked(false);
    QCOMPARE(p.frame->printsValues(), false);
    p.frame->hideRefreshOption();
    QVERIFY(p.options->btnRefresh->isHidden());
}

void TestScopeOptions::layouts()
{
    ScopePair p;
    recording(p);
    // The pair is never shown, so isHidden() is used: it reports what the layout hid on purpose.
    QVERIFY(p.options->chkReadableExport->isHidden());
    QVERIFY(p.options->chkSplitAxes->isHidden());
    QVERIFY(p.options->btnSeriesColor->isHidden());
    QVERIFY(!p.options->pnlAxes->isHidden());

    ScopePair q;
    q.frame->setupDataVisual();
    QVERIFY(q.options->pnlAxes->isHidden());
    QVERIFY(q.options->chkPrintValues->isChecked());
    QVERIFY(q.frame->printsValues());
    QVERIFY(!q.options->btnSeriesColor->isHidden());

    // Called on a frame that is already a file view, so it has to hide its widgets on top of that
    // layout.
    q.frame->setCaldimorex();
    for (QWidget* w : std::initializer_list<QWidget*>{q.options->pnlPowerMinMax2, q.options->pnlAutomaticScaleY3,
                                                      q.options->chkReadableExport, q.options->chkSplitAxes,
                                                      q.options->pnlPowerAxis2})
        QVERIFY(w->isHidden());
}

void TestScopeOptions::captions()
{
    ScopePair p;
    // Language 1 is English. The call changes the shared language object too, hence the reset at
    // the end of the test.
    p.frame->setupLanguage(1);
    TframeOptions* o = p.options;
    QCOMPARE(o->pnlTempAxis->text(), QStringLiteral("Temperature axis (Y1) (Y1)"));
    QCOMPARE(o->pnlPowerAxis2->text(), QStringLiteral("Increment axis (Y2) (Y3)"));
    QCOMPARE(o->grpMultiplicator->title(), QStringLiteral("Multiplier"));
    QCOMPARE(o->btnRefresh->text(), QStringLiteral("Apply values"));
    QCOMPARE(o->edTempAxisLabel->text(), QStringLiteral("Temperature in [°C]"));
    QCOMPARE(o->chkAutomaticScaleY3->text(), QStringLiteral("Y3-Achse anpassen"));  // keeps its stored text
    QVERIFY(o->changed);  // the title edits fired their change event

    ScopePair q;
    // setCaldimorex() comes before the language, because the captions depend on it: the Y1 and Y2
    // headings then lose their axis suffix, while Y3 keeps its own.
    q.frame->setCaldimorex();
    q.frame->setupLanguage(0);
    QCOMPARE(q.options->pnlTempAxis->text(), QStringLiteral("Temperaturachse"));
    QCOMPARE(q.options->pnlPowerAxis->text(), QStringLiteral("Inkrementachse"));
    QCOMPARE(q.options->pnlPowerAxis2->text(), QStringLiteral("Inkrementachse (Y3)"));
    ScopeLanguage::getInstance()->setLanguage(0);
}

void TestScopeOptions::screenshot()
{
    ScopePair p;
    fileView(p, true);
    p.options->edMultiplicator->setText(QStringLiteral("2,5"));
    // The tab must be on screen before updateOptions() runs, as the row heights follow the
    // laid-out box. The picture is then taken with the final sizes.
    p.optionsTab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.optionsTab));
    p.frame->updateOptions();
    QVERIFY(saveScreenshot(p.optionsTab, QStringLiteral("scope_options_view.png")));

    ScopePair q;
    recording(q);
    q.optionsTab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&q.optionsTab));
    q.frame->updateOptions();
    QVERIFY(saveScreenshot(q.optionsTab, QStringLiteral("scope_options_record.png")));
}

// QTEST_MAIN supplies main() with a QApplication, which the widgets need. The .moc include that
// follows is required because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(TestScopeOptions)
#include "tst_scope_options.moc"
