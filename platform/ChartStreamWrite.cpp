// The chart stream written: sized in a first pass, then filled into one buffer.
#include "ChartStream.h"

#include <QtEndian>

#include "DateTime.h"
#include "LargeBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace platform {

namespace {
// ---- writing --------------------------------------------------------------------------------------

// Writes at a pointer, or only counts when there is none: the first pass sizes the stream, the
// second fills a buffer allocated once at that size.
class Writer {
public:
    // With a null pointer the writer only adds up sizes; otherwise the buffer must hold all that
    // will be written, as no write checks for room.
    explicit Writer(char* at) : m_at(at) {}

    qsizetype written() const { return m_n; }

    // Writes one number in stream order. A flag goes out as exactly 0 or 1, the two values the
    // reader accepts, and a double goes out as its 64 bits.
    template <typename T>
    void scalar(T v)
    {
        static_assert(std::is_arithmetic_v<T>);
        if constexpr (std::is_same_v<T, bool>) {
            const char c = v ? 1 : 0;
            raw(&c, 1);
        } else if constexpr (std::is_floating_point_v<T>) {
            quint64 bits;
            std::memcpy(&bits, &v, sizeof bits);
            scalar(bits);
        } else {
            const T le = qToLittleEndian(v);
            raw(&le, sizeof le);
        }
    }

    void count(qsizetype n) { scalar(quint32(n)); }

    void text(const QString& s)
    {
        count(s.size());
        block(reinterpret_cast<const char16_t*>(s.utf16()), s.size());
    }

    void texts(const QStringList& list)
    {
        count(list.size());
        for (const QString& s : list)
            text(s);
    }

    // Arrays of fixed-size numbers go out in one piece.
    template <typename T>
    void array(const T* data, qsizetype n)
    {
        count(n);
        block(data, n);
    }

    // An empty vector writes just its count of 0.
    template <typename T>
    void array(const std::vector<T>& v)
    {
        array(v.data(), qsizetype(v.size()));
    }

    // Room for n bytes that the caller fills; null while counting.
    char* skip(qsizetype n)
    {
        // The position is taken before m_n moves on, and m_n moves in both passes, so the sizing
        // pass counts this room too.
        char* at = m_at ? m_at + m_n : nullptr;
        m_n += n;
        return at;
    }

private:
    void raw(const void* p, qsizetype n)
    {
        if (m_at)
            std::memcpy(m_at + m_n, p, size_t(n));
        m_n += n;
    }

    template <typename T>
    void block(const T* data, qsizetype n)
    {
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (n == 0)
            return;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        raw(data, n * qsizetype(sizeof(T)));
#else
        for (qsizetype i = 0; i < n; ++i)
            scalar(data[i]);
#endif
    }

    char* m_at;
    qsizetype m_n = 0;
};

// The order must match readAxis. Only the title varies in length: an axis takes 64 bytes plus 2
// per title unit, so a title of 5 units makes 74.
void writeAxis(Writer& w, const ChartStreamAxis& a)
{
    w.scalar(a.visible);
    w.text(a.title);
    w.scalar(a.minimum);
    w.scalar(a.maximum);
    w.scalar(a.automatic);
    w.scalar(a.automaticMinimum);
    w.scalar(a.automaticMaximum);
    w.scalar(a.increment);
    w.scalar(a.gridVisible);
    w.scalar(quint32(a.gridColor));
    w.scalar(a.gridStyle);
    w.scalar(a.startPosition);
    w.scalar(a.endPosition);
    w.scalar(a.positionPercent);
    w.scalar(a.horizontal);
    w.scalar(a.otherSide);
}

// Doubles filled in by a point source, put into the stream's byte order where it is not the machine's.
void toStreamOrder(char* at, qsizetype n)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    Q_UNUSED(at);
    Q_UNUSED(n);
#else
    // The doubles may be unaligned in the stream, so each is swapped through a local copy.
    for (qsizetype i = 0; i < n; ++i, at += 8) {
        quint64 v;
        std::memcpy(&v, at, 8);
        v = qToLittleEndian(v);
        std::memcpy(at, &v, 8);
    }
#endif
}

// Writes the fields in the order readSeries expects. With points given, the source supplies count
// and values under this index, and the x and y of s are not used.
void writeSeries(Writer& w, const ChartStreamSeries& s, size_t index, const ChartStreamPoints* points)
{
    w.scalar(quint8(s.kind));
    w.text(s.title);
    w.scalar(s.tag);
    w.scalar(quint32(s.color));
    w.scalar(s.penWidth);
    w.scalar(quint8(s.verticalAxis));
    w.scalar(s.customVerticalAxis);
    w.scalar(quint8(s.horizontalAxis));
    w.scalar(s.active);
    w.scalar(s.showInLegend);
    w.scalar(s.showInEditor);
    // y is written with the count of x: both always have the same length.
    qsizetype n = 0;
    if (points) {
        // Asked for in both passes, so the source must give the same count each time or the second
        // pass would not fit the size found by the first.
        n = qsizetype(points->pointCount(index));
        for (int part = 0; part < 2; ++part) {
            w.count(n);
            // Null while sizing, so the source copies its points only in the second pass, straight
            // into the stream.
            if (char* at = w.skip(n * 8)) {
                if (part == 0)
                    points->copyTimes(index, at);
                else
                    points->copyValues(index, at);
                toStreamOrder(at, n);
            }
        }
    } else {
        // Both arrays are cut to the shorter length because the reader refuses differing counts: 5
        // times and 4 values give 4 points.
        n = qMin(qsizetype(s.x.size()), qsizetype(s.y.size()));
        w.array(s.x.data(), n);
        w.array(s.y.data(), n);
    }
    // A list that does not match the n points is written as empty, since the reader would refuse
    // the whole stream over it. The colours below are treated alike.
    if (s.labels.size() == n)
        w.texts(s.labels);
    else
        w.count(0);
    if (qsizetype(s.pointColors.size()) == n)
        w.array(s.pointColors);
    else
        w.count(0);
}

// The layout of the stream, run once to size it and once to fill it. Its order must match decode,
// which has no field tags to go by.
void writeChart(Writer& w, const ChartStreamData& c, const ChartStreamPoints* points)
{
    // Eight zero bytes, the same size as the magic, so that the sizing pass counts them.
    w.scalar(quint64(0));  // the magic, put in place by the caller
    w.scalar(chartStreamVersion);
    w.scalar(quint16(0));

    w.texts(c.title);
    w.texts(c.subTitle);
    w.texts(c.foot);
    w.texts(c.subFoot);
    w.scalar(c.legendVisible);
    w.text(c.legendTitle);
    w.scalar(quint32(c.backgroundColor));
    w.scalar(quint32(c.panelColor));
    w.scalar(quint32(c.backWallColor));
    w.scalar(c.backWallTransparent);
    w.scalar(c.allowZoom);
    w.scalar(c.zoomHistory);
    w.scalar(c.panning);

    writeAxis(w, c.bottomAxis);
    writeAxis(w, c.topAxis);
    writeAxis(w, c.leftAxis);
    writeAxis(w, c.rightAxis);
    w.count(qsizetype(c.customAxes.size()));
    for (const ChartStreamAxis& a : c.customAxes)
        writeAxis(w, a);

    w.count(qsizetype(c.groups.size()));
    for (const ChartStreamGroup& g : c.groups) {
        w.text(g.name);
        w.array(g.members);
    }

    w.count(qsizetype(c.series.size()));
    for (size_t i = 0; i < c.series.size(); ++i)
        writeSeries(w, c.series[i], i, points);

    w.count(qsizetype(c.lines.size()));
    for (const ChartStreamLine& l : c.lines) {
        w.scalar(quint8(l.role));
        w.scalar(l.index);
        w.scalar(l.axis);
        w.scalar(l.value);
        w.scalar(quint32(l.color));
        w.scalar(l.penWidth);
        w.scalar(l.active);
    }

    w.count(qsizetype(c.marks.size()));
    for (const ChartStreamMark& m : c.marks) {
        w.scalar(m.type);
        w.scalar(m.position);
        w.text(m.text);
    }
}

// Both passes run the same writeChart, so the sizes agree as long as chart and points do not
// change in between. A chart with no texts, series or other list entries takes 325 bytes: 12 of
// header, 37 up to panning, 4 axes of 64 and 5 counts of 4.
QByteArray encode(const ChartStreamData& c, const ChartStreamPoints* points)
{
    Writer sizing(nullptr);
    writeChart(sizing, c, points);
    QByteArray out(sizing.written(), Qt::Uninitialized);
    preferHugePages(out.data(), size_t(out.size()));
    Writer w(out.data());
    writeChart(w, c, points);
    Q_ASSERT(w.written() == out.size());
    // This has to follow the second pass, which writes zeros over these bytes.
    std::memcpy(out.data(), chartStreamMagic, sizeof chartStreamMagic);
    return out;
}

} // namespace

QByteArray encodeChartStream(const ChartStreamData& chart)
{
    return encode(chart, nullptr);
}

QByteArray encodeChartStream(const ChartStreamData& chart, const ChartStreamPoints& points)
{
    return encode(chart, &points);
}

} // namespace platform
