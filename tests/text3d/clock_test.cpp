// The clock hands' animator at given local times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "text3d/AC_ClockArrow.h"

namespace {

// Feeds the clock hand code a chosen time through SetLocalTimeSource and checks both the angles it
// computes and the way it turns a frame. A test writes Given, GivenTime copies it out whenever the
// hand code asks, and FailingTime stands for a failed read. The source is global, so the fixture
// resets it after each test.
std::tm Given{};
bool GivenTime(std::tm& out) {
    out = Given;
    return true;
}
bool FailingTime(std::tm&) { return false; }

struct TimeSource : ::testing::Test {
    void TearDown() override { SetLocalTimeSource(nullptr); }
};

TEST_F(TimeSource, HandsStandAtTheirAnglesAtGivenTimes) {
    struct Case {
        int hour, minute, second;
        float hourAngle, minuteAngle;
    };
    // The hour hand gains 30 degrees an hour and 0.5 a minute but ignores seconds: 3:30 gives 90 +
    // 15 = 105, and 23:59:59 gives 330 + 29.5 = 359.5. The minute hand gains 6 a minute and 0.1 a
    // second: 354 + 5.9 = 359.9.
    const Case cases[] = {
        {3, 30, 0, 105, 180}, {15, 30, 0, 105, 180}, {12, 0, 30, 0, 3},
        {0, 0, 0, 0, 0},      {23, 59, 59, 359.5f, 359.9f},
    };
    SetLocalTimeSource(&GivenTime);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hour << ":" << c.minute << ":" << c.second);
        Given = {};
        Given.tm_hour = c.hour, Given.tm_min = c.minute, Given.tm_sec = c.second;
        EXPECT_NEAR(ClockHandAngle(true, Given), c.hourAngle, 1e-3f);
        EXPECT_NEAR(ClockHandAngle(false, Given), c.minuteAngle, 1e-3f);
        // The hand frame turns about y: its tip (0, 0, 1) goes round in the x-z plane.
        for (bool hour : {true, false}) {
            VX_Frame frame;
            AC_ClockArrow arrow(hour);
            arrow.Animate(frame);
            D3DXVECTOR3 tip(0, 0, 1), out;
            D3DXVec3TransformCoord(&out, &tip, &frame.world);
            const float a = (hour ? c.hourAngle : c.minuteAngle) * 3.1415927f / 180.0f;
            EXPECT_NEAR(out.x, std::sin(a), 1e-4f);
            EXPECT_NEAR(out.z, std::cos(a), 1e-4f);
            EXPECT_NEAR(out.y, 0.0f, 1e-5f);
        }
    }
}

TEST_F(TimeSource, AFailedConversionLeavesTheHandWhereItWas) {
    SetLocalTimeSource(&GivenTime);
    Given = {};
    Given.tm_hour = 3;
    VX_Frame frame;
    D3DXMatrixTranslation(&frame.local, 0, 0, 10);
    AC_ClockArrow arrow(true);
    arrow.Animate(frame);
    const D3DXMATRIX before = frame.world;
    SetLocalTimeSource(&FailingTime);
    arrow.Animate(frame);
    // No tolerance: the matrix must match bit for bit.
    EXPECT_EQ(std::memcmp(&before, &frame.world, sizeof before), 0);
    // The system's own clock converts.
    std::tm now{};
    EXPECT_TRUE(SystemLocalTime(now));
}

}  // namespace
