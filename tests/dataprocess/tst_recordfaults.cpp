// Record files that once went wrong quietly: each case here either reads back whole or says why not.
#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "ChartStream.h"
#include "Classdataprocess.h"
#include "classDataChart.h"
#include "DateTime.h"
#include "SameValue.h"

using namespace platform;
using rowvalues::sameValue;

namespace {

// Times in these tests count in days, so one second is 1/86400 of a unit, and adding 1.0 to a time
// gives the same clock time on the next day.
constexpr double second = 1.0 / 86400.0;

// Serves both as input and as an empty target to write into, hence ReadWrite. The bytes must be
// set before open(), because QBuffer ignores setData() while it is open.
std::shared_ptr<QBuffer> bufferOf(const QByteArray& bytes = QByteArray())
{
    auto b = std::make_shared<QBuffer>();
    b->setData(bytes);
    b->open(QIODevice::ReadWrite);
    return b;
}

QByteArray fixture(const QString& name)
{
    QFile f(QStringLiteral(CALDI_FIXTURES "/") + name);
    // Aborts the whole run instead of returning nothing: with empty bytes the replace() calls of
    // the tests would change nothing, and the cases would fail for a misleading reason.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

int read(ProcessInterface& p, const QByteArray& bytes)
{
    // Gives back the code of the conversion, where 0 stands for a file read to its end. Rows
    // delivered before an error reach the callbacks all the same, so tests check the code and the
    // row count together.
    return p.convertCSVToChart(bufferOf(bytes), false);
}

// Records what a reader reports while it reads. The series list and the rows are copied out of the
// pointers handed to the callbacks, so the tests can compare them after the read is over.
struct Received {
    std::vector<std::vector<series>> seriesCalls;
    std::vector<datarecord> rows;
    QStringList marks;

    // The callbacks hold the address of this object, so it must stay where it is while p reads.
    // Attach before the read that is to be recorded; an earlier read leaves no trace here.
    void attach(ProcessInterface& p)
    {
        p.registerScopeCallbacks([this](std::vector<series>* s) { seriesCalls.push_back(*s); },
                                 [this](datarecord* r) { rows.push_back(*r); }, nullptr,
                                 [this](QString t, unsigned, bool, double) { marks.append(t); }, nullptr, nullptr);
    }
};

// A writer object with one series over three points from start.
void setUpWriter(DataProcess& p, double start, const std::vector<double>& y, const QString& title)
{
    p.setHeaderTitle(title);
    p.setHeaderDevice(QStringLiteral("DEV"));
    p.setHeaderSerialNo(1);
    // Keyed by the tag of the series, not by its position: both maps use 1, the same number as
    // s.tag below. Exponent 0 leaves the values unscaled.
    const std::map<int, QString> units = {{1, QStringLiteral("K")}};
    const std::map<int, int> exponents = {{1, 0}};
    p.setMetaUnits(&units);
    p.setMetaExponents(&exponents);
    ChartStreamData c;
    ChartStreamSeries s;
    s.tag = 1;
    s.title = QStringLiteral("T");
    for (size_t i = 0; i < y.size(); ++i)
        s.x.push_back(start + double(i) * second);
    s.y = y;
    c.series.push_back(s);
    // Straight into the hidden chart: a chart stream with such times would not even load.
    p.hiddenChart().loadChart(c);
}

// Midnight at the start of the given day, as all fields behind the day are zero. Tests build
// neighbouring days by adding or taking off 1.0.
double dayOf(int year, int month, int day)
{
    double t = 0;
    tryEncodeDateTime({year, month, day, 0, 0, 0, 0}, t);
    return t;
}

// Head of a file in the older layout. The second line names the columns, so a row appended to it
// such as "45000.5;0;1;20.5;1,5" has its time first, then Error and TimeStep, then the values of
// T1 and T2.
const QByteArray legacyHead("$;Caldimorex;1.0;a;b;OLDDEV\r\nDate|Time;Error;TimeStep;T1;T2\r\nx;y\r\nFF0000;0000FF\r\n;R\r\n");

// The example file with the columns T1, T2 (both id 1) and P (id 100) and one row.
QByteArray repeatedIdFile(const QByteArray& units, const QByteArray& exponents, const QByteArray& rest = QByteArray())
{
    // All from [SIGNAL] on is replaced, so the arguments decide only the three value cells of the
    // unit and exponent lines, and rest may add whole lines before [COLOR]. With exponents of -2
    // the single row 2050, 206, 4500 reads as 20.5, 2.06 and 45.
    QByteArray bytes = fixture("base.csv");
    bytes.truncate(bytes.indexOf("[SIGNAL]"));
    return bytes + "[SIGNAL];;1;1;100\r\n[UNIT];s;" + units + "\r\n[EXPONENT];-1;" + exponents + "\r\n" + rest +
           "[COLOR];;0000FF;00FF00;008000\r\n[AXIS];;1;1;2\r\n[ACTIVE];;1;1;1\r\n[DATA];time;T1;T2;P\r\n"
           ";0;2050;206;4500\r\n";
}

using Rows = QList<QList<double>>;

// A reader gives back the very number a cell holds (a gap as a gap), not one near it.
constexpr double exactly = 0.0;

// Text for failure messages: values parted by blanks, rows by a bar, as in "20.5 45 | nan 45".
// QString::number rounds to six digits, so two rows that differ slightly can look alike here.
QString rowsText(const std::vector<datarecord>& rows)
{
    QStringList out;
    for (const datarecord& r : rows) {
        QStringList cells;
        for (double v : r.values)
            cells << QString::number(v);
        out << cells.join(QLatin1Char(' '));
    }
    return out.join(QLatin1String(" | "));
}

// The column series of a read (no bit-field series) as the view's chart holds them.
ChartStreamData chartOf(const std::vector<series>& list, const std::vector<datarecord>& rows)
{
    ChartStreamData c;
    // A row holds one value for each entry of the list, bit series included. So i must keep
    // counting over the skipped entries, or the values of later columns would come from the wrong
    // place.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].bitfield)
            continue;
        ChartStreamSeries s;
        s.tag = list[i].tag;
        s.title = list[i].title;
        for (const datarecord& r : rows) {
            s.x.push_back(r.time);
            s.y.push_back(r.values.at(i));
        }
        c.series.push_back(s);
    }
    return c;
}

} // namespace

// Qt Test calls the private slots as tests. A slot with the ending _data fills a table, and the
// slot of the same name without it runs once per table row, so the column names and types given to
// addColumn must match those in QFETCH.
class TestRecordFaults : public QObject {
    Q_OBJECT

private slots:
    void protocolTextMayHoldSemicolons()
    {
        QByteArray bytes = fixture("base.csv");
        // Only the first two separators of a protocol line part cells; the semicolons behind the
        // time belong to the text. The second entry starts with an empty cell in place of the
        // [PROTOCOL] label.
        bytes.replace("\r\n\r\n[SIGNAL]", "\r\n\r\n[PROTOCOL];100;Error; pump;off\r\n;200;Segment 3\r\n\r\n\r\n[SIGNAL]");
        DataProcess p;
        Received got;
        got.attach(p);
        QCOMPARE(read(p, bytes), 0);
        const auto entries = p.readDataProtocol();
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(entries[0].second, QStringLiteral("Error; pump;off"));
        QCOMPARE(entries[1].second, QStringLiteral("Segment 3"));
        // The same texts must also arrive through the mark callback, in file order and just as
        // uncut as in the stored protocol.
        QCOMPARE(got.marks, (QStringList{QStringLiteral("Error; pump;off"), QStringLiteral("Segment 3")}));
    }

    // Cells the reader cannot use: the row is kept with a gap where the cell cannot say anything, or
    // the file is refused with a code; never a row left out unseen, never a value of another column.
    void unusableCellsGiveGapsOrRefuseTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("seriesCount");  // -1: no series set up
        QTest::addColumn<Rows>("rows");
        const double gap = std::numeric_limits<double>::quiet_NaN();
        const QByteArray base = fixture("base.csv");
        // The cells times ten to the power of their column's exponent, here -1 and 0: 205 gives
        // 20.5, 2055e-1 is 205.5 and gives 20.55, and 455e-1 in the second column stays 45.5.
        const Rows baseRows = {{20.5, 45}, {20.55, 45}, {20.6, 45.5}};

        // One id in two columns: attributes are kept by id, so both columns would share the last one.
        QTest::newRow("repeated id, other exponents") << repeatedIdFile("\u00B0C;\u00B0C;%", "-2;-1;-2") << 14 << -1 << Rows{};
        QTest::newRow("repeated id, other units") << repeatedIdFile("\u00B0C;K;%", "-2;-2;-2") << 14 << -1 << Rows{};
        QTest::newRow("repeated id, other descriptions")
            << repeatedIdFile("\u00B0C;\u00B0C;%", "-2;-2;-2", "[DESCRIPTION];;inlet;outlet;pump\r\n") << 14 << -1 << Rows{};
        // A repeated id is accepted when all its attributes agree. Exponents are compared as
        // numbers, so "-2" and "-02" count as the same.
        QTest::newRow("repeated id, same attributes")
            << repeatedIdFile("\u00B0C;\u00B0C;%", "-2;-02;-2", "[DESCRIPTION];;bath;bath;pump\r\n") << 0 << 3
            << Rows{{20.5, 2.06, 45}};
        // Attribute cells belong to the ids above them, so this line cannot be used before
        // [SIGNAL]. The removal has to come first: replace() changes every match, and run last it
        // would also take out the moved line.
        QTest::newRow("exponents before the ids")
            << QByteArray(base).replace("[EXPONENT];-1;-1;0\r\n", "").replace("[SIGNAL]", "[EXPONENT];-1;-1;0\r\n[SIGNAL]")
            << 28 << -1 << Rows{};
        QTest::newRow("an exponent past the ids")
            << QByteArray(base).replace("[EXPONENT];-1;-1;0", "[EXPONENT];-1;-1;0;-1") << 14 << -1 << Rows{};
        // An empty cell at the end is just a trailing separator and carries nothing to lose,
        // unlike the surplus -1 in the case above.
        QTest::newRow("a blank exponent cell past the ids")
            << QByteArray(base).replace("[EXPONENT];-1;-1;0", "[EXPONENT];-1;-1;0;") << 0 << 2 << baseRows;

        // Bit groups past bit 15 describe no bits: the line keeps the groups that fit, rows keep their values.
        QTest::newRow("group past bit 15") << QByteArray(base).replace("[SIGNAL];;1;5", "[BITFIELD];3;a:8;b:9\r\n[SIGNAL];;1;3")
                                           << 0 << 3 << Rows{{20.5, 45, 45}, {20.55, 45, 45}, {20.6, gap, gap}};
        // The unnamed group skips 17 bits, which leaves a no room, so no bit series is set up. The
        // column then reads as plain numbers, and 45.5 in the last row is a value rather than a
        // gap.
        QTest::newRow("unnamed group past bit 15")
            << QByteArray(base).replace("[SIGNAL];;1;5", "[BITFIELD];5;:17;a:1\r\n[SIGNAL];;1;5") << 0 << 2 << baseRows;
        // A negative width ends the usable groups: a keeps bits 0 and 1, where 45 (binary 101101)
        // gives 1, and b gets no series. That makes three series instead of four.
        QTest::newRow("unnamed group before bit 0")
            << QByteArray(base).replace("[SIGNAL];;1;5", "[BITFIELD];5;a:2;:-1;b:1\r\n[SIGNAL];;1;5") << 0 << 3
            << Rows{{20.5, 45, 1}, {20.55, 45, 1}, {20.6, gap, gap}};

        // A bit-field cell that is no integer: a gap there and in its bit series, the rest as it is.
        QByteArray bits = QByteArray(base).replace("[SIGNAL];;1;5", "[BITFIELD];5;a:1;:2;b:3\r\n[SIGNAL];;1;5");
        // Two ways to be no integer: 12,5 has a fraction, while 2e3 equals 2000 but is written
        // with an exponent. Both are expected to give gaps in a bit-field column.
        bits.replace(";100;2055e-1;45", ";100;2055e-1;12,5").replace(";200;206;455e-1", ";200;206;2e3");
        // Group a takes bit 0, the unnamed group skips bits 1 and 2, and b takes bits 3 to 5. For
        // 45, binary 101101, that gives a = 1 and b = 5.
        QTest::newRow("bit-field cell no integer")
            << bits << 0 << 4 << Rows{{20.5, 45, 1, 5}, {20.55, gap, gap, gap}, {20.6, gap, gap, gap}};

        // A row without its time cannot be placed: the file is refused at it.
        QTest::newRow("blank time cell") << QByteArray(base).replace(";100;2055e-1;45", "; ;2055e-1;45") << 19 << 2 << Rows{{20.5, 45}};
        // Moves the id line behind the last row. Without ids no row can be given to a column, so
        // the file is refused before a series is set up, hence the -1.
        QTest::newRow("rows before the ids")
            << QByteArray(base).replace("[SIGNAL];;1;5\r\n", "").replace(";200;206;455e-1\r\n", ";200;206;455e-1\r\n[SIGNAL];;1;5\r\n")
            << 28 << -1 << Rows{};
        QTest::newRow("a title past the ids")
            << QByteArray(base).replace("[DATA];time;Temperature;Pump", "[DATA];time;Temperature;Pump;Flow") << 14 << -1 << Rows{};
        QTest::newRow("no time heading")
            << QByteArray(base).replace("[DATA];time;Temperature;Pump", "[DATA];Temperature;Pump") << 31 << -1 << Rows{};
        QTest::newRow("protocol time no integer")
            << QByteArray(base).replace("\r\n\r\n[SIGNAL]", "\r\n\r\n[PROTOCOL];1,5;Segment 2\r\n\r\n\r\n[SIGNAL]") << 19 << -1 << Rows{};
        // Here the label stands without any separator behind it, so there is no cell at all, which
        // is a different case from an empty one.
        QTest::newRow("serial number without its cell") << QByteArray(base).replace("[SERIALNO];815", "[SERIALNO]") << 17 << -1 << Rows{};
        QTest::newRow("time without its cell") << QByteArray(base).replace("[TIME];14:03:07.1", "[TIME]") << 19 << -1 << Rows{};
        // The first row is delivered before the second one stops the read at 2x, so the caller
        // sees both a row and an error code.
        QTest::newRow("legacy value unreadable")
            << legacyHead + "45000,5;0;1;20,5;1\r\n45000,6;0;1;2x;1\r\n" << 1 << 2 << Rows{{20.5, 1}};
    }

    void unusableCellsGiveGapsOrRefuseTheFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        QFETCH(int, seriesCount);
        QFETCH(Rows, rows);
        DataProcess p;
        // Another file's values must not show through a refused one.
        QCOMPARE(read(p, fixture("base.csv")), 0);
        // Attached only after the first read, so the rows and series calls recorded are those of
        // the file under test alone.
        Received got;
        got.attach(p);
        QCOMPARE(p.convertCSVToChart(bufferOf(bytes), false), code);
        // Tells a file refused in its head (-1, no series call came) from one refused at a row,
        // where the series had already been set up.
        QCOMPARE(got.seriesCalls.empty() ? -1 : int(got.seriesCalls.back().size()), seriesCount);
        QVERIFY2(got.rows.size() == size_t(rows.size()), qPrintable(rowsText(got.rows)));
        for (qsizetype r = 0; r < rows.size(); ++r) {
            QVERIFY2(got.rows[size_t(r)].values.size() == size_t(rows[r].size()), qPrintable(rowsText(got.rows)));
            // Values are compared with sameValue because an expected gap is NaN, which a plain ==
            // would never find equal.
            for (qsizetype k = 0; k < rows[r].size(); ++k)
                QVERIFY2(sameValue(got.rows[size_t(r)].values[size_t(k)], rows[r][k], exactly), qPrintable(rowsText(got.rows)));
        }
        // A refused file leaves nothing whole to save, so the round trip below runs only for the
        // cases read with code 0.
        if (code != 0 || rows.isEmpty())
            return;
        // File > Save writes back what was read: the same columns with the same values.
        p.setDataChart(bufferOf(encodeChartStream(chartOf(got.seriesCalls.back(), got.rows))));
        p.setHeaderDevice(p.readHeaderDevice());
        p.setHeaderSerialNo(p.readHeaderSerialNo());
        // Written to a fresh buffer and read by a fresh DataProcess, so nothing left over in p can
        // hide a value that the writer lost.
        auto saved = bufferOf();
        QCOMPARE(p.writeCSVMemoryStream(saved), 0);
        DataProcess back;
        Received again;
        again.attach(back);
        QCOMPARE(back.convertCSVToChart(bufferOf(saved->buffer()), false), 0);
        QCOMPARE(again.rows.size(), got.rows.size());
        const std::vector<series>& columns = got.seriesCalls.back();
        for (size_t r = 0; r < got.rows.size(); ++r) {
            // The chart that was saved has no bit series, so column moves on only for plain
            // columns while k walks all series of the first read. With two plain columns and two
            // bit series, k 0 and 1 match columns 0 and 1, and k 2 and 3 are skipped.
            size_t column = 0;
            for (size_t k = 0; k < columns.size(); ++k) {
                if (columns[k].bitfield)
                    continue;
                QVERIFY2(sameValue(again.rows[r].values.at(column), got.rows[r].values[k], exactly), qPrintable(rowsText(again.rows)));
                ++column;
            }
        }
    }

    void unreadableRowTimeIsReported_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("rows");
        // Each case replaces the second of three rows. An expected count of 1 means that the read
        // stopped there: the first row was delivered, and the intact third one no longer is.
        QTest::newRow("letter O for a zero") << QByteArray(";1O0;2055e-1;45") << 19 << 1;
        QTest::newRow("not a number") << QByteArray(";NAN;2055e-1;45") << 19 << 1;
        QTest::newRow("beyond any time") << QByteArray(";1e300;2055e-1;45") << 19 << 1;
        // A row that cannot be placed in time refuses the file: it is never left out unseen.
        QTest::newRow("blank time") << QByteArray(";  ;2055e-1;45") << 19 << 1;
        QTest::newRow("no time cell") << QByteArray(";;2055e-1;45") << 19 << 1;
        QTest::newRow("blank time, blank values") << QByteArray(";;;45") << 19 << 1;
        // Separators alone hold no value to lose.
        QTest::newRow("separators only") << QByteArray(";;;") << 0 << 2;
    }

    void unreadableRowTimeIsReported()
    {
        QFETCH(QByteArray, row);
        QFETCH(int, code);
        QFETCH(int, rows);
        DataProcess p;
        Received got;
        got.attach(p);
        // The time in the replaced row is the cell behind the first separator; the other two cells
        // hold the values of the two columns.
        QCOMPARE(read(p, fixture("base.csv").replace(";100;2055e-1;45", row)), code);
        QCOMPARE(int(got.rows.size()), rows);
    }

    // A damaged file is refused, or read whole: every row it delivers is a row of the intact file,
    // value for value, and a row it cannot read whole stops it with a code.
    void damagedFilesNeverGiveWrongValues_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("rows");
        const QByteArray base = fixture("base.csv");
        const QByteArray lastRow(";200;206;455e-1\r\n");
        // The cuts below take this row off the end by its length, so a changed fixture has to fail
        // here rather than yield cuts in other places.
        QVERIFY(base.endsWith(lastRow));
        const QByteArray head = base.chopped(lastRow.size());
        // The cut leaves 45 of 455e-1, a valid number but the wrong one (45 instead of 45.5). A
        // last line without its line end is therefore refused, even where, as two cases further
        // on, the cell happens to be complete.
        QTest::newRow("cut inside the last cell") << head + ";200;206;45" << 1 << 2;
        QTest::newRow("cut after a separator") << head + ";200;206;" << 1 << 2;
        QTest::newRow("cut before the line end") << base.chopped(2) << 1 << 2;
        // The CR alone already shows that the last cell is complete, so all three rows are good.
        QTest::newRow("cut between CR and LF") << base.chopped(1) << 0 << 3;
        QTest::newRow("blanks after the last line end") << base + "  \t" << 0 << 3;
        QTest::newRow("cut inside the unit line") << base.left(base.indexOf("[UNIT]") + 4) << 29 << 0;
        // Spelled infinities are refused in any case, with a sign or with blanks around them, and
        // so is 1e400, which is too large for a double. Only NAN stands for a gap.
        QTest::newRow("inf") << QByteArray(base).replace(";100;2055e-1;45", ";100;inf;45") << 1 << 1;
        QTest::newRow("INF") << QByteArray(base).replace(";100;2055e-1;45", ";100;INF;45") << 1 << 1;
        QTest::newRow("-inf") << QByteArray(base).replace(";100;2055e-1;45", ";100;2055e-1;-inf") << 1 << 1;
        QTest::newRow("+Inf with blanks") << QByteArray(base).replace(";100;2055e-1;45", ";100; +Inf ;45") << 1 << 1;
        QTest::newRow("1e400, as before") << QByteArray(base).replace(";100;2055e-1;45", ";100;1e400;45") << 1 << 1;
        QTest::newRow("NAN stays a gap") << QByteArray(base).replace(";100;2055e-1;45", ";100;NAN;45") << 0 << 3;
        // A surplus cell with a value means that the cells may have shifted against the columns,
        // so the row is refused; a surplus empty cell, as in the next case, does no harm.
        QTest::newRow("a cell too many") << QByteArray(base).replace(";100;2055e-1;45", ";100;2055e-1;45;7") << 1 << 1;
        QTest::newRow("a trailing separator") << QByteArray(base).replace(";100;2055e-1;45", ";100;2055e-1;45;") << 0 << 3;
        QTest::newRow("zero bytes after the file") << base + QByteArray(70000, '\0') << 1 << 3;
        QTest::newRow("zero bytes, then a line end") << base + QByteArray(100, '\0') + "\r\n" << 1 << 3;
        // One byte beyond the longest line the reader takes. The row ;300;1;2 behind it must not
        // be delivered, as that would pass over the damage: the count stays at the three rows of
        // the base file.
        QTest::newRow("a line longer than any record line")
            << base + QByteArray(ProcessInterface::maxRecordLineBytes + 1, '7') + "\r\n;300;1;2\r\n" << 1 << 3;
        QTest::newRow("zero bytes inside the last row")
            << head + ";200;206" + QByteArray(5000, '\0') << 1 << 2;
    }

    void damagedFilesNeverGiveWrongValues()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        QFETCH(int, rows);
        // The intact file is read in the same run as the reference, so the expected values follow
        // the fixture and are not repeated here.
        DataProcess intact;
        Received whole;
        whole.attach(intact);
        QCOMPARE(read(intact, fixture("base.csv")), 0);
        DataProcess p;
        Received got;
        got.attach(p);
        QCOMPARE(read(p, bytes), code);
        QCOMPARE(int(got.rows.size()), rows);
        // Comparing by index also proves the order: a row left out in the middle would put a later
        // time in its place and fail at the time check.
        for (size_t i = 0; i < got.rows.size(); ++i) {
            QCOMPARE(got.rows[i].time, whole.rows[i].time);
            const std::vector<double>& v = got.rows[i].values;
            const std::vector<double>& w = whole.rows[i].values;
            QCOMPARE(v.size(), w.size());
            // NaN is not equal even to itself, so the NAN case needs its own way through. It is
            // limited to row 1, value 0, so a gap at any other place still fails.
            for (size_t k = 0; k < v.size(); ++k)
                QVERIFY2(v[k] == w[k] || (i == 1 && k == 0 && std::isnan(v[k])),
                         qPrintable(QStringLiteral("row %1 value %2: %3").arg(i).arg(k).arg(v[k])));
        }
    }

    // Rows as the writer writes them are read straight from the bytes; the same rows with a blank cell
    // behind go the general way. Both give the very same rows, bit for bit.
    void plainRowsReadAsTheGeneralRule()
    {
        // A fixed seed gives the same 20000 rows in every run, so a failing row can be found again
        // by its number.
        QRandomGenerator rng(4711);
        // Four of twelve draws give special cells: empty, NAN, a negative zero, or a number with
        // leading zeros. The others are random numbers of 1 to 17 digits, at times with a sign, a
        // decimal comma or an exponent.
        const auto cell = [&rng]() -> QByteArray {
            switch (rng.bounded(12)) {
            case 0: return QByteArray();
            case 1: return QByteArray("NAN");
            case 2: return QByteArray("-0");
            case 3: return QByteArray("000") + QByteArray::number(rng.bounded(1000));
            default: break;
            }
            QByteArray c = rng.bounded(3) == 0 ? QByteArray("-") : QByteArray();
            const int digits = 1 + int(rng.bounded(17));
            for (int i = 0; i < digits; ++i)
                c += char('0' + rng.bounded(10));
            // The position runs from 1 to the length, so the comma can also end the cell ("12,")
            // or follow the sign directly ("-,5").
            if (rng.bounded(3) == 0)
                c.insert(1 + int(rng.bounded(c.size())), ',');
            // Exponents stay below 30, so even 17 digits remain far inside the range of a double.
            // No cell may overflow, since both reads must end with code 0.
            if (rng.bounded(3) == 0)
                c += (rng.bounded(2) ? "e-" : "E") + QByteArray::number(rng.bounded(30));
            return c;
        };
        QByteArray plain, general;
        const QByteArray base = fixture("base.csv");
        const QByteArray head = base.left(base.indexOf(";0;205;45"));
        plain = head;
        general = head;
        for (int r = 0; r < 20000; ++r) {
            QByteArray row = ";" + QByteArray::number(r * 10) + ";" + cell();
            // About one row in eight ends after its first value, which also tests rows shorter
            // than the column list.
            if (rng.bounded(8) != 0)
                row += ";" + cell();
            plain += row + "\r\n";
            // The added cell holds only a blank, so it changes no value; behind a short row it
            // stands in the place of the second value, behind a full one it is surplus.
            general += row + "; \r\n";
        }
        DataProcess a, b;
        Received fromPlain, fromGeneral;
        fromPlain.attach(a);
        fromGeneral.attach(b);
        const int codeA = read(a, plain);
        QCOMPARE(read(b, general), codeA);
        QCOMPARE(codeA, 0);
        QCOMPARE(fromPlain.rows.size(), size_t(20000));
        QCOMPARE(fromPlain.rows.size(), fromGeneral.rows.size());
        for (size_t i = 0; i < fromPlain.rows.size(); ++i) {
            const datarecord& x = fromPlain.rows[i];
            const datarecord& y = fromGeneral.rows[i];
            QCOMPARE(x.time, y.time);
            QCOMPARE(x.values.size(), y.values.size());
            // Compares the bytes because == would take -0 for 0 and would never match two gaps.
            QVERIFY2(std::memcmp(x.values.data(), y.values.data(), x.values.size() * sizeof(double)) == 0,
                     qPrintable(QStringLiteral("row %1").arg(i)));
        }
        QCOMPARE(a.readValueCount(), b.readValueCount());
    }

    void zeroByteInALineIsBadInput_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::newRow("title") << QByteArray("[TITLE];RecordData") << QByteArray("[TITLE];Rec\0ordData", 18);
        // The length is given because a constructor from a plain C string would end at the zero
        // byte: 12 bytes before it, the zero itself and the 3 of ";45" make 16.
        QTest::newRow("data row") << QByteArray(";100;2055e-1;45") << QByteArray(";100;2055e-1\0;45", 16);
    }

    void zeroByteInALineIsBadInput()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        DataProcess p;
        // The zero byte must be reported as such, not cut the line short or vanish from the text.
        QCOMPARE(read(p, fixture("base.csv").replace(from, to)), int(ProcessInterface::DataValueInvalid));
    }

    void writerDropsZeroCharacters()
    {
        DataProcess p;
        // The reader refuses any line with a zero byte, so the writer has to leave such characters
        // out, or it would write files that cannot be opened again. The memo comes back with a
        // line end added.
        setUpWriter(p, dayOf(2024, 3, 5), {1, 2, 3}, QStringLiteral("Run") + QChar(0) + QStringLiteral("One"));
        p.setDataMemo(QStringLiteral("me") + QChar(0) + QStringLiteral("mo"));
        auto out = bufferOf();
        QCOMPARE(p.writeCSVMemoryStream(out), 0);
        QVERIFY(!out->buffer().contains('\0'));
        DataProcess r;
        QCOMPARE(read(r, out->buffer()), 0);
        QCOMPARE(r.readHeaderTitle(), QStringLiteral("RunOne"));
        QCOMPARE(r.readDataMemo(), QStringLiteral("memo\r\n"));
    }

    void largestDoubleReadsBack_data()
    {
        QTest::addColumn<double>("value");
        // Rounded to 15 digits DBL_MAX becomes 1.79769313486232e308, which is slightly more than a
        // double can hold. The reader must give a finite value for it, or the writer's own file
        // would be refused.
        QTest::newRow("largest") << DBL_MAX;
        QTest::newRow("largest negative") << -DBL_MAX;
        QTest::newRow("just below") << std::nextafter(DBL_MAX, 0.0);
        QTest::newRow("large") << 1e300;
    }

    void largestDoubleReadsBack()
    {
        QFETCH(double, value);
        DataProcess p;
        setUpWriter(p, dayOf(2024, 3, 5), {value, 1.0, 2.0}, QStringLiteral("Big"));
        auto out = bufferOf();
        QCOMPARE(p.writeCSVMemoryStream(out), 0);
        DataProcess r;
        Received got;
        got.attach(r);
        QCOMPARE(read(r, out->buffer()), 0);
        QCOMPARE(got.rows.size(), size_t(3));
        // Rounding to 15 digits moves a value by at most 5e-15 of its size, so a bound of 1e-14
        // lets that pass and still catches an infinity or a lost digit.
        const double back = got.rows[0].values.at(0);
        // The 15 digits of the file are all the reader has: equal to that many digits.
        QVERIFY2(std::fabs(back - value) <= std::fabs(value) * 1e-14,
                 qPrintable(QStringLiteral("wrote %1, read %2").arg(value, 0, 'g', 17).arg(back, 0, 'g', 17)));
    }

    void cellsPastTheLargestDoubleStayRefused_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<int>("code");
        // 15 digits with e294 make 1.79769313486232e308, the form in which DBL_MAX is written.
        // Only this number, with or without trailing zeros, is taken as DBL_MAX; one more in the
        // last digit, or a further digit that is not zero, is an overflow.
        QTest::newRow("15-digit form of the largest") << QByteArray("179769313486232e294") << 0;
        QTest::newRow("same with trailing zeros") << QByteArray("1797693134862320000e290") << 0;
        QTest::newRow("one unit more") << QByteArray("179769313486233e294") << 1;
        QTest::newRow("a digit more") << QByteArray("1797693134862321e293") << 1;
        QTest::newRow("ten times larger") << QByteArray("179769313486232e295") << 1;
    }

    void cellsPastTheLargestDoubleStayRefused()
    {
        QFETCH(QByteArray, cell);
        QFETCH(int, code);
        DataProcess p;
        Received got;
        got.attach(p);
        // The exponent of the first column is set to 0 so that the cell itself is the value; with
        // -1 it would be scaled down by ten and the limit would not be met.
        QByteArray bytes = fixture("base.csv").replace("[EXPONENT];-1;-1;0", "[EXPONENT];-1;0;0");
        QCOMPARE(read(p, bytes.replace(";100;2055e-1;45", ";100;" + cell + ";45")), code);
        if (code == 0)
            QCOMPARE(got.rows.at(1).values.at(0), DBL_MAX);
    }

    void writerRefusesTimesOutsideTheCalendar_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<int>("code");
        // The three points lie one second apart, so each start in range keeps all of them in
        // range, even on the last day of 9999.
        QTest::newRow("first day of year 1") << dayOf(1, 1, 1) << 0;
        QTest::newRow("the day before") << dayOf(1, 1, 1) - 1.0 << 19;
        QTest::newRow("far before") << -1e9 << 19;
        QTest::newRow("last day of 9999") << dayOf(9999, 12, 31) << 0;
        QTest::newRow("year 10000") << dayOf(9999, 12, 31) + 1.0 << 19;
    }

    void writerRefusesTimesOutsideTheCalendar()
    {
        QFETCH(double, start);
        QFETCH(int, code);
        DataProcess p;
        setUpWriter(p, start, {1, 2, 3}, QStringLiteral("Old"));
        auto out = bufferOf();
        QCOMPARE(p.writeCSVMemoryStream(out), code);
        // Being accepted by the writer is not enough at the edges: the reader must take the same
        // dates.
        if (code == 0) {
            DataProcess r;
            QCOMPARE(read(r, out->buffer()), 0);
        }
    }

    void wholeNumberCellsMatchTheGeneralRule()
    {
        // The writer's quick way for whole numbers must give the very bytes of the general rule.
        QRandomGenerator rng(815);
        // Chosen around the points where the number of digits changes, and around 15 digits:
        // 999999999999999.4 rounds to a 15-digit whole number, while -999999999999999.6 rounds up
        // to one with 16.
        std::vector<double> values = {1.0, -1.0, 9.0, 10.0, 99.0, 100.0, 1e14, 999999999999999.0, 999999999999999.4,
                                      -999999999999999.6, 0.5, -0.5, 1.5, 2.5, 0.9999999999999999, 9.999999999999998,
                                      9.9999999999999982, 10.000000000000002, 99.99999999999997, 1e15 - 0.5, 999999999999999.875, -999999999999999.875};
        for (int i = 0; i < 200000; ++i) {
            // Device values scaled by their exponent, as the writer scales them.
            const double device = std::round(rng.generateDouble() * 2e6 - 1e6) / 100.0;
            values.push_back(device * 100.0);
            const double whole = std::round(std::pow(10.0, rng.generateDouble() * 15.0));
            const double ulp = std::nextafter(whole, 2 * whole) - whole;
            // Steps of -40 to 39 units in the last place around a whole number, to find the exact
            // distance at which a value stops counting as whole.
            values.push_back(whole + ulp * double(rng.bounded(-40, 40)));
            // Offsets from 2^-60 to 2 above the whole number, also covering negative values; the
            // smallest ones disappear in the addition, which leaves the whole number itself.
            values.push_back(-(whole + std::ldexp(1.0, rng.bounded(-60, 2))));
        }
        for (double v : values) {
            char quick[dataprocess::maxValueCell], general[dataprocess::maxValueCell];
            // Both functions return the number of characters they wrote, and the arrays are built
            // from that length, so no closing zero is needed in the buffers.
            const QByteArray a(quick, dataprocess::valueCellChars(v, quick));
            const QByteArray b(general, dataprocess::generalValueCellChars(v, general));
            QVERIFY2(a == b, qPrintable(QStringLiteral("%1: %2 against %3").arg(v, 0, 'g', 17).arg(a, b)));
        }
    }

    void writerRefusesAPointWithoutTime()
    {
        DataProcess p;
        setUpWriter(p, dayOf(2024, 3, 5), {1, 2, 3}, QStringLiteral("Gap"));
        ChartStreamData c;
        ChartStreamSeries s;
        s.tag = 1;
        // The missing time lies between two good ones, so checking only the first and last point
        // would not find it.
        s.x = {dayOf(2024, 3, 5), std::numeric_limits<double>::quiet_NaN(), dayOf(2024, 3, 5) + 2 * second};
        s.y = {1, 2, 3};
        c.series.push_back(s);
        // Loaded after setUpWriter, which has already set the header, units and exponents, so that
        // the missing time is what the writer stumbles over.
        p.hiddenChart().loadChart(c);
        auto out = bufferOf();
        QCOMPARE(p.writeCSVMemoryStream(out), int(ProcessInterface::DateTimeInvalid));
    }

    // ---- conversion of older files ----------------------------------------------------------------

    void conversionRefusesWhatCannotBeReadBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::newRow("rows without the column line") << QByteArray("$;a;b;c;d;DEV\r\n45000.5;0;1;20.5;1,5\r\n") << 2;
        // A line starting with $ or ? is a header. A second one is refused whether it brings the
        // other sign, as here, or repeats the first, as in the next case.
        QTest::newRow("second header switches layout") << legacyHead + "45000.5;0;1;20.5;1,5\r\n?;x;y;z;w;SRV\r\n45000.6;0;1;1;2\r\n" << 32;
        QTest::newRow("same header twice") << legacyHead + "45000.5;0;1;20.5;1,5\r\n$;x;y;z;w;DEV2\r\n" << 32;
        QTest::newRow("date past year 9999") << legacyHead + "1e9;0;1;20.5;1,5\r\n" << 19;
        QTest::newRow("date before year 1") << legacyHead + "-700000;0;1;20.5;1,5\r\n" << 19;
        // The row itself is good; only the month in the [DATE] line cannot be read, and that is
        // enough to refuse the file.
        QTest::newRow("broken file date") << legacyHead + "45000.5;0;1;20.5;1,5\r\n[DATE];04.K3.2024\r\n" << 19;
    }

    void conversionRefusesWhatCannotBeReadBack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        DataProcess p;
        auto stream = bufferOf(bytes);
        QCOMPARE(p.convertCSV(stream), code);
        // The conversion replaces the contents of the stream it is given, so a refusal must leave
        // every byte of the old file as it was.
        QCOMPARE(stream->buffer(), bytes);
    }

    void convertedFileReadsBackWhole()
    {
        // The third row has a value more than there are columns: the reader would drop the row for it.
        const QByteArray bytes = legacyHead + "45000.5;0;1;20.5;1,5\r\n45000,500029;Timeout!;1;21;2\r\n45000,500058;0;1;22;3;99\r\n";
        DataProcess p;
        auto stream = bufferOf(bytes);
        QCOMPARE(p.convertCSV(stream), 0);
        DataProcess r;
        Received got;
        got.attach(r);
        QCOMPARE(read(r, stream->buffer()), 0);
        QCOMPARE(got.rows.size(), size_t(3));
        // The surplus 99 is dropped while converting, and the two values that have columns are
        // kept.
        QCOMPARE(got.rows[2].values, (std::vector<double>{22, 3}));
        QCOMPARE(got.seriesCalls.at(0).size(), size_t(2));
    }
};

// Runs without a graphical interface, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecordFaults)
#include "tst_recordfaults.moc"
