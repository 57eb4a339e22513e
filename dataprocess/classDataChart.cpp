#include "classDataChart.h"

#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "DateTime.h"
#include "FloatText.h"
#include "LargeBuffer.h"

using platform::ChartStreamHAxis;
using platform::ChartStreamSeries;
using platform::ChartStreamVAxis;

namespace dataprocess {

namespace {

constexpr qint64 msPerDay = 86400000;
constexpr qint64 hourMs = 3600000;
// Beyond this a time is nonsense anyway; clamping keeps every difference inside 64 bits.
constexpr double msLimit = 9.0e15;

const double exactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

} // namespace

qint64 toMs(double dateTime)
{
    const double ms = dateTime * double(msPerDay);
    if (!(ms > -msLimit))  // NaN too
        return -qint64(msLimit);
    if (ms > msLimit)
        return qint64(msLimit);
    return qint64(std::llround(ms));
}

// v x 10^k with an exact power where there is one, so 20.55 x 10 and 2055 / 100 stay as near as possible.
double scaleByPowerOfTen(double v, int k)
{
    if (k == 0)
        return v;
    if (k > 0 && k <= 22)
        return v * exactPowers[k];
    if (k < 0 && k >= -22)
        return v / exactPowers[-k];
    return v * std::pow(10.0, double(k));
}

void appendInt(qint64 v, QByteArray& out)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, qsizetype(res.ptr - buf));
}

int valueCellChars(double v, char* buf)
{
    const double a = std::fabs(v);
    if (a <= 0.00001 || a <= 0.00001 * a) {
        buf[0] = '0';
        return 1;
    }
    // Most device values are whole numbers once scaled by their exponent, give or take the last bits of
    // the scaling: when v lies this close to an integer of at most 15 digits, its 15 significant digits
    // are that integer's (far from any tie), and they need no general float formatting.
    if (a < 1e15) {
        // Rounds to the nearest integer, ties to even, as nearbyint does, without a library call:
        // adding 1.5 x 2^52 leaves no bits below the units for any |v| < 2^51.
        constexpr double shift = 6755399441055744.0;
        const double r = (v + shift) - shift;
        // a x 2.5e-16 stays below a quarter of the 15th digit of a, yet above the rounding of a scaling.
        if (r != 0.0 && std::fabs(r) < 1e15 && std::fabs(v - r) <= a * 2.5e-16)
            return int(std::to_chars(buf, buf + maxValueCell, qint64(r)).ptr - buf);
    }
    // The rest of the usual values: the general text's digits worked out exactly, laid out as the
    // cell wants them without the detour through the general text.
    std::uint64_t digits = 0;
    int x = 0;
    if (!platform::significantDigits15(v, digits, x))
        return generalValueCellChars(v, buf);
    char d[16];
    const int len = platform::digitChars15(digits, d);
    char* w = buf;
    if (v < 0)
        *w++ = '-';
    int fraction = 0;  // digits after the general text's decimal comma
    if (x >= 0) {
        // "205" for 20,5; an integer keeps its zeros.
        const int kept = std::max(len, x + 1);
        std::memcpy(w, d, size_t(kept));
        w += kept;
        fraction = kept - (x + 1);
    } else if (x >= -4) {
        // "000012" for 0,00012: the leading zero and the zeros after the comma stay.
        for (int i = 0; i > x; --i)
            *w++ = '0';
        std::memcpy(w, d, size_t(len));
        w += len;
        fraction = len - x - 1;
    } else {
        // The exponent form keeps its comma: "1,2e-5".
        *w++ = d[0];
        if (len > 1) {
            *w++ = ',';
            std::memcpy(w, d + 1, size_t(len - 1));
            w += len - 1;
        }
        std::memcpy(w, "e-5", 3);
        return int(w + 3 - buf);
    }
    if (fraction > 0) {
        *w++ = 'e';
        *w++ = '-';
        w = std::to_chars(w, buf + maxValueCell, fraction).ptr;
    }
    return int(w - buf);
}

int generalValueCellChars(double v, char* buf)
{
    const double a = std::fabs(v);
    if (a <= 0.00001 || a <= 0.00001 * a) {
        buf[0] = '0';
        return 1;
    }
    const int n = platform::floatToChars(v, buf, ',');
    char* const end = buf + n;
    char* e = std::find(buf, end, 'E');
    if (e != end) {
        for (char* p = e; p < end; ++p)
            if (*p == 'E')
                *p = 'e';
        return n;
    }
    char* comma = std::find(buf, end, ',');
    if (comma == end)
        return n;
    const int p = int(comma - buf) + 1;  // 1-based
    std::copy(comma + 1, end, comma);
    char* w = buf + n - 1;
    *w++ = 'e';
    w = std::to_chars(w, buf + maxValueCell, p - n).ptr;
    return int(w - buf);
}

void appendValueCell(double v, QByteArray& out)
{
    char buf[maxValueCell];
    out.append(buf, valueCellChars(v, buf));
}

QByteArray cellText(const QString& text, bool dropLineBreaks)
{
    QString t = text;
    if (t.contains(QLatin1Char('\r')) || t.contains(QLatin1Char('\n'))) {
        t.replace(QLatin1String("\r\n"), dropLineBreaks ? QString() : QStringLiteral(" "));
        t.replace(QLatin1Char('\r'), QLatin1Char(' '));
        t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    t.replace(QLatin1Char(';'), QLatin1Char(','));
    // A zero byte would end the line for the reader.
    t.remove(QChar(0));
    return t.toUtf8();
}

void appendMemoLine(const QString& line, QByteArray& out)
{
    QString clean = line;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
    clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
    clean.remove(QChar(0));
    out.append(';');
    out.append(clean.toUtf8());
    out.append("\r\n");
}

void appendColorCell(quint32 color, QByteArray& out)
{
    // Colours with a flag byte (system or palette colours) have no RGB of their own here: keep the RGB bits.
    const quint32 rgb = color & 0x00FFFFFFu;
    char buf[8];
    static const char hex[] = "0123456789ABCDEF";
    for (int i = 5; i >= 0; --i)
        buf[5 - i] = hex[(rgb >> (4 * i)) & 0xF];
    out.append(buf, 6);
}

} // namespace dataprocess

using namespace dataprocess;

bool TDataChart::loadChartStream(const std::shared_ptr<QBuffer>& stream)
{
    if (stream && stream->isOpen())
        stream->seek(0);
    // The points stay in the stream's bytes (shared, not copied): a day's chart is tens of megabytes
    // that the writer goes through once. Bytes the buffer does not own are copied to be safe.
    QByteArray bytes = stream ? stream->buffer() : QByteArray();
    if (!bytes.data_ptr().isMutable())
        bytes.detach();
    platform::ChartStreamData loaded;
    std::vector<platform::ChartStreamPointSpan> spans;
    if (!stream || !platform::decodeChartStreamInPlace(QByteArrayView(bytes), loaded, spans)) {
        // The old chart is gone either way; the counts must not describe it any more.
        clearChart();
        return false;
    }
    chartData = std::move(loaded);
    streamBytes = std::move(bytes);
    points.clear();
    points.reserve(spans.size());
    for (const platform::ChartStreamPointSpan& span : spans)
        points.push_back(Points{span, span.count});
    countLoadedPoints();
    return true;
}

void TDataChart::loadChart(platform::ChartStreamData chart)
{
    chartData = std::move(chart);
    streamBytes = QByteArray();
    points.clear();
    points.reserve(chartData.series.size());
    for (const ChartStreamSeries& s : chartData.series) {
        platform::ChartStreamPointSpan span;
        span.x = reinterpret_cast<const char*>(s.x.data());
        span.y = reinterpret_cast<const char*>(s.y.data());
        span.count = s.x.size();
        points.push_back(Points{span, s.y.size()});
    }
    countLoadedPoints();
}

void TDataChart::countLoadedPoints()
{
    storedSeriesCount = int(chartData.series.size());
    if (storedSeriesCount == 0)
        return;
    storedValueCount = int(points[0].span.count);
    if (storedValueCount == 0)
        return;
    chartStart = points[0].time(0);
}

void TDataChart::clearChart()
{
    chartData = platform::ChartStreamData();
    points.clear();
    streamBytes = QByteArray();
    storedSeriesCount = 0;
    storedValueCount = 0;
}

template <typename Keep>
void TDataChart::keepSeriesIf(Keep keep)
{
    std::vector<qint32> newIndex(chartData.series.size(), -1);
    std::vector<ChartStreamSeries> kept;
    std::vector<Points> keptPoints;
    kept.reserve(chartData.series.size());
    keptPoints.reserve(chartData.series.size());
    for (size_t i = 0; i < chartData.series.size(); ++i) {
        if (keep(chartData.series[i])) {
            newIndex[i] = qint32(kept.size());
            // A series' own x and y move with their buffers, so its span stays good.
            kept.push_back(std::move(chartData.series[i]));
            keptPoints.push_back(points[i]);
        }
    }
    chartData.series = std::move(kept);
    points = std::move(keptPoints);
    // Group members name series by index: follow the moves, drop the removed ones.
    for (platform::ChartStreamGroup& g : chartData.groups) {
        std::vector<qint32> members;
        for (qint32 m : g.members)
            if (m >= 0 && size_t(m) < newIndex.size() && newIndex[size_t(m)] >= 0)
                members.push_back(newIndex[size_t(m)]);
        g.members = std::move(members);
    }
    storedSeriesCount = int(chartData.series.size());
}

bool TDataChart::onBitfieldAxis(const ChartStreamSeries& s)
{
    return (s.verticalAxis == ChartStreamVAxis::Custom || s.verticalAxis == ChartStreamVAxis::Both)
           && s.customVerticalAxis == 1;
}

void TDataChart::dropBitTraces(const std::function<bool(int)>& hasGroups)
{
    keepSeriesIf([&hasGroups](const ChartStreamSeries& s) { return !(onBitfieldAxis(s) && hasGroups(s.tag)); });
}

void TDataChart::cleanDataChart()
{
    keepSeriesIf([](const ChartStreamSeries& s) {
        return s.active && s.horizontalAxis != ChartStreamHAxis::Top && !onBitfieldAxis(s);
    });
}

int TDataChart::cleanUserData()
{
    if (chartData.groups.empty())
        return 0;
    std::unordered_set<qint32> tags;
    for (qint32 m : chartData.groups[0].members)
        if (m >= 0 && size_t(m) < chartData.series.size())
            tags.insert(chartData.series[size_t(m)].tag);
    keepSeriesIf([&tags](const ChartStreamSeries& s) { return tags.count(s.tag) != 0; });
    return 0;
}

QString TDataChart::getChartTitle() const
{
    if (!chartData.title.isEmpty() && !chartData.title.first().isEmpty())
        return chartData.title.first();
    if (!chartData.subTitle.isEmpty() && !chartData.subTitle.first().isEmpty())
        return chartData.subTitle.first();
    return QString();
}

double TDataChart::getChartEnd() const
{
    if (storedSeriesCount == 0 || storedValueCount == 0 || points.empty())
        return 0.0;
    const Points& first = points[0];
    if (first.span.count == 0)
        return 0.0;
    return first.time(std::min(size_t(storedValueCount), first.span.count) - 1);
}

int TDataChart::rowCount() const
{
    if (storedSeriesCount == 0)
        return 0;
    size_t rows = size_t(std::max(storedValueCount, 0));
    for (const Points& p : points)
        rows = std::min({rows, p.span.count, p.valueCount});
    return int(rows);
}

bool TDataChart::rowTimesInCalendar(int rows) const
{
    if (points.empty())
        return true;
    const Points& first = points[0];
    const size_t n = std::min(size_t(std::max(rows, 0)), first.span.count);
    for (size_t i = 0; i < n; ++i)
        if (!platform::inCalendarRange(first.time(i)))
            return false;
    return true;
}

// Tenths of a second of point r against the running reference (moved by an hour at clock changes).
qint64 TDataChart::timeValue(int r, qint64& reference) const
{
    const Points& first = points[0];
    const qint64 now = toMs(first.time(size_t(r)));
    if (r == 0)
        reference = toMs(chartStart);
    return tenthsAgainst(r, now, r > 0 ? toMs(first.time(size_t(r) - 1)) : 0, reference);
}

// The same with the times of point r and its predecessor already in milliseconds.
qint64 TDataChart::tenthsAgainst(int r, qint64 now, qint64 before, qint64& reference) const
{
    if (fileTimes_)
        return (now - reference) / 100;
    if (r > 0) {
        const qint64 d = now > before ? now - before : before - now;
        if (d >= 3540001 && d <= 3659999)
            reference += now < before ? -hourMs : hourMs;
    }
    const qint64 diff = now > reference ? now - reference : reference - now;
    return diff / 100;
}

void TDataChart::protocolCells(const std::map<double, QString>& protocol, QByteArray& out) const
{
    const int rows = rowCount();
    if (protocol.empty() || rows == 0)
        return;
    if (fileTimes_) {
        // Each entry once, at its own time: one before the first row or between rows stays too.
        const qint64 start = toMs(chartStart);
        for (const auto& [time, text] : protocol) {
            out.append(';');
            appendInt((toMs(time) - start) / 100, out);
            out.append(';');
            out.append(cellText(text));
            out.append("\r\n");
        }
        return;
    }
    qint64 reference = 0;
    for (int r = 0; r < rows; ++r) {
        const qint64 t = timeValue(r, reference);
        const double x = points[0].time(size_t(r));
        // A NaN key is no ordering: the table's search would match some entry.
        if (std::isnan(x))
            continue;
        const auto it = protocol.find(x);
        if (it == protocol.end())
            continue;
        out.append(';');
        appendInt(t, out);
        out.append(';');
        out.append(cellText(it->second));
        out.append("\r\n");
    }
}

int TDataChart::signalCells(QByteArray& out) const
{
    for (const ChartStreamSeries& s : chartData.series) {
        if (s.tag == -1)
            return 6;
        out.append(';');
        out.append(QByteArray::number(s.tag));
    }
    return 0;
}

int TDataChart::unitCells(const std::map<int, QString>& units, QByteArray& out) const
{
    for (const ChartStreamSeries& s : chartData.series) {
        const auto it = units.find(s.tag);
        if (it == units.end())
            return 8;
        out.append(';');
        out.append(cellText(it->second));
    }
    return 0;
}

int TDataChart::exponentCells(const std::map<int, int>& exponents, QByteArray& out)
{
    seriesExponents.clear();
    for (const ChartStreamSeries& s : chartData.series) {
        const auto it = exponents.find(s.tag);
        if (it == exponents.end())
            return 10;
        out.append(';');
        out.append(QByteArray::number(it->second));
        seriesExponents.push_back(it->second);
    }
    return 0;
}

void TDataChart::colorCells(QByteArray& out) const
{
    for (const ChartStreamSeries& s : chartData.series) {
        out.append(';');
        appendColorCell(s.color, out);
    }
}

void TDataChart::descriptionCells(const std::map<int, QString>& descriptions, QByteArray& out) const
{
    for (const ChartStreamSeries& s : chartData.series) {
        out.append(';');
        const auto it = descriptions.find(s.tag);
        if (it != descriptions.end())
            out.append(cellText(it->second));
    }
}

void TDataChart::axisCells(QByteArray& out) const
{
    for (const ChartStreamSeries& s : chartData.series) {
        switch (s.verticalAxis) {
        case ChartStreamVAxis::Left: out.append(";1"); break;
        case ChartStreamVAxis::Right: out.append(";2"); break;
        default: out.append(s.customVerticalAxis == 0 && !chartData.customAxes.empty() ? ";3" : ";2"); break;
        }
    }
}

void TDataChart::activeCells(QByteArray& out) const
{
    for (const ChartStreamSeries& s : chartData.series)
        out.append(s.active ? ";1" : ";0");
}

void TDataChart::activeDefaultCells(const std::map<int, bool>& activeDefault, QByteArray& out) const
{
    for (const ChartStreamSeries& s : chartData.series) {
        const auto it = activeDefault.find(s.tag);
        out.append(it != activeDefault.end() && it->second ? ";1" : ";0");
    }
}

void TDataChart::dataHeaderCells(QByteArray& out) const
{
    for (const ChartStreamSeries& s : chartData.series) {
        out.append(';');
        out.append(cellText(s.title, true));
    }
}

void TDataChart::dataRows(int rows, QByteArray& out)
{
    rows = std::min(rows, rowCount());
    if (rows <= 0 || chartData.series.empty())
        return;
    const size_t n = chartData.series.size();
    std::vector<const Points*> values(n);
    std::vector<int> scales(n);
    for (size_t s = 0; s < n; ++s) {
        values[s] = &points[s];
        const int e = s < seriesExponents.size() ? seriesExponents[s] : 0;
        // -INT_MIN does not exist; 10^INT_MAX gives the same cell.
        scales[s] = e == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -e;
    }
    const Points& first = points[0];
    // Written in place, a block of rows at a time: a day of rows is millions of cells.
    constexpr int blockRows = 256;
    const qsizetype maxRow = 32 + qsizetype(n) * (maxValueCell + 1) + 2;
    qint64 reference = toMs(chartStart);
    qint64 before = 0;
    for (int r0 = 0; r0 < rows; r0 += blockRows) {
        const int r1 = std::min(rows, r0 + blockRows);
        const qsizetype start = out.size();
        const qsizetype needed = start + maxRow * (r1 - r0);
        if (needed > out.capacity()) {
            out.reserve(std::max(needed, out.capacity() + out.capacity() / 4));
            platform::preferHugePages(out.data(), size_t(out.capacity()));
        }
        out.resize(needed);
        char* w = out.data() + start;
        for (int r = r0; r < r1; ++r) {
            const qint64 now = toMs(first.time(size_t(r)));
            *w++ = ';';
            w = std::to_chars(w, w + 24, tenthsAgainst(r, now, before, reference)).ptr;
            before = now;
            for (size_t s = 0; s < n; ++s) {
                *w++ = ';';
                w += valueCellChars(scaleByPowerOfTen(values[s]->value(size_t(r)), scales[s]), w);
            }
            *w++ = '\r';
            *w++ = '\n';
        }
        out.resize(w - out.constData());
    }
}
