#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <QtGlobal>

#include <cstddef>
#include <cstring>
#include <vector>

#include "ColorValue.h"

// A chart as the chart stream carries it: the chart view library writes it (saved charts, temporary
// slides), the record-file library reads it. Plain data; the codec knows nothing about widgets.
//
// Stream: magic "CXCHART\0", u16 version, u16 reserved 0, then the fields below in declaration
// order, little-endian. Texts are u32 UTF-16 unit count + units (bit-exact, CR LF kept); arrays are
// u32 count + elements written in one block; doubles are raw IEEE bits (NaN payloads kept).
namespace platform {

inline constexpr char chartStreamMagic[8] = {'C', 'X', 'C', 'H', 'A', 'R', 'T', '\0'};
inline constexpr quint16 chartStreamVersion = 1;

struct ChartStreamAxis {
    bool visible = true;
    QString title;
    double minimum = 0.0;
    double maximum = 0.0;
    bool automatic = true;         // both ends follow the data
    bool automaticMinimum = true;
    bool automaticMaximum = true;
    double increment = 0.0;        // smallest step between labels; 0 = chosen by the chart
    bool gridVisible = true;
    TColor gridColor = 0x808080;
    quint8 gridStyle = 0;          // 0 solid, 1 dash, 2 dot, 3 dash-dot
    double startPosition = 0.0;    // percent of the chart's extent
    double endPosition = 100.0;    // percent
    double positionPercent = 0.0;  // offset from the chart edge, percent
    bool horizontal = false;       // custom axes only: a horizontal axis
    bool otherSide = false;        // custom axes only: drawn on the right (top) side

    bool operator==(const ChartStreamAxis&) const = default;
};

// Vertical axis of a series.
enum class ChartStreamVAxis : quint8 { Left = 0, Right = 1, Both = 2, Custom = 3 };
// Horizontal axis of a series.
enum class ChartStreamHAxis : quint8 { Bottom = 0, Top = 1, Both = 2 };

enum class ChartStreamSeriesKind : quint8 { FastLine = 0 };

struct ChartStreamSeries {
    ChartStreamSeriesKind kind = ChartStreamSeriesKind::FastLine;
    QString title;                 // may hold CR LF
    qint32 tag = -1;               // series id; -1 none
    TColor color = 0;
    qint32 penWidth = 1;
    ChartStreamVAxis verticalAxis = ChartStreamVAxis::Left;
    qint32 customVerticalAxis = -1;  // index into customAxes when verticalAxis is Custom, else -1
    ChartStreamHAxis horizontalAxis = ChartStreamHAxis::Bottom;
    bool active = true;
    bool showInLegend = true;
    bool showInEditor = true;
    std::vector<double> x;         // time stamps, days since 30.12.1899
    std::vector<double> y;         // same length as x
    QStringList labels;            // empty, or one label per point
    std::vector<TColor> pointColors;  // empty, or one colour per point

    qsizetype pointCount() const { return qsizetype(x.size()); }
    bool operator==(const ChartStreamSeries&) const = default;  // note: NaN != NaN here
};

// A series group: indexes into ChartStreamData::series (chart order).
struct ChartStreamGroup {
    QString name;
    std::vector<qint32> members;

    bool operator==(const ChartStreamGroup&) const = default;
};

// A colour line tool kept with the chart (current-values line, barrier lines).
enum class ChartStreamLineRole : quint8 { CurrentValues = 0, Barrier = 1 };

struct ChartStreamLine {
    ChartStreamLineRole role = ChartStreamLineRole::CurrentValues;
    qint32 index = 0;              // barrier line number 0..11; 0 for the current-values line
    quint8 axis = 0;               // 0 bottom, 1 top, 2 left, 3 right
    double value = 0.0;
    TColor color = 0x808080;
    qint32 penWidth = 3;
    bool active = false;

    bool operator==(const ChartStreamLine&) const = default;
};

// A mark: type 0..3 a vertical mark of that list (time in position), 255 a horizontal mark (value).
struct ChartStreamMark {
    quint8 type = 2;
    double position = 0.0;
    QString text;

    bool operator==(const ChartStreamMark&) const = default;
};

inline constexpr quint8 chartStreamHorizontalMark = 255;

struct ChartStreamData {
    // Texts: one entry per line.
    QStringList title;
    QStringList subTitle;
    QStringList foot;
    QStringList subFoot;

    bool legendVisible = true;
    QString legendTitle;

    TColor backgroundColor = 0xFFFFFF;
    TColor panelColor = 0xFFFFFF;
    TColor backWallColor = 0xC0C0C0;
    bool backWallTransparent = false;

    bool allowZoom = true;
    bool zoomHistory = true;
    quint8 panning = 3;            // 0 none, 1 horizontal, 2 vertical, 3 both

    ChartStreamAxis bottomAxis;
    ChartStreamAxis topAxis;
    ChartStreamAxis leftAxis;
    ChartStreamAxis rightAxis;
    std::vector<ChartStreamAxis> customAxes;

    // Empty vector = the chart has no group; a group with no members is a different thing.
    std::vector<ChartStreamGroup> groups;

    std::vector<ChartStreamSeries> series;  // chart order

    std::vector<ChartStreamLine> lines;
    std::vector<ChartStreamMark> marks;

    bool operator==(const ChartStreamData&) const = default;  // note: NaN != NaN here
};

// Writes the chart; never fails. The stream is sized first and allocated once.
QByteArray encodeChartStream(const ChartStreamData& chart);

// The points of a chart kept elsewhere (a chart's own storage), written straight into the stream
// rather than copied into ChartStreamSeries first.
class ChartStreamPoints {
public:
    virtual std::size_t pointCount(std::size_t series) const = 0;
    // Writes the series' times / values as raw doubles in machine order to at (pointCount x 8 bytes,
    // not aligned).
    virtual void copyTimes(std::size_t series, char* at) const = 0;
    virtual void copyValues(std::size_t series, char* at) const = 0;

protected:
    ~ChartStreamPoints() = default;
};

// The same stream as encodeChartStream(chart) with each series' points taken from points instead of
// its x and y (which are not read); one series of points per series of chart.
QByteArray encodeChartStream(const ChartStreamData& chart, const ChartStreamPoints& points);

// A chart taken at one moment, for an encoder on another thread: its layout (chart, no points in its
// series) and its points, which stay as they were taken whatever the chart does afterwards.
class ChartSnapshot : public ChartStreamPoints {
public:
    virtual ~ChartSnapshot() = default;
    // Time and value of point i of series s (i < pointCount(s)).
    virtual double time(std::size_t series, std::size_t i) const = 0;
    virtual double value(std::size_t series, std::size_t i) const = 0;

    ChartStreamData chart;
};

// Where the points of one series lie in a stream's bytes: raw little-endian doubles, not aligned.
struct ChartStreamPointSpan {
    const char* x = nullptr;
    const char* y = nullptr;
    std::size_t count = 0;

    double time(std::size_t i) const { return at(x, i); }
    double value(std::size_t i) const { return at(y, i); }

private:
    static double at(const char* p, std::size_t i);
};

// Reads a whole stream (nothing may follow it). Every count is checked against the bytes left before
// anything is allocated. On failure returns false, leaves out untouched and, when error is given,
// says what was wrong.
bool decodeChartStream(QByteArrayView bytes, ChartStreamData& out, QString* error = nullptr);

// The same without copying the points, for a reader that only goes through them once: the series
// come with x and y empty, and spans (one per series) says where their points lie in bytes, which
// must stay as they are while the spans are used. The same checks; on failure spans is untouched.
bool decodeChartStreamInPlace(QByteArrayView bytes, ChartStreamData& out, std::vector<ChartStreamPointSpan>& spans,
                              QString* error = nullptr);

inline double ChartStreamPointSpan::at(const char* p, std::size_t i)
{
    quint64 bits;
    std::memcpy(&bits, p + i * sizeof bits, sizeof bits);
#if Q_BYTE_ORDER != Q_LITTLE_ENDIAN
    bits = qFromLittleEndian(bits);
#endif
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace platform
