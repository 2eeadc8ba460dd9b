/*
 * Serves the global operator new from malloc and every delete from free, counting requests in
 * relaxed atomics; the array form reaches the counters through the scalar one.
 */
#include "benchmarks/heap_blocks.h"

#include <cstdlib>
#include <new>

namespace heap_blocks {
std::atomic<std::uint64_t> taken{0};
std::atomic<std::size_t> watchedSize{0};
std::atomic<std::uint64_t> watched{0};
}  // namespace heap_blocks

void* operator new(std::size_t size) {
    heap_blocks::taken.fetch_add(1, std::memory_order_relaxed);
    if (size == heap_blocks::watchedSize.load(std::memory_order_relaxed))
        heap_blocks::watched.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would read here as a failure, so zero bytes ask for one.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
