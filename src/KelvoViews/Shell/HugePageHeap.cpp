#include "KelvoViews/Shell/HugePageHeap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KELVO_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELVO_SANITIZED_HEAP 1
#endif

namespace kelvo {

void useHugePageHeap()
{
#if !defined(KELVO_SANITIZED_HEAP) && defined(__GLIBC__)
    static bool done = false;
    if (done)
        return;
    done = true;

    constexpr std::size_t megabyte = std::size_t(1) << 20;
    constexpr std::size_t hugePage = 2 * megabyte;
    constexpr std::size_t reservation = 256 * megabyte;

    // Blocks up to 4 MB come from the heap rather than mappings of their
    // own, the heap grows by the whole reservation at once, and its unused
    // top is never handed back (which would split the huge pages again).
    mallopt(M_MMAP_THRESHOLD, int(4 * megabyte));
    // One heap for every thread: what a background read or save frees is
    // used again by the window's thread instead of staying in a heap of the
    // worker's own.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TOP_PAD, int(reservation));
    mallopt(M_TRIM_THRESHOLD, int(2 * reservation));

    auto *const before = static_cast<char *>(sbrk(0));
    // A block larger than what is left of the heap's top makes it grow now
    // (volatile: a compiler may drop a malloc whose block is never used).
    void *volatile grow = std::malloc(megabyte);
    std::free(grow);
    auto *const after = static_cast<char *>(sbrk(0));
    if (reinterpret_cast<std::intptr_t>(before) == -1 || after <= before)
        return; // the heap could not grow in place: malloc mapped memory instead

    // Whole huge pages inside what the heap grew by.
    const std::size_t intoPage = reinterpret_cast<std::uintptr_t>(before) % hugePage;
    char *const start = before + (intoPage == 0 ? 0 : hugePage - intoPage);
    char *const end = after - reinterpret_cast<std::uintptr_t>(after) % hugePage;
    if (end > start)
        madvise(start, std::size_t(end - start), MADV_HUGEPAGE); // no huge pages: nothing changes
#endif
}

void endHeapReservation()
{
#if !defined(KELVO_SANITIZED_HEAP) && defined(__GLIBC__)
    // glibc's own growth (its default top pad): a block of megabytes is then
    // mapped on its own once the reservation is used, and grows in place,
    // rather than being carved out of a top that every growth of the heap
    // made hundreds of megabytes larger, and copied whole, its new pages
    // faulted in one by one, each time it grows.
    mallopt(M_TOP_PAD, 128 * 1024);
#endif
}

} // namespace kelvo
