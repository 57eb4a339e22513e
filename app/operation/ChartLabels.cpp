/*
 * Turns the text of a labels file into two arrays of entries, then picks from them what a window
 * should show. The bytes pass through a chunk reader; a header chunk makes the parser pull a fixed
 * number of further chunks from the same reader, so the read position is what links the steps.
 * Choosing titles and row names is a separate step without side effects, which needs only the
 * parsed labels, the language and the window's mode.
 */
#include "ChartLabels.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "Cp1252.h"
#include "ReadFile.h"

namespace operation {

namespace {

const QByteArray axesHeader = QByteArrayLiteral("[AXES LABELS]");
const QByteArray seriesHeader = QByteArrayLiteral("[VALUE SERIES]");

// The file as a sequence of line chunks: CR LF counts as LF (the file was read in text mode), and a
// line longer than maxLabelsLineChunk bytes comes in chunks of at most that many bytes, the line
// feed included in the count.
class ChunkReader {
public:
    explicit ChunkReader(QByteArrayView bytes) : bytes_(bytes) {}

    // False only at the end of the bytes; an empty line still gives a chunk with its line feed. A
    // line of 600 bytes gives chunks of 498 and 103 bytes, the second including the line feed, so
    // inside a block it fills two entries and shifts the later ones by one.
    bool next(QByteArray& chunk)
    {
        chunk.clear();
        if (pos_ >= bytes_.size())
            return false;
        while (pos_ < bytes_.size() && chunk.size() < maxLabelsLineChunk) {
            char c = bytes_[pos_++];
            if (c == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n') {
                c = '\n';
                ++pos_;
            }
            chunk.append(c);
            if (c == '\n')
                break;
        }
        return true;
    }

private:
    QByteArrayView bytes_;
    qsizetype pos_ = 0;
};

bool isHeader(const QByteArray& chunk, const QByteArray& header)
{
    // A '#' anywhere in the chunk, even behind the header text, keeps it from counting as a
    // header.
    return !chunk.contains('#') && chunk.toUpper().contains(header);
}

QString entryText(QByteArray chunk)
{
    const qsizetype cr = chunk.indexOf('\r');
    if (cr >= 0)
        chunk.remove(cr, 1);
    const qsizetype lf = chunk.indexOf('\n');
    if (lf >= 0)
        chunk.remove(lf, 1);

    bool nonAscii = false;
    for (char c : chunk)
        nonAscii = nonAscii || (uchar(c) & 0x80);
    if (nonAscii) {
        // Each chunk is decoded on its own. The bytes C3 A4 are valid UTF-8 and give one letter,
        // while a lone E4 is an error and falls through to Windows-1252.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(chunk);
        if (!utf8.hasError())
            return text;
    }
    return platform::fromCp1252(chunk);
}

template <std::size_t N>
void readBlock(ChunkReader& reader, std::array<QString, N>& entries, int lines)
{
    QByteArray chunk;
    // Header text inside the block is stored as an entry like other text. If the bytes run out
    // early, the remaining entries keep what they held.
    for (int k = 0; k < lines; ++k)
        if (reader.next(chunk))
            entries[std::size_t(k)] = entryText(chunk);
}

} // namespace

ChartLabels parseChartLabels(QByteArrayView bytes)
{
    ChartLabels labels;
    ChunkReader reader(bytes.first(std::min<qsizetype>(bytes.size(), maxLabelsFileBytes)));
    QByteArray chunk;
    while (reader.next(chunk)) {
        if (isHeader(chunk, axesHeader)) {
            readBlock(reader, labels.axes, axisBlockLines);
            labels.axesRead = true;
        } else if (isHeader(chunk, seriesHeader)) {
            readBlock(reader, labels.series, seriesBlockLines);
            labels.seriesRead = true;
        }
    }
    return labels;
}

ChartLabels readChartLabels(const QString& path)
{
    QFile file(path);
    if (!platform::openRegularFile(file))
        return {};
    // A labels file is a few kilobytes; a larger one is cut, never read whole into memory.
    const QByteArray bytes = file.read(maxLabelsFileBytes);
    return parseChartLabels(bytes);
}

QString chartLabelsPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("Labels.txt"));
}

AppliedChartLabels chartLabelsToApply(const ChartLabels& labels, int language, int chartLabelMode)
{
    AppliedChartLabels applied;
    if (chartLabelMode != chartLabelModeFileView && chartLabelMode != chartLabelModeRecording)
        return applied;
    const bool german = language == 0;
    applied.setAxisTitles = true;
    if (!labels.complete()) {
        applied.defaultAxisTitles = true;
        return applied;
    }
    applied.y1 = labels.axes[german ? 1 : 4];
    applied.y2 = labels.axes[german ? 2 : 5];
    if (chartLabelMode == chartLabelModeRecording) {
        applied.renameRows = true;
        // German names are entries 1 to 20, English names entries 22 to 41.
        const std::size_t first = german ? 1 : 22;
        for (std::size_t row = 0; row < applied.rowNames.size(); ++row)
            applied.rowNames[row] = labels.series[first + row];
    }
    return applied;
}

} // namespace operation
