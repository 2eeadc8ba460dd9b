#include "scene/SlabPool.h"

#include <mutex>

namespace slab_pool {

namespace {

constexpr std::size_t SlabSize = std::size_t(64) * 1024;
// Blocks in steps of 8 bytes: the objects kept here are counted by the hundred thousand and
// need no more alignment than a pointer's, so a finer step wastes less of each.
constexpr std::size_t Granule = 8;
constexpr std::size_t Buckets = block_pool::MaxPooled / Granule;
static_assert(alignof(std::max_align_t) >= Granule);

constexpr std::size_t BucketOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / Granule; }
constexpr std::size_t BlockSize(std::size_t bucket) { return (bucket + 1) * Granule; }

struct FreeBlock {
    FreeBlock* next;
};

struct Bucket {
    FreeBlock* head = nullptr;
    // The uncut rest of the bucket's newest slab.
    char* next = nullptr;
    char* end = nullptr;
};

struct Pool {
    std::mutex mutex;
    Bucket buckets[Buckets];
    std::size_t slabBytes = 0;
};

// Never destroyed: objects freed while the process ends still find their lists.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

}  // namespace

void* Allocate(std::size_t size) {
    if (!block_pool::Pooling || size > block_pool::MaxPooled) return ::operator new(size);
    const std::size_t b = BucketOf(size);
    const std::size_t bytes = BlockSize(b);
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    Bucket& bucket = pool.buckets[b];
    if (FreeBlock* block = bucket.head) {
        bucket.head = block->next;
        return block;
    }
    if (std::size_t(bucket.end - bucket.next) < bytes) {
        // The slab's uncut tail (less than one block) is left unused.
        bucket.next = static_cast<char*>(::operator new(SlabSize));
        bucket.end = bucket.next + SlabSize;
        pool.slabBytes += SlabSize;
    }
    void* block = bucket.next;
    bucket.next += bytes;
    return block;
}

void Release(void* block, std::size_t size) noexcept {
    if (!block) return;
    if (!block_pool::Pooling || size > block_pool::MaxPooled) {
        ::operator delete(block);
        return;
    }
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    Bucket& bucket = pool.buckets[BucketOf(size)];
    auto* free = static_cast<FreeBlock*>(block);
    free->next = bucket.head;
    bucket.head = free;
}

std::size_t SlabBytes() {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    return pool.slabBytes;
}

}  // namespace slab_pool
