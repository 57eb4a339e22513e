// The chart under the mouse: read-outs, hints, legend clicks, zoom, un-zoom and panning, driven by
// real mouse events on a shown (offscreen) frame.
#include "ScopeTestSupport.h"
#include "classFrameOptions.h"
#include "classFrameScope.h"

#include "FormatSettings.h"
#include "Prompts.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Builds small charts, feeds them samples, aims the mouse at chosen points and compares status
// bar, hint, axes, legend text or picture with values worked out beforehand. Times are doubles
// counted in days, so this constant is one minute. A test that needs the mouse runs setupSeries,
// then feed, in visual mode mostly totalFocus, then settle, since pixel positions only mean
// something once the axes are drawn. Each Window is local to its test, while prompter, language,
// bitfield description cache and format settings outlive it; init resets the first three and
// legendTextColumns restores the last.
constexpr double kMinute = 1.0 / 1440.0;


// The flag picks the mode for the whole life of the frame: true for record mode, false for visual
// mode. The tab is shown at once, because layout and mouse events need a shown widget.
struct Window : ScopeFrames {
    explicit Window(bool record) : ScopeFrames(record) { chartTab.show(); }
    // Takes one value per series, in the order of the list given to setupSeries, and a time in
    // days. The record lives on the stack, so the pointer handed to updateChart is valid for that
    // call alone.
    void feed(double t, std::vector<double> v)
    {
        datarecord r{std::move(v), t};
        frame->updateChart(&r);
    }
    // Lays the chart out so that pixels and values correspond.
    void settle()
    {
        // Replots twice with the event loop run in between, so layout or resize events still
        // queued are handled and the second replot draws with the geometry they leave.
        frame->replotNow();
        QCoreApplication::processEvents();
        frame->replotNow();
    }
    // Converts through the drawn axes, so call settle first and take a new pixel after any change
    // of range or layout. Only the bottom and left axes are used. Rounding to whole pixels moves
    // the point slightly, hence the tolerances where tests convert back to values.
    QPoint pixel(double t, double y1) const
    {
        return QPoint(int(std::lround(frame->bottomAxis()->drawn()->coordToPixel(t))),
                      int(std::lround(frame->leftAxis()->drawn()->coordToPixel(y1))));
    }
    QWidget* plot() const { return frame->plot(); }
};

} // namespace

// Qt Test runs the private slots as tests in the order declared here, apart from init, which it
// calls before each of them, and the slot ending in _data, which supplies rows to its namesake.
class TestScopeInteraction : public QObject {
    Q_OBJECT

private slots:
    void init();
    void readoutInsidePlot();
    void readoutOutsidePlotAndWithButtonHeld();
    void zoomAndUnzoomInRecordMode();
    void nestedZoomsUnwindTheThirdAxis();
    void unzoomInVisualModeShowsAll();
    void rightButtonPans();
    void legendCheckBoxAndRightClick();
    void legendTextColumns();
    void liveLegendWidthFollowsItsRows();
    void liveLegendShowsAGap();
    void legendScrolls();
    void legendValueRowsRepaintAsAWhole_data();
    void legendValueRowsRepaintAsAWhole();
    void titlesFollowTheirText();
    void bitfieldDescriptionAskedOnce();
    void markHints();
    void marksNearTime();
    void wrapHintText();
    void seriesStateText();

private:
    // A member because setPrompter gets its address: the object has to live as long as the tests
    // that run with it.
    platform::ScriptedPrompter prompter;
};

void TestScopeInteraction::init()
{
    // Runs before each test and each data row. A failed check returns from its test at once, so
    // state such as the language switched in seriesStateText could otherwise leak into the next
    // one.
    platform::setPrompter(&prompter);
    ScopeLanguage::getInstance()->setLanguage(0);
    // The cache is reached through the class, not through a frame, so it survives the Window. A
    // description left in it would spoil the call count in bitfieldDescriptionAskedOnce.
    TframeScope::bitfieldDescriptionCache().clear();
}

// Aims at a point off the curve: at minute 30 the series is 10 + 30 * 0.5 = 25, but the mouse is
// placed at 20. The read-out must give the position of the mouse, not the value of the series.
void TestScopeInteraction::readoutInsidePlot()
{
    Window w(false);
    std::vector<series> list{makeSeries("A", 1)};
    w.frame->setupSeries(&list);
    const double day = 46000.0;
    for (int m = 0; m <= 60; ++m)
        w.feed(day + m * kMinute, {10.0 + m * 0.5});
    w.frame->totalFocus();
    w.settle();
    const QPoint at = w.pixel(day + 30 * kMinute, 20.0);
    QTest::mouseMove(w.plot(), at);
    const QString x = w.frame->statusBar()->panelText(0);
    // Day 46000 is 9 December 2025, counted from 30 December 1899. Only the hour is compared, as
    // rounding to a pixel may shift the minute.
    QVERIFY2(x.startsWith(QStringLiteral("X: 09.12.2025 00:")), qPrintable(x));  // dates in visual mode
    const QString y1 = w.frame->statusBar()->panelText(1);
    QVERIFY2(y1.startsWith(QStringLiteral("Y1: ")) && y1.contains(QLatin1Char(',')), qPrintable(y1));
    double shown = 0;
    // Skips the four characters of "Y1: " and parses the rest, which is written with a decimal
    // comma.
    QVERIFY(platform::tryStrToFloat(y1.mid(4), shown));
    CALDI_COMPARE_NEAR(shown, 20.0, 0.2);
    QCOMPARE(w.frame->statusBar()->panelText(2), QStringLiteral("Y2: -"));  // no Y2 axis
    QCOMPARE(w.frame->statusBar()->panelText(3), QStringLiteral("Y3: -"));
}

// The samples start at time 0, so five minutes in reads as 00:05 or close to it. The test goes
// from inside to outside and then back inside with the button flag set, so a read-out that still
// worked would show up as a time.
void TestScopeInteraction::readoutOutsidePlotAndWithButtonHeld()
{
    Window w(true);
    std::vector<series> list{makeSeries("A", 1)};
    w.frame->setupSeries(&list);
    for (int m = 0; m <= 10; ++m)
        w.feed(m * kMinute, {double(m)});
    w.settle();
    QTest::mouseMove(w.plot(), w.pixel(5 * kMinute, 5));
    const QString inside = w.frame->statusBar()->panelText(0);
    QVERIFY(inside.startsWith(QStringLiteral("X: 00:0")));  // time of day only in record mode
    // Two pixels from the widget's corner lies outside the axes, so the panels fall back to a
    // dash.
    QTest::mouseMove(w.plot(), QPoint(2, 2));
    QCOMPARE(w.frame->statusBar()->panelText(0), QStringLiteral("X: -"));
    QCOMPARE(w.frame->statusBar()->panelText(1), QStringLiteral("Y1: -"));
    // A held button freezes the read-out.
    w.frame->setMouseDown(true);
    // The mouse is inside again, yet the dash from the move before must stay. A position that
    // gives a real read-out is needed here, or the check would pass without any freeze.
    QTest::mouseMove(w.plot(), w.pixel(5 * kMinute, 5));
    QCOMPARE(w.frame->statusBar()->panelText(0), QStringLiteral("X: -"));
    w.frame->setMouseDown(false);
}

// Drags a rectangle from (minute 5, value 15) to (minute 10, value 5), that is down and to the
// right, and then the same way back. Besides the axes it follows the option boxes, which have to
// go off with the zoom and come back with its undoing.
void TestScopeInteraction::zoomAndUnzoomInRecordMode()
{
    Window w(true);
    std::vector<series> list{makeSeries("A", 1), makeSeries("B", 2, 1)};
    w.frame->setupSeries(&list);
    for (int m = 0; m <= 20; ++m)
        w.feed(m * kMinute, {double(m), 100.0 + m});
    w.settle();
    TframeOptions* o = w.frame->options();
    QVERIFY(o->chkAutomaticScale->isChecked() && o->chkAutomaticScaleY->isChecked());
    // Taken before the drag, since these are the limits that must return after the un-zoom.
    const double oldMin = w.frame->bottomAxis()->minimum(), oldMax = w.frame->bottomAxis()->maximum();
    const double oldLeftMin = w.frame->leftAxis()->minimum();

    const QPoint from = w.pixel(5 * kMinute, 15), to = w.pixel(10 * kMinute, 5);
    QTest::mousePress(w.plot(), Qt::LeftButton, {}, from);
    QTest::mouseMove(w.plot(), to);
    QTest::mouseRelease(w.plot(), Qt::LeftButton, {}, to);
    QVERIFY(w.frame->isZoomed());
    // The tolerance of 0.2 minutes, or 12 seconds, allows for the corners having been rounded to
    // whole pixels.
    CALDI_COMPARE_NEAR(w.frame->bottomAxis()->minimum(), 5 * kMinute, 0.2 * kMinute);
    CALDI_COMPARE_NEAR(w.frame->bottomAxis()->maximum(), 10 * kMinute, 0.2 * kMinute);
    CALDI_COMPARE_NEAR(w.frame->leftAxis()->minimum(), 5, 0.3);
    QVERIFY(!o->chkAutomaticScale->isChecked());
    QVERIFY(!o->chkAutomaticScaleY->isChecked());
    QVERIFY(!o->chkAutomaticScaleY2->isChecked());
    // With automatic scaling off, the time window box is locked and the manual time limit opens
    // for editing; the end of the un-zoom checks the reverse.
    QVERIFY(!o->chkTimeWindow->isEnabled());
    QVERIFY(o->edTimeMin->isEnabled());
    // The zoom survives the next samples: the boxes are off.
    w.feed(21 * kMinute, {21, 121});
    QVERIFY(w.frame->isZoomed());

    // Dragging towards the upper left takes the zoom back.
    w.settle();
    // Both points are the pixels of the first drag, used again as they are. They now stand for
    // other values, but only the direction of the drag matters for the un-zoom.
    QTest::mousePress(w.plot(), Qt::LeftButton, {}, to);
    QTest::mouseMove(w.plot(), from);
    QTest::mouseRelease(w.plot(), Qt::LeftButton, {}, from);
    QVERIFY(!w.frame->isZoomed());
    // The limits from before the drag come back, although a sample at minute 21 arrived during the
    // zoom.
    QCOMPARE(w.frame->bottomAxis()->minimum(), oldMin);
    QCOMPARE(w.frame->bottomAxis()->maximum(), oldMax);
    QCOMPARE(w.frame->leftAxis()->minimum(), oldLeftMin);
    QVERIFY(o->chkAutomaticScale->isChecked());
    QVERIFY(o->chkAutomaticScaleY->isChecked());
    QVERIFY(o->chkAutomaticScaleY2->isChecked());
    QVERIFY(o->chkTimeWindow->isEnabled());
    QVERIFY(!o->edTimeMin->isEnabled());

    // A click is no zoom.
    QTest::mouseClick(w.plot(), Qt::LeftButton, {}, from);
    QVERIFY(!w.frame->isZoomed());
}

// Checks that the Y3 range is kept per zoom level, as a stack: each zoom adds one entry and each
// undo takes the latest one off. With ranges r0, r1 and a third, two undos must give r1 and then
// r0.
void TestScopeInteraction::nestedZoomsUnwindTheThirdAxis()
{
    Window w(false);
    std::vector<series> list{makeSeries("A", 1), makeSeries("Y3", 2, 3)};
    w.frame->setupSeries(&list);
    for (int m = 0; m <= 20; ++m)
        w.feed(46000 + m * kMinute, {double(m), 50.0 + m});
    w.frame->totalFocus();
    w.settle();
    // The series set up with axis number 3 is drawn on the first custom axis, index 0.
    ScopeAxis* y3 = w.frame->customAxis(0);
    QVERIFY(y3->visible());
    const QCPRange r0(y3->minimum(), y3->maximum());
    const QRect plot = w.frame->mainRect()->rect();
    w.frame->zoomTo(QRectF(plot.left() + 50, plot.top() + 50, 300, 200));
    const QCPRange r1(y3->minimum(), y3->maximum());
    QVERIFY(r1 != r0);
    // The chart is laid out with the first zoom before the next rectangle, which is given in
    // pixels, is applied.
    w.settle();
    w.frame->zoomTo(QRectF(plot.left() + 80, plot.top() + 80, 100, 100));
    QVERIFY(QCPRange(y3->minimum(), y3->maximum()) != r1);
    QCOMPARE(w.frame->y3ZoomHistory().size(), std::size_t(2));
    w.frame->undoZoom();
    QCOMPARE(QCPRange(y3->minimum(), y3->maximum()), r1);  // back to before the second zoom
    QCOMPARE(w.frame->y3ZoomHistory().size(), std::size_t(1));
    w.frame->undoZoom();
    QCOMPARE(QCPRange(y3->minimum(), y3->maximum()), r0);  // and to before the first
    QVERIFY(w.frame->y3ZoomHistory().empty());
    QVERIFY(!w.frame->isZoomed());
}

// After totalFocus, a zoom and a pan, the un-zoom has to end exactly on the first and last sample,
// minutes 0 and 20.
void TestScopeInteraction::unzoomInVisualModeShowsAll()
{
    Window w(false);
    std::vector<series> list{makeSeries("A", 1)};
    w.frame->setupSeries(&list);
    for (int m = 0; m <= 20; ++m)
        w.feed(46000 + m * kMinute, {double(m)});
    w.frame->totalFocus();
    w.settle();
    const QRect plot = w.frame->mainRect()->rect();
    w.frame->zoomTo(QRectF(plot.left() + 100, plot.top() + 20, 200, 200));
    // Panning inside the zoom moves both ends off the data's first and last time.
    w.frame->panBy(QPointF(-30, 0));
    w.frame->undoZoom();
    QCOMPARE(w.frame->bottomAxis()->minimum(), 46000.0);
    // 1e-9 of a day is less than a tenth of a millisecond, which leaves room for floating-point
    // error only.
    CALDI_COMPARE_NEAR(w.frame->bottomAxis()->maximum(), (46000 + 20 * kMinute), 1e-9);
}

// Panning moves both ends of the time axis by the same amount, so the start grows while the width
// stays as it was.
void TestScopeInteraction::rightButtonPans()
{
    Window w(false);
    std::vector<series> list{makeSeries("A", 1)};
    w.frame->setupSeries(&list);
    for (int m = 0; m <= 20; ++m)
        w.feed(46000 + m * kMinute, {double(m)});
    w.frame->totalFocus();
    w.settle();
    const double min0 = w.frame->bottomAxis()->minimum(), max0 = w.frame->bottomAxis()->maximum();
    const QPoint a = w.pixel(46000 + 10 * kMinute, 10), b = a + QPoint(-100, 0);
    QTest::mousePress(w.plot(), Qt::RightButton, {}, a);
    QTest::mouseMove(w.plot(), b);
    QTest::mouseRelease(w.plot(), Qt::RightButton, {}, b);
    QVERIFY(w.frame->bottomAxis()->minimum() > min0);  // dragged left: later times come into view
    CALDI_COMPARE_NEAR((w.frame->bottomAxis()->maximum() - w.frame->bottomAxis()->minimum()), (max0 - min0), 1e-9);
    // The release has to clear the flag, because a button still taken as held would freeze the
    // read-out.
    QVERIFY(!w.frame->isMouseDown());
}

// Series 0 and 2 share tag 1 and sit on Y1, while series 1 is on Y2. This lets one click show
// whether a change stays on its row or spreads to the tag.
void TestScopeInteraction::legendCheckBoxAndRightClick()
{
    Window w(false);
    std::vector<series> list{makeSeries("A", 1), makeSeries("B", 2, 1), makeSeries("A again", 1)};
    w.frame->setupSeries(&list);
    w.feed(46000, {1, 2, 3});
    w.settle();
    ScopeLegend* legend = w.frame->chartLegend();
    const QRect box = legend->boxRect();
    QVERIFY(box.isValid());
    // Row height and the 4 pixel margin repeat the legend's own layout, so a change there must be
    // followed here and in bitfieldDescriptionAskedOnce. The centre of row n is at top + 4 + n *
    // rowH + rowH / 2.
    const int rowH = QFontMetrics(legend->font()).height() + 4;
    const QPoint checkRow0(box.left() + 8, box.top() + 4 + rowH / 2);
    // Eight pixels from the left edge hits the check box, which switches the series off.
    QTest::mouseClick(w.plot(), Qt::LeftButton, {}, checkRow0);
    QVERIFY(!w.frame->seriesAt(0)->active());
    QVERIFY(w.frame->seriesAt(2)->active());  // a left click syncs nothing
    // Right click on the row: the other series with the same tag follows.
    QTest::mouseClick(w.plot(), Qt::RightButton, {}, checkRow0 + QPoint(60, 0));
    // The right click, 60 pixels further along the row, passes on the state of row 0, now off, to
    // series 2.
    QVERIFY(!w.frame->seriesAt(2)->active());
    QVERIFY(!w.frame->leftAxis()->visible());  // axes re-arranged: nothing left on Y1
    QVERIFY(w.frame->rightAxis()->visible());
}

// A recording's legend shows the values of the latest row: a row of gaps (the device stopped
// answering) shows the value as not read (the name alone), never the values read before.
void TestScopeInteraction::liveLegendShowsAGap()
{
    Window w(true);
    std::vector<series> list{makeSeries("T", 1), makeSeries("Bath", 2)};
    w.frame->setupSeries(&list);
    w.frame->computeLegendNameWidth();
    // NaN is how a gap is fed: the row still arrives with its time, but without a reading.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    w.feed(46000, {20.25, 7.5});
    QVERIFY2(w.frame->legendText(w.frame->seriesAt(0)).endsWith(QStringLiteral("20,25")),
             qPrintable(w.frame->legendText(w.frame->seriesAt(0))));
    w.feed(46000 + kMinute, {nan, nan});
    for (int i = 0; i < 2; ++i) {
        const QString text = w.frame->legendText(w.frame->seriesAt(i));
        // The text has to equal the bare title, with no colon and no padding left over from the
        // value column.
        QVERIFY2(text == w.frame->seriesAt(i)->title(), qPrintable(text));
    }
    w.feed(46000 + 2 * kMinute, {21.5, 8});
    QVERIFY(w.frame->legendText(w.frame->seriesAt(0)).endsWith(QStringLiteral("21,5")));
}

// The legend's width follows its rows as they change, row by row, to what a legend that saw only the
// last row gives.
void TestScopeInteraction::liveLegendWidthFollowsItsRows()
{
    Window w(true);
    // Gets only the wide row and so gives the width to compare with, free of anything the first
    // frame may have kept from its earlier rows.
    Window fresh(true);
    std::vector<series> list{makeSeries("T", 1), makeSeries("Bath", 2)};
    w.frame->setupSeries(&list);
    w.frame->computeLegendNameWidth();
    w.feed(46000, {20.25, 7.5});
    const int narrow = w.frame->chartLegend()->minimumOuterSizeHint().width();
    // Far longer than the ten characters a value is padded to, so the row must widen.
    w.feed(46000 + kMinute, {20.25, -123456789.012345});
    const int wide = w.frame->chartLegend()->minimumOuterSizeHint().width();
    QVERIFY2(wide > narrow, qPrintable(QStringLiteral("%1 %2").arg(narrow).arg(wide)));
    std::vector<series> again{makeSeries("T", 1), makeSeries("Bath", 2)};
    fresh.frame->setupSeries(&again);
    fresh.frame->computeLegendNameWidth();
    fresh.feed(46000 + kMinute, {20.25, -123456789.012345});
    QCOMPARE(fresh.frame->chartLegend()->minimumOuterSizeHint().width(), wide);
    w.feed(46000 + 2 * kMinute, {21.5, 8});
    // The width has to shrink again too. 21,5 and 8 fit within the padded column just as 20,25 and
    // 7,5 did, so the result equals the first width.
    QCOMPARE(w.frame->chartLegend()->minimumOuterSizeHint().width(), narrow);
}

// A row is the name with a colon, left-aligned to legendNameWidth, then a space, then the value
// right-aligned in ten characters. The test changes one influence at a time: multiplier, decimal
// separator, name width and print flag.
void TestScopeInteraction::legendTextColumns()
{
    Window w(false);
    std::vector<series> list{makeSeries("T", 1), makeSeries("Bath temp.x", 2), makeSeries("Old F", 3)};
    w.frame->setupSeries(&list);
    for (int m = 0; m <= 4; ++m)
        w.feed(46000 + m * kMinute, {1.5 * m, 20.25, 7});
    w.frame->totalFocus();
    QCOMPARE(w.frame->legendText(w.frame->seriesAt(0)), QStringLiteral("T"));  // no values yet
    // Fills in the values and sets the name width. Until it has run, the rows show names alone.
    w.frame->currentValues();
    // "Bath temp.x" has 11 characters, and the colon makes 12.
    QCOMPARE(w.frame->legendNameWidth(), 12);
    // The value is 1.5 * 2 = 3, from minute 2 in the middle of the five samples, not the 6 of the
    // last one. "T:" takes 10 spaces to reach 12, then comes the gap of 1 and 9 more before the
    // digit.
    QCOMPARE(w.frame->legendText(w.frame->seriesAt(0)), QStringLiteral("T:                    3"));
    QCOMPARE(w.frame->legendText(w.frame->seriesAt(1)), QStringLiteral("Bath temp.x:      20,25"));
    // This series keeps its bare name although 7 was fed to it in every row.
    QCOMPARE(w.frame->legendText(w.frame->seriesAt(2)), QStringLiteral("Old F"));
    // The first argument is the tag, not the index: tag 2 belongs to seriesAt(1).
    w.frame->setMultiplier(2, 2.5);
    // The name is now 17 characters, more than the 12 of its column, so it pushes the value to the
    // right and is not cut. The value itself stays 20,25; the factor shows only in the name.
    QCOMPARE(w.frame->legendText(w.frame->seriesAt(1)), QStringLiteral("Bath temp.x x2,5:      20,25"));
    // A row asked for again reads the same; the decimal separator and the name width change it.
    QCOMPARE(w.frame->legendText(w.frame->seriesAt(1)), QStringLiteral("Bath temp.x x2,5:      20,25"));
    {
        // Format settings are global and a failed QCOMPARE returns early, so the destructor puts
        // them back on every way out of the block.
        struct Restore {
            platform::FormatSettings saved = platform::formatSettings();
            ~Restore() { platform::formatSettings() = saved; }
        } restore;
        platform::formatSettings().decimalSeparator = QLatin1Char('.');
        QCOMPARE(w.frame->legendText(w.frame->seriesAt(1)), QStringLiteral("Bath temp.x x2.5:      20.25"));
        // A separator beyond ASCII: the columns as one formatted line gives them.
        platform::formatSettings().decimalSeparator = QChar(0x00B7);
        const QString name = QStringLiteral("Bath temp.x x2") + QChar(0x00B7) + QStringLiteral("5:");
        const QString value = QStringLiteral("20") + QChar(0x00B7) + QStringLiteral("25");
        // The expected text uses the same widths, 12 and 10, so a two-byte character in UTF-8 must
        // still count as one column.
        QCOMPARE(w.frame->legendText(w.frame->seriesAt(1)),
                 QString::asprintf("%-*s %*s", 12, qPrintable(name), 10, qPrintable(value)));
    }
    QCOMPARE(w.frame->legendText(w.frame->seriesAt(1)), QStringLiteral("Bath temp.x x2,5:      20,25"));
    // The 17-character name is still too long for 14, so its row stays the same, while the short
    // "T:" gains two spaces.
    w.frame->setLegendNameWidth(14);
    QCOMPARE(w.frame->legendText(w.frame->seriesAt(1)), QStringLiteral("Bath temp.x x2,5:      20,25"));
    QCOMPARE(w.frame->legendText(w.frame->seriesAt(0)), QStringLiteral("T:                      3"));
    w.frame->setLegendNameWidth(12);
    QCOMPARE(w.frame->legendText(w.frame->seriesAt(0)), QStringLiteral("T:                    3"));
    // The export copy's rows: values only with the print-values flag.
    w.frame->setPrintValues(false);
    // Without the flag the colon goes as well as the value, but the multiplier stays part of the
    // name.
    QCOMPARE(w.frame->exportLegendText(w.frame->seriesAt(1)), QStringLiteral("Bath temp.x x2,5"));
    w.frame->setPrintValues(true);
    QCOMPARE(w.frame->exportLegendText(w.frame->seriesAt(1)), QStringLiteral("Bath temp.x x2,5:      20,25"));
}

void TestScopeInteraction::legendScrolls()
{
    Window w(false);
    // Too low for 30 rows, which is what makes the legend scrollable.
    w.chartTab.resize(1000, 260);
    std::vector<series> list;
    for (int i = 0; i < 30; ++i)
        list.push_back(makeSeries(QStringLiteral("Series %1").arg(i), i));
    w.frame->setupSeries(&list);
    w.settle();
    ScopeLegend* legend = w.frame->chartLegend();
    QVERIFY(legend->scrollable());
    QCOMPARE(legend->firstRow(), 0);
    const QRect box = legend->boxRect();
    // Four pixels from the right edge is inside the scroll bar. Near its bottom a click moves on
    // by one row, near its top back by one.
    QTest::mouseClick(w.plot(), Qt::LeftButton, {}, QPoint(box.right() - 4, box.bottom() - 10));
    QCOMPARE(legend->firstRow(), 1);
    QTest::mouseClick(w.plot(), Qt::LeftButton, {}, QPoint(box.right() - 4, box.top() + 10));
    QCOMPARE(legend->firstRow(), 0);
    legend->setFirstRow(1000);
    // The first row is limited so that the last page stays full: with 8 rows visible it would stop
    // at 22.
    QCOMPARE(legend->firstRow(), 30 - legend->visibleRows());
    w.settle();
}

// Three rows fit at height 600. Thirty at height 260 need the scroll bar, which then lies over the
// texts, so repainting a single row must not damage it.
void TestScopeInteraction::legendValueRowsRepaintAsAWhole_data()
{
    QTest::addColumn<int>("seriesCount");
    QTest::addColumn<int>("height");
    QTest::newRow("all rows in view") << 3 << 600;
    QTest::newRow("scroll bar over the texts") << 30 << 260;
}

void TestScopeInteraction::legendValueRowsRepaintAsAWhole()
{
    // A live tick paints only the rows whose value changed; the chart must look as if it had painted
    // its legend whole.
    QFETCH(int, seriesCount);
    QFETCH(int, height);
    Window w(true);
    w.chartTab.resize(1000, height);
    std::vector<series> list;
    for (int i = 0; i < seriesCount; ++i)
        list.push_back(makeSeries(QStringLiteral("Series %1").arg(i), i + 1, 0, true, false, false, 0x0000FFu * i));
    w.frame->setupSeries(&list);
    std::vector<double> first(size_t(seriesCount), 20.5), second(size_t(seriesCount), 20.5);
    // Even rows get values such as 123456.789 and 123458.789, odd rows keep 20.5, so changed and
    // unchanged rows alternate.
    for (int i = 0; i < seriesCount; i += 2)
        second[size_t(i)] = 123456.789 + i;  // wider texts on every other row, the rest unchanged
    w.feed(46000, first);
    w.settle();
    w.feed(46000 + kMinute, second);
    w.settle();
    // Taken after the second tick, so it holds the picture put together from partly repainted
    // rows.
    const QImage ticked = w.plot()->grab().toImage();
    // Makes sure the new values reached the legend; otherwise two pictures of old values could
    // match.
    QVERIFY(w.frame->legendText(w.frame->seriesAt(0)).contains(QStringLiteral("123456")));
    // A change of look paints the legend whole; back to the same look, whole again.
    const quint32 colour = w.frame->seriesAt(0)->colour();
    w.frame->seriesAt(0)->setColour(0x00FF00);
    w.settle();
    // Shows that the new colour really reached the picture. Without this, the equality below could
    // come from a chart that was not repainted.
    QVERIFY(w.plot()->grab().toImage() != ticked);
    w.frame->seriesAt(0)->setColour(colour);
    w.settle();
    QCOMPARE(w.plot()->grab().toImage(), ticked);
}

// Goes from one title to another and back. The way out shows that text and font take effect, the
// way back that no old size or drawing is kept.
void TestScopeInteraction::titlesFollowTheirText()
{
    Window w(false);
    std::vector<series> list{makeSeries("A", 1)};
    w.frame->setupSeries(&list);
    w.feed(46000, {1});
    w.frame->setTitleLines(ScopeTitleId::Title, QStringList{QStringLiteral("First title")});
    w.frame->refreshTitles();
    w.settle();
    const QImage first = w.plot()->grab().toImage();
    const QRect plotFirst = w.frame->plot()->axisRect(0)->rect();
    // Another text and a larger font: the picture and the room of the title change with them.
    w.frame->setTitleLines(ScopeTitleId::Title, QStringList{QStringLiteral("Second"), QStringLiteral("title")});
    QFont titleFont = w.frame->titleBlock(ScopeTitleId::Title).font;
    titleFont.setPointSize(titleFont.pointSize() + 6);
    w.frame->setTitleFont(ScopeTitleId::Title, titleFont);
    w.frame->refreshTitles();
    w.settle();
    QVERIFY(w.plot()->grab().toImage() != first);
    // Two lines in a font 6 points larger need more height, so the plot area starts further down.
    QVERIFY(w.frame->plot()->axisRect(0)->rect().top() > plotFirst.top());
    w.frame->setTitleLines(ScopeTitleId::Title, QStringList{QStringLiteral("First title")});
    titleFont.setPointSize(titleFont.pointSize() - 6);
    w.frame->setTitleFont(ScopeTitleId::Title, titleFont);
    w.frame->refreshTitles();
    w.settle();
    QCOMPARE(w.frame->plot()->axisRect(0)->rect(), plotFirst);
    // Compared pixel by pixel, so even a small remainder of the second title would fail.
    QCOMPARE(w.plot()->grab().toImage(), first);
}

// The legend row is visited, left and visited again. The description has to be asked for on the
// first visit and taken from the cache on the second.
void TestScopeInteraction::bitfieldDescriptionAskedOnce()
{
    Window w(false);
    std::vector<series> list{makeSeries("A", 1), makeSeries("Bits", 9, 0, true, true)};
    w.frame->setupSeries(&list);
    w.feed(46000, {1, 0});
    w.frame->showBitfields(true);
    w.settle();
    int calls = 0;
    const QString longText = QStringLiteral("Bit 0: pump running, bit 1: heater on, bit 2: cooling active, "
                                            "bit 3: level low (refill the bath), bit 4: over-temperature "
                                            "protection tripped; bit 5: external sensor missing. Check the "
                                            "wiring|connector before you restart.");
    w.frame->registerBitfieldDescriptionCallback([&](int tag, QString title) {
        // Answers only when both tag and title fit, so a call with the wrong pair would leave the
        // hint without its text.
        ++calls;
        return tag == 9 && title == QStringLiteral("Bits") ? longText : QString();
    });
    ScopeLegend* legend = w.frame->chartLegend();
    QCOMPARE(int(legend->entries().size()), 2);
    const int rowH = QFontMetrics(legend->font()).height() + 4;
    // Centre of the second row, far enough to the right to be over the text and not the check box.
    const QPoint row1(legend->boxRect().left() + 60, legend->boxRect().top() + 4 + rowH + rowH / 2);
    QTest::mouseMove(w.plot(), row1);
    QTest::mouseMove(w.plot(), QPoint(2, 2));
    QTest::mouseMove(w.plot(), row1);
    QCOMPARE(calls, 1);
    QVERIFY(w.frame->readoutHint()->active());
    QCOMPARE(w.frame->statusBar()->panelText(4), QStringLiteral("Bits"));
    QCOMPARE(w.frame->statusBar()->panelText(7), QStringLiteral("9"));
    const QStringList lines = w.frame->readoutHint()->text().split(QStringLiteral("\r\n"));
    // The text has about 220 characters and a line holds at most 79, so fewer than three lines
    // cannot carry it.
    QVERIFY(lines.size() >= 3);
    for (const QString& l : lines)
        QVERIFY2(l.size() <= 79, qPrintable(l));
    QCOMPARE(w.frame->readoutHint()->position(), QPointF(70, 10));
}

// Two marks ten seconds apart on a chart of a whole day, 1/8640 of its width, fall practically on
// the same spot, so one hint has to carry both texts.
void TestScopeInteraction::markHints()
{
    Window w(false);
    std::vector<series> list{makeSeries("A", 1)};
    w.frame->setupSeries(&list);
    const double day = 46000.0;
    for (int m = 0; m <= 24 * 60; m += 10)
        w.feed(day + m * kMinute, {0.0});
    w.frame->totalFocus();
    std::vector<double> times{day + 0.5, day + 0.5 + 10.0 / 86400};
    std::vector<QString> texts{QStringLiteral("Segment 1\r\nramp"), QStringLiteral("Segment 2")};
    // Marks are first handed over, then created as lines, then shown for their type; the hint is
    // tested only after settle has drawn them.
    w.frame->setupVerticalMarks(&times, &texts, ltSegment);
    w.frame->createVerticalMarks();
    w.frame->showVerticalLines(ltSegment, true);
    w.settle();
    // A mark runs over the height of the plot, so only its time is converted; 20 pixels below the
    // top edge is enough to be on it.
    const QPoint on(int(std::lround(w.frame->bottomAxis()->drawn()->coordToPixel(times[0]))),
                    w.frame->mainRect()->rect().top() + 20);
    QTest::mouseMove(w.plot(), on);
    QVERIFY(w.frame->readoutHint()->active());
    // Each text ends with a line break and an empty line separates the two. The break inside the
    // first text is kept.
    QCOMPARE(w.frame->readoutHint()->text(), QStringLiteral("Segment 1\r\nramp\r\n\r\nSegment 2\r\n"));
    QCOMPARE(w.frame->readoutHint()->position(), QPointF(on.x() + 10, on.y() + 25));
    w.frame->setHintOnTop(true);
    // A small move along the same line gives the frame a new mouse event, so that the changed
    // setting takes effect.
    QTest::mouseMove(w.plot(), on + QPoint(0, 5));
    QCOMPARE(w.frame->readoutHint()->position(), QPointF(70, 10));
    QTest::mouseMove(w.plot(), on + QPoint(80, 0));  // away from every line
    QVERIFY(!w.frame->readoutHint()->active());
}

void TestScopeInteraction::marksNearTime()
{
    Window w(false);
    std::vector<series> list{makeSeries("A", 1)};
    w.frame->setupSeries(&list);
    w.feed(46000, {1});
    w.feed(46001, {1});
    w.frame->totalFocus();
    const std::vector<std::pair<double, QString>> marks{{46000.2, QStringLiteral("far")},
                                                        {46000.5, QStringLiteral("a")},
                                                        {46000.5 + 10.0 / 86400, QStringLiteral("b")},
                                                        {46000.9, QStringLiteral("later")}};
    std::vector<std::pair<double, QString>> out;
    w.frame->collectMarksNearTime(marks, 46000.5, out);
    QCOMPARE(out.size(), std::size_t(2));
    QCOMPARE(out[0].second, QStringLiteral("a"));
    QCOMPARE(out[1].second, QStringLiteral("b"));
}

// The limit n gives lines of at most n - 1 characters, so 79 for 80, joined by CR LF. Spaces at a
// break are dropped, and text that fits comes back unchanged.
void TestScopeInteraction::wrapHintText()
{
    QCOMPARE(TframeScope::wrapHintText(QStringLiteral("short"), 80), QStringLiteral("short"));
    const QString text = QString(QStringLiteral("word ")).repeated(40);  // 200 characters
    const QStringList lines = TframeScope::wrapHintText(text, 80).split(QStringLiteral("\r\n"));
    // A line holds 15 or 16 words, as 16 words with their 15 spaces make 79 characters. Either way
    // 40 words take three lines.
    QCOMPARE(lines.size(), 3);
    for (const QString& l : lines) {
        QVERIFY(l.size() <= 79);
        QVERIFY(!l.endsWith(QLatin1Char(' ')) && !l.startsWith(QLatin1Char(' ')));
    }
    // A stretch without a break character is cut after n - 1 characters.
    const QStringList cut = TframeScope::wrapHintText(QString(100, QLatin1Char('x')), 80).split(QStringLiteral("\r\n"));
    QCOMPARE(cut.size(), 2);
    QCOMPARE(cut[0].size(), 79);
    // Punctuation ends a line too.
    const QString punct = QString(70, QLatin1Char('a')) + QStringLiteral("(bb)") + QString(30, QLatin1Char('c'));
    // The 70 letters and "(bb)" make 74 characters. The 30 letters after them would run past 79,
    // so the break falls right behind the closing bracket.
    QVERIFY(TframeScope::wrapHintText(punct, 80).startsWith(QString(70, QLatin1Char('a')) + QStringLiteral("(bb)\r\n")));
}

// A flat series at 3.7 gives a line that is easy to hit and to leave. The first callback decides
// whether there is a hint at all; the other two write the text into a buffer, one for language 0
// and one for language 1.
void TestScopeInteraction::seriesStateText()
{
    Window w(false);
    std::vector<series> list{makeSeries("State", 5)};
    w.frame->setupSeries(&list);
    for (int m = 0; m <= 10; ++m)
        w.feed(46000 + m * kMinute, {3.7});
    w.frame->totalFocus();
    w.settle();
    bool answer = false;
    // Starts at a value the series cannot give, so the later check also shows that the callback
    // was called.
    int askedValue = -1;
    w.frame->registerStateDescriptionCallbacks(
        [&](int tag) { return tag == 5 && answer; },
        [&](int, int value, char* buffer, unsigned size) {
            askedValue = value;
            std::strncpy(buffer, "Zustand läuft", size);
        },
        [&](int, int, char* buffer, unsigned size) { std::strncpy(buffer, "running", size); });
    const QPoint on = w.pixel(46000 + 5 * kMinute, 3.7);
    QTest::mouseMove(w.plot(), on);
    QVERIFY(w.frame->isMouseOverSeries());
    QCOMPARE(w.frame->statusBar()->panelText(4), QStringLiteral("State"));
    QVERIFY(!w.frame->readoutHint()->active());  // the query said no
    // The mouse has to leave the series and come back, so that the next visit asks again with the
    // changed answer.
    QTest::mouseMove(w.plot(), on + QPoint(0, 60));  // leave the series
    QVERIFY(!w.frame->isMouseOverSeries());
    answer = true;
    QTest::mouseMove(w.plot(), on);
    QVERIFY(w.frame->readoutHint()->active());
    // The state number is 3.7 with its fraction cut off; rounding would give 4.
    QCOMPARE(askedValue, 3);
    QCOMPARE(w.frame->readoutHint()->text(), QStringLiteral("Zustand läuft"));
    QTest::mouseMove(w.plot(), on + QPoint(0, 60));
    // Switched while the mouse is off the series, so the next visit has to fetch its text from the
    // other callback.
    ScopeLanguage::getInstance()->setLanguage(1);
    QVERIFY(!w.frame->readoutHint()->active());  // hidden by the move in the plot without a hint
    QTest::mouseMove(w.plot(), on);
    QCOMPARE(w.frame->readoutHint()->text(), QStringLiteral("running"));
    ScopeLanguage::getInstance()->setLanguage(0);
}

QTEST_MAIN(TestScopeInteraction)
#include "tst_scope_interaction.moc"
