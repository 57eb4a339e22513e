#include "SeriesData.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

// Chunks are carved from slabs of 2 MB, in huge pages where the system has them: a day of 20 series
// is ~28 MB of fresh memory, and page by page its first writes cost more than the points themselves
// (thousands of page faults, each tens of microseconds on a virtual machine). All series
// share the slab they carve from, so at most one slab is part-used at a time. Every chunk keeps a
// count of its own (a frozen copy holds just its chunks); a slab goes with its last chunk. Carved
// under carvingLock from any thread; released from any thread. The counts live on the heap, not in
// the slab: a slab then holds whole chunks only (64 value chunks, 32 chunks of times and values),
// where counts beside them would leave room for two fewer.
namespace {
std::atomic<std::size_t> slabsMapped{0};
} // namespace

struct SeriesData::Slab {
    static constexpr std::size_t kBytes = std::size_t(1) << 21;

    Slab()
    {
        // Twice the size, so that a 2 MB boundary lies inside; the rest goes back at once.
        void* p = ::mmap(nullptr, 2 * kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        const std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t at = (raw + kBytes - 1) & ~std::uintptr_t(kBytes - 1);
        if (at > raw)
            ::munmap(p, at - raw);
        if (raw + 2 * kBytes > at + kBytes)
            ::munmap(reinterpret_cast<void*>(at + kBytes), raw + 2 * kBytes - (at + kBytes));
        base = reinterpret_cast<char*>(at);
#if defined(MADV_HUGEPAGE)
        ::madvise(base, kBytes, MADV_HUGEPAGE);  // advice only: without it the pages come one by one
#endif
        slabsMapped.fetch_add(1, std::memory_order_relaxed);
    }
    ~Slab()
    {
        ::munmap(base, kBytes);
        slabsMapped.fetch_sub(1, std::memory_order_relaxed);
    }
    Slab(const Slab&) = delete;
    Slab& operator=(const Slab&) = delete;

    static std::size_t aligned(std::size_t at) { return (at + 63) & ~std::size_t(63); }
    bool hasRoom(std::size_t bytes) const { return aligned(used) + bytes <= kBytes; }
    void* carve(std::size_t bytes)
    {
        const std::size_t at = aligned(used);
        if (at + bytes > kBytes)
            throw std::bad_alloc();
        used = at + bytes;
        return base + at;
    }

    char* base = nullptr;
    std::size_t used = 0;
};

namespace {
// The slab every series carves its next chunk from. Not thread_local: this library is loaded at run
// time, and the dynamic thread-local storage of such a library trips the leak checker's scan of
// ending threads. A chunk is carved once per few thousand points, so the lock costs nothing.
// Only its chunks keep it: once a cleared chart has let them go, its 2 MB go back as well.
std::mutex carvingLock;
std::weak_ptr<void> carvingSlab;
} // namespace

std::shared_ptr<double[]> SeriesData::carve(std::size_t n)
{
    // A chunk's space goes back with its slab, as a whole: the chunk only lets go of the slab.
    struct Release {
        std::shared_ptr<Slab> slab;
        void operator()(double*) const noexcept {}
    };
    const std::size_t bytes = n * sizeof(double);
    const std::lock_guard<std::mutex> carving(carvingLock);
    auto slab = std::static_pointer_cast<Slab>(carvingSlab.lock());
    if (!slab || !slab->hasRoom(bytes)) {
        slab = std::make_shared<Slab>();
        carvingSlab = slab;
    }
    double* at = static_cast<double*>(slab->carve(bytes));
    return std::shared_ptr<double[]>(at, Release{std::move(slab)});
}

namespace {
std::size_t pageRounded(std::size_t bytes)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}
} // namespace

void* seriesstorage::mapPages(std::size_t bytes)
{
    void* p = ::mmap(nullptr, pageRounded(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return p;
}

void seriesstorage::unmapPages(void* p, std::size_t bytes) noexcept
{
    ::munmap(p, pageRounded(bytes));
}

void* seriesstorage::remapPages(void* p, std::size_t oldBytes, std::size_t newBytes)
{
    void* q = ::mremap(p, pageRounded(oldBytes), pageRounded(newBytes), MREMAP_MAYMOVE);
    if (q == MAP_FAILED)
        throw std::bad_alloc();
    return q;
}

SeriesData::Chunk SeriesData::ownedChunk()
{
    Chunk c;
    c.storage = carve(2 * kChunkSize);
    c.x = c.storage.get();
    c.y = c.storage.get() + kChunkSize;
    return c;
}

std::size_t SeriesData::slabBytes()
{
    return slabsMapped.load(std::memory_order_relaxed) * Slab::kBytes;
}
