// The view rectangle and its fractions, random points of the view, the step clocks, and the
// side rules (wrap with fade, bounce, bounce with pause) on single sprites.
#include <gtest/gtest.h>

#include "tests/sprites/sprite_support.h"

namespace sprite_test {
namespace {

class ViewTest : public SpriteTest {};

TEST_F(ViewTest, FractionsAndEdgesFollowEachOther) {
    VX_FlowConstructor flow;
    flow.leftFraction = 0.25f;
    flow.rightFraction = 0.75f;
    flow.SyncEdges();
    EXPECT_EQ(flow.view.left.value, 200);
    EXPECT_EQ(flow.view.right.value, 600);
    EXPECT_EQ(flow.view.top.value, 0);
    EXPECT_EQ(flow.view.bottom.value, 600);
    const QuadGeometry q = flow.GetViewQuad();
    const float expected[4][2] = {{200, 600}, {200, 0}, {600, 600}, {600, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(q.corners[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(q.corners[i].y, expected[i][1]) << i;
    }
    // An edited edge moves its fraction; the copy derives its edges from the fractions.
    flow.view.right.SetValue(400);
    EXPECT_FLOAT_EQ(flow.rightFraction, 0.5f);
    flow.view.top.SetValue(150);
    EXPECT_FLOAT_EQ(flow.topFraction, 0.25f);
    VX_FlowConstructor copy(flow);
    EXPECT_EQ(copy.view.right.value, 400);
    EXPECT_EQ(copy.view.top.value, 150);
}

TEST_F(ViewTest, WithoutADocumentEdgesAreZeroAndFractionsKept) {
    SetCurrentDocument(nullptr);
    VX_FlowConstructor flow;
    flow.rightFraction = 0.75f;
    flow.SyncEdges();
    EXPECT_EQ(flow.view.right.value, 0);
    flow.view.right.SetValue(10);
    EXPECT_FLOAT_EQ(flow.rightFraction, 0.75f);  // no division by a zero scene size
}

TEST_F(ViewTest, RandomPointsDrawXThenY) {
    VX_FlowConstructor flow;
    flow.leftFraction = 0.25f;
    flow.rightFraction = 0.75f;
    flow.topFraction = 0.5f;
    platform::SeedRand(77);
    const float r1 = float(platform::Rand()) / 32767.0f, r2 = float(platform::Rand()) / 32767.0f;
    platform::SeedRand(77);
    const D3DXVECTOR3 p = flow.RandomPointInView();
    EXPECT_FLOAT_EQ(p.x, r1 * 400.0f + 200.0f);
    EXPECT_FLOAT_EQ(p.y, r2 * 300.0f + 300.0f);
    SpriteRecord s;
    s.halfWidth = 50.0f;
    s.halfHeight = 20.0f;
    platform::SeedRand(77);
    const D3DXVECTOR3 inset = flow.RandomPointInViewInset(s);
    EXPECT_FLOAT_EQ(inset.x, r1 * 300.0f + 250.0f);
    EXPECT_FLOAT_EQ(inset.y, r2 * 260.0f + 320.0f);
}

TEST_F(ViewTest, ClocksStepByTheirOwnRules) {
    VX_FlowConstructor flow;
    flow.viewSpeed.value = 100;      // factor 2
    flow.spriteSpeed.SetValue(50u);  // sprite clock at half speed
    const struct {
        float t;
        float viewStep;
        float spriteStep;
    } steps[] = {
        {0.1f, 0.2f, 0.05f},
        {0.05f, 0.1f, 0.0f},  // backwards: the view clock takes the size, the sprite clock 0
        {1.05f, 0.4f, 0.1f},  // both clamped to 0.2 s before the speed
        {1.10f, 0.1f, 0.025f},
    };
    float viewTotal = 0.0f, spriteTotal = 0.0f;
    for (const auto& s : steps) {
        flow.StepClock(s.t);
        viewTotal += s.viewStep;
        spriteTotal += s.spriteStep;
        EXPECT_NEAR(flow.viewStep, s.viewStep, 1e-5f) << s.t;
        EXPECT_NEAR(flow.spriteStep, s.spriteStep, 1e-5f) << s.t;
    }
    EXPECT_NEAR(flow.viewTotal, viewTotal, 1e-5f);
    EXPECT_NEAR(flow.spriteTotal, spriteTotal, 1e-5f);
    flow.Restart();
    EXPECT_EQ(flow.viewTotal, 0.0f);
    EXPECT_EQ(flow.viewLastTime, 0.0f);
}

// A sprite of half size 10 x 10 moving right, against the owner's view of 800 x 600.
SpriteRecord SpriteAt(float x, float y) {
    SpriteRecord s;
    s.position = {x, y, 0.0f};
    s.halfWidth = s.halfHeight = 10.0f;
    s.signX = s.signY = 1.0f;
    return s;
}

TEST_F(ViewTest, SideTestsOfEachSide) {
    VX_FlowConstructor flow;
    const struct {
        int side;
        float x, y;
        bool leaves, touches;
    } cases[] = {
        {VX_BoundControl::Top, 400, 5, false, true},
        {VX_BoundControl::Top, 400, -11, true, true},
        {VX_BoundControl::Bottom, 400, 595, false, true},
        {VX_BoundControl::Bottom, 400, 611, true, true},
        {VX_BoundControl::Left, 5, 300, false, true},
        {VX_BoundControl::Left, -11, 300, true, true},
        {VX_BoundControl::Right, 795, 300, false, true},
        {VX_BoundControl::Right, 811, 300, true, true},
        {VX_BoundControl::Right, 400, 300, false, false},
    };
    for (const auto& c : cases) {
        const SpriteRecord s = SpriteAt(c.x, c.y);
        EXPECT_EQ(flow.sides[c.side].Leaves(s), c.leaves) << c.side << " " << c.x << "," << c.y;
        EXPECT_EQ(flow.sides[c.side].Touches(s), c.touches) << c.side << " " << c.x << "," << c.y;
    }
}

TEST_F(ViewTest, BounceHoldsTheSpriteInsideAndTurnsItOnce) {
    VX_FlowConstructor flow;
    VX_BoundControl& right = flow.sides[VX_BoundControl::Right];
    right.mode.value = VX_BoundControl::Bounce;
    SpriteRecord s = SpriteAt(795, 300);
    ASSERT_TRUE(right.Apply(s));
    EXPECT_EQ(s.signX, -1.0f);
    EXPECT_EQ(s.activeSide, VX_BoundControl::Right);
    ASSERT_TRUE(right.Apply(s));
    EXPECT_FLOAT_EQ(s.position.x, 800.0f - 10.0f - 1.0f);
    EXPECT_EQ(s.activeSide, -1);  // released once its edge no longer touches
    EXPECT_FALSE(right.Apply(s));
    EXPECT_EQ(s.signX, -1.0f);
    // Another side leaves a sprite alone while this side deals with it.
    s = SpriteAt(795, 300);
    right.Apply(s);
    EXPECT_FALSE(flow.sides[VX_BoundControl::Left].Apply(s));
}

TEST_F(ViewTest, UnknownModesNeverTrigger) {
    VX_FlowConstructor flow;
    for (int mode : {3, -1, 99}) {
        for (VX_BoundControl& side : flow.sides) side.mode.value = mode;
        SpriteRecord s = SpriteAt(-500, -500);
        for (VX_BoundControl& side : flow.sides) EXPECT_FALSE(side.Apply(s)) << mode;
        EXPECT_EQ(s.activeSide, -1);
    }
}

TEST_F(ViewTest, WrapFadesOutWaitsJumpsAndFadesIn) {
    VX_FlowConstructor flow;
    VX_BoundControl& bottom = flow.sides[VX_BoundControl::Bottom];
    bottom.mode.value = VX_BoundControl::Wrap;
    bottom.fadeOutTime.value = 0;
    bottom.fadeInTime.value = 250;  // ms
    bottom.minPause.value = bottom.maxPause.value = 250;
    flow.viewStep = 0.125f;
    SpriteRecord s = SpriteAt(400, 611);
    // It has left: this side takes it; it fades out (at once with no fade-out time).
    ASSERT_TRUE(bottom.Apply(s));
    EXPECT_EQ(s.activeSide, VX_BoundControl::Bottom);
    EXPECT_EQ(s.alpha, 1.0f);
    flow.viewTotal = 1.0f;
    ASSERT_TRUE(bottom.Apply(s));
    EXPECT_EQ(s.alpha, 0.0f);
    EXPECT_EQ(s.activeSide, -1);
    EXPECT_TRUE(s.frozen);
    EXPECT_FLOAT_EQ(s.pauseEnd, 1.25f);
    // The next step wraps it to just outside the top, at a random place along it.
    ASSERT_TRUE(bottom.Apply(s));
    EXPECT_FLOAT_EQ(s.position.y, 0.0f - 10.0f + 1.0f);
    EXPECT_GE(s.position.x, 0.0f);
    EXPECT_LE(s.position.x, 800.0f);
    EXPECT_EQ(s.fadingIn, 1);
    // It waits out the pause invisible, then fades in over 0.25 s and is released.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(bottom.Apply(s));
        EXPECT_TRUE(s.frozen) << i;
        EXPECT_EQ(s.alpha, 0.0f) << i;
    }
    ASSERT_TRUE(bottom.Apply(s));
    EXPECT_FALSE(s.frozen);
    EXPECT_EQ(s.alpha, 0.5f);
    ASSERT_TRUE(bottom.Apply(s));
    EXPECT_EQ(s.alpha, 1.0f);
    EXPECT_EQ(s.activeSide, -1);
    EXPECT_EQ(s.fadingIn, 0);
}

TEST_F(ViewTest, FadeOutTimeLowersAlphaStepByStep) {
    VX_FlowConstructor flow;
    VX_BoundControl& left = flow.sides[VX_BoundControl::Left];
    left.fadeOutTime.value = 500;
    flow.viewStep = 0.125f;
    SpriteRecord s = SpriteAt(-11, 300);
    ASSERT_TRUE(left.Apply(s));
    for (float expected : {0.75f, 0.5f, 0.25f}) {
        left.Apply(s);
        EXPECT_EQ(s.alpha, expected);
        EXPECT_EQ(s.activeSide, VX_BoundControl::Left);
    }
    left.Apply(s);
    EXPECT_EQ(s.alpha, 0.0f);
    EXPECT_EQ(s.activeSide, -1);
}

}  // namespace
}  // namespace sprite_test
