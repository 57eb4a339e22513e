// The series of one channel window without a window: which standard rows are recorded, the device's
// own list, and the maps the record-file object and the chart keep pointers to.
#include "ChannelSeries.h"

#include "Classcommandinterpreter.h"

#include <QTest>

namespace {

// Each id gets its own text, 450 becoming "t450", so a check can name the id a text came from.
QString lookupText(int id)
{
    return QStringLiteral("t%1").arg(id);
}

// Only the id differs between calls. Every variable gets the unit "bar", which deviceList looks up
// again under that id.
VariableDescription variable(int id)
{
    VariableDescription v;
    v.variable = id;
    v.unit = QStringLiteral("bar");
    v.name = QStringLiteral("N%1").arg(id);
    return v;
}

using RowList = QList<int>;

} // namespace

class TestChannelSeries : public QObject {
    Q_OBJECT
private slots:
    void recordedRows_data()
    {
        QTest::addColumn<int>("standardCount");
        QTest::addColumn<RowList>("enabled");
        QTest::addColumn<RowList>("recorded");
        QTest::newRow("enabled") << 20 << RowList{0, 2, 5} << RowList{0, 2, 5};
        // With a standard count of 3 just rows 0 to 2 qualify, so row 5 is missing from the result
        // although it was enabled.
        QTest::newRow("beyond the standard count") << 3 << RowList{0, 2, 5} << RowList{0, 2};
        QTest::newRow("none enabled") << 20 << RowList{} << RowList{};
    }

    void recordedRows()
    {
        QFETCH(int, standardCount);
        QFETCH(RowList, enabled);
        QFETCH(RowList, recorded);
        ChannelSeries s;
        s.resetRows(lookupText);
        s.setStandardCount(standardCount);
        for (int row : enabled)
            s.enableRow(std::size_t(row));
        const std::vector<int> rows = s.recordedRows();
        QCOMPARE(RowList(rows.begin(), rows.end()), recorded);
    }

    void boundsKept()
    {
        ChannelSeries s;
        s.resetRows(lookupText);
        s.setStandardCount(25);
        // The count is clamped at both ends: 25 becomes standardValueRowCount, and -1 below
        // becomes 0.
        QCOMPARE(s.standardCount(), standardValueRowCount);
        s.setStandardCount(-1);
        QCOMPARE(s.standardCount(), 0);
        // This index is one past the last row. Enabling and disabling it must leave the rows alone
        // instead of writing behind them.
        s.enableRow(std::size_t(standardValueRowCount));
        s.disableRow(std::size_t(standardValueRowCount));
        s.enableRow(3);
        QCOMPARE(s.rows()[3].tag, 1);
        s.disableRow(3);
        QCOMPARE(s.rows()[3].tag, 0);
        // There are 21 titles, one more than the rows can take. The surplus title must not add a
        // row, and the last row must still get its own.
        s.renameRows(std::vector<QString>(21, QStringLiteral("x")));
        QCOMPARE(s.rows().size(), std::size_t(standardValueRowCount));
        QCOMPARE(s.rows().back().title, QStringLiteral("x"));
        s.clearRows();
        QVERIFY(s.rows().empty());
        QVERIFY(s.recordedRows().empty());
    }

    void standardList()
    {
        ChannelSeries s;
        s.resetRows(lookupText);
        QVERIFY(s.enableRows(QStringLiteral("S1")));
        QVERIFY(!s.enableRows(QStringLiteral("no such group")));
        s.buildStandardList();
        QVERIFY(!s.isExtended());
        QVERIFY(!s.list().empty());
        // In the standard list a series' tag equals its position, and each tag needs an entry in
        // the units map.
        for (std::size_t i = 0; i < s.list().size(); ++i) {
            QCOMPARE(s.list()[i].tag, int(i));
            QVERIFY(s.maps().units.count(int(i)) == 1);
        }
    }

    void deviceList()
    {
        ChannelSeries s;
        // Both addresses are taken before anything is added, so the comparison at the end covers
        // growth through addDeviceValue as well as appendSeries.
        const ValueMaps* maps = &s.maps();
        const std::vector<series>* list = s.listForChart();
        s.addDeviceValue(variable(100), false);
        s.addDeviceValue(variable(3), true);
        s.addDeviceValue(variable(1), false);
        QVERIFY(s.isExtended());
        QCOMPARE(s.list().size(), std::size_t(3));
        // The three indexes are positions in the list, not variable numbers: 100 was added first
        // and is found at 0, 3 at 1 and 1 at 2.
        QCOMPARE(s.indexes().setpoint, std::optional<int>(0));
        QCOMPARE(s.indexes().processTemp, std::optional<int>(1));
        QCOMPARE(s.indexes().internalTemp, std::optional<int>(2));
        // The second argument of addDeviceValue ends up as the hidden mark. A hidden value still
        // has its unit, stored under variable number 3 and not under position 1.
        QVERIFY(s.list()[1].hidden);
        QCOMPARE(s.maps().units.at(3), QStringLiteral("bar"));
        series extra;
        extra.tag = 555;
        // Unit and exponent are filed under the tag the series brings along, here 555, though its
        // position is 3.
        s.appendSeries(extra, QStringLiteral("mbar"), 1);
        QCOMPARE(s.list().size(), std::size_t(4));
        QCOMPARE(s.maps().units.at(555), QStringLiteral("mbar"));
        QCOMPARE(s.maps().exponents.at(555), 1);
        // The record-file object and the chart keep these addresses.
        QCOMPARE(&s.maps(), maps);
        QCOMPARE(s.listForChart(), list);
    }

    void labelModeAndControls()
    {
        ChannelSeries s;
        QCOMPARE(s.chartLabelMode(), 0);
        s.setChartLabelMode(7);
        QCOMPARE(s.chartLabelMode(), 7);
        s.describeControls(lookupText);
        QCOMPARE(s.controlDescriptions().size(), std::size_t(standardValueRowCount));
        // The map is keyed by a control's text, not its id: the text of 450 leads to the text of
        // 470.
        QCOMPARE(s.controlDescriptions().at(lookupText(450)), lookupText(470));
    }
};

// No widget is created here, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestChannelSeries)
#include "tst_channel_series.moc"
