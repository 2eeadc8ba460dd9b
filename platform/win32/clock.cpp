#include "platform/win32/clock.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The counters start near zero, as the originals do after boot, so that the millisecond
// timer takes 49.7 days to wrap.
Clock::time_point Origin() {
    static const Clock::time_point origin = Clock::now();
    return origin;
}

}  // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = 1'000'000'000;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    count->QuadPart =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - Origin()).count();
    return TRUE;
}

DWORD timeGetTime() {
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Origin()).count();
    return static_cast<DWORD>(static_cast<std::uint64_t>(ms));
}
