#include "Classdataprocess.h"

#include "DateTime.h"
#include "LargeBuffer.h"

#include <set>

using dataprocess::appendInt;
using dataprocess::appendMemoLine;
using dataprocess::cellText;

namespace {

// The file's version text: 1.0 in double quotes.
constexpr char versionLine[] = "[VERSION];\"1.0\"\r\n";

template <typename Map>
const Map& chosenTable(bool fileParsed, const Map& fromFile, const Map& fromHost)
{
    return fileParsed && !fromFile.empty() ? fromFile : fromHost;
}

void appendLine(QByteArray& out, const char* tag, const QByteArray& value)
{
    out.append(tag);
    out.append(value);
    out.append("\r\n");
}

const std::map<int, std::vector<BitGroup>> noBitGroups;

// One [BITFIELD] line per column id with bit groups, in column order: "name:width", ":width" unnamed.
void appendBitfieldLines(const TDataChart& chart, const std::map<int, std::vector<BitGroup>>& bitGroups,
                         QByteArray& out)
{
    if (bitGroups.empty())
        return;
    std::set<int> written;
    for (const platform::ChartStreamSeries& s : chart.chart().series) {
        const auto it = bitGroups.find(s.tag);
        if (it == bitGroups.end() || !written.insert(s.tag).second)
            continue;
        out.append("[BITFIELD];");
        appendInt(s.tag, out);
        for (const BitGroup& g : it->second) {
            out.append(';');
            if (g.name)
                out.append(cellText(*g.name));
            out.append(':');
            appendInt(g.width, out);
        }
        out.append("\r\n");
    }
}

} // namespace

int DataProcess::writeCSVMemoryStream(Stream stream)
{
    // Text goes straight to UTF-8: no detour through an 8-bit code page that would lose characters.
    // A day's file is tens of megabytes: when the stream stands at its end (the usual fresh stream) the
    // text goes straight into its buffer instead of into a second copy.
    QByteArray local;
    const bool direct = stream && stream->isOpen() && stream->isWritable() && stream->pos() == stream->size();
    QByteArray& out = direct ? stream->buffer() : local;
    const auto finish = [&](int code) {
        if (direct)
            stream->seek(stream->buffer().size());
        else if (stream)
            stream->write(local);
        return code;
    };

    appendLine(out, "[TYPE];", header.headerType ? cellText(*header.headerType) : QByteArray("PROCESS_DATA"));
    out.append(versionLine);
    appendLine(out, "[TITLE];", header.headerTitle ? cellText(*header.headerTitle) : QByteArray("ServiceData"));

    const double start = getHeaderDateTime();
    // A year before 1 or after 9999 has no "[DATE]" cell that a reader accepts.
    if (!platform::inCalendarRange(start))
        return finish(DateTimeInvalid);
    const platform::FormatSettings& fs = dataprocess::formats();
    appendLine(out, "[DATE];", platform::formatDateTime(QStringLiteral("dd.mm.yyyy"), start, fs).toUtf8());
    appendLine(out, "[TIME];", platform::formatDateTime(QStringLiteral("hh:nn:ss.zzz"), start, fs).left(10).toUtf8());

    if (!header.headerDevice)
        return finish(DeviceMissing);
    appendLine(out, "[DEVICE];", cellText(*header.headerDevice));
    if (!header.headerSerialNo)
        return finish(SerialNoMissing);
    appendLine(out, "[SERIALNO];", QByteArray::number(*header.headerSerialNo));
    if (headerInterface)
        appendLine(out, "[INTERFACE];", cellText(*headerInterface));
    if (header.headerAufnr)
        appendLine(out, "[AUFNR];", QByteArray::number(*header.headerAufnr));
    if (header.headerElmnr)
        appendLine(out, "[ELMNR];", QByteArray::number(*header.headerElmnr));
    out.append("\r\n\r\n");

    if (!header.memo.isEmpty()) {
        bool first = true;
        for (const QString& entry : header.memo) {
            for (const QString& line : entry.split(QLatin1String("\r\n"))) {
                if (first)
                    out.append("[MEMO]");
                first = false;
                appendMemoLine(line, out);
            }
        }
        out.append("\r\n\r\n");
    }

    TDataChart& chart = *dataChart;
    // A read file's chart holds the file's own times; a recording's chart its wall clock.
    chart.setFileTimes(fileParsed);
    // A read file's bit series are derived from their column: its [BITFIELD] line is written
    // instead, and the reader derives them again.
    const std::map<int, std::vector<BitGroup>>& bitGroups = fileParsed ? layout.fileBitfields : noBitGroups;
    if (!bitGroups.empty())
        chart.dropBitTraces([&bitGroups](int tag) { return bitGroups.count(tag) != 0; });
    const std::map<double, QString>& protocolTable = chosenTable(fileParsed, tables.protocolToWrite, header.protocol);
    if (!protocolTable.empty()) {
        out.append("[PROTOCOL]");
        dataChart->protocolCells(protocolTable, out);
        out.append("\r\n\r\n");
    }

    if (chart.getSeriesCount() == 0)
        return finish(NoSeries);

    QByteArray cells;
    int code = chart.signalCells(cells);
    if (code != Ok)
        return finish(code);
    appendLine(out, "[SIGNAL];", cells);

    const std::map<int, QString>& units = chosenTable(fileParsed, tables.fileUnits, metaUnits);
    if (units.empty())
        return finish(UnitsMissing);
    cells.clear();
    code = chart.unitCells(units, cells);
    if (code != Ok)
        return finish(code);
    appendLine(out, "[UNIT];s", cells);

    const std::map<int, int>& exponents = chosenTable(fileParsed, tables.fileExponents, metaExponents);
    if (exponents.empty())
        return finish(ExponentsMissing);
    cells.clear();
    code = chart.exponentCells(exponents, cells);
    if (code != Ok)
        return finish(code);
    appendLine(out, "[EXPONENT];-1", cells);
    appendBitfieldLines(chart, bitGroups, out);

    cells.clear();
    chart.colorCells(cells);
    appendLine(out, "[COLOR];", cells);

    const std::map<int, QString>& descriptions = chosenTable(fileParsed, fileDescriptions, metaDescriptions);
    if (!descriptions.empty()) {
        cells.clear();
        chart.descriptionCells(descriptions, cells);
        appendLine(out, "[DESCRIPTION];", cells);
    }

    cells.clear();
    chart.axisCells(cells);
    appendLine(out, "[AXIS];", cells);
    cells.clear();
    chart.activeCells(cells);
    appendLine(out, "[ACTIVE];", cells);

    if (!metaActiveDefault.empty()) {
        cells.clear();
        chart.activeDefaultCells(metaActiveDefault, cells);
        appendLine(out, "[ACTIVE_DEFAULT];", cells);
    }

    cells.clear();
    chart.dataHeaderCells(cells);
    appendLine(out, "[DATA];time", cells);

    // Only rows that every series can fill: series of unequal length, or a value count left over
    // from before a cleaning, must not be read past their end.
    const int rows = chart.rowCount();
    if (rows == 0)
        return finish(NoPoints);
    // A point without a time in the calendar (NaN) gets no time cell a reader could take.
    if (!chart.rowTimesInCalendar(rows))
        return finish(DateTimeInvalid);
    out.reserve(out.size() + qsizetype(rows) * (8 + 10 * chart.getSeriesCount()));
    platform::preferHugePages(out.data(), size_t(out.capacity()));
    chart.dataRows(rows, out);
    return finish(Ok);
}
