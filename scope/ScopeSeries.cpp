#include "ScopeSeries.h"

#include "Colors.h"

#include "ScopePlot.h"

#include <QCoreApplication>
#include <QRegion>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

ScopeSeries::ScopeSeries(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPAbstractPlottable(keyAxis, valueAxis)
{
    setSelectable(QCP::stNone);
    setBrush(Qt::NoBrush);
    setColour(0);
}

ScopeSeries::~ScopeSeries() = default;

void ScopeSeries::setColour(quint32 c)
{
    colour_ = c;
    QPen p(platform::toQColor(c));
    p.setWidth(penWidth_);
    p.setCosmetic(true);
    setPen(p);
}

void ScopeSeries::setPenWidth(int w)
{
    penWidth_ = std::max(1, w);
    setColour(colour_);
}

double ScopeSeries::selectTest(const QPointF&, bool, QVariant*) const
{
    return -1.0;
}

QCPRange ScopeSeries::getKeyRange(bool& foundRange, QCP::SignDomain) const
{
    foundRange = !data_.empty() && !std::isnan(data_.minX());
    return foundRange ? QCPRange(data_.minX(), data_.maxX()) : QCPRange();
}

QCPRange ScopeSeries::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange& inKeyRange) const
{
    double lo = 0, hi = 0;
    if (inKeyRange == QCPRange()) {
        foundRange = data_.hasValues();
        lo = data_.minY();
        hi = data_.maxY();
    } else {
        foundRange = data_.valueExtremesInTime(inKeyRange.lower, inKeyRange.upper, lo, hi);
    }
    return foundRange ? QCPRange(lo, hi) : QCPRange();
}

namespace {

// Collects the drawn line: one polyline per stretch without NaN values; a pixel column of one or two
// points keeps them, a denser column becomes one vertical stroke over its extremes.
class LineReducer {
public:
    // line: a buffer that keeps the room its last drawing needed (about two points per pixel column at
    // most).
    LineReducer(QCPPainter* painter, QVector<QPointF>& line, double kLower, double kScale, double k0, double vLower,
                double vScale, double v0)
        : painter_(painter), line_(line), kLower_(kLower), kScale_(kScale), k0_(k0), vLower_(vLower), vScale_(vScale),
          v0_(v0)
    {
        line_.clear();
    }

    double keyPixel(double x) const { return k0_ + (x - kLower_) * kScale_; }
    double valuePixel(double y) const
    {
        // Keep far-off values inside what the raster engine draws reliably.
        return std::clamp(v0_ + (y - vLower_) * vScale_, -1e6, 1e6);
    }

    void point(double x, double y)
    {
        if (std::isnan(y) || std::isnan(x)) {
            flushColumn();
            flushLine();
            return;
        }
        const double px = keyPixel(x);
        const double col = std::floor(px);
        if (open_ && col == col_) {
            lo_ = std::min(lo_, y);
            hi_ = std::max(hi_, y);
            last_ = y;
            lastPx_ = px;
            ++n_;
            return;
        }
        flushColumn();
        open_ = true;
        col_ = col;
        first_ = lo_ = hi_ = last_ = y;
        firstPx_ = lastPx_ = px;
        n_ = 1;
    }

    double column(double x) const { return std::floor(keyPixel(x)); }

    // count points known to lie in one pixel column, without NaN values: the first and last of them
    // and their extremes.
    void block(double xFirst, double yFirst, double xLast, double yLast, double lo, double hi,
               std::size_t count)
    {
        const double pxF = keyPixel(xFirst);
        const double col = std::floor(pxF);
        if (!(open_ && col == col_)) {
            flushColumn();
            open_ = true;
            col_ = col;
            first_ = yFirst;
            firstPx_ = pxF;
            lo_ = lo;
            hi_ = hi;
            n_ = 0;
        } else {
            lo_ = std::min(lo_, lo);
            hi_ = std::max(hi_, hi);
        }
        last_ = yLast;
        lastPx_ = keyPixel(xLast);
        n_ += int(count);
    }

    bool sameColumn(double xa, double xb) const { return std::floor(keyPixel(xa)) == std::floor(keyPixel(xb)); }

    void finish()
    {
        flushColumn();
        flushLine();
    }

private:
    void flushColumn()
    {
        if (!open_)
            return;
        open_ = false;
        if (n_ <= 2) {
            line_.append(QPointF(firstPx_, valuePixel(first_)));
            if (n_ == 2)
                line_.append(QPointF(lastPx_, valuePixel(last_)));
            return;
        }
        // A dense column: one vertical stroke over its extremes, entered from the side of the first
        // value and left on the side of the last.
        const double mid = col_ + 0.5;
        const bool rising = first_ <= last_;
        line_.append(QPointF(mid, valuePixel(rising ? lo_ : hi_)));
        line_.append(QPointF(mid, valuePixel(rising ? hi_ : lo_)));
    }

    void flushLine()
    {
        if (line_.size() == 1)
            painter_->drawPoint(line_.front());
        else if (line_.size() > 1)
            painter_->drawPolyline(line_.constData(), int(line_.size()));
        line_.clear();
    }

    QCPPainter* painter_;
    QVector<QPointF>& line_;
    double kLower_, kScale_, k0_, vLower_, vScale_, v0_;
    bool open_ = false;
    double col_ = 0, first_ = 0, lo_ = 0, hi_ = 0, last_ = 0, firstPx_ = 0, lastPx_ = 0;
    int n_ = 0;
};

bool onUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The drawn line's points, for every series of every chart the user-interface thread draws: a
// buffer per series would be fresh memory for each at a chart's first drawing (page by page, a
// third of that drawing's time), and each series' room kept for good. It keeps the room its widest
// drawing needed, so a live tick allocates nothing.
QVector<QPointF>& uiLineBuffer()
{
    static QVector<QPointF> line;
    return line;
}

bool anyNaN(const SeriesData& data, std::size_t from, std::size_t to)
{
    for (std::size_t b = from >> SeriesData::kBlockBits; b <= (to - 1) >> SeriesData::kBlockBits; ++b)
        if (data.blockHasNaN(b))
            return true;
    return false;
}

// The points [a, b) of one run, a pixel column at a time: the column's end is searched (columns follow
// the times, which go on within a run), its extremes come from the block summaries. What the line gets
// is what the points one by one would give it; a column that holds a NaN value goes point by point.
void walkColumns(const SeriesData& data, LineReducer& line, std::size_t a, std::size_t b)
{
    std::size_t i = a;
    while (i < b) {
        const double col = line.column(data.x(i));
        if (std::isnan(col)) {
            line.point(data.x(i), data.y(i));
            ++i;
            continue;
        }
        // Gallop ahead while the column holds, then halve the last step.
        std::size_t in = i, step = 1, out = i + 1;
        while (out < b && line.column(data.x(out)) == col) {
            in = out;
            step *= 2;
            out = std::min(b, in + step);
        }
        while (out - in > 1) {
            const std::size_t mid = in + (out - in) / 2;
            (line.column(data.x(mid)) == col ? in : out) = mid;
        }
        const std::size_t end = in + 1;
        if (anyNaN(data, i, end)) {
            for (; i < end; ++i)
                line.point(data.x(i), data.y(i));
            continue;
        }
        const double yFirst = data.y(i), yLast = data.y(end - 1);
        double lo = std::min(yFirst, yLast), hi = std::max(yFirst, yLast);
        if (end - i > 2)
            data.valueExtremes(i, end, lo, hi);
        line.block(data.x(i), yFirst, data.x(end - 1), yLast, lo, hi, end - i);
        i = end;
    }
}

} // namespace

void ScopeSeries::draw(QCPPainter* painter)
{
    QCPAxis* kAx = keyAxis();
    QCPAxis* vAx = valueAxis();
    if (!kAx || !vAx || data_.empty())
        return;
    const QCPRange kr = kAx->range();
    const QCPRange vr = vAx->range();
    if (!(kr.size() > 0.0))
        return;
    // Both axes are linear: one scale and offset each instead of a transform per point.
    const double k0 = kAx->coordToPixel(kr.lower);
    const double kScale = (kAx->coordToPixel(kr.upper) - k0) / kr.size();
    const double v0 = vAx->coordToPixel(vr.lower);
    const double vScale = vr.size() > 0.0 ? (vAx->coordToPixel(vr.upper) - v0) / vr.size() : 0.0;

    painter->setPen(pen());
    painter->setBrush(Qt::NoBrush);
    applyDefaultAntialiasingHint(painter);

    // At most two points a pixel column, and a few beyond the edges: room for all of them at once.
    QVector<QPointF> own;
    QVector<QPointF>& buffer = onUiThread() ? uiLineBuffer() : own;
    if (const QCPAxisRect* rect = kAx->axisRect()) {
        const qsizetype room = 2 * qsizetype(std::max(rect->width(), rect->height())) + 8;
        if (buffer.capacity() < room)
            buffer.reserve(std::min<qsizetype>(room, 2 * qsizetype(data_.size()) + 2));
    }
    LineReducer line(painter, buffer, kr.lower, kScale, k0, vr.lower, vScale, v0);
    // A replot of a part of the chart: only the columns near that part are walked (one ordered run,
    // left to right on the screen; else all of them).
    std::optional<std::pair<double, double>> part;
    const auto* plot = dynamic_cast<const ScopePlot*>(parentPlot());
    if (plot && !plot->partBeingDrawn().isEmpty() && data_.runCount() == 1 && kScale > 0.0 &&
        kAx->orientation() == Qt::Horizontal) {
        // Wider by what a stroke, its joins and their smoothing reach beyond a point.
        const double reach = penWidth_ + 3.0;
        const QRect r = plot->partBeingDrawn().boundingRect();
        part = std::make_pair(kr.lower + (r.left() - reach - k0) / kScale,
                              kr.lower + (r.right() + 1 + reach - k0) / kScale);
    }
    for (std::size_t r = 0; r < data_.runCount(); ++r) {
        const std::size_t runBegin = data_.runBegin(r), runEnd = data_.runEnd(r);
        // One point beyond each edge, so lines leaving the plot are drawn up to the edge.
        std::size_t a = data_.lowerBound(r, kr.lower);
        std::size_t b = data_.upperBound(r, kr.upper);
        if (a > runBegin)
            --a;
        if (b < runEnd)
            ++b;
        if (part) {
            // Whole pixel columns from one left of the part to one right of it: every column drawn
            // within the part, and the lines into and out of it, come out as in a full replot.
            std::size_t from = data_.lowerBound(r, part->first);
            if (from > runBegin)
                --from;
            while (from > runBegin && line.sameColumn(data_.x(from - 1), data_.x(from)))
                --from;
            std::size_t to = data_.upperBound(r, part->second);
            if (to < runEnd)
                ++to;
            while (to < runEnd && line.sameColumn(data_.x(to - 1), data_.x(to)))
                ++to;
            a = std::max(a, from);
            b = std::min(b, to);
        }
        walkColumns(data_, line, a, b);
    }
    line.finish();
}

void ScopeSeries::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    painter->setPen(pen());
    painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}
