/*
 * Builds the texts that go into a record file and the name proposed for it, and checks record text
 * for lines over a byte limit. The functions keep no state and work only on their arguments.
 */
#include "RecordContent.h"

#include <cstring>

namespace operation {

QString trimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Text of blanks alone moves begin up to end, so the second loop does not run and the result
    // is empty.
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QStringList recordMemoEntries(bool withRunProtocol, const QString& protocolText, bool memoChanged,
                              const QString& memoText)
{
    QStringList entries;
    const bool memo = memoChanged && !memoText.isEmpty();
    if (withRunProtocol) {
        entries << trimControls(protocolText);
        if (memo)
            entries << QStringLiteral("\r\n\r\n");
    }
    if (memo)
        entries << trimControls(memoText);
    return entries;
}

QString recordHeaderDevice(const QString& deviceText, const QString& connectionText)
{
    return deviceText + QStringLiteral(" / ") + connectionText;
}

QString fileViewSaveProposal(int serialNumber, platform::TDateTime graphStart)
{
    // The time stamp is part of a file name: the format's separators are fixed, not the user's.
    return QString::number(serialNumber) + QLatin1Char('_') +
           platform::formatDateTime(QStringLiteral("yyyymmdd_hhnnss"), graphStart) + QStringLiteral(".csv");
}

std::optional<QString> overlongRecordLine(const QByteArray& text, qint64 limit)
{
    const char* const data = text.constData();
    const qsizetype size = text.size();
    QByteArray blockTag;
    qsizetype begin = 0;
    while (begin < size) {
        // A CR or an LF ends a line, as for the reader.
        const void* lf = std::memchr(data + begin, '\n', size_t(size - begin));
        const qsizetype lfAt = lf ? static_cast<const char*>(lf) - data : size;
        // Looked for only before the LF, so the nearer of the two ends the line. In a CR LF pair
        // the LF then makes an empty line, which leaves the tag as it is.
        const void* cr = std::memchr(data + begin, '\r', size_t(lfAt - begin));
        const qsizetype end = cr ? static_cast<const char*>(cr) - data : lfAt;
        // A line starting with ';' has an empty cell 0 and keeps the tag found before it.
        if (end > begin && data[begin] != ';') {
            const void* semicolon = std::memchr(data + begin, ';', size_t(end - begin));
            blockTag = QByteArray(data + begin, (semicolon ? static_cast<const char*>(semicolon) - data : end) - begin);
        }
        // With a limit of 10, a line of 10 bytes passes and one of 11 is reported.
        if (end - begin > limit)
            return QString::fromUtf8(blockTag.left(64));
        begin = end + 1;
    }
    return std::nullopt;
}

} // namespace operation
