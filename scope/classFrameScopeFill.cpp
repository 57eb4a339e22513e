// A record file's points filled on the reading thread and given to the chart in one step.
#include "classFrameScope.h"

#include "ChartFill.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Mirrors what updateChart does with each row (neither live nor slide mode: every series takes its
// value, and a row short of a value for one of them is refused whole), on copies of the series.
// Each series that takes a point gets a full copy of its points so far on the reading thread, so
// the hand-over trades whole series; if the chart's series changed meanwhile, only the new points
// are appended instead. The points a trade replaced are freed with the fill, not in the hand-over.
class FrameFill final : public platform::ChartFill {
public:
    explicit FrameFill(TframeScope& frame)
        : frame_(frame)
    {
        series_.resize(std::size_t(frame.seriesCount()));
        for (std::size_t i = 0; i < series_.size(); ++i) {
            const SeriesData& points = frame.seriesAt(int(i))->points();
            series_[i].base = points.freeze();
            series_[i].baseCount = points.size();
        }
        // The series of a file take each row's time: they share one column of times, from where the
        // first of them stands (one that stands elsewhere keeps copies): about half the memory to fill,
        // and the chart's first drawing reads one column of times for all of them.
        if (!series_.empty())
            times_.restartAt(series_.front().baseCount);
        frame_.holdReplots();
    }

    ~FrameFill() override
    {
        // Made and handed over on the chart's thread; one that never was lets the chart's replots go
        // there, where it is destroyed then.
        if (held_ && QThread::currentThread() == frame_.thread())
            frame_.releaseReplots();
    }

    void seriesAdded(std::size_t count) override { series_.resize(series_.size() + count); }

    void row(const datarecord& r) override
    {
        const std::size_t n = series_.size();
        if (r.values.size() < n)
            return;
        ++rows_;
        times_.append(r.time);
        for (std::size_t i = 0; i < n; ++i) {
            Series& s = series_[i];
            if (!s.filled)
                start(s);
            s.filled->append(times_, r.values[i]);
        }
    }

    std::optional<double> markTime() const override
    {
        // A mark without a time takes the newest time of the chart's third series.
        constexpr std::size_t kMarkSeries = 2;
        if (series_.size() <= kMarkSeries)
            return std::nullopt;
        const Series& s = series_[kMarkSeries];
        if (!s.filled || s.filled->size() <= s.baseCount)
            return std::nullopt;
        return s.filled->lastX();
    }

    void handOver() override
    {
        bool intact = frame_.seriesCount() == int(series_.size());
        for (std::size_t i = 0; intact && i < series_.size(); ++i)
            intact = unchanged(series_[i], frame_.seriesAt(int(i))->points());
        for (std::size_t i = 0; i < series_.size(); ++i) {
            Series& s = series_[i];
            ScopeSeries* target = frame_.seriesAt(int(i));
            if (!s.filled || !target)
                continue;
            if (intact) {
                target->points().swap(*s.filled);
            } else {
                const std::size_t from = std::min(s.baseCount, s.filled->size());
                std::vector<double> xs(s.filled->size() - from), ys(xs.size());
                s.filled->copyRange(from, s.filled->size(), xs.data(), ys.data());
                target->points().append(xs.data(), ys.data(), xs.size());
            }
            // What the series held before stays with the fill, which its owner lets go elsewhere.
        }
        if (rows_ > 0)
            frame_.requestReplot();
        rows_ = 0;
        if (std::exchange(held_, false))
            frame_.releaseReplots();
    }

private:
    struct Series {
        std::vector<SeriesData::FrozenChunk> base;  // the points when the read began
        std::size_t baseCount = 0;
        std::unique_ptr<SeriesData> filled;         // those and the new ones, once one came
    };

    void start(Series& s)
    {
        s.filled = std::make_unique<SeriesData>();
        std::size_t left = s.baseCount;
        for (const SeriesData::FrozenChunk& c : s.base) {
            const std::size_t n = std::min(left, SeriesData::kChunkSize);
            for (std::size_t j = 0; j < n; ++j)
                s.filled->append(c.x[j], c.y[j]);
            left -= n;
        }
    }

    // Whether points still hold exactly what they held when the read began. Whole chunks are shared
    // with the frozen copy, so any change to one of them moved it; a part chunk is compared.
    static bool unchanged(const Series& s, const SeriesData& points)
    {
        if (points.size() != s.baseCount)
            return false;
        const std::vector<SeriesData::FrozenChunk> now = points.freeze();
        if (now.size() != s.base.size())
            return false;
        for (std::size_t k = 0; k < now.size(); ++k) {
            const std::size_t n = std::min(SeriesData::kChunkSize, s.baseCount - k * SeriesData::kChunkSize);
            if (n == SeriesData::kChunkSize) {
                if (now[k].x != s.base[k].x || now[k].y != s.base[k].y)
                    return false;
            } else if (std::memcmp(now[k].x, s.base[k].x, n * sizeof(double)) != 0 ||
                       std::memcmp(now[k].y, s.base[k].y, n * sizeof(double)) != 0) {
                return false;
            }
        }
        return true;
    }

    TframeScope& frame_;
    SeriesTimes times_;
    std::vector<Series> series_;
    std::size_t rows_ = 0;
    bool held_ = true;
};

} // namespace

std::shared_ptr<platform::ChartFill> chartFill(ScopeInterface* scope)
{
    if (!scope)
        return nullptr;
    auto* frame = static_cast<TframeScope*>(scope);
    // Live and slide charts take rows their own way.
    if (frame->isRecordMode() || frame->isSlideMode())
        return nullptr;
    return std::make_shared<FrameFill>(*frame);
}
