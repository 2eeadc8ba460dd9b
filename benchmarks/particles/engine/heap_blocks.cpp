/*
 * Backs plain new and delete with malloc and free, and adds one to a shared tally per request
 * while the flag is set.
 */
#include "benchmarks/particles/engine/heap_blocks.h"

#include <cstdlib>
#include <new>

namespace heap_blocks {
std::atomic<bool> counting{false};
std::atomic<std::uint64_t> taken{0};
}  // namespace heap_blocks

void* operator new(std::size_t size) {
    if (heap_blocks::counting.load(std::memory_order_relaxed))
        heap_blocks::taken.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null without having failed, so a zero-byte request asks for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the scalar form, so an array counts as one block.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
