// The written bytes of a record file, pinned: a day-like chart with awkward values must keep giving
// exactly the file it gives now, whatever is done to make the writer faster.
#include <QCryptographicHash>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

#include "ChartStream.h"
#include "Classdataprocess.h"
#include "DateTime.h"
#include "FloatText.h"
#include "FormatSettings.h"

using namespace platform;

namespace {

// TDateTime counts in days, so one second is 1/86400 of a unit; the row times and the protocol
// times are built from multiples of it.
constexpr double second = 1.0 / 86400.0;
const double quietNaN = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Copies the bit pattern instead of converting the number, so 0x3ff0000000000000 gives 1.0. This
// reaches values that have no plain literal, such as a NaN with a payload, and memcpy is the way
// to do it without breaking the aliasing rules.
double fromBits(quint64 bits)
{
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Values whose text is easy to get wrong: signs, zeros, the ends of the fixed form, digits that round
// up into the next power of ten, ties, the smallest and largest doubles.
const std::vector<double>& awkwardValues()
{
    // The order and number of entries count: dayLikeChart() picks them by row number modulo the
    // size, so adding, removing or moving one changes the written rows and with them the pinned
    // sizes and hashes.
    static const std::vector<double> values = {
        0.0, -0.0, 1.0, -1.0, 0.5, -0.25, 20.5, 20.55, -20.55, 0.1 + 0.2, 1.0 / 3.0, -2.0 / 3.0, M_PI, -M_E,
        9.9999999999999995, 99.999999999999986, 0.99999999999999989, 999999999999999.5, 999999999999999.4,
        9999999999999998.0, 99999.999999999985, 0.00099999999999999991, 1e15, 1e15 - 1, -1e15, 1e16, 1.5e15,
        123456789012345.6, 1234567890123456789.0, 1e20, 1.7976931348623157e308, -1.7976931348623157e308,
        1e-4, 0.0001000000000000001, 0.00009999999999999999, 1e-5, 1.2e-5,
        0.00012, 0.000004, -0.000004, 1.00001e-5, 5e-324, -5e-324, 2.2250738585072014e-308, 1e-300,
        2036.9999999999998, 2037.0000000000002, 0.3, 2.675, 1.0000000000000002,
        1234567890123.4375, 1234567890123.125, 123456789012345.5, 123456789012344.5, 99999999999999.95,
        9.99999999999999e-5, 0.5000000000000001, 4503599627370495.5, 4503599627370497.0, 9007199254740993.0,
        123.456, -987654.321, 1e-3, 12345678.9, 45.0, 45.5, 2010.0, quietNaN, -quietNaN, infinity, -infinity,
        fromBits(0x7FF8000000000001ull), fromBits(0x000FFFFFFFFFFFFFull)};
    return values;
}

// A fixed-seed generator of our own, so the chart is the same on every machine and Qt version.
struct SplitMix {
    quint64 state;
    // Steps the state by a fixed odd constant and scrambles a copy of it. The unsigned arithmetic
    // wraps by definition, so a seed gives one fixed sequence.
    quint64 next()
    {
        quint64 z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, which a double holds exactly, and scales them by 2^-53
    // (9007199254740992 is 2^53). The result is at least 0 and always below 1.
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
};

// Gives an open stream positioned at its start: empty as a target for the writer, or filled with
// an encoded chart. The data must be set before open(), because QBuffer refuses setData() on an
// open buffer.
std::shared_ptr<QBuffer> bufferOf(const QByteArray& bytes = QByteArray())
{
    auto b = std::make_shared<QBuffer>();
    b->setData(bytes);
    b->open(QIODevice::ReadWrite);
    return b;
}

// dayLikeChart() addresses series 17 directly and names 19 in its group, so a smaller count would
// leave those without a series.
constexpr int chartSeries = 20;
constexpr int chartRows = 7200;  // two hours of 1 s rows, with a clock change in between

// Twenty series of the kinds a recording has: device values with their exponents, counters, set
// points that stand still, a series with gaps (NaN), one shorter than the rest, random doubles of
// every size, and the awkward values above.
ChartStreamData dayLikeChart()
{
    // Builds the same chart on each call. The pinned hashes rest on the seed, the order of the
    // random draws and every formula below, so any change here means new expected values in
    // dayLikeFileKeepsItsBytes().
    TDateTime t0 = 0;
    // The start, 01:30:00.250, has a fraction of a second, so the row times are not whole seconds.
    tryEncodeDateTime({2026, 10, 25, 1, 30, 0, 250}, t0);
    std::vector<double> x(chartRows);
    for (int i = 0; i < chartRows; ++i) {
        // An hour back half way (the autumn clock change), and a jittered sample time now and then.
        const double shift = i >= chartRows / 2 ? -3600.0 : 0.0;
        // Times run from 01:30 to just before 02:30 and then once more over the same hour, so x is
        // not ascending. Row 3599 lies 3599 s after t0, row 3600 at t0 again. The 0.4 ms jitter on
        // every 97th row is finer than a millisecond.
        x[size_t(i)] = t0 + (i + shift + (i % 97 == 0 ? 0.0004 : 0.0)) * second;
    }
    // One generator runs through all series in turn, so an extra or missing draw in one series
    // shifts the random values of all later ones.
    SplitMix rng{4711};
    const std::vector<double>& awkward = awkwardValues();
    ChartStreamData c;
    c.customAxes.resize(2);
    c.title = QStringList{QStringLiteral("Day")};
    for (int s = 0; s < chartSeries; ++s) {
        ChartStreamSeries series;
        // Tags start at 1 and match the keys that setUpRecord() uses for units, exponents and
        // descriptions.
        series.tag = s + 1;
        series.title = QStringLiteral("Series %1").arg(s + 1);
        series.color = TColor(0x010203 * (s + 1));
        series.verticalAxis = ChartStreamVAxis(s % 4);
        // Only series whose axis value is 3 refer to custom axis 0, one of the two created above;
        // the others carry -1.
        series.customVerticalAxis = s % 4 == 3 ? 0 : -1;
        series.x = x;
        series.y.resize(x.size());
        for (int i = 0; i < chartRows; ++i) {
            double& y = series.y[size_t(i)];
            // Drawn for every row, even where the kind of series ignores it. Moving it into the
            // cases that use it would change the sequence and so the pinned bytes.
            const double u = rng.unit();
            switch (s % 10) {
            // Swings between -30.0 and 70.0 and starts at 20.0, rounded to one decimal.
            case 0: y = std::round(200.0 + 50.0 * std::sin(i / 600.0) * 10.0) / 10.0; break;  // 0.1 steps
            case 1: y = std::round((u - 0.5) * 20000.0) / 100.0; break;                        // 0.01 steps, signed
            // Climbs in steps of 0.001 and starts over at row 5000: series index 2 runs from
            // 22.000 to 26.999, index 12 from 32.000 to 36.999.
            case 2: y = 20.0 + s + 0.001 * (i % 5000); break;                                  // as a bench feeds it
            case 3: y = awkward[size_t(i) % awkward.size()]; break;
            // The power of ten runs from -30 to 29. This takes a second draw after u, as does the
            // next case.
            case 4: y = (u - 0.5) * std::pow(10.0, int(rng.next() % 60) - 30); break;         // any size
            // Any pattern may come up, so NaNs, infinities and subnormal numbers can appear among
            // the values.
            case 5: y = fromBits(rng.next()); break;                                           // any bits
            case 6: y = i % 13 == 0 ? quietNaN : u * 1000.0; break;                            // gaps
            // The integer division is wanted: the value stands still for 600 rows and goes from 0
            // to 11 over the chart.
            case 7: y = double(i / 600); break;                                                // a counter
            // About half the rows are exactly zero, the others lie above -1 and at or below -0.5.
            case 8: y = u < 0.5 ? 0.0 : -u; break;
            default: y = 12345.678901234567 * u - 6000.0; break;
            }
        }
        c.series.push_back(std::move(series));
    }
    // A series that stops early: only the rows it fills are written.
    c.series[17].x.resize(chartRows - 5);
    // Cut to the same 7195 points as x, so that every time still has its value. The last five rows
    // have nothing from this series.
    c.series[17].y.resize(chartRows - 5);
    // A user group of some series, for the reduced text.
    c.groups = {ChartStreamGroup{QStringLiteral("user"), {0, 2, 3, 4, 5, 9, 12, 13, 17, 19}}};
    return c;
}

// Gives a record its header, memo, meta data, protocol entries and chart. The entries take their
// times from the chart's first series, so that series needs at least 11 points.
void setUpRecord(DataProcess& p, const ChartStreamData& chart)
{
    p.setHeaderType(QStringLiteral("CALDIMOREX_DATA"));
    p.setHeaderTitle(QStringLiteral("RecordData"));
    p.setHeaderDevice(QStringLiteral("Benchthermostat"));
    p.setHeaderSerialNo(4711);
    p.setHeaderInterface(QStringLiteral("TCP/IP 127.0.0.1:8101"));
    // The line break and the semicolon are deliberate: both are characters that can disturb a CSV
    // text if they are written carelessly.
    p.setDataMemo(QStringLiteral("first line\r\nsecond; line"));
    std::map<int, QString> units;
    std::map<int, int> exponents;
    std::map<int, QString> descriptions;
    // Indexed like the kinds of series in dayLikeChart(): -1, -2 and -3 go with the steps of 0.1,
    // 0.01 and 0.001. The others mix zero, negative and positive exponents.
    static const int exponentOf[] = {-1, -2, -3, 0, 0, 0, -1, 0, 2, -4};
    for (int s = 0; s < chartSeries; ++s) {
        units[s + 1] = s % 2 ? QStringLiteral("\u00B0C") : QStringLiteral("%");
        // Series indexes 4 and 14 hold the same kind of values but get exponents 0 and 3, so both
        // a neutral and a positive exponent meet numbers of any size.
        exponents[s + 1] = exponentOf[s % 10] + (s >= 10 && s % 10 == 4 ? 3 : 0);
        descriptions[s + 1] = QStringLiteral("Value %1").arg(s + 1);
    }
    p.setMetaUnits(&units);
    p.setMetaExponents(&exponents);
    p.setMetaDescriptions(&descriptions);
    // Because the clock goes back, this time occurs twice: rows 10 and 3610 have exactly the same
    // x. The two entries below are equally ambiguous, so the rows the writer chooses for them are
    // part of the pinned bytes.
    p.setDataProtocolEntry(chart.series[0].x[10], QStringLiteral("Segment 2"));
    p.setDataProtocolEntry(chart.series[0].x[10] + 0.5 * second, QStringLiteral("between two points"));
    p.setDataProtocolEntry(chart.series[0].x[chartRows - 2], QStringLiteral("Error: limit"));
    p.setDataChart(bufferOf(encodeChartStream(chart)));
}

// Each call writes into a fresh buffer, so two texts of one record cannot run into each other.
QByteArray writeText(DataProcess& p)
{
    auto out = bufferOf();
    const int code = p.writeCSVMemoryStream(out);
    // A non-zero result only leaves a warning in the log; the test itself fails when the caller
    // compares the bytes.
    if (code != 0)
        qWarning("writer result %d", code);
    return out->buffer();
}

// toHex() gives lower-case digits, so the pinned hashes have to be written in lower case.
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The value cell by its rule, from the printf-made general text: "E" becomes "e"; a comma without
// an exponent goes, and the count of the digits after it follows as "e-n".
QByteArray cellByRule(double v)
{
    const double a = std::fabs(v);
    // The first test turns everything up to 0.00001 into "0". The second holds for infinity, which
    // is not greater than its own product, so infinities become "0" too. NaN fails both
    // comparisons and goes on to come out as "NAN".
    if (a <= 0.00001 || a <= 0.00001 * a)
        return QByteArray("0");
    FormatSettings fs;
    fs.decimalSeparator = QLatin1Char(',');
    QByteArray text = floatToStr(v, fs).toLatin1();
    // The exponent form keeps its comma: "1,5E15" becomes "1,5e15".
    if (text.contains('E'))
        return text.replace('E', 'e');
    const qsizetype comma = text.indexOf(',');
    if (comma < 0)
        return text;
    // The length is taken before the comma goes, because the exponent is counted from it. For
    // "20,55" the length is 5 and the comma is at 2, so 2 + 1 - 5 gives "2055e-2". A leading zero
    // stays: "0,5" becomes "05e-1".
    const qsizetype n = text.size();
    text.remove(comma, 1);
    return text + "e" + QByteArray::number(comma + 1 - n);
}

// Values near the places where the digits are decided: ties of the 15th digit, powers of ten and
// their neighbours, values as devices give them, any bits.
double probeValue(SplitMix& rng, int i)
{
    double v = 0.0;
    switch (i % 6) {
    case 0: v = fromBits(rng.next()); break;
    // A whole number of up to 53 bits divided by a power of two, from 2^0 to 2^119, which a double
    // holds exactly.
    case 1: v = std::ldexp(double(rng.next() >> 11), -int(rng.next() % 120)); break;
    case 2: {
        quint64 bits;
        const double power = std::pow(10.0, int(rng.next() % 22) - 6);
        std::memcpy(&bits, &power, sizeof bits);
        // Neighbouring bit patterns are neighbouring doubles, so this moves up to 1000
        // representable values to either side of a power between 1e-6 and 1e15. There rounding to
        // 15 digits can carry into the next power.
        v = fromBits(bits + rng.next() % 2001 - 1000);
        break;
    }
    // An odd number divided by 2, 4, 8 and so on has decimals that end in 5, which is what makes
    // exact ties at the cut.
    case 3: v = std::ldexp(double((rng.next() % 10000000000000000ull) | 1u), -int(rng.next() % 8)); break;
    case 4: v = double(rng.next() % 100000000000000000ull) / std::pow(10.0, int(rng.next() % 20)); break;
    // Values from 20.000 to 43.999 in steps of 0.001, scaled by 1 to 10000.
    default: v = (20.0 + double(rng.next() % 20) + 0.001 * double(rng.next() % 5000)) * std::pow(10.0, int(rng.next() % 5)); break;
    }
    // Six is even, so kinds 1, 3 and 5 are always negated and kinds 0, 2 and 4 keep the sign they
    // have.
    return i % 2 ? -v : v;
}

} // namespace

// Checks the writer at two levels: whole files, and the text of single numbers. If a pinned file
// changes, the number tests show whether the digits are the cause or something around them. Qt
// Test runs the private slots as tests, and floatTexts_data() supplies the rows for floatTexts().
class TestRecordBytes : public QObject {
    Q_OBJECT

private slots:

    void dayLikeFileKeepsItsBytes()
    {
        const ChartStreamData chart = dayLikeChart();
        DataProcess p;
        setUpRecord(p, chart);
        const QByteArray full = writeText(p);
        // Works on the same record, so the full text has to be written before this call.
        p.cleanUserData();
        const QByteArray reduced = writeText(p);

        // The size is compared before the hash, because a failed QCOMPARE leaves the test and a
        // difference in length says more than two unlike hashes.
        QCOMPARE(full.size(), qsizetype(1514079));
        QCOMPARE(sha256(full), QByteArray("45364f0257a426c14d61217b3717f518834b36e2c834e2ef38ab28f6222f79ad"));
        QCOMPARE(reduced.size(), qsizetype(768508));
        QCOMPARE(sha256(reduced), QByteArray("b777fb59c78bf1172331182b9146cbf1128425a3e84f8036b800a0381984b29b"));
    }

    // The hidden chart reads its points from the stream it was given: what the caller does with the
    // stream afterwards (refills it, drops it, or changes bytes it only lent) must not reach the file.
    void streamChangedAfterLoadingLeavesTheFile()
    {
        const ChartStreamData chart = dayLikeChart();
        // The expected text comes from a record whose stream nobody touched, not from a pinned
        // hash, so this test stays valid when the file format changes.
        DataProcess reference;
        setUpRecord(reference, chart);
        const QByteArray expected = writeText(reference);

        DataProcess refilled;
        setUpRecord(refilled, chart);
        auto stream = bufferOf(encodeChartStream(chart));
        // Replaces the chart given by setUpRecord(), this time from a stream to which the test
        // keeps its own pointer.
        refilled.setDataChart(stream);
        stream->buffer().fill('\xFF');
        stream->seek(0);
        stream->write(QByteArray(64, '\0'));
        stream.reset();
        QCOMPARE(writeText(refilled), expected);

        QByteArray lent = encodeChartStream(chart);
        DataProcess borrowed;
        setUpRecord(borrowed, chart);
        auto raw = std::make_shared<QBuffer>();
        // fromRawData() copies nothing, so the buffer reads directly from the memory of lent. An
        // ordinary QByteArray copy of it would still point there; only a deep copy survives the
        // memset below. lent is declared first and so outlives both users.
        raw->setData(QByteArray::fromRawData(lent.constData(), lent.size()));
        raw->open(QIODevice::ReadOnly);
        borrowed.setDataChart(raw);
        // No other QByteArray shares ownership of lent, so data() does not detach and the bytes
        // are overwritten in place.
        std::memset(lent.data(), 0xFF, size_t(lent.size()));
        QCOMPARE(writeText(borrowed), expected);
    }

    // The text of single values: the general float text of the platform, and the value cell made from it.
    void floatTexts_data()
    {
        // Values are given as bit patterns, so a row does not depend on how a decimal literal is
        // parsed. The general text has at most 15 significant digits, and the cell is derived from
        // it.
        QTest::addColumn<double>("v");
        QTest::addColumn<QByteArray>("general");
        QTest::addColumn<QByteArray>("cell");
        QTest::newRow("0") << fromBits(0x0000000000000000ull) << QByteArray("0") << QByteArray("0");
        QTest::newRow("-0") << fromBits(0x8000000000000000ull) << QByteArray("0") << QByteArray("0");
        QTest::newRow("1") << fromBits(0x3ff0000000000000ull) << QByteArray("1") << QByteArray("1");
        QTest::newRow("-1") << fromBits(0xbff0000000000000ull) << QByteArray("-1") << QByteArray("-1");
        QTest::newRow("0.5") << fromBits(0x3fe0000000000000ull) << QByteArray("0,5") << QByteArray("05e-1");
        QTest::newRow("-0.25") << fromBits(0xbfd0000000000000ull) << QByteArray("-0,25") << QByteArray("-025e-2");
        QTest::newRow("20.5") << fromBits(0x4034800000000000ull) << QByteArray("20,5") << QByteArray("205e-1");
        QTest::newRow("20.550000000000001") << fromBits(0x40348ccccccccccdull) << QByteArray("20,55") << QByteArray("2055e-2");
        QTest::newRow("-20.550000000000001") << fromBits(0xc0348ccccccccccdull) << QByteArray("-20,55") << QByteArray("-2055e-2");
        QTest::newRow("0.30000000000000004") << fromBits(0x3fd3333333333334ull) << QByteArray("0,3") << QByteArray("03e-1");
        QTest::newRow("0.33333333333333331") << fromBits(0x3fd5555555555555ull) << QByteArray("0,333333333333333") << QByteArray("0333333333333333e-15");
        QTest::newRow("-0.66666666666666663") << fromBits(0xbfe5555555555555ull) << QByteArray("-0,666666666666667") << QByteArray("-0666666666666667e-15");
        QTest::newRow("3.1415926535897931") << fromBits(0x400921fb54442d18ull) << QByteArray("3,14159265358979") << QByteArray("314159265358979e-14");
        QTest::newRow("-2.7182818284590451") << fromBits(0xc005bf0a8b145769ull) << QByteArray("-2,71828182845905") << QByteArray("-271828182845905e-14");
        QTest::newRow("10") << fromBits(0x4024000000000000ull) << QByteArray("10") << QByteArray("10");
        QTest::newRow("99.999999999999986") << fromBits(0x4058ffffffffffffull) << QByteArray("100") << QByteArray("100");
        QTest::newRow("0.99999999999999989") << fromBits(0x3fefffffffffffffull) << QByteArray("1") << QByteArray("1");
        // The form is chosen after rounding: this value rounds up to 1E15 and takes the exponent
        // form, while the next smaller double, in the row below, keeps 15 plain digits.
        QTest::newRow("999999999999999.5") << fromBits(0x430c6bf52633fffcull) << QByteArray("1E15") << QByteArray("1e15");
        QTest::newRow("999999999999999.38") << fromBits(0x430c6bf52633fffbull) << QByteArray("999999999999999") << QByteArray("999999999999999");
        QTest::newRow("9999999999999998") << fromBits(0x4341c37937e07fffull) << QByteArray("1E16") << QByteArray("1e16");
        QTest::newRow("99999.999999999985") << fromBits(0x40f869ffffffffffull) << QByteArray("100000") << QByteArray("100000");
        QTest::newRow("0.0009999999999999998") << fromBits(0x3f50624dd2f1a9fbull) << QByteArray("0,001") << QByteArray("0001e-3");
        QTest::newRow("1000000000000000") << fromBits(0x430c6bf526340000ull) << QByteArray("1E15") << QByteArray("1e15");
        QTest::newRow("999999999999999") << fromBits(0x430c6bf52633fff8ull) << QByteArray("999999999999999") << QByteArray("999999999999999");
        QTest::newRow("-1000000000000000") << fromBits(0xc30c6bf526340000ull) << QByteArray("-1E15") << QByteArray("-1e15");
        QTest::newRow("10000000000000000") << fromBits(0x4341c37937e08000ull) << QByteArray("1E16") << QByteArray("1e16");
        QTest::newRow("1500000000000000") << fromBits(0x431550f7dca70000ull) << QByteArray("1,5E15") << QByteArray("1,5e15");
        QTest::newRow("123456789012345.59") << fromBits(0x42dc12218377de66ull) << QByteArray("123456789012346") << QByteArray("123456789012346");
        QTest::newRow("1.2345678901234568e+18") << fromBits(0x43b12210f47de981ull) << QByteArray("1,23456789012346E18") << QByteArray("1,23456789012346e18");
        QTest::newRow("1e+20") << fromBits(0x4415af1d78b58c40ull) << QByteArray("1E20") << QByteArray("1e20");
        QTest::newRow("1.7976931348623157e+308") << fromBits(0x7fefffffffffffffull) << QByteArray("1,79769313486232E308") << QByteArray("1,79769313486232e308");
        QTest::newRow("-1.7976931348623157e+308") << fromBits(0xffefffffffffffffull) << QByteArray("-1,79769313486232E308") << QByteArray("-1,79769313486232e308");
        QTest::newRow("0.0001") << fromBits(0x3f1a36e2eb1c432dull) << QByteArray("0,0001") << QByteArray("00001e-4");
        QTest::newRow("0.0001000000000000001") << fromBits(0x3f1a36e2eb1c4334ull) << QByteArray("0,0001") << QByteArray("00001e-4");
        // Just below 0.0001, yet it rounds to 0.0001 and gets the fixed form. The row for
        // 9.9999999999999896e-05 does not round up and keeps its exponent.
        QTest::newRow("9.9999999999999991e-05") << fromBits(0x3f1a36e2eb1c432cull) << QByteArray("0,0001") << QByteArray("00001e-4");
        // The general text still shows the number, but the cell is "0" because the limit of
        // 0.00001 is inclusive. 1.00001e-05 is already written out.
        QTest::newRow("1.0000000000000001e-05") << fromBits(0x3ee4f8b588e368f1ull) << QByteArray("1E-5") << QByteArray("0");
        QTest::newRow("1.2e-05") << fromBits(0x3ee92a737110e454ull) << QByteArray("1,2E-5") << QByteArray("1,2e-5");
        QTest::newRow("0.00012") << fromBits(0x3f1f75104d551d69ull) << QByteArray("0,00012") << QByteArray("000012e-5");
        QTest::newRow("3.9999999999999998e-06") << fromBits(0x3ed0c6f7a0b5ed8dull) << QByteArray("4E-6") << QByteArray("0");
        QTest::newRow("-3.9999999999999998e-06") << fromBits(0xbed0c6f7a0b5ed8dull) << QByteArray("-4E-6") << QByteArray("0");
        QTest::newRow("1.0000099999999999e-05") << fromBits(0x3ee4f8c3475355dcull) << QByteArray("1,00001E-5") << QByteArray("1,00001e-5");
        QTest::newRow("4.9406564584124654e-324") << fromBits(0x0000000000000001ull) << QByteArray("4,94065645841247E-324") << QByteArray("0");
        QTest::newRow("-4.9406564584124654e-324") << fromBits(0x8000000000000001ull) << QByteArray("-4,94065645841247E-324") << QByteArray("0");
        QTest::newRow("2.2250738585072014e-308") << fromBits(0x0010000000000000ull) << QByteArray("2,2250738585072E-308") << QByteArray("0");
        QTest::newRow("1e-300") << fromBits(0x01a56e1fc2f8f359ull) << QByteArray("1E-300") << QByteArray("0");
        QTest::newRow("2036.9999999999998") << fromBits(0x409fd3ffffffffffull) << QByteArray("2037") << QByteArray("2037");
        QTest::newRow("2037.0000000000002") << fromBits(0x409fd40000000001ull) << QByteArray("2037") << QByteArray("2037");
        QTest::newRow("0.29999999999999999") << fromBits(0x3fd3333333333333ull) << QByteArray("0,3") << QByteArray("03e-1");
        QTest::newRow("2.6749999999999998") << fromBits(0x4005666666666666ull) << QByteArray("2,675") << QByteArray("2675e-3");
        QTest::newRow("1.0000000000000002") << fromBits(0x3ff0000000000001ull) << QByteArray("1") << QByteArray("1");
        QTest::newRow("1234567890123.4375") << fromBits(0x4271f71fb04cb700ull) << QByteArray("1234567890123,44") << QByteArray("123456789012344e-2");
        // An exact tie at the 15th digit goes to the even neighbour, so ,125 becomes ,12. The next
        // two rows show the same: 345,5 goes up to 346 and 344,5 down to 344.
        QTest::newRow("1234567890123.125") << fromBits(0x4271f71fb04cb200ull) << QByteArray("1234567890123,12") << QByteArray("123456789012312e-2");
        QTest::newRow("123456789012345.5") << fromBits(0x42dc12218377de60ull) << QByteArray("123456789012346") << QByteArray("123456789012346");
        QTest::newRow("123456789012344.5") << fromBits(0x42dc12218377de20ull) << QByteArray("123456789012344") << QByteArray("123456789012344");
        QTest::newRow("99999999999999.953") << fromBits(0x42d6bcc41e8ffffdull) << QByteArray("100000000000000") << QByteArray("100000000000000");
        QTest::newRow("9.9999999999999896e-05") << fromBits(0x3f1a36e2eb1c4325ull) << QByteArray("9,99999999999999E-5") << QByteArray("9,99999999999999e-5");
        QTest::newRow("0.50000000000000011") << fromBits(0x3fe0000000000001ull) << QByteArray("0,5") << QByteArray("05e-1");
        QTest::newRow("4503599627370495.5") << fromBits(0x432fffffffffffffull) << QByteArray("4,5035996273705E15") << QByteArray("4,5035996273705e15");
        QTest::newRow("4503599627370497") << fromBits(0x4330000000000001ull) << QByteArray("4,5035996273705E15") << QByteArray("4,5035996273705e15");
        QTest::newRow("9007199254740992") << fromBits(0x4340000000000000ull) << QByteArray("9,00719925474099E15") << QByteArray("9,00719925474099e15");
        QTest::newRow("123.456") << fromBits(0x405edd2f1a9fbe77ull) << QByteArray("123,456") << QByteArray("123456e-3");
        QTest::newRow("-987654.321") << fromBits(0xc12e240ca45a1cacull) << QByteArray("-987654,321") << QByteArray("-987654321e-3");
        QTest::newRow("0.001") << fromBits(0x3f50624dd2f1a9fcull) << QByteArray("0,001") << QByteArray("0001e-3");
        QTest::newRow("12345678.9") << fromBits(0x41678c29dccccccdull) << QByteArray("12345678,9") << QByteArray("123456789e-1");
        QTest::newRow("45") << fromBits(0x4046800000000000ull) << QByteArray("45") << QByteArray("45");
        QTest::newRow("45.5") << fromBits(0x4046c00000000000ull) << QByteArray("45,5") << QByteArray("455e-1");
        QTest::newRow("2010") << fromBits(0x409f680000000000ull) << QByteArray("2010") << QByteArray("2010");
        QTest::newRow("nan") << fromBits(0x7ff8000000000000ull) << QByteArray("NAN") << QByteArray("NAN");
        QTest::newRow("-nan") << fromBits(0xfff8000000000000ull) << QByteArray("NAN") << QByteArray("NAN");
        QTest::newRow("inf") << fromBits(0x7ff0000000000000ull) << QByteArray("INF") << QByteArray("0");
        QTest::newRow("-inf") << fromBits(0xfff0000000000000ull) << QByteArray("-INF") << QByteArray("0");
        QTest::newRow("nan 7ff8000000000001") << fromBits(0x7ff8000000000001ull) << QByteArray("NAN") << QByteArray("NAN");
        QTest::newRow("2.2250738585072009e-308") << fromBits(0x000fffffffffffffull) << QByteArray("2,2250738585072E-308") << QByteArray("0");
    }

    // Two routes to the general text and three to the cell must agree with the table, cellByRule()
    // among them, so the rule used by the random test is itself checked against fixed values.
    void floatTexts()
    {
        QFETCH(double, v);
        QFETCH(QByteArray, general);
        QFETCH(QByteArray, cell);
        // Ample room: the longest text in the table, "-4,94065645841247E-324", has 22 characters.
        // The functions return the length, which is what bounds the QByteArray.
        char buf[64];
        QCOMPARE(QByteArray(buf, floatToChars(v, buf, ',')), general);
        FormatSettings fs;
        fs.decimalSeparator = QLatin1Char(',');
        QCOMPARE(floatToStr(v, fs).toLatin1(), general);
        QByteArray out;
        dataprocess::appendValueCell(v, out);
        QCOMPARE(out, cell);
        QCOMPARE(QByteArray(buf, dataprocess::generalValueCellChars(v, buf)), cell);
        QCOMPARE(cellByRule(v), cell);
    }

    // Compares the fast texts with floatToStr() and cellByRule() for 20000 values of each kind in
    // probeValue(), far more than a table could list.
    void textsFollowTheGeneralFormat()
    {
        SplitMix rng{815};
        FormatSettings fs;
        fs.decimalSeparator = QLatin1Char(',');
        for (int i = 0; i < 120000; ++i) {
            const double v = probeValue(rng, i);
            char buf[64];
            const QByteArray general(buf, floatToChars(v, buf, ','));
            const QByteArray expected = floatToStr(v, fs).toLatin1();
            // Compared by hand so that the message can name the value; 17 significant digits are
            // enough to get the exact double back.
            if (general != expected)
                QFAIL((QByteArray::number(v, 'g', 17) + ": " + general + " against " + expected).constData());
            // Must be new in each round, because appendValueCell() adds to what is already there.
            QByteArray cell;
            dataprocess::appendValueCell(v, cell);
            if (cell != cellByRule(v))
                QFAIL((QByteArray::number(v, 'g', 17) + ": cell " + cell + " against " + cellByRule(v)).constData());
        }
    }
};

// Runs without a GUI application, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecordBytes)
#include "tst_recordbytes.moc"
