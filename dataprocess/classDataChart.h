#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ChartStream.h"

// The hidden chart of a record-file object: holds the chart a chart view saved and turns its series
// into the cells of a record data file. Nothing is shown, so a chart model is all it keeps.
// Cell writers append UTF-8 text to the given buffer.
class TDataChart {
public:
    TDataChart() = default;

    // Replaces the chart by the stream's chart. A stream that is no chart stream leaves an empty chart
    // and counts of 0, and returns false.
    bool loadChartStream(const std::shared_ptr<QBuffer>& stream);
    void loadChart(platform::ChartStreamData chart);

    void clearChart();
    void cleanDataChart();
    int cleanUserData();
    // Leaves out the series drawn on the bit-field axis whose tag has bit groups (keyed by tag): they
    // are derived from their column's value, which the [BITFIELD] line brings back.
    void dropBitTraces(const std::function<bool(int)>& hasGroups);
    static bool onBitfieldAxis(const platform::ChartStreamSeries& s);

    // Times of a read file: the chart's times are the file's own (its time column already counts
    // through any clock change), so each point is written at its own distance from the start, before
    // the start too, and every protocol entry at its own time. Otherwise the times are a recording's
    // wall clock: a step of one hour between two points is a clock change, and only entries at a
    // point's time are written.
    void setFileTimes(bool fileTimes) { fileTimes_ = fileTimes; }

    double getChartStart() const { return chartStart; }
    int getSeriesCount() const { return storedSeriesCount; }
    int getValueCount() const { return storedValueCount; }
    QString getChartTitle() const;
    double getChartEnd() const;

    // Rows that every stored series can fill: the value count, cut to the shortest series.
    int rowCount() const;
    // Whether the first rows' times (those of the first series) all lie in the calendar.
    bool rowTimesInCalendar(int rows) const;

    void protocolCells(const std::map<double, QString>& protocol, QByteArray& out) const;
    int signalCells(QByteArray& out) const;
    int unitCells(const std::map<int, QString>& units, QByteArray& out) const;
    int exponentCells(const std::map<int, int>& exponents, QByteArray& out);
    void colorCells(QByteArray& out) const;
    void descriptionCells(const std::map<int, QString>& descriptions, QByteArray& out) const;
    void axisCells(QByteArray& out) const;
    void activeCells(QByteArray& out) const;
    void activeDefaultCells(const std::map<int, bool>& activeDefault, QByteArray& out) const;
    void dataHeaderCells(QByteArray& out) const;
    // The first rows of the data block, each with its CR LF (the clock-change reference runs along).
    void dataRows(int rows, QByteArray& out);

    // The chart's layout; the points of a chart loaded from a stream stay in the stream's bytes, so
    // its series have no x and y here: pointTime() and pointValue() reach them.
    const platform::ChartStreamData& chart() const { return chartData; }
    double pointTime(std::size_t series, std::size_t i) const { return points[series].time(i); }
    double pointValue(std::size_t series, std::size_t i) const { return points[series].value(i); }

private:
    // Where the points of a series lie: in the stream's bytes, or in the series' own x and y.
    struct Points {
        platform::ChartStreamPointSpan span;
        std::size_t valueCount = 0;  // y may be shorter than x when the chart came as ChartStreamData
        double time(std::size_t i) const { return span.time(i); }
        double value(std::size_t i) const { return span.value(i); }
    };

    template <typename Keep>
    void keepSeriesIf(Keep keep);
    void countLoadedPoints();
    qint64 timeValue(int r, qint64& reference) const;
    qint64 tenthsAgainst(int r, qint64 now, qint64 before, qint64& reference) const;

    platform::ChartStreamData chartData;
    QByteArray streamBytes;  // the loaded stream, which holds the points
    std::vector<Points> points;  // one per series of chartData
    double chartStart = 0.0;
    int storedSeriesCount = 0;
    int storedValueCount = 0;
    std::vector<int> seriesExponents;
    bool fileTimes_ = false;
};

namespace dataprocess {

// A TDateTime to whole milliseconds (day number x 86 400 000 + milliseconds of the day), kept in a
// range where differences cannot overflow.
qint64 toMs(double dateTime);

// v x 10^k, with exact powers of ten where they exist.
double scaleByPowerOfTen(double v, int k);

// A decimal integer.
void appendInt(qint64 v, QByteArray& out);

// The value-cell text of a record data file for v (already scaled by the column's exponent).
inline constexpr int maxValueCell = 48;
int valueCellChars(double v, char* buf);  // buf holds maxValueCell bytes; returns the length
int generalValueCellChars(double v, char* buf);  // the same cell, always through the general float text
void appendValueCell(double v, QByteArray& out);

// A text as one UTF-8 cell: ';' would split it (becomes ','), CR or LF would break the line (become
// blanks; a CR LF pair is dropped when dropLineBreaks, as series titles have it).
QByteArray cellText(const QString& text, bool dropLineBreaks = false);

// One [MEMO] line: ';' and the line's text, CR LF. The reader joins a memo line's cells again, so ';'
// may stay; CR or LF would break the line (each becomes a blank) and a zero byte would end it.
void appendMemoLine(const QString& line, QByteArray& out);

// Colour cell: upper-case hex, at least six digits, 0x00BBGGRR.
void appendColorCell(quint32 color, QByteArray& out);

} // namespace dataprocess
