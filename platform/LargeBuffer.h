#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

// Asks the system to back a large buffer that has not been touched yet with huge pages where it can.
// A day's chart stream is tens of megabytes of fresh pages: page by page, the first writes into it
// cost more than the copying itself (thousands of page faults); in 2 MB pages they cost next to
// nothing. Only whole 2 MB pages inside the buffer are advised; small buffers are left alone.
inline void preferHugePages(void* data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t page = std::uintptr_t(1) << 21;
    if (!data || bytes < 4 * page)
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // advice only: failure changes nothing
#else
    (void)data;
    (void)bytes;
#endif
}

// Keeps the allocator's mmap threshold at its starting value for the whole run. glibc raises it to the
// size of each mapped block that is freed (up to 32 MB): once an hourly save has freed its stream and its
// texts, the next save's buffers of the same size come from the worker threads' arenas, which keep them,
// and every day of a recording leaves tens of megabytes behind. With the threshold fixed, a large block is
// mapped for its use and given back when it is freed; the trim threshold stays fixed with it. Called
// first thing in main, before any thread starts.
inline void keepLargeBlocksMapped()
{
#if defined(__GLIBC__)
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

} // namespace platform
