// The heap blocks a benchmark program takes: linking heap_blocks.cpp replaces the global
// operator new and delete (in a file of their own, so that no caller sees them inline and the
// compiler never pairs an inlined malloc with a delete). Benchmarks read the counts before and
// after the work they measure.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace heap_blocks {
// Every block taken.
extern std::atomic<std::uint64_t> taken;
// Blocks of `watchedSize` bytes (0: none), for a benchmark that counts one kind of object.
extern std::atomic<std::size_t> watchedSize;
extern std::atomic<std::uint64_t> watched;
}  // namespace heap_blocks
