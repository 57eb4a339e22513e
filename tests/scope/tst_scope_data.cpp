// The chart's point store, its text table and its number helpers: no window needed.
#include "Classlanguage.h"
#include "Helperfunctions.h"
#include "SeriesData.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

class TestScopeData : public QObject {
    Q_OBJECT

private slots:
    void textTable_data();
    void textTable();
    void textTableEdges();
    void nearlyEqual_data();
    void nearlyEqual();
    void rounding_data();
    void rounding();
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
};

void TestScopeData::textTable_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("german");
    QTest::addColumn<QString>("english");
    QTest::newRow("0") << 0 << "Grafik" << "Graph";
    QTest::newRow("4") << 4 << "Wertereihen" << "Value series";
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
    auto lang = CLanguage::getInstance();
    lang->setLanguage(0);
    QCOMPARE(lang->getText(id), german);
    lang->setLanguage(1);
    QCOMPARE(lang->getText(id), english);
    lang->setLanguage(2);
    QCOMPARE(lang->getText(id), QString());
    lang->setLanguage(0);
}

void TestScopeData::textTableEdges()
{
    auto lang = CLanguage::getInstance();
    QCOMPARE(lang.get(), CLanguage::getInstance().get());  // one per library
    lang->setLanguage(0);
    // Every row has a German and an English text except row 38.
    for (int id = 0; id < CLanguage::kTextCount; ++id) {
        lang->setLanguage(0);
        const bool emptyDe = lang->getText(id).isEmpty();
        lang->setLanguage(1);
        const bool emptyEn = lang->getText(id).isEmpty();
        QCOMPARE(emptyDe, id == 38);
        QCOMPARE(emptyEn, id == 38);
    }
    lang->setLanguage(0);
    QCOMPARE(lang->getText(-1), QString());
    QCOMPARE(lang->getText(61), QString());
    lang->setLanguage(-3);
    QCOMPARE(lang->getText(4), QString());
    lang->setLanguage(0);
}

void TestScopeData::nearlyEqual_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("relative") << 100000.0 << 100000.5 << true;
    QTest::newRow("absolute miss") << 0.0 << 0.00002 << false;
    QTest::newRow("absolute hit") << 0.0 << 0.000009 << true;
    QTest::newRow("same") << 1.5 << 1.5 << true;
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
    QCOMPARE(isNearlyEqual(b, a), equal);
}

void TestScopeData::rounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("whole");
    QTest::addColumn<double>("tenth");
    QTest::newRow("0.15") << 3 * 0.05 << 0.0 << 0.2;
    QTest::newRow("0.25") << 0.25 << 0.0 << 0.2;
    QTest::newRow("0.5") << 0.5 << 0.0 << 0.5;
    QTest::newRow("1.5") << 1.5 << 2.0 << 1.5;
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
    QVERIFY2(std::fabs(rounded - tenth) < 1e-12,
             qPrintable(QStringLiteral("actual %1, expected %2").arg(rounded, 0, 'g', 17).arg(tenth, 0, 'g', 17)));
}

void TestScopeData::extremesMatchBruteForce()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> val(-50, 50);
    SeriesData d;
    std::vector<double> xs, ys;
    double t = 0;
    for (int i = 0; i < 20000; ++i) {
        t += (i % 5000 == 4999) ? -0.3 : 0.001;  // a few clock steps back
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
        const double t0 = xs[size_t(a)], t1 = xs[size_t(b)];
        double lo = 0, hi = 0, blo = 0, bhi = 0;
        bool bf = false;
        for (size_t i = 0; i < xs.size(); ++i) {
            if (xs[i] < t0 || xs[i] > t1 || std::isnan(ys[i]))
                continue;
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
        for (int i = a; i < b; ++i) {
            if (std::isnan(ys[size_t(i)]))
                continue;
            jlo = ibf ? std::min(jlo, ys[size_t(i)]) : ys[size_t(i)];
            jhi = ibf ? std::max(jhi, ys[size_t(i)]) : ys[size_t(i)];
            ibf = true;
        }
        QCOMPARE(d.valueExtremes(size_t(a), size_t(b), ilo, ihi), ibf);
        if (ibf) {
            QCOMPARE(ilo, jlo);
            QCOMPARE(ihi, jhi);
        }
    }
}

void TestScopeData::arrivalOrderKept()
{
    SeriesData d;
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
    QVERIFY(!d.hasValues());
    d.append(nan, 5);
    d.append(2, 3);
    d.append(3, 7);
    QCOMPARE(d.minY(), 3.0);
    QCOMPARE(d.maxY(), 7.0);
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
    d.keepRange(5000, 5050);
    QCOMPARE(d.size(), std::size_t(50));
    QCOMPARE(d.firstX(), 5000.0);
    QCOMPARE(d.lastX(), 5049.0);
    QCOMPARE(d.minY(), 0.0);
    QCOMPARE(d.maxY(), 49.0);
    d.transformY([](double v) { return v * 2; });
    QCOMPARE(d.maxY(), 98.0);
    d.setY(0, -4);
    QCOMPARE(d.minY(), -4.0);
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
    const double perPoint = double(d.bytesHeld()) / 86400.0;
    QVERIFY2(perPoint <= 24.0, qPrintable(QString::number(perPoint)));
}

namespace {

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

#define COMPARE_BITS(actual, expected)                                                                             \
    QVERIFY2(sameBits(actual, expected),                                                                           \
             qPrintable(QStringLiteral("%1: actual %2, expected %3")                                               \
                            .arg(QLatin1String(#actual))                                                           \
                            .arg(actual, 0, 'g', 17)                                                               \
                            .arg(expected, 0, 'g', 17)))

// Every figure a series gives out, compared with a series built point by point.
void compareSeries(const SeriesData& d, const SeriesData& ref)
{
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
    for (std::size_t b = 0; ref.size() > 0 && b <= (ref.size() - 1) / SeriesData::kBlockSize; ++b) {
        COMPARE_BITS(d.block(b).lo, ref.block(b).lo);
        COMPARE_BITS(d.block(b).hi, ref.block(b).hi);
        QCOMPARE(d.blockHasNaN(b), ref.blockHasNaN(b));
    }
    // Ranges that climb the upper summary levels.
    std::mt19937 rng(3);
    for (int k = 0; k < 50 && ref.size() > 0; ++k) {
        std::uniform_int_distribution<std::size_t> idx(0, ref.size());
        std::size_t a = idx(rng), b = idx(rng);
        if (a > b)
            std::swap(a, b);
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
        t += (pattern == 1 && i % 4001 == 4000) ? -0.5 : 1.0 / 86400;
        double x = t, y = std::round(val(rng) * 100) / 100;
        if (pattern == 1) {
            if (i % 997 == 5)
                y = nan;
            if (i % 1999 == 7)
                x = nan;
        } else if (pattern == 2) {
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
    adopted.adopt(xs, xs->data(), ys->data(), xs->size());
    compareSeries(adopted, ref);
    QVERIFY(adopted.holdsAdopted(xs.get()));

    SeriesData bulk;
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
    const std::size_t n = 3 * SeriesData::kChunkSize + 9;
    std::vector<std::unique_ptr<SeriesData>> list;
    for (int s = 0; s < 4; ++s)
        list.push_back(std::make_unique<SeriesData>());
    for (std::size_t i = 0; i < n; ++i)
        for (int s = 0; s < 4; ++s)
            list[size_t(s)]->append(double(i), double(s) * 1000.0 + double(i));
    std::vector<SeriesData::FrozenChunk> frozen = list[1]->freeze();
    list[0].reset();
    list[1].reset();
    list[2]->keepRange(5, n);
    list[3]->clear();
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
            const SeriesData::FrozenChunk& c = frozen[i >> SeriesData::kChunkBits];
            const std::size_t k = i & (SeriesData::kChunkSize - 1);
            same = same && c.x[k] == double(i) && c.y[k] == 1000.0 + double(i);
        }
        frozen.clear();  // the last hold on those chunks goes on this thread
    });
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
    d.adopt(ys, xs->data(), ys->data(), n);
    QVERIFY(d.holdsAdopted(ys.get()));
    QVERIFY(!d.holdsAdopted(xs.get()));
    QCOMPARE(ys.use_count(), 2L);

    d.setY(3, 99.0);
    QCOMPARE(d.y(3), 99.0);
    QCOMPARE(d.maxY(), 99.0);
    QVERIFY(!d.holdsAdopted(ys.get()));
    QCOMPARE(ys.use_count(), 1L);  // the series keeps copies of its own now
    QCOMPARE(*ys, yBefore);

    d.adopt(ys, xs->data(), ys->data(), n);
    d.transformY([](double v) { return v + 1; });
    d.transformX([](double v) { return v * 2; });
    QCOMPARE(d.y(10), 4.0);
    QCOMPARE(d.x(10), 20.0);
    QCOMPARE(*xs, xBefore);
    QCOMPARE(*ys, yBefore);

    d.adopt(ys, xs->data(), ys->data(), n);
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
        for (std::size_t i = 0; i < 50; ++i)
            d.append(-1.0, -1.0);
        break;
    case 1:
        d.setY(5, -7.0);
        d.setY(SeriesData::kChunkSize + 5, -7.0);
        QCOMPARE(d.y(5), -7.0);
        break;
    case 2:
        d.transformY([](double v) { return -v; });
        break;
    case 3:
        d.keepRange(10, n);
        for (std::size_t i = 0; i < 10; ++i)
            d.append(-1.0, -1.0);
        break;
    default:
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

QTEST_APPLESS_MAIN(TestScopeData)
#include "tst_scope_data.moc"
