// The static, Brownian and path animations: their records, the static animation's frames in
// either direction, the Brownian copies filled by the seeded draws, the walk along the path
// with its turns, flips and degenerate paths, and each drawn on the real layer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_Plant.h"
#include "sprites/VX_StaticAnimation.h"
#include "tests/sprites/generators_fixture.h"
#include "tools/ArchiveWriter.h"
#include "tools/scene_objects/generators.h"

namespace {

using namespace generators_test;
using tools::ArchiveWriter;
namespace so = tools::scene_objects;

// The tests set only the fields they name, so the other expected values come from the defaults of
// the field structs. Frame speeds are stored in hundredths: 300 reads back as 3.0 and 250 as 2.5.
TEST(AnimationRecords, FieldsByVersion) {
    {
        so::StaticAnimationFields f;
        f.frameSpeedRaw = 300;
        f.reverse = 1;
        ArchiveWriter w;
        so::StaticAnimation(w, f);
        auto g = ReadRecord<VX_StaticAnimation>(w);
        ASSERT_TRUE(g);
        EXPECT_FLOAT_EQ(g->frameSpeed.Derived(), 3.0f);
        EXPECT_EQ(g->reverse.value, 1);
        EXPECT_EQ(g->quad.Corner(3), D3DXVECTOR3(160, 160, 0));
        EXPECT_EQ(VX_StaticAnimation().effectLink.GetValue(), 116);  // a new one's default effect
    }
    for (std::int32_t version : {1, 2}) {
        so::BrownAnimationFields f;
        f.version = version;
        f.frameSpeedRaw = 250;
        ArchiveWriter w;
        so::BrownAnimation(w, f);
        auto g = ReadRecord<VX_BrownAnimation>(w);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->particleCount.value, 6u);
        EXPECT_FLOAT_EQ(g->pictureSize.Derived(), 0.4f);
        EXPECT_FLOAT_EQ(g->speedFactor.Derived(), 1.0f);
        EXPECT_FLOAT_EQ(g->changeInterval.Derived(), 1.05f);
        EXPECT_FLOAT_EQ(g->accelerationTime.Derived(), 0.42f);
        // Both passes write 250, but the version 1 record leaves the speed at its default of 1.0.
        EXPECT_FLOAT_EQ(g->frameSpeed.Derived(), version == 2 ? 2.5f : 1.0f);
        EXPECT_EQ(g->region.Corner(3), D3DXVECTOR3(224, 224, 0));
    }
    for (std::int32_t version : {1, 2}) {
        so::PathAnimationFields f;
        f.version = version;
        f.frameSpeedRaw = 50;
        f.orientation = 3;
        f.verticalFlip = 1;
        ArchiveWriter w;
        so::PathAnimation(w, f);
        auto g = ReadRecord<VX_PathAnimtion>(w);
        ASSERT_TRUE(g);
        EXPECT_FLOAT_EQ(g->motionSpeed.Derived(), 60.0f);
        EXPECT_FLOAT_EQ(g->pictureSize.Derived(), 0.4f);
        EXPECT_EQ(g->orientationMode.value, 3);
        EXPECT_EQ(g->verticalFlip.value, 1);
        EXPECT_FLOAT_EQ(g->frameSpeed.Derived(), version == 2 ? 0.5f : 1.0f);
        // The size is asserted first because the next check indexes the path and would read past a
        // shorter one.
        ASSERT_EQ(g->path.size(), 3u);
        EXPECT_EQ(g->path[1], D3DXVECTOR3(128, 64, 0));
    }
}

class AnimationTest : public GeneratorTest {
protected:
    // A picture of three frames (red, green, blue) with delays of 0.1 s under "frames.gif".
    void ThreeFrames() {
        // Call this before the generator is bound or drawn. The name and the 2 in the key must
        // match the link that UseFrames assigns, or the pictures are not found.
        DocImageFrames f;
        for (D3DCOLOR c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu})
            f.textures.push_back(Info(std::vector<D3DCOLOR>(16 * 16, c), 16, 16).texture);
        f.delays = {0.1f, 0.1f, 0.1f};
        f.width = 16;
        f.height = 16;
        document.imageFramesByLink[ResourceKey{u"frames.gif", 2}] = f;
    }
    // A template because the three animation classes are passed in by their own type; each has its
    // own list of texture links, and the new link goes at its end.
    template <class G>
    static void UseFrames(G& g) {
        g.textureLinks.emplace_back();
        g.textureLinks.back().Assign(u"frames.gif", 2);
    }
};

// The first half reads frame indices from the bound object without drawing. The second draws one
// faded frame and compares pixels.
TEST_F(AnimationTest, StaticAnimationRunsItsFramesEitherWayAndFades) {
    ThreeFrames();
    for (int reverse : {0, 1}) {
        VX_StaticAnimation g;
        UseFrames(g);
        g.reverse.value = reverse;
        g.frameSpeed.SetValue(100u);
        g.quad.SetRect(24.0f, 24.0f, D3DXVECTOR3(32, 24, 0));
        auto object = Bind(g);
        // The render object works on its own copy of the generator, so the frame index is read
        // from that copy; g itself does not advance.
        auto* clone = static_cast<VX_StaticAnimation*>(object->Generator());
        // Both directions begin at frame 0. Reverse then wraps to the last frame, giving 0, 2, 1,
        // 0.
        const unsigned forward[] = {0, 1, 2, 0};
        const unsigned backward[] = {0, 2, 1, 0};
        float t = 0.0f;
        object->Update(t);
        // Each pass checks first and then adds 0.12 s, just over one delay of 0.1 s. The checks
        // therefore fall at 0, 0.12, 0.24 and 0.36 s, each one frame further on.
        for (int step = 0; step < 4; ++step) {
            EXPECT_EQ(clone->frames.front().frameIndex, reverse ? backward[step] : forward[step])
                << reverse << " step " << step;
            object->Update(t += 0.06f);
            object->Update(t += 0.06f);
        }
    }
    VX_StaticAnimation g;
    UseFrames(g);
    g.quad.SetRect(24.0f, 24.0f, D3DXVECTOR3(32, 24, 0));
    g.timing.SetTimeLine(new FadeLine(0.5f));
    // Half of 255 plus half of the grey's 0x40 is about 0xA0 in red, and the other channels keep
    // 0x20. The alpha is forced to 0xFF so that only colour is compared.
    const std::vector<D3DCOLOR> pixels = Draw(g);
    // Red at half alpha over grey, whatever the fade target.
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 32, 24) | 0xFF000000u, 0xFFA02020u, 3));
    // The 24 x 24 quad centred on (32, 24) covers x 20 to 44 and y 12 to 36, so (4, 4) must still
    // show the background.
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 4, 4), Grey, 2));
}

// The expected points are worked out with a second generator that repeats the seeded sequence, so
// the number and order of draws are part of what is tested.
TEST_F(AnimationTest, BrownianCopiesAppearAtSeededPointsAndStayNearTheRegion) {
    ThreeFrames();
    VX_BrownAnimation made;
    UseFrames(made);
    made.effectLink.Assign(u"common_res.dll", GeneratorSpritesEffectId);
    made.particleCount.value = 5;
    made.pictureSize.SetValue(50u);  // 8 x 8
    made.speedFactor.SetValue(25u);
    made.region.SetRect(40.0f, 30.0f, D3DXVECTOR3(32, 24, 0));
    auto object = Bind(made);
    auto* g = static_cast<VX_BrownAnimation*>(object->Generator());
    // Binding makes no copies; the first Update fills the list up to particleCount.
    EXPECT_TRUE(g->primary.empty());
    // Seed after Bind and right before the first Update, so that no other draw comes between the
    // seed and the first copy.
    platform::SeedRand(13);
    Lcg lcg{13};
    object->Update(0.0f);
    ASSERT_EQ(g->primary.size(), 5u);
    for (const GenParticle& p : g->primary) {
        // Each copy draws y before x. The offsets are the region's low edges: 24 - 15 = 9 and 32 -
        // 20 = 12.
        const float y = lcg.Uniform() * 30.0f + 9.0f;
        const float x = lcg.Uniform() * 40.0f + 12.0f;
        EXPECT_FLOAT_EQ(p.position.y, y);
        EXPECT_FLOAT_EQ(p.position.x, x);
        // These three draws must be skipped here too, or the expected point of the next copy would
        // be taken from the wrong place in the sequence.
        lcg.Next();  // the walk's first velocity and wait
        lcg.Next();
        lcg.Next();
    }
    // Steps of 0.05 s stay below the 0.2 s at which the generator clock cuts a step, so the walk
    // covers the full 30 s.
    for (float t = 0.05f; t < 30.0f; t += 0.05f) object->Update(t);
    for (const GenParticle& p : g->primary) {
        // The limit is wider than the region's half-width of 20 because a copy may drift out
        // before it is steered back.
        EXPECT_LT(std::fabs(p.position.x - 32.0f), 80.0f);
        EXPECT_LT(std::fabs(p.position.y - 24.0f), 80.0f);
    }
    EXPECT_EQ(object->QuadCount(0), 5u);
    EXPECT_NEAR(object->Rects(0)[0].width, 8.0f, 1e-4f);
    g->particleCount.value = 2;  // fewer: taken off the back
    object->Update(30.05f);
    EXPECT_EQ(g->primary.size(), 2u);
    EXPECT_EQ(object->QuadCount(0), 2u);
}

TEST_F(AnimationTest, PathWalkTurnsAtTheEndsAndSurvivesDegeneratePaths) {
    ThreeFrames();
    VX_PathAnimtion made;
    UseFrames(made);
    made.pictureSize.SetValue(50u);
    made.path = {D3DXVECTOR3(0, 10, 0), D3DXVECTOR3(300, 10, 0)};
    // At 3 units a second the 300 units take 100 s, which is the 1000 steps of 0.1 s below.
    made.motionSpeed.SetValue(1u);  // 3 units a second
    auto object = Bind(made);
    auto* g = static_cast<VX_PathAnimtion*>(object->Generator());
    float t = 0.0f;
    object->Update(t);
    for (int i = 0; i < 1000; ++i) object->Update(t += 0.1f);  // 100 s: at the far end
    EXPECT_NEAR(g->current.x, 300.0f, 0.05f);
    for (int i = 0; i < 500; ++i) object->Update(t += 0.1f);  // half way back
    EXPECT_NEAR(g->current.x, 150.0f, 0.1f);
    // A walk that jumped back to the start would also stand at 150 after 50 s, so only this flag
    // proves that it turned round.
    EXPECT_TRUE(g->backward);

    struct Case {
        const char* what;
        std::vector<D3DXVECTOR3> path;
    };
    const Case cases[] = {
        {"no points", {}},
        {"one point", {D3DXVECTOR3(5, 5, 0)}},
        {"no length", {D3DXVECTOR3(5, 5, 0), D3DXVECTOR3(5, 5, 0), D3DXVECTOR3(5, 5, 0)}},
    };
    for (const Case& c : cases) {
        VX_PathAnimtion d;
        UseFrames(d);
        d.path = c.path;
        // A huge speed on a path without length: a walk that used up its distance leg by leg would
        // never finish here.
        d.motionSpeed.SetValue(4000000000u);
        // Mode 1 turns the sprite along its motion, and these paths give no direction. Dividing by
        // a zero length would put NaN into the vertices.
        d.orientationMode.value = 1;
        auto o = Bind(d);
        for (float s = 0.0f; s < 1.0f; s += 0.1f) o->Update(s);
        for (const DX_V::PCT& v : Vertices(*o)) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << c.what;
    }
}

TEST_F(AnimationTest, PathSpriteTurnsToItsMotionAndFlipsByItsMode) {
    ThreeFrames();
    struct Case {
        int mode;
        D3DXVECTOR3 to;
        bool uFlipped, vFlipped;
    };
    const Case cases[] = {
        {2, D3DXVECTOR3(-100, 0, 0), true, false},  // toward -x: the horizontal flip inverted
        {2, D3DXVECTOR3(100, 0, 0), false, false},
        {3, D3DXVECTOR3(0, 100, 0), false, true},   // toward +y: the vertical flip inverted
        {3, D3DXVECTOR3(0, -100, 0), false, false},
    };
    for (const Case& c : cases) {
        VX_PathAnimtion made;
        UseFrames(made);
        made.pictureSize.SetValue(100u);
        made.orientationMode.value = c.mode;
        made.path = {D3DXVECTOR3(32, 24, 0), D3DXVECTOR3(32, 24, 0) + c.to};
        // Raw 10 is 30 units a second, so the update at 0.1 s moves the sprite 3 units and gives
        // it a direction.
        made.motionSpeed.SetValue(10u);
        auto object = Bind(made);
        object->Update(0.0f);
        object->Update(0.1f);
        const std::vector<DX_V::PCT> v = Vertices(*object);
        ASSERT_EQ(v.size(), 4u);
        // Unflipped, vertex 0 has u = 0 and v = 1, so a flip shows as the opposite value in one
        // coordinate while the other stays.
        EXPECT_EQ(v[0].u, c.uFlipped ? 1.0f : 0.0f) << c.mode;
        EXPECT_EQ(v[0].v, c.vFlipped ? 0.0f : 1.0f) << c.mode;
    }
    // Mode 1 on a run toward +y: the width axis lies along +y.
    VX_PathAnimtion turned;
    UseFrames(turned);
    turned.pictureSize.SetValue(100u);
    turned.orientationMode.value = 1;
    turned.path = {D3DXVECTOR3(32, 4, 0), D3DXVECTOR3(32, 44, 0)};
    turned.motionSpeed.SetValue(10u);
    auto object = Bind(turned);
    object->Update(0.0f);
    object->Update(0.1f);
    const std::vector<DX_V::PCT> v = Vertices(*object);
    // Vertex 2 minus vertex 0 is the width axis A.
    EXPECT_NEAR(v[2].y - v[0].y, 16.0f, 1e-3f);
    EXPECT_NEAR(v[2].x - v[0].x, 0.0f, 1e-3f);

    // Drawn: the sprite's current frame over the scene at its place on the path.
    VX_PathAnimtion drawn;
    UseFrames(drawn);
    drawn.effectLink.Assign(u"common_res.dll", GeneratorSpritesEffectId);
    drawn.pictureSize.SetValue(100u);
    drawn.path = {D3DXVECTOR3(20, 24, 0), D3DXVECTOR3(60, 24, 0)};
    // With no speed the sprite stays on the first point, so the sampled pixels do not depend on
    // the walk.
    drawn.motionSpeed.SetValue(0u);
    // The second time, 0.05 s, is still within the first frame's 0.1 s, so red is expected.
    const std::vector<D3DCOLOR> pixels = Draw(drawn, {0.0f, 0.05f});
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 20, 24), 0xFFFF0000u, 3));
    // This point is on the path, but the 16-wide sprite at x = 20 only reaches x = 28.
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 40, 24), Grey, 2));
}

}  // namespace
