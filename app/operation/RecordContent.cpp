#include "RecordContent.h"

namespace operation {

QString trimControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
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

} // namespace operation
