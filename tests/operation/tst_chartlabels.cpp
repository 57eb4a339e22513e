/*
 * Runs label files, mostly built in memory, through parseChartLabels and hands the result to
 * chartLabelsToApply with a language index and a mode, checking first which lines were stored and
 * then what would reach the chart. Several tests start from completeFile and damage or extend it,
 * while others write a few lines by hand to place the edge of a block exactly. Block lines are
 * stored by position, so the expected values depend on where each line stands. Only the
 * missing-file test touches the disk.
 */
#include <QtTest>

#include <QFile>
#include <QTemporaryDir>

#include "ChartLabels.h"

using namespace operation;

namespace {

// A complete file: the axis block (6 lines) and the series block (50 lines), with names that say
// where they stand.
QByteArray completeFile(const QByteArray& eol = "\r\n")
{
    QByteArray f = "; site labels" + eol + "[AXES LABELS]" + eol;
    // Indexes 0 and 3 are remark lines that still take a slot, so the German titles sit at 1 and 2
    // and the English ones at 4 and 5.
    const char* axes[] = {"# axes", "Temperatur links", "Druck rechts", "# english", "Temperature left", "Pressure right"};
    for (const char* a : axes)
        f += QByteArray(a) + eol;
    f += "[Value Series]" + eol + "# series" + eol;
    for (int k = 1; k <= 21; ++k)
        f += "DE" + QByteArray::number(k) + eol;
    // With 21 names per language the English ones start at index 22; an offset counted from 20
    // names would return DE21 where EN1 is expected.
    for (int k = 1; k <= 21; ++k)
        f += "EN" + QByteArray::number(k) + eol;
    // Pads the block to 1 + 21 + 21 + 7 = 50 lines, so index 49 holds the last of these.
    for (int k = 0; k < 7; ++k)
        f += "unused" + eol;
    return f;
}

} // namespace

class TestChartLabels : public QObject {
    Q_OBJECT

private slots:
    void completeFileBothLanguages_data();
    void completeFileBothLanguages();
    void headers_data();
    void headers();
    void shortAxisBlockSwallowsSeriesHeader();
    void blockCutByEndOfFile();
    void laterHeaderOverwrites();
    void longLinesComeInChunks();
    void encodings_data();
    void encodings();
    void applyModes();
    void missingFile();
    void hugeFileIsBounded();
};

void TestChartLabels::completeFileBothLanguages_data()
{
    QTest::addColumn<QByteArray>("eol");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n");
}

void TestChartLabels::completeFileBothLanguages()
{
    QFETCH(QByteArray, eol);
    const ChartLabels labels = parseChartLabels(completeFile(eol));
    QVERIFY(labels.complete());
    // Inside a block a line starting with # is stored like any other.
    QCOMPARE(labels.axes[0], QStringLiteral("# axes"));
    QCOMPARE(labels.series[49], QStringLiteral("unused"));

    const AppliedChartLabels de = chartLabelsToApply(labels, 0, chartLabelModeRecording);
    QVERIFY(de.setAxisTitles && !de.defaultAxisTitles && de.renameRows);
    QCOMPARE(de.y1, QStringLiteral("Temperatur links"));
    QCOMPARE(de.y2, QStringLiteral("Druck rechts"));
    QCOMPARE(de.rowNames[0], QStringLiteral("DE1"));
    QCOMPARE(de.rowNames[19], QStringLiteral("DE20"));

    const AppliedChartLabels en = chartLabelsToApply(labels, 1, chartLabelModeRecording);
    QCOMPARE(en.y1, QStringLiteral("Temperature left"));
    QCOMPARE(en.y2, QStringLiteral("Pressure right"));
    QCOMPARE(en.rowNames[0], QStringLiteral("EN1"));
    QCOMPARE(en.rowNames[19], QStringLiteral("EN20"));
}

void TestChartLabels::headers_data()
{
    QTest::addColumn<QByteArray>("axisHeader");
    QTest::addColumn<bool>("axesRead");

    QTest::newRow("lower case") << QByteArray("[axes labels]") << true;
    QTest::newRow("text around") << QByteArray("x [Axes Labels] y") << true;
    // A # on either side of the header switches it off, although other text around it does no
    // harm.
    QTest::newRow("# before") << QByteArray("#[AXES LABELS]") << false;
    QTest::newRow("# after") << QByteArray("[AXES LABELS] # off") << false;
    QTest::newRow("misspelt") << QByteArray("[AXES LABEL]") << false;
}

void TestChartLabels::headers()
{
    QFETCH(QByteArray, axisHeader);
    QFETCH(bool, axesRead);
    QByteArray f = completeFile();
    f.replace("[AXES LABELS]", axisHeader);
    const ChartLabels labels = parseChartLabels(f);
    QCOMPARE(labels.axesRead, axesRead);
    QVERIFY(labels.seriesRead);
    QCOMPARE(labels.complete(), axesRead);
    // With the axis header unread its six lines are passed over, the series block is still found,
    // and the chart falls back to default titles.
    QCOMPARE(chartLabelsToApply(labels, 0, chartLabelModeRecording).defaultAxisTitles, !axesRead);
}

void TestChartLabels::shortAxisBlockSwallowsSeriesHeader()
{
    // The axis block takes the next six lines whatever they say: a, b, c, the series header, x and
    // y fill indexes 0 to 5, and z is left outside.
    const QByteArray f = "[AXES LABELS]\na\nb\nc\n[VALUE SERIES]\nx\ny\nz\n";
    const ChartLabels labels = parseChartLabels(f);
    QVERIFY(labels.axesRead);
    QVERIFY(!labels.seriesRead);
    QCOMPARE(labels.axes[3], QStringLiteral("[VALUE SERIES]"));
    QCOMPARE(labels.axes[5], QStringLiteral("y"));
    const AppliedChartLabels applied = chartLabelsToApply(labels, 0, chartLabelModeRecording);
    // The axis block was read, yet the defaults are chosen and no row is renamed, because the file
    // as a whole is incomplete.
    QVERIFY(applied.setAxisTitles && applied.defaultAxisTitles && !applied.renameRows);
}

void TestChartLabels::blockCutByEndOfFile()
{
    const QByteArray f = "[VALUE SERIES]\n-\nDE1\n[AXES LABELS]\n-\nY1\n";
    const ChartLabels labels = parseChartLabels(f);
    // The series block swallowed the axis header: only series were read.
    QVERIFY(labels.seriesRead);
    QVERIFY(!labels.axesRead);
    QCOMPARE(labels.series[2], QStringLiteral("[AXES LABELS]"));
    QVERIFY(labels.series[5].isEmpty());

    // Here the axis block has its full six lines, so the series header is seen. The series block
    // ends after two lines, the last without a line feed, and still counts as read.
    const QByteArray g = "[AXES LABELS]\n-\nY1\nY2\n-\nE1\nE2\n[VALUE SERIES]\n-\nDE1";
    const ChartLabels both = parseChartLabels(g);
    QVERIFY(both.complete());
    QCOMPARE(both.series[1], QStringLiteral("DE1"));
    const AppliedChartLabels applied = chartLabelsToApply(both, 0, chartLabelModeRecording);
    QCOMPARE(applied.rowNames[0], QStringLiteral("DE1"));
    QVERIFY(applied.rowNames[1].isEmpty());
}

void TestChartLabels::laterHeaderOverwrites()
{
    QByteArray f = completeFile("\n");
    // The complete file ends exactly with its 50th series line, so this header stands outside a
    // block and is recognised. Its two lines replace indexes 0 and 1 only.
    f += "[AXES LABELS]\n-\nneu links\n";
    const ChartLabels labels = parseChartLabels(f);
    QCOMPARE(labels.axes[1], QStringLiteral("neu links"));
    QCOMPARE(labels.axes[2], QStringLiteral("Druck rechts"));  // end of file: kept
}

void TestChartLabels::longLinesComeInChunks()
{
    const QByteArray longLine(1000, 'a');
    // Each chunk uses up a label slot, which moves Y1 from index 1 to 3. The remainder of 4
    // characters holds for a chunk of 498 bytes: 1000 - 2 * 498.
    const QByteArray f = "[AXES LABELS]\n" + longLine + "\nY1\nY2\n";
    const ChartLabels labels = parseChartLabels(f);
    QCOMPARE(labels.axes[0].size(), qsizetype(maxLabelsLineChunk));
    QCOMPARE(labels.axes[1].size(), qsizetype(maxLabelsLineChunk));
    QCOMPARE(labels.axes[2], QString(4, QLatin1Char('a')));
    QCOMPARE(labels.axes[3], QStringLiteral("Y1"));

    // A line of exactly the chunk length leaves its line feed for an empty chunk of its own.
    const QByteArray exact(maxLabelsLineChunk, 'b');
    const ChartLabels e = parseChartLabels("[AXES LABELS]\r\n" + exact + "\r\nY1\r\n");
    QCOMPARE(e.axes[0].size(), qsizetype(maxLabelsLineChunk));
    QVERIFY(e.axes[1].isEmpty());
    QCOMPARE(e.axes[2], QStringLiteral("Y1"));
}

void TestChartLabels::encodings_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");

    // Byte 80 is the euro sign in Windows-1252 but a control character in Latin-1, so this row
    // tells the two apart. The bytes are not valid UTF-8.
    QTest::newRow("Windows-1252 umlauts") << QByteArray("Temperatur \xe4u\xdf\xe8re \x80") << QStringLiteral("Temperatur äußère €");
    QTest::newRow("UTF-8 umlauts") << QByteArray("Temperatur \xc3\xa4u\xc3\x9f \xe2\x82\xac") << QStringLiteral("Temperatur äuß €");
    // The literal is split because C is a hex digit and would otherwise be taken into the escape.
    QTest::newRow("degree sign 1252") << QByteArray("T in [\xb0" "C]") << QStringLiteral("T in [°C]");
    QTest::newRow("lone CR removed once") << QByteArray("a\rb\rc") << QStringLiteral("ab\rc");
    // The explicit lengths are needed, as both constructors would otherwise stop at the NUL.
    QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\0b", 3);
}

void TestChartLabels::encodings()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    // The dash takes index 0, so the line under test lands at index 1, the first German title.
    const ChartLabels labels = parseChartLabels("[AXES LABELS]\n-\n" + line + "\n");
    QCOMPARE(labels.axes[1], expected);
}

void TestChartLabels::applyModes()
{
    const ChartLabels labels = parseChartLabels(completeFile());
    const AppliedChartLabels fileView = chartLabelsToApply(labels, 1, chartLabelModeFileView);
    QVERIFY(fileView.setAxisTitles && !fileView.renameRows);
    QCOMPARE(fileView.y2, QStringLiteral("Pressure right"));

    const AppliedChartLabels editor = chartLabelsToApply(labels, 0, 0);
    QVERIFY(!editor.setAxisTitles && !editor.renameRows);

    // Labels that were never read still cause titles to be set, namely the default ones.
    const AppliedChartLabels none = chartLabelsToApply(ChartLabels{}, 0, chartLabelModeFileView);
    QVERIFY(none.setAxisTitles && none.defaultAxisTitles);
}

void TestChartLabels::missingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(chartLabelsPath(dir.path()), dir.filePath(QStringLiteral("Labels.txt")));
    QCOMPARE(chartLabelsPath(dir.path() + QLatin1Char('/')), dir.filePath(QStringLiteral("Labels.txt")));
    // The file does not exist yet, and reading it gives incomplete labels.
    QVERIFY(!readChartLabels(chartLabelsPath(dir.path())).complete());

    QFile f(chartLabelsPath(dir.path()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(completeFile());
    // Closing flushes the written bytes, so the read below sees the whole file.
    f.close();
    QVERIFY(readChartLabels(chartLabelsPath(dir.path())).complete());
}

void TestChartLabels::hugeFileIsBounded()
{
    // Headers beyond the bound are not read.
    QByteArray f(maxLabelsFileBytes, '\n');
    // The line feeds fill the bound completely, so even the first byte appended here lies beyond
    // it. Without the bound both blocks would be read.
    f += completeFile();
    const ChartLabels labels = parseChartLabels(f);
    QVERIFY(!labels.axesRead && !labels.seriesRead);
}

QTEST_GUILESS_MAIN(TestChartLabels)
#include "tst_chartlabels.moc"
