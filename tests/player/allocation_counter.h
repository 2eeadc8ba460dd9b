// Heap allocations counted by the test binary's own operator new while `counting` is set.
#pragma once

#include <atomic>

namespace allocation_counter {
extern std::atomic<long> allocations;
extern std::atomic<bool> counting;
}  // namespace allocation_counter
