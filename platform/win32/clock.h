// Clocks: the performance counter (nanoseconds of the monotonic clock) and the millisecond
// system timer, both counted from the first use in the process. Tests of clock-driven
// behaviour put both on a simulated clock that moves only when told to.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

// Always succeeds: the counter runs at 1 000 000 000 counts per second.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
// Milliseconds; wraps around after 2^32 ms like the original.
DWORD timeGetTime();

namespace platform::clock {

// From now on both counters read a simulated time that starts where the real one stands and
// moves only through AdvanceSimulatedClockForTesting; false returns them to the real clock
// (which reads no less than the simulated time reached).
void UseSimulatedClockForTesting(bool simulated);
void AdvanceSimulatedClockForTesting(std::int64_t nanoseconds);

}  // namespace platform::clock
