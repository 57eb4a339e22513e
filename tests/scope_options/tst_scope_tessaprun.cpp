// A chart saved by the chart view, read by the record-file library's hidden chart: the items that
// library relies on (title, span, per-series tag, title, colour, axis, active flag, group 0) arrive.
#include "ScopePair.h"

#include "classDataChart.h"

#include <QtTest>

#include <cmath>

class TestScopeTessaprun : public QObject {
    Q_OBJECT

private slots:
    void recordingReachesTheRecordFile();
};

void TestScopeTessaprun::recordingReachesTheRecordFile()
{
    ScopePair p;
    p.frame->setupDataRecord();
    p.addSeries({makeSeries("T intern", 11, 0, true, false, false, 0x0000FF),
                 makeSeries("Pump", 12, 1, true, false, false, 0x00FF00),
                 makeSeries("Flow", 13, 3, false),
                 makeSeries("Bits 0", 14, 0, true, true),
                 makeSeries("Hidden", 15, 0, true, false, true)});
    for (int i = 0; i < 100; ++i)
        p.feed(kDay0 + i * kSecond, {20.0 + i * 0.01, 50.0 - i, 1.0, double(i % 2), 7.0});
    auto stream = std::make_shared<QBuffer>();
    stream->open(QIODevice::ReadWrite);
    p.frame->saveChartToStream(stream.get());

    TDataChart chart;
    QVERIFY(chart.loadChartStream(stream));
    QCOMPARE(chart.getChartTitle(), QStringLiteral("Datenaufzeichnung / Kanal 1"));
    QCOMPARE(chart.getChartStart(), kDay0);
    QCOMPARE(chart.getChartEnd(), kDay0 + 99 * kSecond);
    QCOMPARE(chart.getValueCount(), 100);
    chart.cleanDataChart();
    chart.cleanUserData();
    // Inactive series, bit-field traces and series outside group 0 stay out of the record file.
    const platform::ChartStreamData& d = chart.chart();
    QCOMPARE(d.series.size(), size_t(2));
    QCOMPARE(d.series[0].tag, 11);
    QCOMPARE(d.series[0].title, QStringLiteral("T intern"));
    QCOMPARE(d.series[0].color, platform::TColor(0x0000FF));
    QCOMPARE(d.series[1].tag, 12);
    QCOMPARE(d.series[1].verticalAxis, platform::ChartStreamVAxis::Right);
    QCOMPARE(chart.pointValue(1, 99), 50.0 - 99);
}

QTEST_MAIN(TestScopeTessaprun)
#include "tst_scope_tessaprun.moc"
