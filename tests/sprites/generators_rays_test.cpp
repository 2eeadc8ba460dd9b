// The radial rays on the offscreen device: the seeded ray pattern in the batch's vertices, the
// process-wide generator given back after each build, and the mask-and-composite path drawn
// through the real layer, checked on the back buffer's pixels for every blend mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/win32/crt_random.h"
#include "scene/KVI_Timing.h"
#include "sprites/VX_ParticlesObj.h"
#include "sprites/VX_RadialRays.h"
#include "tests/sprites/generators_fixture.h"

namespace {

using namespace generators_test;

class RadialRaysTest : public GeneratorTest {
protected:
    // One ray from the centre to the right edge, 8 wide, random off.
    static std::unique_ptr<VX_RadialRays> OneRay() {
        auto rays = std::make_unique<VX_RadialRays>();
        rays->rayLength.value = 30;
        rays->rayWidth.value = 8;
        rays->rayCount.value = 1;
        rays->position.value = D3DXVECTOR3(32, 24, 0);
        UseWhite(*rays);
        rays->firstColour.value = 0x00000080;  // half red
        return rays;
    }
};

TEST_F(RadialRaysTest, SeededPatternRepeatsEveryBuildAndGivesTheGeneratorBack) {
    VX_RadialRays rays;
    rays.rayLength.value = 100;
    rays.rayWidth.value = 10;
    rays.rayCount.value = 15;
    rays.random.value = 1;
    rays.seed.value = 42;
    rays.jitter.SetValue(50u);
    rays.position.value = D3DXVECTOR3(30, 20, 0);
    std::unique_ptr<VX_ParticlesObj> object(static_cast<VX_ParticlesObj*>(rays.CreateRenderObject()));
    auto* clone = static_cast<VX_RadialRays*>(object->Generator());
    clone->turnSpeed.SetValue(50u);  // 1 radian per second
    object->Update(0.0f);
    object->Update(0.15f);  // the fan at 0.15 rad

    platform::SeedRand(777);
    Lcg before{777};
    clone->BuildRays(object.get());
    const std::vector<DX_V::PCT> first = Vertices(*object);
    ASSERT_EQ(first.size(), 60u);
    // The build drew one value, seeded the pattern and seeded the generator with that value.
    const int saved = before.Next();
    Lcg after{std::uint32_t(saved)};
    EXPECT_EQ(platform::Rand(), after.Next());

    clone->BuildRays(object.get());
    const std::vector<DX_V::PCT> second = Vertices(*object);
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(DX_V::PCT)), 0);

    // Every ray from the formula: length factor and gap from the seeded draws.
    Lcg pattern{42};
    const double g = 0.5, step = 2.0 * M_PI / 15.0;
    double angle = 0.15;
    for (int i = 0; i < 15; ++i) {
        const double s = pattern.Uniform() * (1.0 - g) + g;
        const double gap = pattern.Uniform() * ((2.0 - g) * step - g * step) + g * step;
        const double tipX = 30 + 100 * s * std::cos(angle), tipY = 20 + 100 * s * std::sin(angle);
        const double hx = -std::sin(angle) * 5 * s, hy = std::cos(angle) * 5 * s;
        const DX_V::PCT* q = &first[4 * std::size_t(i)];
        EXPECT_NEAR(q[0].x, 30 + hx, 1e-3) << i;
        EXPECT_NEAR(q[0].y, 20 + hy, 1e-3) << i;
        EXPECT_NEAR(q[1].x, 30 - hx, 1e-3) << i;
        EXPECT_NEAR(q[3].x, tipX - hx, 1e-3) << i;
        EXPECT_NEAR(q[3].y, tipY - hy, 1e-3) << i;
        EXPECT_NEAR(q[2].y, tipY + hy, 1e-3) << i;
        EXPECT_FLOAT_EQ(q[0].u, 0.01f);
        EXPECT_FLOAT_EQ(q[2].u, 0.99f);
        EXPECT_FLOAT_EQ(q[3].v, 0.01f);
        EXPECT_EQ(q[0].color, 0xFFFFFFFFu);
        angle += gap;
    }
    // The rectangles follow the quads.
    const QuadRect& r = object->Rects(0)[0];
    EXPECT_NEAR(r.left, std::fmin(std::fmin(first[0].x, first[1].x), std::fmin(first[2].x, first[3].x)),
                1e-4);
}

TEST_F(RadialRaysTest, RegularFanAndCountsAtTheEdges) {
    struct Case {
        unsigned count;
        int random;
        unsigned jitterRaw;
    };
    // Random off, and random on with no jitter: full length, gaps of exactly 2 pi / n.
    const Case cases[] = {{1, 0, 0}, {6, 0, 0}, {6, 1, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        VX_RadialRays rays;
        rays.rayLength.value = 50;
        rays.rayWidth.value = 4;
        rays.rayCount.value = c.count;
        rays.random.value = c.random;
        rays.jitter.SetValue(c.jitterRaw);
        std::unique_ptr<VX_ParticlesObj> object(
            static_cast<VX_ParticlesObj*>(rays.CreateRenderObject()));
        object->Update(0.0f);
        object->Generator()->Draw(nullptr, object.get());  // builds, and draws nothing without a layer
        EXPECT_EQ(object->QuadCount(0), c.count);
        const std::vector<DX_V::PCT> v = Vertices(*object);
        for (unsigned i = 0; i < c.count; ++i) {
            const double a = 2.0 * M_PI * i / c.count;
            const DX_V::PCT* q = &v[4 * i];
            const double tipX = (q[2].x + q[3].x) / 2, tipY = (q[2].y + q[3].y) / 2;
            EXPECT_NEAR(tipX, 50 * std::cos(a), 1e-3) << c.count << " ray " << i;
            EXPECT_NEAR(tipY, 50 * std::sin(a), 1e-3) << c.count << " ray " << i;
        }
    }
}

// A fan of more rays than a frame draws keeps an even selection of them over its whole
// extent: every k-th of the built rays.
TEST_F(RadialRaysTest, ADenseFanDrawsAnEvenSelectionOfItsRays) {
    for (unsigned count : {VX_RadialRays::MaxDrawnRays, 3000u, 0xFFFFFFFFu}) {
        VX_RadialRays rays;
        rays.rayLength.value = 50;
        rays.rayWidth.value = 4;
        rays.rayCount.value = count;
        rays.random.value = 0;
        std::unique_ptr<VX_ParticlesObj> object(
            static_cast<VX_ParticlesObj*>(rays.CreateRenderObject()));
        object->Update(0.0f);
        object->Generator()->Draw(nullptr, object.get());
        const unsigned built = std::min(count, VX_IndexedMesh<DX_V::PCT>::MaxQuads);
        const unsigned every = (built + VX_RadialRays::MaxDrawnRays - 1) / VX_RadialRays::MaxDrawnRays;
        ASSERT_EQ(object->QuadCount(0), (built + every - 1) / every) << count;
        EXPECT_LE(object->QuadCount(0), VX_RadialRays::MaxDrawnRays);
        const std::vector<DX_V::PCT> v = Vertices(*object);
        for (unsigned j : {0u, 1u, object->QuadCount(0) - 1}) {
            const double a = 2.0 * M_PI * double(j * every) / double(count);
            const DX_V::PCT* q = &v[4 * std::size_t(j)];
            EXPECT_NEAR((q[2].x + q[3].x) / 2, 50 * std::cos(a), 2e-2) << count << " ray " << j;
            EXPECT_NEAR((q[2].y + q[3].y) / 2, 50 * std::sin(a), 2e-2) << count << " ray " << j;
        }
    }
}

TEST_F(RadialRaysTest, ClockTurnsBackwardsAndSwingsAndCutsLongSteps) {
    struct Case {
        int mode;
        unsigned speedRaw;
        float t;
        float angle;
    };
    const Case cases[] = {
        {0, 50, 0.1f, 0.1f},
        {1, 50, 0.1f, -0.1f},
        {0, 50, 5.0f, 0.2f},  // one step of 5 s turns by 0.2 s x speed only
        {2, 50, 0.2f, std::sin(0.2f) * 1.0f},
    };
    for (const Case& c : cases) {
        VX_RadialRays rays;
        rays.rotationMode.value = c.mode;
        rays.turnSpeed.SetValue(c.speedRaw);
        rays.swingAmplitude.SetValue(50u);
        rays.Update(0.0f, nullptr);
        rays.Update(c.t, nullptr);
        EXPECT_NEAR(rays.FanAngle(), c.angle, 1e-6f) << c.mode;
        EXPECT_NEAR(rays.rotation._12, std::sin(c.angle), 1e-6f) << c.mode;
    }
}

TEST_F(RadialRaysTest, MaskAndCompositeByBlendMode) {
    struct Case {
        const char* what;
        int blendMode;
        D3DCOLOR onRay;
    };
    // Half red over grey 0x40: over it, added to it, screened with it, dodged by it; a mode
    // that names no composite leaves the scene as it was.
    const Case cases[] = {
        {"common", 0, 0xFF800000u},  {"screen", 1, 0xFFA04040u}, {"colour dodge", 2, 0xFF804040u},
        {"sum", 3, 0xFFC04040u},     {"unknown", 5, Grey},
    };
    for (const Case& c : cases) {
        std::unique_ptr<VX_RadialRays> rays = OneRay();
        rays->blendMode.value = c.blendMode;
        const std::vector<D3DCOLOR> pixels = Draw(*rays);
        EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 47, 24), c.onRay, 3)) << c.what;
        EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 47, 23), c.onRay, 3)) << c.what;
        // Beside the ray, before its start, past its tip: the picture.
        for (auto [x, y] : {std::pair{47u, 16u}, {47u, 31u}, {28u, 24u}, {63u, 40u}})
            EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, x, y), Grey, 2)) << c.what << " " << x << "," << y;
    }
}

TEST_F(RadialRaysTest, GeneratorsSharingTheMaskEachShowOnlyTheirOwn) {
    // Two fans in one frame draw through the document's one mask: the second (added to the
    // scene) is cleared of the first (laid over it) before it draws, and each shows as alone.
    std::unique_ptr<VX_RadialRays> over = OneRay(), added = OneRay();
    added->position.value = D3DXVECTOR3(32, 8, 0);
    added->blendMode.value = 3;
    ASSERT_EQ(over->maskKey, added->maskKey);
    ObjectList objects;
    for (VX_RadialRays* rays : {over.get(), added.get()}) {
        auto* object = static_cast<VX_ParticlesObj*>(rays->CreateRenderObject());
        objects.push_back(VX_SafePtr<KVI_RenderObj>(object));
        object->Update(0.0f);
    }
    DrawFrame(objects);
    const std::vector<D3DCOLOR> pixels = BackBuffer();
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 47, 24), 0xFF800000u, 3));
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 47, 8), 0xFFC04040u, 3));
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 47, 16), Grey, 2));
}

TEST_F(RadialRaysTest, FadeScalesSizeOrTransparencyDownToItsDepth) {
    struct Case {
        const char* what;
        float fade;
        int target;
        unsigned depthRaw;
        D3DCOLOR onRay;
    };
    const Case cases[] = {
        {"sizes, hidden, full depth", 0.0f, 0, 100, Grey},
        {"transparency, hidden, full depth", 0.0f, 1, 100, Grey},
        {"transparency, hidden, half depth", 0.0f, 1, 50, 0xFF602020u},
        {"no depth: the fade does nothing", 0.0f, 0, 0, 0xFF800000u},
        {"another target: no change", 0.0f, 2, 100, 0xFF800000u},
    };
    for (const Case& c : cases) {
        std::unique_ptr<VX_RadialRays> rays = OneRay();
        rays->timing.clockMode.value = c.target;
        rays->fadeDepth.SetValue(c.depthRaw);
        rays->timing.SetTimeLine(new FadeLine(c.fade));
        const std::vector<D3DCOLOR> pixels = Draw(*rays);
        EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 47, 24), c.onRay, 3)) << c.what;
    }
}

TEST_F(RadialRaysTest, OutOfRangeTextureIndexAndNoEffect) {
    // An index past the links takes the last one.
    std::unique_ptr<VX_RadialRays> rays = OneRay();
    rays->textureIndex.value = 1000;
    EXPECT_TRUE(d3d9_test::ColorNear(At(Draw(*rays), 47, 24), 0xFF800000u, 3));
    rays->textureIndex.value = -5;
    EXPECT_TRUE(d3d9_test::ColorNear(At(Draw(*rays), 47, 24), 0xFF800000u, 3));
    // Without an effect the rays go straight into the frame, alpha-blended.
    rays->firstColour.transparency.SetValue(50u);
    const std::vector<D3DCOLOR> pixels =
        Draw(*rays, {0.0f}, [](VX_ParticlesObj& object) {
            static_cast<VX_TexParticleGenerator*>(object.Generator())->effect.Release();
        });
    // (The back buffer's alpha takes the blend too; the colour is what shows.)
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 47, 24) | 0xFF000000u, 0xFF602020u, 3));
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 47, 16), Grey, 2));
}

}  // namespace
