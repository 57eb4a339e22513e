// The record reader's data rows: one row of values per "[DATA]" line, with its marks.
#include "Classdataprocess.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "RecordNumbers.h"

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
    if (dataprocess::isBlank(timeCell))
        return abandonLine;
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
            return reading.tagSeen[TagSignal] ? int(DataValueInvalid) : abandonLine;
        }
        double value = std::numeric_limits<double>::quiet_NaN();
        const bool blank = cell.isEmpty() || dataprocess::isBlank(cell);
        if (!blank && !dataprocess::parseNumber(cell, columns.slotExponent[size_t(columns.columnSlot[column])], value))
            return DataValueInvalid;
        row.values.push_back(value);
        if (const std::vector<BitGroup>* groups = columns.slotBits[size_t(columns.columnSlot[column])]) {
            qint64 raw = 0;
            const bool readable = !blank && dataprocess::parseInteger(cell, raw);
            if (!blank && !readable)
                return abandonLine;
            const quint32 bits = quint32(raw) & 0xFFFFu;
            qint64 at = 0;  // widths come from the file: any int, so no int sums
            for (const BitGroup& g : *groups) {
                if (!g.name) {
                    at += g.width;
                    if (at < 0 || at > 16)
                        return abandonLine;
                    continue;
                }
                if (g.width <= 0) {
                    row.values.push_back(0.0);
                    continue;
                }
                if (at + g.width > 16)
                    return abandonLine;
                const double part = blank ? std::numeric_limits<double>::quiet_NaN()
                                          : double((bits >> at) & ((1u << g.width) - 1u));
                row.values.push_back(part);
                at += g.width;
            }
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
