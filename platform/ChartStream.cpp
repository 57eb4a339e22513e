// The chart stream read: every count and size checked against the bytes left before it is used.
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
// ---- reading --------------------------------------------------------------------------------------

class Reader {
public:
    // The reader holds only a pointer and a length, so the bytes behind the view must stay in
    // place while it is used.
    explicit Reader(QByteArrayView in) : m_data(in.data()), m_left(in.size()) {}

    // Failure is recorded solely as a non-empty message, so a reason handed to fail must not be
    // empty.
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    qsizetype left() const { return m_left; }

    // Keeps the first reason, since later ones merely follow from it. With m_left at zero, a later
    // take of one or more bytes fails too, so callers can read on without a check after each field
    // and get zeros until decode asks failed().
    void fail(const QString& why)
    {
        if (m_error.isEmpty())
            m_error = why;
        m_left = 0;
    }

    // Reads one number and moves past it; once the stream has failed it yields zero or false. A
    // flag is read as a byte first because only 0 and 1 are accepted: a 2 fails the stream instead
    // of passing for true.
    template <typename T>
    T scalar()
    {
        static_assert(std::is_arithmetic_v<T>);
        if constexpr (std::is_same_v<T, bool>) {
            const quint8 b = scalar<quint8>();
            if (b > 1)
                fail(QStringLiteral("invalid flag"));
            return b == 1;
        } else if constexpr (std::is_floating_point_v<T>) {
            // The eight bytes are put into machine order as an integer, then copied bit for bit,
            // so no floating-point conversion can alter a NaN.
            const quint64 bits = scalar<quint64>();
            T v;
            std::memcpy(&v, &bits, sizeof v);
            return v;
        } else {
            if (!take(sizeof(T)))
                return T{};
            T v;
            // take has already moved m_data past the value, so its bytes lie just before the
            // pointer. They are copied out because fields follow one another without padding and
            // may be unaligned.
            std::memcpy(&v, m_data - sizeof(T), sizeof v);
            return qFromLittleEndian(v);
        }
    }

    // A count of elements that need at least minBytes each: refused when the rest cannot hold them.
    qsizetype count(qsizetype minBytes)
    {
        const quint32 n = scalar<quint32>();
        if (failed())
            return 0;
        // Dividing avoids a product that could overflow. With 10 bytes left and minBytes 4, 10 / 4
        // gives 2, so a count of 2 passes and 3 is refused before the caller reserves memory for
        // it.
        if (minBytes > 0 && qsizetype(n) > m_left / minBytes) {
            fail(QStringLiteral("count %1 exceeds the stream").arg(n));
            return 0;
        }
        return qsizetype(n);
    }

    QString text()
    {
        // Two bytes per UTF-16 unit. Once the count has passed, the units are known to fit, so
        // copyBlock fills the whole uninitialised string.
        const qsizetype n = count(2);
        if (failed() || n == 0)
            return QString();
        QString s(n, Qt::Uninitialized);
        copyBlock(reinterpret_cast<char16_t*>(s.data()), n);
        return s;
    }

    QStringList texts()
    {
        // The shortest text is its own four-byte count with no units after it.
        const qsizetype n = count(4);
        QStringList list;
        if (failed())
            return list;
        list.reserve(n);
        for (qsizetype i = 0; i < n && !failed(); ++i)
            list.append(text());
        return list;
    }

    // A counted list whose elements need at least minBytes each, read one by one until the stream fails.
    template <typename T, typename ReadOne>
    std::vector<T> list(qsizetype minBytes, ReadOne readOne)
    {
        // A failed count comes back as 0, so the reserve and the loop do nothing. If readOne fails
        // midway, its half-read element is still appended; the list is usable only when failed()
        // is false afterwards.
        const qsizetype n = count(minBytes);
        std::vector<T> items;
        items.reserve(size_t(n));
        for (qsizetype i = 0; i < n && !failed(); ++i)
            items.push_back(readOne());
        return items;
    }

    // Points left where they are: counted and passed over, the span says where they lie.
    void keepPointsInPlace() { m_inPlace = true; }
    bool keepsPointsInPlace() const { return m_inPlace; }
    const char* doublesInPlace(std::size_t& n)
    {
        n = size_t(count(sizeof(double)));
        // The start is noted before take moves m_data on. A count of 0 returns a non-null pointer
        // with n at 0, a failure returns null with n at 0, so a loop up to n reads nothing in
        // either case.
        const char* at = m_data;
        if (failed() || !take(qsizetype(n) * qsizetype(sizeof(double)))) {
            n = 0;
            return nullptr;
        }
        return at;
    }

    template <typename T>
    std::vector<T> array()
    {
        const qsizetype n = count(sizeof(T));
        std::vector<T> v;
        if (failed() || n == 0)
            return v;
        // Allocated, advised while untouched, then filled.
        v.reserve(size_t(n));
        preferHugePages(v.data(), size_t(n) * sizeof(T));
        // This stays within the reserved capacity, so the block that was advised is the one that
        // gets filled.
        v.resize(size_t(n));
        copyBlock(v.data(), n);
        return v;
    }

private:
    // The one place where m_data moves, so pointer and remaining length stay in step. A refusal
    // leaves m_data where it was.
    bool take(qsizetype n)
    {
        if (n > m_left) {
            fail(QStringLiteral("stream ends early"));
            return false;
        }
        m_data += n;
        m_left -= n;
        return true;
    }

    // Callers pass an n that count() has checked against the size of T, which keeps the byte
    // product within the bytes left.
    template <typename T>
    void copyBlock(T* dst, qsizetype n)
    {
        const qsizetype bytes = n * qsizetype(sizeof(T));
        const char* src = m_data;
        if (!take(bytes))
            return;
        std::memcpy(dst, src, size_t(bytes));
#if Q_BYTE_ORDER != Q_LITTLE_ENDIAN
        for (qsizetype i = 0; i < n; ++i)
            dst[i] = qFromLittleEndian(dst[i]);
#endif
    }

    const char* m_data;
    qsizetype m_left;
    QString m_error;
    bool m_inPlace = false;
};

// Smallest encodings, for the count checks.
constexpr qsizetype minAxisBytes = 1 + 4 + 8 + 8 + 3 + 8 + 1 + 4 + 1 + 8 + 8 + 8 + 2;
// An untitled series without points: 26 bytes up to the three flags, the title's count included,
// then four counts for x, y, labels and colours, 42 in all. A sum larger than the real minimum
// would refuse valid streams.
constexpr qsizetype minSeriesBytes = 1 + 4 + 4 + 4 + 4 + 1 + 4 + 1 + 3 + 4 * 4;
constexpr qsizetype minGroupBytes = 4 + 4;
constexpr qsizetype minLineBytes = 1 + 4 + 1 + 8 + 4 + 4 + 1;
constexpr qsizetype minMarkBytes = 1 + 8 + 4;

// The fields carry no tags, so this order must match writeAxis; a change to one needs the same
// change in the other and in minAxisBytes.
ChartStreamAxis readAxis(Reader& r)
{
    ChartStreamAxis a;
    a.visible = r.scalar<bool>();
    a.title = r.text();
    a.minimum = r.scalar<double>();
    a.maximum = r.scalar<double>();
    a.automatic = r.scalar<bool>();
    a.automaticMinimum = r.scalar<bool>();
    a.automaticMaximum = r.scalar<bool>();
    a.increment = r.scalar<double>();
    a.gridVisible = r.scalar<bool>();
    a.gridColor = r.scalar<quint32>();
    a.gridStyle = r.scalar<quint8>();
    a.startPosition = r.scalar<double>();
    a.endPosition = r.scalar<double>();
    a.positionPercent = r.scalar<double>();
    a.horizontal = r.scalar<bool>();
    a.otherSide = r.scalar<bool>();
    return a;
}

// Reads one series, with its points either copied into it or only located through span. A bad
// field does not end the function: the remaining reads give zeros and empty lists, and decode
// drops the result.
ChartStreamSeries readSeries(Reader& r, ChartStreamPointSpan& span)
{
    ChartStreamSeries s;
    const quint8 kind = r.scalar<quint8>();
    if (kind != quint8(ChartStreamSeriesKind::FastLine))
        r.fail(QStringLiteral("unknown series kind %1").arg(kind));
    s.title = r.text();
    s.tag = r.scalar<qint32>();
    s.color = r.scalar<quint32>();
    s.penWidth = r.scalar<qint32>();
    const quint8 vAxis = r.scalar<quint8>();
    if (vAxis > quint8(ChartStreamVAxis::Custom))
        r.fail(QStringLiteral("invalid vertical axis %1").arg(vAxis));
    // An out-of-range value may be cast here, but the failure is already recorded and decode
    // refuses the stream before it looks at this field.
    s.verticalAxis = ChartStreamVAxis(vAxis);
    s.customVerticalAxis = r.scalar<qint32>();
    const quint8 hAxis = r.scalar<quint8>();
    if (hAxis > quint8(ChartStreamHAxis::Both))
        r.fail(QStringLiteral("invalid horizontal axis %1").arg(hAxis));
    s.horizontalAxis = ChartStreamHAxis(hAxis);
    s.active = r.scalar<bool>();
    s.showInLegend = r.scalar<bool>();
    s.showInEditor = r.scalar<bool>();
    std::size_t points = 0;
    if (r.keepsPointsInPlace()) {
        std::size_t yCount = 0;
        span.x = r.doublesInPlace(points);
        span.y = r.doublesInPlace(yCount);
        span.count = points;
        if (!r.failed() && yCount != points)
            r.fail(QStringLiteral("x and y counts differ"));
    } else {
        s.x = r.array<double>();
        s.y = r.array<double>();
        if (!r.failed() && s.y.size() != s.x.size())
            r.fail(QStringLiteral("x and y counts differ"));
        points = s.x.size();
    }
    // Labels and colours are optional but not partial: for 3 points, 0 or 3 labels pass and 2 are
    // refused.
    s.labels = r.texts();
    if (!r.failed() && !s.labels.isEmpty() && size_t(s.labels.size()) != points)
        r.fail(QStringLiteral("label count differs from the point count"));
    s.pointColors = r.array<TColor>();
    if (!r.failed() && !s.pointColors.empty() && s.pointColors.size() != points)
        r.fail(QStringLiteral("colour count differs from the point count"));
    return s;
}

} // namespace

namespace {

// Both public readers end here; a null spans means the points are copied. Fields are read first,
// then references and times are checked on the finished chart, and only then are the results
// handed over.
bool decode(QByteArrayView bytes, ChartStreamData& out, std::vector<ChartStreamPointSpan>* spans, QString* error)
{
    auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // The length test comes first so that memcmp has 8 bytes to look at. The 4 more cover version
    // and reserved, so those two reads cannot run short.
    if (bytes.size() < qsizetype(sizeof chartStreamMagic) + 4
        || std::memcmp(bytes.data(), chartStreamMagic, sizeof chartStreamMagic) != 0)
        return refuse(QStringLiteral("not a chart stream"));

    Reader r(bytes.sliced(sizeof chartStreamMagic));
    if (spans)
        r.keepPointsInPlace();
    std::vector<ChartStreamPointSpan> found;
    const quint16 version = r.scalar<quint16>();
    const quint16 reserved = r.scalar<quint16>();
    if (version != chartStreamVersion)
        return refuse(QStringLiteral("unsupported chart stream version %1").arg(version));
    if (reserved != 0)
        return refuse(QStringLiteral("unsupported chart stream flags"));

    ChartStreamData c;
    c.title = r.texts();
    c.subTitle = r.texts();
    c.foot = r.texts();
    c.subFoot = r.texts();
    c.legendVisible = r.scalar<bool>();
    c.legendTitle = r.text();
    c.backgroundColor = r.scalar<quint32>();
    c.panelColor = r.scalar<quint32>();
    c.backWallColor = r.scalar<quint32>();
    c.backWallTransparent = r.scalar<bool>();
    c.allowZoom = r.scalar<bool>();
    c.zoomHistory = r.scalar<bool>();
    c.panning = r.scalar<quint8>();
    if (c.panning > 3)
        r.fail(QStringLiteral("invalid panning mode"));

    c.bottomAxis = readAxis(r);
    c.topAxis = readAxis(r);
    c.leftAxis = readAxis(r);
    c.rightAxis = readAxis(r);
    c.customAxes = r.list<ChartStreamAxis>(minAxisBytes, [&r] { return readAxis(r); });
    c.groups = r.list<ChartStreamGroup>(minGroupBytes, [&r] {
        ChartStreamGroup g;
        g.name = r.text();
        g.members = r.array<qint32>();
        return g;
    });
    // One span is added per series, so found[i] belongs to series i. The reference to back() holds
    // during readSeries because found grows only before the next one.
    c.series = r.list<ChartStreamSeries>(minSeriesBytes, [&r, &found] {
        found.emplace_back();
        return readSeries(r, found.back());
    });
    c.lines = r.list<ChartStreamLine>(minLineBytes, [&r] {
        ChartStreamLine l;
        const quint8 role = r.scalar<quint8>();
        if (role > quint8(ChartStreamLineRole::Barrier))
            r.fail(QStringLiteral("invalid line role %1").arg(role));
        l.role = ChartStreamLineRole(role);
        l.index = r.scalar<qint32>();
        l.axis = r.scalar<quint8>();
        if (l.axis > 3)
            r.fail(QStringLiteral("invalid line axis %1").arg(l.axis));
        l.value = r.scalar<double>();
        l.color = r.scalar<quint32>();
        l.penWidth = r.scalar<qint32>();
        l.active = r.scalar<bool>();
        return l;
    });
    c.marks = r.list<ChartStreamMark>(minMarkBytes, [&r] {
        ChartStreamMark m;
        m.type = r.scalar<quint8>();
        if (m.type > 3 && m.type != chartStreamHorizontalMark)
            r.fail(QStringLiteral("invalid mark type %1").arg(m.type));
        m.position = r.scalar<double>();
        m.text = r.text();
        return m;
    });

    // This must come before the test for bytes left over: a failure sets left() to 0 and would
    // look like a clean end.
    if (r.failed())
        return refuse(r.error());
    if (r.left() != 0)
        return refuse(QStringLiteral("%1 bytes after the end of the chart").arg(r.left()));

    // References between the parts must point at something that exists.
    for (const ChartStreamGroup& g : c.groups)
        for (qint32 m : g.members)
            if (m < 0 || size_t(m) >= c.series.size())
                return refuse(QStringLiteral("group member %1 is no series").arg(m));
    // The index matters only for a series on a custom axis; for the others it is ignored, so -1 is
    // fine there.
    for (const ChartStreamSeries& s : c.series)
        if (s.verticalAxis == ChartStreamVAxis::Custom
            && (s.customVerticalAxis < 0 || size_t(s.customVerticalAxis) >= c.customAxes.size()))
            return refuse(QStringLiteral("series on missing custom axis %1").arg(s.customVerticalAxis));

    // Times the calendar cannot show make no chart: a time axis over 1e15 days has no sensible ticks.
    const auto outsideCalendar = [](double t) { return !std::isnan(t) && !inCalendarRange(t); };
    for (const ChartStreamAxis* a : {&c.bottomAxis, &c.topAxis})
        if (outsideCalendar(a->minimum) || outsideCalendar(a->maximum))
            return refuse(QStringLiteral("time axis range outside the calendar"));
    for (size_t i = 0; i < c.series.size(); ++i) {
        const ChartStreamSeries& s = c.series[i];
        // When points stay in place, x is empty and this finds nothing, so the span is searched
        // below. When they were copied, the span is not consulted.
        bool outside = std::any_of(s.x.begin(), s.x.end(), outsideCalendar);
        if (spans)
            for (size_t p = 0; p < found[i].count && !outside; ++p)
                outside = outsideCalendar(found[i].time(p));
        if (outside)
            return refuse(QStringLiteral("point time outside the calendar in series \"%1\"").arg(s.title));
    }
    // Axes 0 and 1 are bottom and top, where the value is a time; on 2 and 3 it is an ordinary
    // value without a calendar limit.
    for (const ChartStreamLine& l : c.lines)
        if (l.axis <= 1 && outsideCalendar(l.value))
            return refuse(QStringLiteral("line time outside the calendar"));
    for (const ChartStreamMark& m : c.marks)
        if (m.type != chartStreamHorizontalMark && outsideCalendar(m.position))
            return refuse(QStringLiteral("mark time outside the calendar"));

    // Nothing after this point can refuse the stream, which is what keeps the caller's objects
    // unchanged on failure. Moving found leaves its pointers good, as they point into bytes.
    out = std::move(c);
    if (spans)
        *spans = std::move(found);
    if (error)
        error->clear();
    return true;
}

} // namespace

bool decodeChartStream(QByteArrayView bytes, ChartStreamData& out, QString* error)
{
    return decode(bytes, out, nullptr, error);
}

bool decodeChartStreamInPlace(QByteArrayView bytes, ChartStreamData& out, std::vector<ChartStreamPointSpan>& spans,
                              QString* error)
{
    return decode(bytes, out, &spans, error);
}

} // namespace platform
