#pragma once
// The floor a record-file reader is measured against: the [DATA] rows split at ';' and read with
// std::from_chars, nothing checked. The time column goes to times, value column s to columns[s].

#include "Classdataprocess.h"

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

// The columns a chart would keep, filled by the reader's row callback or by the floor. The storage is
// touched once beforehand, so that neither side pays page faults.
struct ReadColumns {
    std::vector<std::vector<double>> columns;
    std::vector<double> times;

    ReadColumns(int seriesCount, int rows)
        : columns(size_t(seriesCount))
    {
        for (auto& c : columns) {
            c.resize(size_t(rows));
            c.clear();
        }
        times.resize(size_t(rows));
        times.clear();
    }
    void clear()
    {
        for (auto& c : columns)
            c.clear();
        times.clear();
    }
    // The reader hands its rows to these columns.
    void attach(DataProcess& reader)
    {
        reader.registerScopeCallbacks(nullptr,
                                      [this](datarecord* row) {
                                          for (size_t s = 0; s < row->values.size() && s < columns.size(); ++s)
                                              columns[s].push_back(row->values[s]);
                                          times.push_back(row->time);
                                      },
                                      nullptr, nullptr, nullptr, nullptr);
    }
    void readAtFloor(const QByteArray& file) { readRowsAtFloor(file, times, columns); }
};
