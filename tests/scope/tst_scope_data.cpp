// The chart's point store, its text table and its number helpers: no window needed.
#include "Classlanguage.h"
#include "Helperfunctions.h"
#include "SeriesData.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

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

QTEST_APPLESS_MAIN(TestScopeData)
#include "tst_scope_data.moc"
