// BlockPool: size-bucketed free lists for the small objects born and freed by the thousand each
// second (particles, their transforms, holder cells). A freed block goes onto its size's list
// and the next object of that size reuses it, so steady births take no heap block. Each thread
// keeps its own lists (no locking; a block freed on another thread joins that thread's lists),
// each list holds a bounded number of blocks (the rest go back to the heap), and a thread's
// lists are emptied when it ends. Under the address sanitizer every block comes from and goes
// back to the heap, so a use after free is still caught.
#pragma once

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VX_BLOCK_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_BLOCK_POOL_BYPASS 1
#endif
#endif

namespace block_pool {

// Blocks are kept in steps of 16 bytes up to 512; larger sizes always use the heap.
inline constexpr std::size_t Granule = 16;
inline constexpr std::size_t MaxPooled = 512;
inline constexpr std::size_t Buckets = MaxPooled / Granule;
// Most free blocks one list keeps (about 16 MB over all lists at most per thread).
inline constexpr std::size_t MaxFreeBytesPerBucket = std::size_t(1) << 19;

#if defined(VX_BLOCK_POOL_BYPASS)
inline constexpr bool Pooling = false;
#else
inline constexpr bool Pooling = true;
#endif

namespace detail {

struct FreeBlock {
    FreeBlock* next;
};

struct Lists {
    FreeBlock* head[Buckets] = {};
    std::size_t count[Buckets] = {};

    constexpr Lists() = default;
    Lists(const Lists&) = delete;
    Lists& operator=(const Lists&) = delete;
    ~Lists();
};

// Set once the thread's lists are gone: blocks freed later (by objects destroyed after them at
// thread or program end) go straight back to the heap.
inline thread_local bool drained = false;
inline thread_local Lists lists;

inline Lists::~Lists() {
    drained = true;
    for (std::size_t b = 0; b < Buckets; ++b) {
        while (FreeBlock* block = head[b]) {
            head[b] = block->next;
            ::operator delete(static_cast<void*>(block));
        }
        count[b] = 0;
    }
}

constexpr std::size_t BucketOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / Granule; }
constexpr std::size_t BlockSize(std::size_t bucket) { return (bucket + 1) * Granule; }

}  // namespace detail

// A block of at least `size` bytes, aligned for any ordinary type.
inline void* Allocate(std::size_t size) {
    if (!Pooling || size > MaxPooled) return ::operator new(size);
    const std::size_t b = detail::BucketOf(size);
    if (!detail::drained) {
        detail::Lists& l = detail::lists;
        if (detail::FreeBlock* block = l.head[b]) {
            l.head[b] = block->next;
            --l.count[b];
            return block;
        }
    }
    return ::operator new(detail::BlockSize(b));
}

// Gives back a block from Allocate with the same size.
inline void Release(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (!Pooling || size > MaxPooled) {
        ::operator delete(block);
        return;
    }
    const std::size_t b = detail::BucketOf(size);
    if (!detail::drained) {
        detail::Lists& l = detail::lists;
        if (l.count[b] * detail::BlockSize(b) < MaxFreeBytesPerBucket) {
            auto* free = static_cast<detail::FreeBlock*>(block);
            free->next = l.head[b];
            l.head[b] = free;
            ++l.count[b];
            return;
        }
    }
    ::operator delete(block);
}

// Free blocks this thread's list of `size` holds (0 when not pooling).
inline std::size_t FreeBlocks(std::size_t size) {
    if (!Pooling || size > MaxPooled || detail::drained) return 0;
    return detail::lists.count[detail::BucketOf(size)];
}

// A standard allocator over a pool's Allocate and Release (sized).
template <class T, void* (*Take)(std::size_t), void (*Give)(void*, std::size_t) noexcept>
struct PoolAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = PoolAllocator<U, Take, Give>;
    };
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U, Take, Give>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(Take(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { Give(p, n * sizeof(T)); }
    template <class U>
    friend bool operator==(const PoolAllocator&, const PoolAllocator<U, Take, Give>&) noexcept {
        return true;
    }
};

// The allocator over this pool, for the short element arrays each birth makes (a particle's
// transform chain, an effects vector's clones).
template <class T>
using Allocator = PoolAllocator<T, Allocate, Release>;

}  // namespace block_pool

// Class-specific allocation from a pool's namespace (its Allocate and sized Release).
#define VX_POOLED_BY(pool)                                                       \
    static void* operator new(std::size_t size) { return pool::Allocate(size); } \
    static void operator delete(void* block, std::size_t size) noexcept {        \
        pool::Release(block, size);                                              \
    }

// Class-specific allocation from the pool: put VX_BLOCK_POOLED in a base class with a virtual
// destructor, so every class derived from it is allocated and freed by its own size.
#define VX_BLOCK_POOLED VX_POOLED_BY(block_pool)
