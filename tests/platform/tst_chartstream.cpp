/*
 * Checks that chart data survives encoding to a byte stream and decoding again, bit for bit, and
 * that damaged streams are refused. One sample chart feeds nearly all the tests: they encode it,
 * alter either the chart or its bytes, and decode through the copying decoder, the in-place
 * decoder or both. The encoder is also run with its points supplied from outside the chart, which
 * has to give the same bytes. Refusals are checked against targets filled beforehand, so a decoder
 * that writes before it has accepted the stream shows up. Size and digest figures pin the stored
 * format.
 */
#include <QCryptographicHash>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

#include "ChartStream.h"

using namespace platform;

namespace {

// Builds a quiet NaN that carries the given payload, so that a test can tell whether the exact NaN
// came back and not just some NaN.
double nanWithPayload(quint64 payload)
{
    // The constant sets the whole exponent and the top mantissa bit, so even payload 0 gives a
    // NaN. The mask keeps the payload to the 51 bits below: 0x1234 becomes 0x7FF8000000001234.
    const quint64 bits = 0x7FF8000000000000ull | (payload & 0x0007FFFFFFFFFFFFull);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Comparing bits instead of doubles lets a NaN equal itself and keeps -0.0 apart from 0.0, which
// == would not do.
quint64 bitsOf(double v)
{
    quint64 b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The pinned size and digest are computed from this chart, so any change to it breaks them. Tests
// also reach into it by index: two series, a custom axis used by the second, a time mark first and
// a value mark second.
ChartStreamData sampleChart()
{
    ChartStreamData c;
    c.title = {QStringLiteral("View / Channel 3"), QStringLiteral("second line")};
    c.subTitle = {QStringLiteral("sub")};
    c.foot = {};
    // One empty text, against no text at all in the line above: the stream has to keep the two
    // apart.
    c.subFoot = {QString()};
    c.legendVisible = false;
    c.legendTitle = QStringLiteral("Wertereihen");
    c.backWallColor = 0xC0C0C0;
    c.panning = 1;
    c.bottomAxis.title = QStringLiteral("Zeit");
    c.bottomAxis.increment = 1.0 / 86400;
    c.bottomAxis.gridStyle = 1;
    c.leftAxis.minimum = -10.5;
    c.leftAxis.maximum = 120.25;
    c.leftAxis.automatic = false;
    c.rightAxis.visible = false;
    // Two axes, because the second series refers to index 1; with the list cleared, the decoder
    // has to refuse the chart.
    c.customAxes.resize(2);
    c.customAxes[1].title = QStringLiteral("Bits");
    c.customAxes[1].otherSide = true;
    c.customAxes[1].startPosition = 80;

    ChartStreamSeries a;
    a.title = QStringLiteral("Temperature\r\nInternal");
    a.tag = 1;
    a.color = 0x0000FF;
    a.penWidth = 2;
    a.x = {45000.5, 45000.5 + 1.0 / 86400, 45000.5 + 2.0 / 86400};
    // A NaN with a payload and a minus zero are the values a careless conversion would alter
    // without == showing it.
    a.y = {20.5, nanWithPayload(0x1234), -0.0};
    a.labels = {QStringLiteral("a"), QString(), QStringLiteral("c")};
    ChartStreamSeries b;
    b.title = QStringLiteral("Bits \u00B0C \u03A9");
    b.tag = 7;
    b.verticalAxis = ChartStreamVAxis::Custom;
    b.customVerticalAxis = 1;
    b.horizontalAxis = ChartStreamHAxis::Top;
    b.active = false;
    b.showInLegend = false;
    b.showInEditor = false;
    b.x = a.x;
    // Infinity is accepted among the values, while the same number among the times makes the
    // stream invalid.
    b.y = {1, 2, std::numeric_limits<double>::infinity()};
    b.pointColors = {1, 2, 3};
    c.series = {a, b};
    // Members are indexes into the series list, so with two series only 0 and 1 are valid.
    c.groups = {ChartStreamGroup{QStringLiteral("shown"), {0}}};
    c.lines = {ChartStreamLine{ChartStreamLineRole::CurrentValues, 0, 0, 45000.5, 0x808080, 3, true}};
    c.marks = {ChartStreamMark{2, 45000.5, QStringLiteral("Segment 2")},
               ChartStreamMark{chartStreamHorizontalMark, 25.0, QStringLiteral("limit")}};
    return c;
}

// Points handed to the encoder from outside the chart data, as a chart view keeps them.
class PointsOf : public ChartStreamPoints {
public:
    // Keeps a reference, not a copy: the chart must outlive this object. A temporary chart passed
    // within the encode call lives until that full expression ends, which is long enough.
    explicit PointsOf(const ChartStreamData& c) : m_chart(c) {}
    size_t pointCount(size_t s) const override { return m_chart.series[s].x.size(); }
    void copyTimes(size_t s, char* at) const override { copy(m_chart.series[s].x, at); }
    void copyValues(size_t s, char* at) const override { copy(m_chart.series[s].y, at); }

private:
    // Copies the doubles as raw bytes, so NaN payloads survive and the destination needs no
    // alignment. It must have room for 8 bytes per point.
    static void copy(const std::vector<double>& v, char* at) { std::memcpy(at, v.data(), v.size() * sizeof(double)); }
    const ChartStreamData& m_chart;
};

// Takes the chart by value and empties only the points of that copy; labels and point colours
// stay, and so does the caller's chart.
ChartStreamData withoutPoints(ChartStreamData c)
{
    for (ChartStreamSeries& s : c.series) {
        s.x.clear();
        s.y.clear();
    }
    return c;
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

// Qt runs the private slots as tests and pairs each one with the slot of the same name ending in
// _data, if there is one. QVERIFY and QCOMPARE return from the slot on failure, so a size check
// placed first guards the indexing after it.
class TestChartStream : public QObject {
    Q_OBJECT

private slots:
    void roundTripKeepsEverything()
    {
        const ChartStreamData in = sampleChart();
        const QByteArray bytes = encodeChartStream(in);
        QVERIFY(bytes.startsWith(QByteArray(chartStreamMagic, 8)));
        ChartStreamData out;
        QString error;
        QVERIFY2(decodeChartStream(bytes, out, &error), qPrintable(error));
        QCOMPARE(out.series.size(), size_t(2));
        // NaN is unequal to itself: compare the points bit by bit, then the rest with the points equalised.
        for (size_t s = 0; s < in.series.size(); ++s) {
            QCOMPARE(out.series[s].y.size(), in.series[s].y.size());
            for (size_t i = 0; i < in.series[s].y.size(); ++i) {
                QCOMPARE(bitsOf(out.series[s].y[i]), bitsOf(in.series[s].y[i]));
                QCOMPARE(bitsOf(out.series[s].x[i]), bitsOf(in.series[s].x[i]));
            }
        }
        // Works on copies, because the decoded chart is encoded once more below and needs its
        // original NaN bits for that.
        ChartStreamData a = in, b = out;
        for (auto* c : {&a, &b})
            for (ChartStreamSeries& s : c->series)
                s.y.assign(s.y.size(), 0.0);
        QVERIFY(a == b);
        QCOMPARE(out.series[0].title, QStringLiteral("Temperature\r\nInternal"));
        QCOMPARE(encodeChartStream(out), bytes);
    }

    // Without copying the points: the same layout, and spans that give the same points bit for bit.
    void inPlaceDecodeLeavesThePointsInTheBytes()
    {
        // The spans point into the encoded bytes, so those are held in a named variable for as
        // long as the spans are read.
        const ChartStreamData in = sampleChart();
        const QByteArray bytes = encodeChartStream(in);
        ChartStreamData out;
        std::vector<ChartStreamPointSpan> spans;
        QString error;
        QVERIFY2(decodeChartStreamInPlace(bytes, out, spans, &error), qPrintable(error));
        QCOMPARE(spans.size(), in.series.size());
        ChartStreamData expected;
        QVERIFY(decodeChartStream(bytes, expected));
        for (ChartStreamSeries& s : expected.series)
            s.y.assign(s.y.size(), 0.0);
        ChartStreamData layout = out;
        for (size_t s = 0; s < in.series.size(); ++s) {
            QVERIFY(out.series[s].x.empty() && out.series[s].y.empty());
            QCOMPARE(spans[s].count, in.series[s].x.size());
            // Both ends are checked: the times start no earlier than the buffer, and the values, 8
            // bytes each, end no later than it.
            QVERIFY(spans[s].x >= bytes.constData() && spans[s].y + spans[s].count * 8 <= bytes.constData() + bytes.size());
            for (size_t i = 0; i < spans[s].count; ++i) {
                QCOMPARE(bitsOf(spans[s].time(i)), bitsOf(in.series[s].x[i]));
                QCOMPARE(bitsOf(spans[s].value(i)), bitsOf(in.series[s].y[i]));
            }
            // The points are put back into the layout, with values zeroed as in the expected
            // chart, so that one == covers everything else without tripping over the NaN.
            layout.series[s].x = in.series[s].x;
            layout.series[s].y.assign(in.series[s].y.size(), 0.0);
        }
        QVERIFY(layout == expected);
    }

    void noGroupDiffersFromEmptyGroup()
    {
        ChartStreamData none = sampleChart();
        none.groups.clear();
        ChartStreamData empty = sampleChart();
        empty.groups = {ChartStreamGroup{}};
        ChartStreamData outNone, outEmpty;
        QVERIFY(decodeChartStream(encodeChartStream(none), outNone));
        QVERIFY(decodeChartStream(encodeChartStream(empty), outEmpty));
        QVERIFY(outNone.groups.empty());
        QCOMPARE(outEmpty.groups.size(), size_t(1));
        QVERIFY(outEmpty.groups[0].members.empty());
    }

    void everyTruncationIsRefusedWithoutTouchingTarget()
    {
        const QByteArray bytes = encodeChartStream(sampleChart());
        // Runs from no bytes at all to one byte short; the full length is left out because it is
        // valid.
        for (qsizetype n = 0; n < bytes.size(); ++n) {
            ChartStreamData target;
            target.legendTitle = QStringLiteral("untouched");
            QString error;
            QVERIFY2(!decodeChartStream(QByteArrayView(bytes).first(n), target, &error), qPrintable(QString::number(n)));
            QVERIFY(!error.isEmpty());
            QCOMPARE(target.legendTitle, QStringLiteral("untouched"));
            // Starts with one span so that a decoder clearing the list before it refuses would be
            // caught.
            std::vector<ChartStreamPointSpan> spans(1);
            QVERIFY(!decodeChartStreamInPlace(QByteArrayView(bytes).first(n), target, spans));
            QCOMPARE(target.legendTitle, QStringLiteral("untouched"));
            QCOMPARE(spans.size(), size_t(1));
        }
    }

    void brokenStreamsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = encodeChartStream(sampleChart());
        QByteArray badMagic = good;
        badMagic[0] = 'X';
        QByteArray badVersion = good;
        // Byte 8 is the first after the 8-byte magic.
        badVersion[8] = 9;
        QByteArray trailing = good + QByteArray(1, '\0');
        // The title count (first field after the 12-byte head) claims 4 billion texts.
        QByteArray hugeCount = good;
        hugeCount[12] = hugeCount[13] = hugeCount[14] = hugeCount[15] = char(0xFF);
        // A flag byte that is neither 0 nor 1 (legend visibility follows the four text lists).
        ChartStreamData plain;
        QByteArray badFlag = encodeChartStream(plain);
        // The default chart has no texts, so each of the four lists is just a 4-byte count and the
        // flag sits at 12 + 16 = byte 28. In the sample chart the texts would push it further
        // back.
        badFlag[12 + 16] = 2;
        // A group member that names no series.
        ChartStreamData dangling = sampleChart();
        dangling.groups[0].members = {5};
        // A series on a custom axis that does not exist.
        ChartStreamData noAxis = sampleChart();
        noAxis.customAxes.clear();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("magic") << badMagic;
        QTest::newRow("version") << badVersion;
        QTest::newRow("trailing byte") << trailing;
        QTest::newRow("huge count") << hugeCount;
        QTest::newRow("flag") << badFlag;
        QTest::newRow("dangling group member") << encodeChartStream(dangling);
        QTest::newRow("missing custom axis") << encodeChartStream(noAxis);
        // Times the calendar cannot show: a redraw over such a range has nothing sensible to tick.
        const auto withTime = [](auto change) {
            ChartStreamData c = sampleChart();
            change(c);
            return encodeChartStream(c);
        };
        QTest::newRow("point at 1e15 days") << withTime([](ChartStreamData& c) { c.series[1].x[2] = 1e15; });
        // One day below the earliest time that must load, -693593.
        QTest::newRow("point before year 1") << withTime([](ChartStreamData& c) { c.series[0].x[0] = -693594.0; });
        QTest::newRow("point at infinity") << withTime([](ChartStreamData& c) { c.series[0].x[1] = std::numeric_limits<double>::infinity(); });
        QTest::newRow("bottom axis limit") << withTime([](ChartStreamData& c) { c.bottomAxis.maximum = 1e15; });
        QTest::newRow("top axis limit") << withTime([](ChartStreamData& c) { c.topAxis.minimum = -1e17; });
        QTest::newRow("vertical mark") << withTime([](ChartStreamData& c) { c.marks[0].position = 3e6; });
        QTest::newRow("line on the time axis") << withTime([](ChartStreamData& c) { c.lines[0].value = -1e300; });
    }

    void timesInsideTheCalendarLoad_data()
    {
        // These are the accepted edges of the range whose outside is refused above. NaN counts as
        // "no time" and loads, unlike infinity.
        QTest::addColumn<double>("time");
        QTest::newRow("01.01.0001") << -693593.0;
        QTest::newRow("last millisecond of 9999") << 2958466.0 - 1.0 / 86400000;
        QTest::newRow("no time") << std::numeric_limits<double>::quiet_NaN();
    }

    void timesInsideTheCalendarLoad()
    {
        QFETCH(double, time);
        ChartStreamData c = sampleChart();
        c.series[0].x[1] = time;
        c.bottomAxis.minimum = time;
        c.marks[0].position = time;
        // Values on a value axis are no times: any double stays.
        c.leftAxis.maximum = 1e300;
        c.marks[1].position = -1e300;
        ChartStreamData out;
        QString error;
        QVERIFY2(decodeChartStream(encodeChartStream(c), out, &error), qPrintable(error));
        // Compared by bits, since the NaN row would fail an ordinary comparison.
        QCOMPARE(bitsOf(out.series[0].x[1]), bitsOf(time));
    }

    void brokenStreamsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        // The target starts as a full chart, so partial overwriting or clearing by a refused
        // decode would change the series count or the title.
        ChartStreamData target = sampleChart();
        QVERIFY(!decodeChartStream(bytes, target));
        QCOMPARE(target.series.size(), size_t(2));
        QCOMPARE(target.title.first(), QStringLiteral("View / Channel 3"));
        std::vector<ChartStreamPointSpan> spans;
        QVERIFY(!decodeChartStreamInPlace(bytes, target, spans));
        QCOMPARE(target.series.size(), size_t(2));
        QVERIFY(spans.empty());
    }

    void fuzzSeedsAreValidStreams()
    {
        const QDir dir(QStringLiteral(CALDI_SOURCE_DIR "/tests/fuzz/corpus/fuzz_chart_stream"));
        const QStringList seeds = dir.entryList(QDir::Files);
        // A missing or empty folder gives an empty list, and without this check the loop would
        // pass having tested nothing.
        QVERIFY(!seeds.isEmpty());
        for (const QString& name : seeds) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            ChartStreamData c;
            QString error;
            QVERIFY2(decodeChartStream(f.readAll(), c, &error), qPrintable(name + ": " + error));
        }
    }

    // Stored streams stay byte for byte what they were: the figures are those of the encoder that
    // wrote the first streams.
    void encodingIsPinned()
    {
        const QByteArray bytes = encodeChartStream(sampleChart());
        QCOMPARE(bytes.size(), qsizetype(934));
        QCOMPARE(sha256(bytes), QByteArray("16d361c3cdc819b4716331f68cd45992249944fb6750f89797b2a7410df013a7"));
        // The chart passed here has no points of its own, so their counts as well as their
        // contents have to come from the point source.
        QCOMPARE(encodeChartStream(withoutPoints(sampleChart()), PointsOf(sampleChart())), bytes);
    }

    void pointSourceWritesTheSameStream()
    {
        ChartStreamData c = sampleChart();
        for (ChartStreamSeries& s : c.series) {
            // The sample's three labels and three colours would not match the 5000 points given to
            // each series below.
            s.labels.clear();
            s.pointColors.clear();
            s.x.clear();
            s.y.clear();
            for (int i = 0; i < 5000; ++i) {
                // One point per second, as times are counted in days: i = 4999 lies about 83
                // minutes after the first.
                s.x.push_back(45000 + i / 86400.0);
                s.y.push_back(std::sin(i * 0.01));
            }
        }
        const QByteArray bytes = encodeChartStream(c);
        QCOMPARE(sha256(bytes), QByteArray("d94d13a93320c0875b10c8a791971e6db5b5b17ea7b46d3bfcd5bb38f8d7ab44"));
        QCOMPARE(encodeChartStream(withoutPoints(c), PointsOf(c)), bytes);
    }

    void emptyChartRoundTrips()
    {
        // Starts from a filled chart, so whatever the decoder failed to replace would make the
        // result differ from the empty one.
        ChartStreamData out = sampleChart();
        QVERIFY(decodeChartStream(encodeChartStream(ChartStreamData()), out));
        QVERIFY(out == ChartStreamData());
    }
};

// The tests need only a core application, so they run without a display. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestChartStream)
#include "tst_chartstream.moc"
