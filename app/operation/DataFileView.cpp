#include "DataFileView.h"

#include <QFile>

#include <algorithm>
#include <cstring>

#include "Classlanguage.h"
#include "DateTime.h"
#include "EventStamp.h"
#include "LargeBuffer.h"
#include "ProcessInterface.h"
#include "ReadFile.h"
#include "RecordContent.h"

namespace operation {

namespace {

QString text(int language, int id) { return CLanguage::getTextForLanguage(language, id); }

using Protocol = std::vector<std::pair<double, QString>>;

// Error and segment marks of protocol entries from begin on. Case matters: "error ..." written by
// hand is listed in the event report but gives no mark.
void addMarks(MarkList& errors, MarkList& segments, Protocol::const_iterator begin, Protocol::const_iterator end)
{
    for (auto it = begin; it != end; ++it) {
        if (it->second.startsWith(QLatin1String("Error"))) {
            errors.times.push_back(it->first);
            errors.texts << it->second;
        } else if (it->second.startsWith(QLatin1String("Segment"))) {
            segments.times.push_back(it->first);
            segments.texts << it->second;
        }
    }
}

QStringList linesOf(const QString& block)
{
    QString t = block;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

std::optional<OpenMessage> openResultMessage(int result, int language)
{
    if (result == ProcessInterface::Ok)
        return std::nullopt;
    // The class library's error caption reads the same in both languages.
    OpenMessage m{QStringLiteral("Fehler"), QString()};
    const QString crlf = QStringLiteral("\r\n");
    switch (result) {
    case ProcessInterface::AppendStartBeforeEnd:
        m.text = text(language, 536) + crlf + text(language, 537);
        break;
    case ProcessInterface::AppendSerialNoDiffers:
        m.text = text(language, 536) + crlf + text(language, 538);
        break;
    case ProcessInterface::AppendSeriesDiffer:
        m.text = text(language, 536) + crlf + text(language, 539);
        break;
    default:
        if (result >= ProcessInterface::TypeTagMissing)
            m.text = text(language, 515) + crlf + text(language, 516);
        else if (result > 0)
            // A value, count or header field of the file could not be read.
            m.text = text(language, 515);
        else
            m.text = text(language, 517);
        break;
    }
    return m;
}

DeviceSplit splitHeaderDevice(const QString& device)
{
    const QStringList pieces = device.split(QLatin1Char('/'));
    if (pieces.size() != 2)
        return {false, device, QString()};
    return {true, trimControls(pieces[0]), trimControls(pieces[1])};
}

FileViewContent readFileViewContent(ProcessInterface& process, const QString& fileName, int language)
{
    FileViewContent c;
    c.format = process.readCSVFormat();
    c.device = process.readHeaderDevice();
    c.serialNumber = process.readHeaderSerialNo();
    c.memo = process.readDataMemo();

    c.infoLines << text(language, 177) << c.device << text(language, 118) << fileName << text(language, 199)
                << QString::number(c.serialNumber);

    c.eventReport << process.readHeaderDateTime() + QLatin1Char(' ') + text(language, 119);
    c.protocol = process.readDataProtocol();
    if (c.format == ProcessInterface::Current)
        for (const auto& [time, entry] : c.protocol)
            c.eventReport << entryLine(time, entry);
    if (c.format == ProcessInterface::LegacyRecord)
        c.eventReport = linesOf(process.readDataOldProtocol());
    return c;
}

void FileViewState::beginOpen() { loaded = false; }

void FileViewState::recordResult(int result, bool append)
{
    if (result == ProcessInterface::Ok) {
        if (!append)
            saveBlocked = false;
        return;
    }
    // A refused append may already have added rows: the chart is no longer one file's data.
    if (append)
        saveBlocked = true;
}

FileViewShown FileViewState::accept(const FileViewContent& content, bool append, const QString& currentMemo)
{
    FileViewShown shown;
    const DeviceSplit split = splitHeaderDevice(content.device);
    shown.deviceText = split.deviceText;
    if (split.split)
        shown.connectionText = split.connectionText;
    shown.serialNumber = content.serialNumber;

    if (append) {
        // The merged view keeps the memo as the user sees it and the marks so far; the appended
        // file adds its own.
        QString added = content.memo;
        if (added.startsWith(libraryMemo))
            added = added.mid(libraryMemo.size());
        auto newEntries = content.protocol.cbegin();
        if (content.protocol.size() >= libraryProtocol.size() &&
            std::equal(libraryProtocol.cbegin(), libraryProtocol.cend(), content.protocol.cbegin()))
            newEntries += qsizetype(libraryProtocol.size());
        shown.memo = currentMemo;
        if (!added.isEmpty()) {
            if (!shown.memo.isEmpty() && !shown.memo.endsWith(QLatin1Char('\n')))
                shown.memo += QStringLiteral("\r\n");
            shown.memo += added;
        }
        shown.memoFilled = !added.isEmpty();
        addMarks(errorMarks, segmentMarks, newEntries, content.protocol.cend());
    } else {
        shown.memo = content.memo;
        shown.memoFilled = !content.memo.isEmpty();
        errorMarks = {};
        segmentMarks = {};
        addMarks(errorMarks, segmentMarks, content.protocol.cbegin(), content.protocol.cend());
    }
    libraryMemo = content.memo;
    libraryProtocol = content.protocol;
    shown.errorMarks = errorMarks;
    shown.segmentMarks = segmentMarks;

    format = content.format;
    device = content.device;
    deviceSplit = split.split;
    loaded = true;
    return shown;
}

QString FileViewState::headerDeviceForSave(const QString& deviceText, const QString& connectionText) const
{
    if (loaded && !deviceSplit)
        return device;
    return recordHeaderDevice(deviceText, connectionText);
}

std::optional<std::shared_ptr<QBuffer>> loadDataFileStream(const QString& fileName, QString* errorText)
{
    const std::shared_ptr<QFile> file = openDataFileForReading(fileName, errorText);
    if (!file)
        return std::nullopt;
    return readDataFileStream(*file, errorText);
}

std::shared_ptr<QFile> openDataFileForReading(const QString& fileName, QString* errorText)
{
    auto file = std::make_shared<QFile>(fileName);
    if (!platform::openRegularFile(*file, errorText))
        return nullptr;
    if (file->size() > maxDataFileBytes) {
        if (errorText)
            *errorText = QStringLiteral("File too large: ") + fileName;
        return nullptr;
    }
    return file;
}

std::optional<std::shared_ptr<QBuffer>> readDataFileStream(QFile& file, QString* errorText)
{
    // The file's own size, not the limit: read(limit) would set aside the whole limit first. A day's
    // file is megabytes of fresh pages: in huge pages where the system has them. Pages never read
    // into cost nothing.
    const qint64 expected = std::clamp<qint64>(file.size() - file.pos(), 0, maxDataFileBytes);
    QByteArray bytes(expected, Qt::Uninitialized);
    platform::preferHugePages(bytes.data(), std::size_t(bytes.size()));
    qint64 got = 0;
    qint64 lineStart = 0;  // where the line read last began
    bool zeroSeen = false;
    bool lineTooLong = false;
    bool failed = false;
    // A file that grew meanwhile is read to its end, as a read of the whole file would.
    while (!zeroSeen && !lineTooLong && got <= maxDataFileBytes) {
        if (got == bytes.size()) {
            if (file.atEnd())
                break;
            bytes.resize(got + dataFileChunkBytes);
        }
        const qint64 n = file.read(bytes.data() + got, std::min<qint64>(dataFileChunkBytes, bytes.size() - got));
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        zeroSeen = std::memchr(bytes.constData() + got, 0, std::size_t(n)) != nullptr;
        const char* const read = bytes.constData();
        for (qint64 i = got + n; i > got; --i)
            if (read[i - 1] == '\n' || read[i - 1] == '\r') {
                lineStart = i;
                break;
            }
        got += n;
        // No record line is that long either: the reader refuses the file at this line.
        lineTooLong = got - lineStart > ProcessInterface::maxRecordLineBytes;
    }
    bytes.truncate(got);
    if ((zeroSeen || lineTooLong) && bytes.capacity() > 2 * got)
        bytes.squeeze();
    if (failed || file.error() != QFileDevice::NoError || bytes.size() > maxDataFileBytes) {
        if (errorText)
            *errorText = file.error() != QFileDevice::NoError ? file.errorString()
                                                               : QStringLiteral("File too large: ") + file.fileName();
        return std::nullopt;
    }
    auto stream = std::make_shared<QBuffer>();
    stream->setData(bytes);
    stream->open(QIODevice::ReadWrite);
    return stream;
}

} // namespace operation
