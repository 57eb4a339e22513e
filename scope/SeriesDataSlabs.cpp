#include "SeriesData.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

#include <sys/mman.h>

// The leak checker does not look into memory mapped by hand: chunk counts in a slab hold the only
// reference to an older slab's bookkeeping, which it would report as lost.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define CALDI_LEAK_CHECKED 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define CALDI_LEAK_CHECKED 1
#endif
#if defined(CALDI_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

// Chunks are carved from slabs of 2 MB, in huge pages where the system has them: a day of 20 series
// is ~28 MB of fresh memory, and page by page its first writes cost more than the points themselves
// (thousands of page faults, each tens of microseconds on a virtual machine). All series
// share the slab they carve from, so at most one slab is part-used at a time. Every chunk keeps a
// count of its own (a frozen copy holds just its chunks); a slab goes with its last chunk. Carved
// under carvingLock from any thread; released from any thread.
struct SeriesData::Slab {
    static constexpr std::size_t kBytes = std::size_t(1) << 21;
    // A chunk's points, its count and the alignment of the next one.
    static constexpr std::size_t kPerChunk = 2 * kChunkSize * sizeof(double) + 256;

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
#if defined(CALDI_LEAK_CHECKED)
        __lsan_register_root_region(base, kBytes);
#endif
#if defined(MADV_HUGEPAGE)
        ::madvise(base, kBytes, MADV_HUGEPAGE);  // advice only: without it the pages come one by one
#endif
    }
    ~Slab()
    {
#if defined(CALDI_LEAK_CHECKED)
        __lsan_unregister_root_region(base, kBytes);
#endif
        ::munmap(base, kBytes);
    }
    Slab(const Slab&) = delete;
    Slab& operator=(const Slab&) = delete;

    bool hasRoom() const { return kBytes - used >= kPerChunk; }
    void* carve(std::size_t bytes)
    {
        const std::size_t at = (used + 63) & ~std::size_t(63);
        if (at + bytes > kBytes)
            throw std::bad_alloc();
        used = at + bytes;
        return base + at;
    }

    char* base = nullptr;
    std::size_t used = 0;
};

template <typename T> struct SeriesData::SlabAllocator {
    using value_type = T;
    explicit SlabAllocator(std::shared_ptr<Slab> s) : slab(std::move(s)) {}
    template <typename U> SlabAllocator(const SlabAllocator<U>& o) : slab(o.slab) {}
    T* allocate(std::size_t n) { return static_cast<T*>(slab->carve(n * sizeof(T))); }
    void deallocate(T*, std::size_t) noexcept {}  // the slab goes as a whole
    template <typename U> bool operator==(const SlabAllocator<U>& o) const { return slab == o.slab; }

    std::shared_ptr<Slab> slab;
};

namespace {
// The slab every series carves its next chunk from. Not thread_local: this library is loaded at run
// time, and the dynamic thread-local storage of such a library trips the leak checker's scan of
// ending threads. A chunk is carved once per few thousand points, so the lock costs nothing.
std::mutex carvingLock;
std::shared_ptr<void> carvingSlab;
} // namespace

std::shared_ptr<double[]> SeriesData::carve(std::size_t n)
{
    const std::lock_guard<std::mutex> carving(carvingLock);
    auto slab = std::static_pointer_cast<Slab>(carvingSlab);
    if (!slab || !slab->hasRoom()) {
        slab = std::make_shared<Slab>();
        carvingSlab = slab;
    }
    return std::allocate_shared_for_overwrite<double[]>(SlabAllocator<double>(std::move(slab)), n);
}

SeriesData::Chunk SeriesData::ownedChunk()
{
    Chunk c;
    c.storage = carve(2 * kChunkSize);
    c.x = c.storage.get();
    c.y = c.storage.get() + kChunkSize;
    return c;
}
