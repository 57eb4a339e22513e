/*
 * Reads the two legacy record layouts line by line and rewrites such a file in the tagged layout.
 * The column line creates the series, later lines add colours and axes, and data rows go to the
 * host or, during a conversion, into a list. Protocol, memo and info blocks are followed through
 * flags and a counter that last from line to line. The conversion builds its text from that list
 * and the collected header values, has a second reader parse it, and only then replaces the
 * stream's contents.
 */
#include "Classdataprocess.h"

#include <QBuffer>

#include <cmath>

#include "DateTime.h"

using dataprocess::appendColorCell;
using dataprocess::appendInt;
using dataprocess::appendMemoLine;
using dataprocess::cellText;
using dataprocess::toMs;

namespace {

const QString columnTag = QStringLiteral("Date|Time");
const QString deviceLabel = QStringLiteral("Ger?tename / Schnittstelle:");
const QString serialLabel = QStringLiteral("Seriennummer:");

// Fields behind an empty one move up, so positions in the result count filled cells only.
QStringList withoutEmpty(const QStringList& f)
{
    QStringList out;
    for (const QString& c : f)
        if (!c.isEmpty())
            out.append(c);
    return out;
}

bool legacyNumber(QString text, double& value)
{
    // Either decimal mark is accepted: "1.5" becomes "1,5" before it is parsed.
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return platform::tryStrToFloat(text, value, dataprocess::formats());
}

// Colour line cell: hexadecimal digits after an optional "0x", up to the first other character.
quint32 leadingHex(const QString& text)
{
    qsizetype i = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? 2 : 0;
    quint32 v = 0;
    // Eight digits at most, so 32 bits cannot overflow. "0x00FF00 abc" gives 0x00FF00, and a cell
    // without a leading digit gives 0.
    for (int digits = 0; i < text.size() && digits < 8; ++i, ++digits) {
        const char16_t c = text[i].unicode();
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0)
            break;
        v = v * 16 + quint32(d);
    }
    return v;
}

// Decides the value sent with a mark: 1 for these texts, 2 for any other event. The match is
// exact, including case.
bool isErrorEvent(const QString& text)
{
    return text == QLatin1String("Error!") || text == QLatin1String("Timeout!") || text == QLatin1String("Fehler!")
        || text == QLatin1String("Neue Datenaufzeichnung!") || text == QLatin1String("New data recording!");
}

} // namespace

int DataProcess::parseLegacyLine(const QStringList& f)
{
    const QString c0 = f.value(0);
    if (c0 == columnTag) {
        QStringList titles = withoutEmpty(f);
        // All three headings must be present, in any order and case, or the line creates no
        // series. What is left after removing them are the signal titles.
        for (const QString& word : {columnTag, QStringLiteral("Error"), QStringLiteral("TimeStep")}) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < titles.size() && at < 0; ++i)
                if (titles[i].compare(word, Qt::CaseInsensitive) == 0)
                    at = i;
            if (at < 0)
                return abandonLine;
            titles.removeAt(at);
        }
        for (qsizetype i = 0; i < titles.size(); ++i) {
            series s;
            s.title = titles[i];
            // This layout has no signal ids; the conversion later numbers the series by position.
            s.tag = -1;
            s.colour = 0xFFFFFF;
            s.axis = 0;
            s.active = true;
            // Columns past the twenty defaults stay white on axis 0.
            if (layout.csvFormat == LegacyService && i < qsizetype(defaultColors.size())) {
                s.colour = defaultColors[size_t(i)];
                s.axis = defaultAxes[size_t(i)] == 2 ? 1 : 0;
            }
            layout.fileSeries.push_back(s);
        }
        if (layout.csvFormat == LegacyService && seriesCallback)
            seriesCallback(&layout.fileSeries);
        return Ok;
    }
    if (layout.csvFormat == Current)
        return Ok;

    // These two lines are known only by their number and may have three fields or more, so they
    // must be handled before the test for data rows.
    if (layout.csvFormat == LegacyRecord && layout.lineCount == 3) {
        // Cell and series pair by position. An empty cell here gives colour 0, not the white set
        // before.
        for (qsizetype i = 0; i < f.size() && size_t(i) < layout.fileSeries.size(); ++i)
            layout.fileSeries[size_t(i)].colour = leadingHex(f[i]);
        return Ok;
    }
    if (layout.csvFormat == LegacyRecord && layout.lineCount == 4) {
        for (qsizetype i = 0; i < f.size() && size_t(i) < layout.fileSeries.size(); ++i)
            if (f[i] == QLatin1String("R"))
                layout.fileSeries[size_t(i)].axis = 1;
        if (seriesCallback)
            seriesCallback(&layout.fileSeries);
        return Ok;
    }
    // The field count alone makes a data row, even inside a protocol or memo block.
    if (f.size() >= 3)
        return parseLegacyDataRow(f);
    if ((reading.protocolMode || reading.memoMode) && c0 == QLatin1String("?")) {
        reading.protocolMode = reading.memoMode = false;
        return Ok;
    }
    if (c0 == QLatin1String("[PROTOCOL]")) {
        reading.protocolMode = true;
        return Ok;
    }
    if (reading.protocolMode && c0 != QLatin1String("[MEMO]")) {
        tables.fileOldProtocol.append(withoutEmpty(f).join(QLatin1Char(';')));
        return Ok;
    }
    if (c0 == QLatin1String("[MEMO]")) {
        reading.memoMode = true;
        return Ok;
    }
    if (reading.memoMode && c0 != QLatin1String("[INFO]")) {
        tables.fileMemo.append(withoutEmpty(f).join(QLatin1Char(';')));
        return Ok;
    }
    // A counter other than 0 means an info block is open, so its untagged lines go there too.
    if (c0 == QLatin1String("[INFO]") || reading.infoLineCount != 0)
        return parseInfoLine(f);
    return Ok;
}

int DataProcess::parseLegacyDataRow(const QStringList& all)
{
    double time = 0.0;
    if (!legacyNumber(all[0], time))
        return DateTimeInvalid;
    // The converted file states its start as a date: one the calendar has no text for cannot be read back.
    if (conversionMode && !platform::inCalendarRange(time))
        return DateTimeInvalid;
    const QStringList f = withoutEmpty(all);
    // Without a date and time of its own the file takes those of its first row; later rows find
    // them filled.
    if (layout.fileDate.isEmpty() && layout.fileTime.isEmpty()) {
        layout.fileDate = platform::formatDateTime(QStringLiteral("dd.mm.yyyy"), time, dataprocess::formats());
        layout.fileTime = platform::formatDateTime(QStringLiteral("hh:nn:ss"), time, dataprocess::formats());
    }
    row.values.clear();
    // The first three filled fields are not values: field 0 is the time, field 1 the event, and
    // field 2 is passed over.
    for (qsizetype k = 3; k < f.size(); ++k) {
        double v = 0.0;
        // Leaving the row out would lose its other values unseen.
        if (!legacyNumber(f[k], v))
            return DataValueInvalid;
        row.values.push_back(v);
    }
    row.time = time;
    // A conversion keeps a copy and sends the host no row. Otherwise the host gets a pointer to
    // the one reused row, which the next line overwrites.
    if (conversionMode)
        conversionRows.push_back(row);
    else if (dataRecordCallback)
        dataRecordCallback(&row);

    // "0" stands for no event, and a row too short to have the field is treated the same.
    const QString event = f.value(1, QStringLiteral("0"));
    if (event != QLatin1String("0")) {
        // Kept for the conversion, which would otherwise lose the recording's events.
        if (conversionMode)
            layout.fileProtocolEntries.emplace_back(time, event);
        if (markCallback)
            markCallback(event, isErrorEvent(event) ? 1u : 2u, false, 0.0);
    }
    return Ok;
}

int DataProcess::parseInfoLine(const QStringList& f)
{
    const QString c0 = f.value(0);
    if (c0 == QLatin1String("[INFO]")) {
        // The tag sets the counter from 0 to 1 and six plain lines bring it to 7; the next one
        // closes the block, unless it is the value of a label.
        ++reading.infoLineCount;
        return Ok;
    }
    // A label and its value stand on separate lines, so the line before decides what this one
    // means.
    if (reading.previousInfoLine.startsWith(deviceLabel)) {
        // "ABC / COM1" gives the device "ABC" and the interface "COM1". Without a slash the
        // interface keeps its value.
        const qsizetype slash = c0.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            layout.fileDevice = c0.left(slash).trimmed();
            fileInterface = c0.mid(slash + 1).trimmed();
        } else {
            layout.fileDevice = c0;
        }
    } else if (reading.previousInfoLine.startsWith(serialLabel)) {
        int serial = 0;
        if (!platform::tryStrToInt(c0, serial))
            return SerialNoInvalid;
        fileSerialNo = serial;
        sendTitle(c0);
    } else if (reading.infoLineCount >= 7) {
        reading.infoLineCount = 0;
        return Ok;
    }
    reading.previousInfoLine = c0;
    ++reading.infoLineCount;
    return Ok;
}

// ---- conversion -----------------------------------------------------------------------------------

int DataProcess::convertCSV(Stream stream)
{
    // Must be set before reading, as the row parser looks at it for each row. No path returns
    // before it is reset at the end, so later reads deliver rows again.
    conversionMode = true;
    conversionRows.clear();
    startNewFile();
    reading = ReadState{};
    appendMode = false;
    // The previous file's identity must not leak into this one.
    fileInterface.clear();
    fileSerialNo = 0;
    fileStart = 0.0;
    if (stream && stream->isOpen())
        stream->seek(0);

    int code = readCSVLines(stream);
    // A file without rows would come out with an empty date that no reader accepts; rows without the
    // column line would have no columns to go to.
    if (code == Ok && conversionRows.empty())
        code = NoPoints;
    if (code == Ok && layout.fileSeries.empty())
        code = NoSeries;
    QByteArray text;
    if (code == Ok && stream) {
        text = buildConversion();
        // Whatever the old file held, a conversion the reader would refuse is no conversion.
        DataProcess check;
        auto readBack = std::make_shared<QBuffer>();
        readBack->setData(text);
        readBack->open(QIODevice::ReadWrite);
        // The reader's code becomes the result, so a refused text leaves the stream as it was.
        code = check.convertCSVToChart(readBack, false);
    }
    if (code == Ok && stream) {
        // QBuffer takes setData only while closed. An open one is emptied first, or the tail of a
        // longer old file would remain behind the new text.
        if (stream->isOpen()) {
            stream->buffer().clear();
            stream->seek(0);
            stream->write(text);
        } else {
            stream->setData(text);
        }
    }
    conversionMode = false;
    return code;
}

QByteArray DataProcess::buildConversion() const
{
    const bool record = layout.csvFormat == LegacyRecord;
    QByteArray out;
    out.append(record ? "[TYPE];CALDIMOREX_DATA\r\n" : "[TYPE];SEMBROLITH_DATA\r\n");
    out.append("[VERSION];\"1.0\"\r\n");
    out.append(record ? "[TITLE];RecordData\r\n" : "[TITLE];ServiceData\r\n");
    out.append("[DATE];" + cellText(layout.fileDate) + "\r\n");
    out.append("[TIME];" + cellText(layout.fileTime) + "\r\n");
    out.append("[DEVICE];" + cellText(layout.fileDevice) + "\r\n");
    out.append("[SERIALNO];" + QByteArray::number(fileSerialNo) + "\r\n");
    out.append("[INTERFACE];" + cellText(fileInterface) + "\r\n");
    out.append("\r\n\r\n");

    // Times count from the first row, as the data rows do (64-bit: long recordings).
    const qint64 base = conversionRows.empty() ? 0 : toMs(conversionRows.front().time);
    const auto tenths = [base](double time) {
        const qint64 ms = toMs(time);
        // Whole tenths, cut and not rounded: 1250 ms after the first row gives 12.
        return (ms > base ? ms - base : base - ms) / 100;
    };
    if (!layout.fileProtocolEntries.empty()) {
        // The first entry shares the line with the tag and the others start with an empty field,
        // so time and text are always fields 1 and 2.
        out.append("[PROTOCOL]");
        for (const auto& [time, text] : layout.fileProtocolEntries) {
            out.append(';');
            appendInt(tenths(time), out);
            out.append(';');
            out.append(cellText(text));
            out.append("\r\n");
        }
        out.append("\r\n\r\n");
    }
    if (!tables.fileMemo.isEmpty()) {
        out.append("[MEMO]");
        for (const QString& line : tables.fileMemo)
            appendMemoLine(line, out);
        out.append("\r\n\r\n");
    }
    if (layout.fileSeries.empty())
        return out;

    const size_t n = layout.fileSeries.size();
    // The empty second field is the time column's, so two series give "[SIGNAL];;0;1".
    out.append("[SIGNAL];");
    for (size_t i = 0; i < n; ++i) {
        out.append(';');
        appendInt(qint64(i), out);
    }
    out.append("\r\n[UNIT];s");
    for (size_t i = 0; i < n; ++i)
        out.append(";-");
    // The -1 belongs to the time column and matches the tenths written in the rows; the values are
    // unscaled.
    out.append("\r\n[EXPONENT];-1");
    for (size_t i = 0; i < n; ++i)
        out.append(";0");
    out.append("\r\n[COLOR];");
    for (size_t i = 0; i < n; ++i) {
        out.append(';');
        if (record)
            appendColorCell(layout.fileSeries[i].colour, out);
        else
            appendColorCell(i < defaultColors.size() ? defaultColors[i] : 0xFFFFFFu, out);
    }
    out.append("\r\n[AXIS];");
    for (size_t i = 0; i < n; ++i) {
        out.append(';');
        // The reverse of what the reader does: it turns "1" back into axis 0 and "2" into axis 1.
        if (record)
            out.append(layout.fileSeries[i].axis == 0 ? '1' : '2');
        else
            out.append(i < defaultAxes.size() ? char('0' + defaultAxes[i]) : '1');
    }
    out.append("\r\n[DATA];time");
    for (const series& s : layout.fileSeries) {
        out.append(';');
        out.append(cellText(s.title, true));
    }
    out.append("\r\n");
    for (const datarecord& r : conversionRows) {
        // A row starts with an empty field where other lines have their tag, so its time is field
        // 1 and its values line up with the ids.
        out.append(';');
        appendInt(tenths(r.time), out);
        // A value beyond the last column has no series: the reader would drop the whole row for it.
        for (size_t k = 0; k < r.values.size() && k < n; ++k) {
            const double v = r.values[k];
            out.append(';');
            // Infinities are written as words here, so the cell writer below never receives one.
            if (std::isinf(v))
                out.append(v > 0 ? "INF" : "-INF");
            else
                dataprocess::appendValueCell(v, out);
        }
        out.append("\r\n");
    }
    return out;
}
