#include "Classdataprocess.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Cp1252.h"
#include "DateTime.h"
#include "RecordNumbers.h"

using dataprocess::toMs;

namespace {

constexpr double msPerDay = 86400000.0;
const QString degreeCelsius = QStringLiteral("\u00B0C");

bool cellAt(const QStringList& f, qsizetype i, QString& out)
{
    if (i >= f.size())
        return false;
    out = f[i];
    return true;
}

bool toInt(const QString& text, int& value)
{
    return platform::tryStrToInt(text, value);
}

// Hexadecimal cell of a [COLOR] line: digits only.
bool hexCell(const QString& text, quint32& value)
{
    if (text.isEmpty() || text.size() > 8)
        return false;
    quint32 v = 0;
    for (QChar c : text) {
        const int d = QChar::isDigit(c.unicode()) && c.unicode() < 128 ? c.unicode() - '0'
                      : (c.unicode() >= 'a' && c.unicode() <= 'f') ? c.unicode() - 'a' + 10
                      : (c.unicode() >= 'A' && c.unicode() <= 'F') ? c.unicode() - 'A' + 10
                                                                     : -1;
        if (d < 0)
            return false;
        v = v * 16 + quint32(d);
    }
    value = v;
    return true;
}

quint8 axisFromCode(const QString& code)
{
    if (code == QLatin1String("1"))
        return 0;
    if (code == QLatin1String("3"))
        return 3;
    return 1;
}

unsigned markType(const QString& text)
{
    return text.startsWith(QLatin1String("Error")) ? 1u : 2u;
}

QString trimControls(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() < 33)
        ++begin;
    while (end > begin && text[end - 1].unicode() < 33)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

// ---- the stream -----------------------------------------------------------------------------------

int DataProcess::convertCSVToChart(Stream stream, bool append)
{
    appendMode = append;
    if (!append)
        resetParsedFile();
    tagSeen.fill(false);
    appendDate.clear();
    appendTime.clear();
    dataMode = protocolMode = memoMode = false;
    infoLineCount = 0;
    utf8File = false;
    if (stream)
        utf8File = stream->buffer().startsWith("[TYPE];");
    if (stream && stream->isOpen())
        stream->seek(0);
    return readCSVLines(stream);
}

void DataProcess::resetParsedFile()
{
    fileDate.clear();
    fileTime.clear();
    fileDevice.clear();
    lineCount = 0;
    csvFormat = Current;
    fileSeries.clear();
    fileColors.clear();
    fileAxes.clear();
    fileActive.clear();
    fileProtocolEntries.clear();
    fileProtocol.clear();
    fileUnits.clear();
    fileExponents.clear();
    fileActiveDefault.clear();
    fileBitfields.clear();
    colorsPresent = axesPresent = activePresent = false;
    timeExponent = 0;
    fileMemo.clear();
    fileOldProtocol.clear();
}

int DataProcess::readCSVLines(const Stream& stream)
{
    lineFields->clear();
    signalIds.clear();
    signalIdValues.clear();
    columnsValid = false;
    appendCheckedSeries = appendCheckedBits = 0;

    const QByteArray empty;
    const QByteArray& bytes = stream ? stream->buffer() : empty;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();

    qsizetype begin = 0;
    qsizetype lfAt = -1;  // the next LF at or after begin (size: none); found once, not once per line
    while (begin < size) {
        // A CR or an LF ends a line; CR LF leaves an empty line behind, which is skipped.
        if (lfAt < begin) {
            const char* lf = static_cast<const char*>(std::memchr(data + begin, '\n', size_t(size - begin)));
            lfAt = lf ? lf - data : size;
        }
        const char* cr = static_cast<const char*>(std::memchr(data + begin, '\r', size_t(lfAt - begin)));
        const qsizetype end = cr ? cr - data : lfAt;
        // The last line counts even without its line end.
        const int code = end > begin ? parseLine(QByteArrayView(data + begin, end - begin)) : abandonLine;
        const qsizetype next = end < size ? end + 1 : end;
        if (code > 0) {
            if (stream && stream->isOpen())
                stream->seek(next);
            return code;
        }
        if (code == Ok)
            ++lineCount;
        begin = next;
    }
    if (stream && stream->isOpen())
        stream->seek(size);

    if (csvFormat == Current) {
        for (int t = 0; t < TagCount; ++t)
            if (!tagSeen[size_t(t)])
                return TypeTagMissing + t;
    }
    fileParsed = true;
    return Ok;
}

int DataProcess::parseLine(QByteArrayView bytes)
{
    if (const void* zero = std::memchr(bytes.data(), 0, size_t(bytes.size())))
        bytes = bytes.first(static_cast<const char*>(zero) - bytes.data());
    if (bytes.isEmpty())
        return abandonLine;
    // Data rows are most of a file: read them from the bytes without building texts.
    if (utf8File && dataMode && csvFormat == Current && !memoMode && !protocolMode && !bitfieldMode
        && bytes.front() == ';')
        return parseDataRow(bytes);

    QString text = utf8File ? QString::fromUtf8(bytes) : trimControls(platform::fromCp1252(bytes));
    if (text.isEmpty())
        return abandonLine;
    splitString(lineFields, text, QStringLiteral(";"));
    return parseCSVLine();
}

// ---- one line -------------------------------------------------------------------------------------

int DataProcess::parseCSVLine()
{
    const QStringList& f = *lineFields;
    const QString c0 = f.value(0);
    QString v;

    if ((c0 == QLatin1String("$") || c0 == QLatin1String("?")) && f.size() >= 3) {
        csvFormat = c0 == QLatin1String("$") ? LegacyRecord : LegacyService;
        if (!cellAt(f, 5, v))
            return abandonLine;
        fileDevice = v;
        return Ok;
    }
    if (c0 == QLatin1String("[TYPE]")) {
        if (conversionMode)
            return TypeWhileConverting;
        tagSeen[TagType] = true;
        if (!appendMode) {
            if (!cellAt(f, 1, v))
                return abandonLine;
            fileType = v;
        }
        return Ok;
    }
    if (c0 == QLatin1String("[VERSION]")) {
        tagSeen[TagVersion] = true;
        return Ok;
    }
    if (c0 == QLatin1String("[TITLE]")) {
        tagSeen[TagTitle] = true;
        if (!appendMode) {
            if (!cellAt(f, 1, v))
                return abandonLine;
            fileTitle = v;
        }
        return Ok;
    }
    if (c0 == QLatin1String("[DATE]")) {
        tagSeen[TagDate] = true;
        if (!cellAt(f, 1, v))
            return abandonLine;
        if (v.size() != 10)
            return DateInvalid;
        (appendMode ? appendDate : fileDate) = v;
        return Ok;
    }
    if (c0 == QLatin1String("[TIME]"))
        return parseTime(f);
    if (c0 == QLatin1String("[DEVICE]")) {
        tagSeen[TagDevice] = true;
        if (!appendMode) {
            if (!cellAt(f, 1, v))
                return abandonLine;
            fileDevice = v;
        }
        return Ok;
    }
    if (c0 == QLatin1String("[SERIALNO]")) {
        tagSeen[TagSerialNo] = true;
        if (!cellAt(f, 1, v))
            return abandonLine;
        int serial = 0;
        if (!toInt(v, serial))
            return SerialNoInvalid;
        if (appendMode)
            return serial != fileSerialNo ? AppendSerialNoDiffers : Ok;
        fileSerialNo = serial;
        sendTitle(v);
        return Ok;
    }
    if (!appendMode) {
        if (c0 == QLatin1String("[INTERFACE]")) {
            if (!cellAt(f, 1, v))
                return abandonLine;
            fileInterface = v;
            return Ok;
        }
        if (c0 == QLatin1String("[AUFNR]") || c0 == QLatin1String("[ELMNR]")) {
            if (!cellAt(f, 1, v))
                return abandonLine;
            const bool aufnr = c0 == QLatin1String("[AUFNR]");
            int n = 0;
            if (!toInt(v, n))
                return aufnr ? AufnrInvalid : ElmnrInvalid;
            (aufnr ? fileAufnr : fileElmnr) = n;
            return Ok;
        }
    }
    if (csvFormat == Current) {
        if (c0 == QLatin1String("[MEMO]") || (c0.isEmpty() && memoMode))
            return parseMemoLine(f);
        if (c0 == QLatin1String("[PROTOCOL]") || (c0.isEmpty() && protocolMode))
            return parseProtocolLine(f);
    }
    if (c0 == QLatin1String("[SIGNAL]") || c0 == QLatin1String("[UNIT]") || c0 == QLatin1String("[EXPONENT]"))
        return parseAttributeLine(c0, f);
    if (!appendMode
        && (c0 == QLatin1String("[DESCRIPTION]") || c0 == QLatin1String("[COLOR]") || c0 == QLatin1String("[AXIS]")
            || c0 == QLatin1String("[ACTIVE]") || c0 == QLatin1String("[ACTIVE_DEFAULT]")))
        return parseAttributeLine(c0, f);
    if (csvFormat == Current && (c0 == QLatin1String("[BITFIELD]") || (c0.isEmpty() && bitfieldMode)))
        return parseBitfieldLine(f);
    if (csvFormat == Current && c0 == QLatin1String("[DATA]")) {
        tagSeen[TagData] = true;
        bitfieldMode = false;
        dataMode = true;
        return appendMode ? Ok : setUpSeries(f);
    }
    if (csvFormat == Current && dataMode)
        return parseDataRow(f.join(QLatin1Char(';')).toUtf8());
    return parseLegacyLine(f);
}

void DataProcess::sendTitle(const QString& serialText)
{
    if (titleCallback)
        titleCallback(fileDevice + QLatin1String(" / ") + serialText + QLatin1String(" / ") + fileDate
                          + QLatin1Char(' ') + fileTime.left(8),
                      true);
}

int DataProcess::parseTime(const QStringList& f)
{
    tagSeen[TagTime] = true;
    QString t;
    if (!cellAt(f, 1, t))
        return abandonLine;
    (appendMode ? appendTime : fileTime) = t;
    if (t.size() != 8 && t.size() != 10)
        return DateTimeInvalid;
    const QString& d = appendMode ? appendDate : fileDate;
    platform::DateTimeParts p;
    int tenths = 0;
    if (!toInt(d.mid(0, 2), p.day) || !toInt(d.mid(3, 2), p.month) || !toInt(d.mid(6, 4), p.year)
        || !toInt(t.mid(0, 2), p.hour) || !toInt(t.mid(3, 2), p.minute) || !toInt(t.mid(6, 2), p.second)
        || (t.size() == 10 && !toInt(t.mid(9, 1), tenths)))
        return DateTimeInvalid;
    p.msec = tenths * 100;
    double start = 0.0;
    // An impossible date or time is as unreadable as letters: report it.
    if (!platform::tryEncodeDateTime(p, start))
        return DateTimeInvalid;
    if (!appendMode) {
        fileStart = start;
        return Ok;
    }
    appendStart = start;
    return start < lastRowTime ? AppendStartBeforeEnd : Ok;
}

int DataProcess::parseMemoLine(const QStringList& f)
{
    if (f.value(0) == QLatin1String("[MEMO]"))
        memoMode = true;
    if (f.size() < 2) {
        memoMode = false;
        return Ok;
    }
    fileMemo.append(f.mid(1).join(QLatin1Char(';')));
    return Ok;
}

double DataProcess::rowTimeFromTenths(double start, qint64 ms) const
{
    return double(toMs(start) + ms) / msPerDay;
}

int DataProcess::parseProtocolLine(const QStringList& f)
{
    memoMode = false;
    dataMode = false;
    if (f.value(0) == QLatin1String("[PROTOCOL]"))
        protocolMode = true;
    if (f.size() != 3) {
        protocolMode = false;
        return Ok;
    }
    int tenths = 0;
    if (!toInt(f[1], tenths))
        return abandonLine;
    const double time = rowTimeFromTenths(appendMode ? appendStart : fileStart, qint64(tenths) * 100);
    const QString& text = f[2];
    if (!tagSeen[TagData]) {
        fileProtocol.emplace(time, text);
        fileProtocolEntries.emplace_back(time, text);
    } else if (markCallback) {
        markCallback(text, markType(text), true, time);
    }
    return Ok;
}

std::optional<int> DataProcess::signalId(qsizetype column) const
{
    if (column < 0 || size_t(column) >= signalIdValues.size())
        return std::nullopt;
    return signalIdValues[size_t(column)];
}

int DataProcess::parseAttributeLine(const QString& tag, const QStringList& f)
{
    if (tag == QLatin1String("[SIGNAL]")) {
        protocolMode = memoMode = false;
        tagSeen[TagSignal] = true;
        for (qsizetype k = 2; k < f.size(); ++k) {
            int id = 0;
            if (!toInt(f[k], id))
                return SignalIdInvalid;
            signalIds.append(f[k]);
            signalIdValues.push_back(id);
            ++fileSeriesCount;
        }
        if (appendMode && !fileSeries.empty())
            return appendSeriesDiffer();
        return Ok;
    }
    if (tag == QLatin1String("[UNIT]")) {
        tagSeen[TagUnit] = true;
        for (qsizetype k = 2; k < f.size(); ++k) {
            const std::optional<int> id = signalId(k - 2);
            if (!id)
                return abandonLine;
            fileUnits[*id] = f[k];
        }
        if (unitsCallback)
            unitsCallback(&fileUnits);
        return Ok;
    }
    if (tag == QLatin1String("[EXPONENT]")) {
        tagSeen[TagExponent] = true;
        QString c1;
        if (!cellAt(f, 1, c1))
            return abandonLine;
        if (!toInt(c1, timeExponent))
            return ExponentInvalid;
        for (qsizetype k = 2; k < f.size(); ++k) {
            int e = 0;
            if (!toInt(f[k], e))
                return ExponentInvalid;
            const std::optional<int> id = signalId(k - 2);
            if (!id)
                return abandonLine;
            fileExponents[*id] = e;
            if (const auto slot = slotOfId.find(*id); columnsValid && slot != slotOfId.end())
                slotExponent[size_t(slot->second)] = e;
        }
        return Ok;
    }
    bitfieldMode = false;
    if (tag == QLatin1String("[DESCRIPTION]")) {
        for (qsizetype k = 2; k < f.size(); ++k) {
            const std::optional<int> id = signalId(k - 2);
            if (!id)
                return abandonLine;
            fileDescriptions[*id] = f[k];
        }
        if (descriptionsCallback)
            descriptionsCallback(&fileDescriptions);
        return Ok;
    }
    if (tag == QLatin1String("[COLOR]")) {
        colorsPresent = true;
        for (qsizetype k = 2; k < f.size(); ++k) {
            quint32 c = 0;
            if (!hexCell(f[k], c))
                return abandonLine;
            fileColors.push_back(c);
        }
        return Ok;
    }
    if (tag == QLatin1String("[AXIS]")) {
        axesPresent = true;
        for (qsizetype k = 2; k < f.size(); ++k)
            fileAxes.push_back(axisFromCode(f[k]));
        return Ok;
    }
    if (tag == QLatin1String("[ACTIVE]")) {
        activePresent = true;
        for (qsizetype k = 2; k < f.size(); ++k)
            fileActive.push_back(f[k] == QLatin1String("1"));
        return Ok;
    }
    // [ACTIVE_DEFAULT]
    for (qsizetype k = 2; k < f.size(); ++k) {
        const std::optional<int> id = signalId(k - 2);
        if (!id)
            return abandonLine;
        fileActiveDefault[*id] = f[k] == QLatin1String("1");
    }
    return Ok;
}

int DataProcess::parseBitfieldLine(const QStringList& f)
{
    if (f.value(0) == QLatin1String("[BITFIELD]"))
        bitfieldMode = true;
    int id = 0;
    if (f.size() < 2 || !toInt(f[1], id))
        return Ok;
    std::vector<BitGroup> groups;
    // A value has 16 bits: more groups than that describe nothing, and would multiply the series.
    constexpr size_t maxGroups = 16;
    for (qsizetype k = 2; k < f.size() && groups.size() < maxGroups; ++k) {
        const qsizetype colon = f[k].indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        BitGroup g;
        if (!toInt(f[k].mid(colon + 1), g.width))
            continue;
        if (colon > 0)
            g.name = f[k].left(colon);
        groups.push_back(std::move(g));
    }
    if (!groups.empty()) {
        std::vector<BitGroup>& kept = fileBitfields[id];
        kept = std::move(groups);
        if (const auto slot = slotOfId.find(id); columnsValid && slot != slotOfId.end())
            slotBits[size_t(slot->second)] = &kept;
    }
    return Ok;
}

int DataProcess::setUpSeries(const QStringList& f)
{
    QStringList titles;
    if (f.size() >= 2 && f[1].compare(QLatin1String("time"), Qt::CaseInsensitive) == 0) {
        // The layout as written: titles keep their columns, empty ones included.
        titles = f.mid(2);
        while (titles.size() > qsizetype(signalIdValues.size()) && titles.last().isEmpty())
            titles.removeLast();
    } else {
        for (const QString& c : f)
            if (!c.isEmpty())
                titles.append(c);
        const auto removeFirst = [&titles](const QString& word) {
            for (qsizetype i = 0; i < titles.size(); ++i)
                if (titles[i].compare(word, Qt::CaseInsensitive) == 0) {
                    titles.removeAt(i);
                    return true;
                }
            return false;
        };
        if (!removeFirst(QStringLiteral("time")) || !removeFirst(QStringLiteral("[DATA]")))
            return abandonLine;
    }

    for (qsizetype i = 0; i < titles.size(); ++i) {
        const std::optional<int> id = signalId(i);
        if (!id)
            return abandonLine;
        series s;
        s.title = titles[i];
        s.tag = *id;
        // Attribute lines shorter than the title list fall back to the defaults.
        s.active = activePresent && size_t(i) < fileActive.size() ? bool(fileActive[size_t(i)]) : true;
        s.colour = 0xFFFFFF;
        if (colorsPresent && size_t(i) < fileColors.size()) {
            s.colour = fileColors[size_t(i)];
        } else if (const auto it = metaColors.find(*id); it != metaColors.end()) {
            int c = 0;
            if (platform::tryStrToInt(it->second, c))
                s.colour = quint32(c);
        }
        if (axesPresent && size_t(i) < fileAxes.size()) {
            s.axis = fileAxes[size_t(i)];
        } else {
            const auto it = metaAxes.find(*id);
            const QString code = it != metaAxes.end() ? it->second : QString();
            if (code == QLatin1String("1") || code == QLatin1String("2") || code == QLatin1String("3"))
                s.axis = axisFromCode(code);
            else
                s.axis = fileUnits.count(*id) && fileUnits[*id] == degreeCelsius ? 0 : 1;
        }
        fileSeries.push_back(s);
        if (const auto bf = fileBitfields.find(*id); bf != fileBitfields.end()) {
            for (const BitGroup& g : bf->second) {
                if (!g.name)
                    continue;
                series b = s;
                b.title = *g.name;
                b.bitfield = true;
                b.active = false;
                fileSeries.push_back(std::move(b));
            }
        }
    }
    if (seriesCallback)
        seriesCallback(&fileSeries);
    return Ok;
}

int DataProcess::appendSeriesDiffer()
{
    size_t bitSeries = appendCheckedBits;
    for (size_t i = appendCheckedSeries; i < fileSeries.size(); ++i) {
        if (fileSeries[i].bitfield) {
            ++bitSeries;
            continue;
        }
        const qsizetype j = qsizetype(i - bitSeries);
        if (j >= signalIds.size() || signalIds[j] != QString::number(fileSeries[i].tag))
            return AppendSeriesDiffer;
    }
    appendCheckedSeries = fileSeries.size();
    appendCheckedBits = bitSeries;
    return Ok;
}

// ---- data rows ------------------------------------------------------------------------------------

void DataProcess::prepareColumns()
{
    if (!columnsValid) {
        columnSlot.clear();
        slotOfId.clear();
        slotExponent.clear();
        slotBits.clear();
        columnsValid = true;
    }
    // Only the columns added since the last row.
    for (size_t j = columnSlot.size(); j < signalIdValues.size(); ++j) {
        const int id = signalIdValues[j];
        const auto [slot, added] = slotOfId.try_emplace(id, int(slotExponent.size()));
        if (added) {
            const auto e = fileExponents.find(id);
            slotExponent.push_back(e != fileExponents.end() ? e->second : 0);
            const auto b = fileBitfields.find(id);
            slotBits.push_back(b != fileBitfields.end() ? &b->second : nullptr);
        }
        columnSlot.push_back(slot->second);
    }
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
    const int timeScale = int(qBound(qint64(-100000), qint64(timeExponent) + 3, qint64(100000)));
    if (!dataprocess::parseNumber(timeCell, timeScale, ms) || !std::isfinite(ms) || std::fabs(ms) > 9.0e15)
        return abandonLine;
    const double time = rowTimeFromTenths(appendMode ? appendStart : fileStart, qint64(ms));

    row.values.clear();
    const size_t columns = signalIdValues.size();
    for (size_t column = 0; more; ++column) {
        const QByteArrayView cell = nextCell();
        if (column >= columns) {
            if (dataprocess::isBlank(cell))
                continue;  // a trailing ';'
            return abandonLine;
        }
        double value = std::numeric_limits<double>::quiet_NaN();
        const bool blank = cell.isEmpty() || dataprocess::isBlank(cell);
        if (!blank && !dataprocess::parseNumber(cell, slotExponent[size_t(columnSlot[column])], value))
            return DataValueInvalid;
        row.values.push_back(value);
        if (const std::vector<BitGroup>* groups = slotBits[size_t(columnSlot[column])]) {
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
    if (row.values.size() < fileSeries.size())
        row.values.resize(fileSeries.size(), std::numeric_limits<double>::quiet_NaN());

    lastRowTime = time;
    row.time = time;
    if (conversionMode)
        conversionRows.push_back(row);
    else if (dataRecordCallback)
        dataRecordCallback(&row);
    ++fileValueCount;
    if (!fileProtocol.empty() && markCallback) {
        if (const auto it = fileProtocol.find(time); it != fileProtocol.end())
            markCallback(it->second, markType(it->second), false, 0.0);
    }
    return Ok;
}
