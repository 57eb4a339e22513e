// A record file's rows filled on another thread and handed to the chart in one step give the chart
// exactly what the same rows through updateChart give: points, summaries, runs, refused rows.
#include "ScopeTestSupport.h"

#include "ChartFill.h"

#include <QBuffer>
#include <QtTest>

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

namespace {

constexpr double kSecond = 1.0 / 86400.0;

struct Page : ScopeFrames {
    Page() : ScopeFrames(ChartOnly{}) { frame->setupDataVisual(); }
};

// What a read brings, in its order: rows and the chart's series set-ups between them.
struct Step {
    int addSeries = 0;  // a set-up of that many series, else a row
    datarecord row;
};

// Rows of width values (after a set-up of that many series when setUp), seriesLater more from the
// middle on; times from start.
std::vector<Step> readSteps(int width, bool setUp, int rows, int seriesLater, double start)
{
    std::vector<Step> steps;
    if (setUp)
        steps.push_back({width, {}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < rows; ++i) {
        if (seriesLater > 0 && i == rows / 2) {
            steps.push_back({seriesLater, {}});
            width += seriesLater;
        }
        Step s;
        // A clock set back once, a run of equal times, a few values that are no number.
        s.row.time = start + (i < rows / 3 ? i : i - 500) * kSecond;
        for (int k = 0; k < width; ++k)
            s.row.values.push_back(i % 1000 == 7 ? nan : std::sin(i * 0.01 + k) * 100.0 + k);
        if (i % 4099 == 5)
            s.row.values.pop_back();  // short: refused whole
        if (i % 3001 == 9)
            s.row.values.push_back(1e9);  // a surplus value is ignored
        steps.push_back(std::move(s));
    }
    return steps;
}

std::vector<series> seriesList(int n, int firstTag)
{
    std::vector<series> list;
    for (int k = 0; k < n; ++k)
        list.push_back(makeSeries(QStringLiteral("S%1").arg(firstTag + k), firstTag + k));
    return list;
}

void compareSeries(const SeriesData& a, const SeriesData& b)
{
    QCOMPARE(b.size(), a.size());
    std::vector<double> ax, ay, bx, by;
    a.copyTo(ax, ay);
    b.copyTo(bx, by);
    QVERIFY(ax.empty() || std::memcmp(ax.data(), bx.data(), ax.size() * sizeof(double)) == 0);
    QVERIFY(ay.empty() || std::memcmp(ay.data(), by.data(), ay.size() * sizeof(double)) == 0);
    QCOMPARE(b.minX(), a.minX());
    QCOMPARE(b.maxX(), a.maxX());
    QCOMPARE(b.hasValues(), a.hasValues());
    if (a.hasValues()) {
        QCOMPARE(b.minY(), a.minY());
        QCOMPARE(b.maxY(), a.maxY());
    }
    QCOMPARE(b.runCount(), a.runCount());
    for (std::size_t r = 0; r < a.runCount(); ++r)
        QCOMPARE(b.runBegin(r), a.runBegin(r));
    for (std::size_t k = 0; k * SeriesData::kBlockSize < a.size(); ++k) {
        QCOMPARE(b.blockHasNaN(k), a.blockHasNaN(k));
        if (!(a.block(k).lo <= a.block(k).hi))
            continue;
        QCOMPARE(b.block(k).lo, a.block(k).lo);
        QCOMPARE(b.block(k).hi, a.block(k).hi);
    }
    double alo = 0, ahi = 0, blo = 0, bhi = 0;
    for (std::size_t from : {std::size_t(0), std::size_t(17), a.size() / 3})
        for (std::size_t to : {a.size(), a.size() / 2 + 5}) {
            const bool af = a.valueExtremes(from, to, alo, ahi);
            QCOMPARE(b.valueExtremes(from, to, blo, bhi), af);
            if (af) {
                QCOMPARE(blo, alo);
                QCOMPARE(bhi, ahi);
            }
        }
}

} // namespace

class TestScopeFill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("CALDIMOREX_NO_DIALOGS", "1"); }

    void fillEqualsRowByRow_data()
    {
        QTest::addColumn<int>("baseRows");      // rows the chart holds before the read
        QTest::addColumn<bool>("baseAdopted");  // ... loaded from a chart stream
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("seriesLater");   // series set up in the middle of the read
        QTest::addColumn<bool>("changedMeanwhile");
        QTest::newRow("open: more than two chunks") << 0 << false << 9000 << 0 << false;
        QTest::newRow("open: no rows") << 0 << false << 0 << 0 << false;
        QTest::newRow("open: series set up meanwhile") << 0 << false << 6000 << 2 << false;
        QTest::newRow("append behind a part chunk") << 5000 << false << 7000 << 0 << false;
        QTest::newRow("append behind whole chunks") << 8192 << false << 100 << 0 << false;
        QTest::newRow("append behind loaded points") << 9000 << true << 5000 << 0 << false;
        QTest::newRow("append, the chart changed meanwhile") << 5000 << false << 3000 << 0 << true;
        QTest::newRow("append, loaded points changed meanwhile") << 9000 << true << 3000 << 0 << true;
    }
    void fillEqualsRowByRow()
    {
        QFETCH(int, baseRows);
        QFETCH(bool, baseAdopted);
        QFETCH(int, rows);
        QFETCH(int, seriesLater);
        QFETCH(bool, changedMeanwhile);
        const int seriesFirst = 3;
        Page byRow, filled;
        // The base: set up and fed the same way on both.
        std::vector<series> first = seriesList(seriesFirst, 1);
        const std::vector<Step> base = readSteps(seriesFirst, false, baseRows, 0, 46000.0);
        const bool append = baseRows > 0;
        for (Page* p : {&byRow, &filled}) {
            if (!append)
                continue;
            p->frame->setupSeries(&first);
            for (const Step& s : base) {
                datarecord r = s.row;
                p->frame->updateChart(&r);
            }
        }
        if (baseAdopted) {
            QBuffer stream;
            stream.open(QIODevice::ReadWrite);
            byRow.frame->saveChartToStream(&stream);
            for (Page* p : {&byRow, &filled}) {
                auto copy = std::make_shared<QBuffer>();
                copy->setData(stream.data());
                copy->open(QIODevice::ReadWrite);
                QVERIFY(p->frame->loadChartFromStream(copy, false));
            }
        }
        const int heldBefore = append ? filled.frame->seriesAt(0)->count() : 0;
        const std::vector<Step> read = readSteps(seriesFirst, !append, rows, seriesLater, 46001.0);
        auto change = [](Page& p) { p.frame->seriesAt(0)->points().setY(1, 4242.0); };

        // Row by row, as the chart took them before.
        int tag = 100;
        for (const Step& s : read) {
            if (s.addSeries) {
                std::vector<series> list = seriesList(s.addSeries, tag);
                byRow.frame->setupSeries(&list);
            } else {
                datarecord r = s.row;
                byRow.frame->updateChart(&r);
            }
            if (changedMeanwhile && &s == &read[read.size() / 2])
                change(byRow);
        }

        // Filled on a thread of its own, the set-ups done here meanwhile, handed over at the end.
        std::shared_ptr<platform::ChartFill> fill = chartFill(filled.frame);
        QVERIFY(fill);
        std::optional<double> markTime;
        std::thread worker([&] {
            for (const Step& s : read) {
                if (s.addSeries)
                    fill->seriesAdded(std::size_t(s.addSeries));
                else
                    fill->row(s.row);
            }
            markTime = fill->markTime();
        });
        worker.join();
        tag = 100;
        for (const Step& s : read) {
            if (s.addSeries) {
                std::vector<series> list = seriesList(s.addSeries, tag);
                filled.frame->setupSeries(&list);
            }
        }
        if (changedMeanwhile)
            change(filled);
        // Until the hand-over the chart holds what it held.
        if (filled.frame->seriesCount() > 0)
            QCOMPARE(filled.frame->seriesAt(0)->count(), heldBefore);
        fill->handOver();

        QCOMPARE(filled.frame->seriesCount(), byRow.frame->seriesCount());
        QCOMPARE(filled.frame->getValueCount(), byRow.frame->getValueCount());
        for (int i = 0; i < byRow.frame->seriesCount(); ++i) {
            compareSeries(byRow.frame->seriesAt(i)->points(), filled.frame->seriesAt(i)->points());
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("series %1").arg(i)));
        }
        // The series that took every row of the read keep one column of times between them: each
        // whole chunk the read began is the same times for all of them.
        if (!changedMeanwhile && filled.frame->seriesCount() >= seriesFirst) {
            const std::size_t from = (std::size_t(heldBefore) + SeriesData::kChunkSize - 1) / SeriesData::kChunkSize;
            const auto chunks0 = filled.frame->seriesAt(0)->points().freeze();
            for (int i = 1; i < seriesFirst; ++i) {
                const auto chunks = filled.frame->seriesAt(i)->points().freeze();
                for (std::size_t k = from; k + 1 < chunks.size(); ++k)
                    QCOMPARE(chunks[k].x, chunks0[k].x);
            }
        }
        // A mark without a time takes the third series' newest time, as the chart would give it.
        if (rows > 0)
            QCOMPARE(markTime.value_or(-1.0), byRow.frame->seriesAt(2)->points().lastX());
        else
            QVERIFY(!markTime);
    }

    // What a read changes on the chart while its fill runs (a title, a mark) waits for the fill: the
    // chart is drawn once, after the hand-over, not with its old points meanwhile; a fill dropped
    // without its hand-over lets the chart draw too.
    void chartDrawnOnceAfterTheFill_data()
    {
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("handed over") << true;
        QTest::newRow("dropped") << false;
    }
    void chartDrawnOnceAfterTheFill()
    {
        QFETCH(bool, handedOver);
        Page page;
        std::vector<series> list = seriesList(3, 1);
        page.frame->setupSeries(&list);
        for (const Step& s : readSteps(3, false, 500, 0, 46000.0)) {
            datarecord r = s.row;
            page.frame->updateChart(&r);
        }
        page.frame->replotNow();
        QCoreApplication::processEvents();
        const int before = page.frame->seriesAt(0)->count();
        int replots = 0;
        connect(page.frame->plot(), &QCustomPlot::afterReplot, this, [&] { ++replots; });

        std::shared_ptr<platform::ChartFill> fill = chartFill(page.frame);
        QVERIFY(fill);
        std::thread worker([&] {
            for (const Step& s : readSteps(3, false, 700, 0, 46001.0))
                fill->row(s.row);
        });
        worker.join();
        page.frame->addChartTitle(QStringLiteral("Serial 1"), false);
        page.frame->createVerticalMark(QStringLiteral("Segment 2"), ltSegment, true, 46001.0 + 10 * kSecond);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(replots, 0);
        if (handedOver)
            fill->handOver();
        fill.reset();
        QTRY_COMPARE(replots, 1);
        QCoreApplication::processEvents();
        QCOMPARE(replots, 1);
        QCOMPARE(page.frame->seriesAt(0)->count() > before, handedOver);
    }

    // Live and slide charts take their rows through updateChart: no fill for them, nor for no frame.
    void noFillForLiveOrSlideCharts()
    {
        QVERIFY(!chartFill(nullptr));
        Page live;
        live.frame->setupDataRecord();
        QVERIFY(!chartFill(live.frame));
        Page slides;
        slides.frame->setSlideModeFlag(true);
        QVERIFY(!chartFill(slides.frame));
        Page view;
        QVERIFY(chartFill(view.frame));
    }
};

QTEST_MAIN(TestScopeFill)
#include "tst_scope_fill.moc"
