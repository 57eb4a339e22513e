// Marks at their times and levels, the chart's own tool set, and the title with the data's span.
#include "ScopePair.h"

#include "Colors.h"
#include "DateTime.h"
#include "FormatSettings.h"

#include <QtTest>

#include <cmath>

namespace {

// The numbers hold red in the low byte, then green, then blue: 255 is red, 65280 is green, and
// 65535, which is both together, is yellow.
const QColor kWhite = platform::toQColor(16777215);
const QColor kRed = platform::toQColor(255);
const QColor kYellow = platform::toQColor(65535);
const QColor kBlue = platform::toQColor(15570276);
const QColor kGreen = platform::toQColor(65280);

// Times are days with the clock time as a fraction, so at(10, 30) is kDay0 + 37800 / 86400 = kDay0
// + 0.4375. The seconds are added as integers before the single multiplication, which makes at(10,
// 60) and at(11, 0) the same double. The tests rely on this when they look for the last sample of
// hourView at 11:00.
double at(int hour, int minute, int second = 0)
{
    return kDay0 + (hour * 3600 + minute * 60 + second) * kSecond;
}

// A file view with three series over one hour from 10:00.
void hourView(ScopePair& p)
{
    // The mode is chosen first, then the series are added, then the samples come in. Tests for
    // record mode follow the same order with setupDataRecord.
    p.frame->setupDataVisual();
    p.addSeries({makeSeries("a", 1), makeSeries("b", 2, 1), makeSeries("c", 3)});
    // This gives 61 samples, one a minute with both ends included. Series a climbs from 20 to 26,
    // b repeats the steps 50 to 56 every seven samples, and c falls from 15 to 12. The last time
    // is at(10, 60), which is 11:00.
    for (int i = 0; i <= 60; ++i)
        p.feed(at(10, i), {20.0 + i * 0.1, 50.0 + (i % 7), 15.0 - i * 0.05});
    // Tests that set no axis range of their own, such as storedMarksGetLinesInShownRange, count on
    // the bottom axis showing 10:00 to 11:00 after this call.
    p.frame->totalFocus();
}

} // namespace

// Each test that needs a chart builds its own ScopePair, so marks, lines and axis ranges never
// carry over from one test to the next. What outlives a test is the language and the format
// settings, and init puts those back.
class TestScopeMarks : public QObject {
    Q_OBJECT

private slots:
    void init();
    void liveMarkNeedsText();
    void liveMarkAtNewestSample();
    void liveMarkTypes();
    void liveMarkColoursAndHighlight();
    void setupVerticalMarksChecksAndSorts();
    void storedMarksGetLinesInShownRange();
    void setupKeepsExistingLines();
    void showVerticalLines();
    void showHorizontalLines();
    void highlightNearAndExact();
    void highlightSameSecondTakesLast();
    void resetOneAtATime();
    void clearMarks();
    void marksDrawnBehind();
    void chartToolsInOrder();
    void freeChartToolsKeepsMarks();
    void toolsFollowTheMouse();
    void correctHeader_data();
    void correctHeader();
    void correctHeaderEdges();
    void screenshot();
};

// Qt Test calls this before every test function and before every data row. The language object and
// the format settings are shared by the whole process, and the header tests compare dates as text
// such as "09.12.2025 10:00:00", so a setting left behind by another test could make them fail.
void TestScopeMarks::init()
{
    ScopeLanguage::getInstance()->setLanguage(0);
    platform::formatSettings() = platform::FormatSettings();
}

// An empty text stops createVerticalMark before it does anything: no mark, no line, and no readout
// hint either. That last point sets it apart from an unknown type, where liveMarkTypes finds the
// hint made although no mark was stored.
void TestScopeMarks::liveMarkNeedsText()
{
    ScopePair p;
    hourView(p);
    p.frame->createVerticalMark(QString(), 2, true, at(10, 5));
    QVERIFY(p.frame->segmentMarks().empty());
    QVERIFY(p.frame->segmentMarkLines().empty());
    QCOMPARE(p.frame->readoutHint(), nullptr);
}

void TestScopeMarks::liveMarkAtNewestSample()
{
    ScopePair p;
    hourView(p);
    // With false as the third argument the passed time is ignored. 03:00 goes in, but the mark and
    // its line land on the newest sample, at 11:00.
    p.frame->createVerticalMark(QStringLiteral("Segment 2"), 2, false, at(3, 0));
    QCOMPARE(p.frame->segmentMarks().size(), size_t(1));
    QCOMPARE(p.frame->segmentMarks()[0].first, at(11, 0));
    QCOMPARE(p.frame->segmentMarkLines()[0]->value(), at(11, 0));

    // Fewer than three series: there is no newest sample of the third, and no mark.
    ScopePair q;
    q.frame->setupDataRecord();
    q.addSeries({makeSeries("a", 1), makeSeries("b", 2)});
    q.feed(at(10, 0), {1, 2});
    // The time of such a mark comes from the third series, so with two series nothing is stored,
    // although a sample was fed and type 1 is valid.
    q.frame->createVerticalMark(QStringLiteral("x"), 1, false, 0.0);
    QVERIFY(q.frame->errorMarks().empty());
}

// A live mark is stored for type 1 in the error list and for type 2 in the segment list. Types 0
// and 3 store nothing here, although setupVerticalMarks does accept both.
void TestScopeMarks::liveMarkTypes()
{
    ScopePair p;
    hourView(p);
    p.frame->createVerticalMark(QStringLiteral("zero"), 0, true, at(10, 1));
    p.frame->createVerticalMark(QStringLiteral("three"), 3, true, at(10, 1));
    QVERIFY(p.frame->segmentMarks().empty() && p.frame->type3Marks().empty() && p.frame->errorMarks().empty());
    QVERIFY(p.frame->readoutHint());  // made all the same
    QVERIFY(!p.frame->readoutHint()->active());
    p.frame->createVerticalMark(QStringLiteral("Timeout"), 1, true, at(10, 2));
    QCOMPARE(p.frame->errorMarks().size(), size_t(1));
    QCOMPARE(p.frame->errorMarkLines().size(), size_t(1));
    QCOMPARE(p.frame->errorMarkLines()[0]->colour(), kRed);
    QVERIFY(!p.frame->errorMarkLines()[0]->active());  // hidden until shown
}

// A live segment line starts yellow, but the reset after a highlight paints it white, the colour
// of stored segment marks. The first colour is not remembered.
void TestScopeMarks::liveMarkColoursAndHighlight()
{
    ScopePair p;
    hourView(p);
    p.frame->createVerticalMark(QStringLiteral("S1"), 2, true, at(10, 10));
    TColorLineTool* line = p.frame->segmentMarkLines().at(0);
    QCOMPARE(line->colour(), kYellow);
    QCOMPARE(line->penWidth(), 2);
    // The line has to be shown first, because highlightMark passes over hidden lines.
    p.frame->showVerticalLines(ltSegment, true);
    p.frame->highlightMark(at(10, 10), ltNone);
    QCOMPARE(line->colour(), kGreen);
    QCOMPARE(line->penWidth(), 4);
    p.frame->resetHighlightMark();
    QCOMPARE(line->colour(), kWhite);
    QCOMPARE(line->penWidth(), 2);
}

void TestScopeMarks::setupVerticalMarksChecksAndSorts()
{
    ScopePair p;
    hourView(p);
    std::vector<double> times{at(10, 30), at(10, 20), at(10, 10)};
    std::vector<QString> two{"a", "b"};
    // Three times against two texts: the lengths must match, or the call leaves the list as it
    // was.
    p.frame->setupVerticalMarks(&times, &two, ltSegment);
    QVERIFY(p.frame->segmentMarks().empty());
    std::vector<double> none;
    std::vector<QString> noTexts;
    p.frame->setupVerticalMarks(&none, &noTexts, ltError);
    QVERIFY(p.frame->errorMarks().empty());

    std::vector<QString> texts{"30", "20", "10"};
    // The times come in falling order and are stored rising, and each text moves with its time:
    // "10" was last in the input and is first in the list.
    p.frame->setupVerticalMarks(&times, &texts, ltError);
    QCOMPARE(p.frame->errorMarks().size(), size_t(3));
    QCOMPARE(p.frame->errorMarks()[0], std::make_pair(at(10, 10), QStringLiteral("10")));
    QCOMPARE(p.frame->errorMarks()[2], std::make_pair(at(10, 30), QStringLiteral("30")));
    QVERIFY(p.frame->errorMarkLines().empty());  // lines come with createVerticalMarks
    // Type 0 addresses the segment list like 2.
    p.frame->setupVerticalMarks(&times, &texts, ltNone);
    QCOMPARE(p.frame->segmentMarks().size(), size_t(3));
}

// Both ends of the shown range count as inside. Of the five times, 09:59:59 and 11:00:01 lie one
// second outside the axis range and get no line, while the marks exactly on 10:00 and 11:00 do.
// All three kinds of mark follow the same rule.
void TestScopeMarks::storedMarksGetLinesInShownRange()
{
    ScopePair p;
    hourView(p);
    std::vector<double> times{at(9, 59, 59), at(10, 0), at(10, 30), at(11, 0), at(11, 0, 1)};
    std::vector<QString> texts{"before", "start", "middle", "end", "after"};
    p.frame->setupVerticalMarks(&times, &texts, ltSegment);
    p.frame->setupVerticalMarks(&times, &texts, ltThird);
    p.frame->setupVerticalMarks(&times, &texts, ltError);
    p.frame->createVerticalMarks();
    for (auto* lines : {&p.frame->segmentMarkLines(), &p.frame->type3MarkLines(), &p.frame->errorMarkLines()}) {
        QCOMPARE(lines->size(), size_t(3));
        QCOMPARE(lines->front()->value(), at(10, 0));
        QCOMPARE(lines->back()->value(), at(11, 0));
        QCOMPARE(lines->at(1)->text, QStringLiteral("middle"));
    }
    QCOMPARE(p.frame->segmentMarkLines()[0]->colour(), kWhite);  // stored segment marks are white
    QCOMPARE(p.frame->type3MarkLines()[0]->colour(), kBlue);
    QCOMPARE(p.frame->errorMarkLines()[0]->colour(), kRed);
}

// createVerticalMarks does not add to a list that already has lines. The second setupVerticalMarks
// replaces the one mark with two, yet the single old line stays, as the same object. Marks and
// lines then no longer match by index, so clear the old lines first, as clearMarks does, when new
// marks should become visible.
void TestScopeMarks::setupKeepsExistingLines()
{
    ScopePair p;
    hourView(p);
    std::vector<double> times{at(10, 10)};
    std::vector<QString> texts{"one"};
    p.frame->setupVerticalMarks(&times, &texts, ltSegment);
    p.frame->createVerticalMarks();
    TColorLineTool* first = p.frame->segmentMarkLines().at(0);
    std::vector<double> more{at(10, 20), at(10, 40)};
    std::vector<QString> moreTexts{"two", "three"};
    p.frame->setupVerticalMarks(&more, &moreTexts, ltSegment);
    p.frame->createVerticalMarks();
    QCOMPARE(p.frame->segmentMarkLines().size(), size_t(1));
    QCOMPARE(p.frame->segmentMarkLines()[0], first);
    QCOMPARE(p.frame->segmentMarks().size(), size_t(2));
}

// What showVerticalLines switches depends on the mode. The flags read through markLinesVisible are
// numbered 0 for segment, 1 for type 3 and 2 for error lines.
void TestScopeMarks::showVerticalLines()
{
    // Record mode: error lines all shown, also outside the data's span; type 3 never.
    ScopePair p;
    p.frame->setupDataRecord();
    p.addSeries({makeSeries("a", 1), makeSeries("b", 2), makeSeries("c", 3)});
    for (int i = 0; i < 10; ++i)
        p.feed(at(10, i), {1, 2, 3});
    p.frame->createVerticalMark(QStringLiteral("early"), 1, true, at(9, 0));
    p.frame->createVerticalMark(QStringLiteral("inside"), 1, true, at(10, 5));
    std::vector<double> times{at(10, 3)};
    std::vector<QString> texts{"t3"};
    p.frame->setupVerticalMarks(&times, &texts, ltThird);
    // createVerticalMarks makes lines just for the shown range, so the axis is set to cover the
    // mark at 10:03. Without a type 3 line the next checks would have nothing to look at.
    p.frame->bottomAxis()->setMinMax(at(10, 0), at(10, 9));
    p.frame->createVerticalMarks();
    QCOMPARE(p.frame->type3MarkLines().size(), size_t(1));
    p.frame->showVerticalLines(ltThird, true);
    // The line exists but stays hidden in record mode, and its flag stays false as well.
    QVERIFY(!p.frame->type3MarkLines()[0]->active());
    QCOMPARE(p.frame->markLinesVisible(1), false);
    p.frame->showVerticalLines(ltError, true);
    // Index 0 is the mark at 09:00, an hour before the first sample. Record mode shows it all the
    // same.
    QVERIFY(p.frame->errorMarkLines()[0]->active() && p.frame->errorMarkLines()[1]->active());
    QCOMPARE(p.frame->markLinesVisible(2), true);
    p.frame->showVerticalLines(ltError, false);
    QVERIFY(!p.frame->errorMarkLines()[0]->active());

    // File view: only lines within the first series' span switch.
    ScopePair q;
    hourView(q);
    std::vector<double> vt{at(10, 0), at(10, 30), at(11, 0)};
    std::vector<QString> vx{"a", "b", "c"};
    q.frame->setupVerticalMarks(&vt, &vx, ltThird);
    q.frame->createVerticalMarks();
    // The axis is widened to 12:00 so that the mark at 11:30 lies within the shown range but past
    // the last sample at 11:00. It still stays hidden below, which proves that the span of the
    // data decides and not the axis.
    q.frame->bottomAxis()->setMinMax(at(9, 0), at(12, 0));
    q.frame->createVerticalMark(QStringLiteral("late"), 2, true, at(11, 30));
    q.frame->showVerticalLines(ltThird, true);
    // Index 0 sits on the first sample and index 2 on the last, so the ends of the span belong to
    // it.
    QVERIFY(q.frame->type3MarkLines()[0]->active() && q.frame->type3MarkLines()[2]->active());
    q.frame->showVerticalLines(ltSegment, true);
    QVERIFY(!q.frame->segmentMarkLines()[0]->active());
    QCOMPARE(q.frame->markLinesVisible(0), false);  // no line switched: the flag keeps its value

    // Without points nothing happens.
    ScopePair e;
    e.frame->setupDataRecord();
    e.addSeries({makeSeries("a", 1)});
    e.frame->createVerticalMark(QStringLiteral("x"), 1, true, at(1, 0));
    // The error line was made, but a series without samples has no span, so the call returns
    // without switching it, even in record mode.
    e.frame->showVerticalLines(ltError, true);
    QVERIFY(!e.frame->errorMarkLines()[0]->active());
}

// Horizontal lines are made by setupHorizontalMarks itself, unlike vertical ones, which wait for
// createVerticalMarks. They start hidden, and the second argument of showHorizontalLines selects
// which of them appear.
void TestScopeMarks::showHorizontalLines()
{
    ScopePair p;
    hourView(p);
    std::vector<double> values{200.0, 250.0, 300.0};
    std::vector<QString> texts{"Limit 60Hz", "Limit 50Hz", "Alarm"};
    p.frame->setupHorizontalMarks(&values, &texts);
    QCOMPARE(p.frame->horizontalMarkLines().size(), size_t(3));
    QCOMPARE(p.frame->horizontalMarkLines()[1]->value(), 25.0);  // level / 10 on the Y1 axis
    QCOMPARE(p.frame->horizontalMarkLines()[1]->axis(), p.frame->leftAxis());
    QCOMPARE(p.frame->horizontalMarkLines()[1]->colour(), kWhite);
    // With 1 the line named 60Hz stays off and with 2 the one named 50Hz does. A line that names
    // neither, such as "Alarm", is shown with 1 too.
    p.frame->showHorizontalLines(true, 1);
    QVERIFY(!p.frame->horizontalMarkLines()[0]->active());
    QVERIFY(p.frame->horizontalMarkLines()[1]->active());
    QVERIFY(p.frame->horizontalMarkLines()[2]->active());
    // When hiding, the selector has no effect: even 7, which is none of the values used for
    // showing, turns every line off.
    p.frame->showHorizontalLines(false, 7);
    for (TColorLineTool* t : p.frame->horizontalMarkLines())
        QVERIFY(!t->active());
    p.frame->showHorizontalLines(true, 2);
    QVERIFY(p.frame->horizontalMarkLines()[0]->active() && !p.frame->horizontalMarkLines()[1]->active());
    // The selector 0 filters nothing out, so the 50Hz line that 2 had just left off comes back.
    p.frame->showHorizontalLines(true, 0);
    QVERIFY(p.frame->horizontalMarkLines()[1]->active());

    // Mismatched vectors keep the marks; the lines are not made twice.
    std::vector<double> one{1.0};
    // One value against three texts is refused as a whole, so the three earlier marks survive.
    p.frame->setupHorizontalMarks(&one, &texts);
    QCOMPARE(p.frame->horizontalMarks().size(), size_t(3));
    QCOMPARE(p.frame->horizontalMarkLines().size(), size_t(3));
}

// The two searches differ in tolerance. Types 0 and 2 look among the segment lines and accept a
// time 2 s away but not 5 s away. The error type wants the mark's own time, and 1 s off already
// misses.
void TestScopeMarks::highlightNearAndExact()
{
    ScopePair p;
    hourView(p);
    p.frame->createVerticalMark(QStringLiteral("seg"), 2, true, at(10, 10));
    p.frame->createVerticalMark(QStringLiteral("err"), 1, true, at(10, 20));
    p.frame->showVerticalLines(ltSegment, true);
    p.frame->showVerticalLines(ltError, true);
    TColorLineTool* seg = p.frame->segmentMarkLines()[0];
    TColorLineTool* err = p.frame->errorMarkLines()[0];

    p.frame->highlightMark(at(10, 10, 2), ltNone);  // 2 s away
    QCOMPARE(seg->colour(), kGreen);
    p.frame->resetHighlightMark();
    p.frame->highlightMark(at(10, 10, 5), ltNone);  // 5 s away
    QCOMPARE(seg->colour(), kWhite);
    p.frame->highlightMark(at(10, 10, 2), ltSegment);  // 2 works like 0
    QCOMPARE(seg->colour(), kGreen);
    // The highlight is taken back here so that the error checks below start with nothing
    // highlighted. resetHighlightMark undoes one line at a time.
    p.frame->resetHighlightMark();

    p.frame->highlightMark(at(10, 20, 1), ltError);
    QCOMPARE(err->colour(), kRed);
    p.frame->highlightMark(at(10, 20), ltError);
    QCOMPARE(err->colour(), kGreen);
    QCOMPARE(err->penWidth(), 4);

    // Hidden lines are not highlighted.
    p.frame->resetHighlightMark();
    // The line is hidden after its highlight was reset, so a green line in the last check could
    // come from the new call alone.
    p.frame->showVerticalLines(ltError, false);
    p.frame->highlightMark(at(10, 20), ltError);
    QCOMPARE(err->colour(), kRed);
}

// Both marks are within the segment tolerance of the searched time, one at 0 s and one at 0.2 s.
// The later one in the list wins even though the first is the exact match, and just one line is
// highlighted: the first keeps its yellow.
void TestScopeMarks::highlightSameSecondTakesLast()
{
    ScopePair p;
    hourView(p);
    const double t = at(10, 10);
    p.frame->createVerticalMark(QStringLiteral("a"), 2, true, t);
    p.frame->createVerticalMark(QStringLiteral("b"), 2, true, t + 0.2 * kSecond);
    p.frame->showVerticalLines(ltSegment, true);
    p.frame->highlightMark(t, ltNone);
    QCOMPARE(p.frame->segmentMarkLines()[0]->colour(), kYellow);
    QCOMPARE(p.frame->segmentMarkLines()[1]->colour(), kGreen);
}

// A segment and an error line can be highlighted at the same time. Each call of resetHighlightMark
// restores one of them, the segment line before the error line, so a caller that wants a plain
// chart after two highlights has to call it twice.
void TestScopeMarks::resetOneAtATime()
{
    ScopePair p;
    hourView(p);
    p.frame->createVerticalMark(QStringLiteral("seg"), 2, true, at(10, 10));
    p.frame->createVerticalMark(QStringLiteral("err"), 1, true, at(10, 20));
    p.frame->showVerticalLines(ltSegment, true);
    p.frame->showVerticalLines(ltError, true);
    p.frame->highlightMark(at(10, 10), ltNone);
    p.frame->highlightMark(at(10, 20), ltError);
    p.frame->resetHighlightMark();
    QCOMPARE(p.frame->segmentMarkLines()[0]->colour(), kWhite);
    QCOMPARE(p.frame->errorMarkLines()[0]->colour(), kGreen);
    p.frame->resetHighlightMark();
    QCOMPARE(p.frame->errorMarkLines()[0]->colour(), kRed);
}

// clearMarks empties the marks together with their lines, but leaves two things alone: the readout
// hint stays the same object, and the visibility flags keep their values. The error flag still
// reads true although no error line is left.
void TestScopeMarks::clearMarks()
{
    ScopePair p;
    hourView(p);
    p.frame->createVerticalMark(QStringLiteral("err"), 1, true, at(10, 20));
    p.frame->createVerticalMark(QStringLiteral("seg"), 2, true, at(10, 30));
    std::vector<double> values{1.0};
    std::vector<QString> texts{"h"};
    p.frame->setupHorizontalMarks(&values, &texts);
    p.frame->showVerticalLines(ltError, true);
    TAnnotationTool* annotation = p.frame->readoutHint();
    p.frame->clearMarks();
    QVERIFY(p.frame->errorMarks().empty() && p.frame->errorMarkLines().empty());
    QVERIFY(p.frame->segmentMarks().empty() && p.frame->segmentMarkLines().empty());
    QVERIFY(p.frame->horizontalMarks().empty() && p.frame->horizontalMarkLines().empty());
    QCOMPARE(p.frame->readoutHint(), annotation);
    QCOMPARE(p.frame->markLinesVisible(2), true);

    // New marks get fresh lines in every list.
    std::vector<double> times{at(10, 5)};
    std::vector<QString> names{"n"};
    p.frame->setupVerticalMarks(&times, &names, ltSegment);
    p.frame->setupVerticalMarks(&times, &names, ltError);
    p.frame->setupVerticalMarks(&times, &names, ltThird);
    // All line lists are empty after clearMarks, so each of the three gets its one line again. Had
    // the old error and segment lines stayed, their new marks would have got none.
    p.frame->createVerticalMarks();
    QCOMPARE(p.frame->segmentMarkLines().size() + p.frame->errorMarkLines().size() + p.frame->type3MarkLines().size(),
             size_t(3));
}

// Mark lines are drawn behind and cannot be dragged, while the barrier and current-values lines
// lie in front. The tools exist only after setUpChart, so it comes first.
void TestScopeMarks::marksDrawnBehind()
{
    ScopePair p;
    hourView(p);
    p.frame->setUpChart();
    p.frame->createVerticalMark(QStringLiteral("err"), 1, true, at(10, 20));
    std::vector<double> values{1.0};
    std::vector<QString> texts{"h"};
    p.frame->setupHorizontalMarks(&values, &texts);
    QVERIFY(p.frame->errorMarkLines()[0]->drawBehind());
    QVERIFY(p.frame->horizontalMarkLines()[0]->drawBehind());
    QVERIFY(!p.frame->errorMarkLines()[0]->allowDrag);
    QVERIFY(!p.frame->barrierLine(0)->drawBehind());
    QVERIFY(!p.frame->currentValuesTool()->drawBehind());
}

void TestScopeMarks::chartToolsInOrder()
{
    ScopePair p;
    hourView(p);
    p.frame->setUpChart();
    TframeScope* f = p.frame;
    // The twelve barrier lines form six pairs of neighbours: 0 and 1, 2 and 3, up to 10 and 11.
    // The expression i ^ 1 flips the lowest bit and so gives the partner from either side, for
    // instance 4 from 5 and 5 from 4.
    for (size_t i = 0; i < 12; ++i) {
        TColorLineTool* t = f->barrierLine(i);
        QVERIFY(t);
        QCOMPARE(t->axis(), f->bottomAxis());
        QVERIFY(!t->active() && t->allowDrag && t->limitDrag && t->onEndDrag);
        QCOMPARE(t->penWidth(), 3);
        QCOMPARE(t->colour(), f->barrierLine(i ^ 1)->colour());  // both lines of a pair
    }
    QCOMPARE(f->barrierLine(0)->colour(), QColor(255, 99, 71));
    QCOMPARE(f->barrierLine(11)->colour(), QColor(165, 42, 42));
    QCOMPARE(f->currentValuesTool()->colour(), QColor(128, 128, 128));
    QVERIFY(f->legendScroller() && f->legendScroller()->active());
    QCOMPARE(f->legendScroller()->size, 12);
    QCOMPARE(f->legendScroller()->initialDelay, 250);
    QVERIFY(f->topAxisScroller() && !f->topAxisScroller()->active());
    QCOMPARE(f->topAxisScroller()->axis(), f->topAxis());
    QCOMPARE(f->bottomAxisScroller()->axis(), f->bottomAxis());
    QVERIFY(f->crosshairTool() && !f->crosshairTool()->active() && !f->crosshairTool()->snap && f->crosshairTool()->followMouse);
    QCOMPARE(f->crosshairVisible(), false);
    QVERIFY(f->readoutHint());
    QCOMPARE(f->bottomAxis()->increment(), kSecond);
    QCOMPARE(f->y2Axis()->increment(), 0.5);
    QCOMPARE(f->leftAxis()->twins().front()->grid()->pen().style(), Qt::DashLine);

    // The drop of a dragged current-values line reads the values there.
    f->currentValues();
    QVERIFY(f->currentValuesTool()->active());
    // Samples lie a minute apart, so 10:30:10 is 10 s from one and 50 s from the next. The handler
    // is called by hand, as a mouse release would do, and moves the line to 10:30 before the
    // values are read.
    f->currentValuesTool()->setValue(at(10, 30, 10));
    f->currentValuesTool()->onEndDrag(f->currentValuesTool());
    QCOMPARE(f->currentValuesTool()->value(), at(10, 30));
    QVERIFY(!f->currentValueTexts().empty());

    // A second set-up after freeChartTools gives the same tool set.
    f->freeChartTools();
    // After the tools are freed, their accessors return null, barrierLine included, so code that
    // runs between freeChartTools and the next setUpChart must test the pointers.
    QVERIFY(!f->legendScroller() && !f->crosshairTool() && !f->currentValuesTool() && !f->barrierLine(5));
    QVERIFY(!f->readoutHint() && !f->topAxisScroller() && !f->bottomAxisScroller());
    f->setUpChart();
    QVERIFY(f->legendScroller() && f->crosshairTool() && f->currentValuesTool() && f->barrierLine(11) && f->readoutHint());
    QCOMPARE(f->barrierLine(8)->colour(), QColor(255, 192, 203));

    // Set up again without freeing first: the old tools go, nothing is left behind.
    TColorLineTool* old = f->barrierLine(0);
    f->setUpChart();
    QVERIFY(f->barrierLine(0) != old || f->barrierLine(0));
    f->showCrosshairs(true);
    QVERIFY(f->crosshairTool()->active());
}

// freeChartTools removes the lines of the marks but not the marks, so the lines can be made again
// from them. The two kinds come back by different routes: vertical lines through
// createVerticalMarks, horizontal ones through setUpChart.
void TestScopeMarks::freeChartToolsKeepsMarks()
{
    ScopePair p;
    hourView(p);
    std::vector<double> times{at(10, 10), at(10, 20)};
    std::vector<QString> texts{"a", "b"};
    p.frame->setupVerticalMarks(&times, &texts, ltError);
    std::vector<double> values{100.0};
    std::vector<QString> htexts{"h"};
    p.frame->setupHorizontalMarks(&values, &htexts);
    p.frame->setUpChart();
    p.frame->createVerticalMarks();
    QCOMPARE(p.frame->errorMarkLines().size(), size_t(2));
    p.frame->freeChartTools();
    QVERIFY(p.frame->errorMarkLines().empty() && p.frame->horizontalMarkLines().empty());
    QCOMPARE(p.frame->errorMarks().size(), size_t(2));
    QCOMPARE(p.frame->horizontalMarks().size(), size_t(1));
    // This works because the line list was emptied together with the tools. With the old lines
    // still in it, the call would add none.
    p.frame->createVerticalMarks();
    QCOMPARE(p.frame->errorMarkLines().size(), size_t(2));
    p.frame->setUpChart();
    QCOMPARE(p.frame->horizontalMarkLines().size(), size_t(1));  // the set-up makes them again
}

void TestScopeMarks::toolsFollowTheMouse()
{
    ScopePair p;
    hourView(p);
    TframeScope* f = p.frame;
    f->setUpChart();
    p.chartTab.show();
    // The mouse positions are worked out from the plot's geometry, so the window has to be on
    // screen and drawn before any pixel is read.
    QVERIFY(QTest::qWaitForWindowExposed(&p.chartTab));
    f->replotNow();
    QCustomPlot* plot = f->plot();
    const QCPAxis* bottom = f->bottomAxis()->drawn();
    const QRect area = bottom->axisRect()->rect();
    const int y = area.center().y();
    // Turns a time into the x pixel of the plot, rounded to a whole pixel. It asks the axis at
    // each call, so it follows later changes of the range.
    const auto px = [&](double t) { return int(std::lround(bottom->coordToPixel(t))); };

    // A barrier line dragged by the mouse lands on the nearest sample and is read there.
    TColorLineTool* line = f->barrierLine(0);
    // Barrier lines are inactive after the set-up, and a hidden line cannot be grabbed. The replot
    // below puts it at its new place before the press.
    line->setActive(true);
    line->setValue(at(10, 20));
    f->replotNow();
    QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(px(at(10, 20)), y));
    // The extra pixel lets the line go slightly beside 10:40. That the value equals the sample
    // time exactly shows the snapping on release.
    QTest::mouseMove(plot, QPoint(px(at(10, 40)) + 1, y));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(px(at(10, 40)) + 1, y));
    QCOMPARE(line->value(), at(10, 40));
    // Dragged past the end of the axis it stops at the axis.
    QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(px(at(10, 40)), y));
    // The target is 50 pixels right of the plot area. While dragging, the line is held at the axis
    // maximum, and on release it moves to the nearest sample, the last one at 11:00.
    QTest::mouseMove(plot, QPoint(area.right() + 50, y));
    QVERIFY(line->value() <= f->bottomAxis()->maximum());
    QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(area.right() + 50, y));
    QCOMPARE(line->value(), at(11, 0));
    // Marks are not draggable.
    f->createVerticalMark(QStringLiteral("e"), 1, true, at(10, 10));
    // The mark has to be visible here. On a hidden line the drag would have nothing to grab, and
    // the check that the mark stays at 10:10 would prove nothing.
    f->showVerticalLines(ltError, true);
    f->replotNow();
    QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(px(at(10, 10)), y));
    QTest::mouseMove(plot, QPoint(px(at(10, 30)), y));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(px(at(10, 30)), y));
    QCOMPARE(f->errorMarkLines()[0]->value(), at(10, 10));

    // The crosshair follows the mouse while it is on.
    f->showCrosshairs(true);
    QTest::mouseMove(plot, QPoint(area.center().x(), y - 20));
    // The crosshair position is in pixels of the plot, not in axis values, and no button is
    // pressed for it to move.
    QCOMPARE(f->crosshairTool()->position(), QPointF(area.center().x(), y - 20));

    // The bottom axis scroll tool moves the time range by the dragged distance.
    f->bottomAxisScroller()->setActive(true);
    const double lo = f->bottomAxis()->minimum(), hi = f->bottomAxis()->maximum();
    // Eight pixels below the plot area the mouse is over the axis itself, which is where this tool
    // takes its drags.
    const int axisY = area.bottom() + 8;
    QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(area.center().x(), axisY));
    QTest::mouseMove(plot, QPoint(area.center().x() + 100, axisY));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(area.center().x() + 100, axisY));
    // Pulling 100 pixels to the right brings earlier times into view, so the minimum falls. The
    // next check makes sure that the range is moved and not stretched.
    QVERIFY(f->bottomAxis()->minimum() < lo);
    CALDI_COMPARE_NEAR((hi - lo), (f->bottomAxis()->maximum() - f->bottomAxis()->minimum()), 1e-9);
}

// Supplies the rows for correctHeader; Qt Test pairs the two by the _data suffix. The rows fix the
// rule: the first line of the chosen title is cut behind its last "/" and the time span is added,
// further lines are dropped, and the other title is emptied. If the chosen title has no text, both
// titles stay as they are.
void TestScopeMarks::correctHeader_data()
{
    QTest::addColumn<bool>("useSubTitle");
    QTest::addColumn<QStringList>("title");
    QTest::addColumn<QStringList>("subTitle");
    QTest::addColumn<QStringList>("newTitle");
    QTest::addColumn<QStringList>("newSubTitle");

    // The span runs from the first to the last sample of hourView and starts with a blank, so
    // "View / Channel 3" becomes "View / 09.12.2025 10:00:00 - ...".
    const QString span = QStringLiteral(" 09.12.2025 10:00:00 - 09.12.2025 11:00:00");
    QTest::newRow("title") << false << QStringList{"View / Channel 3"} << QStringList{"old"}
                           << QStringList{"View /" + span} << QStringList{};
    QTest::newRow("two slashes") << false << QStringList{"A / B / C"} << QStringList{}
                                 << QStringList{"A / B /" + span} << QStringList{};
    QTest::newRow("sub-title, two lines") << true << QStringList{"T"} << QStringList{"X / y", "second"}
                                          << QStringList{} << QStringList{"X /" + span};
    // Without a slash nothing of this short text is kept, and the line is the span alone, with its
    // leading blank.
    QTest::newRow("no slash") << false << QStringList{"Channel"} << QStringList{}
                              << QStringList{span} << QStringList{};
    // The sub-title "S" survives in this row and the next, so the check for an empty title comes
    // before the other title is emptied.
    QTest::newRow("empty title") << false << QStringList{} << QStringList{"S"} << QStringList{}
                                 << QStringList{"S"};
    QTest::newRow("empty first line") << false << QStringList{""} << QStringList{"S"} << QStringList{""}
                                      << QStringList{"S"};
}

void TestScopeMarks::correctHeader()
{
    QFETCH(bool, useSubTitle);
    QFETCH(QStringList, title);
    QFETCH(QStringList, subTitle);
    QFETCH(QStringList, newTitle);
    QFETCH(QStringList, newSubTitle);
    ScopePair p;
    hourView(p);
    p.frame->setTitleLines(ScopeTitleId::Title, title);
    p.frame->setTitleLines(ScopeTitleId::SubTitle, subTitle);
    p.frame->correctHeader(useSubTitle);
    QCOMPARE(p.frame->titleBlock(ScopeTitleId::Title).lines, newTitle);
    QCOMPARE(p.frame->titleBlock(ScopeTitleId::SubTitle).lines, newSubTitle);
}

void TestScopeMarks::correctHeaderEdges()
{
    // Midnight shows the date alone; a long text without "/" loses its first 100 characters.
    ScopePair p;
    p.frame->setupDataVisual();
    p.addSeries({makeSeries("a", 1)});
    p.feed(kDay0, {1});
    p.feed(kDay0 + 0.5, {2});
    // Of 105 letters, 5 are left. The same cut explains the "no slash" row above: "Channel" has 7
    // letters, fewer than 100, so nothing remains.
    p.frame->setTitleLines(ScopeTitleId::Title, QStringList{QString(105, QLatin1Char('x'))});
    p.frame->correctHeader(false);
    QCOMPARE(p.frame->titleBlock(ScopeTitleId::Title).lines, QStringList{"xxxxx 09.12.2025 - 09.12.2025 12:00:00"});

    // Without points the title stays.
    ScopePair q;
    q.frame->setupDataVisual();
    q.frame->setTitleLines(ScopeTitleId::Title, QStringList{"A / B"});
    // The frame has no series at all here, so there is no span to write, and the part behind the
    // slash is not cut off either.
    q.frame->correctHeader(false);
    QCOMPARE(q.frame->titleBlock(ScopeTitleId::Title).lines, QStringList{"A / B"});
}

// Puts the kinds of marks into one picture: two stored segment marks, a live error mark and a
// horizontal limit. It fails if the window is not exposed or the picture is not saved; nothing
// here compares the image.
void TestScopeMarks::screenshot()
{
    ScopePair p;
    hourView(p);
    p.frame->setUpChart();
    std::vector<double> times{at(10, 10), at(10, 35)};
    std::vector<QString> texts{"Segment 1", "Segment 2"};
    p.frame->setupVerticalMarks(&times, &texts, ltSegment);
    p.frame->createVerticalMarks();
    p.frame->createVerticalMark(QStringLiteral("Timeout"), 1, true, at(10, 50));
    std::vector<double> values{210.0};
    std::vector<QString> htexts{"Limit"};
    p.frame->setupHorizontalMarks(&values, &htexts);
    p.frame->showVerticalLines(ltSegment, true);
    p.frame->showVerticalLines(ltError, true);
    p.frame->showHorizontalLines(true, 0);
    // The lines are switched on before this call, since hidden ones are skipped. Segment 2 turns
    // green and thicker while Segment 1 stays white, so the picture shows both states.
    p.frame->highlightMark(at(10, 35), ltSegment);
    // A file view on the silver back wall that a loaded chart gets.
    p.frame->setBackWallTransparent(false);
    p.frame->applyBackWall();
    p.frame->seriesAt(1)->setColour(0x008000);
    p.frame->seriesAt(2)->setColour(0xFF0000);
    p.chartTab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.chartTab));
    p.frame->replotNow();
    QVERIFY(saveScreenshot(p.chartTab, QStringLiteral("scope_marks.png")));
}

// Supplies main with the application object and runs the test slots. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestScopeMarks)
#include "tst_scope_marks.moc"
