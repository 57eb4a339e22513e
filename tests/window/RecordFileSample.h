/*
 * Turns a plain description into the bytes of a semicolon-separated record file, in memory and
 * without a device or window. A caller changes the fields it cares about and hands the description
 * to the one function, which adds nothing random, so equal descriptions give equal bytes. Header
 * lines and rows share one column order: tag, time, then one column per series.
 */
#pragma once

// Current-layout record files as the writer lays them out, for the file-view tests and benchmark:
// a header, optional memo and protocol blocks, then rows of series values.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cmath>
#include <utility>
#include <vector>

namespace recordsample {

struct RecordSample {
    QString date = QStringLiteral("05.03.2024");
    QString time = QStringLiteral("14:03:07.1");
    QString device = QStringLiteral("DEV");
    int serial = 815;
    QStringList memo;
    std::vector<std::pair<int, QString>> protocol;  // (tenths of a second after the start, text)
    int seriesCount = 2;     // tags 1 .. seriesCount
    // With the defaults the rows stand at 0, 100 and 200 tenths, which is 0, 10 and 20 seconds.
    int rows = 3;
    int stepTenths = 100;    // row spacing
    int firstRowTenths = 0;
};

inline QByteArray recordFile(const RecordSample& s)
{
    QByteArray out;
    auto line = [&out](const QString& l) { out += l.toUtf8() + "\r\n"; };
    line(QStringLiteral("[TYPE];CALDIMOREX_DATA"));
    line(QStringLiteral("[VERSION];\"1.0\""));
    line(QStringLiteral("[TITLE];RecordData"));
    line(QStringLiteral("[DATE];") + s.date);
    line(QStringLiteral("[TIME];") + s.time);
    line(QStringLiteral("[DEVICE];") + s.device);
    line(QStringLiteral("[SERIALNO];") + QString::number(s.serial));
    line(QString());
    line(QString());
    for (int i = 0; i < s.memo.size(); ++i)
        line((i == 0 ? QStringLiteral("[MEMO];") : QStringLiteral(";")) + s.memo[i]);
    // The two empty lines close a block, so they are left out together with an empty memo.
    if (!s.memo.isEmpty()) {
        line(QString());
        line(QString());
    }
    for (size_t i = 0; i < s.protocol.size(); ++i)
        line((i == 0 ? QStringLiteral("[PROTOCOL];") : QStringLiteral(";")) + QString::number(s.protocol[i].first) +
             QLatin1Char(';') + s.protocol[i].second);
    if (!s.protocol.empty()) {
        line(QString());
        line(QString());
    }
    // The time column is filled in here. Signal, colour, axis and active have no time entry:
    // "[SIGNAL];" plus ";1" leaves that field empty.
    QString signal = QStringLiteral("[SIGNAL];"), unit = QStringLiteral("[UNIT];s"),
            exponent = QStringLiteral("[EXPONENT];-1"), color = QStringLiteral("[COLOR];"),
            axis = QStringLiteral("[AXIS];"), active = QStringLiteral("[ACTIVE];"), data = QStringLiteral("[DATA];time");
    // The colours repeat after eight series: series 9 takes index (9 - 1) % 8 = 0 again.
    static const char* colours[] = {"0000FF", "008000", "FF0000", "800080", "008080", "808000", "000080", "FF8000"};
    for (int k = 1; k <= s.seriesCount; ++k) {
        signal += QLatin1Char(';') + QString::number(k);
        unit += k % 2 ? QStringLiteral(";\u00B0C") : QStringLiteral(";%");
        exponent += QStringLiteral(";-2");
        color += QLatin1Char(';') + QLatin1String(colours[(k - 1) % 8]);
        axis += k % 2 ? QStringLiteral(";1") : QStringLiteral(";2");
        active += QStringLiteral(";1");
        data += QStringLiteral(";Series ") + QString::number(k);
    }
    for (const QString& l : {signal, unit, exponent, color, axis, active, data})
        line(l);
    // Only an estimate to save reallocations; longer rows still fit, as the array grows.
    out.reserve(out.size() + qsizetype(s.rows) * (8 + 6 * s.seriesCount));
    for (int r = 0; r < s.rows; ++r) {
        QByteArray row = ";" + QByteArray::number(s.firstRowTenths + r * s.stepTenths);
        for (int k = 1; k <= s.seriesCount; ++k) {
            // Hundredths: a slow daily swing per series.
            const int v = int(std::lround((20.0 + k + 10.0 * std::sin(r * 0.0005 + k)) * 100.0));
            // Row 0 of series 1: 20 + 1 + 10 * sin(1) = 29.4147, written as 2941, which the
            // exponent -2 makes 29.41.
            row += ';' + QByteArray::number(v);
        }
        out += row + "\r\n";
    }
    return out;
}

} // namespace recordsample
