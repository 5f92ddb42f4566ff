#include "MarkdownEditor/core/ParseArena.h"

#include <QtCore/QtGlobal>
#include <cmark-gfm.h>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>

// Under AddressSanitizer the arena poisons what is not handed out and leaves
// a red zone after every block, so that the fuzzer still catches overruns.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_ARENA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELVO_ARENA_ASAN 1
#endif
#ifdef KELVO_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#define KELVO_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define KELVO_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
constexpr std::size_t kRedZone = 32;
#else
#define KELVO_POISON(address, size) ((void)(address), (void)(size))
#define KELVO_UNPOISON(address, size) ((void)(address), (void)(size))
constexpr std::size_t kRedZone = 0;
#endif

namespace kelvo {

namespace {

constexpr std::size_t kChunkSize = std::size_t(1024) * 1024;
constexpr std::size_t kAlignment = 16;
constexpr std::size_t kHeader = kAlignment; // the block's size, kept before it
constexpr std::size_t kPageRound = std::size_t(64) * 1024;
constexpr std::size_t kPoolLimit = std::size_t(64) * 1024 * 1024; // bytes kept for reuse per thread

thread_local ParseArena *t_current = nullptr;

// Memory regions come straight from mmap, so that the arena neither
// disturbs nor depends on the heuristics of the general allocator, and are
// kept for the next parse up to a limit.
struct Region
{
    char *data = nullptr;
    std::size_t size = 0;
};

struct RegionPool
{
    std::vector<Region> regions;
    std::size_t bytes = 0;
    ~RegionPool() { clear(); }
    void clear()
    {
        for (const Region &region : regions) {
            KELVO_UNPOISON(region.data, region.size);
            munmap(region.data, region.size);
        }
        regions.clear();
        bytes = 0;
    }
};
thread_local RegionPool t_pool;

Region acquire(std::size_t size)
{
    size = (size + kPageRound - 1) / kPageRound * kPageRound;
    auto &pool = t_pool.regions;
    auto best = pool.end();
    for (auto it = pool.begin(); it != pool.end(); ++it) {
        if (it->size >= size && it->size <= 2 * size && (best == pool.end() || it->size < best->size))
            best = it;
    }
    if (best != pool.end()) {
        const Region region = *best;
        t_pool.bytes -= region.size;
        *best = pool.back();
        pool.pop_back();
        return region;
    }
    void *data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        qFatal("out of memory while parsing Markdown");
    if (isHugeAllocation(size))
        adviseHugePages(data, size);
    KELVO_POISON(data, size);
    return { static_cast<char *>(data), size };
}

void release(const Region &region)
{
    KELVO_POISON(region.data, region.size);
    if (t_pool.bytes + region.size <= kPoolLimit) {
        t_pool.regions.push_back(region);
        t_pool.bytes += region.size;
    } else {
        // The shadow outlives the mapping: whatever is mapped here next
        // would read as poisoned.
        KELVO_UNPOISON(region.data, region.size);
        munmap(region.data, region.size);
    }
}

std::size_t aligned(std::size_t size)
{
    return (size + kAlignment - 1) & ~(kAlignment - 1);
}

std::size_t &sizeOf(void *block)
{
    return *reinterpret_cast<std::size_t *>(static_cast<char *>(block) - kHeader);
}

// Used only if cmark allocates outside any Scope, which is a programming
// error; such memory lives until the thread ends rather than being lost or
// freed wrongly.
ParseArena &fallback()
{
    static thread_local ParseArena arena;
    return arena;
}

ParseArena &current()
{
    if (Q_LIKELY(t_current))
        return *t_current;
    Q_ASSERT_X(false, "ParseArena", "cmark allocated outside an arena scope");
    return fallback();
}

void *arenaCalloc(std::size_t count, std::size_t size)
{
    if (size != 0 && count > std::size_t(-1) / 2 / size)
        return nullptr;
    return current().allocate(count * size, true);
}

void *arenaRealloc(void *block, std::size_t size)
{
    return current().reallocate(block, size);
}

void arenaFree(void *)
{
    // Blocks go with their arena.
}

cmark_mem g_allocator { arenaCalloc, arenaRealloc, arenaFree };

} // namespace

void ParseArena::releaseKeptMemory()
{
    t_pool.clear();
}

cmark_mem *ParseArena::allocator()
{
    return &g_allocator;
}

ParseArena::Scope::Scope(ParseArena &arena)
    : m_previous(t_current)
{
    t_current = &arena;
}

ParseArena::Scope::~Scope()
{
    t_current = m_previous;
}

ParseArena::~ParseArena()
{
    for (const Chunk &chunk : m_chunks)
        release({ chunk.data, chunk.size });
}

ParseArena::Chunk &ParseArena::chunkFor(std::size_t bytes)
{
    if (!m_chunks.empty() && m_chunks.back().size - m_chunks.back().used >= bytes)
        return m_chunks.back();
    if (bytes > kChunkSize / 4) {
        // A large block gets a region of its own, kept before the chunk
        // being filled so that the small blocks go on filling that one.
        const Region region = acquire(bytes);
        const Chunk chunk { region.data, region.size, 0 };
        if (m_chunks.empty()) {
            m_chunks.push_back(chunk);
            return m_chunks.back();
        }
        m_chunks.insert(m_chunks.end() - 1, chunk);
        return m_chunks[m_chunks.size() - 2];
    }
    const Region region = acquire(kChunkSize);
    m_chunks.push_back({ region.data, region.size, 0 });
    return m_chunks.back();
}

void *ParseArena::allocate(std::size_t size, bool zeroed)
{
    const std::size_t bytes = kHeader + aligned(size) + kRedZone;
    Chunk &chunk = Q_LIKELY(!m_chunks.empty() && m_chunks.back().size - m_chunks.back().used >= bytes)
        ? m_chunks.back()
        : chunkFor(bytes);
    char *block = chunk.data + chunk.used + kHeader;
    chunk.used += bytes;
    KELVO_UNPOISON(block - kHeader, kHeader + size);
    // The header is cleared first: the parser reads the byte before a
    // buffer of text now and then (an e-mail autolink looks for "mailto:"
    // in front of its address, one byte past the buffer's start), and a
    // byte that an earlier parse left there would make the same text read
    // otherwise from one parse to the next.
    std::memset(block - kHeader, 0, kHeader);
    sizeOf(block) = size;
    if (zeroed)
        std::memset(block, 0, size);
    m_lastBlock = block;
    return block;
}

void *ParseArena::reallocate(void *block, std::size_t size)
{
    if (!block)
        return allocate(size, false);
    const std::size_t old = sizeOf(block);
    if (size <= old)
        return block;
    // The newest block of the chunk being filled grows where it is.
    if (block == m_lastBlock && !m_chunks.empty()) {
        Chunk &chunk = m_chunks.back();
        char *end = static_cast<char *>(block) + aligned(old) + kRedZone;
        const std::size_t extra = aligned(size) - aligned(old);
        if (end == chunk.data + chunk.used && chunk.size - chunk.used >= extra) {
            chunk.used += extra;
            KELVO_UNPOISON(block, size);
            sizeOf(block) = size;
            return block;
        }
    }
    void *moved = allocate(size, false);
    std::memcpy(moved, block, old);
    return moved;
}

void adviseHugePages(const void *data, std::size_t bytes)
{
    constexpr std::size_t kHugePage = std::size_t(2) * 1024 * 1024;
    char *start = static_cast<char *>(const_cast<void *>(data));
    const std::size_t lead = (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
    if (bytes <= lead)
        return;
    if (const std::size_t length = (bytes - lead) / kHugePage * kHugePage; length > 0)
        madvise(start + lead, length, MADV_HUGEPAGE);
}

} // namespace kelvo
