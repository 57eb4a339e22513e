// The chart frame on a real (offscreen) tab page: modes, series, live data, fits, axes and queries.
#include "ScopeTestSupport.h"
#include "classFrameOptions.h"
#include "classFrameScope.h"

#include "Prompts.h"
#include "ScopeTitlesEditor.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <QtTest>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace {

// Chart times are counted in days, so a second is 1/86400 and a minute 1/1440 of the unit. The
// steps below are multiples of these two.
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kMinute = 1.0 / 1440.0;


// A chart frame alone on its page: the frame's own option boxes, no options frame.
struct Page : ScopeFrames {
    // No mode is set up here: a new frame is in neither record nor visual mode. A test that needs
    // one calls setupDataRecord or setupDataVisual itself, before it adds series or rows.
    Page() : ScopeFrames(ChartOnly{}) {}
};

} // namespace

// Drives the chart frame through its public calls and checks axes, series, titles and status
// panels afterwards. A test builds its own frames, so little is shared between tests: the
// prompter, the language, the count of live frames and the control descriptions. Slots ending in
// _data give the rows for the slot of the same name, which Qt Test then runs once per row.
class TestScopeFrame : public QObject {
    Q_OBJECT

private slots:
    // Dialogs of the chart (titles editor, export, preview) must never wait for a person here,
    // even when the test runs outside ctest.
    void initTestCase() { qputenv("CALDIMOREX_NO_DIALOGS", "1"); }
    void init();
    void construction();
    void frameNumbers();
    void multiplierNeverZero();
    void recordMode();
    void visualMode();
    void setupSeriesFields();
    void bitfieldColours();
    void movingWindow_data();
    void movingWindow();
    void leftFit_data();
    void leftFit();
    void rightFit_data();
    void rightFit();
    void windowWithoutPointsInRange();
    void windowedExtremesUseRange();
    void timeStepsBackKeepArrivalOrder();
    void shortAndMissingRows();
    void currentValuesOnlyInRecordMode();
    void gapShowsAsNotRead();
    void activateSeries_data();
    void activateSeries();
    void showAllSeriesKeepsHidden();
    void signalDescriptions();
    void unitsAndElementTitle();
    void timeWindowLimits_data();
    void timeWindowLimits();
    void secondsBetween();
    void queriesOnEmptyChart();
    void queriesOnFilledChart();
    void cleanChartResets();
    void showSelectedSeries();
    void deactivateSelectedSeries();
    void addChartTitle();
    void addChartTitleInSlideMode();
    void axesArrangement();
    void splitAxes();
    void increments_data();
    void increments();
    void bitfieldFit();
    void bitfieldsAndCrosshairOnlyInVisualMode();
    void currentValuesLine();
    void readValuesAtLineRules();
    void callbacksAndFlags();
    void burstMergesIntoOneReplot();
    void totalFocusShowsAll();
    void titlesEditor();
    void withOptionsFrame();
    void optionEditsTakeTheirFontOnce();
    void ticksStayFewOverAnyRange_data();
    void ticksStayFewOverAnyRange();

private:
    // Takes the place of the dialogs: what the chart would have asked is recorded in asked, and a
    // dialog can be answered by a function queued in dialogAnswers. A member, because init hands
    // out its address and the frames of every test use it after that.
    platform::ScriptedPrompter prompter;
};

// Qt Test calls this before each test function and before each data row. Clearing the recorded
// questions lets a test count from zero. The language is put back here because a failed check
// leaves its test at once, and a reset at that test's end would then not run.
void TestScopeFrame::init()
{
    prompter.asked.clear();
    platform::setPrompter(&prompter);
    ScopeLanguage::getInstance()->setLanguage(0);
}

// Pins the state of a frame before any mode is chosen: default texts, panel widths, no time
// window, and the three custom axes hidden. Other tests build on these defaults, for example the
// German device title that unitsAndElementTitle expects to find unchanged.
void TestScopeFrame::construction()
{
    Page p;
    TframeScope* f = p.frame;
    QCOMPARE(f->parentWidget(), &p.chartTab);
    QVERIFY(p.chartTab.layout() && p.chartTab.layout()->indexOf(f) >= 0);  // fills its page
    QCOMPARE(f->statusBar()->panelText(0), QStringLiteral("X: -"));
    QCOMPARE(f->statusBar()->panelWidth(0), 100);
    QCOMPARE(f->statusBar()->panelWidth(1), 90);
    QCOMPARE(f->statusBar()->panelWidth(3), 0);
    QCOMPARE(f->statusBar()->panelWidth(8), 450);
    QCOMPARE(f->statusBar()->panelWidth(9), 50);
    // y2Axis is not an axis of its own but names the one that currently carries the second values.
    // It is the right axis here and becomes custom axis 2 while the axes are split, see splitAxes.
    QCOMPARE(f->y2Axis(), f->rightAxis());
    QCOMPARE(f->timeWindow(), 0.0);
    QVERIFY(!f->isRecordMode() && !f->isVisualMode());
    QCOMPARE(f->legendTitle(), QStringLiteral("Wertereihen"));
    QCOMPARE(f->getTitleDevice(), QStringLiteral("Datenaufzeichnung"));
    QVERIFY(!f->customAxis(0)->visible() && !f->customAxis(1)->visible() && !f->customAxis(2)->visible());
    QCOMPARE(f->infoTimer()->interval(), 30000);
    // The inert entries.
    ScopeInterface* si = f;
    // Called through the interface type, as a holder of that interface would. The answers are
    // fixed: the query gives -1, and the two counting calls give 0, so they must not be used to
    // control the frame's lifetime.
    QCOMPARE(si->inertQueryInterface(nullptr, nullptr), -1);
    QCOMPARE(si->inertAddRef(), 0);
    QCOMPARE(si->inertRelease(), 0);
}

// A frame takes its number from the count of live frames when it is built, so numbers can repeat.
// With a, b, c numbered n, n+1, n+2, deleting a drops the count by one, and the next frame d gets
// n+2 again, the same as c.
void TestScopeFrame::frameNumbers()
{
    // The count is taken as a baseline and compared at the end, so the test does not depend on it
    // starting at zero.
    const int before = TframeScope::liveFrames();
    QWidget tabs[4];
    auto* a = new TframeScope(&tabs[0]);
    auto* b = new TframeScope(&tabs[1]);
    auto* c = new TframeScope(&tabs[2]);
    QCOMPARE(b->frameNumber(), a->frameNumber() + 1);
    QCOMPARE(c->frameNumber(), a->frameNumber() + 2);
    delete a;
    auto* d = new TframeScope(&tabs[3]);
    QCOMPARE(d->frameNumber(), c->frameNumber());  // the count of live frames, as the title shows it
    d->setupDataRecord();
    QCOMPARE(d->getTitleDevice(), QStringLiteral("Datenaufzeichnung / Kanal ") + QString::number(c->frameNumber()));
    delete b;
    delete c;
    delete d;
    QCOMPARE(TframeScope::liveFrames(), before);
}

// A multiplier of zero or NaN is refused and the value set earlier stays; a negative one is taken.
// Tag 4 therefore goes 2.5, still 2.5 after both refusals, then -0.5.
void TestScopeFrame::multiplierNeverZero()
{
    Page p;
    p.frame->setMultiplier(4, 2.5);
    p.frame->setMultiplier(4, 0.0);  // would lose the recorded values
    p.frame->setMultiplier(4, std::numeric_limits<double>::quiet_NaN());
    QCOMPARE(p.frame->multipliers().at(4), 2.5);
    p.frame->setMultiplier(4, -0.5);
    QCOMPARE(p.frame->multipliers().at(4), -0.5);
    p.frame->setMultiplier(5, 0.0);
    // A refused value must not leave an entry behind for a tag that had none, so the table is
    // asked for the key and not for a value.
    QVERIFY(!p.frame->multipliers().count(5));
}

// Record mode brings a time window of 1/48 day, which is 30 minutes, a bottom axis that steps by
// seconds, and titles in the current language.
void TestScopeFrame::recordMode()
{
    Page p;
    p.frame->setupDataRecord();
    QVERIFY(p.frame->isRecordMode());
    QCOMPARE(p.frame->timeWindow(), 1.0 / 48.0);
    QCOMPARE(p.frame->bottomAxis()->increment(), kSecond);
    QCOMPARE(p.frame->statusBar()->panelWidth(0), 100);
    QCOMPARE(p.frame->legendNameWidth(), 2);
    QVERIFY(p.frame->getTitleDevice().startsWith(QStringLiteral("Datenaufzeichnung / Kanal ")));
    // English titles once the language is switched.
    p.frame->setupLanguage(1);
    // The legend title is checked right after the language switch. The device and axis titles are
    // checked after setupDataRecord has run again, since that call writes them.
    QCOMPARE(p.frame->legendTitle(), QStringLiteral("Value series"));
    p.frame->setupDataRecord();
    QVERIFY(p.frame->getTitleDevice().startsWith(QStringLiteral("Data record / Channel ")));
    QCOMPARE(p.frame->leftAxis()->title(), QStringLiteral("Temperature in [°C]"));
    QCOMPARE(p.frame->bottomAxis()->title(), QStringLiteral("Time in [hh:mm:ss]"));
    p.frame->setupLanguage(0);
}

// Visual mode shows dates as well as times, and status panel 0 is 160 wide here against 100 in
// record mode. The saved automatic scaling is off for the three axes asked about, and the second
// value axis gets a title of its own.
void TestScopeFrame::visualMode()
{
    Page p;
    p.frame->setupDataVisual();
    QVERIFY(p.frame->isVisualMode());
    QVERIFY(p.frame->showsDates());
    QCOMPARE(p.frame->statusBar()->panelWidth(0), 160);
    QVERIFY(!p.frame->savedAutoScale(0) && !p.frame->savedAutoScale(1) && !p.frame->savedAutoScale(2));
    QVERIFY(p.frame->getTitleDevice().startsWith(QStringLiteral("Visualisierung / Kanal ")));
    QCOMPARE(p.frame->leftAxis()->title(), QStringLiteral("Temperatur in [°C]"));
    QCOMPARE(p.frame->y2Axis()->title(), QStringLiteral("Inkremente"));
}

// Follows the fields of a series description into the chart's series: name, tag, axis, activity,
// legend and colour. Series are added behind those already there, so the index of an existing
// series does not change when more are set up.
void TestScopeFrame::setupSeriesFields()
{
    Page p;
    p.frame->setupDataVisual();
    // After name and tag come the axis (0 left, 1 right, 3 custom axis 0), then whether the series
    // is active, a bit field, or hidden, and last its colour. The checks below show each of these
    // except the bit field, which bitfieldColours covers.
    std::vector<series> list{makeSeries("Bath", 10, 0, true, false, false, 0x00FF00),
                             makeSeries("Power", 11, 1, false),
                             makeSeries("External", 12, 3),
                             makeSeries("Hidden one", 13, 0, true, false, true)};
    p.frame->setupSeries(&list);
    QCOMPARE(p.frame->getSeriesCount(), 4);
    ScopeSeries* s0 = p.frame->seriesAt(0);
    QCOMPARE(s0->title(), QStringLiteral("Bath"));
    QCOMPARE(s0->tag, 10);
    QCOMPARE(s0->colour(), 0x00FF00u);
    QCOMPARE(s0->vertAxis, ScopeAxisId::Left);
    QVERIFY(s0->active() && s0->showInLegend && s0->inGroup0);
    QCOMPARE(p.frame->seriesAt(1)->vertAxis, ScopeAxisId::Right);
    QVERIFY(!p.frame->seriesAt(1)->active());
    QCOMPARE(p.frame->seriesAt(2)->vertAxis, ScopeAxisId::Custom0);
    QCOMPARE(p.frame->statusBar()->panelWidth(3), 90);
    QCOMPARE(p.frame->statusBar()->panelWidth(5), 30);
    ScopeSeries* hidden = p.frame->seriesAt(3);
    // Hidden means left out of the legend, the editor and group 0. It does not mean inactive:
    // showAllSeriesKeepsHidden finds such a series still active after the others are switched off.
    QVERIFY(!hidden->showInLegend && !hidden->showInEditor && !hidden->inGroup0);
    // The width is the longest name plus one, and a hidden series counts too: "Hidden one" has 10
    // characters, which gives 11, while the longest name shown in the legend, "External", has 8.
    QCOMPARE(p.frame->legendNameWidth(), 11);
    // Three entries for four series: the hidden one is missing, but the inactive "Power" keeps its
    // place in the legend.
    QCOMPARE(int(p.frame->chartLegend()->entries().size()), 3);
    // A second call adds behind the first.
    std::vector<series> more{makeSeries("Late", 20)};
    p.frame->setupSeries(&more);
    QCOMPARE(p.frame->getSeriesCount(), 5);
    QCOMPARE(p.frame->seriesAt(4)->tag, 20);
    // A null list is accepted and leaves the series as they are.
    p.frame->setupSeries(nullptr);
    QCOMPARE(p.frame->getSeriesCount(), 5);
    // Slide mode: " F" titles on the top axis, thick lines.
    p.frame->setSlideModeFlag(true);
    std::vector<series> slide{makeSeries("Old", 30)};
    p.frame->setupSeries(&slide);
    QCOMPARE(p.frame->seriesAt(5)->title(), QStringLiteral("Old F"));
    QCOMPARE(p.frame->seriesAt(5)->horizAxis, ScopeAxisId::Top);
    QCOMPARE(p.frame->seriesAt(5)->penWidth(), 3);
    QVERIFY(p.frame->topAxis()->visible());
}

// Bit fields ignore both the colour and the axis they are given. They go to custom axis 1, stay
// out of the legend, and are coloured 20000 times their position: b0 gets 0 although 0x123456 was
// asked for, b1 gets 20000, b2 gets 40000.
void TestScopeFrame::bitfieldColours()
{
    Page p;
    p.frame->setupDataVisual();
    std::vector<series> list{makeSeries("b0", 1, 0, true, true, false, 0x123456),
                             makeSeries("b1", 2, 0, true, true), makeSeries("b2", 3, 1, true, true)};
    p.frame->setupSeries(&list);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(p.frame->seriesAt(i)->colour(), quint32(20000 * i));
        QCOMPARE(p.frame->seriesAt(i)->vertAxis, ScopeAxisId::Custom1);
        QVERIFY(!p.frame->seriesAt(i)->showInLegend);
    }
    // The position behind the colour is counted within one call, not over the whole chart. The
    // fourth series overall is the first of this second call and gets colour 0 again, not 60000.
    p.frame->setupSeries(&list);
    QCOMPARE(p.frame->seriesAt(3)->colour(), 0u);
    QCOMPARE(p.frame->seriesAt(4)->colour(), 20000u);
    QCOMPARE(int(p.frame->chartLegend()->entries().size()), 0);
}

// The expected limits are in minutes. In the last row -1 is no time of a fed point but the value
// the test puts on the axis beforehand, so finding it again means the axis was left alone.
void TestScopeFrame::movingWindow_data()
{
    QTest::addColumn<bool>("timeAuto");
    QTest::addColumn<bool>("windowOn");
    QTest::addColumn<double>("expectMin");  // minutes
    QTest::addColumn<double>("expectMax");
    QTest::newRow("window") << true << true << 10.0 << 40.0;
    QTest::newRow("no window") << true << false << 0.0 << 40.0;
    QTest::newRow("time axis manual") << false << true << -1.0 << -1.0;
}

// Feeds 40 minutes of rows, one every 10 seconds, and looks at where the time axis ends up. With
// automatic scaling and the window on, the axis ends at the newest time and starts 30 minutes
// earlier, so 40 gives 10 to 40.
void TestScopeFrame::movingWindow()
{
    QFETCH(bool, timeAuto);
    QFETCH(bool, windowOn);
    QFETCH(double, expectMin);
    QFETCH(double, expectMax);
    Page p;
    p.frame->setupDataRecord();
    p.frame->setOptionChecked(OptionBox::AutomaticScale, timeAuto);
    p.frame->setOptionChecked(OptionBox::TimeWindow, windowOn);
    std::vector<series> list{makeSeries("T", 1), makeSeries("P", 2, 1)};
    p.frame->setupSeries(&list);
    // Both limits are set to a time before the first row. A chart that moves the axis must
    // overwrite them; with a manual time axis they have to survive the 241 rows.
    p.frame->bottomAxis()->setMinMax(-1 * kMinute, -1 * kMinute);
    for (int s = 0; s <= 40 * 60; s += 10)
        p.feed(s * kSecond, {20.0 + s / 600.0, 100.0});
    CALDI_COMPARE_NEAR(p.frame->bottomAxis()->minimum(), expectMin * kMinute, 1e-9);
    CALDI_COMPARE_NEAR(p.frame->bottomAxis()->maximum(), expectMax * kMinute, 1e-9);
    QCOMPARE(p.frame->isTimeWindowActive(), windowOn);
    // The window moves on with every row.
    if (timeAuto && windowOn) {
        // One more row at minute 41 shifts both ends, giving 11 to 41. The span stays 30 minutes.
        p.feed(41 * 60 * kSecond, {30, 100});
        CALDI_COMPARE_NEAR(p.frame->bottomAxis()->maximum(), 41 * kMinute, 1e-9);
        CALDI_COMPARE_NEAR(p.frame->bottomAxis()->minimum(), 11 * kMinute, 1e-9);
    }
}

// The rows fit a margin of one twentieth of the span, kept to one decimal and not below 0.1. From
// 10 to 30 the span is 20 and the margin 1; from 0 to 3 it is 0.15, taken as 0.2; a flat line gets
// 0.1 so that the axis still has a height.
void TestScopeFrame::leftFit_data()
{
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("axisMin");
    QTest::addColumn<double>("axisMax");
    QTest::newRow("flat 20") << 20.0 << 20.0 << 19.9 << 20.1;
    QTest::newRow("10 to 30") << 10.0 << 30.0 << 9.0 << 31.0;
    QTest::newRow("0 to 3") << 0.0 << 3.0 << -0.2 << 3.2;
}

void TestScopeFrame::leftFit()
{
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, axisMin);
    QFETCH(double, axisMax);
    Page p;
    p.frame->setupDataRecord();
    std::vector<series> list{makeSeries("T", 1)};
    p.frame->setupSeries(&list);
    p.feed(0, {lo});
    p.feed(kMinute, {hi});
    // The newest value lies in the middle, so a fit that looked at the latest row alone, instead
    // of the extremes of the series, would give other limits.
    p.feed(2 * kMinute, {(lo + hi) / 2});
    CALDI_COMPARE_NEAR(p.frame->leftAxis()->minimum(), axisMin, 1e-9);
    CALDI_COMPARE_NEAR(p.frame->leftAxis()->maximum(), axisMax, 1e-9);
}

// The right axis uses whole-number margins of at least 1. A span of 4 or of 10 gets 1, and a span
// of 30 would give 1.5 by the twentieth rule and gets 2, hence -2 to 32.
void TestScopeFrame::rightFit_data()
{
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("axisMin");
    QTest::addColumn<double>("axisMax");
    QTest::newRow("20 to 24") << 20.0 << 24.0 << 19.0 << 25.0;
    QTest::newRow("20 to 30") << 20.0 << 30.0 << 19.0 << 31.0;
    QTest::newRow("0 to 30") << 0.0 << 30.0 << -2.0 << 32.0;
}

// Uses one series on the right axis and one on custom axis 0 with equal values, so both axes must
// come out with the same limits.
void TestScopeFrame::rightFit()
{
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, axisMin);
    QFETCH(double, axisMax);
    Page p;
    p.frame->setupDataRecord();
    std::vector<series> list{makeSeries("P", 1, 1), makeSeries("Y3", 2, 3)};
    p.frame->setupSeries(&list);
    p.feed(0, {lo, lo});
    p.feed(kMinute, {hi, hi});
    QCOMPARE(p.frame->rightAxis()->minimum(), axisMin);
    QCOMPARE(p.frame->rightAxis()->maximum(), axisMax);
    QCOMPARE(p.frame->customAxis(0)->minimum(), axisMin);  // Y3 follows the same rule
    QCOMPARE(p.frame->customAxis(0)->maximum(), axisMax);
}

// When the window holds no point there are no extremes to fit. The axes then behave as for a flat
// line at zero: plus and minus the smallest margin, 0.1 on the left and 1 on the right.
void TestScopeFrame::windowWithoutPointsInRange()
{
    Page p;
    p.frame->setupDataRecord();
    std::vector<series> list{makeSeries("T", 1), makeSeries("P", 2, 1)};
    p.frame->setupSeries(&list);
    p.feed(0, {20, 50});
    p.feed(kMinute, {25, 60});
    // Automatic scaling has to be off first, so that the time limits set by hand in the next step
    // are the ones the fits work with. The points lie within the first minute, far outside day 1
    // to day 2.
    p.frame->setOptionChecked(OptionBox::AutomaticScale, false);
    p.frame->bottomAxis()->setMinMax(1.0, 2.0);  // nothing shown there
    p.frame->setTimeWindowActive(true);
    p.frame->alignSeriesLeft();
    p.frame->alignSeriesRight();
    CALDI_COMPARE_NEAR(p.frame->leftAxis()->minimum(), -0.1, 1e-12);
    CALDI_COMPARE_NEAR(p.frame->leftAxis()->maximum(), 0.1, 1e-12);
    QCOMPARE(p.frame->rightAxis()->minimum(), -1.0);
    QCOMPARE(p.frame->rightAxis()->maximum(), 1.0);
}

// With the window on, the value axis is fitted to the points inside it and not to the whole
// series. At minute 40 the window starts at minute 10, so the 100 from minute 2 is gone and the 5
// from minute 39 is the largest value left.
void TestScopeFrame::windowedExtremesUseRange()
{
    Page p;
    p.frame->setupDataRecord();
    std::vector<series> list{makeSeries("T", 1), makeSeries("off", 2, 0, false)};
    p.frame->setupSeries(&list);
    // 40 minutes: an early peak of 100 that leaves the 30-minute window; inactive series never count.
    for (int m = 0; m <= 40; ++m)
        p.feed(m * kMinute, {m == 2 ? 100.0 : (m == 39 ? 5.0 : 0.0), 1000.0});
    // Nothing in this test switched the window on: record mode starts with it active, and the
    // limits below depend on that.
    QVERIFY(p.frame->isTimeWindowActive());
    QCOMPARE(p.frame->leftAxis()->maximum(), 5.2);  // 0..5: margin 0.25 -> 0.2
    QCOMPARE(p.frame->leftAxis()->minimum(), -0.2);
}

// Rows are stored in the order they arrive, even when their times go backwards, so code that reads
// the times must not assume they are sorted.
void TestScopeFrame::timeStepsBackKeepArrivalOrder()
{
    Page p;
    p.frame->setupDataRecord();
    std::vector<series> list{makeSeries("T", 1)};
    p.frame->setupSeries(&list);
    const double times[] = {10, 11, 12, 5, 6, 13};  // a clock set back
    for (int i = 0; i < 6; ++i)
        p.feed(times[i] * kMinute, {double(i)});
    ScopeSeries* s = p.frame->seriesAt(0);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(s->xValue(i), times[i] * kMinute);
    // The start is the time of the first row, 10, although 5 is smaller. The span in seconds uses
    // the smallest and largest time instead: 13 minus 5 is 8 minutes, or 480 seconds, and not the
    // 3 minutes between start and end.
    QCOMPARE(p.frame->getGraphStart(), 10 * kMinute);
    QCOMPARE(p.frame->getGraphEnd(), 13 * kMinute);
    QCOMPARE(p.frame->getSecondsBetween(), 8 * 60);  // smallest to largest time
    p.frame->replotNow();  // drawing in arrival order must not trip over the step back
}

// A row must bring at least one value for every series it feeds. A shorter row is dropped before
// any series takes a value, so no series gets ahead of the others; a longer one is used up to the
// number of series.
void TestScopeFrame::shortAndMissingRows()
{
    Page p;
    p.frame->setupDataRecord();
    p.frame->updateChart(nullptr);
    p.feed(0, {});  // no series, nothing to feed
    QCOMPARE(p.frame->getValueCount(), 0);
    std::vector<series> list{makeSeries("A", 1), makeSeries("B", 2), makeSeries("C", 3)};
    p.frame->setupSeries(&list);
    p.feed(0, {1, 2});  // short: refused whole
    QCOMPARE(p.frame->getValueCount(), 0);
    // Series B did have a value in the short row. That it is still empty shows the row was refused
    // as a whole and not filled as far as it went.
    QCOMPARE(p.frame->seriesAt(1)->count(), 0);
    p.feed(0, {1, 2, 3, 4});  // surplus values are ignored
    QCOMPARE(p.frame->seriesAt(2)->count(), 1);
    QCOMPARE(p.frame->getSeriesYValue(2), 3.0);
    // Slide mode feeds the series after the first live one only.
    p.frame->setSlideModeFlag(true);
    // From here the first value of a row belongs to series 2. With three series a row then needs
    // just one value, so {9} is complete and series 0 keeps its single point.
    p.frame->setFirstLiveSeries(2);
    p.feed(kMinute, {9});
    QCOMPARE(p.frame->seriesAt(2)->count(), 2);
    QCOMPARE(p.frame->getSeriesYValue(2), 9.0);
    QCOMPARE(p.frame->seriesAt(0)->count(), 1);
    p.frame->setFirstLiveSeries(7);  // beyond the series: nothing to feed, nothing read
    p.feed(2 * kMinute, {});
    QCOMPARE(p.frame->seriesAt(2)->count(), 2);
}

// The newest values are kept as text under the tag of their series, not its index, and in record
// mode alone. The texts use a decimal comma and drop trailing zeros: 1.5 becomes "1,5" and 0
// becomes "0".
void TestScopeFrame::currentValuesOnlyInRecordMode()
{
    Page rec, vis;
    rec.frame->setupDataRecord();
    vis.frame->setupDataVisual();
    std::vector<series> list{makeSeries("A", 7), makeSeries("B", 8)};
    rec.frame->setupSeries(&list);
    vis.frame->setupSeries(&list);
    rec.feed(0, {1.5, -2});
    vis.feed(0, {1.5, -2});
    const auto texts = rec.frame->currentValueTexts();
    QCOMPARE(texts.size(), std::size_t(2));
    QCOMPARE(texts.at(7), QStringLiteral("1,5"));
    QCOMPARE(texts.at(8), QStringLiteral("-2"));
    QVERIFY(vis.frame->currentValueTexts().empty());
    // Each row's values replace the last; a series taken away takes its value along.
    rec.feed(kMinute, {2.25, 0});
    QCOMPARE(rec.frame->currentValueTexts(), (std::map<int, QString>{{7, QStringLiteral("2,25")}, {8, QStringLiteral("0")}}));
    // Values are matched to series by position. After the first series is removed, B moves to the
    // front, so the row that follows has one value and it lands under B's tag 8.
    rec.frame->removeSeries(rec.frame->seriesAt(0));
    rec.feed(2 * kMinute, {4});
    QCOMPARE(rec.frame->currentValueTexts(), (std::map<int, QString>{{8, QStringLiteral("4")}}));
}

// A row's gap (a value not read) shows in the legend as not read, the name alone, from that row on;
// a value read again shows again.
void TestScopeFrame::gapShowsAsNotRead()
{
    Page rec;
    rec.frame->setupDataRecord();
    std::vector<series> list{makeSeries("A", 7), makeSeries("B", 8)};
    rec.frame->setupSeries(&list);
    rec.feed(0, {1.5, -2});
    const double gap = std::numeric_limits<double>::quiet_NaN();
    rec.feed(kMinute, {gap, 3});
    // A value that was not read has no entry at all, rather than an empty text or the value of the
    // row before. The legend relies on this to show the bare name.
    QCOMPARE(rec.frame->currentValueTexts(), (std::map<int, QString>{{8, QStringLiteral("3")}}));
    QCOMPARE(rec.frame->legendText(rec.frame->seriesAt(0)), QStringLiteral("A"));
    QVERIFY(rec.frame->legendText(rec.frame->seriesAt(1)).endsWith(QStringLiteral(" 3")));
    rec.feed(2 * kMinute, {gap, gap});
    QVERIFY(rec.frame->currentValueTexts().empty());
    QCOMPARE(rec.frame->legendText(rec.frame->seriesAt(1)), QStringLiteral("B"));
    // The two series swap roles: A has a value again and returns to the table, B stays out. A gap
    // therefore holds until the next number for that same series.
    rec.feed(3 * kMinute, {4, gap});
    QCOMPARE(rec.frame->currentValueTexts(), (std::map<int, QString>{{7, QStringLiteral("4")}}));
}

// The count is limited to what exists: -1 acts like 0, and 9 with five series switches on all
// five.
void TestScopeFrame::activateSeries_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<bool>>("active");
    QTest::newRow("0") << 0 << QList<bool>{false, false, false, false, false};
    QTest::newRow("-1") << -1 << QList<bool>{false, false, false, false, false};
    QTest::newRow("2") << 2 << QList<bool>{true, true, false, false, false};
    QTest::newRow("9") << 9 << QList<bool>{true, true, true, true, true};
}

// The series start alternately active and inactive. The call therefore has to switch some on and
// others off, and a version that did just one of the two would fail in one of the rows.
void TestScopeFrame::activateSeries()
{
    QFETCH(int, count);
    QFETCH(QList<bool>, active);
    Page p;
    p.frame->setupDataVisual();
    std::vector<series> list;
    for (int i = 0; i < 5; ++i)
        list.push_back(makeSeries(QString::number(i), i, 0, i % 2 == 0));
    p.frame->setupSeries(&list);
    p.frame->activateSeries(count);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(p.frame->seriesAt(i)->active(), active[i]);
}

// Switching everything off and on applies to ordinary series. Hidden series and bit fields keep
// their state, so they are still active after showAllSeries(false).
void TestScopeFrame::showAllSeriesKeepsHidden()
{
    Page p;
    p.frame->setupDataVisual();
    std::vector<series> list{makeSeries("A", 1), makeSeries("H", 2, 0, true, false, true),
                             makeSeries("bits", 3, 0, true, true)};
    p.frame->setupSeries(&list);
    p.frame->showAllSeries(false);
    QVERIFY(!p.frame->seriesAt(0)->active());
    QVERIFY(p.frame->seriesAt(1)->active());
    QVERIFY(p.frame->seriesAt(2)->active());
    p.frame->showAllSeries(true);
    QVERIFY(p.frame->seriesAt(0)->active());
}

// A description may hold two languages as "English / German". The part for the current language is
// stored, and a text without the separator is stored whole. Setting another table adds to the one
// held and does not replace it.
void TestScopeFrame::signalDescriptions()
{
    Page p;
    std::map<int, QString> d{{1, QStringLiteral("Internal temperature / Interntemperatur")},
                             {2, QStringLiteral("Plain")}};
    p.frame->setSignalDescriptions(&d);
    QCOMPARE(p.frame->signalDescriptions().at(1), QStringLiteral("Interntemperatur"));
    QCOMPARE(p.frame->signalDescriptions().at(2), QStringLiteral("Plain"));
    p.frame->setupLanguage(1);
    std::map<int, QString> d2{{1, QStringLiteral("Internal temperature / Interntemperatur")}};
    p.frame->setSignalDescriptions(&d2);
    QCOMPARE(p.frame->signalDescriptions().at(1), QStringLiteral("Internal temperature"));
    QCOMPARE(p.frame->signalDescriptions().at(2), QStringLiteral("Plain"));  // other tags stay
    // A null table changes nothing, so both tags are still there.
    p.frame->setSignalDescriptions(nullptr);
    QCOMPARE(p.frame->signalDescriptions().size(), std::size_t(2));
    p.frame->setupLanguage(0);
    // Control descriptions are shared by every frame.
    Page other;
    std::map<QString, QString> c{{QStringLiteral("Ti"), QStringLiteral("Internal")}};
    p.frame->setControlDescriptions(&c);
    QCOMPARE(TframeScope::controlDescriptions().at(QStringLiteral("Ti")), QStringLiteral("Internal"));
    // The null goes through a different frame on purpose. The table belongs to the class, so a
    // frame that cleared it here would take the descriptions away from all the others.
    other.frame->setControlDescriptions(nullptr);
    QCOMPARE(TframeScope::controlDescriptions().size(), std::size_t(1));
}

// Units and signal descriptions are separate tables with an emptiness query each; filling one must
// not make the other look filled. A null table leaves the units that were set.
void TestScopeFrame::unitsAndElementTitle()
{
    Page p;
    QVERIFY(p.frame->emptySign());
    QVERIFY(p.frame->emptyUnt());
    std::map<int, QString> u{{1, QStringLiteral("°C")}};
    p.frame->setUnits(&u);
    QCOMPARE(p.frame->statusBar()->panelWidth(6), 70);
    QVERIFY(!p.frame->emptyUnt());
    QVERIFY(p.frame->emptySign());  // descriptions still empty
    std::map<int, QString> d{{1, QStringLiteral("Bath")}};
    p.frame->setSignalDescriptions(&d);
    QVERIFY(!p.frame->emptySign());
    p.frame->setUnits(nullptr);
    QVERIFY(!p.frame->emptyUnt());

    // An empty element title is ignored, so the default title stays in place.
    p.frame->setElementTitle(QString());
    QCOMPARE(p.frame->getTitleDevice(), QStringLiteral("Datenaufzeichnung"));
    p.frame->setElementTitle(QStringLiteral("A"));
    // Setting a second title moves the earlier one down: "B" takes the title block and "A" becomes
    // the subtitle.
    p.frame->setElementTitle(QStringLiteral("B"));
    QCOMPARE(p.frame->titleBlock(ScopeTitleId::Title).lines, QStringList{QStringLiteral("B")});
    QCOMPARE(p.frame->titleBlock(ScopeTitleId::SubTitle).lines, QStringList{QStringLiteral("A")});
    p.frame->setHintOnTop(true);
    QVERIFY(p.frame->isHintOnTop());
    p.frame->setExportAufNr(4711);
    QCOMPARE(p.frame->exportOrderNumber(), std::optional<int>(4711));
}

// Windows from 10 to 720 minutes are accepted, both ends included. Anything else keeps the 30
// minutes and brings a message. The last two rows show the order of the checks: without automatic
// scaling a good value is quietly not taken, but a value out of range still brings the message.
void TestScopeFrame::timeWindowLimits_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("autoScale");
    QTest::addColumn<double>("window");
    QTest::addColumn<bool>("message");
    QTest::newRow("9") << 9 << true << 1.0 / 48 << true;
    QTest::newRow("721") << 721 << true << 1.0 / 48 << true;
    QTest::newRow("10") << 10 << true << 10.0 / 1440 << false;
    QTest::newRow("720") << 720 << true << 720.0 / 1440 << false;
    QTest::newRow("10 unchecked") << 10 << false << 1.0 / 48 << false;
    QTest::newRow("5 unchecked") << 5 << false << 1.0 / 48 << true;
}

void TestScopeFrame::timeWindowLimits()
{
    QFETCH(int, minutes);
    QFETCH(bool, autoScale);
    QFETCH(double, window);
    QFETCH(bool, message);
    Page p;
    p.frame->setupDataRecord();
    p.frame->setOptionChecked(OptionBox::AutomaticScale, autoScale);
    p.frame->setTimeWindow(minutes);
    QCOMPARE(p.frame->timeWindow(), window);
    QCOMPARE(prompter.asked.size(), std::size_t(message ? 1 : 0));
    if (message) {
        QCOMPARE(prompter.asked[0].caption, QStringLiteral("Warnung"));
        QCOMPARE(prompter.asked[0].text, QStringLiteral("Geben Sie bitte einen Wert zwischen 10 und 720 ein."));
    }
    const bool before = p.frame->optionChecked(OptionBox::TimeWindow);
    // Despite its name this call turns the box over: a checked box becomes unchecked and an
    // unchecked one checked. Calling it twice therefore restores the start.
    p.frame->deactivateTimeWindow();
    QCOMPARE(p.frame->optionChecked(OptionBox::TimeWindow), !before);
}

// The span is cut to whole seconds, so 59.9 gives 59.
void TestScopeFrame::secondsBetween()
{
    Page p;
    QCOMPARE(p.frame->getSecondsBetween(), 0);
    std::vector<series> list{makeSeries("A", 1)};
    p.frame->setupSeries(&list);
    QCOMPARE(p.frame->getSecondsBetween(), 0);
    p.feed(0.5, {1});
    p.feed(0.5 + 59.9 * kSecond, {1});
    QCOMPARE(p.frame->getSecondsBetween(), 59);
    p.feed(0.5 + 60 * kSecond, {1});
    // A full minute must come out as 60. As a fraction of a day 60 seconds has no exact binary
    // value, so the difference of two times can fall just short, and plain cutting could turn it
    // into 59.
    QCOMPARE(p.frame->getSecondsBetween(), 60);
}

// Without series or points the queries answer with zero, an empty text or false, and the commands
// run through without effect. Callers therefore do not need to test for an empty chart first.
void TestScopeFrame::queriesOnEmptyChart()
{
    Page p;
    QCOMPARE(p.frame->getGraphStart(), 0.0);
    QCOMPARE(p.frame->getGraphEnd(), 0.0);
    QCOMPARE(p.frame->getValueCount(), 0);
    QCOMPARE(p.frame->getSeriesYValue(0), 0.0);
    // A negative index is answered with 0 just as an index past the end is.
    QCOMPARE(p.frame->getSeriesYValue(-1), 0.0);
    QVERIFY(p.frame->checkEmptyGraph());
    QCOMPARE(p.frame->getSeriesCount(), 0);
    QVERIFY(!p.frame->appendAbort());
    // Commands on an empty chart do nothing harmful.
    p.frame->totalFocus();
    p.frame->alignSeriesLeft();
    p.frame->alignSeriesRight();
    p.frame->activateSeries(3);
    p.frame->showAllSeries(true);
    p.frame->clearSeries();
    p.frame->deactivateSelectedSeries();
    // Selects an index that no series has. The call after it must cope with a selection that leads
    // nowhere, not just with no selection as in the call before.
    p.frame->setSelectedSeries(4);
    p.frame->deactivateSelectedSeries();
    p.frame->showSelectedSeries(nullptr);
    p.frame->currentValues();
    p.frame->updateScope();
    p.frame->fitBitfieldAxis();
    p.frame->replotNow();
    p.frame->addChartTitle(QString(), true);
    // An empty text with the clearing flag leaves no title line, so the device title is empty and
    // does not fall back to the default one.
    QCOMPARE(p.frame->getTitleDevice(), QString());
    // Series without points.
    std::vector<series> list{makeSeries("A", 1)};
    p.frame->setupSeries(&list);
    // An empty graph means no points; the presence of a series does not change the answer.
    QVERIFY(p.frame->checkEmptyGraph());
    QCOMPARE(p.frame->getGraphEnd(), 0.0);
    QCOMPARE(p.frame->getSeriesYValue(0), 0.0);
}

// With two rows held, the value count is 2, not 4: it counts rows and not the values of both
// series together.
void TestScopeFrame::queriesOnFilledChart()
{
    Page p;
    p.frame->setupDataRecord();
    std::vector<series> list{makeSeries("A", 1), makeSeries("B", 2, 1)};
    p.frame->setupSeries(&list);
    p.feed(0.25, {1, 10});
    p.feed(0.5, {2, 20});
    QVERIFY(!p.frame->checkEmptyGraph());
    QCOMPARE(p.frame->getValueCount(), 2);
    QCOMPARE(p.frame->getGraphStart(), 0.25);
    QCOMPARE(p.frame->getGraphEnd(), 0.5);
    QCOMPARE(p.frame->getSeriesYValue(1), 20.0);
    QCOMPARE(p.frame->getSeriesYValue(2), 0.0);  // index equal to the count
    p.frame->printStatusInfo(QStringLiteral("saved"));
    QCOMPARE(p.frame->statusBar()->panelText(9), QStringLiteral("saved"));
    p.frame->showSeriesID();
    QCOMPARE(p.frame->statusBar()->panelWidth(7), 50);
    // Takes the points away but keeps the series, so the chart can be fed again at once.
    // cleanChart, tested next, removes the series as well.
    p.frame->clearSeries();
    QCOMPARE(p.frame->getSeriesCount(), 2);
    QVERIFY(p.frame->checkEmptyGraph());
}

// Everything set before the call is there to be undone by it: the series, the top axis made
// visible and the line tool. Units are the exception and stay.
void TestScopeFrame::cleanChartResets()
{
    Page p;
    p.frame->setupDataVisual();
    std::vector<series> list{makeSeries("A", 1)};
    p.frame->setupSeries(&list);
    p.feed(1, {5});
    std::map<int, QString> u{{1, QStringLiteral("K")}};
    p.frame->setUnits(&u);
    p.frame->topAxis()->setVisible(true);
    p.frame->setCurrentValuesTool(p.frame->makeLineTool(p.frame->bottomAxis()));
    p.frame->cleanChart();
    QCOMPARE(p.frame->getSeriesCount(), 0);
    QVERIFY(!p.frame->topAxis()->visible());
    QCOMPARE(p.frame->bottomAxis()->minimum(), 0.0);
    QCOMPARE(p.frame->bottomAxis()->maximum(), 0.0);
    // The frame must let go of the tool here. A pointer kept past the cleaning would still count
    // as a line to read values at.
    QCOMPARE(p.frame->currentValuesTool(), nullptr);
    QCOMPARE(p.frame->unitTexts().size(), std::size_t(1));  // tables survive
    // The chart was in visual mode; the title found afterwards is the plain time title of the
    // bottom axis.
    QCOMPARE(p.frame->bottomAxis()->title(), QStringLiteral("Zeit in [hh:mm:ss]"));
}

// The list names tags, not indices, and its order does not matter: tags 3 and 1 are the series at
// index 2 and 0. The series not named is switched off.
void TestScopeFrame::showSelectedSeries()
{
    Page p;
    p.frame->setupDataVisual();
    std::vector<series> list{makeSeries("A", 1), makeSeries("B", 2), makeSeries("C", 3)};
    p.frame->setupSeries(&list);
    for (int i = 0; i < 3; ++i)
        p.feed(i * kMinute, {1.0 * i, 2.0 * i, 3.0 * i});
    std::vector<int> tags{3, 1};
    p.frame->showSelectedSeries(&tags);
    QVERIFY(p.frame->seriesAt(0)->active());
    QVERIFY(!p.frame->seriesAt(1)->active());
    QVERIFY(p.frame->seriesAt(2)->active());
    std::vector<int> none;
    p.frame->showSelectedSeries(&none);
    QVERIFY(!p.frame->seriesAt(1)->active());  // unchanged
    QCOMPARE(p.frame->bottomAxis()->minimum(), 0.0);  // but everything shown
    QCOMPARE(p.frame->bottomAxis()->maximum(), 2 * kMinute);
}

// The two series are taken away one after the other, as the axes must react differently: while one
// series is still active the time axis stays, and when none is left the value axes and the time
// axis go too.
void TestScopeFrame::deactivateSelectedSeries()
{
    Page p;
    p.frame->setupDataVisual();
    std::vector<series> list{makeSeries("A", 1), makeSeries("B", 2, 1)};
    p.frame->setupSeries(&list);
    p.feed(0, {1, 2});
    // The panel is filled by hand so that the call has something to clear.
    p.frame->statusBar()->setPanelText(4, QStringLiteral("A"));
    p.frame->setSelectedSeries(0);
    p.frame->deactivateSelectedSeries();
    QVERIFY(!p.frame->seriesAt(0)->active());
    QVERIFY(!p.frame->selectedSeries());
    QCOMPARE(p.frame->statusBar()->panelText(4), QString());
    QVERIFY(p.frame->bottomAxis()->visible());
    p.frame->setSelectedSeries(1);
    p.frame->deactivateSelectedSeries();
    QVERIFY(!p.frame->leftAxis()->visible());
    QVERIFY(!p.frame->y2Axis()->visible());
    QVERIFY(!p.frame->bottomAxis()->visible());
    // With no active series the value axes lose their titles as well as their visibility, so a
    // later arrangement cannot count on finding the old texts.
    QCOMPARE(p.frame->leftAxis()->title(), QString());
    QCOMPARE(p.frame->y2Axis()->title(), QString());
}

// The flag tells whether the lines already there are dropped first. With false the text becomes a
// further line, and the device title remains the first line of the block.
void TestScopeFrame::addChartTitle()
{
    Page p;
    p.frame->addChartTitle(QStringLiteral("Device 1"), true);
    QCOMPARE(p.frame->titleBlock(ScopeTitleId::Title).lines, QStringList{QStringLiteral("Device 1")});
    p.frame->addChartTitle(QStringLiteral("Line 2"), false);
    QCOMPARE(p.frame->titleBlock(ScopeTitleId::Title).lines.size(), 2);
    QCOMPARE(p.frame->getTitleDevice(), QStringLiteral("Device 1"));
    p.frame->addChartTitle(QString(), true);
    // Clearing with an empty text leaves no line at all, not one empty line.
    QVERIFY(p.frame->titleBlock(ScopeTitleId::Title).lines.isEmpty());
    p.frame->setVerticalAxesTitles(QStringLiteral("T [K]"), QStringLiteral("P [%]"));
    QCOMPARE(p.frame->leftAxis()->title(), QStringLiteral("T [K]"));
    QCOMPARE(p.frame->y2Axis()->title(), QStringLiteral("P [%]"));
}

// In slide mode a new title also rearranges the blocks: the subtitle moves to the foot, leaving
// its own place empty, and the new line gets "Folie  " in front, with two blanks. The time axis
// loses its title.
void TestScopeFrame::addChartTitleInSlideMode()
{
    Page p;
    p.frame->setSlideModeFlag(true);
    p.frame->setTitleLines(ScopeTitleId::Title, QStringList{QStringLiteral("T")});
    p.frame->setTitleLines(ScopeTitleId::SubTitle, QStringList{QStringLiteral("S")});
    p.frame->addChartTitle(QStringLiteral("C"), false);
    QCOMPARE(p.frame->titleBlock(ScopeTitleId::Foot).lines, QStringList{QStringLiteral("S")});
    QVERIFY(p.frame->titleBlock(ScopeTitleId::SubTitle).lines.isEmpty());
    QCOMPARE(p.frame->titleBlock(ScopeTitleId::Title).lines, (QStringList{QStringLiteral("T"), QStringLiteral("Folie  C")}));
    QVERIFY(!p.frame->bottomAxis()->titleVisible());
}

// Which axes are shown follows from the active series, not from those that merely exist. The test
// goes through one axis, then all four kinds, then none.
void TestScopeFrame::axesArrangement()
{
    Page p;
    p.frame->setupDataVisual();
    std::vector<series> list{makeSeries("Y1", 1), makeSeries("Y2", 2, 1, false), makeSeries("Y3", 3, 3, false),
                             makeSeries("bits", 4, 0, false, true)};
    p.frame->setupSeries(&list);
    // Only the left axis.
    QVERIFY(p.frame->leftAxis()->visible());
    QCOMPARE(p.frame->leftAxis()->endPosition(), 100.0);
    // The grid is checked along with the axis, because the two are separate settings and grid
    // lines could remain after their axis has gone.
    QVERIFY(!p.frame->rightAxis()->visible() && !p.frame->rightAxis()->gridVisible());
    QVERIFY(!p.frame->customAxis(0)->visible() && !p.frame->customAxis(0)->gridVisible());
    QVERIFY(!p.frame->customAxis(1)->visible());
    QVERIFY(p.frame->bottomAxis()->visible());
    QVERIFY(!p.frame->topAxis()->visible());
    QCOMPARE(p.frame->leftAxis()->title(), QStringLiteral("Temperatur in [°C]"));
    // All four kinds.
    p.frame->activateSeries(4);
    QVERIFY(p.frame->rightAxis()->visible());
    QVERIFY(!p.frame->rightAxis()->gridVisible());
    QCOMPARE(p.frame->rightAxis()->titleDistance(), 60);
    QVERIFY(p.frame->customAxis(0)->visible());
    QCOMPARE(p.frame->customAxis(0)->positionPercent(), -65.0);
    QVERIFY(p.frame->customAxis(1)->visible());
    QVERIFY(!p.frame->customAxis(1)->gridVisible());
    // None at all.
    p.frame->activateSeries(0);
    QVERIFY(!p.frame->leftAxis()->visible());
    QVERIFY(!p.frame->rightAxis()->visible());
    QVERIFY(!p.frame->customAxis(0)->visible());
    QVERIFY(!p.frame->customAxis(1)->visible());
    // The time axis belongs to no single series but disappears with the last active one.
    QVERIFY(!p.frame->bottomAxis()->visible());
}

// Splitting puts the left axis and the second values one above the other in two plot areas. The
// second values move from the right axis to custom axis 2, and their series are moved along.
// Turning it off has to restore each of these steps.
void TestScopeFrame::splitAxes()
{
    Page p;
    p.frame->setupDataVisual();
    std::vector<series> list{makeSeries("Y1", 1), makeSeries("Y2", 2, 1), makeSeries("Y3", 3, 3)};
    p.frame->setupSeries(&list);
    p.feed(0, {20, 100, 5});
    p.feed(kMinute, {30, 300, 6});
    QVERIFY(!p.frame->splitView());
    p.frame->setOptionChecked(OptionBox::SplitAxes, true);
    p.frame->applySplitAxes(true);
    QCOMPARE(p.frame->y2Axis(), p.frame->customAxis(2));
    QCOMPARE(p.frame->seriesAt(1)->vertAxis, ScopeAxisId::Custom2);
    // The left axis ends at 49 percent and the others start at 51, which leaves a gap of 2 percent
    // between the two areas. Unsplit, the left axis runs to 100.
    QCOMPARE(p.frame->leftAxis()->endPosition(), 49.0);
    QCOMPARE(p.frame->y2Axis()->startPosition(), 51.0);
    QCOMPARE(p.frame->customAxis(0)->startPosition(), 51.0);
    QVERIFY(p.frame->splitView());
    QVERIFY(!p.frame->rightAxis()->visible());
    // The lower rect draws Y2 and Y3; the series sit on the axes of that rect.
    QCOMPARE(p.frame->seriesAt(1)->valueAxis()->axisRect(), p.frame->lowerRect());
    QCOMPARE(p.frame->seriesAt(2)->valueAxis()->axisRect(), p.frame->lowerRect());
    QCOMPARE(p.frame->seriesAt(0)->valueAxis()->axisRect(), p.frame->mainRect());
    // Each area has a time axis of its own. Their ranges must agree, or points above one another
    // would no longer belong to the same time.
    QCOMPARE(p.frame->seriesAt(1)->keyAxis()->range(), p.frame->seriesAt(0)->keyAxis()->range());
    QCOMPARE(p.frame->y2Axis()->minimum(), 90.0);  // 100..300: margin 10
    QCOMPARE(p.frame->y2Axis()->maximum(), 310.0);
    p.frame->replotNow();
    // And back.
    p.frame->setOptionChecked(OptionBox::SplitAxes, false);
    p.frame->applySplitAxes(false);
    QCOMPARE(p.frame->y2Axis(), p.frame->rightAxis());
    // The series must go back along with the axis; one left on custom axis 2 would be drawn
    // against an axis that is no longer y2Axis.
    QCOMPARE(p.frame->seriesAt(1)->vertAxis, ScopeAxisId::Right);
    QCOMPARE(p.frame->leftAxis()->endPosition(), 100.0);
    QVERIFY(!p.frame->splitView());
    QCOMPARE(p.frame->seriesAt(1)->valueAxis()->axisRect(), p.frame->mainRect());
    // Split without a series on the right axis: custom axis 2 still becomes Y2.
    Page q;
    std::vector<series> one{makeSeries("Y1", 1)};
    q.frame->setupSeries(&one);
    q.frame->setOptionChecked(OptionBox::SplitAxes, true);
    q.frame->applySplitAxes(true);
    QCOMPARE(q.frame->y2Axis(), q.frame->customAxis(2));
    QCOMPARE(q.frame->customAxis(0)->startPosition(), 51.0);
    QCOMPARE(q.frame->leftAxis()->endPosition(), 100.0);  // re-arranged: nothing below
}

// Each kind of axis has its own steps for a given span. From 0 to 10 the left axis steps by 1 and
// the right one by 0.1; at 11 the right axis changes to 1. The rows hold one range for each step
// that is checked.
void TestScopeFrame::increments_data()
{
    QTest::addColumn<int>("axis");  // 0 left, 1 right, 2 bit field
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("step");
    QTest::newRow("left 0..10") << 0 << 0.0 << 10.0 << 1.0;
    QTest::newRow("left 0..100") << 0 << 0.0 << 100.0 << 10.0;
    QTest::newRow("left 0..0.04") << 0 << 0.0 << 0.04 << 0.001;
    QTest::newRow("left 0..40") << 0 << 0.0 << 40.0 << 5.0;
    QTest::newRow("right 0..250") << 1 << 0.0 << 250.0 << 10.0;
    QTest::newRow("right 0..10") << 1 << 0.0 << 10.0 << 0.1;
    QTest::newRow("right 0..11") << 1 << 0.0 << 11.0 << 1.0;
    QTest::newRow("bits 0..20") << 2 << 0.0 << 20.0 << 1.0;
    QTest::newRow("bits 0..150") << 2 << 0.0 << 150.0 << 10.0;
    QTest::newRow("bits 0..20000") << 2 << 0.0 << 20000.0 << 1000.0;
}

void TestScopeFrame::increments()
{
    QFETCH(int, axis);
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, step);
    Page p;
    // Custom axis 1 is the one that carries the bit fields, as bitfieldColours shows.
    ScopeAxis* a = axis == 0 ? p.frame->leftAxis() : axis == 1 ? p.frame->rightAxis() : p.frame->customAxis(1);
    a->setMinMax(lo, hi);
    // Sub-ticks and automatic scaling are switched on first, so that the checks below see the call
    // turn them off. Left automatic, the axis could replace the step just chosen.
    a->setMinorTickCount(4);
    a->setAutomatic(true);
    if (axis == 0)
        p.frame->setLeftAxisIncrement();
    else if (axis == 1)
        p.frame->setRightAxisIncrement();
    else
        p.frame->setBitfieldAxisIncrement();
    QCOMPARE(a->increment(), step);
    QCOMPARE(a->minorTickCount(), 0);
    QVERIFY(!a->automatic() && !a->automaticMinimum() && !a->automaticMaximum());
}

// The bit field axis is fitted to the bit series alone. Their values run from 0 to 1, and one unit
// is added on both sides, giving -1 to 2; the temperatures of 20 to 22 on the left axis have no
// influence.
void TestScopeFrame::bitfieldFit()
{
    Page p;
    p.frame->setupDataVisual();
    std::vector<series> list{makeSeries("T", 1), makeSeries("bits", 2, 0, true, true)};
    p.frame->setupSeries(&list);
    p.feed(0, {20, 0});
    p.feed(kMinute, {21, 0});
    p.feed(2 * kMinute, {22, 1});
    p.frame->fitBitfieldAxis();
    QCOMPARE(p.frame->customAxis(1)->minimum(), -1.0);
    QCOMPARE(p.frame->customAxis(1)->maximum(), 2.0);
    // Zoomed onto the span of the three points.
    p.frame->setZoomedFlag(true);
    p.frame->bottomAxis()->setMinMax(0, 2 * kMinute);
    // The limits are moved away first. Otherwise the result of the first fit would still stand and
    // the zoomed case could pass without doing anything.
    p.frame->customAxis(1)->setMinMax(5, 6);
    p.frame->fitBitfieldAxis();
    QCOMPARE(p.frame->customAxis(1)->minimum(), -1.0);
    QCOMPARE(p.frame->customAxis(1)->maximum(), 2.0);
}

// The same calls are made in both modes. In record mode bit fields and crosshair stay off without
// any message, so a caller has to ask for the state afterwards if it matters.
void TestScopeFrame::bitfieldsAndCrosshairOnlyInVisualMode()
{
    Page rec;
    rec.frame->setupDataRecord();
    std::vector<series> list{makeSeries("T", 1), makeSeries("bits", 2, 0, false, true)};
    rec.frame->setupSeries(&list);
    rec.frame->showBitfields(true);
    QVERIFY(!rec.frame->seriesAt(1)->active());
    QVERIFY(!rec.frame->bitfieldsVisible());
    rec.frame->showCrosshairs(true);
    QVERIFY(!rec.frame->crosshairVisible());

    Page vis;
    vis.frame->setupDataVisual();
    vis.frame->setupSeries(&list);
    vis.frame->showBitfields(true);
    // Showing bit fields also brings them into the legend, from which setting them up keeps them
    // out.
    QVERIFY(vis.frame->seriesAt(1)->active() && vis.frame->seriesAt(1)->showInLegend);
    QVERIFY(vis.frame->customAxis(1)->visible());
    vis.frame->showBitfields(false);
    QVERIFY(!vis.frame->seriesAt(1)->active());
    QVERIFY(!vis.frame->customAxis(1)->visible());
    vis.frame->showCrosshairs(true);
    QVERIFY(vis.frame->crosshairVisible());
}

// currentValues works as a switch: the first call shows the line and fills the texts, the next
// hides the line and empties them. Without a line tool it does nothing.
void TestScopeFrame::currentValuesLine()
{
    Page p;
    p.frame->setupDataVisual();
    std::vector<series> list{makeSeries("A", 1), makeSeries("Longer name", 2)};
    p.frame->setupSeries(&list);
    for (int i = 0; i <= 10; ++i)
        p.feed(i * kMinute, {double(i), 10.0 * i});
    p.frame->totalFocus();
    p.frame->currentValues();  // no line yet: nothing
    QVERIFY(!p.frame->currentValuesVisible());
    p.frame->setCurrentValuesTool(p.frame->makeLineTool(p.frame->bottomAxis()));
    // The new tool is made inactive so that the next call is the one that shows it.
    p.frame->currentValuesTool()->setActive(false);
    p.frame->currentValues();
    QVERIFY(p.frame->currentValuesVisible());
    // The line starts in the middle of the time axis. With 0 to 10 minutes shown that is minute 5,
    // where the series hold 5 and 50.
    CALDI_COMPARE_NEAR(p.frame->currentValuesTool()->value(), 5 * kMinute, 1e-12);
    auto texts = p.frame->currentValueTexts();
    QCOMPARE(texts.at(1), QStringLiteral("5"));
    QCOMPARE(texts.at(2), QStringLiteral("50"));
    // "Longer name" has 11 characters, and one is added.
    QCOMPARE(p.frame->legendNameWidth(), 12);
    p.frame->currentValues();
    QVERIFY(!p.frame->currentValuesVisible());
    QVERIFY(!p.frame->currentValuesTool()->active());
    QVERIFY(p.frame->currentValueTexts().empty());
}

// The line does not stay where it is put but jumps to the time of a point, and the values of that
// point become the current texts. The cases fix which point is chosen.
void TestScopeFrame::readValuesAtLineRules()
{
    Page p;
    p.frame->setupDataVisual();
    std::vector<series> list{makeSeries("A", 1), makeSeries("Slide F", 2)};
    p.frame->setupSeries(&list);
    p.feed(10, {1, 5});
    p.feed(20, {2, 6});
    p.feed(30, {3, 7});
    // The axis is made much wider than the points, so that its ends play no part in the first
    // cases.
    p.frame->bottomAxis()->setMinMax(0, 100);
    TColorLineTool* line = p.frame->makeLineTool(p.frame->bottomAxis());
    p.frame->setCurrentValuesTool(line);
    struct Case {
        double at, expect;
    };
    // The nearest point wins, and halfway the earlier one: 15 lies between 10 and 20 and goes to
    // 10, 16 goes to 20. Before the first point or after the last the line goes to that end, so 0
    // gives 10 and 35 gives 30.
    for (Case c : {Case{15, 10}, Case{16, 20}, Case{14, 10}, Case{35, 30}, Case{0, 10}, Case{30, 30}}) {
        line->setValue(c.at);
        p.frame->readValuesAtLine(line);
        QCOMPARE(line->value(), c.expect);
    }
    const auto texts = p.frame->currentValueTexts();
    QCOMPARE(texts.at(1), QStringLiteral("3"));
    // Slide mode is not on here, so the ending " F" of the title is what marks the series as
    // belonging to a slide.
    QVERIFY(texts.find(2) == texts.end());  // a slide series is not read
    // A later point beyond the axis end: the earlier one is taken.
    p.frame->bottomAxis()->setMinMax(0, 19);
    line->setValue(18);
    p.frame->readValuesAtLine(line);
    // The nearest point to 18 would be 20, but the axis ends at 19, so the line goes back to 10
    // and stays in view.
    QCOMPARE(line->value(), 10.0);
    // Hidden bottom axis: nothing moves.
    p.frame->bottomAxis()->setVisible(false);
    line->setValue(12);
    p.frame->readValuesAtLine(line);
    QCOMPARE(line->value(), 12.0);
}

// Callbacks are held as they are registered, empty ones included, so code that uses them has to
// test for an empty one first. Registering an empty function takes the earlier one away.
void TestScopeFrame::callbacksAndFlags()
{
    Page p;
    int asked = -1;
    p.frame->registerStateDescriptionCallbacks([&](int v) { asked = v; return true; }, {}, {});
    QVERIFY(p.frame->stateQuery());
    QVERIFY(p.frame->stateQuery()(5));
    QCOMPARE(asked, 5);
    QVERIFY(!p.frame->stateTextGerman());
    p.frame->registerBitfieldDescriptionCallback([](int, QString t) { return t + QStringLiteral("!"); });
    QCOMPARE(p.frame->bitfieldDescription()(1, QStringLiteral("x")), QStringLiteral("x!"));
    p.frame->registerBitfieldDescriptionCallback({});
    QVERIFY(!p.frame->bitfieldDescription());
    p.frame->setCaldimorex();
    QVERIFY(p.frame->isCaldimorex());
}

// Feeding a row only asks for a redraw, and requests that come before the event loop runs again
// are merged. Ten rows for ten series must therefore end in one drawing.
void TestScopeFrame::burstMergesIntoOneReplot()
{
    Page p;
    p.chartTab.show();
    p.frame->setupDataRecord();
    std::vector<series> list;
    for (int i = 0; i < 10; ++i)
        list.push_back(makeSeries(QString::number(i), i));
    p.frame->setupSeries(&list);
    // Lets the redraws caused by the set-up happen before counting begins; they would otherwise be
    // added to the burst.
    QCoreApplication::processEvents();
    int replots = 0;
    connect(p.frame->plot(), &QCustomPlot::afterReplot, this, [&] { ++replots; });
    for (int tick = 0; tick < 10; ++tick)
        p.feed(tick * kSecond, std::vector<double>(10, tick));
    QCOMPARE(replots, 0);  // nothing drawn while the burst runs
    QTRY_COMPARE_WITH_TIMEOUT(replots, 1, 5000);
    // Gives a second, surplus redraw the chance to show up. Waiting for the count to reach 1 would
    // not notice one that comes later.
    QCoreApplication::processEvents();
    QCOMPARE(replots, 1);
}

// After 60 minutes of rows the window shows 30 to 60. totalFocus ends the zoom and brings the
// whole recording back into view, from 0 to 60, past the limit of the window.
void TestScopeFrame::totalFocusShowsAll()
{
    Page p;
    p.frame->setupDataRecord();
    std::vector<series> list{makeSeries("T", 1), makeSeries("P", 2, 1)};
    p.frame->setupSeries(&list);
    for (int m = 0; m <= 60; ++m)
        p.feed(m * kMinute, {20.0 + m, 100.0});
    CALDI_COMPARE_NEAR(p.frame->bottomAxis()->minimum(), 30 * kMinute, 1e-9);
    p.frame->setZoomedFlag(true);
    p.frame->totalFocus();
    QVERIFY(!p.frame->isZoomed());
    QCOMPARE(p.frame->bottomAxis()->minimum(), 0.0);
    CALDI_COMPARE_NEAR(p.frame->bottomAxis()->maximum(), 60 * kMinute, 1e-12);
}

// The editor works on copies of the title lines: load fills its edits from the chart and apply
// writes them back. The test goes through a cancelled dialog, a confirmed one, and an editor
// driven directly. Edits 0, 1 and 2 stand for title, subtitle and foot.
void TestScopeFrame::titlesEditor()
{
    Page p;
    p.frame->setTitleLines(ScopeTitleId::Title, QStringList{QStringLiteral("One"), QStringLiteral("Two")});
    // No answer has been queued for this dialog, so it counts as cancelled; the request itself is
    // still recorded.
    p.frame->editTitles();  // cancelled: nothing changes
    QCOMPARE(prompter.asked.size(), std::size_t(1));
    QCOMPARE(prompter.asked[0].kind, QStringLiteral("dialog"));
    QCOMPARE(prompter.asked[0].caption, QStringLiteral("Grafik editieren"));
    QCOMPARE(p.frame->titleBlock(ScopeTitleId::Title).lines, (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    // Confirmed: the edited lines are taken.
    prompter.dialogAnswers.push_back([](QDialog& d) {
        auto& shown = static_cast<ScopeTitlesEditor&>(d);
        // The Qt Test checks return without a value and so cannot be used in a function that
        // returns an int. A wrong text rejects the dialog instead, and the comparison of the
        // subtitle after it then fails.
        if (shown.edit(0)->toPlainText() != QStringLiteral("One\nTwo"))
            return int(QDialog::Rejected);
        shown.edit(1)->setPlainText(QStringLiteral("Sub"));
        return int(QDialog::Accepted);
    });
    p.frame->editTitles();
    QCOMPARE(p.frame->titleBlock(ScopeTitleId::SubTitle).lines, QStringList{QStringLiteral("Sub")});
    // The subtitle is emptied again so that the last check can show that apply leaves no line
    // behind for an empty edit.
    p.frame->setTitleLines(ScopeTitleId::SubTitle, {});
    ScopeTitlesEditor editor(p.frame);
    QCOMPARE(editor.windowTitle(), QStringLiteral("Grafik editieren"));
    editor.load();
    QCOMPARE(editor.edit(0)->toPlainText(), QStringLiteral("One\nTwo"));
    editor.edit(0)->setPlainText(QStringLiteral("New"));
    editor.edit(2)->setPlainText(QStringLiteral("Foot A\nFoot B"));
    QCOMPARE(p.frame->getTitleDevice(), QStringLiteral("One"));  // nothing changes before it is confirmed
    editor.apply();
    QCOMPARE(p.frame->getTitleDevice(), QStringLiteral("New"));
    QCOMPARE(p.frame->titleBlock(ScopeTitleId::Foot).lines, (QStringList{QStringLiteral("Foot A"), QStringLiteral("Foot B")}));
    QVERIFY(p.frame->titleBlock(ScopeTitleId::SubTitle).lines.isEmpty());
}

// Ranges and steps far beyond real data. One second over 1e15 days would be about 8.6e19 ticks,
// and 2e250 divided by 1e-300 is too large for a double. Near 1e18 adding 1 no longer changes a
// double, so counting upwards in such steps would never arrive.
void TestScopeFrame::ticksStayFewOverAnyRange_data()
{
    QTest::addColumn<bool>("timeAxis");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("increment");
    QTest::newRow("an hour") << true << 46000.0 << 46000.0 + 1.0 / 24 << 0.0;
    QTest::newRow("1e15 days") << true << 0.0 << 1e15 << 0.0;
    QTest::newRow("1e200 days") << true << -1e200 << 1e200 << 0.0;
    QTest::newRow("seconds over 1e15 days") << true << 0.0 << 1e15 << kSecond;
    QTest::newRow("values, tiny increment") << false << -1e250 << 1e250 << 1e-300;
    QTest::newRow("values, unit increment") << false << 0.0 << 1e18 << 1.0;
}

// Checks that the number of ticks is bounded by the ticker's own tick count and not by range
// divided by step. Without that bound, zooming far out could use up memory or time.
void TestScopeFrame::ticksStayFewOverAnyRange()
{
    QFETCH(bool, timeAxis);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, increment);
    Page p;
    p.frame->setupDataVisual();
    p.frame->setUpChart();
    ScopeAxis* axis = timeAxis ? p.frame->bottomAxis() : p.frame->leftAxis();
    axis->setIncrement(increment);
    // The ticker is called directly, which needs no drawing. The reference stays valid because the
    // axis keeps its own shared pointer to the ticker.
    QCPAxisTicker& ticker = *axis->drawn()->ticker();
    QVector<double> ticks, subTicks;
    QVector<QString> labels;
    ticker.generate(QCPRange(lower, upper), QLocale::c(), QLatin1Char('g'), 6, ticks, &subTicks, &labels);
    // Tick positions are whole steps from the origin: at most the tick count plus the two ends.
    QVERIFY2(ticks.size() <= ticker.tickCount() + 2,
             qPrintable(QStringLiteral("%1 ticks for a count of %2").arg(ticks.size()).arg(ticker.tickCount())));
    // Allows up to ten sub-ticks for each gap between ticks, counting the open gaps at both ends,
    // so n ticks make n + 1 gaps.
    QVERIFY(subTicks.size() <= 10 * (ticks.size() + 1));
}

// With an options frame present, the chart reads and writes that frame's boxes instead of its own.
// The test goes both ways: settings made through the chart appear in the boxes, and a change to a
// box takes effect with the next row.
void TestScopeFrame::withOptionsFrame()
{
    QWidget chartTab, optionsTab;
    auto* frame = static_cast<TframeScope*>(createFrames(&chartTab, &optionsTab));
    QVERIFY(frame->options());
    frame->setupDataRecord();
    std::vector<series> list{makeSeries("T", 1)};
    frame->setupSeries(&list);
    // The boxes the fits read are the options frame's own.
    frame->setOptionChecked(OptionBox::TimeWindow, false);
    QVERIFY(!frame->options()->chkTimeWindow->isChecked());
    frame->deactivateTimeWindow();
    QVERIFY(frame->options()->chkTimeWindow->isChecked());
    // A disabled window box counts as off.
    frame->options()->chkTimeWindow->setEnabled(false);
    for (int m = 0; m <= 40; ++m) {
        // Values come first and the time second in a row.
        datarecord r{{20.0 + m}, m * kMinute};
        frame->updateChart(&r);
    }
    QVERIFY(!frame->isTimeWindowActive());
    QCOMPARE(frame->bottomAxis()->minimum(), 0.0);
    // The box was checked the whole time and just disabled. Once it is enabled the next row brings
    // the window back, from minute 11 to 41.
    frame->options()->chkTimeWindow->setEnabled(true);
    datarecord r{{61.0}, 41 * kMinute};
    frame->updateChart(&r);
    QVERIFY(frame->isTimeWindowActive());
    CALDI_COMPARE_NEAR(frame->bottomAxis()->minimum(), 11 * kMinute, 1e-9);
    frame->setVerticalAxesTitles(QStringLiteral("A"), QStringLiteral("B"));
    QCOMPARE(frame->options()->edTempAxisLabel->text(), QStringLiteral("A"));
    QCOMPARE(frame->options()->edPowerAxisLabel->text(), QStringLiteral("B"));
    frame->setCaldimorex();
    // Asks for isHidden and not for isVisible, because the tabs of this test are never shown and
    // isVisible would be false for any widget on them.
    QVERIFY(frame->options()->chkSplitAxes->isHidden());
    QVERIFY(frame->options()->pnlPowerMinMax2->isHidden());
    // Given the chart frame, this removes the options frame as well. Both tabs are searched right
    // after the call, so the deletion must not be put off to the event loop.
    deleteFrames(frame);
    QCOMPARE(optionsTab.findChildren<TframeOptions*>().size(), 0);
    QCOMPARE(chartTab.findChildren<TframeScope*>().size(), 0);
}

// Counts the font changes each line edit is sent while the options frame is built.
class FontChangeCounter : public QObject {
public:
    // Keyed by the edit itself. Looking up one that never had a font change adds an entry of 0,
    // which the test then reads as no change.
    std::map<QObject*, int> changes;

protected:
    // Watches and never swallows: returning false lets the event go on to its receiver, so the
    // edits behave as they would without the counter.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::FontChange && o->inherits("QLineEdit"))
            ++changes[o];
        return false;
    }
};

// Font changes cost a new layout for each edit. The test counts them while the frames are being
// built and then checks that the edits still look as intended.
void TestScopeFrame::optionEditsTakeTheirFontOnce()
{
    QWidget chartTab, optionsTab;
    FontChangeCounter counter;
    // Installed on the application, because the edits do not exist yet and a filter on the
    // application sees the events of widgets made later. It is taken off again as soon as the
    // frames are built, so later font changes are not counted.
    qApp->installEventFilter(&counter);
    auto* frame = static_cast<TframeScope*>(createFrames(&chartTab, &optionsTab));
    qApp->removeEventFilter(&counter);
    TframeOptions* o = frame->options();
    QVERIFY(o);
    // Each edit is laid out in its own font once, not first in its group caption's bold weight.
    const QList<QLineEdit*> edits = o->findChildren<QLineEdit*>();
    // Without this lower limit an empty list would let the loop below pass without checking
    // anything.
    QVERIFY(edits.size() >= 10);
    for (QLineEdit* e : edits) {
        QVERIFY2(counter.changes[e] <= 1, qPrintable(e->text()));
        // A widget takes over the font of its parent unless it sets its own, so an edit inside a
        // group with a bold caption would turn bold too.
        QVERIFY2(!e->font().bold(), qPrintable(e->text()));
    }
    // The edits keep the form's look: the family asked for, 11 pixels.
    for (QLineEdit* e : {o->edTempMin, o->edTempMax, o->edTempAxisLabel, o->edTimeMin, o->edTimeWindow}) {
        // QFont gives back the family that was asked for, not the one found on the machine, so
        // this holds even where the font is not installed.
        QCOMPARE(e->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(e->font().pixelSize(), 11);
    }
    QCOMPARE(o->edMultiplicator->font().family(), QStringLiteral("Lucida Console"));
    QCOMPARE(o->edMultiplicator->font().pixelSize(), 13);
    // Shows that the captions really are bold; otherwise the check for edits that are not bold
    // would prove nothing.
    QVERIFY(o->grpScale->font().bold());
    deleteFrames(frame);
}

// Provides main with the application object that widgets need before they can be created. The moc
// file is included after it because the test class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_MAIN(TestScopeFrame)
#include "tst_scope_frame.moc"
