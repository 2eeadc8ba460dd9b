/*
 * Checks the four corners of a screen quad: fitted into a target with the picture's aspect kept,
 * reset, spread over the back buffer and scaled to it. Fitting works on the numbers passed in,
 * while the full-screen and scaling calls take the back buffer size from the current device, which
 * the fixture sets and clears again.
 */
#include "player/QuadGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "player/CurrentDevice.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

namespace {

struct FitCase {
    // The picture's size, then the target's size, then the edges expected.
    unsigned int pw, ph;
    float a, b;
    float left, top, right, bottom;
};

TEST(QuadGeometry, FitKeepsThePictureAspectCentred) {
    const FitCase cases[] = {
        {400, 300, 800, 800, 0, 100, 800, 700},      // wider picture: bands top and bottom
        {300, 400, 800, 800, 100, 0, 700, 800},      // taller picture: bands at the sides
        {1920, 1080, 1280, 720, 0, 0, 1280, 720},    // same aspect
        {100, 100, 1920, 1080, 420, 0, 1500, 1080},  // square on wide
        {0, 0, 640, 480, 0, 0, 640, 480},            // no picture: the whole target
        {0, 300, 640, 480, 0, 0, 640, 480},
        {400, 300, 0, 480, 0, 240, 0, 240},  // a target without width: an empty rectangle
        {400, 300, 0, 0, 0, 0, 0, 0},
    };
    for (const FitCase& c : cases) {
        QuadGeometry q;
        // The smaller of the two ratios sets the scale, and the rest is split evenly. 400x300 in
        // 800x800: min(2, 2.67) = 2 gives 800x600, leaving bands of (800 - 600) / 2 = 100.
        q.SetFit(c.pw, c.ph, c.a, c.b);
        SCOPED_TRACE(testing::Message() << c.pw << "x" << c.ph << " in " << c.a << "x" << c.b);
        for (const QuadCorner& corner : q.corners) {
            // Sizes of 0 must not lead to a division that leaves infinity or NaN in a corner.
            EXPECT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y));
            EXPECT_EQ(corner.rhw, 1.0f);
        }
        EXPECT_FLOAT_EQ(q.Left(), c.left);
        EXPECT_FLOAT_EQ(q.Top(), c.top);
        EXPECT_FLOAT_EQ(q.Right(), c.right);
        EXPECT_FLOAT_EQ(q.Bottom(), c.bottom);
        // Strip order: bottom-left, top-left, bottom-right, top-right.
        EXPECT_EQ(q.corners[0].x, q.corners[1].x);
        EXPECT_EQ(q.corners[2].x, q.corners[3].x);
        EXPECT_EQ(q.corners[0].y, q.corners[2].y);
        EXPECT_EQ(q.corners[1].y, q.corners[3].y);
    }
}

TEST(QuadGeometry, ResetCornersAndTextureCoordinates) {
    QuadGeometry q;
    // Gives the corners positions other than 0, so that Reset has something to clear.
    q.SetFit(400, 300, 800, 800);
    q.Reset();
    // In strip order; v is 1 at the bottom because texture rows run downwards.
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q.corners[i].x, 0.0f);
        EXPECT_EQ(q.corners[i].y, 0.0f);
        EXPECT_EQ(q.corners[i].rhw, 1.0f);
        EXPECT_EQ(q.corners[i].u, uv[i][0]);
        EXPECT_EQ(q.corners[i].v, uv[i][1]);
    }
}

class QuadGeometryOnDevice : public d3d9_test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        MakeDeviceCurrent(dev.get());
    }
    // The current device is shared state that outlives the fixture, so it is unset here.
    void TearDown() override { MakeDeviceCurrent(nullptr); }
};

TEST_F(QuadGeometryOnDevice, FullScreenAndScalingUseTheCurrentBackBuffer) {
    EXPECT_EQ(GetCurrentDevice().backBufferWidth, Width);
    EXPECT_EQ(GetCurrentDevice().backBufferHeight, Height);
    QuadGeometry q;
    q.SetFullScreen();
    EXPECT_EQ(q.corners[QuadGeometry::BottomLeft].y, float(Height));
    EXPECT_EQ(q.corners[QuadGeometry::TopRight].x, float(Width));
    EXPECT_EQ(q.corners[QuadGeometry::TopLeft].x, 0.0f);

    // From a 32 x 96 target: x doubles, y halves.
    q.SetFit(1, 1, 32, 96);
    q.ScaleToBackBuffer(32, 96);
    EXPECT_FLOAT_EQ(q.Left(), 0.0f);
    EXPECT_FLOAT_EQ(q.Right(), 64.0f);
    EXPECT_FLOAT_EQ(q.Top(), 16.0f);
    EXPECT_FLOAT_EQ(q.Bottom(), 32.0f);
    q.ScaleToBackBuffer(0, 0);  // no target size: unchanged
    EXPECT_FLOAT_EQ(q.Right(), 64.0f);
}

// Without a device the sizes read as 0, and a full-screen quad shrinks to a point.
TEST(CurrentDevice, QueriesWithoutADeviceAreEmpty) {
    MakeDeviceCurrent(nullptr);
    EXPECT_EQ(GetBackBufferDesc().Width, 0u);
    EXPECT_EQ(GetRenderTargetDesc().Height, 0u);
    QuadGeometry q;
    q.SetFullScreen();
    EXPECT_EQ(q.Right(), 0.0f);
}

}  // namespace
