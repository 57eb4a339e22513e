#include "SeriesData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr SeriesData::MinMax kEmpty{kInf, -kInf};

inline void widen(SeriesData::MinMax& m, double v)
{
    if (v < m.lo)
        m.lo = v;
    if (v > m.hi)
        m.hi = v;
}

inline void widen(SeriesData::MinMax& m, const SeriesData::MinMax& o)
{
    if (o.lo < m.lo)
        m.lo = o.lo;
    if (o.hi > m.hi)
        m.hi = o.hi;
}
} // namespace

SeriesData::SeriesData() : minY_(kInf), maxY_(-kInf) {}

SeriesData::~SeriesData() = default;

void SeriesData::clear()
{
    chunks_.clear();
    count_ = 0;
    runStarts_.clear();
    for (auto& l : levels_)
        l.clear();
    nanBits_.clear();
    minX_ = maxX_ = 0.0;
    haveX_ = false;
    minY_ = kInf;
    maxY_ = -kInf;
}

void SeriesData::append(double xv, double yv)
{
    const std::size_t i = count_;
    if ((i & (kChunkSize - 1)) == 0 && (i >> kChunkBits) == chunks_.size())
        chunks_.push_back(std::make_unique<Chunk>());
    Chunk& c = *chunks_[i >> kChunkBits];
    c.x[i & (kChunkSize - 1)] = xv;
    c.y[i & (kChunkSize - 1)] = yv;

    // A new run starts wherever time does not go on (a step back, or a NaN on either side).
    if (i == 0 || !(xv >= x(i - 1)))
        runStarts_.push_back(i);
    noteX(xv);
    ++count_;
    updateSummaries(i, yv);
}

void SeriesData::updateSummaries(std::size_t i, double v)
{
    std::size_t b = i;
    for (int k = 0; k < kLevels; ++k) {
        b >>= kBlockBits;
        auto& level = levels_[k];
        if (b == level.size())
            level.push_back(kEmpty);
        widen(level[b], v);
    }
    const std::size_t b0 = i >> kBlockBits;
    if ((b0 >> 6) == nanBits_.size())
        nanBits_.push_back(0);
    if (std::isnan(v))
        nanBits_[b0 >> 6] |= std::uint64_t(1) << (b0 & 63);
    else {
        if (v < minY_)
            minY_ = v;
        if (v > maxY_)
            maxY_ = v;
    }
}

void SeriesData::noteX(double xv)
{
    if (std::isnan(xv))
        return;
    if (!haveX_) {
        minX_ = maxX_ = xv;
        haveX_ = true;
    } else {
        if (xv < minX_)
            minX_ = xv;
        if (xv > maxX_)
            maxX_ = xv;
    }
}

void SeriesData::rebuild()
{
    for (auto& l : levels_)
        l.clear();
    nanBits_.clear();
    minY_ = kInf;
    maxY_ = -kInf;
    runStarts_.clear();
    haveX_ = false;
    minX_ = maxX_ = 0.0;
    for (std::size_t i = 0; i < count_; ++i) {
        const double xv = x(i);
        if (i == 0 || !(xv >= x(i - 1)))
            runStarts_.push_back(i);
        noteX(xv);
        updateSummaries(i, y(i));
    }
}

void SeriesData::setY(std::size_t i, double v)
{
    if (i >= count_)
        return;
    chunks_[i >> kChunkBits]->y[i & (kChunkSize - 1)] = v;
    rebuild();
}

void SeriesData::keepRange(std::size_t from, std::size_t to)
{
    to = std::min(to, count_);
    if (from >= to) {
        clear();
        return;
    }
    if (from > 0) {
        for (std::size_t i = from; i < to; ++i) {
            const std::size_t j = i - from;
            Chunk& dst = *chunks_[j >> kChunkBits];
            const Chunk& src = *chunks_[i >> kChunkBits];
            dst.x[j & (kChunkSize - 1)] = src.x[i & (kChunkSize - 1)];
            dst.y[j & (kChunkSize - 1)] = src.y[i & (kChunkSize - 1)];
        }
    }
    count_ = to - from;
    chunks_.resize((count_ + kChunkSize - 1) >> kChunkBits);
    rebuild();
}

std::size_t SeriesData::lowerBound(std::size_t r, double t) const
{
    std::size_t lo = runBegin(r), hi = runEnd(r);
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (x(mid) < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::size_t SeriesData::upperBound(std::size_t r, double t) const
{
    std::size_t lo = runBegin(r), hi = runEnd(r);
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (x(mid) <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool SeriesData::valueExtremes(std::size_t from, std::size_t to, double& lo, double& hi) const
{
    to = std::min(to, count_);
    MinMax m = kEmpty;
    // Climb the summary levels: single points at the ragged ends, whole blocks in between.
    std::size_t a = from, b = to;
    auto pointY = [this](std::size_t i) { return y(i); };
    const std::size_t step = kBlockSize;
    while (a < b && (a & (step - 1)))
        widen(m, pointY(a++));
    while (b > a && (b & (step - 1)))
        widen(m, pointY(--b));
    a >>= kBlockBits;
    b >>= kBlockBits;
    for (int k = 0; k < kLevels && a < b; ++k) {
        const auto& level = levels_[k];
        if (k + 1 < kLevels) {
            while (a < b && (a & (step - 1)))
                widen(m, level[a++]);
            while (b > a && (b & (step - 1)))
                widen(m, level[--b]);
            a >>= kBlockBits;
            b >>= kBlockBits;
        } else {
            while (a < b)
                widen(m, level[a++]);
        }
    }
    if (!(m.lo <= m.hi))
        return false;
    lo = m.lo;
    hi = m.hi;
    return true;
}

bool SeriesData::valueExtremesInTime(double t0, double t1, double& lo, double& hi) const
{
    bool found = false;
    for (std::size_t r = 0; r < runStarts_.size(); ++r) {
        const std::size_t a = lowerBound(r, t0);
        const std::size_t b = upperBound(r, t1);
        double l, h;
        if (a < b && valueExtremes(a, b, l, h)) {
            if (!found) {
                lo = l;
                hi = h;
                found = true;
            } else {
                lo = std::min(lo, l);
                hi = std::max(hi, h);
            }
        }
    }
    return found;
}

std::size_t SeriesData::bytesHeld() const
{
    std::size_t n = chunks_.capacity() * sizeof(void*) + chunks_.size() * sizeof(Chunk);
    n += runStarts_.capacity() * sizeof(std::size_t);
    for (const auto& l : levels_)
        n += l.capacity() * sizeof(MinMax);
    n += nanBits_.capacity() * sizeof(std::uint64_t);
    return n;
}
