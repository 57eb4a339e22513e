// Rows that share one row of values (a recording's hole: gap rows a second apart) given to a live
// chart at once leave it exactly as the same rows through updateChart one by one: points, summaries,
// runs, the current values and the axes. Long runs let the series' summaries grow in mapped pages.
#include "ScopeTestSupport.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Builds two frames with the same series and the same 120 opening rows, then gives one a run of
// rows singly and the other the whole run in one updateChartRows call. The frames are compared
// after the run and again after one more ordinary row, which would bring out a difference in state
// the run left behind. Comparing them alone would miss a mistake common to both ways, so the first
// series is also checked against the values fed, with extremes found by a plain scan.
constexpr double kSecond = 1.0 / 86400.0;
constexpr double gap = std::numeric_limits<double>::quiet_NaN();

// A failing QCOMPARE returns from this helper only, so callers have to ask
// QTest::currentTestFailed() before they go on.
void compareSeries(const SeriesData& a, const SeriesData& b)
{
    // Equal sizes come first because the memcmp calls below read as many values from b as a holds.
    QCOMPARE(b.size(), a.size());
    std::vector<double> ax, ay, bx, by;
    a.copyTo(ax, ay);
    b.copyTo(bx, by);
    // Compared bit for bit, since a NaN gap never equals itself under ==. The empty check keeps a
    // possibly null data() away from memcmp.
    QVERIFY(ax.empty() || std::memcmp(ax.data(), bx.data(), ax.size() * sizeof(double)) == 0);
    QVERIFY(ay.empty() || std::memcmp(ay.data(), by.data(), ay.size() * sizeof(double)) == 0);
    QCOMPARE(b.minX(), a.minX());
    QCOMPARE(b.maxX(), a.maxX());
    QCOMPARE(b.hasValues(), a.hasValues());
    QCOMPARE(b.runCount(), a.runCount());
    // The condition takes in a last block that is only partly filled.
    for (std::size_t k = 0; k * SeriesData::kBlockSize < a.size(); ++k) {
        QCOMPARE(b.blockHasNaN(k), a.blockHasNaN(k));
        // Extremes are compared only where lo <= hi, which a block without a single number need
        // not meet.
        if (a.block(k).lo <= a.block(k).hi) {
            QCOMPARE(b.block(k).lo, a.block(k).lo);
            QCOMPARE(b.block(k).hi, a.block(k).hi);
        }
    }
    double alo = 0, ahi = 0, blo = 0, bhi = 0;
    // Start points at the front, near it and a third of the way in, so ranges needn't begin on a
    // block edge; 120 points give 0, 17 and 40.
    for (std::size_t from : {std::size_t(0), std::size_t(17), a.size() / 3}) {
        const bool af = a.valueExtremes(from, a.size(), alo, ahi);
        QCOMPARE(b.valueExtremes(from, b.size(), blo, bhi), af);
        if (af) {
            QCOMPARE(blo, alo);
            QCOMPARE(bhi, ahi);
        }
    }
}

// The points hold the values fed, and range extremes over them are those of the values.
void checkAgainstFed(const SeriesData& d, const std::vector<double>& fed)
{
    std::vector<double> xs, ys;
    d.copyTo(xs, ys);
    QCOMPARE(ys.size(), fed.size());
    QVERIFY(ys.empty() || std::memcmp(ys.data(), fed.data(), ys.size() * sizeof(double)) == 0);
    // A fixed seed repeats the same ranges on every run, so a failure can be reproduced.
    std::mt19937 rng(11);
    // Both bounds can be drawn, so b may be fed.size(), the open end of a range. When a == b the
    // range is empty and valueExtremes must return false.
    std::uniform_int_distribution<std::size_t> at(0, fed.size());
    for (int k = 0; k < 200; ++k) {
        std::size_t a = at(rng), b = at(rng);
        if (a > b)
            std::swap(a, b);
        double lo = 0, hi = 0, blo = 0, bhi = 0;
        bool found = false;
        for (std::size_t i = a; i < b; ++i) {
            if (std::isnan(fed[i]))
                continue;
            // The first number found replaces the starting 0, which would otherwise pass for an
            // extreme; a range of gaps alone leaves found false.
            blo = found ? std::min(blo, fed[i]) : fed[i];
            bhi = found ? std::max(bhi, fed[i]) : fed[i];
            found = true;
        }
        QCOMPARE(d.valueExtremes(a, b, lo, hi), found);
        if (found) {
            QCOMPARE(lo, blo);
            QCOMPARE(hi, bhi);
        }
    }
}

void compareAxis(const ScopeAxis* a, const ScopeAxis* b)
{
    QCOMPARE(b->minimum(), a->minimum());
    QCOMPARE(b->maximum(), a->maximum());
}

} // namespace

class TestScopeRows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("CALDIMOREX_NO_DIALOGS", "1"); }

    void runEqualsRowByRow_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("gaps");        // the run's values: gaps, else numbers
        QTest::addColumn<bool>("timeWindow");  // the moving time window on
        QTest::addColumn<bool>("shortRow");    // the run's row holds a value too few: refused
        QTest::newRow("gaps, 40 minutes, time window") << 2400 << true << true << false;
        QTest::newRow("gaps, 40 minutes, all shown") << 2400 << true << false << false;
        QTest::newRow("numbers, 10 minutes") << 600 << false << true << false;
        // Two values for three series: the whole run must be refused, leaving the 120 opening
        // points.
        QTest::newRow("a row short of a value") << 50 << true << true << true;
        // 216000 seconds are 2.5 days, the longest run here.
        QTest::newRow("gaps, two and a half days") << 216000 << true << true << false;
    }
    void runEqualsRowByRow()
    {
        QFETCH(int, rows);
        QFETCH(bool, gaps);
        QFETCH(bool, timeWindow);
        QFETCH(bool, shortRow);
        ScopeFrames byRow(true);
        ScopeFrames atOnce(true);
        for (ScopeFrames* f : {&byRow, &atOnce}) {
            f->addSeries({makeSeries(QStringLiteral("T"), 1, 0), makeSeries(QStringLiteral("SP"), 2, 0),
                          makeSeries(QStringLiteral("P"), 3, 1)});
            f->frame->setOptionChecked(OptionBox::TimeWindow, timeWindow);
            // Rows read before the run.
            for (int i = 0; i < 120; ++i)
                f->feed(ScopeFrames::rampStart + i * kSecond, {20.0 + i * 0.1, 31.5, 40.0 - i * 0.2});
        }
        // This single row of values serves every time in the run.
        std::vector<double> values = gaps ? std::vector<double>{gap, gap, gap} : std::vector<double>{25.0, 31.5, 12.0};
        if (shortRow)
            values.pop_back();
        // Both frames get their times from this one list, so the bitwise comparison can't fail on
        // rounding. The run starts at second 120, right after the opening rows end at 119.
        std::vector<double> times;
        for (int i = 0; i < rows; ++i)
            times.push_back(ScopeFrames::rampStart + (120 + i) * kSecond);
        for (double t : times)
            byRow.feed(t, values);
        atOnce.frame->updateChartRows(times.data(), times.size(), values);
        // Pins the count itself, as two frames wrong in the same way would still compare equal:
        // 2400 rows give 2520 points, a refused run 120.
        QCOMPARE(byRow.frame->seriesAt(0)->points().size(), std::size_t(120 + (shortRow ? 0 : rows)));
        compareFrames(byRow, atOnce);
        if (QTest::currentTestFailed())
            return;
        // The first series holds what it was fed, in both.
        std::vector<double> fed;
        // The same expression as in the opening rows, because checkAgainstFed compares exact bits.
        for (int i = 0; i < 120; ++i)
            fed.push_back(20.0 + i * 0.1);
        if (!shortRow)
            fed.insert(fed.end(), std::size_t(rows), values[0]);
        // Checking one frame is enough, as compareFrames has just found the other's points
        // identical.
        checkAgainstFed(atOnce.frame->seriesAt(0)->points(), fed);
        // And a row read after it.
        for (ScopeFrames* f : {&byRow, &atOnce})
            f->feed(ScopeFrames::rampStart + (120 + rows) * kSecond, {22.0, 42.5, 30.0});
        // The added row comes one second after the run, or after a hole when the run was refused;
        // points, summaries and axes must agree again.
        compareFrames(byRow, atOnce);
    }

private:
    // Stops at the first series that differs, so one fault isn't reported again for the rest. The
    // caller has to check for failure itself.
    static void compareFrames(ScopeFrames& byRow, ScopeFrames& atOnce)
    {
        QCOMPARE(atOnce.frame->seriesCount(), byRow.frame->seriesCount());
        for (int s = 0; s < byRow.frame->seriesCount(); ++s) {
            compareSeries(byRow.frame->seriesAt(s)->points(), atOnce.frame->seriesAt(s)->points());
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(atOnce.frame->currentValueTexts(), byRow.frame->currentValueTexts());
        compareAxis(byRow.frame->bottomAxis(), atOnce.frame->bottomAxis());
        compareAxis(byRow.frame->leftAxis(), atOnce.frame->leftAxis());
        compareAxis(byRow.frame->y2Axis(), atOnce.frame->y2Axis());
    }
};

QTEST_MAIN(TestScopeRows)
#include "tst_scope_rows.moc"
