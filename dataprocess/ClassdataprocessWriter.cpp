#include "Classdataprocess.h"

#include "DateTime.h"

using dataprocess::appendInt;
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

} // namespace

int DataProcess::writeCSVMemoryStream(Stream stream)
{
    QByteArray out;
    // Text goes straight to UTF-8: no detour through an 8-bit code page that would lose characters.
    const auto finish = [&](int code) {
        if (stream)
            stream->write(out);
        return code;
    };

    appendLine(out, "[TYPE];", headerType ? cellText(*headerType) : QByteArray("PROCESS_DATA"));
    out.append(versionLine);
    appendLine(out, "[TITLE];", headerTitle ? cellText(*headerTitle) : QByteArray("ServiceData"));

    const double start = getHeaderDateTime();
    const platform::FormatSettings& fs = dataprocess::formats();
    appendLine(out, "[DATE];", platform::formatDateTime(QStringLiteral("dd.mm.yyyy"), start, fs).toUtf8());
    appendLine(out, "[TIME];", platform::formatDateTime(QStringLiteral("hh:nn:ss.zzz"), start, fs).left(10).toUtf8());

    if (!headerDevice)
        return finish(DeviceMissing);
    appendLine(out, "[DEVICE];", cellText(*headerDevice));
    if (!headerSerialNo)
        return finish(SerialNoMissing);
    appendLine(out, "[SERIALNO];", QByteArray::number(*headerSerialNo));
    if (headerInterface)
        appendLine(out, "[INTERFACE];", cellText(*headerInterface));
    if (headerAufnr)
        appendLine(out, "[AUFNR];", QByteArray::number(*headerAufnr));
    if (headerElmnr)
        appendLine(out, "[ELMNR];", QByteArray::number(*headerElmnr));
    out.append("\r\n\r\n");

    if (!memo.isEmpty()) {
        bool first = true;
        for (const QString& entry : memo) {
            for (const QString& line : entry.split(QLatin1String("\r\n"))) {
                if (first)
                    out.append("[MEMO]");
                first = false;
                out.append(';');
                // The reader joins a memo line's cells again, so ';' may stay; lone CR or LF may not.
                QString clean = line;
                clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
                clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
                out.append(clean.toUtf8());
                out.append("\r\n");
            }
        }
        out.append("\r\n\r\n");
    }

    const std::map<double, QString>& protocolTable = chosenTable(fileParsed, fileProtocol, protocol);
    if (!protocolTable.empty()) {
        out.append("[PROTOCOL]");
        dataChart->protocolCells(protocolTable, out);
        out.append("\r\n\r\n");
    }

    TDataChart& chart = *dataChart;
    if (chart.getSeriesCount() == 0)
        return finish(NoSeries);

    QByteArray cells;
    int code = chart.signalCells(cells);
    if (code != Ok)
        return finish(code);
    appendLine(out, "[SIGNAL];", cells);

    const std::map<int, QString>& units = chosenTable(fileParsed, fileUnits, metaUnits);
    if (units.empty())
        return finish(UnitsMissing);
    cells.clear();
    code = chart.unitCells(units, cells);
    if (code != Ok)
        return finish(code);
    appendLine(out, "[UNIT];s", cells);

    const std::map<int, int>& exponents = chosenTable(fileParsed, fileExponents, metaExponents);
    if (exponents.empty())
        return finish(ExponentsMissing);
    cells.clear();
    code = chart.exponentCells(exponents, cells);
    if (code != Ok)
        return finish(code);
    appendLine(out, "[EXPONENT];-1", cells);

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
    out.reserve(out.size() + qsizetype(rows) * (8 + 10 * chart.getSeriesCount()));
    for (int r = 0; r < rows; ++r) {
        chart.dataRow(r, out);
        out.append("\r\n");
    }
    return finish(Ok);
}
