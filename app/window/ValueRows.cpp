/*
 * Builds the value rows of a channel window and fills the maps that describe them by number. Rows
 * start disabled in defaultValueRows, enableValueRows marks some of them, and standardSeriesList
 * turns the marked ones into the final list. The maps serve two numberings: fillRecordMetaMaps and
 * standardSeriesList key by row or list position, fillViewMetaMaps and describeDeviceValue by
 * device variable id. Nothing here clears a map, so an entry stays until the same key is written
 * again.
 */
#include "ValueRows.h"

#include "Classcommandinterpreter.h"
#include "ValueGroups.h"
#include "VariableCatalogue.h"

namespace {

constexpr char16_t celsius[] = u"\u00B0C";

struct ViewDefault {
    int id;
    const char* axis;
    const char* colour;
    const char16_t* unit;
    int exponent;
};

// Each id occurs once; a second row with the same id would overwrite the first in all four maps.
const ViewDefault viewDefaults[] = {
    {100, "1", "0x800000", celsius, -2},   {1, "1", "0x008000", celsius, -2},
    {2, "1", "0xB48246", celsius, -2},     {3, "1", "0x0000FF", celsius, -2},
    {445, "2", "0x0000FF", u"%", -1},      {446, "2", "0x0000FF", u"%", -1},
    {447, "2", "0x0000FF", u"%", -1},      {448, "2", "0xFF0000", u"%", -1},
    {449, "2", "0xFF0000", u"%", -1},      {475, "2", "0xE22B8A", u"W", 0},
    {201, "2", "0x008080", u"mbar", 0},    {209, "2", "0x000000", u"mbar", 0},
    {411, "2", "0x000000", u"1/min", 0},   {10412, "2", "0x998877", u"1/min", 0},
    {203, "2", "0x008080", u"mbar", 0},    {417, "2", "0x00FC7C", u"W", 0},
    {335, "2", "0x0B86B8", u"1/min", -2},  {312, "2", "0xEE82EE", u"-", 0},
    {313, "2", "0x808080", u"-", 0},       {367, "2", "0x000000", u"-", 0},
    {321, "2", "0xFF0000", u"%", -1},      {365, "2", "0x000000", u"-", 0},
    {366, "2", "0x000000", u"-", 0},
};

} // namespace

// The order matters: answer groups and the record maps address these rows by index, and
// controlDescriptionMap computes 450 + k instead of reading textId.
const std::array<StandardValueRow, standardValueRowCount> standardValueRows = {{
    {450, 0x008000, 0, celsius, 0},
    {451, 0x0000FF, 0, celsius, 0},
    {452, 0xFF0000, 0, celsius, 0},
    {453, 0x408000, 1, u"-", 0},
    {454, 0xFF00FF, 0, celsius, 0},
    {455, 0x00FFFF, 0, celsius, 0},
    {456, 0xFF8000, 0, celsius, 0},
    {457, 0x400000, 1, u"-", 0},
    {458, 0x8000FF, 1, u"%", 0},
    {459, 0x0080FF, 1, u"%", 0},
    {460, 0x808080, 1, u"A", 0},
    {461, 0x800000, 0, u"-", 0},
    {462, 0xFF00FF, 0, u"-", 0},
    {463, 0x808000, 0, u"-", 0},
    {464, 0x000080, 1, u"-", 0},
    {465, 0x0080FF, 1, u"-", 0},
    {466, 0x000000, 1, u"-", 0},
    {467, 0xFF0000, 1, u"-", 0},
    {468, 0x0080FF, 1, u"U/min", 0},
    {469, 0x808080, 1, u"mbar", 0},
}};

std::vector<series> defaultValueRows(const TextLookup& text)
{
    std::vector<series> rows;
    rows.reserve(standardValueRowCount);
    for (const StandardValueRow& def : standardValueRows) {
        series s;
        s.title = text(def.textId);
        s.tag = 0;
        s.colour = def.colour;
        s.axis = def.axis;
        rows.push_back(s);
    }
    return rows;
}

bool enableValueRows(std::vector<series>& rows, const QString& group)
{
    const valuegroups::ValueGroup* g = valuegroups::find(group);
    if (!g)
        return false;
    // Indexes past the end are skipped, so an empty list stays empty while a known group still
    // returns true.
    for (int k : g->rows)
        if (k < int(rows.size()))
            rows[k].tag = 1;
    return true;
}

void fillRecordMetaMaps(ValueMaps& maps)
{
    // These keys match the series tags only while no row is left out; standardSeriesList rewrites
    // them for a shorter list.
    for (int k = 0; k < standardValueRowCount; ++k) {
        maps.units[k] = QString::fromUtf16(standardValueRows[k].unit);
        maps.exponents[k] = standardValueRows[k].exponent;
    }
}

void fillViewMetaMaps(ValueMaps& maps)
{
    for (const ViewDefault& d : viewDefaults) {
        maps.axes[d.id] = QLatin1String(d.axis);
        maps.colors[d.id] = QLatin1String(d.colour);
        maps.units[d.id] = QString::fromUtf16(d.unit);
        maps.exponents[d.id] = d.exponent;
    }
}

std::vector<series> standardSeriesList(const std::vector<series>& rows, ValueMaps& maps)
{
    std::vector<series> list;
    for (int k = 0; k < int(rows.size()); ++k) {
        if (rows[k].tag <= 0)
            continue;
        series s = rows[k];
        // The copy's enabled mark gives way to its list position; the source row keeps its mark,
        // so the list can be built again. With only rows 3 and 8 enabled, the tags are 0 and 1,
        // units[0] is "-" and units[1] is "%".
        s.tag = int(list.size());
        if (k < standardValueRowCount) {
            maps.units[s.tag] = QString::fromUtf16(standardValueRows[k].unit);
            maps.exponents[s.tag] = standardValueRows[k].exponent;
        }
        list.push_back(s);
    }
    return list;
}

series describeDeviceValue(const VariableDescription& v, bool hidden, int position, ValueMaps& maps,
                           ValueIndexes& indexes)
{
    const int id = v.variable;
    series s;
    s.title = cleanRecordText(v.name);
    s.tag = id;
    s.hidden = hidden;

    if (id == 1)
        indexes.internalTemp = position;
    else if (id == 3)
        indexes.processTemp = position;
    else if (id == 100)
        indexes.setpoint = position;

    // The device's own colour wins, then the catalogue's, then black. An invalid text falls
    // through to the next choice.
    const std::optional<CatalogueDefaults> row = catalogueDefaults(id);
    QString colour;
    if (v.colour && isColourText(*v.colour))
        colour = *v.colour;
    else if (row && isColourText(row->colour))
        colour = row->colour;
    if (!colour.isEmpty()) {
        maps.colors[id] = QStringLiteral("0x") + colour;
        s.colour = colour.toUInt(nullptr, 16);
    } else {
        maps.colors[id] = QStringLiteral("0x000000");
        s.colour = 0;
    }

    // A description from the device wins even when empty. With neither source the map is not
    // touched, so an earlier entry for this id remains.
    if (v.description)
        maps.descriptions[id] = cleanRecordText(*v.description);
    else if (row)
        maps.descriptions[id] = cleanRecordText(row->description);

    const QString unit = cleanRecordText(v.unit);
    // Only an exact match after cleaning goes left; any other unit, also an empty one, goes right.
    // The series counts axes from 0, the map from "1".
    const bool left = unit == QString::fromUtf16(celsius);
    s.axis = left ? 0 : 1;
    maps.axes[id] = left ? QStringLiteral("1") : QStringLiteral("2");
    maps.units[id] = unit;
    maps.exponents[id] = v.exponent;
    return s;
}

std::map<QString, QString> controlDescriptionMap(const TextLookup& text)
{
    std::map<QString, QString> map;
    // Row 3 maps text 453 to text 473. If two short names are equal, the later description
    // replaces the earlier.
    for (int k = 0; k < standardValueRowCount; ++k)
        map[text(450 + k)] = text(470 + k);
    return map;
}

QString cleanRecordText(const QString& text)
{
    QString t = text;
    // Each character is replaced one for one, so the length stays: a CR LF pair becomes two
    // blanks.
    for (QChar& c : t) {
        if (c == QLatin1Char(';'))
            c = QLatin1Char(',');
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    }
    return t;
}

bool isColourText(const QString& text)
{
    if (text.size() != 6)
        return false;
    // Checked digit by digit because toUInt with base 16 also accepts a prefix: "0x1234" has six
    // characters but fails here at the 'x'.
    for (QChar c : text)
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')) &&
            !(c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            return false;
    return true;
}
