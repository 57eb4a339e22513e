// The device variable catalogue, the standard value rows and the description maps, without a window.
#include "Classcommandinterpreter.h"
#include "ValueRows.h"
#include "VariableCatalogue.h"

#include "Cp1252.h"

#include <QSet>
#include <QTest>

namespace {

// Each text number gives its own string, for example 450 gives "t450". A title built from the
// wrong number therefore shows up in a comparison, and no language file is needed.
QString lookupText(int id)
{
    return QStringLiteral("t%1").arg(id);
}

// Builds a device variable in which the tests name only the fields they care about. A std::nullopt
// colour or description stays unset, which is not the same as an empty text. The default exponent
// of -2 is also relied on by deviceValue(), which expects to find it in the exponents map.
VariableDescription variable(int id, const QString& unit, std::optional<QString> colour = std::nullopt,
                             std::optional<QString> description = std::nullopt, int exponent = -2,
                             const QString& name = QStringLiteral("N"))
{
    VariableDescription v;
    v.variable = id;
    v.unit = unit;
    v.colour = colour;
    v.description = description;
    v.exponent = exponent;
    v.name = name;
    return v;
}

// The literal is split because C is a hex digit: written in one piece, the escape would run on and
// take the C as part of the number. The two bytes before it are the degree sign in UTF-8, unlike
// the single byte in the catalogue tables.
const QString celsius = QString::fromUtf8("\xC2\xB0" "C");

} // namespace

// Follows the value data from its sources to the maps. The catalogue tables are checked row by
// row, then through catalogueDefaults(), then as the fallback describeDeviceValue() uses. The
// twenty standard rows are built, enabled by group and turned into a series list whose tags key
// the unit map. The class has no fields: each test builds its own rows and maps, so the slots do
// not depend on their order.
class TestValues : public QObject {
    Q_OBJECT
private slots:
    // Pins the sizes, the leading time row and the ids of both tables. Adding or removing a
    // catalogue row means changing the counts here, and usually the row numbers in
    // serviceRows_data() and the totals in unitCounts() too.
    void catalogueShape()
    {
        QCOMPARE(int(deviceVariableTable.size()), 32);
        QCOMPARE(int(serviceVariableTable.size()), 306);
        // Taking data() gives both tables the same pointer type, which the braced list needs
        // although the tables differ in length.
        for (const auto* table : {deviceVariableTable.data(), serviceVariableTable.data()}) {
            const DeviceVariableDefinition& time = table[0];
            QCOMPARE(time.id, quint16(0));
            // Wrapped in QByteArray, the texts are compared by their bytes, with no decoding in
            // between.
            QCOMPARE(QByteArray(time.name), QByteArray("time"));
            QCOMPARE(QByteArray(time.unit), QByteArray("s"));
            QCOMPARE(time.exponent, qint16(-1));
            QCOMPARE(QByteArray(time.colour), QByteArray());
            QCOMPARE(QByteArray(time.format), QByteArray());
            QCOMPARE(QByteArray(time.description), QByteArray("Time"));
        }
        // A set drops duplicates, so a set as large as its table proves that no id occurs twice.
        // The searches by id in the tests below depend on that.
        QSet<int> deviceIds, serviceIds;
        for (const auto& row : deviceVariableTable)
            deviceIds.insert(row.id);
        for (const auto& row : serviceVariableTable)
            serviceIds.insert(row.id);
        QCOMPARE(deviceIds.size(), 32);
        QCOMPARE(serviceIds.size(), 306);
        // The variables the program reads by number have no row.
        for (int id : {945, 998, 10174, 2202, 2203, 2204, 2205}) {
            QVERIFY(!deviceIds.contains(id));
            QVERIFY(!serviceIds.contains(id));
        }
        // These three ids are in the first table only, which is why
        // deviceRowsReappearInServiceTable() skips them and lookup_data() still finds them.
        for (int id : {417, 412, 290})
            QVERIFY(!serviceIds.contains(id));
    }

    // The two tables repeat the same variables, so a text, unit, exponent or colour changed in one
    // must be changed in the other. Bit names are not compared here.
    void deviceRowsReappearInServiceTable()
    {
        for (const auto& d : deviceVariableTable) {
            if (d.id == 417 || d.id == 412 || d.id == 290)
                continue;
            // The search goes by id because a variable does not have to stand at the same row in
            // both tables.
            const auto it = std::find_if(serviceVariableTable.begin(), serviceVariableTable.end(),
                                         [&](const auto& s) { return s.id == d.id; });
            // On failure this leaves the test at once, so the end iterator is not dereferenced
            // below. The message names the id that has no partner.
            QVERIFY2(it != serviceVariableTable.end(), qPrintable(QString::number(d.id)));
            QCOMPARE(QByteArray(it->name), QByteArray(d.name));
            QCOMPARE(QByteArray(it->unit), QByteArray(d.unit));
            QCOMPARE(it->exponent, d.exponent);
            QCOMPARE(QByteArray(it->format), QByteArray(d.format));
            QCOMPARE(QByteArray(it->colour), QByteArray(d.colour));
            QCOMPARE(QByteArray(it->description), QByteArray(d.description));
        }
    }

    // The row column is the index into the service table and id is the variable's number; together
    // they pin the table's order. The last index is 305 because there are 306 rows. Texts are raw
    // Windows-1252 bytes, so the degree sign is the one byte B0 here.
    void serviceRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<int>("exponent");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("colour");
        QTest::addColumn<QByteArray>("description");
        QTest::newRow("TI Tulmex") << 3 << 123 << QByteArray("TI Tulmex RF1") << QByteArray("\xB0" "C") << -2
                                   << QByteArray("T2") << QByteArray("00FF7F") << QByteArray();
        QTest::newRow("OTH9") << 22 << 59 << QByteArray("OTH9") << QByteArray("\xB0" "C") << -2 << QByteArray("T2")
                              << QByteArray("3C14DC") << QByteArray("Over-temperature sensor 9 heater");
        QTest::newRow("PH") << 34 << 401 << QByteArray("PH") << QByteArray("%") << 0 << QByteArray("S2")
                            << QByteArray("0000FF") << QByteArray("Power main heater / Leistung Hauptheizung");
        QTest::newRow("fC HT") << 103 << 10429 << QByteArray("fC HT") << QByteArray("Hz") << 0 << QByteArray("T2")
                               << QByteArray("008080")
                               << QByteArray("Compressor frequency ht-stage / Kompressorfrequenz HT-Stufe");
        QTest::newRow("TExpVC") << 193 << 6 << QByteArray("TExpVC") << QByteArray("\xB0" "C") << -2
                                << QByteArray("T2") << QByteArray("000000")
                                << QByteArray("Verschraubung unter dem Ausdehnungsgef\xE4\xDF beim MX52V");
        QTest::newRow("DI ZN") << 226 << 700 << QByteArray("DI ZN") << QByteArray("BF") << 0 << QByteArray("S2")
                               << QByteArray("000000") << QByteArray();
        // Rows 244 and 245 have the same name, "AIF In", and differ in id, unit and description. A
        // name alone therefore does not identify a variable.
        QTest::newRow("AIF In mV") << 244 << 10308 << QByteArray("AIF In") << QByteArray("mV") << 0
                                   << QByteArray("S2") << QByteArray("000000")
                                   << QByteArray("Analog input voltage Relvio / Spannung am Analogeingang Relvio");
        QTest::newRow("Pint") << 248 << 480 << QByteArray("Pint [W]") << QByteArray("W") << 1 << QByteArray("S2")
                              << QByteArray("000000")
                              << QByteArray("Leistung berechnet vom P-Anteil des Internreglers in W");
        QTest::newRow("RF50.1") << 286 << 10620 << QByteArray("RF50.1 (Test)") << QByteArray("\xB0" "C") << -2
                                << QByteArray("T2") << QByteArray("000000") << QByteArray();
        QTest::newRow("last") << 305 << 10818 << QByteArray("A4.10 (Test)") << QByteArray("mbar") << 0
                              << QByteArray("S2") << QByteArray("000000") << QByteArray();
        QTest::newRow("uA") << 245 << 10309 << QByteArray("AIF In") << QByteArray("uA") << 0 << QByteArray("S2")
                            << QByteArray("000000") << QByteArray();
    }

    // The id is compared before the other fields, so when a row has been inserted or removed
    // further up, the test reports a wrong id rather than a confusing text difference.
    void serviceRows()
    {
        QFETCH(int, row);
        const DeviceVariableDefinition& r = serviceVariableTable[row];
        QFETCH(int, id);
        QCOMPARE(int(r.id), id);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, unit);
        QFETCH(int, exponent);
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, colour);
        QFETCH(QByteArray, description);
        QCOMPARE(QByteArray(r.name), name);
        QCOMPARE(QByteArray(r.unit), unit);
        QCOMPARE(int(r.exponent), exponent);
        QCOMPARE(QByteArray(r.format), format);
        QCOMPARE(QByteArray(r.colour), colour);
        QCOMPARE(QByteArray(r.description), description);
    }

    void unitCounts()
    {
        int celsiusRows = 0, bitFields = 0;
        for (const auto& r : serviceVariableTable) {
            // Each row in degrees Celsius must have the format T2. The reverse does not hold: "fC
            // HT" has T2 with the unit Hz.
            if (QByteArray(r.unit) == "\xB0" "C") {
                ++celsiusRows;
                QCOMPARE(QByteArray(r.format), QByteArray("T2"));
            }
            // The unit BF marks a bit field. Such a row needs eight names in each of its two
            // lists, sixteen in all, while a row with another unit must leave both lists empty.
            if (QByteArray(r.unit) == "BF") {
                ++bitFields;
                QCOMPARE(bitNameCount(r.bitNames1), 8);
                QCOMPARE(bitNameCount(r.bitNames2), 8);
            } else {
                QCOMPARE(QByteArray(r.bitNames1), QByteArray());
                QCOMPARE(QByteArray(r.bitNames2), QByteArray());
            }
        }
        // The totals catch what the checks in the loop cannot: a row whose unit is misspelt would
        // match neither branch's condition and simply be counted less.
        QCOMPARE(celsiusRows, 127);
        QCOMPARE(bitFields, 14);
    }

    void textsAreWindows1252()
    {
        // Single bytes for the degree sign and the German letters.
        QCOMPARE(QByteArray(deviceVariableTable[2].unit), QByteArray("\xB0" "C"));
        // The table's bytes are decoded before comparing, while the expected text is read as
        // UTF-8. This source must therefore stay saved as UTF-8, or its umlauts no longer match.
        QCOMPARE(platform::fromCp1252(deviceVariableTable[3].description),
                 QString::fromUtf8("Return temperature / Rücklauftemperatur"));
        QCOMPARE(platform::fromCp1252(deviceVariableTable[24].description), QString::fromUtf8("Kühlwasserdruck"));
    }

    // For a row that is not found, the colour and description columns are only fillers; lookup()
    // does not compare them.
    void lookup_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("description");
        QTest::newRow("setpoint") << 100 << true << "800000"
                                  << "Setpoint temperature controller / Sollwert Regeltemperatur";
        QTest::newRow("417 keeps its full description")
            << 417 << true << "00FC7C"
            << "Power process (calculated from temperature difference and flow) / Leistung im Prozess (berechnet aus "
               "Temperaturdifferenz und Volumenstrom)";
        QTest::newRow("412 only in the first table") << 412 << true << "000000"
                                                     << "Setpoint pump speed / Sollwert Pumpendrehzahl";
        QTest::newRow("290") << 290 << true << "EE82EE" << "Setpoint pump pressure / Sollwert Pumpendruck";
        // The time row exists in both tables with id 0, yet the lookup must not return it. A
        // variable numbered 0 gets no catalogue defaults.
        QTest::newRow("time row never matches") << 0 << false << "" << "";
        // Ids 401 and 700 are rows 34 and 226 of the service table. Not finding them shows that
        // the lookup answers from the first table alone.
        QTest::newRow("second table only: 401") << 401 << false << "" << "";
        QTest::newRow("second table only: 700") << 700 << false << "" << "";
        // Table ids are 16 bits wide. Cut down to that width, 65636 would become 100 and return
        // the setpoint's row, so the comparison has to be made on the whole int.
        QTest::newRow("above 65535 does not wrap to 100") << 65536 + 100 << false << "" << "";
        QTest::newRow("negative") << -1 << false << "" << "";
    }

    void lookup()
    {
        QFETCH(int, id);
        QFETCH(bool, found);
        QFETCH(QString, colour);
        QFETCH(QString, description);
        const std::optional<CatalogueDefaults> row = catalogueDefaults(id);
        QCOMPARE(row.has_value(), found);
        if (row) {
            QCOMPARE(row->colour, colour);
            QCOMPARE(row->description, description);
        }
    }

    // Row k takes its title from text 450 + k, so the twenty rows use texts 450 to 469. A tag of 0
    // means the row is not enabled yet.
    void defaultRows()
    {
        const std::vector<series> rows = defaultValueRows(lookupText);
        QCOMPARE(int(rows.size()), 20);
        for (int k = 0; k < 20; ++k) {
            QCOMPARE(rows[k].title, lookupText(450 + k));
            QCOMPARE(rows[k].tag, 0);
            QVERIFY(!rows[k].bitfield && !rows[k].hidden && !rows[k].active);
        }
        QCOMPARE(rows[0].colour, 0x008000u);
        QCOMPARE(rows[2].colour, 0xFF0000u);
        QCOMPARE(rows[3].axis, quint8(1));
        QCOMPARE(rows[13].axis, quint8(0));
        QCOMPARE(rows[19].colour, 0x808080u);
    }

    // Numbers are row indexes. The six groups G, P, S1, S2, S3 and C together cover all twenty
    // rows, and each row is in one of these lists of groups only, apart from the repeated C.
    void enableRows_data()
    {
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QList<int>>("enabled");
        QTest::newRow("G and P") << QStringList{"G", "P"} << QList<int>{0, 1, 2, 18, 19};
        QTest::newRow("S1") << QStringList{"S1"} << QList<int>{4, 5, 6};
        QTest::newRow("S2") << QStringList{"S2"} << QList<int>{3, 7, 8, 9, 10, 14};
        QTest::newRow("S3 and C") << QStringList{"S3", "C"} << QList<int>{11, 12, 13, 15, 16, 17};
        // Group names must match exactly: an unknown, empty or lower-case name enables nothing and
        // is no error.
        QTest::newRow("unknown S4, empty, lower case") << QStringList{"S4", "", "g"} << QList<int>{};
        // Enabling a group again leaves the tags at 1. The tag is a flag at this stage, not a
        // counter.
        QTest::newRow("twice the same") << QStringList{"C", "C"} << QList<int>{15, 16, 17};
    }

    // The groups are applied one after another to the same rows, so they add up. All twenty tags
    // are compared, which also catches a group that enables a row too many.
    void enableRows()
    {
        QFETCH(QStringList, groups);
        QFETCH(QList<int>, enabled);
        std::vector<series> rows = defaultValueRows(lookupText);
        for (const QString& g : groups)
            enableValueRows(rows, g);
        for (int k = 0; k < 20; ++k)
            QCOMPARE(rows[k].tag, enabled.contains(k) ? 1 : 0);
    }

    void recordMaps()
    {
        ValueMaps maps;
        // Key 3 is filled beforehand to show that the function overwrites an existing entry:
        // "stale" must become "-".
        maps.units[3] = QStringLiteral("stale");
        fillRecordMetaMaps(maps);
        QCOMPARE(int(maps.units.size()), 20);
        QCOMPARE(int(maps.exponents.size()), 20);
        QCOMPARE(maps.units[0], celsius);
        QCOMPARE(maps.units[3], QStringLiteral("-"));
        QCOMPARE(maps.units[8], QStringLiteral("%"));
        QCOMPARE(maps.units[10], QStringLiteral("A"));
        QCOMPARE(maps.units[18], QStringLiteral("U/min"));
        QCOMPARE(maps.units[19], QStringLiteral("mbar"));
        for (const auto& [k, e] : maps.exponents)
            QCOMPARE(e, 0);
    }

    // These maps are keyed by device variable id, not by standard row index as in recordMaps().
    void viewMaps()
    {
        ValueMaps maps;
        fillViewMetaMaps(maps);
        const QList<int> ids{100, 1, 2, 3, 445, 446, 447, 448, 449, 475, 201, 209,
                             411, 10412, 203, 417, 335, 312, 313, 367, 321, 365, 366};
        // Equal sizes here, with each listed id found in the loop, mean that the units map holds
        // no other id.
        QCOMPARE(int(maps.units.size()), ids.size());
        for (int id : ids) {
            // count() is used because operator[] would insert a missing key and so hide the gap
            // being looked for.
            QVERIFY(maps.axes.count(id) && maps.colors.count(id) && maps.units.count(id) && maps.exponents.count(id));
        }
        QVERIFY(maps.descriptions.empty());
        QCOMPARE(maps.units[335], QStringLiteral("1/min"));  // digit one
        QCOMPARE(maps.exponents[335], -2);
        QCOMPARE(maps.colors[2], QStringLiteral("0xB48246"));
        QCOMPARE(maps.axes[100], QStringLiteral("1"));
        QCOMPARE(maps.axes[445], QStringLiteral("2"));
        QCOMPARE(maps.units[475], QStringLiteral("W"));
        QCOMPARE(maps.exponents[321], -1);
    }

    // The record-file object names units by series tag; series get tags 0..m-1 in the order of the
    // enabled rows, so each tag must carry its own row's unit.
    void standardSeriesUnitsByTag()
    {
        std::vector<series> rows = defaultValueRows(lookupText);
        enableValueRows(rows, QStringLiteral("G"));
        enableValueRows(rows, QStringLiteral("P"));
        ValueMaps maps;
        fillRecordMetaMaps(maps);
        // Turns the enabled flags into running tags and rekeys the units to match. G and P enable
        // rows 0, 1, 2, 18 and 19, which become tags 0 to 4. Row 18 is now tag 3, where the map
        // held "-" for row 3 until this call.
        const std::vector<series> list = standardSeriesList(rows, maps);
        QCOMPARE(int(list.size()), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(list[i].tag, i);
        QCOMPARE(list[3].title, lookupText(468));
        QCOMPARE(maps.units[list[3].tag], QStringLiteral("U/min"));  // Speed, not "-"
        QCOMPARE(maps.units[list[4].tag], QStringLiteral("mbar"));
        QCOMPARE(maps.units[list[0].tag], celsius);
    }

    void standardSeriesOnlyRowsOneAndThree()
    {
        std::vector<series> rows = defaultValueRows(lookupText);
        rows[1].tag = 1;
        rows[3].tag = 1;
        // The maps start empty here, so the units checked below come from standardSeriesList()
        // itself. Rows 1 and 3 become tags 0 and 1, and tag 1 carries the "-" of row 3.
        ValueMaps maps;
        const std::vector<series> list = standardSeriesList(rows, maps);
        QCOMPARE(int(list.size()), 2);
        QCOMPARE(list[0].title, lookupText(451));
        QCOMPARE(list[1].title, lookupText(453));
        QCOMPARE(list[1].tag, 1);
        QCOMPARE(maps.units[1], QStringLiteral("-"));
        QCOMPARE(maps.units[0], celsius);
    }

    // Covers where colour and description come from: the device's own value first, then the
    // catalogue, then black and no description. The two are chosen separately, so a variable may
    // bring one and take the other from the catalogue. The axis depends on the unit: degrees
    // Celsius gives "1", the other units here, even an empty one, give "2".
    void deviceValue_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<std::optional<QString>>("colour");
        QTest::addColumn<std::optional<QString>>("description");
        QTest::addColumn<quint32>("seriesColour");
        QTest::addColumn<QString>("colourText");
        QTest::addColumn<std::optional<QString>>("expectedDescription");
        QTest::addColumn<QString>("axis");
        using O = std::optional<QString>;
        QTest::newRow("3 from the catalogue") << 3 << celsius << O() << O() << 0x0000FFu << "0x0000FF"
                                              << O("Process temperature / Prozesstemperatur") << "1";
        QTest::newRow("100 from the catalogue") << 100 << celsius << O() << O() << 0x800000u << "0x800000"
                                                << O("Setpoint temperature controller / Sollwert Regeltemperatur")
                                                << "1";
        QTest::newRow("own description, catalogue colour") << 3 << celsius << O() << O("mine") << 0x0000FFu
                                                           << "0x0000FF" << O("mine") << "1";
        // The device's colour text keeps its lower case behind the added "0x"; only the numeric
        // colour is independent of case.
        QTest::newRow("own colour wins") << 3 << celsius << O("00ff00") << O() << 0x00FF00u << "0x00ff00"
                                         << O("Process temperature / Prozesstemperatur") << "1";
        QTest::newRow("500 unknown") << 500 << "K" << O() << O() << 0u << "0x000000" << O() << "2";
        QTest::newRow("0 never matches") << 0 << "s" << O() << O() << 0u << "0x000000" << O() << "2";
        QTest::newRow("empty unit right axis") << 2 << "" << O() << O() << 0xB48246u << "0xB48246"
                                               << O("Return temperature / R\u00FCcklauftemperatur") << "2";
        // Five digits are not a colour, so the text is ignored as a whole and the catalogue's
        // colour is taken, as if the device had sent none.
        QTest::newRow("bad colour falls back to catalogue") << 100 << celsius << O("12345") << O() << 0x800000u
                                                            << "0x800000"
                                                            << O("Setpoint temperature controller / Sollwert "
                                                                 "Regeltemperatur")
                                                            << "1";
        QTest::newRow("bad colour falls back to black") << 500 << "K" << O("GG0000") << O() << 0u << "0x000000"
                                                        << O() << "2";
        QTest::newRow("seven digits refused") << 500 << "K" << O("0000FF0") << O() << 0u << "0x000000" << O()
                                              << "2";
        // This text has the right length of six, and Qt's base 16 conversion would accept the
        // prefix. Checking length and conversion alone would let it through as 0x0000FF.
        QTest::newRow("prefix refused") << 500 << "K" << O("0x00FF") << O() << 0u << "0x000000" << O() << "2";
    }

    void deviceValue()
    {
        QFETCH(int, id);
        QFETCH(QString, unit);
        QFETCH(std::optional<QString>, colour);
        QFETCH(std::optional<QString>, description);
        QFETCH(quint32, seriesColour);
        QFETCH(QString, colourText);
        QFETCH(std::optional<QString>, expectedDescription);
        QFETCH(QString, axis);
        ValueMaps maps;
        ValueIndexes indexes;
        // The true comes back as the hidden flag, and 4 is the position that is stored in the
        // indexes for certain ids. The maps are keyed by the variable's id instead.
        const series s = describeDeviceValue(variable(id, unit, colour, description), true, 4, maps, indexes);
        QCOMPARE(s.tag, id);
        QCOMPARE(s.colour, seriesColour);
        QVERIFY(s.hidden);
        QVERIFY(!s.active && !s.bitfield);
        // The series counts axes from 0 while the map's text counts from 1, so "1" pairs with 0
        // and "2" with 1.
        QCOMPARE(s.axis, quint8(axis == QLatin1String("1") ? 0 : 1));
        QCOMPARE(maps.colors[id], colourText);
        QCOMPARE(maps.axes[id], axis);
        QCOMPARE(maps.units[id], unit);
        QCOMPARE(maps.exponents[id], -2);
        // A variable without any description must have no entry at all, not an empty one. count()
        // checks this without creating the entry.
        QCOMPARE(maps.descriptions.count(id) == 1, expectedDescription.has_value());
        if (expectedDescription)
            QCOMPARE(maps.descriptions[id], *expectedDescription);
        // Only id 3 sets the process temperature's index and only id 100 the setpoint's. For other
        // ids they stay unset, which differs from position 0.
        QCOMPARE(indexes.processTemp.has_value(), id == 3);
        QCOMPARE(indexes.setpoint.has_value(), id == 100);
        if (id == 3)
            QCOMPARE(*indexes.processTemp, 4);
    }

    // When the same id is described twice, the later position wins: 0 is replaced by 5. The other
    // two indexes stay unset.
    void deviceValueIndexesOverwrite()
    {
        ValueMaps maps;
        ValueIndexes indexes;
        describeDeviceValue(variable(1, celsius), false, 0, maps, indexes);
        describeDeviceValue(variable(1, celsius), false, 5, maps, indexes);
        QCOMPARE(indexes.internalTemp, std::optional<int>(5));
        QVERIFY(!indexes.setpoint && !indexes.processTemp);
    }

    // Device ids and standard row indexes share the keys of one map, so id 3 lands on the entry of
    // standard row 3. The device's unit and exponent replace it, while key 4 keeps its standard
    // unit.
    void deviceValueBelowTwentyReplacesStandardEntry()
    {
        ValueMaps maps;
        fillRecordMetaMaps(maps);
        ValueIndexes indexes;
        describeDeviceValue(variable(3, QStringLiteral("K"), std::nullopt, std::nullopt, 1), false, 0, maps, indexes);
        QCOMPARE(maps.units[3], QStringLiteral("K"));
        QCOMPARE(maps.exponents[3], 1);
        QCOMPARE(maps.units[4], celsius);
    }

    // A ';' or a line break from the device would shift the record file's columns.
    void deviceTextsCleaned()
    {
        ValueMaps maps;
        ValueIndexes indexes;
        // Title, unit and description are all cleaned. Each offending character is replaced
        // singly, so "\r\n" leaves two spaces and the line break ending the name leaves one.
        const series s = describeDeviceValue(
            variable(500, QStringLiteral("m;s"), std::nullopt, QStringLiteral("a;b\r\nc"), 0,
                     QStringLiteral("Na;me\n")),
            false, 0, maps, indexes);
        QCOMPARE(s.title, QStringLiteral("Na,me "));
        QCOMPARE(maps.units[500], QStringLiteral("m,s"));
        QCOMPARE(maps.descriptions[500], QStringLiteral("a,b  c"));
    }

    // A separator becomes a comma and a control character a space, one for one, so a text keeps
    // its length.
    void cleanText_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << "Speed / Drehzahl" << "Speed / Drehzahl";
        QTest::newRow("separator") << "a;b;" << "a,b,";
        QTest::newRow("line breaks") << "a\r\nb\rc\n" << "a  b c ";
        // The length of 5 is given because the text contains a NUL, at which a conversion without
        // a length would stop after "b".
        QTest::newRow("tab and nul") << QString::fromUtf16(u"a\tb\u0000c", 5) << "a b c";
        QTest::newRow("umlaut kept") << QString::fromUtf8("K\xC3\xBChlung \xC2\xB0" "C")
                                     << QString::fromUtf8("K\xC3\xBChlung \xC2\xB0" "C");
    }

    void cleanText()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(cleanRecordText(in), out);
    }

    // Maps each row's title, text 450 + k, to its description, text 470 + k. Twenty entries come
    // out only because lookupText() gives each title a different string; equal titles would share
    // one key.
    void controlDescriptions()
    {
        const std::map<QString, QString> map = controlDescriptionMap(lookupText);
        QCOMPARE(int(map.size()), 20);
        QCOMPARE(map.at(lookupText(451)), lookupText(471));
        QCOMPARE(map.at(lookupText(469)), lookupText(489));
    }
};

// Runs the tests with a QCoreApplication and no GUI, so the code called here must not need a
// window, a font or a pixmap.
QTEST_GUILESS_MAIN(TestValues)
#include "tst_values.moc"
