// The pacing of presents where the swap does not wait for the refresh, on a simulated clock:
// one sleep per present that comes early, up to the next refresh, and none when late.
#include "platform/d3d9/pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::d3d9 {
namespace {

struct SimulatedClock {
    double t = 100.0;
    std::vector<double> sleeps;
    FramePacer Pacer() {
        return FramePacer([this] { return t; },
                          [this](double s) {
                              sleeps.push_back(s);
                              t += s;
                          });
    }
};

TEST(FramePacer, PresentsComeOncePerRefreshAndSleepOnlyWhenEarly) {
    struct Case {
        const char* name;
        unsigned hz;
        double work;            // seconds each frame takes before its present
        unsigned expectedRate;  // the rate paced to
        int sleeps;             // over 10 presents
        double sleepEach;       // each sleep's length
    };
    const Case cases[] = {
        {"60 Hz, a quick frame", 60, 0.004, 60, 9, 1.0 / 60 - 0.004},
        {"unknown rate is 60 Hz", 0, 0.004, 60, 9, 1.0 / 60 - 0.004},
        {"144 Hz", 144, 0.001, 144, 9, 1.0 / 144 - 0.001},
        {"a frame slower than the refresh", 60, 0.020, 60, 0, 0.0},
        {"a frame that takes no time", 60, 0.0, 60, 9, 1.0 / 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedClock clock;
        FramePacer pacer = clock.Pacer();
        pacer.SetRate(c.hz);
        EXPECT_EQ(pacer.Rate(), c.expectedRate);
        std::vector<double> presents;
        for (int i = 0; i < 10; ++i) {
            clock.t += c.work;
            pacer.Wait();
            presents.push_back(clock.t);
        }
        ASSERT_EQ(int(clock.sleeps.size()), c.sleeps);
        EXPECT_EQ(pacer.Sleeps(), std::uint64_t(c.sleeps));
        for (double s : clock.sleeps) EXPECT_NEAR(s, c.sleepEach, 1e-9);
        const double spacing = c.work > 1.0 / c.expectedRate ? c.work : 1.0 / c.expectedRate;
        for (std::size_t i = 1; i < presents.size(); ++i)
            EXPECT_NEAR(presents[i] - presents[i - 1], spacing, 1e-9);
    }
}

TEST(FramePacer, ALateFrameStartsTheCountAgainWithoutCatchingUp) {
    SimulatedClock clock;
    FramePacer pacer = clock.Pacer();
    pacer.SetRate(50);  // 20 ms
    pacer.Wait();       // the first present is never held
    EXPECT_TRUE(clock.sleeps.empty());
    clock.t += 0.005;
    pacer.Wait();  // held to 20 ms after the first
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_NEAR(clock.sleeps[0], 0.015, 1e-9);
    clock.t += 0.100;  // a stall of five refreshes
    pacer.Wait();
    EXPECT_EQ(clock.sleeps.size(), 1u);
    const double late = clock.t;
    // The next quick frames are paced from the late present, not rushed to make up for it.
    clock.t += 0.002;
    pacer.Wait();
    ASSERT_EQ(clock.sleeps.size(), 2u);
    EXPECT_NEAR(clock.t, late + 0.020, 1e-9);
    // A new rate (a device reset) starts the count again as well.
    pacer.SetRate(100);
    clock.t += 0.001;
    pacer.Wait();
    EXPECT_EQ(clock.sleeps.size(), 2u);
    clock.t += 0.001;
    pacer.Wait();
    ASSERT_EQ(clock.sleeps.size(), 3u);
    EXPECT_NEAR(clock.sleeps[2], 0.009, 1e-9);
}

}  // namespace
}  // namespace platform::d3d9
