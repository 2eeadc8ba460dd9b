// SlabPool: blocks for the small objects that live by the hundred thousand at once (the
// particles of the particle controls, their routines and routine lists). Blocks are cut from
// 64 KB slabs, so a block costs its size rounded up to 8 bytes and no heap header of its own,
// and a freed block waits on its size's list for the next object of that size. Slabs stay for
// the life of the process: what a heavy slide held is reused by the next one rather than given
// back, and the live particles of the whole show are bounded by its allowance. One lock guards
// the lists, since monitors and loads make particles on threads of their own. Under the address
// sanitizer every block comes from and goes back to the heap, so a use after free is still
// caught.
#pragma once

#include <cstddef>
#include <new>

#include "scene/BlockPool.h"

namespace slab_pool {

// Sizes are kept in steps of 8 bytes up to block_pool::MaxPooled; larger ones always use the
// heap. Blocks are aligned for a pointer, not for every type: the classes kept here need no more.
void* Allocate(std::size_t size);
// Gives back a block from Allocate with the same size.
void Release(void* block, std::size_t size) noexcept;
// The bytes of slab memory the pool holds (0 when not pooling), for the benchmarks.
std::size_t SlabBytes();

// A standard allocator over the slabs, for a particle's list of routines.
template <class T>
using Allocator = block_pool::PoolAllocator<T, Allocate, Release>;

}  // namespace slab_pool

// Class-specific allocation from the slabs: put VX_SLAB_POOLED in a base class with a virtual
// destructor (or in a final class), so every object is allocated and freed by its own size.
#define VX_SLAB_POOLED VX_POOLED_BY(slab_pool)
