// A live chart that other windows cover draws only what shows: entirely covered it draws nothing until
// it is shown again, covered in part it draws that part. What it shows must be exactly what a full
// replot shows, tick after tick and after a zoom, a pan, a series switched off and a resize.
#include "ScopePlot.h"
#include "ScopeTestSupport.h"
#include "classFrameScope.h"

#include <QImage>
#include <QPainter>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr double kSecond = 1.0 / 86400.0;
constexpr int kSeries = 20;

// A recording chart frame with twenty series and its 30-minute window full, on a page of its own.
struct Chart {
    QWidget optionsTab;
    QWidget* page = new QWidget;  // owned by whoever holds it: a window of the area, or this
    TframeScope* frame = nullptr;
    double time = ScopeFrames::rampStart;
    int row = 0;

    Chart()
    {
        frame = static_cast<TframeScope*>(createFrames(page, &optionsTab));
        frame->setupDataRecord();
        frame->setUpChart();
        std::vector<series> list;
        for (int i = 0; i < kSeries; ++i)
            list.push_back(makeSeries(QStringLiteral("Series %1").arg(i + 1), i + 1, i % 2 ? 1 : 0, true, false,
                                      false, quint32(0x101010 * (i % 8) + 0x0000C0 * (i % 3))));
        frame->setupSeries(&list);
        frame->setTimeWindow(30);
        // One title for every chart (the frame's own names its number).
        frame->setTitleLines(ScopeTitleId::Title, QStringList{QStringLiteral("Thermostat")});
        frame->refreshTitles();
        for (int k = 0; k < 1900; ++k)
            feed();
    }
    ~Chart()
    {
        deleteFrames(frame);
        if (!page->parent())
            delete page;
    }
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;
    ScopePlot* plot() const { return frame->plot(); }

    void feed()
    {
        datarecord r;
        r.time = time;
        for (int i = 0; i < kSeries; ++i)
            r.values.push_back(10.0 * i + 3.0 * std::sin(row * 0.013 + i) + 0.7 * std::sin(row * 0.41 * (i + 1)));
        frame->updateChart(&r);
        time += kSecond;
        ++row;
    }
    // What the chart shows within r, painted from its buffers as they stand.
    QImage shown(const QRect& r) const { return plot()->grab(r).toImage(); }
};

// Until what is posted now has run, and the paints it asks for: a queued replot asked for before it
// has then been made or left, and what it drew is on the screen. Paints are posted at low priority,
// after every other event, so the look is posted at low priority once the replots have run.
void settleEvents(QObject* at)
{
    struct Look : QObject {
        bool done = false;
        bool event(QEvent* event) override
        {
            if (event->type() != QEvent::User)
                return QObject::event(event);
            done = true;
            return true;
        }
    } look;
    QMetaObject::invokeMethod(at, [&look] {
        QCoreApplication::postEvent(&look, new QEvent(QEvent::User), Qt::LowEventPriority);
    }, Qt::QueuedConnection);
    QVERIFY(QTest::qWaitFor([&look] { return look.done; }, 60000));
}

// A chart in one window of an MDI area and a second, empty window that can cover it.
struct CoveredChart {
    QMdiArea area;
    Chart chart;
    QMdiSubWindow* chartWindow = nullptr;
    QMdiSubWindow* coverWindow = nullptr;

    CoveredChart()
    {
        area.resize(1100, 760);
        chartWindow = area.addSubWindow(chart.page);
        coverWindow = area.addSubWindow(new QWidget);
        chartWindow->setGeometry(0, 0, 860, 560);
        coverWindow->setGeometry(0, 0, 300, 200);
        area.show();
    }
    ~CoveredChart()
    {
        // The frame goes before the window that holds its page.
        deleteFrames(chart.frame);
        chart.frame = nullptr;
    }
    ScopePlot* plot() const { return chart.plot(); }
    TframeScope* frame() const { return chart.frame; }
    void settle() { settleEvents(&area); }
};

// The parts of a widget painted since the last look.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* w) { w->installEventFilter(this); }
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

} // namespace

class TestScopeDrawParts : public QObject {
    Q_OBJECT

private slots:
    void partReplotShowsWhatAFullReplotShows_data();
    void partReplotShowsWhatAFullReplotShows();
    void coveredChartWaitsForThePaintThatShowsIt();
    void uncoveredChartDrawsEverything();
    void chartsOfOneTickShowInOnePaint_data();
    void chartsOfOneTickShowInOnePaint();
    void overlayToolComesAndGoes();
};

void TestScopeDrawParts::partReplotShowsWhatAFullReplotShows_data()
{
    QTest::addColumn<QRect>("cover");
    QTest::addColumn<int>("penWidth");
    QTest::addColumn<int>("moving");  // ticks (of 60) at least whose part changed
    // Whether some ticks change nothing in the part (no lines move there): those paint nothing.
    QTest::addColumn<bool>("quiet");
    // Cascaded: a strip at the top and one at the left show; a corner; a band across the middle.
    QTest::newRow("cascaded") << QRect(120, 90, 900, 700) << 1 << 30 << false;
    QTest::newRow("corner") << QRect(420, 260, 600, 400) << 1 << 30 << false;
    QTest::newRow("band") << QRect(0, 150, 1000, 200) << 1 << 30 << false;
    QTest::newRow("cascaded, wide lines") << QRect(120, 90, 900, 700) << 3 << 30 << false;
    // Many windows cascaded: only a strip at the left of the chart shows (no legend, no series).
    QTest::newRow("left strip") << QRect(30, 60, 1000, 700) << 1 << 10 << true;
    // The legend, the right axis and the right of the plot covered.
    QTest::newRow("right covered") << QRect(500, 0, 600, 760) << 1 << 30 << false;
    // The left axis and the titles covered, the legend shows.
    QTest::newRow("left covered") << QRect(0, 0, 300, 760) << 1 << 30 << false;
}

void TestScopeDrawParts::partReplotShowsWhatAFullReplotShows()
{
    QFETCH(QRect, cover);
    QFETCH(int, penWidth);
    QFETCH(int, moving);
    QFETCH(bool, quiet);
    CoveredChart c;
    // The same chart alone in a window of the same size: every replot of it is a full one.
    Chart reference;
    reference.page->resize(c.chart.page->size());
    reference.page->show();
    for (Chart* chart : {&c.chart, &reference})
        for (int i = 0; i < chart->frame->seriesCount(); ++i)
            chart->frame->seriesAt(i)->setPenWidth(penWidth);
    c.coverWindow->setGeometry(cover);
    QVERIFY(QTest::qWaitForWindowExposed(&c.area));
    QVERIFY(QTest::qWaitForWindowExposed(reference.page));
    c.settle();

    // Each step changes both charts alike, then each replots: the covered one what shows of it.
    const auto both = [&](const std::function<void(Chart&)>& step) {
        step(c.chart);
        step(reference);
    };
    const std::vector<std::function<void()>> steps{
        [&] { both([](Chart& k) { k.frame->zoomTo(QRectF(k.frame->plotRect().center() - QPointF(120, 60), QSizeF(240, 120))); }); },
        [&] { both([](Chart& k) { k.frame->panBy(QPointF(-37, 11)); }); },
        [&] { both([](Chart& k) { k.frame->undoZoom(); }); },
        [&] {
            both([](Chart& k) {
                k.frame->seriesAt(3)->setActive(false);
                k.frame->requestReplot();
            });
        },
        [&] {
            // Both before either replots (a replot sets the label density for the next one).
            c.chartWindow->resize(c.chartWindow->size() - QSize(53, 31));
            reference.page->resize(c.chart.page->size());
        },
        [&] {
            both([](Chart& k) {
                k.frame->seriesAt(3)->setActive(true);
                k.frame->requestReplot();
            });
        },
    };
    QSignalSpy replots(c.plot(), &QCustomPlot::afterReplot);
    PaintRecorder paints(c.plot());
    int changedTicks = 0;
    int quietTicks = 0;
    QImage previous;
    for (int tick = 0; tick < 60; ++tick) {
        if (tick % 8 == 7)
            steps[size_t(tick / 8) % steps.size()]();
        both([](Chart& k) { k.feed(); });
        replots.clear();
        paints.painted = QRegion();
        paints.paints = 0;
        c.settle();
        // What the tick painted (the looks below paint the chart again).
        const QRegion painted = paints.painted;
        const int paintCount = paints.paints;
        QCOMPARE(replots.count(), 1);
        QCOMPARE(reference.plot()->size(), c.plot()->size());
        const QRegion drawn = c.plot()->drawnRegion();
        QVERIFY2(!drawn.isEmpty() && !(QRegion(c.plot()->rect()) - drawn).isEmpty(),
                 "a chart covered in part draws a part");
        QCOMPARE(reference.plot()->drawnRegion(), QRegion(reference.plot()->rect()));
        // What shows of the part drawn, next to what the full replot shows there.
        QImage partShown(c.plot()->size(), QImage::Format_ARGB32_Premultiplied);
        partShown.fill(Qt::transparent);
        QPainter painter(&partShown);
        for (const QRect& r : drawn) {
            const QImage image = c.chart.shown(r);
            const QImage full = reference.shown(r);
            QVERIFY2(image == full, qPrintable(QStringLiteral("tick %1: the part %2,%3 %4x%5 differs from a full replot")
                                                   .arg(tick).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
            painter.drawImage(r.topLeft(), image);
        }
        painter.end();
        if (!previous.isNull() && previous != partShown) {
            ++changedTicks;
            // What changed reaches the screen.
            QVERIFY2((drawn - painted).isEmpty(), qPrintable(QStringLiteral("tick %1: the part changed and was not painted").arg(tick)));
        }
        if (paintCount == 0)
            ++quietTicks;
        previous = partShown;
    }
    // The comparison saw a moving chart, not the same picture again and again (a strip at the left
    // changes with the axis only).
    QVERIFY2(changedTicks > moving, qPrintable(QString::number(changedTicks)));
    // A part that shows what it showed is not painted again; one with moving lines every tick.
    if (quiet)
        QVERIFY2(quietTicks > 0 && quietTicks <= 60 - changedTicks, qPrintable(QString::number(quietTicks)));
    else
        QCOMPARE(quietTicks, 0);
}

void TestScopeDrawParts::coveredChartWaitsForThePaintThatShowsIt()
{
    CoveredChart c;
    QVERIFY(QTest::qWaitForWindowExposed(&c.area));
    c.coverWindow->showMaximized();
    c.settle();
    QSignalSpy replots(c.plot(), &QCustomPlot::afterReplot);
    for (int k = 0; k < 5; ++k) {
        c.chart.feed();
        c.settle();
    }
    QCOMPARE(replots.count(), 0);
    QVERIFY(c.plot()->replotWaiting());

    // Shown again: the paint that shows it draws it first, all of it, as a full replot does.
    c.coverWindow->showNormal();
    c.coverWindow->setGeometry(0, 0, 200, 100);
    c.chartWindow->raise();
    QVERIFY(QTest::qWaitFor([&c] { return !c.plot()->replotWaiting(); }, 60000));
    QCOMPARE(replots.count(), 1);
    const QRect all = c.plot()->rect();
    QCOMPARE(c.plot()->drawnRegion(), QRegion(all));
    const QImage shown = c.chart.shown(all);
    c.frame()->replotNow();
    QCOMPARE(shown, c.chart.shown(all));
}

void TestScopeDrawParts::uncoveredChartDrawsEverything()
{
    CoveredChart c;
    c.coverWindow->setGeometry(870, 0, 200, 100);
    QVERIFY(QTest::qWaitForWindowExposed(&c.area));
    c.settle();
    c.chart.feed();
    c.settle();
    QCOMPARE(c.plot()->drawnRegion(), QRegion(c.plot()->rect()));
    QVERIFY(!c.plot()->replotWaiting());
}

void TestScopeDrawParts::chartsOfOneTickShowInOnePaint_data()
{
    QTest::addColumn<QPoint>("step");  // from one window to the next
    QTest::addColumn<QSize>("size");   // of each window
    QTest::newRow("side by side") << QPoint(400, 0) << QSize(400, 480);
    // Each window covers the lower part of the one before, as windows arranged one under the other
    // that do not fit do: all but the last chart are covered in part.
    QTest::newRow("overlapping") << QPoint(0, 120) << QSize(1200, 260);
}

// Live windows replot at one tick: the main window paints them in one pass and sends them to the
// screen once, not once per chart, whether each shows whole or in part.
void TestScopeDrawParts::chartsOfOneTickShowInOnePaint()
{
    QFETCH(QPoint, step);
    QFETCH(QSize, size);
    QMdiArea area;
    area.resize(1200, 500);
    std::vector<std::unique_ptr<Chart>> charts;
    for (int i = 0; i < 3; ++i) {
        charts.push_back(std::make_unique<Chart>());
        area.addSubWindow(charts.back()->page)->setGeometry(QRect(step * i, size));
    }
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    settleEvents(&area);
    QVERIFY(QTest::qWaitFor([&] { return std::none_of(charts.begin(), charts.end(), [](const auto& c) {
        return c->plot()->replotWaiting(); }); }, 60000));

    std::vector<std::unique_ptr<PaintRecorder>> paints;
    for (const auto& c : charts)
        paints.push_back(std::make_unique<PaintRecorder>(c->plot()));
    struct UpdateRequests : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::UpdateRequest;
            return false;
        }
    } requests;
    area.installEventFilter(&requests);
    for (const auto& c : charts)
        c->feed();
    QVERIFY(QTest::qWaitFor([&] { return std::all_of(paints.begin(), paints.end(), [](const auto& p) {
        return p->paints > 0; }); }, 60000));
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const QRegion drawn = charts[i]->plot()->drawnRegion();
        // What shows of it: all of the last one; of the others all side by side, a part overlapped.
        const bool inPart = step.x() == 0 && i + 1 < charts.size();
        QVERIFY(!drawn.isEmpty());
        QCOMPARE(drawn == QRegion(charts[i]->plot()->rect()), !inPart);
        QCOMPARE(paints[i]->painted, drawn);
        QCOMPARE(paints[i]->paints, 1);
    }
    QCOMPARE(requests.count, 1);
    area.removeEventFilter(&requests);
}

// The overlay holds nothing most of the time; a tool that shows on it and goes again leaves the chart
// exactly as it was, whether the overlay alone or the whole chart is replotted.
void TestScopeDrawParts::overlayToolComesAndGoes()
{
    Chart chart;
    chart.page->resize(860, 560);
    chart.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(chart.page));
    chart.frame->replotNow();
    const QRect all = chart.plot()->rect();
    const QImage plain = chart.shown(all);

    auto* line = new QCPItemStraightLine(chart.plot());
    line->setLayer(QStringLiteral("overlay"));
    line->setPen(QPen(Qt::black));
    line->point1->setType(QCPItemPosition::ptAbsolute);
    line->point2->setType(QCPItemPosition::ptAbsolute);
    line->point1->setCoords(all.center().x(), 0);
    line->point2->setCoords(all.center().x(), all.height());
    QCPLayer* overlay = chart.plot()->layer(QStringLiteral("overlay"));
    QVERIFY(overlay);

    const auto replotOverlay = [&] { overlay->replot(); };
    const auto replotAll = [&] { chart.frame->replotNow(); };
    for (const auto& replot : {std::function<void()>(replotOverlay), std::function<void()>(replotAll)}) {
        line->setVisible(true);
        replot();
        const QImage withLine = chart.shown(all);
        QVERIFY(withLine != plain);
        // The line's column differs, nothing else does.
        for (int y = 0; y < all.height(); y += 7)
            QCOMPARE(withLine.pixel(10, y), plain.pixel(10, y));
        line->setVisible(false);
        replot();
        QCOMPARE(chart.shown(all), plain);
    }
    // Shown by one kind of replot, gone by the other.
    line->setVisible(true);
    replotAll();
    line->setVisible(false);
    replotOverlay();
    QCOMPARE(chart.shown(all), plain);
    chart.plot()->removeItem(line);
}

QTEST_MAIN(TestScopeDrawParts)
#include "tst_scope_drawparts.moc"
