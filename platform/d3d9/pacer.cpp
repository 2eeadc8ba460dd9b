/*
 * Compares the clock with a due time on each Wait and sleeps off the difference; a new rate or
 * clock clears the started flag, so the next Wait returns at once and only sets a due time.
 */
#include "platform/d3d9/pacer.h"

#include <chrono>
#include <thread>
#include <utility>

namespace platform::d3d9 {
namespace {

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

}  // namespace

FramePacer::FramePacer() : FramePacer(SteadySeconds, SleepSeconds) {}

FramePacer::FramePacer(Clock now, Sleep sleep) : now(std::move(now)), sleep(std::move(sleep)) {}

void FramePacer::SetRate(unsigned hz) {
    rate = hz ? hz : 60;
    period = 1.0 / double(rate);
    started = false;
}

void FramePacer::SetClock(Clock n, Sleep s) {
    now = std::move(n);
    sleep = std::move(s);
    started = false;
}

void FramePacer::Wait() {
    const double t = now();
    if (started && t < due) {
        sleep(due - t);
        ++sleeps;
        // Stepping from the due time, not from the clock, keeps late wake-ups from adding up: at
        // 50 Hz the dues stay 1.00, 1.02, 1.04 even if a sleep ends at 1.021.
        due += period;
        return;
    }
    started = true;
    due = t + period;
}

}  // namespace platform::d3d9
