#include "platform/win32/clock.h"

#include <atomic>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The counters start near zero, as the originals do after boot, so that the millisecond
// timer takes 49.7 days to wrap.
Clock::time_point Origin() {
    static const Clock::time_point origin = Clock::now();
    return origin;
}

// Nanoseconds since the origin; while simulated, the simulated reading. `offset` keeps the
// real clock from reading less than a simulated time that ran ahead of it.
std::atomic<bool> simulated{false};
std::atomic<std::int64_t> simulatedNow{0};
std::atomic<std::int64_t> offset{0};

std::int64_t RealNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - Origin()).count() +
           offset.load();
}

std::int64_t Now() { return simulated.load() ? simulatedNow.load() : RealNow(); }

}  // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = 1'000'000'000;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    count->QuadPart = Now();
    return TRUE;
}

DWORD timeGetTime() {
    return static_cast<DWORD>(static_cast<std::uint64_t>(Now() / 1'000'000));
}

namespace platform::clock {

void UseSimulatedClockForTesting(bool on) {
    if (on == simulated.load()) return;
    if (on) {
        simulatedNow = RealNow();
    } else {
        const std::int64_t real = RealNow();
        if (simulatedNow.load() > real) offset += simulatedNow.load() - real;
    }
    simulated = on;
}

void AdvanceSimulatedClockForTesting(std::int64_t nanoseconds) {
    if (nanoseconds > 0) simulatedNow += nanoseconds;
}

}  // namespace platform::clock
