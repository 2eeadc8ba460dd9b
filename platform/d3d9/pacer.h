// FramePacer: holds a device's presents to the display's refresh rate where the window
// system's swap does not wait for the refresh (the swap interval cannot be set), by sleeping
// until the next refresh is due; it never spins. The clock and the sleep can be replaced, so
// that tests step a simulated clock.
#pragma once

#include <cstdint>
#include <functional>

namespace platform::d3d9 {

class FramePacer {
public:
    using Clock = std::function<double()>;      // seconds on a monotonic clock
    using Sleep = std::function<void(double)>;  // sleeps about that many seconds

    // The steady clock and the calling thread's sleep.
    FramePacer();
    FramePacer(Clock now, Sleep sleep);

    // Refreshes per second; 0 (unknown) is 60. Starts the count again.
    void SetRate(unsigned hz);
    void SetClock(Clock now, Sleep sleep);
    // After each swap: sleeps until one period after the previous present was due. A present
    // that comes later than that starts the count again from now, with no catching up.
    void Wait();

    unsigned Rate() const { return rate; }
    std::uint64_t Sleeps() const { return sleeps; }

private:
    Clock now;
    Sleep sleep;
    unsigned rate = 60;
    double period = 1.0 / 60.0;
    double due = 0.0;  // when the next present is due
    bool started = false;
    std::uint64_t sleeps = 0;
};

}  // namespace platform::d3d9
