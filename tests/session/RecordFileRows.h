#pragma once

// The number of data rows in a record file: the lines after its [DATA] line; -1 when it cannot be read.

#include <QByteArray>
#include <QFile>
#include <QString>

inline int dataRows(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int rows = -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (rows >= 0 && !line.trimmed().isEmpty())
            ++rows;
        else if (line.startsWith("[DATA]"))
            rows = 0;
    }
    return rows;
}
