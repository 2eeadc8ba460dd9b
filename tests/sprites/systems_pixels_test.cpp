// Sprite systems read from their records and drawn through the real layer offscreen, checked
// where their shapes show: the static object turned about its centre, the god ray spanning the
// view's height on a slant, grass rooted on the bottom edge, the flower swaying about its
// foot, and the flashes lighting up and going dark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "sprites/SpriteArrayRenderObj.h"
#include "sprites/VX_StatObjConstructor.h"
#include "tests/sprites/sprite_support.h"
#include "tests/support/PixelFixture.h"

namespace {

using platform::com::Ref;
using test_support::ObjectList;
using tools::ArchiveWriter;
namespace sw = tools::sprites;

constexpr D3DCOLOR Red = 0xFFFF0000u;

// count opaque red sprites of size pixels (the image "red.png", 3).
sw::SpriteFields RedSprites(std::uint32_t count, std::uint32_t size) {
    sw::SpriteFields f;
    f.imagePath = u"red.png";
    f.imageValue = 3;
    f.count = count;
    f.size = size;
    return f;
}

// A static object of one sprite at the middle of the 64 x 48 view, turned by angle.
sw::StaticFields Middle(std::uint32_t size, std::uint32_t angle) {
    sw::StaticFields f;
    f.centreX = 32, f.centreY = 24, f.angle = angle;
    f.sprite = RedSprites(1, size);
    return f;
}

class SystemPixels : public test_support::PixelFixture {
protected:
    // The system the record writes, its render object started over the gradient picture.
    SpriteArrayRenderObj& Start(const std::function<void(ArchiveWriter&)>& record) {
        StartLayer();
        Ref<IDirect3DTexture9> t = d3d9_test::MakeTexture(device.get(), 2, 2, {Red, Red, Red, Red});
        TextureInfo info;
        t->AddRef();
        info.texture.Attach(t.get());
        info.SetSize(2, 2);
        document.imageFramesByLink[ResourceKey{u"red.png", 3}].SetSingle(info);
        platform::SeedRand(3);
        ArchiveWriter w;
        record(w);
        system = sprite_test::ReadAs<VX_BaseSpriteProp>(w);
        EXPECT_TRUE(system);
        objects.clear();
        objects.push_back(VX_SafePtr<KVI_RenderObj>(system->CreateRenderObject()));
        return static_cast<SpriteArrayRenderObj&>(*objects.back());
    }
    // The frame at the object's time t.
    std::vector<D3DCOLOR> FrameAt(float t) {
        objects.back()->Update(t);
        DrawFrame(objects);
        return BackBuffer();
    }
    static bool IsRed(const std::vector<D3DCOLOR>& px, UINT x, UINT y) {
        return d3d9_test::ColorNear(At(px, x, y), Red, 24);
    }
    // The red pixels of rows y0 to y1 and their mean column (-1 without any).
    static int RedIn(const std::vector<D3DCOLOR>& px, UINT y0, UINT y1, float* meanX = nullptr) {
        int n = 0;
        float sum = 0;
        for (UINT y = y0; y <= y1; ++y)
            for (UINT x = 0; x < W; ++x)
                if (IsRed(px, x, y)) ++n, sum += float(x);
        if (meanX) *meanX = n ? sum / float(n) : -1.0f;
        return n;
    }

    std::unique_ptr<VX_BaseSpriteProp> system;
    ObjectList objects;
};

TEST_F(SystemPixels, TheStaticObjectIsTurnedAboutItsCentre) {
    // A 24-pixel square: upright it covers (42, 34) and not (32, 10); turned by 45 degrees it is
    // a diamond reaching 17 up from the centre, which leaves (42, 34) out.
    const struct {
        std::uint32_t angle;
        bool cornerRed, topRed;
    } cases[] = {{0, true, false}, {45, false, true}, {90, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        Start([&](ArchiveWriter& w) { sw::WriteStatic(w, Middle(24, c.angle)); });
        for (float t : {0.0f, 1.0f}) {
            const std::vector<D3DCOLOR> px = FrameAt(t);
            EXPECT_TRUE(IsRed(px, 32, 24));
            EXPECT_EQ(IsRed(px, 42, 34), c.cornerRed);
            EXPECT_EQ(IsRed(px, 32, 10), c.topRed);
            EXPECT_TRUE(d3d9_test::ColorNear(At(px, 2, 2), test_support::GradientPixel(2, 2), 2));
        }
    }
}

TEST_F(SystemPixels, TheGodRaySpansTheHeightOnItsSlant) {
    sw::SpriteFields ray = RedSprites(1, 6);
    ray.minAlpha = 1.0f;
    ray.maxAlpha = 1.0f;
    for (std::uint32_t slant : {90u, 75u}) {
        SCOPED_TRACE(slant);
        Start([&](ArchiveWriter& w) { sw::WriteGodRay(w, ray, slant); });
        const std::vector<D3DCOLOR> px = FrameAt(0.0f);
        float top = 0, bottom = 0;
        ASSERT_GT(RedIn(px, 1, 2, &top), 0) << "the beam reaches the top";
        ASSERT_GT(RedIn(px, 45, 46, &bottom), 0) << "and the bottom";
        // Upright it stands in one column; at 75 degrees it leans 44 / tan 75 = 12 pixels over
        // the rows between.
        const float lean = std::fabs(top - bottom);
        if (slant == 90)
            EXPECT_LT(lean, 1.5f);
        else
            EXPECT_NEAR(lean, 44.0f / std::tan(75.0f * 3.1415927f / 180.0f), 2.5f);
    }
}

TEST_F(SystemPixels, GrassIsRootedOnTheBottomEdge) {
    Start([&](ArchiveWriter& w) { sw::WriteGrass(w, RedSprites(6, 16), 10.0f); });
    for (float t : {0.0f, 0.7f, 1.4f}) {
        const std::vector<D3DCOLOR> px = FrameAt(t);
        EXPECT_GT(RedIn(px, 44, 47), 6) << "the blades' feet at " << t;
        EXPECT_EQ(RedIn(px, 0, 28), 0) << "nothing above the blades' tips at " << t;
    }
}

TEST_F(SystemPixels, TheFlowerSwaysAboutItsFoot) {
    // Its head (the top rows) travels sideways while its foot (the bottom rows) stays.
    Start([&](ArchiveWriter& w) { sw::WriteFlower(w, Middle(24, 0), 15.0f); });
    float headLow = 1e9f, headHigh = -1e9f, footLow = 1e9f, footHigh = -1e9f;
    for (float t = 0.0f; t < 3.0f; t += 0.25f) {
        const std::vector<D3DCOLOR> px = FrameAt(t);
        float head = 0, foot = 0;
        ASSERT_GT(RedIn(px, 13, 15, &head), 0) << t;
        ASSERT_GT(RedIn(px, 34, 35, &foot), 0) << t;
        headLow = std::min(headLow, head), headHigh = std::max(headHigh, head);
        footLow = std::min(footLow, foot), footHigh = std::max(footHigh, foot);
    }
    EXPECT_GT(headHigh - headLow, 2.0f) << "the head sways";
    EXPECT_LT(footHigh - footLow, 1.0f) << "the foot stays";
}

TEST_F(SystemPixels, FlashesLightUpAndGoDark) {
    // Pauses of 0.05 to 0.1 s between flashes that fade within a sixth of a second: over two
    // seconds some frames show the flash and some only the picture.
    Start([&](ArchiveWriter& w) { sw::WriteLighting(w, RedSprites(1, 40), 5, 10); });
    int lit = 0, dark = 0;
    for (int i = 0; i < 60; ++i) {
        const std::vector<D3DCOLOR> px = FrameAt(float(i) / 30.0f);
        int changed = 0;
        for (UINT y = 0; y < H; y += 2)
            for (UINT x = 0; x < W; x += 2)
                changed += !d3d9_test::ColorNear(At(px, x, y), test_support::GradientPixel(x, y), 4);
        if (changed > 20) ++lit;
        if (changed == 0) ++dark;
    }
    EXPECT_GT(lit, 3);
    EXPECT_GT(dark, 3);
}

}  // namespace
