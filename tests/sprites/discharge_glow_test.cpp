// The discharge glow: the bolt path (straight for one segment or no jag, jagged otherwise,
// always ending on the end point), the texture ends of the segments, the flicker, the morph
// between paths, the one placement and the section.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sprites/VX_DischargeFXConstructor.h"
#include "sprites/VX_FXObj.h"
#include "tests/sprites/sprite_support.h"
#include "tests/support/record_cuts.h"
#include "tools/scene_objects/fx_sprites.h"

namespace sprite_test {
namespace {

using tools::sprites::DischargeGlowFields;

class DischargeGlowTest : public SpriteTest {
protected:
    std::unique_ptr<VX_DischargeFXConstructor> Read(const DischargeGlowFields& f) {
        ArchiveWriter w;
        tools::sprites::WriteDischargeGlow(w, f);
        return ReadAs<VX_DischargeFXConstructor>(w);
    }
    std::unique_ptr<VX_GlowingObj> Render(VX_DischargeFXConstructor& d) {
        return std::unique_ptr<VX_GlowingObj>(static_cast<VX_GlowingObj*>(d.CreateRenderObject()));
    }
};

TEST_F(DischargeGlowTest, PathsRunFromStartToEnd) {
    const struct {
        unsigned int segments;
        unsigned int jagRaw;
    } cases[] = {{1, 50}, {4, 0}, {5, 50}, {3, 200}};
    for (const auto& c : cases) {
        VX_DischargeFXConstructor d;
        d.start.value = {100, 100, 0};
        d.end.value = {400, 500, 0};
        d.jag.SetValue(c.jagRaw);
        std::vector<BoltSegment> path(c.segments);
        d.BuildPath(path);
        // The segments chain: each starts where the previous one ended, the last on the end.
        D3DXVECTOR3 q = d.start.value;
        for (const BoltSegment& s : path) {
            EXPECT_NEAR(std::hypot(s.direction.x, s.direction.y), 1.0f, 1e-5f);
            EXPECT_NEAR(s.side.x, 0.8f, 1e-5f);  // (dy, -dx) / 500
            EXPECT_NEAR(s.side.y, -0.6f, 1e-5f);
            const D3DXVECTOR3 far = s.midpoint * 2.0f - q;
            EXPECT_NEAR(std::hypot(far.x - q.x, far.y - q.y), s.length, 1e-3f);
            if (c.jagRaw == 0 || c.segments == 1) {
                EXPECT_NEAR(s.length, 500.0f / float(c.segments), 1e-3f) << c.segments;
                EXPECT_NEAR(s.direction.x, 0.6f, 1e-5f);
                EXPECT_NEAR(s.direction.y, 0.8f, 1e-5f);
            }
            q = far;
        }
        EXPECT_NEAR(q.x, 400.0f, 1e-2f) << c.segments << " " << c.jagRaw;
        EXPECT_NEAR(q.y, 500.0f, 1e-2f) << c.segments << " " << c.jagRaw;
        if (c.segments == 1) {
            EXPECT_NEAR(path[0].midpoint.x, 250.0f, 1e-3f);
            EXPECT_NEAR(path[0].midpoint.y, 300.0f, 1e-3f);
        }
    }
    // A bolt whose start is its end has no direction, not a NaN.
    VX_DischargeFXConstructor still;
    still.start.value = still.end.value = {50, 50, 0};
    std::vector<BoltSegment> path(3);
    still.BuildPath(path);
    for (const BoltSegment& s : path) EXPECT_EQ(s.direction, D3DXVECTOR3(0, 0, 0));
}

TEST_F(DischargeGlowTest, SegmentsShowTheImageEndsFlickerAndMorph) {
    MakeDevice();
    DischargeGlowFields f;
    f.glow.fx.sprite.count = 3;
    f.glow.fx.sprite.viewSpeedRaw = 50;  // view clock factor 1
    auto d = Read(f);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->effectLink.GetValue(), 97);
    auto obj = Render(*d);
    ASSERT_TRUE(obj);
    auto& control = static_cast<VX_DischargeFXConstructor&>(obj->Control());
    EXPECT_EQ(control.image.GetValue(), 95);
    ASSERT_EQ(control.nextPath.size(), 3u);
    obj->Update(0.0f);
    std::vector<SpriteRecord>& sprites = obj->Array().sprites;
    const float u[3][2] = {{0.0f, 0.805f}, {0.195f, 0.805f}, {0.195f, 1.0f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(sprites[i].uRange[0], u[i][0]) << i;
        EXPECT_FLOAT_EQ(sprites[i].uRange[1], u[i][1]) << i;
        EXPECT_FLOAT_EQ(sprites[i].halfHeight, 25.0f);
    }
    // With the default interval every update that moved the clock picks a variant again: over
    // a run of updates each segment shows both halves of the image.
    bool seen[3][2] = {};
    for (int step = 1; step <= 40; ++step) {
        obj->Update(0.01f * float(step));
        for (int i = 0; i < 3; ++i) {
            const float low = std::min(sprites[i].vRange[0], sprites[i].vRange[1]);
            EXPECT_TRUE(low == 0.0f || low == 0.5f);
            EXPECT_FLOAT_EQ(std::fabs(sprites[i].vRange[1] - sprites[i].vRange[0]), 0.5f);
            seen[i][low == 0.5f ? 1 : 0] = true;
        }
    }
    for (auto& s : seen) EXPECT_TRUE(s[0] && s[1]);
    // Morph rate 5: halfway to the next path 0.1 s after it was made.
    const float made = control.lastRegeneration;
    obj->Update(made + 0.1f);
    ASSERT_FLOAT_EQ(control.lastRegeneration, made);
    const BoltSegment& a = control.previousPath[1];
    const BoltSegment& b = control.nextPath[1];
    EXPECT_NEAR(sprites[1].position.x, (a.midpoint.x + b.midpoint.x) / 2.0f, 1e-2f);
    EXPECT_NEAR(sprites[1].halfWidth, (a.length + b.length) / 4.0f, 1e-2f);
    // Once the clock stands more than 0.1 s past it, the next update (before its clock step)
    // makes the next path the previous one.
    const BoltSegment next = control.nextPath[0];
    obj->Update(made + 0.15f);
    EXPECT_FLOAT_EQ(control.lastRegeneration, made);
    obj->Update(made + 0.16f);
    EXPECT_NEAR(control.lastRegeneration, made + 0.15f, 1e-5f);
    EXPECT_EQ(control.previousPath[0].midpoint, next.midpoint);
}

// The paths serve every sprite: the sprites made together make them once, a restart or a new
// count makes them anew.
TEST_F(DischargeGlowTest, ThePathsAreMadeOncePerSetUp) {
    VX_DischargeFXConstructor d;
    d.start.value = {100, 100, 0};
    d.end.value = {400, 500, 0};
    d.spriteCount.value = 5;
    const auto midpoints = [&d] {
        std::vector<D3DXVECTOR3> out;
        for (const BoltSegment& s : d.nextPath) out.push_back(s.midpoint);
        return out;
    };
    SpriteRecord sprite;
    d.InitSprite(sprite);
    ASSERT_EQ(d.nextPath.size(), 5u);
    const std::vector<D3DXVECTOR3> made = midpoints();
    for (int i = 0; i < 4; ++i) d.InitSprite(sprite);
    EXPECT_EQ(midpoints(), made) << "the next sprites reuse the paths";
    d.Restart();
    d.InitSprite(sprite);
    EXPECT_NE(midpoints(), made) << "a restart makes a new jagged path";
    d.spriteCount.value = 7;
    d.InitSprite(sprite);
    EXPECT_EQ(d.previousPath.size(), 7u);
    EXPECT_EQ(d.nextPath.size(), 7u);
}

TEST_F(DischargeGlowTest, PlacedOnceAndTheBoltImageByStyle) {
    MakeDevice();
    const struct {
        bool placed;
        int style;
        std::int64_t image;
    } cases[] = {{true, 1, 95}, {false, 0, 98}};
    for (const auto& c : cases) {
        DischargeGlowFields f;
        f.style = c.style;
        f.start[0] = 10;
        f.end[0] = 20;
        f.glow.fx.sprite.view[1] = 0.5f;  // right fraction
        auto d = Read(f);
        ASSERT_TRUE(d);
        d->keepGuid = c.placed;
        auto obj = Render(*d);
        ASSERT_TRUE(obj);
        auto& control = static_cast<VX_DischargeFXConstructor&>(obj->Control());
        EXPECT_EQ(control.image.GetValue(), c.image);
        EXPECT_EQ(control.image.GetPath(), u"common_res.dll");
        if (c.placed) {
            EXPECT_FLOAT_EQ(control.start.value.x, 10.0f);
            EXPECT_FLOAT_EQ(control.end.value.x, 20.0f);
        } else {
            EXPECT_EQ(control.start.value, D3DXVECTOR3(100, 100, 0));
            EXPECT_EQ(control.end.value, D3DXVECTOR3(300, 500, 0));
        }
        EXPECT_TRUE(control.keepGuid);
    }
    DischargeGlowFields f;
    ArchiveWriter whole;
    tools::sprites::WriteDischargeGlow(whole, f);
    test_support::ExpectCutsGiveNoObject(whole, test_support::CutsEvery(whole.Size(), 5));
}

}  // namespace
}  // namespace sprite_test
