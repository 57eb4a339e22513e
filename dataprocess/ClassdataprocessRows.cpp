// The record reader's data rows: one row of values per "[DATA]" line, with its marks.
#include "Classdataprocess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "RecordNumbers.h"

namespace {

const double exactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool isCellEnd(char c)
{
    return c == ';' || c == '\r' || c == '\n';
}

// One cell of a plain row from p: an optional '-', digits with at most one ',', an optional exponent,
// up to ';', CR or LF (left at p). Only the cells parseNumber reads in one exact operation (up to 15
// significant digits, a power of ten up to 22), to the very same double; anything else is false.
// An empty cell and the writer's "NAN" are a gap.
inline bool plainCell(const char*& p, const char* end, int scale, double& value)
{
    const char* q = p;
    if (q < end && isCellEnd(*q)) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (end - q > 3 && q[0] == 'N' && q[1] == 'A' && q[2] == 'N' && isCellEnd(q[3])) {
        value = std::numeric_limits<double>::quiet_NaN();
        p = q + 3;
        return true;
    }
    const bool negative = q < end && *q == '-';
    q += negative;
    quint64 mantissa = 0;
    int significant = 0, fractionDigits = 0;
    bool anyDigit = false, separator = false;
    for (; q < end; ++q) {
        const unsigned d = unsigned(quint8(*q)) - unsigned('0');
        if (d <= 9) {
            anyDigit = true;
            fractionDigits += separator;
            if (significant == 0 && d == 0)
                continue;
            ++significant;
            mantissa = mantissa * 10 + d;
        } else if (*q == ',' && !separator) {
            separator = true;
        } else {
            break;
        }
    }
    if (!anyDigit || significant > 15 || q >= end)
        return false;
    int exponent = 0;
    if (*q == 'e' || *q == 'E') {
        ++q;
        const bool expNegative = q < end && *q == '-';
        q += (q < end && (*q == '-' || *q == '+'));
        const char* const digits = q;
        for (; q < end && unsigned(quint8(*q)) - unsigned('0') <= 9 && q - digits < 4; ++q)
            exponent = exponent * 10 + (*q - '0');
        if (q == digits || q >= end)
            return false;
        if (expNegative)
            exponent = -exponent;
    }
    if (!isCellEnd(*q))
        return false;
    const int exp10 = exponent - fractionDigits + scale;
    if (significant == 0) {
        value = negative ? -0.0 : 0.0;
    } else {
        if (exp10 < -22 || exp10 > 22)
            return false;
        const double v = double(mantissa);
        const double scaled = exp10 >= 0 ? v * exactPowers[exp10] : v / exactPowers[-exp10];
        value = negative ? -scaled : scaled;
    }
    p = q;
    return true;
}

// Nothing but separators and blanks: a line of no cell at all.
bool onlySeparators(QByteArrayView rest)
{
    for (const char c : rest)
        if (c != ';' && quint8(c) > 32)
            return false;
    return true;
}

} // namespace

qsizetype DataProcess::readPlainRows(const char* data, qsizetype at, qsizetype size)
{
    prepareColumns();
    const size_t columnCount = columns.signalIdValues.size();
    // Looked up per cell, not gathered per call: attribute lines between rows may add columns or
    // change a column's exponent or bit groups, and a call must cost no more than its rows.
    const int* const columnSlot = columns.columnSlot.data();
    const int* const slotExponent = columns.slotExponent.data();
    const std::vector<BitGroup>* const* const slotBits = columns.slotBits.data();
    const int timeScale = int(qBound(qint64(-100000), qint64(tables.timeExponent) + 3, qint64(100000)));
    const qint64 startMs = dataprocess::toMs(appendMode ? appendStart : fileStart);
    const size_t seriesCount = layout.fileSeries.size();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    const char* const end = data + size;
    const char* line = data + at;
    while (line < end && *line == ';') {
        const char* p = line + 1;
        double ms = 0.0;
        if (p < end && isCellEnd(*p))
            break;  // no time: the general rows decide
        // A gap is no time (NaN fails the bound): the general rows report it.
        if (!plainCell(p, end, timeScale, ms) || !(std::fabs(ms) <= 9.0e15))
            break;
        std::vector<double>& values = row.values;
        values.clear();
        size_t column = 0;
        bool plain = true;
        while (*p == ';') {
            ++p;
            const int slot = column < columnCount ? columnSlot[column] : 0;
            double value = 0.0;
            // A bit-field column needs the general rows.
            if (column >= columnCount || slotBits[slot]
                || !plainCell(p, end, qBound(-100000, slotExponent[slot], 100000), value)) {
                plain = false;
                break;
            }
            values.push_back(value);
            ++column;
        }
        // The general rows refuse a line longer than any record line.
        if (!plain || p - line > maxRecordLineBytes)
            break;
        // p is at the line's CR or LF: CR LF ends it as one.
        const char* next = p + 1;
        if (*p == '\r' && next < end && *next == '\n')
            ++next;
        if (column < seriesCount)
            values.resize(seriesCount, nan);

        const double time = double(startMs + qint64(ms)) / 86400000.0;
        lastRowTime = time;
        row.time = time;
        if (dataRecordCallback)
            dataRecordCallback(&row);
        ++fileValueCount;
        ++layout.lineCount;
        if (!tables.fileProtocol.empty() && markCallback) {
            if (const auto it = tables.fileProtocol.find(time); it != tables.fileProtocol.end())
                markCallback(it->second, dataprocess::markType(it->second), false, 0.0);
        }
        line = next;
    }
    return line - data;
}

int DataProcess::parseDataRow(QByteArrayView line)
{
    prepareColumns();
    const char* p = line.data();
    const char* const end = p + line.size();
    bool more = true;  // a cell is left
    const auto nextCell = [&p, &more, end]() {
        const char* semi = p;
        while (semi < end && *semi != ';')
            ++semi;
        const QByteArrayView cell(p, semi - p);
        more = semi < end;
        p = more ? semi + 1 : end;
        return cell;
    };
    // Cell positions are kept: only the empty tag column in front is dropped, so an empty value
    // cell stays in its own column.
    QByteArrayView timeCell = nextCell();
    if (timeCell.isEmpty() && more)
        timeCell = nextCell();

    double ms = 0.0;
    // The exponent is any int the file gave; beyond a few hundred every time is out of range anyway.
    const int timeScale = int(qBound(qint64(-100000), qint64(tables.timeExponent) + 3, qint64(100000)));
    // A row without a time cannot be placed: unless it holds nothing at all, the file is refused
    // rather than read with a row left out.
    if (dataprocess::isBlank(timeCell))
        return onlySeparators(QByteArrayView(p, end - p)) ? abandonLine : int(DateTimeInvalid);
    // A time that does not read (a letter O for a zero) would lose the row and the mark after it unseen.
    if (!dataprocess::parseNumber(timeCell, timeScale, ms) || !std::isfinite(ms) || std::fabs(ms) > 9.0e15)
        return DateTimeInvalid;
    const double time = rowTimeFromMs(appendMode ? appendStart : fileStart, qint64(ms));

    row.values.clear();
    const size_t columnCount = columns.signalIdValues.size();
    for (size_t column = 0; more; ++column) {
        const QByteArrayView cell = nextCell();
        if (column >= columnCount) {
            if (dataprocess::isBlank(cell))
                continue;  // a trailing ';'
            // A value without a series: dropping the row for it would lose the row's other values
            // unseen. Before any [SIGNAL] line no row has series: the missing tag is the fault.
            return reading.tagSeen[TagSignal] ? int(DataValueInvalid) : int(SignalTagMissing);
        }
        constexpr double gap = std::numeric_limits<double>::quiet_NaN();
        double value = gap;
        const bool blank = cell.isEmpty() || dataprocess::isBlank(cell);
        if (!blank && !dataprocess::parseNumber(cell, columns.slotExponent[size_t(columns.columnSlot[column])], value))
            return DataValueInvalid;
        const std::vector<BitGroup>* groups = columns.slotBits[size_t(columns.columnSlot[column])];
        if (!groups) {
            row.values.push_back(value);
            continue;
        }
        // A bit-field cell that is no integer ("12,5", "2e3") is no status word: a gap, with its bit
        // series, and the row's other values stay.
        qint64 raw = 0;
        const bool readable = !blank && dataprocess::parseInteger(cell, raw);
        row.values.push_back(readable ? value : gap);
        const quint32 bits = quint32(raw) & 0xFFFFu;
        int at = 0;  // the [BITFIELD] line kept only groups within bits 0 to 15
        for (const BitGroup& g : *groups) {
            if (!g.name) {
                at += g.width;
                continue;
            }
            if (g.width <= 0) {
                row.values.push_back(0.0);
                continue;
            }
            row.values.push_back(readable ? double((bits >> at) & ((1u << g.width) - 1u)) : gap);
            at += g.width;
        }
    }
    // Every series gets its value, also when the row ends early.
    if (row.values.size() < layout.fileSeries.size())
        row.values.resize(layout.fileSeries.size(), std::numeric_limits<double>::quiet_NaN());

    lastRowTime = time;
    row.time = time;
    if (conversionMode)
        conversionRows.push_back(row);
    else if (dataRecordCallback)
        dataRecordCallback(&row);
    ++fileValueCount;
    if (!tables.fileProtocol.empty() && markCallback) {
        if (const auto it = tables.fileProtocol.find(time); it != tables.fileProtocol.end())
            markCallback(it->second, dataprocess::markType(it->second), false, 0.0);
    }
    return Ok;
}

void DataProcess::prepareColumns()
{
    // Only the columns added since the last row.
    for (size_t j = columns.columnSlot.size(); j < columns.signalIdValues.size(); ++j) {
        const int id = columns.signalIdValues[j];
        const auto [slot, added] = columns.slotOfId.try_emplace(id, int(columns.slotExponent.size()));
        if (added) {
            const auto e = tables.fileExponents.find(id);
            columns.slotExponent.push_back(e != tables.fileExponents.end() ? e->second : 0);
            const auto b = layout.fileBitfields.find(id);
            columns.slotBits.push_back(b != layout.fileBitfields.end() ? &b->second : nullptr);
        }
        columns.columnSlot.push_back(slot->second);
    }
}
