/*
 * Checks how DataProcess writes and reads semicolon-separated recordings, how it converts older
 * layouts to the current one, and how its hidden chart filters series. Writer tests encode a
 * ChartStreamData into a buffer, load it, set header and meta values and compare the written bytes
 * and the result code. Reader tests go the other way: they pass file bytes to convertCSVToChart,
 * and a Received that was attached beforehand collects what the callbacks deliver. Many inputs are
 * the fixture base.csv with one line replaced, so each case differs from a readable file in a
 * single respect. Times are day numbers, and the time cells of the file count tenths of a second
 * from its start.
 */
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

// Date values count days, so one second is 1/86400 and ten seconds are written as 10 * second.
constexpr double second = 1.0 / 86400.0;
const double quietNaN = std::numeric_limits<double>::quiet_NaN();

// setData has to come before open, since QBuffer refuses new data while it is open. The buffer
// starts at position 0 and allows writing, which convertCSV needs because it replaces the content
// in place.
std::shared_ptr<QBuffer> bufferOf(const QByteArray& bytes = QByteArray())
{
    auto b = std::make_shared<QBuffer>();
    b->setData(bytes);
    b->open(QIODevice::ReadWrite);
    return b;
}

// A missing fixture aborts the whole run. An empty array would otherwise go to the reader as a
// valid input and fail later with a misleading result code. CALDI_FIXTURES has to be a string
// literal, because it is joined with the slash at compile time.
QByteArray fixture(const QString& name)
{
    QFile f(QStringLiteral(CALDI_FIXTURES "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

QByteArray crlf(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines)
        out += l.toUtf8() + "\r\n";
    return out;
}

// Fields without a parameter, such as active, horizontalAxis and customVerticalAxis, keep their
// defaults. Tests that need other values set them on series.back() right after the push.
ChartStreamSeries makeSeries(qint32 tag, const QString& title, TColor color, ChartStreamVAxis axis,
                             const std::vector<double>& x, const std::vector<double>& y)
{
    ChartStreamSeries s;
    s.tag = tag;
    s.title = title;
    s.color = color;
    s.verticalAxis = axis;
    s.x = x;
    s.y = y;
    return s;
}

// The chart takes the way through its stream format instead of being handed over as a structure,
// so each writer test also depends on encoding and decoding being right.
void loadChart(ProcessInterface& p, const ChartStreamData& c)
{
    p.setDataChart(bufferOf(encodeChartStream(c)));
}

// The 186 ms are no multiple of 100 on purpose: the file shows 14:03:07.1, which proves that the
// tenth is cut off, since rounding would give 14:03:07.2.
double exampleStart()
{
    TDateTime t = 0;
    tryEncodeDateTime({2024, 3, 5, 14, 3, 7, 186}, t);
    return t;
}

// The two-series chart of the file layout's example.
ChartStreamData exampleChart()
{
    const double t0 = exampleStart();
    const std::vector<double> x = {t0, t0 + 10 * second, t0 + 20 * second};
    ChartStreamData c;
    // Neither series here uses these two axes. They exist so that a test can add a series with
    // customVerticalAxis 0, as the round trip does.
    c.customAxes.resize(2);
    c.series.push_back(makeSeries(1, QStringLiteral("Temperature"), 0x0000FF, ChartStreamVAxis::Left, x, {20.5, 20.55, 20.6}));
    c.series.push_back(makeSeries(5, QStringLiteral("Pump"), 0x008000, ChartStreamVAxis::Right, x, {45, 45, 45.5}));
    return c;
}

// The chart is loaded last, but tests may load another one afterwards and keep the header, memo,
// units and exponents set here. The maps are locals that end with this function while the write
// comes later, so the tests hold only if DataProcess does not go on using the pointers.
void setUpExample(DataProcess& p)
{
    p.setHeaderType(QStringLiteral("CALDIMOREX_DATA"));
    p.setHeaderTitle(QStringLiteral("RecordData"));
    p.setHeaderDevice(QStringLiteral("DEV"));
    p.setHeaderSerialNo(815);
    p.setDataMemo(QStringLiteral("first test"));
    const std::map<int, QString> units = {{1, QStringLiteral("\u00B0C")}, {5, QStringLiteral("%")}};
    const std::map<int, int> exponents = {{1, -1}, {5, 0}};
    p.setMetaUnits(&units);
    p.setMetaExponents(&exponents);
    p.setDataProtocolEntry(exampleStart() + 10 * second, QStringLiteral("Segment 2"));
    loadChart(p, exampleChart());
}

// The first exponent belongs to the time and the others to the signals. With exponent -1 the value
// 20.5 is written as 205, while 20.55 would be 205.5 and therefore becomes 2055e-1. Pump has
// exponent 0, so 45 stays 45 and 45.5 becomes 455e-1. Ten seconds are 100 tenths, which is also
// the time of the protocol entry.
const QByteArray exampleFile = crlf({
    QStringLiteral("[TYPE];CALDIMOREX_DATA"), QStringLiteral("[VERSION];\"1.0\""), QStringLiteral("[TITLE];RecordData"),
    QStringLiteral("[DATE];05.03.2024"), QStringLiteral("[TIME];14:03:07.1"), QStringLiteral("[DEVICE];DEV"),
    QStringLiteral("[SERIALNO];815"), QString(), QString(), QStringLiteral("[MEMO];first test"), QString(), QString(),
    QStringLiteral("[PROTOCOL];100;Segment 2"), QString(), QString(), QStringLiteral("[SIGNAL];;1;5"),
    QStringLiteral("[UNIT];s;\u00B0C;%"), QStringLiteral("[EXPONENT];-1;-1;0"), QStringLiteral("[COLOR];;0000FF;008000"),
    QStringLiteral("[AXIS];;1;2"), QStringLiteral("[ACTIVE];;1;1"), QStringLiteral("[DATA];time;Temperature;Pump"),
    QStringLiteral(";0;205;45"), QStringLiteral(";100;2055e-1;45"), QStringLiteral(";200;206;455e-1")});

// Returns whatever was written even if the code is not 0, because the tests of the result codes
// look at the line where the writer stopped.
QByteArray write(ProcessInterface& p, int* code = nullptr)
{
    auto out = bufferOf();
    const int c = p.writeCSVMemoryStream(out);
    if (code)
        *code = c;
    return out->buffer();
}

// Everything the reader hands out through the six callbacks.
struct Received {
    // One element for each call, so a test can check how often the reader announced its series and
    // not only what it announced last.
    std::vector<std::vector<series>> seriesCalls;
    std::vector<datarecord> rows;
    QStringList titles;
    struct Mark {
        QString text;
        unsigned type;
        bool useTime;
        double time;
        size_t afterRows;
    };
    // Each mark also notes how many rows had arrived before it, which is the only record of the
    // order between the row and mark callbacks.
    std::vector<Mark> marks;
    // Each call replaces the whole map, so these show the latest delivery only.
    std::map<int, QString> units, descriptions;

    // The callbacks capture this object's address. It therefore has to stay in place and outlive
    // any read on p. Attaching a second Received to the same object diverts later deliveries to
    // that one.
    void attach(ProcessInterface& p)
    {
        p.registerScopeCallbacks([this](std::vector<series>* s) { seriesCalls.push_back(*s); },
                                 [this](datarecord* r) { rows.push_back(*r); },
                                 [this](QString t, bool) { titles.append(t); },
                                 [this](QString t, unsigned type, bool useTime, double time) {
                                     marks.push_back({t, type, useTime, time, rows.size()});
                                 },
                                 [this](std::map<int, QString>* u) { units = *u; },
                                 [this](std::map<int, QString>* d) { descriptions = *d; });
    }
};

int read(ProcessInterface& p, const QByteArray& bytes, bool append = false)
{
    return p.convertCSVToChart(bufferOf(bytes), append);
}

// Makes an exact comparison possible: QCOMPARE on doubles tolerates small differences, and ==
// treats two NaNs as different and the two zeros as equal.
quint64 bitsOf(double v)
{
    quint64 b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

} // namespace

// Qt Test runs a function once for each row of the function with the same name plus _data. Objects
// are built inside each test, so no DataProcess carries state from one test to another.
class TestDataProcess : public QObject {
    Q_OBJECT

private slots:
    // ---- writer ---------------------------------------------------------------------------------

    void exampleFileComesOutByteForByte()
    {
        DataProcess p;
        setUpExample(p);
        int code = -1;
        const QByteArray bytes = write(p, &code);
        QCOMPARE(code, 0);
        QCOMPARE(bytes, exampleFile);
        QCOMPARE(write(p), exampleFile);  // a loaded chart writes the same every time
    }

    void valueCells_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<QByteArray>("cell");
        // The cell is the float text without its comma, and the exponent counts the digits that
        // stood behind it: 20,5 becomes 205e-1 and 1234,56789 becomes 123456789e-5. A leading zero
        // stays, so 0,5 is 05e-1.
        QTest::newRow("20.5") << 20.5 << QByteArray("205e-1");
        QTest::newRow("-20.5") << -20.5 << QByteArray("-205e-1");
        QTest::newRow("0.5") << 0.5 << QByteArray("05e-1");
        QTest::newRow("1234.56789") << 1234.56789 << QByteArray("123456789e-5");
        QTest::newRow("0.00012") << 0.00012 << QByteArray("000012e-5");
        // Float text that already has an exponent is kept with its comma, as 1,2e-5 and 1,5e15
        // show. Removing the comma would need a second exponent in the cell.
        QTest::newRow("0.000012") << 0.000012 << QByteArray("1,2e-5");
        QTest::newRow("2010") << 2010.0 << QByteArray("2010");
        // Very small values collapse to a plain 0, so a value below this limit survives only if
        // the signal's exponent scales it up first.
        QTest::newRow("0.000004") << 0.000004 << QByteArray("0");
        QTest::newRow("1.5e15") << 1.5e15 << QByteArray("1,5e15");
        QTest::newRow("-0.25") << -0.25 << QByteArray("-025e-2");
        QTest::newRow("1e20") << 1e20 << QByteArray("1e20");
        // NaN has a text of its own so that a gap can be read back as a gap. Infinity has none and
        // turns into 0.
        QTest::newRow("nan") << quietNaN << QByteArray("NAN");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QByteArray("0");
    }

    void valueCells()
    {
        QFETCH(double, v);
        QFETCH(QByteArray, cell);
        QByteArray out;
        dataprocess::appendValueCell(v, out);
        QCOMPARE(out, cell);
    }

    void fastFloatTextMatchesFloatToStr()
    {
        // The writer's byte formatter must give exactly the platform's general float text.
        QRandomGenerator rng(4711);
        FormatSettings fs;
        // The separator has to be the same as the one passed to floatToChars below, or each
        // fractional value would differ.
        fs.decimalSeparator = QLatin1Char(',');
        std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 1e15, 999999999999999.0, 999999999999999.4,
                                      999999999999999.6, 1e-5, 1.5e15, 123456789012345.6, 0.1 + 0.2, 2036.9999999999998,
                                      2037.0000000000002, 1e300, 5e-324, quietNaN, std::numeric_limits<double>::infinity()};
        for (int i = 0; i < 20000; ++i) {
            // Dividing by 100 and multiplying again can leave an error in the last bit, which
            // produces numbers that are almost whole, where rounding to 15 digits matters.
            const double scaled = std::round(rng.generateDouble() * 1e6) / 100.0 * 100.0;
            values.push_back(scaled);
            values.push_back(-rng.generateDouble() * std::pow(10.0, rng.bounded(-30, 30)));
            quint64 bits = rng.generate64();
            double any;
            // Copies random bits into a double, so infinities, NaNs and subnormal numbers can turn
            // up beside ordinary values.
            std::memcpy(&any, &bits, sizeof any);
            values.push_back(any);
            // Adds 0, 1 or 2 billionths to a nearly whole number, so the digits far behind the
            // comma decide between a short and a long text.
            values.push_back(double(rng.bounded(1000000)) / 1000.0 * 1000.0 + 1e-9 * rng.bounded(3));
        }
        for (double v : values) {
            char buf[32];
            // The buffer is not treated as a terminated string: only the returned length says
            // where the text ends, and it has to fit the 32 bytes.
            const int n = floatToChars(v, buf, ',');
            QCOMPARE(QString::fromLatin1(buf, n), floatToStr(v, fs));
        }
    }

    // The writer stops at the first thing it lacks and leaves the lines before that in the buffer.
    // lastLine is the final line expected there. An empty lastLine means that it stops ahead of
    // the [SIGNAL] line.
    void writerResultCodes_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("lastLine");
        QTest::newRow("4 no device") << "nodevice" << 4 << QByteArray("[TIME];14:03:07.1");
        QTest::newRow("5 no serial") << "noserial" << 5 << QByteArray("[DEVICE];DEV");
        QTest::newRow("2 no series") << "noseries" << 2 << QByteArray("");
        QTest::newRow("6 tag -1") << "tagless" << 6 << QByteArray("");
        QTest::newRow("7 no units") << "nounits" << 7 << QByteArray("[SIGNAL];;1;5");
        QTest::newRow("8 unit missing") << "unitmissing" << 8 << QByteArray("[SIGNAL];;1;5");
        QTest::newRow("9 no exponents") << "noexponents" << 9 << QByteArray("[UNIT];s;\xC2\xB0" "C;%");
        QTest::newRow("10 exponent missing") << "exponentmissing" << 10 << QByteArray("[UNIT];s;\xC2\xB0" "C;%");
        QTest::newRow("3 no points") << "nopoints" << 3 << QByteArray("[DATA];time;Temperature;Pump");
    }

    void writerResultCodes()
    {
        QFETCH(QString, setup);
        QFETCH(int, code);
        QFETCH(QByteArray, lastLine);
        DataProcess p;
        setUpExample(p);
        ChartStreamData c = exampleChart();
        const std::map<int, QString> unitsFor1 = {{1, QStringLiteral("x")}};
        const std::map<int, QString> noUnits;
        const std::map<int, int> noExponents;
        const std::map<int, int> exponentsFor1 = {{1, 0}};
        if (setup == "nodevice" || setup == "noserial") {
            // clear removes the device and the serial number, and loading the chart again brings
            // back the start time. The output therefore gets as far as [TIME] for code 4, or as
            // far as [DEVICE] for code 5 once the device is set.
            p.clear();
            loadChart(p, c);
            if (setup == "noserial")
                p.setHeaderDevice(QStringLiteral("DEV"));
        } else if (setup == "noseries") {
            c.series.clear();
            p.clear();
            setUpExample(p);
            // Empties the chart only. The header stays complete, so the missing series are the
            // first thing to stop the writer.
            p.hiddenChart().clearChart();
        } else if (setup == "tagless") {
            // The bad tag is on the second series, yet no [SIGNAL] line may appear: the ids have
            // to be checked before the line goes out.
            c.series[1].tag = -1;
            loadChart(p, c);
        } else if (setup == "nounits") {
            // An empty map gives code 7. A map that has entries but lacks id 5 gives code 8, and
            // codes 9 and 10 make the same distinction for the exponents.
            p.setMetaUnits(&noUnits);
        } else if (setup == "unitmissing") {
            p.setMetaUnits(&unitsFor1);
        } else if (setup == "noexponents") {
            p.setMetaExponents(&noExponents);
        } else if (setup == "exponentmissing") {
            p.setMetaExponents(&exponentsFor1);
        } else if (setup == "nopoints") {
            // Without points the code comes last of all, after the [DATA] line with the titles has
            // already been written.
            for (ChartStreamSeries& s : c.series)
                s.x.clear(), s.y.clear();
            DataProcess fresh;
            setUpExample(fresh);
            loadChart(fresh, c);
            int got = -1;
            const QByteArray bytes = write(fresh, &got);
            QCOMPARE(got, code);
            QVERIFY(bytes.endsWith(lastLine + "\r\n"));
            return;
        }
        int got = -1;
        const QByteArray bytes = write(p, &got);
        QCOMPARE(got, code);
        if (lastLine.isEmpty()) {
            // Ends after the header's empty lines or the memo / protocol block.
            QVERIFY(bytes.endsWith("\r\n\r\n"));
            QVERIFY(!bytes.contains("[SIGNAL]"));
        } else {
            QVERIFY2(bytes.endsWith(lastLine + "\r\n"), bytes.right(60).constData());
        }
    }

    // Nothing is set and no chart is loaded, so the date is that of day number 0, 30.12.1899. The
    // output ends where the missing device stops it with code 4.
    void freshObjectWritesDefaults()
    {
        DataProcess p;
        int code = -1;
        QCOMPARE(write(p, &code),
                 QByteArray("[TYPE];PROCESS_DATA\r\n[VERSION];\"1.0\"\r\n[TITLE];ServiceData\r\n[DATE];30.12.1899\r\n"
                            "[TIME];00:00:00.0\r\n"));
        QCOMPARE(code, 4);
    }

    void optionalHeaderLinesAndMemoSplitting()
    {
        DataProcess p;
        setUpExample(p);
        p.setHeaderInterface(QStringLiteral("RS232 COM1"));
        p.setHeaderAufnr(-12);
        p.setHeaderElmnr(7);
        // Drops the memo text from setUpExample, so that the block below consists of the new texts
        // only.
        p.setDataMemoClear();
        // A line break inside a memo text starts a new memo line, and an empty text still yields
        // one. The two calls therefore give three lines: the first follows the tag and the others
        // start with a semicolon.
        p.setDataMemo(QStringLiteral("one\r\ntwo"));
        p.setDataMemo(QString());
        const QByteArray bytes = write(p);
        QVERIFY(bytes.contains("[SERIALNO];815\r\n[INTERFACE];RS232 COM1\r\n[AUFNR];-12\r\n[ELMNR];7\r\n\r\n\r\n"
                               "[MEMO];one\r\n;two\r\n;\r\n\r\n\r\n[PROTOCOL]"));
    }

    void protocolEntriesOnlyAtPoints()
    {
        DataProcess p;
        setUpExample(p);
        DataProcess q;
        setUpExample(q);
        // Between two points: not written, block is "[PROTOCOL]" and one empty line.
        std::map<double, QString> none;
        DataProcess r;
        r.setHeaderDevice(QStringLiteral("DEV"));
        r.setHeaderSerialNo(1);
        const std::map<int, QString> units = {{1, "a"}, {5, "b"}};
        const std::map<int, int> exps = {{1, 0}, {5, 0}};
        r.setMetaUnits(&units);
        r.setMetaExponents(&exps);
        r.setDataProtocolEntry(exampleStart() + 5 * second, QStringLiteral("between"));
        loadChart(r, exampleChart());
        const QByteArray bytes = write(r);
        QVERIFY(bytes.contains("\r\n\r\n[PROTOCOL]\r\n\r\n[SIGNAL]"));
        QVERIFY(!bytes.contains("between"));
    }

    // Entries are matched by the point's time in milliseconds, not by the printed cell. The points
    // at 0 and 1 ms both print as 0 tenths, yet each gets its own entry.
    void protocolEntriesByExactTime()
    {
        const double t0 = exampleStart();
        const double oneMs = 0.001 * second;
        ChartStreamData c;
        c.series.push_back(makeSeries(1, "T", 0, ChartStreamVAxis::Left, {t0, t0 + oneMs, t0 + 2 * oneMs}, {1, 2, 3}));
        DataProcess p;
        // A semicolon would open a new cell and a line break would end the line, so the written
        // device is "D,E F".
        p.setHeaderDevice("D;E\r\nF");
        p.setHeaderSerialNo(1);
        const std::map<int, QString> units = {{1, "K"}};
        const std::map<int, int> exps = {{1, 0}};
        p.setMetaUnits(&units);
        p.setMetaExponents(&exps);
        p.setDataProtocolEntry(t0, "a");
        p.setDataProtocolEntry(t0, "b");  // same time: replaces the text
        p.setDataProtocolEntry(t0 + oneMs, "c");
        // NaN equals no time at all, so this entry must neither be written nor disturb the entries
        // around it.
        p.setDataProtocolEntry(quietNaN, "never");
        loadChart(p, c);
        const QByteArray bytes = write(p);
        QVERIFY(bytes.contains("[DEVICE];D,E F\r\n"));
        QVERIFY(bytes.contains("[PROTOCOL];0;b\r\n;0;c\r\n\r\n\r\n[SIGNAL]"));
    }

    // The point in the middle has NaN as its time. It must not take an entry, and it must not stop
    // the search either: "late" belongs to the point two seconds after the start and is written
    // with time 20.
    void protocolEntriesNeverMatchAPointWithoutTime()
    {
        const double t0 = exampleStart();
        ChartStreamData c;
        c.series.push_back(makeSeries(1, "T", 0, ChartStreamVAxis::Left, {t0, quietNaN, t0 + 2 * second}, {1, 2, 3}));
        DataProcess p;
        p.setHeaderDevice("D");
        p.setHeaderSerialNo(1);
        const std::map<int, QString> units = {{1, "K"}};
        const std::map<int, int> exps = {{1, 0}};
        p.setMetaUnits(&units);
        p.setMetaExponents(&exps);
        p.setDataProtocolEntry(t0, "first");
        p.setDataProtocolEntry(t0 + 2 * second, "late");
        loadChart(p, c);
        const QByteArray bytes = write(p);
        QVERIFY2(bytes.contains("[PROTOCOL];0;first\r\n;20;late\r\n\r\n\r\n[SIGNAL]"), bytes.constData());
    }

    // A jump of more than 59 and less than 61 minutes, forwards or backwards, counts as a clock
    // change, and the step before it is used instead. The step was 10 s, so the row after 100 gets
    // 200. The 3570 s case shows that no full hour is subtracted, as that would give 70. At
    // exactly 59 minutes the jump is real: 10 s + 3540 s make 35500 tenths.
    void clockChanges_data()
    {
        QTest::addColumn<double>("gapSeconds");  // between the second and the third sample
        QTest::addColumn<QByteArray>("lastRow");
        QTest::newRow("spring forward") << 3610.0 << QByteArray(";200;3");
        QTest::newRow("autumn back") << -3590.0 << QByteArray(";200;3");
        QTest::newRow("59 min 30 s") << 3570.0 << QByteArray(";200;3");
        QTest::newRow("exactly 59 min") << 3540.0 << QByteArray(";35500;3");
        QTest::newRow("exactly 61 min") << 3660.0 << QByteArray(";36700;3");
    }

    void clockChanges()
    {
        QFETCH(double, gapSeconds);
        QFETCH(QByteArray, lastRow);
        const double t0 = exampleStart();
        const std::vector<double> x = {t0, t0 + 10 * second, t0 + (10 + gapSeconds) * second};
        ChartStreamData c;
        c.series.push_back(makeSeries(1, "T", 0, ChartStreamVAxis::Left, x, {1, 2, 3}));
        DataProcess p;
        p.setHeaderDevice("D");
        p.setHeaderSerialNo(1);
        const std::map<int, QString> units = {{1, "K"}};
        const std::map<int, int> exps = {{1, 0}};
        p.setMetaUnits(&units);
        p.setMetaExponents(&exps);
        p.setDataProtocolEntry(x[2], "after the change");
        loadChart(p, c);
        const QByteArray bytes = write(p);
        QVERIFY2(bytes.endsWith(";0;1\r\n;100;2\r\n" + lastRow + "\r\n"), bytes.right(40).constData());
        // The protocol entry has to show the corrected time of its row. Cutting lastRow at its
        // last semicolon leaves that time cell, for example ";200".
        QVERIFY(bytes.contains("[PROTOCOL]" + lastRow.left(lastRow.lastIndexOf(';')) + ";after the change\r\n"));
        // A second write must give the same bytes, so the correction may not change the times in
        // the chart.
        QCOMPARE(write(p), bytes);
    }

    // Thirty days are 2592000000 ms, more than the 2147483647 that a signed 32-bit number can
    // hold. In tenths the cell is 25920000, which fits again, so only a step through 32-bit
    // milliseconds would go wrong.
    void timeValuesBeyond25DaysDoNotOverflow()
    {
        const double t0 = exampleStart();
        ChartStreamData c;
        c.series.push_back(makeSeries(1, "T", 0, ChartStreamVAxis::Left, {t0, t0 + 30.0}, {1, 2}));
        DataProcess p;
        p.setHeaderDevice("D");
        p.setHeaderSerialNo(1);
        const std::map<int, QString> units = {{1, "K"}};
        const std::map<int, int> exps = {{1, 0}};
        p.setMetaUnits(&units);
        p.setMetaExponents(&exps);
        loadChart(p, c);
        QVERIFY(write(p).endsWith(";0;1\r\n;25920000;2\r\n"));
    }

    // ---- obvious faults of the writer -------------------------------------------------------------

    void cellsAreCleanedSoTheFileStaysReadable()
    {
        DataProcess p;
        setUpExample(p);
        ChartStreamData c = exampleChart();
        c.series[0].title = QStringLiteral("Temp;int\r\nernal");
        c.series[1].title = QStringLiteral("Pu\rmp\n");
        loadChart(p, c);
        const std::map<int, QString> units = {{1, QStringLiteral("\u00B0C;x")}, {5, QStringLiteral("%\r\n")}};
        const std::map<int, QString> descriptions = {{1, QStringLiteral("a;b\nc")}};
        p.setMetaUnits(&units);
        p.setMetaDescriptions(&descriptions);
        p.setDataProtocolEntry(exampleStart() + 10 * second, QStringLiteral("Segment;2\r\nstart"));
        p.setDataMemoClear();
        p.setDataMemo(QStringLiteral("keeps; semicolon\rlone CR"));
        const QByteArray bytes = write(p);
        QVERIFY(bytes.contains("[DATA];time;Temp,internal;Pu mp \r\n"));
        QVERIFY(bytes.contains("[UNIT];s;\xC2\xB0" "C,x;% \r\n"));
        // Signal 5 has no description, but its empty cell has to be there so that the line keeps
        // one cell for each signal.
        QVERIFY(bytes.contains("[DESCRIPTION];;a,b c;\r\n"));
        QVERIFY(bytes.contains("[PROTOCOL];100;Segment,2 start\r\n"));
        QVERIFY(bytes.contains("[MEMO];keeps; semicolon lone CR\r\n"));

        DataProcess r;
        Received got;
        got.attach(r);
        QCOMPARE(read(r, bytes), 0);
        QCOMPARE(got.seriesCalls.size(), size_t(1));
        QCOMPARE(got.seriesCalls[0].size(), size_t(2));
        QCOMPARE(got.seriesCalls[0][1].title, QStringLiteral("Pu mp "));
        QCOMPARE(r.readDataProtocol().size(), size_t(1));
        // The reader ends each memo line with CR LF, also the last one, so the text returned is
        // longer than the one that was set.
        QCOMPARE(r.readDataMemo(), QStringLiteral("keeps; semicolon lone CR\r\n"));
        QCOMPARE(got.rows.size(), size_t(3));
    }

    // The ohm sign, the single-character degree Celsius and the Chinese title do not exist in
    // Windows-1252. Any detour through that code page on the way out or back would lose them.
    void textsGoStraightToUtf8()
    {
        DataProcess p;
        setUpExample(p);
        const std::map<int, QString> units = {{1, QStringLiteral("\u03A9 \u2103")}, {5, QStringLiteral("\u00B5m")}};
        p.setMetaUnits(&units);
        ChartStreamData c = exampleChart();
        c.series[0].title = QStringLiteral("\u6E29\u5EA6");
        loadChart(p, c);
        DataProcess r;
        Received got;
        got.attach(r);
        QCOMPARE(read(r, write(p)), 0);
        QCOMPARE(got.units[1], QStringLiteral("\u03A9 \u2103"));
        QCOMPARE(got.units[5], QStringLiteral("\u00B5m"));
        QCOMPARE(got.seriesCalls[0][0].title, QStringLiteral("\u6E29\u5EA6"));
    }

    // Pump has only two points, so the third temperature has no partner. The writer stops at the
    // shortest series and does not fill up the row.
    void seriesOfDifferentLengthWriteOnlyCompleteRows()
    {
        DataProcess p;
        setUpExample(p);
        ChartStreamData c = exampleChart();
        c.series[1].x.resize(2);
        c.series[1].y.resize(2);
        loadChart(p, c);
        const QByteArray bytes = write(p);
        QVERIFY(bytes.endsWith("[DATA];time;Temperature;Pump\r\n;0;205;45\r\n;100;2055e-1;45\r\n"));
    }

    void cleaningLeavesNoStaleRows()
    {
        DataProcess p;
        setUpExample(p);
        ChartStreamData c = exampleChart();
        // Series 0 (3 points) is outside the group; the kept series has only 2 points.
        c.series[1].x.resize(2);
        c.series[1].y.resize(2);
        // Group members are positions in the series list, not tags: 1 means Pump, whose tag is 5.
        c.groups = {ChartStreamGroup{"shown", {1}}};
        loadChart(p, c);
        QCOMPARE(p.hiddenChart().getValueCount(), 3);
        p.cleanUserData();
        QCOMPARE(p.hiddenChart().getSeriesCount(), 1);
        QCOMPARE(p.hiddenChart().getValueCount(), 3);  // the count of the load stays
        // The rows follow the length of the series that is left, not the value count of 3.
        // Otherwise a third row would be written from data that no longer belongs to a series.
        QVERIFY(write(p).endsWith("[ACTIVE];;1\r\n[DATA];time;Pump\r\n;0;45\r\n;100;45\r\n"));
    }

    // A load that fails must not leave the previous chart behind. Otherwise the next write would
    // put out old data with code 0 instead of stopping with code 2.
    void failedChartLoadLeavesNoSeries()
    {
        DataProcess p;
        setUpExample(p);
        QCOMPARE(p.hiddenChart().getSeriesCount(), 2);
        p.setDataChart(bufferOf("garbage"));
        QCOMPARE(p.hiddenChart().getSeriesCount(), 0);
        QCOMPARE(p.hiddenChart().getValueCount(), 0);
        int code = -1;
        write(p, &code);
        QCOMPARE(code, 2);
    }

    // ---- reader ---------------------------------------------------------------------------------

    void writtenFileReadsBackThroughTheCallbacks()
    {
        DataProcess p;
        setUpExample(p);
        ChartStreamData c = exampleChart();
        const double t0 = exampleStart();
        const std::vector<double> x = {t0, t0 + 10 * second, t0 + 20 * second};
        // The values are chosen to be hard to carry through text: a gap, a very small number and
        // one with 15 digits. With exponent -3 the small one is scaled to -1.25e-4 before it is
        // written, so it does not collapse to 0.
        c.series.push_back(makeSeries(9, "Third", 0xABCDEF, ChartStreamVAxis::Custom, x, {quietNaN, -1.25e-7, 123456789012345.0}));
        c.series.back().customVerticalAxis = 0;
        c.series.back().active = false;
        c.series[1].y = {-0.0, 1e300, -3.14159265358979};
        loadChart(p, c);
        const std::map<int, QString> units = {{1, "\u00B0C"}, {5, "%"}, {9, "bar"}};
        const std::map<int, int> exponents = {{1, -1}, {5, 0}, {9, -3}};
        const std::map<int, QString> descriptions = {{5, "pump speed"}};
        const std::map<int, bool> activeDefault = {{1, true}};
        p.setMetaUnits(&units);
        p.setMetaExponents(&exponents);
        p.setMetaDescriptions(&descriptions);
        p.setMetaAciveDefault(&activeDefault);
        p.setHeaderInterface("COM3");
        const QByteArray bytes = write(p);

        DataProcess r;
        Received got;
        got.attach(r);
        QCOMPARE(read(r, bytes), 0);
        QCOMPARE(got.seriesCalls.size(), size_t(1));
        const std::vector<series>& s = got.seriesCalls[0];
        QCOMPARE(s.size(), size_t(3));
        QCOMPARE(s[0].title, QStringLiteral("Temperature"));
        QCOMPARE(s[0].tag, 1);
        QCOMPARE(s[0].colour, 0x0000FFu);
        // The file counts axes from 1, the reader's values start at 0: left is 1 in the file and 0
        // here, right is 2 and 1. The first custom axis is 3 in both.
        QCOMPARE(int(s[0].axis), 0);
        QCOMPARE(int(s[1].axis), 1);
        QCOMPARE(int(s[2].axis), 3);
        QCOMPARE(s[2].colour, 0xABCDEFu);
        QVERIFY(s[0].active && s[1].active && !s[2].active);
        QCOMPARE(got.rows.size(), size_t(3));
        // The header stores the start only to a tenth of a second, so the integer division cuts
        // the 186 ms to 100. The times read are 86 ms earlier than those of the original chart,
        // but the distances between rows stay the same.
        const double start = dataprocess::toMs(t0) / 100 * 100 / 86400000.0;
        for (size_t i = 0; i < 3; ++i) {
            QCOMPARE(dataprocess::toMs(got.rows[i].time), dataprocess::toMs(start) + qint64(i) * 10000);
            QCOMPARE(got.rows[i].values.size(), size_t(3));
            // Bits are compared so that the gap has to come back as NaN and 1e300 without loss.
            // Negative zero is the exception and returns as plain zero.
            for (size_t k = 0; k < 3; ++k)
                QCOMPARE(bitsOf(got.rows[i].values[k]), bitsOf(c.series[k].y[i] == 0 ? 0.0 : c.series[k].y[i]));
        }
        QCOMPARE(got.titles, QStringList{QStringLiteral("DEV / 815 / 05.03.2024 14:03:07")});
        QCOMPARE(got.units, units);
        QCOMPARE(got.descriptions[5], QStringLiteral("pump speed"));
        QCOMPARE(got.descriptions[1], QString());
        QCOMPARE(r.readHeaderDateTime(), QStringLiteral("05.03.2024 14:03:07"));
        QCOMPARE(r.readHeaderInterface(), QStringLiteral("COM3"));
        QCOMPARE(r.readDataMemo(), QStringLiteral("first test\r\n"));
        // Signals that were missing from the map given to the writer come back as false and not as
        // missing.
        QCOMPARE(r.readActiveDefault(), (std::map<int, bool>{{1, true}, {5, false}, {9, false}}));
        QCOMPARE(r.readActive(), (std::vector<int>{1, 5}));
        // The protocol entry comes back as a mark right after its row.
        QCOMPARE(got.marks.size(), size_t(1));
        QCOMPARE(got.marks[0].text, QStringLiteral("Segment 2"));
        QCOMPARE(got.marks[0].type, 2u);
        QCOMPARE(got.marks[0].useTime, false);
        // The entry lies at 100 tenths, the time of the second row, so two rows must have arrived
        // when the mark comes.
        QCOMPARE(got.marks[0].afterRows, size_t(2));

        // Written again from what was read (a chart of the times as read): the same bytes come out,
        // with the file's own units, exponents, descriptions and protocol.
        ChartStreamData again = c;
        // Copies times and values as read, so that the second write starts from the shortened
        // start time and still has to reach the same bytes.
        for (size_t k = 0; k < again.series.size(); ++k)
            for (size_t i = 0; i < 3; ++i) {
                again.series[k].x[i] = got.rows[i].time;
                again.series[k].y[i] = got.rows[i].values[k];
            }
        // This map lacks ids 5 and 9 and has another unit for id 1. The write succeeds with the
        // old bytes only because the units of the file just read take precedence.
        const std::map<int, QString> otherUnits = {{1, "x"}};
        r.setMetaUnits(&otherUnits);
        r.setHeaderType("CALDIMOREX_DATA");
        r.setHeaderTitle("RecordData");
        r.setHeaderDevice("DEV");
        r.setHeaderSerialNo(815);
        r.setHeaderInterface("COM3");
        r.setDataMemo("first test");
        r.setMetaAciveDefault(&activeDefault);
        loadChart(r, again);
        QCOMPARE(write(r), bytes);
    }

    void resultCodeFixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("code");
        const QDir dir(QStringLiteral(CALDI_FIXTURES));
        // Each matching file becomes a test row, so a new fixture needs a proper name and no code
        // here.
        for (const QString& name : dir.entryList({"code_*.csv", "legacy_code_*.csv"}, QDir::Files, QDir::Name)) {
            // Takes the expected code from the file name, which is the second part, or the third
            // after "legacy": legacy_code_19_row_time_not_a_number.csv expects 19. A part that is
            // no number would count as 0.
            const QString digits = name.section('_', name.startsWith("legacy") ? 2 : 1, name.startsWith("legacy") ? 2 : 1);
            QTest::newRow(qPrintable(name)) << name << digits.toInt();
        }
        QTest::newRow("base.csv") << QStringLiteral("base.csv") << 0;
    }

    void resultCodeFixtures()
    {
        QFETCH(QString, file);
        QFETCH(int, code);
        DataProcess p;
        Received got;
        got.attach(p);
        QCOMPARE(read(p, fixture(file)), code);
    }

    // Header faults and row faults differ. A byte-order mark or a missing version sets the result
    // code, but the three rows are still delivered. An unreadable time stops the reading, so only
    // the rows before it arrive.
    void readerEdges_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("rows");
        const QByteArray base = fixture("base.csv");
        // Without its CR LF the last row may be incomplete, for example a number cut in the
        // middle. It is dropped and code 1 reports it.
        QTest::newRow("last row without line end: cut") << base.chopped(2) << 1 << 2;
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + base << 21 << 3;
        QTest::newRow("lone LF line ends") << QByteArray(base).replace("\r\n", "\n") << 0 << 3;
        QTest::newRow("row with letters in time") << QByteArray(base).replace(";100;2055e-1;45", ";1x0;2055e-1;45") << 19 << 1;
        QTest::newRow("version missing") << QByteArray(base).replace("[VERSION];\"1.0\"\r\n", "") << 22 << 3;
        QTest::newRow("time of 8 characters") << QByteArray(base).replace("14:03:07.1", "14:03:07") << 0 << 3;
    }

    void readerEdges()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        QFETCH(int, rows);
        DataProcess p;
        Received got;
        got.attach(p);
        QCOMPARE(read(p, bytes), code);
        QCOMPARE(int(got.rows.size()), rows);
    }

    void emptyValueCellKeepsItsColumn()
    {
        QByteArray bytes = fixture("base.csv");
        // An empty cell must become a gap in its own column. If it were skipped, the 45 would move
        // to the first signal.
        bytes.replace(";100;2055e-1;45", ";100;;45");
        bytes.replace(";200;206;455e-1", ";200;206");
        DataProcess p;
        Received got;
        got.attach(p);
        QCOMPARE(read(p, bytes), 0);
        QCOMPARE(got.rows.size(), size_t(3));
        QVERIFY(std::isnan(got.rows[1].values[0]));
        QCOMPARE(got.rows[1].values[1], 45.0);
        QCOMPARE(got.rows[2].values.size(), size_t(2));  // a short row still has a value per series
        QCOMPARE(got.rows[2].values[0], 20.6);
        QVERIFY(std::isnan(got.rows[2].values[1]));
    }

    void shortAttributeLinesFallBackToDefaults()
    {
        QByteArray bytes = fixture("base.csv");
        bytes.replace("[COLOR];;0000FF;008000", "[COLOR];;0000FF");
        bytes.replace("[AXIS];;1;2", "[AXIS];;2");
        bytes.replace("[ACTIVE];;1;1", "[ACTIVE];;0");
        DataProcess p;
        // The file names a colour for the first signal only, so the second takes its colour from
        // this map. The missing axis follows the unit, and the missing active flag counts as true.
        const std::map<int, QString> colors = {{5, "0x00FF00"}};
        p.setMetaColors(&colors);
        Received got;
        got.attach(p);
        QCOMPARE(read(p, bytes), 0);
        const std::vector<series>& s = got.seriesCalls.at(0);
        QCOMPARE(s[1].colour, 0x00FF00u);
        QCOMPARE(int(s[0].axis), 1);
        QCOMPARE(int(s[1].axis), 1);  // unit "%": right axis
        QVERIFY(!s[0].active);
        QVERIFY(s[1].active);
    }

    void colourAndAxisDefaultsWithoutLines()
    {
        QByteArray bytes = fixture("base.csv");
        bytes.replace("[COLOR];;0000FF;008000\r\n", "");
        bytes.replace("[AXIS];;1;2\r\n", "");
        DataProcess p;
        Received got;
        got.attach(p);
        QCOMPARE(read(p, bytes), 0);
        const std::vector<series>& s = got.seriesCalls.at(0);
        // With neither a colour line nor a colour map the series become white.
        QCOMPARE(s[0].colour, 0xFFFFFFu);
        QCOMPARE(int(s[0].axis), 0);  // "°C"
        QCOMPARE(int(s[1].axis), 1);
        // A map entry takes precedence over the axis derived from the unit. Its texts use the
        // numbering of the file, so "2" arrives as 1, the right axis, and "3" stays 3.
        const std::map<int, QString> axes = {{1, "2"}, {5, "3"}};
        p.setMetaAxes(&axes);
        Received again;
        again.attach(p);
        QCOMPARE(read(p, bytes), 0);
        QCOMPARE(int(again.seriesCalls.at(0)[0].axis), 1);
        QCOMPARE(int(again.seriesCalls.at(0)[1].axis), 3);
    }

    void bitfieldGroupsBecomeSeriesAndValues()
    {
        QByteArray bytes = fixture("base.csv");
        // Splits signal 5 into groups of bits from the lowest up: one bit for a, two unnamed bits
        // that are passed over, three bits for b. For 45, binary 101101, a is 1, the skipped pair
        // is 10 and b is 101, which is 5.
        bytes.replace("[SIGNAL];;1;5", "[BITFIELD];5;a:1;:2;b:3\r\n[SIGNAL];;1;5");
        bytes.replace(";0;205;45", ";0;205;45");
        DataProcess p;
        Received got;
        got.attach(p);
        QCOMPARE(read(p, bytes), 0);
        const std::vector<series>& s = got.seriesCalls.at(0);
        QCOMPARE(s.size(), size_t(4));
        QCOMPARE(s[2].title, QStringLiteral("a"));
        QCOMPARE(s[3].title, QStringLiteral("b"));
        // The bit series share the tag of the signal they come from and start inactive. A tag
        // alone therefore no longer identifies a series.
        QVERIFY(s[2].bitfield && !s[2].active && s[3].tag == 5);
        QCOMPARE(got.rows[0].values, (std::vector<double>{20.5, 45, 1, 5}));
        // 455e-1 is no integer: a gap in its column and bit series, the row's other value as it is.
        QCOMPARE(got.rows.size(), size_t(3));
        QCOMPARE(got.rows[2].values.size(), size_t(4));
        QCOMPARE(got.rows[2].values[0], 20.6);
        for (size_t k = 1; k < 4; ++k)
            QVERIFY(std::isnan(got.rows[2].values[k]));
    }

    void hostileWidthsAndExponentsStayInRange_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("rows");
        const QByteArray base = fixture("base.csv");
        // A group this wide reaches far beyond bit 15: the line drops it, and every row is read.
        QTest::newRow("huge named width") << QByteArray(base).replace("[SIGNAL];;1;5", "[BITFIELD];5;a:1;b:2147483647\r\n[SIGNAL];;1;5") << 0 << 3;
        // The widths before b add up to 1 + 2147483647, one more than an int can hold. If that sum
        // wrapped around, b would seem to lie inside the value again.
        QTest::newRow("huge unnamed width") << QByteArray(base).replace("[SIGNAL];;1;5", "[BITFIELD];5;a:1;:2147483647;b:1\r\n[SIGNAL];;1;5") << 0 << 3;
        // Time cells of 10^2147483647 tenths lie beyond any date: the row at 0 comes, the next is refused.
        QTest::newRow("huge time exponent") << QByteArray(base).replace("[EXPONENT];-1;-1;0", "[EXPONENT];2147483647;-1;0") << 19 << 1;
    }

    void hostileWidthsAndExponentsStayInRange()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        QFETCH(int, rows);
        DataProcess p;
        Received got;
        got.attach(p);
        QCOMPARE(read(p, bytes), code);
        QCOMPARE(int(got.rows.size()), rows);
    }

    void extremeExponentWritesZeroCells()
    {
        DataProcess p;
        setUpExample(p);
        // The smallest int has no positive counterpart, so simply negating the exponent would
        // overflow. Scaled by such a power 20.6 is beyond any double, and its cell is 0. The other
        // signal keeps its 455e-1.
        const std::map<int, int> exponents = {{1, std::numeric_limits<int>::min()}, {5, 0}};
        p.setMetaExponents(&exponents);
        int code = -1;
        const QByteArray bytes = write(p, &code);
        QCOMPARE(code, 0);
        QVERIFY(bytes.endsWith(";200;0;455e-1\r\n"));
    }

    // Attribute lines between the rows of a wide file: each may cost its own length, not the width
    // again (a few hundred kilobytes used to keep the reader busy for minutes).
    void attributeLinesBetweenRowsStayCheap_data()
    {
        QTest::addColumn<QByteArray>("between");
        QTest::newRow("exponent") << QByteArray("[EXPONENT];-1;0\r\n");
        QTest::newRow("bitfield") << QByteArray("[BITFIELD];0;a:1\r\n[DATA];time\r\n");
        QTest::newRow("signal") << QByteArray("[SIGNAL];;7\r\n");
    }

    void attributeLinesBetweenRowsStayCheap()
    {
        QFETCH(QByteArray, between);
        // With 50000 signals and as many rows, work over the full width for each row would mean
        // 2.5 billion steps. The test measures no time, so a loss of speed shows only as a very
        // long run.
        const int n = 50000;
        QByteArray bytes = fixture("base.csv");
        // Keeps the header of the fixture and drops everything from the signals on, which is then
        // built anew in the required width.
        bytes.truncate(bytes.indexOf("[SIGNAL]"));
        QByteArray ids = "[SIGNAL];", exponents = "[EXPONENT];-1";
        for (int i = 0; i < n; ++i) {
            ids += ';' + QByteArray::number(i);
            exponents += ";0";
        }
        bytes += ids + "\r\n[UNIT];s;x\r\n" + exponents + "\r\n[DATA];time\r\n";
        for (int i = 0; i < n; ++i)
            bytes += between + ";" + QByteArray::number(i) + ";3\r\n";
        DataProcess p;
        Received got;
        got.attach(p);
        QCOMPARE(read(p, bytes), 0);
        QCOMPARE(int(got.rows.size()), n);
        QCOMPARE(got.rows.back().values.at(0), 3.0);
    }

    void appendedSignalLinesStayCheap()
    {
        const int n = 50000;
        QByteArray first = fixture("base.csv");
        first.truncate(first.indexOf("[SIGNAL]"));
        QByteArray ids = "[SIGNAL];", titles = "[DATA];time";
        for (int i = 0; i < n; ++i) {
            ids += ';' + QByteArray::number(i);
            titles += ";t";
        }
        first += ids + "\r\n[UNIT];s;x\r\n[EXPONENT];-1;0\r\n" + titles + "\r\n;0;1\r\n";
        // Inside this function the name second stands for the appended file and hides the constant
        // of the same name. The later start keeps the check for overlapping times, code 11, out of
        // the way.
        QByteArray second = QByteArray(first).replace("14:03:07.1", "14:04:00.0");
        for (int i = 0; i < n; ++i)
            second += "[SIGNAL];;1\r\n";
        DataProcess p;
        QCOMPARE(read(p, first), 0);
        QCOMPARE(read(p, second, true), 0);
        // Only the long line matches this pattern. The ids are the same, but two have changed
        // places, and that must already be refused with code 13.
        QCOMPARE(read(p, QByteArray(second).replace("[SIGNAL];;0;1;2;", "[SIGNAL];;0;2;1;"), true), 13);
    }

    // Lone CR line ends: the search for the next LF must not run over the rest of the file per line
    // (this file took seconds, growing with the square of its size).
    void loneCarriageReturnsReadInOnePass()
    {
        const int n = 200000;
        QByteArray bytes = fixture("base.csv");
        bytes.truncate(bytes.indexOf(";0;205"));
        bytes.replace("\r\n", "\r");
        for (int i = 0; i < n; ++i)
            bytes += ';' + QByteArray::number(i) + ";1;2\r";
        // This line end is the only LF in the file. A search for it from each of the 200000 lines
        // would cross the rest of the file every time. Its time of 7 lies before the previous
        // rows, and the row is accepted all the same.
        bytes += ";7;3;4\n";
        DataProcess p;
        Received got;
        got.attach(p);
        QCOMPARE(read(p, bytes), 0);
        QCOMPARE(int(got.rows.size()), n + 1);
        QCOMPARE(got.rows[size_t(n) - 1].values, (std::vector<double>{0.1, 2}));
        QCOMPARE(got.rows.back().values, (std::vector<double>{0.3, 4}));
    }

    void protocolMarkTypes()
    {
        QByteArray bytes = fixture("base.csv");
        // Adds two entries for 200, one at 1 that matches no row, and one at 0 behind a line with
        // four cells. A mark takes the type 1 or 2 from a text that starts with Error or Segment.
        bytes.replace("\r\n\r\n[SIGNAL]", "\r\n\r\n[PROTOCOL];100;Error 7\r\n;200;Segment 3\r\n;200;dup\r\n;1;a;b\r\n;0;after block\r\n\r\n[SIGNAL]");
        bytes += "[PROTOCOL];150;Error late\r\n";
        DataProcess p;
        Received got;
        got.attach(p);
        QCOMPARE(read(p, bytes), 0);
        QCOMPARE(got.marks.size(), size_t(4));
        QCOMPARE(got.marks[0].text, QStringLiteral("after block"));  // the 4-cell line kept the block open
        QCOMPARE(got.marks[1].text, QStringLiteral("Error 7"));
        QCOMPARE(got.marks[1].type, 1u);
        QCOMPARE(got.marks[2].text, QStringLiteral("Segment 3"));  // first text per time
        QCOMPARE(got.marks[2].type, 2u);
        QCOMPARE(got.marks[3].text, QStringLiteral("Error late"));
        // This line comes after the rows, so the mark can no longer follow its own row. It has to
        // be placed by its time instead.
        QVERIFY(got.marks[3].useTime);
        // The list keeps the five lines of the block, including the repeated time and the entry
        // without a row, although only three of them became marks.
        QCOMPARE(p.readDataProtocol().size(), size_t(5));
        QCOMPARE(p.readDataProtocol()[3].second, QStringLiteral("a;b"));
    }

    void appendChecks_data()
    {
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<int>("code");
        const QByteArray base = fixture("base.csv");
        // The fixture's last row lies 20 s after its start, at 14:03:27.1. Starting at that very
        // time is allowed, and a tenth earlier gives code 11.
        QTest::newRow("starts at last row") << QByteArray(base).replace("14:03:07.1", "14:03:27.1") << 0;
        QTest::newRow("starts before last row") << QByteArray(base).replace("14:03:07.1", "14:03:27.0") << 11;
        // The start is moved as well, so that the check of the times passes and the serial number
        // is what gets refused.
        QTest::newRow("other serial number") << QByteArray(base).replace("14:03:07.1", "14:04:00.0").replace("[SERIALNO];815", "[SERIALNO];816") << 12;
        QTest::newRow("other ids") << QByteArray(base).replace("14:03:07.1", "14:04:00.0").replace("[SIGNAL];;1;5", "[SIGNAL];;1;6") << 13;
        // Further ids behind the known ones are accepted, while a changed id is not.
        QTest::newRow("one id more") << QByteArray(base).replace("14:03:07.1", "14:04:00.0").replace("[SIGNAL];;1;5", "[SIGNAL];;1;5;7") << 0;
    }

    void appendChecks()
    {
        QFETCH(QByteArray, second);
        QFETCH(int, code);
        DataProcess p;
        Received got;
        got.attach(p);
        QCOMPARE(read(p, fixture("base.csv")), 0);
        QCOMPARE(read(p, second, true), code);
        // Appending must not announce the series again. A second call would make the receiver set
        // up its curves twice.
        QCOMPARE(got.seriesCalls.size(), size_t(1));
        if (code == 0) {
            QCOMPARE(got.rows.size(), size_t(6));
            QVERIFY(got.rows[3].time >= got.rows[2].time);
            // The start of the first file remains that of the whole recording, although a second
            // file was added.
            QCOMPARE(p.readHeaderDateTime(), QStringLiteral("05.03.2024 14:03:07"));
            QCOMPARE(p.readValueCount(), 6);
        }
    }

    // ---- object -------------------------------------------------------------------------------------

    void objectState()
    {
        DataProcess p;
        QCOMPARE(p.readHeaderDateTime(), QString());
        QCOMPARE(p.getHeaderDateTime(), 0.0);
        p.setDataProtocolEntry(1.0, "a");
        p.setDataProtocolEntry(1.0, "b");
        p.setDataProtocolEntry(1.0 + 0.001 * second, "c");
        setUpExample(p);
        QCOMPARE(p.getHeaderDateTime(), p.getChartStart());
        QCOMPARE(p.getChartEnd(), exampleStart() + 20 * second);
        // A null pointer leaves the units as they are: the write further down still returns 0,
        // which needs a unit for both signals.
        p.setMetaUnits(nullptr);
        p.setHeaderInterface("IF");
        // Removes the device, serial number, memo and protocol but keeps the interface, units and
        // exponents. Whoever reuses an object has to set the first group again.
        p.clear();
        int code = -1;
        QByteArray bytes = write(p, &code);
        QCOMPARE(code, 4);
        p.setHeaderDevice("D");
        p.setHeaderSerialNo(3);
        loadChart(p, exampleChart());
        bytes = write(p, &code);
        QCOMPARE(code, 0);  // units and exponents survive clear
        QVERIFY(bytes.contains("[INTERFACE];IF\r\n"));
        QVERIFY(!bytes.contains("[PROTOCOL]"));
        QVERIFY(!bytes.contains("[MEMO]"));

        // Counts add up over the object's life.
        DataProcess r;
        QCOMPARE(read(r, fixture("base.csv")), 0);
        QCOMPARE(read(r, fixture("base.csv")), 0);
        QCOMPARE(r.readSeriesCount(), 4);
        QCOMPARE(r.readValueCount(), 6);
        QCOMPARE(r.readDataOldProtocol(), QString());
    }

    // Empty parts are kept, since a cell's position gives it its meaning, and an empty text gives
    // one empty part. Each call replaces the content of the list, and the separator may be longer
    // than one character.
    void splitString()
    {
        auto list = std::make_shared<QStringList>();
        DataProcess::splitString(list, "a;;b", ";");
        QCOMPARE(*list, (QStringList{"a", "", "b"}));
        DataProcess::splitString(list, "", ";");
        QCOMPARE(*list, QStringList{""});
        DataProcess::splitString(list, "a;", ";");
        QCOMPARE(*list, (QStringList{"a", ""}));
        DataProcess::splitString(list, "x\r\ny", "\r\n");
        QCOMPARE(*list, (QStringList{"x", "y"}));
    }

    // ---- hidden chart ---------------------------------------------------------------------------

    void hiddenChart()
    {
        const double t0 = exampleStart();
        std::vector<double> x(100);
        for (int i = 0; i < 100; ++i)
            x[size_t(i)] = t0 + i * second;
        ChartStreamData c;
        c.customAxes.resize(2);
        // The title has a line, but an empty one, so the chart title falls back to the first line
        // of the subtitle.
        c.title = QStringList{QString()};
        c.subTitle = QStringList{"sub one", "sub two"};
        c.series.push_back(makeSeries(1, "L", 0, ChartStreamVAxis::Left, x, std::vector<double>(100, 1)));
        c.series.push_back(makeSeries(2, "off", 0, ChartStreamVAxis::Left, x, std::vector<double>(100, 1)));
        c.series.back().active = false;
        c.series.push_back(makeSeries(3, "R", 0, ChartStreamVAxis::Right, x, std::vector<double>(100, 1)));
        c.series.push_back(makeSeries(4, "top", 0, ChartStreamVAxis::Left, x, std::vector<double>(100, 1)));
        c.series.back().horizontalAxis = ChartStreamHAxis::Top;
        c.series.push_back(makeSeries(5, "C0", 0, ChartStreamVAxis::Custom, x, std::vector<double>(100, 1)));
        c.series.back().customVerticalAxis = 0;
        c.series.push_back(makeSeries(6, "bits", 0, ChartStreamVAxis::Custom, x, std::vector<double>(100, 1)));
        c.series.back().customVerticalAxis = 1;
        // Positions 2 and 4 are the series with the tags 3 and 5, the two that cleanUserData keeps
        // below.
        c.groups = {ChartStreamGroup{"g", {2, 4}}};

        TDataChart chart;
        chart.loadChart(c);
        QCOMPARE(chart.getSeriesCount(), 6);
        QCOMPARE(chart.getValueCount(), 100);
        QCOMPARE(chart.getChartStart(), t0);
        QCOMPARE(chart.getChartEnd(), x[99]);
        QCOMPARE(chart.getChartTitle(), QStringLiteral("sub one"));
        QByteArray cells;
        chart.axisCells(cells);
        // Left gives 1 and right 2, and the horizontal axis plays no part. The first custom axis
        // gives 3, while the second one gives 2 like the right axis.
        QCOMPARE(cells, QByteArray(";1;1;2;1;3;2"));

        TDataChart cleaned;
        cleaned.loadChart(c);
        // Of the six series this drops the inactive one, the one on the top axis and the one on
        // the second custom axis.
        cleaned.cleanDataChart();
        QCOMPARE(cleaned.getSeriesCount(), 3);
        cells.clear();
        cleaned.dataHeaderCells(cells);
        QCOMPARE(cells, QByteArray(";L;R;C0"));

        TDataChart user;
        user.loadChart(c);
        user.cleanUserData();
        cells.clear();
        user.signalCells(cells);
        QCOMPARE(cells, QByteArray(";3;5"));
        // Having no groups means that nothing is filtered, so all six series stay. A group without
        // members, as set further down, keeps none.
        c.groups.clear();
        user.loadChart(c);
        user.cleanUserData();
        QCOMPARE(user.getSeriesCount(), 6);
        c.groups = {ChartStreamGroup{}};
        user.loadChart(c);
        user.cleanUserData();
        QCOMPARE(user.getSeriesCount(), 0);

        c.series[1].tag = -1;
        c.series[2].tag = 7;
        chart.loadChart(c);
        cells.clear();
        // The ids go out one by one until the invalid tag in second place, so the cells end after
        // 1 although code 6 is returned. The caller has to discard them.
        QCOMPARE(chart.signalCells(cells), 6);
        QCOMPARE(cells, QByteArray(";1"));

        ChartStreamData empty;
        chart.loadChart(empty);
        QCOMPARE(chart.getSeriesCount(), 0);
        QCOMPARE(chart.getChartEnd(), 0.0);
        // An empty chart resets the end but not the start, which is still that of the chart loaded
        // before.
        QCOMPARE(chart.getChartStart(), t0);
    }

    // ---- older layouts ----------------------------------------------------------------------------

    void legacyRecording()
    {
        const QByteArray bytes = fixture("legacy_recording.csv");
        DataProcess p;
        Received got;
        got.attach(p);
        QCOMPARE(read(p, bytes), 0);
        QCOMPARE(p.readCSVFormat(), 1);
        QCOMPARE(p.readHeaderDevice(), QStringLiteral("OLDDEV"));
        QCOMPARE(got.seriesCalls.size(), size_t(1));
        const std::vector<series>& s = got.seriesCalls[0];
        QCOMPARE(s.size(), size_t(2));
        QCOMPARE(s[0].colour, 0xFF0000u);
        QCOMPARE(int(s[0].axis), 0);
        QCOMPARE(s[1].colour, 0x0000FFu);
        QCOMPARE(int(s[1].axis), 1);
        // The older layout has no ids, so the reader gives -1, the value the writer refuses with
        // code 6. Such a recording needs ids before it can be written.
        QCOMPARE(s[0].tag, -1);
        QCOMPARE(got.rows.size(), size_t(3));
        // Older files store the day number itself in each row: 45000.5 is noon on 15.03.2023, and
        // the header date is taken from it.
        QCOMPARE(got.rows[0].time, 45000.5);
        QCOMPARE(got.rows[0].values, (std::vector<double>{20.5, 1.5}));
        QCOMPARE(p.readHeaderDateTime(), QStringLiteral("15.03.2023 12:00:00"));
        QCOMPARE(got.marks.size(), size_t(2));
        QCOMPARE(got.marks[0].type, 1u);
        QCOMPARE(got.marks[0].afterRows, size_t(2));
        QCOMPARE(got.marks[1].type, 2u);
        // Three rows were delivered, but the counter stays at 0 for this layout and cannot be used
        // to tell whether data arrived.
        QCOMPARE(p.readValueCount(), 0);
    }

    void legacyServiceFile()
    {
        QString columns = "Date|Time;Error;TimeStep";
        // Uses more columns than have preset colours and axes. A service file has no colour line,
        // so these go by the column, and S22 gets white and the left axis.
        for (int i = 0; i < 25; ++i)
            columns += ";S" + QString::number(i);
        const QByteArray bytes = "?;x;y;z;w;SRV\r\n" + columns.toLatin1() + "\r\n";
        DataProcess p;
        Received got;
        got.attach(p);
        QCOMPARE(read(p, bytes), 0);
        QCOMPARE(p.readCSVFormat(), 2);
        const std::vector<series>& s = got.seriesCalls.at(0);
        QCOMPARE(s.size(), size_t(25));
        QCOMPARE(s[1].colour, 0x0000FFu);
        QCOMPARE(int(s[3].axis), 1);
        QCOMPARE(int(s[0].axis), 0);
        QCOMPARE(s[22].colour, 0xFFFFFFu);
        QCOMPARE(int(s[22].axis), 0);
    }

    void legacyBlocks()
    {
        // A line that starts with "?" closes a block. In the information block each label is
        // followed by a line with its value, and the device line is split at the slash and trimmed
        // on both sides.
        const QByteArray bytes = QByteArray("?;a;b\r\n"  // header with cell 5 missing: format only
                                            "[PROTOCOL]\r\nfirst\r\nsecond;x\r\n?\r\n[MEMO]\r\nmemo line\r\n?\r\n"
                                            "[INFO]\r\nGer?tename / Schnittstelle:\r\n  DevName / COM2 \r\n"
                                            "Seriennummer:\r\n4711\r\n");
        DataProcess p;
        Received got;
        got.attach(p);
        QCOMPARE(read(p, bytes), 0);
        QCOMPARE(p.readCSVFormat(), 2);
        QCOMPARE(p.readDataOldProtocol(), QStringLiteral("first\r\nsecond;x\r\n"));
        QCOMPARE(p.readDataMemo(), QStringLiteral("memo line\r\n"));
        QCOMPARE(p.readHeaderDevice(), QStringLiteral("DevName"));
        QCOMPARE(p.readHeaderInterface(), QStringLiteral("COM2"));
        QCOMPARE(p.readHeaderSerialNo(), 4711);
        // No rows means no date, so the last part of the title is empty and only the separators
        // remain.
        QCOMPARE(got.titles, QStringList{QStringLiteral("DevName / 4711 /  ")});

        // Without the block end the memo line lands in the protocol.
        DataProcess q;
        QCOMPARE(read(q, "?;a;b;c;d;e\r\n[PROTOCOL]\r\nfirst\r\n[MEMO]\r\nmemo line\r\n"), 0);
        QCOMPARE(q.readDataOldProtocol(), QStringLiteral("first\r\nmemo line\r\n"));
    }

    // ---- conversion -------------------------------------------------------------------------------

    void convertLegacyRecording()
    {
        const QByteArray legacy("$;Caldimorex;1.0;a;b;OLDDEV\r\n"
                                "Date|Time;Error;TimeStep;T1;T2;T3\r\n"
                                "x;y\r\n"
                                "FF0000;0000FF;00FF00\r\n"
                                ";R\r\n"
                                "45000.5;0;1;20.5;0,5;2010\r\n"
                                "45000,50002893518518;Error!;1;0.000004;-0.25;1\r\n");
        DataProcess p;
        // A previous file's identity must not leak into this conversion.
        QCOMPARE(read(p, QByteArray(fixture("base.csv")).replace("[SERIALNO];815", "[SERIALNO];815\r\n[INTERFACE];COM9")), 0);
        // Makes sure that the earlier file really left an interface behind. Otherwise the empty
        // [INTERFACE] cell expected below would prove nothing.
        QCOMPARE(p.readHeaderInterface(), QStringLiteral("COM9"));
        auto stream = bufferOf(legacy);
        QCOMPARE(p.convertCSV(stream), 0);
        // The second row lies 0.00002893518518 days after the first, which is 2.5 s or 25 tenths,
        // and its event text becomes a protocol entry with that time. The signals receive the ids
        // 0 to 2. The axis line names only the second signal as right, so the cells are 1, 2 and
        // 1. Point and comma are both read as decimal separators.
        const QByteArray expected("[TYPE];CALDIMOREX_DATA\r\n[VERSION];\"1.0\"\r\n[TITLE];RecordData\r\n"
                                  "[DATE];15.03.2023\r\n[TIME];12:00:00\r\n[DEVICE];OLDDEV\r\n[SERIALNO];0\r\n"
                                  "[INTERFACE];\r\n\r\n\r\n"
                                  "[PROTOCOL];25;Error!\r\n\r\n\r\n"
                                  "[SIGNAL];;0;1;2\r\n[UNIT];s;-;-;-\r\n[EXPONENT];-1;0;0;0\r\n"
                                  "[COLOR];;FF0000;0000FF;00FF00\r\n[AXIS];;1;2;1\r\n[DATA];time;T1;T2;T3\r\n"
                                  ";0;205e-1;05e-1;2010\r\n;25;0;-025e-2;1\r\n");
        QCOMPARE(stream->buffer(), expected);
        // The conversion replaces the stream's content and leaves the position at its end, so a
        // caller that wants to read the result has to go back to the start first.
        QCOMPARE(stream->pos(), qint64(expected.size()));

        Received got;
        got.attach(p);
        QCOMPARE(read(p, stream->buffer()), 0);
        QCOMPARE(got.seriesCalls.at(0).size(), size_t(3));
        QCOMPARE(got.seriesCalls.at(0)[2].title, QStringLiteral("T3"));
        QCOMPARE(got.marks.size(), size_t(1));  // the event survives as a protocol entry
        QCOMPARE(got.marks[0].text, QStringLiteral("Error!"));
    }

    void convertServiceFileColours()
    {
        QString columns = "Date|Time;Error;TimeStep";
        QString row = "45000,5;0;1";
        for (int i = 0; i < 22; ++i) {
            columns += ";S" + QString::number(i);
            row += ";1";
        }
        auto stream = bufferOf("?;x;y;z;w;SRV\r\n" + columns.toLatin1() + "\r\n" + row.toLatin1() + "\r\n");
        DataProcess p;
        QCOMPARE(p.convertCSV(stream), 0);
        const QByteArray out = stream->buffer();
        // The first character of the old header decides the type: this file starts with "?", while
        // the recording converted above starts with "$" and gets another type and title.
        QVERIFY(out.startsWith("[TYPE];SEMBROLITH_DATA\r\n[VERSION];\"1.0\"\r\n[TITLE];ServiceData\r\n"));
        QVERIFY(out.contains("[COLOR];;008000;0000FF;FF0000;408000;FF00FF;00FFFF;FF8000;400000;8000FF;0080FF;808080;"
                             "800000;FF00FF;808000;000080;0080FF;000000;FF0000;0080FF;808080;FFFFFF;FFFFFF\r\n"));
        QVERIFY(out.contains("[AXIS];;1;1;1;2;1;1;1;2;2;2;2;1;1;1;2;2;2;2;2;2;1;1\r\n"));
    }

    void conversionRefusals_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::newRow("current layout") << fixture("base.csv") << 32;
        QTest::newRow("empty") << QByteArray() << 21;
        QTest::newRow("no data rows") << QByteArray("$;a;b;c;d;DEV\r\nDate|Time;Error;TimeStep;T1\r\n") << 3;
        QTest::newRow("row time not a number") << fixture("legacy_code_19_row_time_not_a_number.csv") << 19;
    }

    void conversionRefusals()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        DataProcess p;
        auto stream = bufferOf(bytes);
        QCOMPARE(p.convertCSV(stream), code);
        // A refused conversion must leave the source bytes as they were. The new content may
        // therefore replace the stream only when the whole file has been converted.
        QCOMPARE(stream->buffer(), bytes);
        // The object reads normally afterwards.
        QCOMPARE(read(p, fixture("base.csv")), 0);
    }
};

// Starts without a graphical application, so the tests need no display. The moc file is included
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDataProcess)
#include "tst_dataprocess.moc"
