#include "SeriesData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Appends base + j for every j in 1..n-1 where time does not go on from v[j - 1] to v[j] (a step back,
// or a NaN on either side), and widens range by v[0..n-1]; two at a time where the processor can. The
// lanes keep the order within each lane and min/max keep the first of equal values, as widen() does;
// equal times differ only in the sign of a zero, so a zero extreme is worked out again one by one.
inline void scanTimes(const double* v, std::size_t n, std::size_t base, seriesstorage::Vector<std::size_t>& starts,
                      SeriesData::MinMax& range)
{
    std::size_t j = 1;
#if defined(__SSE2__)
    SeriesData::MinMax lanes = kEmpty;
    widen(lanes, v[0]);
    __m128d lo = _mm_set1_pd(kInf), hi = _mm_set1_pd(-kInf);
    for (; j + 1 < n; j += 2) {
        const __m128d now = _mm_loadu_pd(v + j);
        lo = _mm_min_pd(now, lo);
        hi = _mm_max_pd(now, hi);
        const int goesOn = _mm_movemask_pd(_mm_cmpge_pd(now, _mm_loadu_pd(v + j - 1)));
        if (goesOn == 3)
            continue;
        if (!(goesOn & 1))
            starts.push_back(base + j);
        if (!(goesOn & 2))
            starts.push_back(base + j + 1);
    }
    double l[2], h[2];
    _mm_storeu_pd(l, lo);
    _mm_storeu_pd(h, hi);
    widen(lanes, SeriesData::MinMax{l[0], h[0]});
    widen(lanes, SeriesData::MinMax{l[1], h[1]});
    for (std::size_t k = j; k < n; ++k)
        widen(lanes, v[k]);
    if (lanes.lo != 0.0 && lanes.hi != 0.0) {
        widen(range, lanes);
    } else {
        for (std::size_t k = 0; k < n; ++k)
            widen(range, v[k]);
    }
#else
    for (std::size_t k = 0; k < n; ++k)
        widen(range, v[k]);
#endif
    for (; j < n; ++j)
        if (!(v[j] >= v[j - 1]))
            starts.push_back(base + j);
}

// Widens m by n values one by one; true when one of them is NaN.
inline bool widenBy(SeriesData::MinMax& m, const double* v, std::size_t n)
{
    bool nan = false;
    for (std::size_t j = 0; j < n; ++j) {
        widen(m, v[j]);
        nan |= v[j] != v[j];
    }
    return nan;
}

// The same over n values, two lanes at a time where the processor has them. The lanes keep the order
// within each lane, and min/max keep the first of equal values as widen() does; equal values differ
// only in the sign of a zero, so a zero extreme is worked out again value by value.
inline bool widenByFast(SeriesData::MinMax& m, const double* v, std::size_t n)
{
#if defined(__SSE2__)
    if (n >= 8 && (n & 3) == 0) {
        __m128d lo0 = _mm_set1_pd(kInf), lo1 = lo0, hi0 = _mm_set1_pd(-kInf), hi1 = hi0;
        __m128d nan = _mm_setzero_pd();
        for (std::size_t j = 0; j < n; j += 4) {
            const __m128d a = _mm_loadu_pd(v + j);
            const __m128d b = _mm_loadu_pd(v + j + 2);
            lo0 = _mm_min_pd(a, lo0);
            hi0 = _mm_max_pd(a, hi0);
            lo1 = _mm_min_pd(b, lo1);
            hi1 = _mm_max_pd(b, hi1);
            nan = _mm_or_pd(nan, _mm_or_pd(_mm_cmpunord_pd(a, a), _mm_cmpunord_pd(b, b)));
        }
        double lo[4], hi[4];
        _mm_storeu_pd(lo, lo0);
        _mm_storeu_pd(lo + 2, lo1);
        _mm_storeu_pd(hi, hi0);
        _mm_storeu_pd(hi + 2, hi1);
        SeriesData::MinMax r = kEmpty;
        for (int k = 0; k < 4; ++k) {
            if (lo[k] < r.lo)
                r.lo = lo[k];
            if (hi[k] > r.hi)
                r.hi = hi[k];
        }
        if (r.lo != 0.0 && r.hi != 0.0) {
            widen(m, r);
            return _mm_movemask_pd(nan) != 0;
        }
    }
#endif
    return widenBy(m, v, n);
}
} // namespace

SeriesData::SeriesData() : minY_(kInf), maxY_(-kInf) {}

SeriesData::~SeriesData() = default;

void SeriesData::clear()
{
    // The capacity goes as well: a recording's new file starts from nothing, and a day's summaries
    // would otherwise stay with every series (megabytes per chart) until the next day fills them.
    std::vector<Chunk>().swap(chunks_);
    count_ = 0;
    ++generation_;
    adopted_.reset();
    adoptedCount_ = 0;
    seriesstorage::Vector<std::size_t>().swap(runStarts_);
    for (auto& l : levels_)
        seriesstorage::Vector<MinMax>().swap(l);
    seriesstorage::Vector<std::uint64_t>().swap(nanBits_);
    minX_ = maxX_ = 0.0;
    haveX_ = false;
    minY_ = kInf;
    maxY_ = -kInf;
}

void SeriesData::swap(SeriesData& other) noexcept
{
    chunks_.swap(other.chunks_);
    std::swap(count_, other.count_);
    adopted_.swap(other.adopted_);
    std::swap(adoptedCount_, other.adoptedCount_);
    runStarts_.swap(other.runStarts_);
    for (int k = 0; k < kLevels; ++k)
        levels_[k].swap(other.levels_[k]);
    nanBits_.swap(other.nanBits_);
    // Each side holds other points now: a generation neither had before.
    generation_ = other.generation_ = std::max(generation_, other.generation_) + 1;
    std::swap(haveX_, other.haveX_);
    std::swap(minX_, other.minX_);
    std::swap(maxX_, other.maxX_);
    std::swap(minY_, other.minY_);
    std::swap(maxY_, other.maxY_);
}

void SeriesData::append(double xv, double yv)
{
    const std::size_t i = count_;
    if ((i & (kChunkSize - 1)) == 0 && (i >> kChunkBits) == chunks_.size())
        chunks_.push_back(ownedChunk());
    else if (chunks_.back().times)
        ownLastTimes();
    // The last chunk always has storage of its own: adopt() copies a partial last chunk.
    double* c = chunks_[i >> kChunkBits].storage.get();
    c[i & (kChunkSize - 1)] = xv;
    c[kChunkSize + (i & (kChunkSize - 1))] = yv;
    noteAppended(i, xv, yv);
}

void SeriesData::noteAppended(std::size_t i, double xv, double yv)
{
    // A new run starts wherever time does not go on (a step back, or a NaN on either side).
    if (i == 0 || !(xv >= x(i - 1)))
        runStarts_.push_back(i);
    noteX(xv);
    ++count_;
    ++generation_;
    updateSummaries(i, yv);
}

void SeriesData::append(const double* xs, const double* ys, std::size_t n)
{
    if (n < kBlockSize * 64) {
        for (std::size_t k = 0; k < n; ++k)
            append(xs[k], ys[k]);
        return;
    }
    if (!chunks_.empty() && chunks_.back().times && (count_ & (kChunkSize - 1)) != 0)
        ownLastTimes();
    for (std::size_t k = 0; k < n;) {
        const std::size_t i = count_;
        const std::size_t j = i & (kChunkSize - 1);
        if (j == 0 && (i >> kChunkBits) == chunks_.size())
            chunks_.push_back(ownedChunk());
        double* c = chunks_[i >> kChunkBits].storage.get();
        const std::size_t take = std::min(kChunkSize - j, n - k);
        std::memcpy(c + j, xs + k, take * sizeof(double));
        std::memcpy(c + kChunkSize + j, ys + k, take * sizeof(double));
        count_ += take;
        k += take;
    }
    rebuild();
}

void SeriesData::adopt(std::shared_ptr<const void> owner, const double* xs, const double* ys, std::size_t n)
{
    clear();
    const std::size_t whole = n >> kChunkBits;
    chunks_.reserve(whole + 1);
    for (std::size_t k = 0; k < whole; ++k) {
        Chunk c;
        c.x = xs + k * kChunkSize;
        c.y = ys + k * kChunkSize;
        chunks_.push_back(std::move(c));
    }
    // Appends go on in storage of our own.
    const std::size_t rest = n - whole * kChunkSize;
    if (rest > 0) {
        Chunk c = ownedChunk();
        std::memcpy(c.storage.get(), xs + whole * kChunkSize, rest * sizeof(double));
        std::memcpy(c.storage.get() + kChunkSize, ys + whole * kChunkSize, rest * sizeof(double));
        chunks_.push_back(std::move(c));
    }
    adopted_ = std::move(owner);
    count_ = adoptedCount_ = n;
    rebuild();
}

std::vector<SeriesData::FrozenChunk> SeriesData::freeze() const
{
    std::vector<FrozenChunk> out;
    const std::size_t whole = count_ >> kChunkBits;
    const std::size_t rest = count_ & (kChunkSize - 1);
    out.reserve(whole + 1);
    for (std::size_t k = 0; k < whole; ++k) {
        const Chunk& c = chunks_[k];
        FrozenChunk f;
        if (c.storage)
            f.keep = c.storage;
        else
            f.keep = adopted_;
        f.keepTimes = c.times;
        f.x = c.x;
        f.y = c.y;
        out.push_back(std::move(f));
    }
    if (rest > 0) {
        // The open chunk goes on growing: its points so far are copied.
        const Chunk& c = chunks_[whole];
        auto copy = std::make_shared_for_overwrite<double[]>(2 * rest);
        std::memcpy(copy.get(), c.x, rest * sizeof(double));
        std::memcpy(copy.get() + rest, c.y, rest * sizeof(double));
        FrozenChunk f;
        f.x = copy.get();
        f.y = copy.get() + rest;
        f.keep = std::move(copy);
        out.push_back(std::move(f));
    }
    return out;
}

void SeriesData::ownAll()
{
    for (Chunk& c : chunks_) {
        // Only this thread makes frozen copies, so a count of one stays one. Shared times are
        // always copied: the column and the other series hold them as well.
        if (c.storage && !c.times && c.storage.use_count() == 1)
            continue;
        Chunk own = ownedChunk();
        std::memcpy(own.storage.get(), c.x, kChunkSize * sizeof(double));
        std::memcpy(own.storage.get() + kChunkSize, c.y, kChunkSize * sizeof(double));
        c = std::move(own);
    }
    adopted_.reset();
    adoptedCount_ = 0;
}

void SeriesData::copyTo(std::vector<double>& xs, std::vector<double>& ys) const
{
    xs.reserve(xs.size() + count_);
    ys.reserve(ys.size() + count_);
    for (std::size_t at = 0; at < count_; at += kChunkSize) {
        const Chunk& c = chunks_[at >> kChunkBits];
        const std::size_t n = std::min(kChunkSize, count_ - at);
        xs.insert(xs.end(), c.x, c.x + n);
        ys.insert(ys.end(), c.y, c.y + n);
    }
}

void SeriesData::copyRaw(char* at, bool values) const
{
    for (std::size_t i = 0; i < count_; i += kChunkSize) {
        const Chunk& c = chunks_[i >> kChunkBits];
        const std::size_t n = std::min(kChunkSize, count_ - i);
        std::memcpy(at, values ? c.y : c.x, n * sizeof(double));
        at += n * sizeof(double);
    }
}

void SeriesData::copyRange(std::size_t from, std::size_t to, double* xs, double* ys) const
{
    to = std::min(to, count_);
    while (from < to) {
        const Chunk& c = chunks_[from >> kChunkBits];
        const std::size_t j = from & (kChunkSize - 1);
        const std::size_t n = std::min(kChunkSize - j, to - from);
        std::memcpy(xs, c.x + j, n * sizeof(double));
        std::memcpy(ys, c.y + j, n * sizeof(double));
        xs += n;
        ys += n;
        from += n;
    }
}

std::size_t SeriesData::adoptedPrefix(std::shared_ptr<const void>& owner, const double*& xs, const double*& ys) const
{
    // Adopted chunks have no storage and lie one after another in the adopted arrays; every change to
    // one of them gives all chunks storage of their own and lets the arrays go.
    std::size_t k = 0;
    while (adopted_ && k < chunks_.size() && !chunks_[k].storage)
        ++k;
    if (k == 0)
        return 0;
    owner = adopted_;
    xs = chunks_[0].x;
    ys = chunks_[0].y;
    return std::min(count_, k * kChunkSize);
}

void SeriesData::updateSummaries(std::size_t i, double v)
{
    const std::size_t b0 = i >> kBlockBits;
    if (b0 == levels_[0].size())
        levels_[0].push_back(kEmpty);
    widen(levels_[0][b0], v);
    // An upper level is read only for whole blocks: it takes a block below when that one is whole.
    // Widening by a block's extremes, blocks in order, keeps the first of equal values as point by
    // point does.
    for (int k = 1; k < kLevels && ((i + 1) & ((std::size_t(1) << (k * kBlockBits)) - 1)) == 0; ++k) {
        const std::size_t below = i >> (k * kBlockBits);
        auto& level = levels_[k];
        const std::size_t b = below >> kBlockBits;
        if (b == level.size())
            level.push_back(kEmpty);
        widen(level[b], levels_[k - 1][below]);
    }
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

// The summaries of all points at once, in one pass over the arrays; the same figures as appending
// the points one by one gives (ties keep the first value, as there).
void SeriesData::rebuild()
{
    ++generation_;
    for (auto& l : levels_)
        l.clear();
    nanBits_.clear();
    minY_ = kInf;
    maxY_ = -kInf;
    runStarts_.clear();
    haveX_ = false;
    minX_ = maxX_ = 0.0;
    if (count_ == 0)
        return;

    const std::size_t blocks = ((count_ - 1) >> kBlockBits) + 1;
    auto& level0 = levels_[0];
    level0.assign(blocks, kEmpty);
    nanBits_.assign(((blocks - 1) >> 6) + 1, 0);
    MinMax xRange = kEmpty;
    double before = 0.0;
    for (std::size_t at = 0; at < count_; at += kChunkSize) {
        const Chunk& c = chunks_[at >> kChunkBits];
        const std::size_t n = std::min(kChunkSize, count_ - at);
        // A run starts wherever time does not go on, as in append().
        if (!(c.x[0] >= before) || at == 0)
            runStarts_.push_back(at);
        scanTimes(c.x, n, at, runStarts_, xRange);
        before = c.x[n - 1];
        for (std::size_t j0 = 0; j0 < n; j0 += kBlockSize) {
            const std::size_t b = (at + j0) >> kBlockBits;
            MinMax m = kEmpty;
            if (widenByFast(m, c.y + j0, std::min(kBlockSize, n - j0)))
                nanBits_[b >> 6] |= std::uint64_t(1) << (b & 63);
            level0[b] = m;
        }
    }
    // NaN times take no part in the time range; with nothing but NaN times it stays at 0.
    haveX_ = !(xRange.lo == kInf && xRange.hi == -kInf);
    if (haveX_) {
        minX_ = xRange.lo;
        maxX_ = xRange.hi;
    }
    for (const MinMax& m : level0) {
        if (m.lo < minY_)
            minY_ = m.lo;
        if (m.hi > maxY_)
            maxY_ = m.hi;
    }
    for (int k = 1; k < kLevels; ++k) {
        const auto& below = levels_[k - 1];
        auto& level = levels_[k];
        level.assign(((below.size() - 1) >> kBlockBits) + 1, kEmpty);
        for (std::size_t b = 0; b < below.size(); ++b)
            widen(level[b >> kBlockBits], below[b]);
    }
}

void SeriesData::setY(std::size_t i, double v)
{
    if (i >= count_)
        return;
    ownAll();
    chunks_[i >> kChunkBits].storage[kChunkSize + (i & (kChunkSize - 1))] = v;
    rebuild();
}

void SeriesData::keepRange(std::size_t from, std::size_t to)
{
    to = std::min(to, count_);
    if (from >= to) {
        clear();
        return;
    }
    ownAll();
    if (from > 0) {
        for (std::size_t i = from; i < to; ++i) {
            const std::size_t j = i - from;
            double* dst = chunks_[j >> kChunkBits].storage.get();
            const double* src = chunks_[i >> kChunkBits].storage.get();
            dst[j & (kChunkSize - 1)] = src[i & (kChunkSize - 1)];
            dst[kChunkSize + (j & (kChunkSize - 1))] = src[kChunkSize + (i & (kChunkSize - 1))];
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
    ExtremesMerge all;
    for (std::size_t r = 0; r < runStarts_.size(); ++r) {
        const std::size_t a = lowerBound(r, t0);
        const std::size_t b = upperBound(r, t1);
        double l, h;
        if (a < b && valueExtremes(a, b, l, h))
            all.add(l, h);
    }
    if (all.found) {
        lo = all.lo;
        hi = all.hi;
    }
    return all.found;
}

std::size_t SeriesData::bytesHeld() const
{
    std::size_t n = chunks_.capacity() * sizeof(Chunk);
    for (const Chunk& c : chunks_)
        n += (c.times ? 1 : 2) * kChunkSize * sizeof(double);
    n += runStarts_.capacity() * sizeof(std::size_t);
    for (const auto& l : levels_)
        n += l.capacity() * sizeof(MinMax);
    n += nanBits_.capacity() * sizeof(std::uint64_t);
    return n;
}
