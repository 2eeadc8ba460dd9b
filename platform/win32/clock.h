// Clocks: the performance counter (nanoseconds of the monotonic clock) and the millisecond
// system timer, both counted from the first use in the process.
#pragma once

#include "platform/win32/types.h"

// Always succeeds: the counter runs at 1 000 000 000 counts per second.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
// Milliseconds; wraps around after 2^32 ms like the original.
DWORD timeGetTime();
