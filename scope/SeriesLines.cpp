#include "SeriesLines.h"

#include "ScopeSeries.h"

#include <qcustomplot.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Collects the drawn line: one polyline per stretch without NaN values; a pixel column of one or two
// points keeps them, a denser column becomes one vertical stroke over its extremes. With a painter
// each stroke is drawn as it ends; without, the strokes stay in line one after another and ends gets
// where each of them ends.
class LineReducer {
public:
    LineReducer(QCPPainter* painter, QVector<QPointF>& line, std::vector<int>* ends, const LineGeometry& g)
        : painter_(painter), line_(line), ends_(ends), kLower_(g.kLower), kScale_(g.kScale), k0_(g.k0),
          vLower_(g.vLower), vScale_(g.vScale), v0_(g.v0)
    {
        line_.clear();
        if (ends_)
            ends_->clear();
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
        if (!painter_) {
            if (line_.size() > start_)
                ends_->push_back(int(line_.size()));
            start_ = line_.size();
            return;
        }
        if (line_.size() == 1)
            painter_->drawPoint(line_.front());
        else if (line_.size() > 1)
            painter_->drawPolyline(line_.constData(), int(line_.size()));
        line_.clear();
    }

    QCPPainter* painter_;
    QVector<QPointF>& line_;
    std::vector<int>* ends_;
    qsizetype start_ = 0;  // where the open stroke begins in line_
    double kLower_, kScale_, k0_, vLower_, vScale_, v0_;
    bool open_ = false;
    double col_ = 0, first_ = 0, lo_ = 0, hi_ = 0, last_ = 0, firstPx_ = 0, lastPx_ = 0;
    int n_ = 0;
};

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
// A walk for a helper ends early once stop is set (the line is then not used).
void walkColumns(const SeriesData& data, LineReducer& line, std::size_t a, std::size_t b,
                 const std::atomic<bool>* stop)
{
    std::size_t i = a;
    while (i < b) {
        if (stop && stop->load(std::memory_order_relaxed))
            return;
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

// Every run's points within the key range and one beyond each edge (lines leaving the plot are drawn up
// to the edge); in a part-replot only whole pixel columns from one left of the part to one right of it,
// so every column drawn within the part, and the lines into and out of it, come out as in a full replot.
void walkSeries(const SeriesData& data, const LineGeometry& g, LineReducer& line, const std::atomic<bool>* stop)
{
    for (std::size_t r = 0; r < data.runCount(); ++r) {
        const std::size_t runBegin = data.runBegin(r), runEnd = data.runEnd(r);
        std::size_t a = data.lowerBound(r, g.kLower);
        std::size_t b = data.upperBound(r, g.kUpper);
        if (a > runBegin)
            --a;
        if (b < runEnd)
            ++b;
        if (g.part) {
            std::size_t from = data.lowerBound(r, g.partFrom);
            if (from > runBegin)
                --from;
            while (from > runBegin && line.sameColumn(data.x(from - 1), data.x(from)))
                --from;
            std::size_t to = data.upperBound(r, g.partTo);
            if (to < runEnd)
                ++to;
            while (to < runEnd && line.sameColumn(data.x(to - 1), data.x(to)))
                ++to;
            a = std::max(a, from);
            b = std::min(b, to);
        }
        walkColumns(data, line, a, b, stop);
    }
    line.finish();
}

std::atomic<std::uint64_t> linesHanded{0};
std::atomic<std::uint64_t> linesFromPrepared{0};

// A prepared replot is worth its hand-over only where the helpers save more than it costs: series
// with this many points a pixel column on average at least, and at least two of them.
constexpr double kDensePerColumn = 16.0;
constexpr std::size_t kMinPreparedSeries = 2;
constexpr int kMaxHelpers = 3;

} // namespace

void drawSeriesLine(QCPPainter* painter, const SeriesData& data, const LineGeometry& geometry, QVector<QPointF>& line)
{
    LineReducer reducer(painter, line, nullptr, geometry);
    walkSeries(data, geometry, reducer, nullptr);
}

// The lines of one replot: items are taken in order by whoever comes (helpers and the user-interface
// thread), each exactly once.
struct FrameLines::Work {
    struct Item {
        const ScopeSeries* series = nullptr;
        const SeriesData* data = nullptr;
        std::uint64_t generation = 0;
        LineGeometry geometry;
        QVector<QPointF> points;
        std::vector<int> ends;  // where each stroke ends in points (one point: a dot)
        qsizetype room = 0;
    };
    std::vector<Item> items;  // fixed before any helper starts
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable doneChanged;
    std::vector<char> done;  // under mutex
    std::size_t doneCount = 0;

    // Works out the next item nobody took yet; false when none is left.
    bool takeOne()
    {
        const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= items.size())
            return false;
        Item& item = items[i];
        item.points.reserve(item.room);
        LineReducer reducer(nullptr, item.points, &item.ends, item.geometry);
        walkSeries(*item.data, item.geometry, reducer, &stop);
        {
            std::lock_guard lock(mutex);
            done[i] = 1;
            ++doneCount;
        }
        doneChanged.notify_all();
        return true;
    }
    void helper()
    {
        while (takeOne()) {
        }
    }
    // Takes items while item i is not done; false when a helper still works on it.
    bool ready(std::size_t i)
    {
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (done[i])
                    return true;
            }
            if (!takeOne())
                break;
        }
        std::lock_guard lock(mutex);
        return done[i] != 0;
    }
    // No item is taken any more; waits for those taken to be done (a helper's walk ends at its next
    // column).
    void close()
    {
        stop.store(true, std::memory_order_relaxed);
        const std::size_t taken = std::min(next.exchange(items.size()), items.size());
        std::unique_lock lock(mutex);
        doneChanged.wait(lock, [&] { return doneCount >= taken; });
    }
};

FrameLines* FrameLines::of(QCustomPlot* plot)
{
    if (!plot || plot->thread() != QThread::currentThread())
        return nullptr;
    if (auto* lines = plot->findChild<FrameLines*>(QString(), Qt::FindDirectChildrenOnly))
        return lines;
    return new FrameLines(plot);
}

FrameLines::FrameLines(QCustomPlot* plot) : QObject(plot), plot_(plot)
{
    helpers_.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, kMaxHelpers));
    connect(plot, &QCustomPlot::beforeReplot, this, [this] {
        finish();
        inReplot_ = true;
        prepared_ = false;
    });
    connect(plot, &QCustomPlot::afterReplot, this, [this] {
        finish();
        inReplot_ = false;
    });
}

FrameLines::~FrameLines()
{
    finish();
}

std::uint64_t FrameLines::linesHandedOut()
{
    return linesHanded.load(std::memory_order_relaxed);
}

std::uint64_t FrameLines::preparedLinesDrawn()
{
    return linesFromPrepared.load(std::memory_order_relaxed);
}

void FrameLines::finish()
{
    if (work_) {
        work_->close();
        work_.reset();
    }
}

void FrameLines::prepare()
{
    prepared_ = true;
    auto work = std::make_shared<Work>();
    for (int p = 0; p < plot_->plottableCount(); ++p) {
        const auto* s = dynamic_cast<const ScopeSeries*>(plot_->plottable(p));
        LineGeometry g;
        if (!s || !s->realVisibility() || !s->lineGeometry(g) || g.part)
            continue;
        const SeriesData& data = s->points();
        const double columns = std::abs((g.kUpper - g.kLower) * g.kScale);
        if (!(double(data.size()) >= kDensePerColumn * columns))
            continue;
        // The points the drawing walks: exact for a few runs, at most all of them for many.
        std::size_t walked = data.size();
        if (data.runCount() <= 16) {
            walked = 0;
            for (std::size_t r = 0; r < data.runCount(); ++r)
                walked += data.upperBound(r, g.kUpper) - data.lowerBound(r, g.kLower);
        }
        if (!(double(walked) >= kDensePerColumn * columns))
            continue;
        Work::Item item;
        item.series = s;
        item.data = &data;
        item.generation = data.generation();
        item.geometry = g;
        item.room = 2 * qsizetype(columns) + 8;
        work->items.push_back(std::move(item));
    }
    if (work->items.size() < kMinPreparedSeries)
        return;
    work->done.assign(work->items.size(), 0);
    linesHanded.fetch_add(work->items.size(), std::memory_order_relaxed);
    work_ = work;
    for (int h = 0; h < helpers_.maxThreadCount(); ++h)
        helpers_.start([work] { work->helper(); });
}

bool FrameLines::strokePrepared(QCPPainter* painter, const ScopeSeries* series, const LineGeometry& geometry)
{
    if (!inReplot_)
        return false;
    if (!prepared_)
        prepare();
    if (!work_)
        return false;
    std::size_t i = 0;
    while (i < work_->items.size() && work_->items[i].series != series)
        ++i;
    if (i == work_->items.size())
        return false;
    const Work::Item& item = work_->items[i];
    if (item.data != &series->points() || item.generation != series->points().generation() ||
        !(item.geometry == geometry))
        return false;
    if (!work_->ready(i))
        return false;
    int from = 0;
    for (const int end : item.ends) {
        if (end - from == 1)
            painter->drawPoint(item.points[from]);
        else
            painter->drawPolyline(item.points.constData() + from, end - from);
        from = end;
    }
    linesFromPrepared.fetch_add(1, std::memory_order_relaxed);
    return true;
}
