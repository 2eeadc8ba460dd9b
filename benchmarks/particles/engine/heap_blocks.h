// The heap blocks this benchmark program takes while `counting` is set: it replaces the global
// operator new and delete (in a file of their own, so that no caller sees them inline).
#pragma once

#include <atomic>
#include <cstdint>

namespace heap_blocks {
extern std::atomic<bool> counting;
extern std::atomic<std::uint64_t> taken;
}  // namespace heap_blocks
