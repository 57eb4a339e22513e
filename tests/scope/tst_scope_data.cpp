// The chart's point store, its text table and its number helpers: no window needed.
#include "Classlanguage.h"
#include "Helperfunctions.h"
#include "SeriesData.h"

#include <QtTest>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// Checks the chart's data classes and number helpers against figures worked out by hand or by a
// plainer route: a loop over the points, or a twin series filled one append at a time. The later
// tests turn to memory: who holds which array, which copies outlive a series or its time column,
// and when memory goes back. Some of them read a slab count shared by all series and expect it to
// start at zero, so no test may leave a series, column or frozen chunk alive. Random input comes
// from generators with fixed seeds, so a run can be repeated.
class TestScopeData : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls a slot ending in _data first and then runs the slot it is named after once for
    // each row added. The slots run in the order declared here.
    void textTable_data();
    void textTable();
    void textTableEdges();
    void nearlyEqual_data();
    void nearlyEqual();
    void rounding_data();
    void rounding();
    void extremesMerge_data();
    void extremesMerge();
    void extremesMatchBruteForce();
    void arrivalOrderKept();
    void nanValuesAndTimes();
    void keepRangeAndTransform();
    void bytesPerPoint();
    void adoptAndBulkAppendMatchAppending_data();
    void adoptAndBulkAppendMatchAppending();
    void adoptedPointsCopiedOnChange();
    void seriesKeepTheirPointsBesideOthers();
    void frozenPointsStayAsTaken_data();
    void frozenPointsStayAsTaken();
    void sharedTimesMatchOwnCopies_data();
    void sharedTimesMatchOwnCopies();
    void sharedTimesFrozenOutliveColumn();
    void clearedSeriesGiveBackTheirMemory_data();
    void clearedSeriesGiveBackTheirMemory();
    void slabsHoldWholeChunks_data();
    void slabsHoldWholeChunks();
    void clearedSummariesGoBackToTheSystem();
};

void TestScopeData::textTable_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("german");
    QTest::addColumn<QString>("english");
    QTest::newRow("0") << 0 << "Grafik" << "Graph";
    QTest::newRow("4") << 4 << "Wertereihen" << "Value series";
    // The trailing space here and in rows 36 and 37 is part of the expected text, because the
    // string comparison is exact.
    QTest::newRow("18") << 18 << "Temperatur in " << "Temperature in ";
    QTest::newRow("23") << 23 << "Geben Sie bitte einen Wert zwischen 10 und 720 ein."
                        << "Please enter a value between 10 and 720.";
    QTest::newRow("36") << 36 << "Datenaufzeichnung / Kanal " << "Data record / Channel ";
    QTest::newRow("37") << 37 << "Visualisierung / Kanal " << "View / Channel ";
    QTest::newRow("38") << 38 << "" << "";
    QTest::newRow("41") << 41 << "grün" << "green";
    QTest::newRow("48") << 48 << "Warnung" << "Warning";
    QTest::newRow("54") << 54 << "Werte übernehmen" << "Apply values";
    QTest::newRow("60") << 60 << "Lesbarer Export" << "Readable Export";
}

void TestScopeData::textTable()
{
    QFETCH(int, id);
    QFETCH(QString, german);
    QFETCH(QString, english);
    // The language object is one shared instance, so a language set here stays set for later
    // tests; that is why the test ends by going back to 0.
    auto lang = ScopeLanguage::getInstance();
    lang->setLanguage(0);
    QCOMPARE(lang->getText(id), german);
    lang->setLanguage(1);
    QCOMPARE(lang->getText(id), english);
    // 2 stands for no language: the lookup gives an empty text and does not fall back to German or
    // English.
    lang->setLanguage(2);
    QCOMPARE(lang->getText(id), QString());
    lang->setLanguage(0);
}

void TestScopeData::textTableEdges()
{
    auto lang = ScopeLanguage::getInstance();
    QCOMPARE(lang.get(), ScopeLanguage::getInstance().get());  // one per library
    lang->setLanguage(0);
    // Every row has a German and an English text except row 38.
    for (int id = 0; id < ScopeLanguage::kTextCount; ++id) {
        // Set again in each pass, because the pass before ended with language 1.
        lang->setLanguage(0);
        const bool emptyDe = lang->getText(id).isEmpty();
        lang->setLanguage(1);
        const bool emptyEn = lang->getText(id).isEmpty();
        QCOMPARE(emptyDe, id == 38);
        QCOMPARE(emptyEn, id == 38);
    }
    lang->setLanguage(0);
    // An id below 0 or just past the table gives an empty text, with a language that is valid.
    QCOMPARE(lang->getText(-1), QString());
    QCOMPARE(lang->getText(61), QString());
    // The other way round: id 4 has a text, but a negative language must not reach into the table.
    lang->setLanguage(-3);
    QCOMPARE(lang->getText(4), QString());
    lang->setLanguage(0);
}

void TestScopeData::nearlyEqual_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("equal");
    // The gap of 0.5 is 5 parts in a million of 100000. It is far above the absolute limit that
    // the next two rows narrow down, so it passes by the relative measure.
    QTest::newRow("relative") << 100000.0 << 100000.5 << true;
    // Next to 0 a relative measure is of no use, so this row and the next enclose the absolute
    // limit: 0.00002 is too far, 0.000009 is near enough.
    QTest::newRow("absolute miss") << 0.0 << 0.00002 << false;
    QTest::newRow("absolute hit") << 0.0 << 0.000009 << true;
    QTest::newRow("same") << 1.5 << 1.5 << true;
    // NaN equals nothing, not even another NaN, so a comparison built on "not further apart than"
    // has to come out false for it.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0.0 << false;
    QTest::newRow("nan both") << std::numeric_limits<double>::quiet_NaN() << std::numeric_limits<double>::quiet_NaN()
                              << false;
}

void TestScopeData::nearlyEqual()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, equal);
    QCOMPARE(isNearlyEqual(a, b), equal);
    // The result may not depend on which of the two values the tolerance is taken from.
    QCOMPARE(isNearlyEqual(b, a), equal);
}

void TestScopeData::rounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("whole");
    QTest::addColumn<double>("tenth");
    // In binary 3 * 0.05 lands slightly above 0.15, at 0.15000000000000002. An exact tie of 1.5
    // tenths would go to the even 2 as well, so 0.2 is expected either way.
    QTest::newRow("0.15") << 3 * 0.05 << 0.0 << 0.2;
    // 0.25 is exact in binary and so a true tie: 2.5 tenths go to the even 2, which gives 0.2 and
    // not 0.3.
    QTest::newRow("0.25") << 0.25 << 0.0 << 0.2;
    QTest::newRow("0.5") << 0.5 << 0.0 << 0.5;
    QTest::newRow("1.5") << 1.5 << 2.0 << 1.5;
    // Together with the row above this tells half-even from half-up: 1.5 and 2.5 both give 2,
    // where half-up would turn 2.5 into 3.
    QTest::newRow("2.5") << 2.5 << 2.0 << 2.5;
    QTest::newRow("-0.6") << -0.6 << -1.0 << -0.6;
    QTest::newRow("30.6") << 30.6 << 31.0 << 30.6;
}

void TestScopeData::rounding()
{
    QFETCH(double, value);
    QFETCH(double, whole);
    QFETCH(double, tenth);
    QCOMPARE(roundHalfEven(value), whole);
    const double rounded = roundTenthHalfEven(value);
    // Tenths such as 0.2 have no exact binary form, so the last digits may depend on how the
    // result was worked out; the message prints 17 digits to make such a difference visible.
    QVERIFY2(std::fabs(rounded - tenth) < 1e-12,
             qPrintable(QStringLiteral("actual %1, expected %2").arg(rounded, 0, 'g', 17).arg(tenth, 0, 'g', 17)));
}

void TestScopeData::extremesMerge_data()
{
    QTest::addColumn<QList<QPointF>>("parts");  // (lo, hi) of each part
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::newRow("none") << QList<QPointF>{} << false << 0.0 << 0.0;
    // A merge that counted its starting 0 as a value would report lo as 0 here, and hi as 0 in the
    // row that lies wholly below 0.
    QTest::newRow("one part away from 0") << QList<QPointF>{{5, 7}} << true << 5.0 << 7.0;
    // lo goes 2, -1, -1 and hi goes 3, 3, 9: a later part may widen either end, both or none.
    QTest::newRow("widened both ways") << QList<QPointF>{{2, 3}, {-1, 1}, {0, 9}} << true << -1.0 << 9.0;
    QTest::newRow("below 0 only") << QList<QPointF>{{-8, -6}, {-7, -2}} << true << -8.0 << -2.0;
}

void TestScopeData::extremesMerge()
{
    QFETCH(QList<QPointF>, parts);
    ExtremesMerge all;
    for (const QPointF& p : parts)
        all.add(p.x(), p.y());
    QFETCH(bool, found);
    QFETCH(double, lo);
    QFETCH(double, hi);
    // lo and hi are compared even when no part was added, so they have to be 0 in that case.
    QCOMPARE(all.found, found);
    QCOMPARE(all.lo, lo);
    QCOMPARE(all.hi, hi);
}

void TestScopeData::extremesMatchBruteForce()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> val(-50, 50);
    SeriesData d;
    std::vector<double> xs, ys;
    double t = 0;
    for (int i = 0; i < 20000; ++i) {
        // Indices 4999, 9999, 14999 and 19999 step back by 0.3, about 300 points, so neighbouring
        // runs overlap in time and one time range can take points from two runs. The last step
        // falls on the last point, which leaves a final run of one point.
        t += (i % 5000 == 4999) ? -0.3 : 0.001;  // a few clock steps back
        // Each 777th value, the very first included, is NaN, so the summaries have to skip NaN at
        // the start of the data as well as inside it.
        const double y = (i % 777 == 0) ? std::numeric_limits<double>::quiet_NaN() : val(rng);
        d.append(t, y);
        xs.push_back(t);
        ys.push_back(y);
    }
    QCOMPARE(d.size(), std::size_t(20000));
    QVERIFY(!d.ordered());
    QCOMPARE(d.runCount(), std::size_t(5));  // four steps back
    std::uniform_int_distribution<int> idx(0, 19999);
    for (int k = 0; k < 300; ++k) {
        int a = idx(rng), b = idx(rng);
        if (a > b)
            std::swap(a, b);
        // a and b are in order by index, not by time. Across a step back t0 can lie above t1, as
        // with about 4.999 at index 4998 and 4.699 at 4999; both searches then have to find
        // nothing.
        const double t0 = xs[size_t(a)], t1 = xs[size_t(b)];
        double lo = 0, hi = 0, blo = 0, bhi = 0;
        bool bf = false;
        for (size_t i = 0; i < xs.size(); ++i) {
            // Both ends of a time range belong to it, and points from any run count as long as
            // their time fits.
            if (xs[i] < t0 || xs[i] > t1 || std::isnan(ys[i]))
                continue;
            // The first value found is taken as it is; a minimum against the starting 0 would be
            // wrong for data that lies wholly above 0.
            blo = bf ? std::min(blo, ys[i]) : ys[i];
            bhi = bf ? std::max(bhi, ys[i]) : ys[i];
            bf = true;
        }
        const bool found = d.valueExtremesInTime(t0, t1, lo, hi);
        QCOMPARE(found, bf);
        if (found) {
            QCOMPARE(lo, blo);
            QCOMPARE(hi, bhi);
        }
        // Index ranges as well.
        double ilo, ihi;
        bool ibf = false;
        double jlo = 0, jhi = 0;
        // An index range leaves its end out, unlike the time range above, so a equal to b holds no
        // point and must report false.
        for (int i = a; i < b; ++i) {
            if (std::isnan(ys[size_t(i)]))
                continue;
            jlo = ibf ? std::min(jlo, ys[size_t(i)]) : ys[size_t(i)];
            jhi = ibf ? std::max(jhi, ys[size_t(i)]) : ys[size_t(i)];
            ibf = true;
        }
        QCOMPARE(d.valueExtremes(size_t(a), size_t(b), ilo, ihi), ibf);
        // ilo and ihi have no starting value, so they may be read only once the call has reported
        // that it found something.
        if (ibf) {
            QCOMPARE(ilo, jlo);
            QCOMPARE(ihi, jhi);
        }
    }
}

void TestScopeData::arrivalOrderKept()
{
    SeriesData d;
    // The step from 3.0 back to 2.5 starts a second run: indices 0 to 2 are one, 3 to 5 the other.
    const double times[] = {1.0, 2.0, 3.0, 2.5, 2.6, 4.0};
    for (int i = 0; i < 6; ++i)
        d.append(times[i], i);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(d.x(size_t(i)), times[i]);
    QCOMPARE(d.runCount(), std::size_t(2));
    QCOMPARE(d.minX(), 1.0);
    QCOMPARE(d.maxX(), 4.0);
    QCOMPARE(d.firstX(), 1.0);
    QCOMPARE(d.lastX(), 4.0);
    double lo, hi;
    // Only indices 3 and 4 lie in this range. The first run holds times 2.0 and 3.0 on either side
    // of it, so that run must add nothing.
    QVERIFY(d.valueExtremesInTime(2.5, 2.6, lo, hi));
    QCOMPARE(lo, 3.0);
    QCOMPARE(hi, 4.0);
    QVERIFY(!d.valueExtremesInTime(5, 6, lo, hi));
}

void TestScopeData::nanValuesAndTimes()
{
    SeriesData d;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    d.append(1, nan);
    // A point whose value is NaN is stored but does not count as a value.
    QVERIFY(!d.hasValues());
    d.append(nan, 5);
    d.append(2, 3);
    d.append(3, 7);
    QCOMPARE(d.minY(), 3.0);
    QCOMPARE(d.maxY(), 7.0);
    // The lowest time comes from the point with the NaN value: its time still counts, though its
    // value does not.
    QCOMPARE(d.minX(), 1.0);
    QCOMPARE(d.maxX(), 3.0);
    double lo, hi;
    QVERIFY(d.valueExtremesInTime(0, 10, lo, hi));
    QCOMPARE(lo, 3.0);  // the point without a time is never inside a range
    QCOMPARE(hi, 7.0);
}

void TestScopeData::keepRangeAndTransform()
{
    SeriesData d;
    for (int i = 0; i < 10000; ++i)
        d.append(i, i % 100);
    // The end is left out, so points 5000 to 5049 stay. Their values i % 100 run from 0 to 49,
    // which gives the extremes checked below.
    d.keepRange(5000, 5050);
    QCOMPARE(d.size(), std::size_t(50));
    QCOMPARE(d.firstX(), 5000.0);
    QCOMPARE(d.lastX(), 5049.0);
    QCOMPARE(d.minY(), 0.0);
    QCOMPARE(d.maxY(), 49.0);
    // The extremes have to be worked out anew after a change of values: 49 doubles to 98.
    d.transformY([](double v) { return v * 2; });
    QCOMPARE(d.maxY(), 98.0);
    // A single changed value has to reach the summaries too, here as a new minimum below the old
    // 0.
    d.setY(0, -4);
    QCOMPARE(d.minY(), -4.0);
    // A range whose end lies before its start keeps nothing, and the series must still take points
    // afterwards.
    d.keepRange(10, 5);
    QVERIFY(d.empty());
    d.append(1, 1);
    QCOMPARE(d.size(), std::size_t(1));
}

void TestScopeData::bytesPerPoint()
{
    SeriesData d;
    for (int i = 0; i < 86400; ++i)
        d.append(i / 86400.0, std::sin(i * 0.001));
    // Two doubles make 16 bytes a point. The limit of 24 leaves 8 bytes a point for the summaries
    // and for the unfilled rest of the last chunk.
    const double perPoint = double(d.bytesHeld()) / 86400.0;
    QVERIFY2(perPoint <= 24.0, qPrintable(QString::number(perPoint)));
}

namespace {

// Compares bytes because == would call 0.0 and -0.0 equal and a NaN different from itself; here
// the first has to show up as a difference and the second must not.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The message is made only for a difference: made for every point, it takes most of the test's time.
#define COMPARE_BITS(actual, expected)                                                                             \
    do {                                                                                                           \
        if (!sameBits(actual, expected))                                                                           \
            QFAIL(qPrintable(QStringLiteral("%1: actual %2, expected %3")                                          \
                                 .arg(QLatin1String(#actual))                                                      \
                                 .arg(actual, 0, 'g', 17)                                                          \
                                 .arg(expected, 0, 'g', 17)));                                                     \
    } while (false)

// Every figure a series gives out, compared with a series built point by point.
void compareSeries(const SeriesData& d, const SeriesData& ref)
{
    // A failed check returns from this helper only: the test is marked as failed, but the caller
    // runs on. The size is compared first because the loops below index both series by the size of
    // ref.
    QCOMPARE(d.size(), ref.size());
    for (std::size_t i = 0; i < ref.size(); ++i) {
        COMPARE_BITS(d.x(i), ref.x(i));
        COMPARE_BITS(d.y(i), ref.y(i));
    }
    QCOMPARE(d.runCount(), ref.runCount());
    for (std::size_t r = 0; r < ref.runCount(); ++r)
        QCOMPARE(d.runBegin(r), ref.runBegin(r));
    COMPARE_BITS(d.minX(), ref.minX());
    COMPARE_BITS(d.maxX(), ref.maxX());
    QCOMPARE(d.hasValues(), ref.hasValues());
    COMPARE_BITS(d.minY(), ref.minY());
    COMPARE_BITS(d.maxY(), ref.maxY());
    // The size test has to come first: for an empty series size - 1 would wrap round to a huge
    // unsigned number. The last block may be only partly filled.
    for (std::size_t b = 0; ref.size() > 0 && b <= (ref.size() - 1) / SeriesData::kBlockSize; ++b) {
        COMPARE_BITS(d.block(b).lo, ref.block(b).lo);
        COMPARE_BITS(d.block(b).hi, ref.block(b).hi);
        QCOMPARE(d.blockHasNaN(b), ref.blockHasNaN(b));
    }
    // Ranges that climb the upper summary levels.
    std::mt19937 rng(3);
    for (int k = 0; k < 50 && ref.size() > 0; ++k) {
        // The upper bound is size itself and not size - 1, because the end of a range is left out;
        // only so can a range reach the last point.
        std::uniform_int_distribution<std::size_t> idx(0, ref.size());
        std::size_t a = idx(rng), b = idx(rng);
        if (a > b)
            std::swap(a, b);
        // Both pairs start with the same numbers, so the bit comparison below also covers ranges
        // without a value, where both series must treat the outputs alike.
        double lo = 1, hi = 2, rlo = 1, rhi = 2;
        QCOMPARE(d.valueExtremes(a, b, lo, hi), ref.valueExtremes(a, b, rlo, rhi));
        COMPARE_BITS(lo, rlo);
        COMPARE_BITS(hi, rhi);
    }
}

} // namespace

void TestScopeData::adoptAndBulkAppendMatchAppending_data()
{
    QTest::addColumn<int>("count");
    // Selects what the test mixes into the points: 0 plain values, 1 NaN and steps back, 2 signed
    // zeros and infinities, 3 times that are all NaN.
    QTest::addColumn<int>("pattern");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one point") << 1 << 0;
    QTest::newRow("one chunk") << int(SeriesData::kChunkSize) << 0;
    QTest::newRow("chunks and a rest") << int(3 * SeriesData::kChunkSize + 17) << 0;
    QTest::newRow("NaN values, NaN times, steps back") << 20000 << 1;
    QTest::newRow("signed zeros and infinities") << 9000 << 2;
    QTest::newRow("only NaN times") << 100 << 3;
}

void TestScopeData::adoptAndBulkAppendMatchAppending()
{
    QFETCH(int, count);
    QFETCH(int, pattern);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto xs = std::make_shared<std::vector<double>>();
    auto ys = std::make_shared<std::vector<double>>();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> val(-50, 50);
    double t = 46000;
    for (int i = 0; i < count; ++i) {
        // A row is one second, counted in days. In pattern 1 the rows 4000, 8001, 12002 and 16003
        // go back half a day, far more than the 4000 seconds of a run, so each new run lies wholly
        // before the earlier ones.
        t += (pattern == 1 && i % 4001 == 4000) ? -0.5 : 1.0 / 86400;
        double x = t, y = std::round(val(rng) * 100) / 100;
        if (pattern == 1) {
            if (i % 997 == 5)
                y = nan;
            if (i % 1999 == 7)
                x = nan;
        } else if (pattern == 2) {
            // Used in turn at every third row: row 0 gets 0.0, row 3 gets -0.0, row 6 inf, row 9
            // -inf. As 0.0 == -0.0, which zero a minimum keeps depends on the order of comparing,
            // and the bit comparison demands the same one.
            const double special[] = {0.0, -0.0, inf, -inf};
            if (i % 3 == 0)
                y = special[(i / 3) % 4];
            if (i % 50 == 0)
                x = i % 100 == 0 ? -0.0 : 0.0;
        } else if (pattern == 3) {
            x = nan;
        }
        xs->push_back(x);
        ys->push_back(y);
    }
    SeriesData ref;
    for (int i = 0; i < count; ++i)
        ref.append((*xs)[size_t(i)], (*ys)[size_t(i)]);

    SeriesData adopted;
    // xs is handed over as the owner the series holds on to. ys is passed as a bare pointer, so it
    // is this test's own shared_ptr that keeps those values alive.
    adopted.adopt(xs, xs->data(), ys->data(), xs->size());
    compareSeries(adopted, ref);
    QVERIFY(adopted.holdsAdopted(xs.get()));

    SeriesData bulk;
    // A point that is added and cleared first makes the bulk append start from a used series, so
    // anything left over from before would show in the comparison.
    bulk.append(1.0, 2.0);
    bulk.clear();
    bulk.append(xs->data(), ys->data(), xs->size());
    compareSeries(bulk, ref);

    // Points appended behind adopted ones count as points of the series.
    adopted.append(xs->data(), ys->data(), xs->size());
    ref.append(xs->data(), ys->data(), xs->size());
    compareSeries(adopted, ref);
    QVERIFY(!adopted.holdsAdopted(xs.get()) || count == 0);

    // Points appended one by one behind summaries worked out at once: the same figures as one by
    // one throughout.
    const std::size_t half = xs->size() / 2;
    // For 20000 points 10000 are adopted and 10000 appended singly; for one point half is 0, and
    // the series adopts nothing before its first append.
    SeriesData mixed, onePerPoint;
    mixed.adopt(xs, xs->data(), ys->data(), half);
    for (std::size_t i = 0; i < xs->size(); ++i) {
        onePerPoint.append((*xs)[i], (*ys)[i]);
        if (i >= half)
            mixed.append((*xs)[i], (*ys)[i]);
    }
    compareSeries(mixed, onePerPoint);
}

// Series of one thread carve their chunks from shared memory: each keeps its points whatever the
// others do, and frozen chunks stay readable on another thread after their series has gone.
void TestScopeData::seriesKeepTheirPointsBesideOthers()
{
    // Three full chunks and a fourth with 9 points, so both whole chunks and an open one are
    // covered.
    const std::size_t n = 3 * SeriesData::kChunkSize + 9;
    std::vector<std::unique_ptr<SeriesData>> list;
    for (int s = 0; s < 4; ++s)
        list.push_back(std::make_unique<SeriesData>());
    // The series take turns at each point, so they need their next chunks at the same time and
    // these come to lie side by side in memory.
    for (std::size_t i = 0; i < n; ++i)
        for (int s = 0; s < 4; ++s)
            list[size_t(s)]->append(double(i), double(s) * 1000.0 + double(i));
    // Taken before series 1 goes: from its reset on, the frozen chunks are what keeps its points
    // alive.
    std::vector<SeriesData::FrozenChunk> frozen = list[1]->freeze();
    list[0].reset();
    list[1].reset();
    list[2]->keepRange(5, n);
    list[3]->clear();
    // The refill writes other numbers, so memory reused while a frozen chunk or series 2 still
    // needs it would show as wrong points.
    for (std::size_t i = 0; i < n; ++i)
        list[3]->append(-double(i), -1.0);

    QCOMPARE(list[2]->size(), n - 5);
    for (std::size_t i = 0; i < n - 5; ++i) {
        QCOMPARE(list[2]->x(i), double(i + 5));
        QCOMPARE(list[2]->y(i), 2000.0 + double(i + 5));
    }
    QCOMPARE(list[3]->size(), n);
    QCOMPARE(list[3]->x(n - 1), -double(n - 1));
    bool same = true;
    std::thread reader([&frozen, &same] {
        for (std::size_t i = 0; i < n; ++i) {
            // The upper bits of the index pick the chunk and the lower bits the place in it: index
            // 3 * kChunkSize + 8, the last one here, is place 8 of chunk 3.
            const SeriesData::FrozenChunk& c = frozen[i >> SeriesData::kChunkBits];
            const std::size_t k = i & (SeriesData::kChunkSize - 1);
            same = same && c.x[k] == double(i) && c.y[k] == 1000.0 + double(i);
        }
        frozen.clear();  // the last hold on those chunks goes on this thread
    });
    // The join comes before same is read: it ends the other thread's writes to that plain bool.
    reader.join();
    QVERIFY(same);
}

void TestScopeData::adoptedPointsCopiedOnChange()
{
    const std::size_t n = 2 * SeriesData::kChunkSize + 5;
    auto xs = std::make_shared<std::vector<double>>(n);
    auto ys = std::make_shared<std::vector<double>>(n);
    for (std::size_t i = 0; i < n; ++i) {
        (*xs)[i] = double(i);
        (*ys)[i] = double(i % 7);
    }
    const std::vector<double> xBefore = *xs, yBefore = *ys;
    SeriesData d;
    // This time ys is the owner, so holdsAdopted must answer for ys and not for xs, although both
    // arrays are in use.
    d.adopt(ys, xs->data(), ys->data(), n);
    QVERIFY(d.holdsAdopted(ys.get()));
    QVERIFY(!d.holdsAdopted(xs.get()));
    // One hold is the test's and one the series', although the points span three chunks.
    QCOMPARE(ys.use_count(), 2L);

    // The change must go to the series' own copy: the adopted array belongs to others and may not
    // be written.
    d.setY(3, 99.0);
    QCOMPARE(d.y(3), 99.0);
    QCOMPARE(d.maxY(), 99.0);
    QVERIFY(!d.holdsAdopted(ys.get()));
    QCOMPARE(ys.use_count(), 1L);  // the series keeps copies of its own now
    QCOMPARE(*ys, yBefore);

    d.adopt(ys, xs->data(), ys->data(), n);
    d.transformY([](double v) { return v + 1; });
    d.transformX([](double v) { return v * 2; });
    // Index 10 held 10 % 7 = 3, and 3 + 1 is 4; its time 10 doubled is 20.
    QCOMPARE(d.y(10), 4.0);
    QCOMPARE(d.x(10), 20.0);
    QCOMPARE(*xs, xBefore);
    QCOMPARE(*ys, yBefore);

    d.adopt(ys, xs->data(), ys->data(), n);
    // The cut falls one point past a chunk border, so the points that stay no longer start at the
    // start of a chunk and have to move without disturbing the adopted arrays.
    d.keepRange(SeriesData::kChunkSize + 1, n);
    QCOMPARE(d.size(), n - SeriesData::kChunkSize - 1);
    QCOMPARE(d.x(0), double(SeriesData::kChunkSize + 1));
    QCOMPARE(*xs, xBefore);

    d.adopt(ys, xs->data(), ys->data(), n);
    d.clear();
    QCOMPARE(ys.use_count(), 1L);
}

// A frozen copy shares the whole chunks and copies the open one; whatever the series does later
// (appends, a changed value, a cut, a clear) the frozen points stay as they were taken.
void TestScopeData::frozenPointsStayAsTaken_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("append") << 0;
    QTest::newRow("setY") << 1;
    QTest::newRow("transformY") << 2;
    QTest::newRow("keepRange") << 3;
    QTest::newRow("clear") << 4;
}

void TestScopeData::frozenPointsStayAsTaken()
{
    QFETCH(int, change);
    // Two whole chunks and an open one with 100 points, which gives the three frozen chunks
    // expected below.
    const std::size_t n = 2 * SeriesData::kChunkSize + 100;
    SeriesData d;
    for (std::size_t i = 0; i < n; ++i)
        d.append(double(i), 0.5 * double(i));
    const std::vector<SeriesData::FrozenChunk> frozen = d.freeze();
    QCOMPARE(frozen.size(), std::size_t(3));
    // Whole chunks are the series' own arrays, shared and not copied; the open one is a copy.
    QCOMPARE(frozen[0].keep.use_count(), 2L);
    QCOMPARE(frozen[1].keep.use_count(), 2L);
    QCOMPARE(frozen[2].keep.use_count(), 1L);

    switch (change) {
    case 0:
        // These go in behind the 100 points of the open chunk, which the frozen copy must not
        // notice.
        for (std::size_t i = 0; i < 50; ++i)
            d.append(-1.0, -1.0);
        break;
    case 1:
        // One change in each of the two whole chunks, which are shared with the frozen copy: the
        // series has to part from each of them before it writes.
        d.setY(5, -7.0);
        d.setY(SeriesData::kChunkSize + 5, -7.0);
        QCOMPARE(d.y(5), -7.0);
        break;
    case 2:
        d.transformY([](double v) { return -v; });
        break;
    case 3:
        // Dropping 10 points from the front moves the rest, and the 10 appends bring the series
        // back to n points.
        d.keepRange(10, n);
        for (std::size_t i = 0; i < 10; ++i)
            d.append(-1.0, -1.0);
        break;
    default:
        // The refill with -1 covers as many points as before, so an array reused too early would
        // spoil the frozen points.
        d.clear();
        for (std::size_t i = 0; i < n; ++i)
            d.append(-1.0, -1.0);
        break;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const SeriesData::FrozenChunk& c = frozen[i >> SeriesData::kChunkBits];
        const std::size_t k = i & (SeriesData::kChunkSize - 1);
        QCOMPARE(c.x[k], double(i));
        QCOMPARE(c.y[k], 0.5 * double(i));
    }
}

// Series that take their times from a chart's time column hold the same points, runs and summaries
// as series that keep every time themselves, whatever the rows do: series joining late, missing rows,
// a clear, NaN and backward times, values changed in between, the column's own series cleared alone.
void TestScopeData::sharedTimesMatchOwnCopies_data()
{
    QTest::addColumn<int>("pattern");
    QTest::newRow("in step") << 0;
    QTest::newRow("series joins late") << 1;
    QTest::newRow("series misses rows") << 2;
    QTest::newRow("all cleared") << 3;
    QTest::newRow("NaN and backward times") << 4;
    QTest::newRow("values changed, appends go on") << 5;
    QTest::newRow("column's series cleared alone") << 6;
    QTest::newRow("bulk append between rows") << 7;
}

void TestScopeData::sharedTimesMatchOwnCopies()
{
    QFETCH(int, pattern);
    constexpr int kSeries = 4;
    const std::size_t K = SeriesData::kChunkSize;
    // Long enough for three whole chunks and an open one, and for the events at rows just past K
    // and 2 * K to be followed by more rows.
    const std::size_t rows = 3 * K + 17;
    SeriesTimes times;
    std::vector<std::unique_ptr<SeriesData>> shared, own;
    for (int s = 0; s < kSeries; ++s) {
        shared.push_back(std::make_unique<SeriesData>());
        own.push_back(std::make_unique<SeriesData>());
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::vector<SeriesData::FrozenChunk>> frozen;
    std::vector<std::size_t> frozenCounts;
    for (std::size_t r = 0; r < rows; ++r) {
        double t = double(r) / 86400.0;
        if (pattern == 4 && r % 997 == 5)
            t = nan;
        // 0.01 days is 864 rows back, but for this one row only: the next time is again worked out
        // from r, so the time jumps forward again. At row 7 it falls below 0.
        if (pattern == 4 && r % 1500 == 7)
            t -= 0.01;
        // Clearing the series leaves the column at its old length; the size check further down
        // notices this and starts the column again at 0.
        if (pattern == 3 && r == 2 * K + 7) {
            for (int s = 0; s < kSeries; ++s) {
                shared[size_t(s)]->clear();
                own[size_t(s)]->clear();
            }
        }
        if (pattern == 5 && r == K + 50) {
            shared[1]->setY(3, -5.0);
            own[1]->setY(3, -5.0);
            shared[2]->transformY([](double v) { return v * 2; });
            own[2]->transformY([](double v) { return v * 2; });
            // Dropping 10 points leaves series 3 shorter than the column, so its later appends no
            // longer fall on the column's row numbers, while series 0 stays in step.
            shared[3]->keepRange(10, shared[3]->size());
            own[3]->keepRange(10, own[3]->size());
        }
        if (pattern == 6 && r == 2 * K + 3) {
            shared[0]->clear();
            own[0]->clear();
        }
        // The bulk append puts series 1 K + 3 points ahead of the column, more than a whole chunk.
        if (pattern == 7 && r == K + 9) {
            const std::vector<double> xs(K + 3, t), ys(K + 3, 1.5);
            shared[1]->append(xs.data(), ys.data(), xs.size());
            own[1]->append(xs.data(), ys.data(), xs.size());
        }
        // Taken before this row is appended, so a series in step gives 2 * K + 11 points: two
        // chunks that are whole and one that is still being filled.
        if (r == 2 * K + 11) {
            frozen.clear();
            frozenCounts.clear();
            for (int s = 0; s < kSeries; ++s) {
                frozen.push_back(shared[size_t(s)]->freeze());
                frozenCounts.push_back(shared[size_t(s)]->size());
            }
        }
        // As the chart does: the column starts again where its first series stands.
        if (times.size() != shared[0]->size())
            times.restartAt(shared[0]->size());
        // The column has to get the row's time first: the series are handed the column and a
        // value, and no time of their own.
        times.append(t);
        for (int s = 0; s < kSeries; ++s) {
            if (pattern == 1 && s == 3 && r < K + 100)
                continue;
            // Eight rows are left out around a chunk border, five before row 2 * K and three from
            // it on; from then on series 2 is 8 points behind the column.
            if (pattern == 2 && s == 2 && r >= 2 * K - 5 && r < 2 * K + 3)
                continue;
            double v = 20.0 + s + 0.001 * double(r % 5000);
            // Row s of each 613 gives series s a NaN, so no two series miss a value in the same
            // row.
            if (pattern == 4 && r % 613 == size_t(s))
                v = nan;
            shared[size_t(s)]->append(times, v);
            own[size_t(s)]->append(t, v);
        }
    }
    for (int s = 0; s < kSeries; ++s)
        compareSeries(*shared[size_t(s)], *own[size_t(s)]);
    // The frozen copies are the points as they were taken.
    QCOMPARE(frozen.size(), std::size_t(kSeries));
    for (int s = 0; s < kSeries; ++s) {
        SeriesData again;
        for (std::size_t i = 0; i < frozenCounts[size_t(s)]; ++i) {
            const SeriesData::FrozenChunk& c = frozen[size_t(s)][i >> SeriesData::kChunkBits];
            // Appending the frozen points to a new series puts them through the same accessors as
            // the series they are compared with.
            again.append(c.x[i & (K - 1)], c.y[i & (K - 1)]);
        }
        QCOMPARE(again.size(), frozenCounts[size_t(s)]);
        for (std::size_t i = 0; i < again.size() && i < own[size_t(s)]->size(); ++i) {
            if (pattern == 5 || pattern == 6)
                break;  // the series changed after the freeze
            COMPARE_BITS(again.x(i), own[size_t(s)]->x(i));
            COMPARE_BITS(again.y(i), own[size_t(s)]->y(i));
        }
    }
    // Series in step keep their values only: about half the memory of a series keeping its times.
    if (pattern == 0) {
        for (int s = 0; s < kSeries; ++s)
            QVERIFY2(double(shared[size_t(s)]->bytesHeld()) < 0.6 * double(own[size_t(s)]->bytesHeld()),
                     qPrintable(QString::number(shared[size_t(s)]->bytesHeld())));
    }
}

// Frozen chunks that share the column's times stay readable on another thread after the column has
// started again and the series have gone.
void TestScopeData::sharedTimesFrozenOutliveColumn()
{
    const std::size_t n = 2 * SeriesData::kChunkSize + 30;
    SeriesTimes times;
    auto a = std::make_unique<SeriesData>();
    auto b = std::make_unique<SeriesData>();
    for (std::size_t i = 0; i < n; ++i) {
        times.append(double(i));
        a->append(times, 1.0 + double(i));
        b->append(times, 2.0 + double(i));
    }
    // Only a is frozen, so nothing but these chunks keeps its values and the times it shared with
    // b once both series are gone.
    std::vector<SeriesData::FrozenChunk> frozen = a->freeze();
    QVERIFY(frozen[0].keepTimes);
    // The frozen times point straight into the column's own array: they are shared, not copied.
    QVERIFY(static_cast<const void*>(frozen[0].x) == frozen[0].keepTimes.get());
    a.reset();
    b.reset();
    // The column then writes n times of -1; it must not write them into the arrays that the frozen
    // chunks still hold.
    times.restartAt(0);
    for (std::size_t i = 0; i < n; ++i)
        times.append(-1.0);
    bool same = true;
    std::thread reader([&frozen, &same] {
        for (std::size_t i = 0; i < n; ++i) {
            const SeriesData::FrozenChunk& c = frozen[i >> SeriesData::kChunkBits];
            const std::size_t k = i & (SeriesData::kChunkSize - 1);
            same = same && c.x[k] == double(i) && c.y[k] == 1.0 + double(i);
        }
        frozen.clear();
    });
    reader.join();
    QVERIFY(same);
}

namespace {
constexpr std::size_t dayRows = 86400;

// A day of rows, one a second at time row / perSecond (86400: in days), for count series, series s
// a slow ramp from 20 + s; the series share the time column or keep their own copies.
std::vector<std::unique_ptr<SeriesData>> fillDay(SeriesTimes& times, int count, double perSecond, bool sharedTimes)
{
    std::vector<std::unique_ptr<SeriesData>> series;
    for (int s = 0; s < count; ++s)
        series.push_back(std::make_unique<SeriesData>());
    for (std::size_t r = 0; r < dayRows; ++r) {
        const double t = double(r) / perSecond;
        // The column is filled even when the series keep their own times, so a caller has to
        // restart it too before its memory goes back.
        times.append(t);
        for (int s = 0; s < count; ++s) {
            const double v = 20.0 + s + 0.001 * double(r % 5000);
            if (sharedTimes)
                series[std::size_t(s)]->append(times, v);
            else
                series[std::size_t(s)]->append(t, v);
        }
    }
    return series;
}
} // namespace

// A recording's new file clears the chart: everything the day's points took goes back, the slab
// they were carved from last included, while a frozen copy taken before still keeps its own.
void TestScopeData::clearedSeriesGiveBackTheirMemory_data()
{
    QTest::addColumn<bool>("sharedTimes");
    QTest::newRow("own times") << false;
    QTest::newRow("one time column") << true;
}

void TestScopeData::clearedSeriesGiveBackTheirMemory()
{
    QFETCH(bool, sharedTimes);
    // No other series of this program holds points now.
    QCOMPARE(SeriesData::slabBytes(), std::size_t(0));
    constexpr std::size_t kRows = dayRows;
    SeriesTimes times;
    std::vector<std::unique_ptr<SeriesData>> series = fillDay(times, 4, 86400.0, sharedTimes);
    QVERIFY(SeriesData::slabBytes() > 0);
    std::vector<SeriesData::FrozenChunk> frozen = series[1]->freeze();

    for (auto& s : series) {
        s->clear();
        // Zero means that the summaries have gone as well as the points.
        QCOMPARE(s->bytesHeld(), std::size_t(0));
    }
    times.restartAt(0);
    // The frozen copy's chunks are still there and still read as taken.
    QVERIFY(SeriesData::slabBytes() > 0);
    // The last row is 86399 and 86399 % 5000 is 1399, so series 1, which starts at 21, ends at
    // 22.399.
    QCOMPARE(frozen.back().y[(kRows - 1) & (SeriesData::kChunkSize - 1)], 21.0 + 0.001 * double((kRows - 1) % 5000));
    // With the series cleared and the column restarted, these chunks are the last hold on the
    // slabs, so the count must drop to 0 here.
    frozen.clear();
    QCOMPARE(SeriesData::slabBytes(), std::size_t(0));

    // The next file's points start in a fresh slab, and go back with it.
    times.append(5.0);
    series[0]->append(times, 1.0);
    QCOMPARE(series[0]->size(), std::size_t(1));
    QCOMPARE(series[0]->y(0), 1.0);
    QVERIFY(SeriesData::slabBytes() > 0);
    // Clearing the series lets go of its value chunk, but the column has a hold of its own on the
    // times; the count reaches 0 only after both.
    series[0]->clear();
    times.restartAt(0);
    QCOMPARE(SeriesData::slabBytes(), std::size_t(0));
}

// A slab is filled with whole chunks: 32 chunks of times and values, or 32 chunks of a time column
// with the 32 of values that share it.
void TestScopeData::slabsHoldWholeChunks_data()
{
    QTest::addColumn<bool>("sharedTimes");
    QTest::addColumn<int>("extraPoints");
    QTest::addColumn<int>("slabs");
    QTest::newRow("own times, full") << false << 0 << 1;
    // The one point past 32 whole chunks needs a chunk of its own, and that opens a second slab.
    QTest::newRow("own times, one more") << false << 1 << 2;
    QTest::newRow("one time column, full") << true << 0 << 1;
    QTest::newRow("one time column, one more") << true << 1 << 2;
}

void TestScopeData::slabsHoldWholeChunks()
{
    QFETCH(bool, sharedTimes);
    QFETCH(int, extraPoints);
    QFETCH(int, slabs);
    QCOMPARE(SeriesData::slabBytes(), std::size_t(0));
    const std::size_t n = 32 * SeriesData::kChunkSize + std::size_t(extraPoints);
    {
        SeriesTimes times;
        SeriesData d;
        for (std::size_t i = 0; i < n; ++i) {
            if (sharedTimes) {
                times.append(double(i));
                d.append(times, 0.5 * double(i));
            } else {
                d.append(double(i), 0.5 * double(i));
            }
        }
        QCOMPARE(d.size(), n);
        QCOMPARE(d.y(n - 1), 0.5 * double(n - 1));
        // A slab is 1 << 21 bytes, 2 MiB, and counts in full however little of it is used: with
        // one extra point the count is 4194304 bytes.
        QCOMPARE(SeriesData::slabBytes(), std::size_t(slabs) * (std::size_t(1) << 21));
    }
    // The block above ends first, so the series and its column have been destroyed by now and must
    // have given back their slabs without a clear.
    QCOMPARE(SeriesData::slabBytes(), std::size_t(0));
}

namespace {
// Whether the page that holds at is mapped in this process.
bool pageMapped(const void* at)
{
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    unsigned char resident = 0;
    // mincore takes only addresses at the start of a page, so the lower bits are masked off: with
    // pages of 4096 bytes 0x12345 becomes 0x12000.
    void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(at) & ~(page - 1));
    // The call succeeds for a mapped page whether or not it is in memory, so resident is not
    // looked at. ENOMEM reports an address that is not mapped; another error counts as mapped, and
    // errno is read only after a failure.
    return ::mincore(start, 1, &resident) == 0 || errno != ENOMEM;
}
} // namespace

// A day of a 20-series chart, then the clear of a new record file: the series' summaries go back to
// the system with the points. Freed into the heap they would stay resident (over a megabyte per chart
// and rotation) until something trims it.
void TestScopeData::clearedSummariesGoBackToTheSystem()
{
    SeriesTimes times;
    std::vector<std::unique_ptr<SeriesData>> series = fillDay(times, 20, 1.0, true);
    // Bare addresses, because after the clear they are only asked about and no longer read
    // through.
    std::vector<const void*> summaries;
    for (const auto& s : series) {
        summaries.push_back(&s->block(0));
        // Checked before the clear as well, so that an unmapped page afterwards can be put down to
        // the clear.
        QVERIFY(pageMapped(summaries.back()));
    }
    for (auto& s : series)
        s->clear();
    times.restartAt(0);
    for (const void* at : summaries)
        QVERIFY(!pageMapped(at));
}

// Runs the tests without creating an application object, which nothing here needs. The .moc file
// is included because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestScopeData)
#include "tst_scope_data.moc"
