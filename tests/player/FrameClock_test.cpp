/*
 * Drives a frame clock with a hand-moved time source and checks the seconds it returns for its
 * timer commands. The source ticks 1000 times a second, so a step of 16 counts must come back as
 * 0.016. An elapsed query also moves the clock's own reference point, so the order of the queries
 * matters. The last test uses the process clock, where real time passes and only signs and order
 * can be checked.
 */
#include "player/FrameClock.h"

#include <gtest/gtest.h>

namespace {

// A counter the test moves by hand.
class ManualSource final : public FrameClockSource {
public:
    bool Frequency(std::int64_t* countsPerSecond) override {
        ++frequencyQueries;
        *countsPerSecond = 1000;
        return hasCounter;
    }
    std::int64_t Counter() override { return counter; }
    std::uint32_t Milliseconds() override { return milliseconds; }

    bool hasCounter = true;
    std::int64_t counter = 5000;
    std::uint32_t milliseconds = 0;
    int frequencyQueries = 0;
};

TEST(FrameClock, FirstFrameStartsAtZeroAndElapsedCountsFromStart) {
    ManualSource source;
    FrameClock clock(source);
    EXPECT_EQ(clock.Query(TimerStart), 0.0f);
    EXPECT_EQ(clock.Query(TimerApplicationTime), 0.0f);
    source.counter += 16;
    EXPECT_FLOAT_EQ(clock.Query(TimerElapsedTime), 0.016f);
    EXPECT_FLOAT_EQ(clock.Query(TimerApplicationTime), 0.016f);
    // Two elapsed queries in a row: nothing passed in between.
    EXPECT_EQ(clock.Query(TimerElapsedTime), 0.0f);
    // Absolute time has no start subtracted: (5000 + 16) / 1000 = 5.016.
    EXPECT_FLOAT_EQ(clock.Query(TimerAbsoluteTime), 5.016f);
    // The rate is asked for once and kept, although six queries have run by now.
    EXPECT_EQ(source.frequencyQueries, 1);
}

TEST(FrameClock, UnknownCommandsReturnMinusOneAndChangeNothing) {
    ManualSource source;
    FrameClock clock(source);
    clock.Query(TimerStart);
    source.counter += 100;
    for (int command : {0, 2, 3, 7, -1}) EXPECT_EQ(clock.Query(command), -1.0f) << command;
    // The full 100 counts are still pending. Had an unknown command moved the reference point,
    // less than 0.1 would come back.
    EXPECT_FLOAT_EQ(clock.Query(TimerElapsedTime), 0.1f);
}

TEST(FrameClock, LongGapIsReportedWhole) {
    ManualSource source;
    FrameClock clock(source);
    clock.Query(TimerStart);
    source.counter += 3'600'000;  // an hour asleep
    EXPECT_FLOAT_EQ(clock.Query(TimerElapsedTime), 3600.0f);
    EXPECT_FLOAT_EQ(clock.Query(TimerApplicationTime), 3600.0f);
}

TEST(FrameClock, CounterSteppingBackNeverRunsTimeBackwards) {
    ManualSource source;
    FrameClock clock(source);
    clock.Query(TimerStart);
    source.counter += 500;
    EXPECT_FLOAT_EQ(clock.Query(TimerElapsedTime), 0.5f);
    source.counter -= 200;
    // The counter reads 5300 after a latest reading of 5500. The reference stays at 5500, so the
    // later 5600 gives 100 counts and not 300.
    EXPECT_EQ(clock.Query(TimerElapsedTime), 0.0f);
    EXPECT_FLOAT_EQ(clock.Query(TimerApplicationTime), 0.5f);
    source.counter += 300;  // back past the latest reading by 100
    EXPECT_FLOAT_EQ(clock.Query(TimerElapsedTime), 0.1f);
}

TEST(FrameClock, SecondStartKeepsTheApplicationTime) {
    ManualSource source;
    FrameClock clock(source);
    clock.Query(TimerStart);
    source.counter += 2000;
    clock.Query(TimerStart);
    source.counter += 250;
    // Application time still counts from the first start, (2000 + 250) / 1000, while elapsed time
    // counts from the second.
    EXPECT_FLOAT_EQ(clock.Query(TimerApplicationTime), 2.25f);
    EXPECT_FLOAT_EQ(clock.Query(TimerElapsedTime), 0.25f);
}

TEST(FrameClock, MillisecondFallbackFollowsTheTimerAcrossItsWrap) {
    ManualSource source;
    source.hasCounter = false;
    source.milliseconds = 0xFFFFFF00u;
    FrameClock clock(source);
    EXPECT_EQ(clock.Query(TimerStart), 0.0f);
    // 0xFFFFFF00 plus 0x100 is 2^32, which a 32-bit value holds as 0. The unsigned difference is
    // still 256 + 40 = 296 ms.
    source.milliseconds += 0x100 + 40;  // wraps to 40
    EXPECT_FLOAT_EQ(clock.Query(TimerElapsedTime), 0.296f);
    EXPECT_FLOAT_EQ(clock.Query(TimerApplicationTime), 0.296f);
}

TEST(FrameClock, ProcessClockRunsForward) {
    EXPECT_EQ(QueryFrameClock(TimerStart), 0.0f);
    const float a = QueryFrameClock(TimerApplicationTime);
    const float b = QueryFrameClock(TimerApplicationTime);
    EXPECT_GE(a, 0.0f);
    EXPECT_GE(b, a);
    EXPECT_GE(QueryFrameClock(TimerElapsedTime), 0.0f);
    EXPECT_EQ(QueryFrameClock(3), -1.0f);
}

}  // namespace
