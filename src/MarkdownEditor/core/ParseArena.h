#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

struct cmark_mem;

namespace kelvo {

// The memory of one parse. cmark-gfm allocates a small block for every node
// and string of a document and frees them one by one again; a bump arena
// makes both nearly free, and the whole document goes at once when the arena
// is destroyed. Its chunks are kept on a per-thread free list, so the next
// parse reuses memory that is already mapped.
//
// cmark's allocator functions carry no context, so the arena a call belongs
// to is the one made current by a Scope. Every call into cmark that may
// allocate (parsing, and reading literals, URLs and info strings, which the
// library converts on first access) must run inside a Scope of the arena that
// owns the document.
class ParseArena
{
public:
    ParseArena() = default;
    ~ParseArena();
    ParseArena(const ParseArena &) = delete;
    ParseArena &operator=(const ParseArena &) = delete;

    // The allocator to hand to cmark_parser_new_with_mem.
    static cmark_mem *allocator();
    // Hands the memory kept on this thread for the next parse back to the
    // system: for a thread that parsed once and may not parse again soon.
    static void releaseKeptMemory();

    class Scope
    {
    public:
        explicit Scope(ParseArena &arena);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        ParseArena *m_previous;
    };

    void *allocate(std::size_t size, bool zeroed);
    void *reallocate(void *block, std::size_t size);

    // An array of `count` value-initialised T in the arena (T must be
    // trivially destructible: nothing is destroyed).
    template<typename T>
    T *makeArray(std::size_t count)
    {
        static_assert(std::is_trivially_destructible_v<T>);
        T *array = static_cast<T *>(allocate(count * sizeof(T), false));
        for (std::size_t i = 0; i < count; ++i)
            new (array + i) T();
        return array;
    }

private:
    struct Chunk
    {
        char *data = nullptr;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    Chunk &chunkFor(std::size_t bytes);

    std::vector<Chunk> m_chunks; // the last one is the one being filled
    char *m_lastBlock = nullptr; // for growing the newest block in place
};

// Asks for huge pages for the whole 2 MB pages within [data, data + bytes)
// of memory not yet written. The arrays a long text needs anew at every
// keystroke (the syntax tree's records, the line map's lines) are a hundred
// megabytes: in 4 KB pages that is tens of thousands of page faults, which
// cost more than the copying itself. Only a hint; where the system has no
// huge pages nothing changes.
void adviseHugePages(const void *data, std::size_t bytes);

// Whether memory of this size is worth adviseHugePages.
constexpr bool isHugeAllocation(std::size_t bytes)
{
    return bytes >= std::size_t(8) * 1024 * 1024;
}

} // namespace kelvo
