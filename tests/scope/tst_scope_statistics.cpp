// The statistic functions on small tables of points, and the texts the result table makes of them.
#include "Statisticfunctions.h"
#include "classFrameScope.h"

#include "DateTime.h"
#include "FormatSettings.h"

#include <QtTest>

#include <cmath>

namespace {
constexpr double kDay = 46000.0;  // some day in 2025
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kMinute = 60.0 * kSecond;

double at(int h, int m, int s, int ms = 0)
{
    return kDay + platform::encodeTime(h, m, s, ms);
}

void fill(SeriesData& d, const std::vector<std::pair<double, double>>& points)
{
    d.clear();
    for (const auto& [x, y] : points)
        d.append(x, y);
}

bool near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

#define COMPARE_NEAR(actual, expected)                                                                             \
    QVERIFY2(near((actual), (expected)),                                                                           \
             qPrintable(QStringLiteral("%1 != %2").arg((actual), 0, 'g', 17).arg((expected), 0, 'g', 17)))

enum Stat { Stability, Mean, Variance, Slope, Difference, Integral };

double apply(Stat st, const SeriesData& d, double a, double b)
{
    switch (st) {
    case Stability: return statisticStability(d, a, b);
    case Mean: return statisticMean(d, a, b);
    case Variance: return statisticVariance(d, a, b);
    case Slope: return statisticSlope(d, a, b);
    case Difference: return statisticDifference(d, a, b);
    case Integral: return statisticIntegral(d, a, b);
    }
    return 0.0;
}
} // namespace

class TestScopeStatistics : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void threePoints_data();
    void threePoints();
    void emptyRangeGivesZero_data();
    void emptyRangeGivesZero();
    void onePointInRange();
    void equalTimesSlope();
    void slopeFromPointsNotFound();
    void differenceEndBetweenSamples();
    void differenceEndWithinSecond();
    void integralCountsMilliseconds();
    void timesSteppingBack();
    void figureTexts_data();
    void figureTexts();
    void spanTexts_data();
    void spanTexts();

private:
    SeriesData three;
};

void TestScopeStatistics::initTestCase()
{
    platform::formatSettings().decimalSeparator = QLatin1Char(',');
    fill(three, {{at(10, 0, 0), 20}, {at(10, 1, 0), 21}, {at(10, 2, 0), 23}});
}

void TestScopeStatistics::threePoints_data()
{
    QTest::addColumn<int>("stat");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("expected");
    const double from = at(10, 0, 0), half = at(10, 0, 30);
    QTest::newRow("stability") << int(Stability) << from << 1.5;
    QTest::newRow("mean") << int(Mean) << from << 64.0 / 3.0;
    QTest::newRow("variance") << int(Variance) << from << 14.0 / 9.0;
    QTest::newRow("slope") << int(Slope) << from << 1.5;
    QTest::newRow("difference") << int(Difference) << from << 3.0;
    QTest::newRow("integral") << int(Integral) << from << (20.5 * 60 + 22 * 60) / 3600.0;
    // From 10:00:30 the closed range holds the last two points; the integral keeps the segment
    // that ends inside the range.
    QTest::newRow("stability from 10:00:30") << int(Stability) << half << 1.0;
    QTest::newRow("mean from 10:00:30") << int(Mean) << half << 22.0;
    QTest::newRow("variance from 10:00:30") << int(Variance) << half << 1.0;
    QTest::newRow("slope from 10:00:30") << int(Slope) << half << 2.0;
    QTest::newRow("difference from 10:00:30") << int(Difference) << half << 2.0;
    QTest::newRow("integral from 10:00:30") << int(Integral) << half << (20.5 * 60 + 22 * 60) / 3600.0;
}

void TestScopeStatistics::threePoints()
{
    QFETCH(int, stat);
    QFETCH(double, start);
    QFETCH(double, expected);
    COMPARE_NEAR(apply(Stat(stat), three, start, at(10, 2, 0)), expected);
}

void TestScopeStatistics::emptyRangeGivesZero_data()
{
    QTest::addColumn<int>("stat");
    for (Stat s : {Stability, Mean, Variance, Slope, Difference, Integral})
        QTest::newRow(QByteArray::number(int(s)).constData()) << int(s);
}

void TestScopeStatistics::emptyRangeGivesZero()
{
    QFETCH(int, stat);
    const double t = at(10, 1, 0);
    QCOMPARE(apply(Stat(stat), three, t, t), 0.0);                    // start = end
    QCOMPARE(apply(Stat(stat), three, at(10, 2, 0), at(10, 0, 0)), 0.0);  // end before start
    SeriesData none;
    QCOMPARE(apply(Stat(stat), none, at(10, 0, 0), at(10, 2, 0)), 0.0);
}

void TestScopeStatistics::onePointInRange()
{
    const double a = at(10, 0, 50), b = at(10, 1, 10);
    QCOMPARE(statisticStability(three, a, b), 0.0);
    QCOMPARE(statisticMean(three, a, b), 0.0);
    QCOMPARE(statisticVariance(three, a, b), 0.0);
    QCOMPARE(statisticSlope(three, a, b), 0.0);
    // A range without any point: nothing to take a mean of.
    QCOMPARE(statisticMean(three, at(10, 0, 10), at(10, 0, 20)), 0.0);
}

void TestScopeStatistics::equalTimesSlope()
{
    SeriesData d;
    fill(d, {{at(9, 0, 0), 1.0}, {at(10, 0, 0), 20.0}, {at(10, 0, 0), 20.1}, {at(11, 0, 0), 5.0}});
    // One millisecond as the divisor: 0.1 per 1/60000 min.
    COMPARE_NEAR(statisticSlope(d, at(9, 30, 0), at(10, 30, 0)), 0.1 * 60000.0);
}

void TestScopeStatistics::slopeFromPointsNotFound()
{
    // Nothing at or after start: both points count as time 0 and value 0.
    QCOMPARE(statisticSlope(three, at(11, 0, 0), at(12, 0, 0)), 0.0);
    // The first point lies beyond end: the last point is not found (time 0, value 0).
    const double expected = (0.0 - 23.0) / (double(dateTimeToMs(at(10, 2, 0))) / 60000.0);
    COMPARE_NEAR(statisticSlope(three, at(10, 1, 30), at(10, 1, 40)), expected);
}

void TestScopeStatistics::differenceEndBetweenSamples()
{
    // The end between two samples takes the last sample before it, not 0.
    COMPARE_NEAR(statisticDifference(three, at(10, 0, 0), at(10, 1, 30)), 1.0);
}

void TestScopeStatistics::differenceEndWithinSecond()
{
    SeriesData d;
    fill(d, {{at(10, 0, 0), 1.0}, {at(10, 0, 59, 900), 2.0}, {at(10, 1, 0, 400), 5.0}, {at(10, 2, 0), 9.0}});
    // A point in the end's second counts as the end value, even a little after the end itself.
    COMPARE_NEAR(statisticDifference(d, at(10, 0, 0), at(10, 1, 0)), 4.0);
}

void TestScopeStatistics::integralCountsMilliseconds()
{
    // 1 s records with jitter: steps of 999 ms must not count as nothing.
    SeriesData d;
    double t = at(10, 0, 0);
    for (int i = 0; i <= 10; ++i) {
        d.append(t, 36.0);
        t += 0.999 * kSecond;
    }
    COMPARE_NEAR(statisticIntegral(d, at(9, 0, 0), at(11, 0, 0)), 36.0 * 9.99 / 3600.0);
    // A 1.9 s segment counts 1.9 s.
    SeriesData e;
    fill(e, {{at(10, 0, 0), 10.0}, {at(10, 0, 1, 900), 10.0}});
    COMPARE_NEAR(statisticIntegral(e, at(9, 0, 0), at(11, 0, 0)), 10.0 * 1.9 / 3600.0);
}

void TestScopeStatistics::timesSteppingBack()
{
    // A clock change steps time back: the range still holds every point in it, in index order.
    SeriesData d;
    fill(d, {{at(10, 0, 0), 1}, {at(10, 1, 0), 3}, {at(9, 59, 0), 5}, {at(10, 0, 30), 7}});
    const double a = at(10, 0, 0), b = at(10, 1, 0);
    COMPARE_NEAR(statisticMean(d, a, b), (1 + 3 + 7) / 3.0);
    COMPARE_NEAR(statisticStability(d, a, b), 3.0);
    // First point >= start is index 0; the last point <= end after it is index 3.
    COMPARE_NEAR(statisticSlope(d, a, b), (7.0 - 1.0) / 0.5);
}

void TestScopeStatistics::figureTexts_data()
{
    QTest::addColumn<double>("figure");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.125 to even") << 0.125 << "0,12";
    QTest::newRow("0.375 to even") << 0.375 << "0,38";
    QTest::newRow("third") << 64.0 / 3.0 << "21,33";
    QTest::newRow("whole") << 3.0 << "3";
    QTest::newRow("negative half") << -0.625 << "-0,62";
    QTest::newRow("negative") << -1.2371 << "-1,24";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("large") << 6000.0 << "6000";
}

void TestScopeStatistics::figureTexts()
{
    QFETCH(double, figure);
    QFETCH(QString, text);
    QCOMPARE(TframeScope::statisticFigureText(figure), text);
}

void TestScopeStatistics::spanTexts_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<QString>("text");
    QTest::newRow("90 s") << 90 * kSecond << "00:01:30";
    QTest::newRow("1.6 s") << 1.6 * kSecond << "00:00:02";
    QTest::newRow("1.599 s") << 1.599 * kSecond << "00:00:01";
    QTest::newRow("26 h") << 26 * 60 * kMinute << "1 Tag 02:00:00";
    QTest::newRow("72 h") << 3.0 << "3 Tage 00:00:00";
    // Beyond 2^32 ms the count must not wrap.
    QTest::newRow("60 days") << 60.0 + 5 * kMinute << "60 Tage 00:05:00";
}

void TestScopeStatistics::spanTexts()
{
    QFETCH(double, span);
    QFETCH(QString, text);
    QCOMPARE(TframeScope::barrierSpanText(kDay + 0.25, kDay + 0.25 + span), text);
    QCOMPARE(TframeScope::barrierSpanText(kDay + 0.25 + span, kDay + 0.25), text);
}

QTEST_MAIN(TestScopeStatistics)
#include "tst_scope_statistics.moc"
