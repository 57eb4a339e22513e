#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// The points of one chart series, kept in arrival order (a clock change may step time back).
// Points live in fixed-size chunks, so a growing recording never reallocates or copies what it has,
// and min/max summaries per block of points let range extremes and per-pixel drawing skip whole blocks.
// Stretches of non-decreasing time ("runs") are tracked so that time look-ups stay binary searches.
// A loaded chart's points can be adopted as they are: whole chunks then look into the loaded arrays
// (kept alive by their owner, never written), and the first change to a point copies them.
// The series of a live chart take one point per row, all at the row's time: appended with the chart's
// SeriesTimes, a series that is in step with it keeps only its values and its chunks look into the
// column's chunks (which are never written again once a point refers to them).
class SeriesTimes;

// Extremes gathered part by part (the runs of a series, the series of an axis): the first part sets
// them, each further part widens them. Both stay 0 while no part came.
struct ExtremesMerge {
    double lo = 0.0;
    double hi = 0.0;
    bool found = false;
    void add(double partLo, double partHi)
    {
        lo = found ? std::min(lo, partLo) : partLo;
        hi = found ? std::max(hi, partHi) : partHi;
        found = true;
    }
};

// Storage for a series' summaries: large ones always in pages mapped for them alone, so that a cleared
// chart's summaries go back to the system at once. The allocator maps blocks of that size only when
// its heap has no free room for them; from the heap they leave holes of over a hundred kilobytes per
// series (a day's chart of 20 series: over a megabyte after each rotation) that it keeps until
// something trims it. Smaller ones come from the heap, whose warm pages a file view's summaries reuse.
// Mapped ones grow by moving their pages, never by copying them into fresh ones: the summaries of a
// live chart's series all grow at the same row, and a copy of each (with the first touch of every
// page of the copy) held the chart's thread for tens of milliseconds on a virtual machine.
namespace seriesstorage {
void* mapPages(std::size_t bytes);
void unmapPages(void* p, std::size_t bytes) noexcept;
// A mapping of mapPages(oldBytes) grown to newBytes, its contents kept (its pages moved, not copied).
void* remapPages(void* p, std::size_t oldBytes, std::size_t newBytes);
constexpr std::size_t kMapFrom = 128 * 1024;

// A growing array of plain values, as much of std::vector as the summaries use.
template <typename T> class Vector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Vector() = default;
    ~Vector() { release(); }
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    void clear() { size_ = 0; }
    void push_back(const T& v)
    {
        if (size_ == capacity_)
            reallocate(std::max<std::size_t>(16, capacity_ * 2));
        data_[size_++] = v;
    }
    void assign(std::size_t n, const T& v)
    {
        if (n > capacity_)
            reallocate(n);
        std::fill(data_, data_ + n, v);
        size_ = n;
    }
    void swap(Vector& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    static bool mapped(std::size_t bytes) { return bytes >= kMapFrom; }
    void reallocate(std::size_t capacity)
    {
        const std::size_t oldBytes = capacity_ * sizeof(T);
        const std::size_t bytes = capacity * sizeof(T);
        T* p = nullptr;
        if (data_ && mapped(oldBytes) && mapped(bytes)) {
            p = static_cast<T*>(remapPages(data_, oldBytes, bytes));
        } else {
            p = static_cast<T*>(mapped(bytes) ? mapPages(bytes) : ::operator new(bytes));
            if (size_ > 0)
                std::memcpy(static_cast<void*>(p), data_, size_ * sizeof(T));
            free(data_, oldBytes);
        }
        data_ = p;
        capacity_ = capacity;
    }
    static void free(T* data, std::size_t bytes) noexcept
    {
        if (!data)
            return;
        if (mapped(bytes))
            unmapPages(data, bytes);
        else
            ::operator delete(data);
    }
    void release() noexcept
    {
        free(data_, capacity_ * sizeof(T));
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};
} // namespace seriesstorage

class SeriesData {
public:
    static constexpr int kChunkBits = 12;
    static constexpr std::size_t kChunkSize = std::size_t(1) << kChunkBits;  // points per chunk
    static constexpr int kBlockBits = 4;
    static constexpr std::size_t kBlockSize = std::size_t(1) << kBlockBits;  // points per summary block

    struct MinMax {
        double lo;
        double hi;
    };

    SeriesData();
    ~SeriesData();
    SeriesData(const SeriesData&) = delete;
    SeriesData& operator=(const SeriesData&) = delete;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Changes with every change to the points: work done on them is known to still hold while it
    // stays the same.
    std::uint64_t generation() const { return generation_; }
    double x(std::size_t i) const { return chunks_[i >> kChunkBits].x[i & (kChunkSize - 1)]; }
    double y(std::size_t i) const { return chunks_[i >> kChunkBits].y[i & (kChunkSize - 1)]; }

    void append(double x, double y);
    // Appends the value y at the last time of times; shares the time with the column where this series
    // is in step with it (its next point is the column's last), else keeps a copy as append(x, y) does.
    void append(const SeriesTimes& times, double y);
    // Appends n points at once (the summaries are worked out once, not point by point).
    void append(const double* xs, const double* ys, std::size_t n);
    // Lets every point go, with the memory that held them.
    void clear();
    // Trades points with other, summaries and all: points filled on another thread go in at once.
    void swap(SeriesData& other) noexcept;
    // Replaces the points by the n points of xs and ys without copying them; owner keeps both arrays
    // alive, and they must not change while it does.
    void adopt(std::shared_ptr<const void> owner, const double* xs, const double* ys, std::size_t n);
    // Whether the points are still exactly the ones adopted from owner (none changed or added).
    bool holdsAdopted(const void* owner) const { return owner && adopted_.get() == owner && count_ == adoptedCount_; }
    // Appends every time and every value to the two arrays.
    void copyTo(std::vector<double>& xs, std::vector<double>& ys) const;
    // Writes every time / every value as raw doubles to at (size() x 8 bytes, need not be aligned).
    void copyTimesTo(char* at) const { copyRaw(at, false); }
    void copyValuesTo(char* at) const { copyRaw(at, true); }
    // Copies the points with index in [from, to) to xs and ys.
    void copyRange(std::size_t from, std::size_t to, double* xs, double* ys) const;
    // The points as they stand now, readable on any thread for as long as the chunks are held: whole
    // chunks are shared (a later change to one of them copies it first), the last partial one is
    // copied. Chunk k holds points k * kChunkSize on.
    struct FrozenChunk {
        std::shared_ptr<const void> keep;
        std::shared_ptr<const void> keepTimes;  // the time column's chunk, where the times are shared
        const double* x = nullptr;
        const double* y = nullptr;
    };
    std::vector<FrozenChunk> freeze() const;
    // How many leading points still lie, unchanged, in adopted arrays (whole chunks): those arrays
    // (xs, ys, kept alive by owner) can be read on any thread while owner is held.
    std::size_t adoptedPrefix(std::shared_ptr<const void>& owner, const double*& xs, const double*& ys) const;
    // Replaces the value of one point / every point (keeps the times).
    void setY(std::size_t i, double y);
    template <typename Fn> void transformY(Fn fn)
    {
        ownAll();
        for (std::size_t i = 0; i < count_; ++i) {
            double& v = chunks_[i >> kChunkBits].storage[kChunkSize + (i & (kChunkSize - 1))];
            v = fn(v);
        }
        rebuild();
    }
    // Changes every time (keeps the values), e.g. a shift of the whole series.
    template <typename Fn> void transformX(Fn fn)
    {
        ownAll();
        for (std::size_t i = 0; i < count_; ++i) {
            double& v = chunks_[i >> kChunkBits].storage[i & (kChunkSize - 1)];
            v = fn(v);
        }
        rebuild();
    }
    // Keeps only the points with index in [from, to).
    void keepRange(std::size_t from, std::size_t to);

    // Whole-series figures (NaN values are left out of the value extremes).
    double firstX() const { return count_ ? x(0) : 0.0; }
    double lastX() const { return count_ ? x(count_ - 1) : 0.0; }
    double lastY() const { return count_ ? y(count_ - 1) : 0.0; }
    double minX() const { return minX_; }
    double maxX() const { return maxX_; }
    bool hasValues() const { return minY_ <= maxY_; }  // at least one value that is a number
    double minY() const { return minY_; }
    double maxY() const { return maxY_; }

    // True when every time follows its predecessor or equals it.
    bool ordered() const { return runStarts_.size() <= 1; }
    std::size_t runCount() const { return runStarts_.size(); }
    std::size_t runBegin(std::size_t r) const { return runStarts_[r]; }
    std::size_t runEnd(std::size_t r) const { return r + 1 < runStarts_.size() ? runStarts_[r + 1] : count_; }
    // Within run r: first index with x >= t, first index with x > t.
    std::size_t lowerBound(std::size_t r, double t) const;
    std::size_t upperBound(std::size_t r, double t) const;

    // Value extremes over the points with index in [from, to); false when none of them is a number.
    bool valueExtremes(std::size_t from, std::size_t to, double& lo, double& hi) const;
    // Value extremes over the points whose time lies in [t0, t1] (ends included).
    bool valueExtremesInTime(double t0, double t1, double& lo, double& hi) const;

    // Summary of block b (points b*kBlockSize ...), and whether that block holds a NaN value.
    const MinMax& block(std::size_t b) const { return levels_[0][b]; }
    bool blockHasNaN(std::size_t b) const { return (nanBits_[b >> 6] >> (b & 63)) & 1u; }

    // Bytes held for the points and their summaries (for the benchmark's bytes-per-point figure).
    std::size_t bytesHeld() const;
    // Bytes mapped for points now, all series together (for the benchmarks' memory figures).
    static std::size_t slabBytes();

private:
    friend class SeriesTimes;
    // kChunkSize times, then kChunkSize values: in storage of its own, or in adopted arrays. The
    // storage is shared with frozen copies (freeze) and never written while they hold it. A chunk
    // whose times lie in a time column's chunk holds just the values in its storage.
    struct Chunk {
        const double* x = nullptr;
        const double* y = nullptr;
        std::shared_ptr<double[]> storage;  // empty for adopted points
        std::shared_ptr<double[]> times;    // the time column's chunk, when the times are shared
    };
    struct Slab;
    // n doubles carved from the shared slab (SeriesDataSlabs.cpp).
    static std::shared_ptr<double[]> carve(std::size_t n);
    // A chunk with storage of its own for times and values.
    static Chunk ownedChunk();
    // Gives a last chunk that shares its times storage of its own, so points can be added to it.
    void ownLastTimes();
    void noteAppended(std::size_t i, double x, double y);
    void copyRaw(char* at, bool values) const;
    // Gives every chunk storage of its own that no frozen copy shares, so points can change.
    void ownAll();
    void rebuild();
    void updateSummaries(std::size_t i, double v);
    void noteX(double xv);

    std::vector<Chunk> chunks_;
    std::size_t count_ = 0;
    std::uint64_t generation_ = 0;
    std::shared_ptr<const void> adopted_;  // owner of the adopted arrays
    std::size_t adoptedCount_ = 0;
    seriesstorage::Vector<std::size_t> runStarts_;
    // levels_[k][b]: extremes of the k-th summary level (block size kBlockSize^(k+1)).
    static constexpr int kLevels = 4;
    seriesstorage::Vector<MinMax> levels_[kLevels];
    seriesstorage::Vector<std::uint64_t> nanBits_;
    bool haveX_ = false;
    double minX_ = 0.0, maxX_ = 0.0;
    double minY_, maxY_;
};

// The times of a chart's rows, one column for every series that takes a point in each row. Index i is
// the time of the row that gave the series in step their point i. Times are only ever added: a chunk
// is never written at an index that was appended before, and a restart begins new chunks.
class SeriesTimes {
public:
    std::size_t size() const { return count_; }
    double last() const { return last_; }
    void append(double x);
    // The next time appended gets index `index`; the column lets its chunks go (series that share
    // them keep them).
    void restartAt(std::size_t index);

private:
    friend class SeriesData;
    std::vector<std::shared_ptr<double[]>> chunks_;  // chunk k holds indexes k * kChunkSize on
    std::size_t start_ = 0;                          // the first index appended since the restart
    std::size_t count_ = 0;
    double last_ = 0.0;
};
