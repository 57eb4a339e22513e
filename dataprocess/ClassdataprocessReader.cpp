#include "Classdataprocess.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "ControlText.h"
#include "Cp1252.h"
#include "DateTime.h"
#include "RecordNumbers.h"

using dataprocess::toMs;

namespace {

using platform::tryStrToInt;

constexpr double msPerDay = 86400000.0;

bool cellAt(const QStringList& f, qsizetype i, QString& out)
{
    if (i >= f.size())
        return false;
    out = f[i];
    return true;
}

// Blanks and line-break leftovers after the last line end: nothing that was cut.
bool isBlankTail(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (quint8(c) > 32)
            return false;
    return true;
}

} // namespace

// ---- the stream -----------------------------------------------------------------------------------

int DataProcess::convertCSVToChart(Stream stream, bool append)
{
    appendMode = append;
    if (!append)
        startNewFile();
    reading = ReadState{};
    if (stream)
        reading.utf8File = stream->buffer().startsWith("[TYPE];");
    if (stream && stream->isOpen())
        stream->seek(0);
    return readCSVLines(stream);
}

void DataProcess::startNewFile()
{
    layout = FileLayout{};
    tables = FileTables{};
}

int DataProcess::readCSVLines(const Stream& stream)
{
    lineFields->clear();
    columns = Columns{};

    const QByteArray empty;
    const QByteArray& bytes = stream ? stream->buffer() : empty;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();

    qsizetype begin = 0;
    qsizetype lfAt = -1;  // the next LF at or after begin (size: none); found once, not once per line
    bool cutShort = false;
    while (begin < size) {
        if (reading.utf8File && reading.dataMode && layout.csvFormat == Current && !reading.memoMode
            && !reading.protocolMode && !bitfieldMode && !conversionMode && data[begin] == ';') {
            const qsizetype stop = readPlainRows(data, begin, size);
            if (stop != begin) {
                begin = stop;
                continue;
            }
        }
        // A CR or an LF ends a line; CR LF leaves an empty line behind, which is skipped.
        if (lfAt < begin) {
            const char* lf = static_cast<const char*>(std::memchr(data + begin, '\n', size_t(size - begin)));
            lfAt = lf ? lf - data : size;
        }
        const char* cr = static_cast<const char*>(std::memchr(data + begin, '\r', size_t(lfAt - begin)));
        const qsizetype end = cr ? cr - data : lfAt;
        const QByteArrayView line(data + begin, end - begin);
        // No record line is this long: whatever follows is not read (the program reads no more of
        // such a file than this).
        if (line.size() > maxRecordLineBytes) {
            if (stream && stream->isOpen())
                stream->seek(end);
            return DataValueInvalid;
        }
        // Every line the writer writes ends with its line end: a last line without one was cut
        // short, and its last cell may be a number cut to a wrong one ("60" of "6000"). One with a
        // zero byte is bad input whatever follows it.
        if (end == size && !isBlankTail(line) && !std::memchr(line.data(), 0, size_t(line.size()))) {
            cutShort = true;
            break;
        }
        const int code = end > begin ? parseLine(line) : abandonLine;
        const qsizetype next = end < size ? end + 1 : end;
        if (code > 0) {
            if (stream && stream->isOpen())
                stream->seek(next);
            return code;
        }
        if (code == Ok)
            ++layout.lineCount;
        begin = next;
    }
    if (stream && stream->isOpen())
        stream->seek(size);

    if (layout.csvFormat == Current) {
        for (int t = 0; t < TagCount; ++t)
            if (!reading.tagSeen[size_t(t)])
                return TypeTagMissing + t;
    }
    if (cutShort)
        return DataValueInvalid;
    fileParsed = true;
    return Ok;
}

int DataProcess::parseLine(QByteArrayView bytes)
{
    // No writer puts a zero byte into a line: cutting the line there would lose its rest unseen.
    if (std::memchr(bytes.data(), 0, size_t(bytes.size())))
        return DataValueInvalid;
    if (bytes.isEmpty())
        return abandonLine;
    // Data rows are most of a file: read them from the bytes without building texts.
    if (reading.utf8File && reading.dataMode && layout.csvFormat == Current && !reading.memoMode && !reading.protocolMode && !bitfieldMode
        && bytes.front() == ';')
        return parseDataRow(bytes);

    QString text = reading.utf8File ? QString::fromUtf8(bytes) : platform::trimControls(platform::fromCp1252(bytes));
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
        // A second header would switch the layout in mid-file: the converted file could not say which it is.
        if (conversionMode && layout.csvFormat != Current)
            return TypeWhileConverting;
        layout.csvFormat = c0 == QLatin1String("$") ? LegacyRecord : LegacyService;
        if (!cellAt(f, 5, v))
            return abandonLine;
        layout.fileDevice = v;
        return Ok;
    }
    if (c0 == QLatin1String("[TYPE]")) {
        if (conversionMode)
            return TypeWhileConverting;
        reading.tagSeen[TagType] = true;
        if (!appendMode)
            fileType = f.value(1);
        return Ok;
    }
    if (c0 == QLatin1String("[VERSION]")) {
        reading.tagSeen[TagVersion] = true;
        return Ok;
    }
    if (c0 == QLatin1String("[TITLE]")) {
        reading.tagSeen[TagTitle] = true;
        if (!appendMode)
            fileTitle = f.value(1);
        return Ok;
    }
    if (c0 == QLatin1String("[DATE]")) {
        reading.tagSeen[TagDate] = true;
        v = f.value(1);
        if (v.size() != 10)
            return DateInvalid;
        (appendMode ? reading.appendDate : layout.fileDate) = v;
        return Ok;
    }
    if (c0 == QLatin1String("[TIME]"))
        return parseTime(f);
    if (c0 == QLatin1String("[DEVICE]")) {
        reading.tagSeen[TagDevice] = true;
        if (!appendMode)
            layout.fileDevice = f.value(1);
        return Ok;
    }
    if (c0 == QLatin1String("[SERIALNO]")) {
        reading.tagSeen[TagSerialNo] = true;
        // Without a number the last file's would stay: say so instead.
        v = f.value(1);
        int serial = 0;
        if (!tryStrToInt(v, serial))
            return SerialNoInvalid;
        if (appendMode)
            return serial != fileSerialNo ? AppendSerialNoDiffers : Ok;
        fileSerialNo = serial;
        sendTitle(v);
        return Ok;
    }
    if (!appendMode) {
        if (c0 == QLatin1String("[INTERFACE]")) {
            fileInterface = f.value(1);
            return Ok;
        }
        if (c0 == QLatin1String("[AUFNR]") || c0 == QLatin1String("[ELMNR]")) {
            v = f.value(1);
            const bool aufnr = c0 == QLatin1String("[AUFNR]");
            int n = 0;
            if (!tryStrToInt(v, n))
                return aufnr ? AufnrInvalid : ElmnrInvalid;
            (aufnr ? fileAufnr : fileElmnr) = n;
            return Ok;
        }
    }
    if (layout.csvFormat == Current) {
        if (c0 == QLatin1String("[MEMO]") || (c0.isEmpty() && reading.memoMode))
            return parseMemoLine(f);
        if (c0 == QLatin1String("[PROTOCOL]") || (c0.isEmpty() && reading.protocolMode))
            return parseProtocolLine(f);
    }
    if (c0 == QLatin1String("[SIGNAL]") || c0 == QLatin1String("[UNIT]") || c0 == QLatin1String("[EXPONENT]"))
        return parseAttributeLine(c0, f);
    if (!appendMode
        && (c0 == QLatin1String("[DESCRIPTION]") || c0 == QLatin1String("[COLOR]") || c0 == QLatin1String("[AXIS]")
            || c0 == QLatin1String("[ACTIVE]") || c0 == QLatin1String("[ACTIVE_DEFAULT]")))
        return parseAttributeLine(c0, f);
    if (layout.csvFormat == Current && (c0 == QLatin1String("[BITFIELD]") || (c0.isEmpty() && bitfieldMode)))
        return parseBitfieldLine(f);
    if (layout.csvFormat == Current && c0 == QLatin1String("[DATA]")) {
        reading.tagSeen[TagData] = true;
        bitfieldMode = false;
        reading.dataMode = true;
        return appendMode ? Ok : setUpSeries(f);
    }
    if (layout.csvFormat == Current && reading.dataMode)
        return parseDataRow(f.join(QLatin1Char(';')).toUtf8());
    return parseLegacyLine(f);
}

void DataProcess::sendTitle(const QString& serialText)
{
    if (titleCallback)
        titleCallback(layout.fileDevice + QLatin1String(" / ") + serialText + QLatin1String(" / ") + layout.fileDate
                          + QLatin1Char(' ') + layout.fileTime.left(8),
                      true);
}

int DataProcess::parseTime(const QStringList& f)
{
    reading.tagSeen[TagTime] = true;
    // Without a time the rows would be timed from the last file's start.
    const QString t = f.value(1);
    (appendMode ? reading.appendTime : layout.fileTime) = t;
    if (t.size() != 8 && t.size() != 10)
        return DateTimeInvalid;
    const QString& d = appendMode ? reading.appendDate : layout.fileDate;
    platform::DateTimeParts p;
    int tenths = 0;
    if (!tryStrToInt(d.mid(0, 2), p.day) || !tryStrToInt(d.mid(3, 2), p.month) || !tryStrToInt(d.mid(6, 4), p.year)
        || !tryStrToInt(t.mid(0, 2), p.hour) || !tryStrToInt(t.mid(3, 2), p.minute) || !tryStrToInt(t.mid(6, 2), p.second)
        || (t.size() == 10 && !tryStrToInt(t.mid(9, 1), tenths)))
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
        reading.memoMode = true;
    if (f.size() < 2) {
        reading.memoMode = false;
        return Ok;
    }
    tables.fileMemo.append(f.mid(1).join(QLatin1Char(';')));
    return Ok;
}

double DataProcess::rowTimeFromMs(double start, qint64 ms) const
{
    return double(toMs(start) + ms) / msPerDay;
}

int DataProcess::parseProtocolLine(const QStringList& f)
{
    reading.memoMode = false;
    reading.dataMode = false;
    if (f.value(0) == QLatin1String("[PROTOCOL]"))
        reading.protocolMode = true;
    if (f.size() < 3) {
        reading.protocolMode = false;
        return Ok;
    }
    int tenths = 0;
    // An entry that cannot be placed in time would leave the event report without a word.
    if (!tryStrToInt(f[1], tenths))
        return DateTimeInvalid;
    const double time = rowTimeFromMs(appendMode ? appendStart : fileStart, qint64(tenths) * 100);
    // Older writers left a ';' in the text as it was.
    const QString text = f.size() == 3 ? f[2] : f.mid(2).join(QLatin1Char(';'));
    QString& toWrite = tables.protocolToWrite[time];
    if (toWrite.isEmpty())
        toWrite = text;
    else if (!text.isEmpty())
        toWrite += QStringLiteral(" | ") + text;
    if (!reading.tagSeen[TagData]) {
        tables.fileProtocol.emplace(time, text);
        layout.fileProtocolEntries.emplace_back(time, text);
    } else if (markCallback) {
        markCallback(text, dataprocess::markType(text), true, time);
    }
    return Ok;
}
