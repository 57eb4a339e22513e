#pragma once
// The floor a record-file reader is measured against: the [DATA] rows split at ';' and read with
// std::from_chars, nothing checked. The time column goes to times, value column s to columns[s].

#include <QByteArray>

#include <charconv>
#include <cstring>
#include <vector>

inline void readRowsAtFloor(const QByteArray& file, std::vector<double>& times, std::vector<std::vector<double>>& columns)
{
    const int seriesCount = int(columns.size());
    const char* d = file.constData();
    const char* end = d + file.size();
    const char* dataAt = std::strstr(d, "[DATA]");
    const char* line = dataAt ? static_cast<const char*>(std::memchr(dataAt, '\n', size_t(end - dataAt))) + 1 : end;
    while (line < end) {
        const char* eol = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        if (!eol)
            eol = end;
        const char* cell = line + 1;  // the empty tag column
        int column = -1;
        while (cell < eol) {
            const char* semi = static_cast<const char*>(std::memchr(cell, ';', size_t(eol - cell)));
            const char* cellEnd = semi ? semi : eol - 1;
            double v = 0;
            std::from_chars(cell, cellEnd, v);
            if (column < 0)
                times.push_back(v);
            else if (column < seriesCount)
                columns[size_t(column)].push_back(v);
            ++column;
            cell = semi ? semi + 1 : eol;
        }
        line = eol + 1;
    }
}
