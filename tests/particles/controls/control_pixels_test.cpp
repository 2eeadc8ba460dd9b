// What the particle controls draw, through the real layer over a known picture with our
// particle effect and the blur from common_res.dll: the quads in their colours and blends, and
// the glow under them.
#include <gtest/gtest.h>

#include "particles/controls/KVI_ParticlePath.h"
#include "particles/controls/KVI_StaticObject.h"
#include "particles/controls/VX_RayOfLight.h"
#include "player/KVI_DocResManagerTmp.h"
#include "tests/particles/controls/control_support.h"
#include "tests/support/PixelFixture.h"
#include "tests/support/SolidPng.h"

using namespace controls_test;
using namespace test_support;
using d3d9_test::Channel;

namespace {

class ControlPixels : public PixelFixture {
protected:
    // A 16 x 16 picture under the link: opaque white in a disc of radius 6, clear outside (or
    // opaque white all over).
    void SetParticlePicture(const VX_ImageFileLink& link, bool disc = true) {
        std::vector<D3DCOLOR> argb(256);
        for (UINT y = 0; y < 16; ++y)
            for (UINT x = 0; x < 16; ++x) {
                const float dx = float(x) + 0.5f - 8, dy = float(y) + 0.5f - 8;
                argb[y * 16 + x] = !disc || dx * dx + dy * dy <= 36 ? 0xFFFFFFFFu : 0x00FFFFFFu;
            }
        document.textureFramesByLink[LinkKey(link)] = OneTextureFrames(16, 16, argb, 0.1f);
    }

    // One particle of the given colour and size at (32, 24), drawn in a frame of its own.
    std::vector<D3DCOLOR> DrawParticle(std::uint32_t colour, unsigned size,
                                       const std::function<void(TestControl&)>& setup = {},
                                       const std::function<void(RoutineParticle&)>& particle = {}) {
        StartLayer();
        TestControl made;
        made.preWarm = 0;
        made.params.size.value = size;
        made.params.colours.colours.value = {colour};
        VX_NamedFileLinkData pictures;
        pictures.links.emplace_back(u"Q:\\dot.png", 1);
        made.params.pictures.value = pictures;
        SetParticlePicture(pictures.links[0]);
        if (setup) setup(made);
        ObjectList list;
        auto* mech = static_cast<KVI_ParticleSystemMech*>(made.CreateRenderObject());
        list.push_back(VX_SafePtr<KVI_RenderObj>(mech));
        TestControl& c = static_cast<TestControl&>(*mech->Control());
        EXPECT_TRUE(c.params.effect) << "the particle effect did not load";
        ParticleHolder& p = c.particles.AddParticle(D3DXVECTOR3(32, 24, 0));
        p->colour = colour;
        p->multipliers[MultForward] = p->multipliers[MultSide] = 0;
        if (particle) particle(*p);
        mech->Update(0.05f);
        DrawFrame(list);
        EXPECT_FALSE(layer->IsOffscreen()) << "the frame was left off-screen";
        return BackBuffer();
    }
};

// A sprite sheet of 48 x 20 in quarters: red, green (top), blue, yellow (bottom).
D3DCOLOR QuarterPixel(int x, int y) {
    if (y < 10) return x < 24 ? 0xFFFF0000u : 0xFF00FF00u;
    return x < 24 ? 0xFF0000FFu : 0xFFFFFF00u;
}

// The sheet as the document loads it from its file: its sides are not powers of two, so it
// lies in a corner of a larger texture unless it is scaled into it.
void PutQuarterSheet(VX_DocResManager& document, const VX_ImageFileLink& link) {
    std::vector<std::uint32_t> argb;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 48; ++x) argb.push_back(QuarterPixel(x, y));
    const std::vector<std::uint8_t> png = PixelsPng(48, 20, argb);
    ImageData image;
    image.Assign(png.data(), png.size());
    document.imageDataByLink[LinkKey(link)] = {image};
}

// Every quarter of the sheet drawn as a particle's cell fills the quad with that quarter only,
// whether the picture lies in a corner of its texture or was scaled into it (`Options` bit 1).
TEST_F(ControlPixels, SpriteCellsOfAPictureOfAnySizeShowTheirOwnPart) {
    const struct {
        const char* what;
        float left, top;
        D3DCOLOR colour;
    } cells[] = {
        {"top right", 0.5f, 0.0f, 0xFF00FF00u},
        {"bottom left", 0.0f, 0.5f, 0xFF0000FFu},
        {"bottom right", 0.5f, 0.5f, 0xFFFFFF00u},
    };
    for (bool scaled : {false, true}) {
        for (const auto& cell : cells) {
            SCOPED_TRACE(std::string(cell.what) + (scaled ? ", scaled" : ", in a corner"));
            document.textureFramesByLink.clear();
            const std::vector<D3DCOLOR> px = DrawParticle(0x00FFFFFFu, 40, [&](TestControl& c) {
                VX_NamedFileLinkData pictures;
                pictures.links.emplace_back(u"Q:\\sheet.png", 2);
                pictures.columns = 2;
                pictures.rows = 2;
                c.params.pictures.value = pictures;
                if (scaled) c.params.options |= ParticleSysParams::OptionMipChain;
                PutQuarterSheet(document, pictures.links[0]);
            }, [&](RoutineParticle& p) { p.cell = {0.5f, 0.5f, cell.left, cell.top}; });
            // The quad is 40 x 40 x 20 / 48 around (32, 24): its corners' neighbourhoods.
            for (UINT x : {16u, 48u})
                for (UINT y : {19u, 29u})
                    EXPECT_TRUE(ColorNear(At(px, x, y), cell.colour, 6))
                        << x << ", " << y << ": " << std::hex << At(px, x, y);
        }
    }
}

TEST_F(ControlPixels, APictureIsScaledIntoItsTextureOnlyWhenOptionsAskForTheMipChain) {
    for (bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "scaled" : "in a corner");
        StartLayer();
        document.textureFramesByLink.clear();
        TestControl made;
        made.preWarm = 0;
        VX_NamedFileLinkData pictures;
        pictures.links.emplace_back(u"Q:\\sheet.png", 3);
        made.params.pictures.value = pictures;
        if (scaled) made.params.options |= ParticleSysParams::OptionMipChain;
        PutQuarterSheet(document, pictures.links[0]);
        std::unique_ptr<KVI_RenderObj> mech(made.CreateRenderObject());
        const TextureFrames* frames =
            static_cast<KVI_ParticleSystemMech&>(*mech).Control()->params.FirstFrames();
        ASSERT_TRUE(frames && frames->CurrentTexture());
        EXPECT_FLOAT_EQ(frames->uExtent, scaled ? 1.0f : 0.75f);
        EXPECT_FLOAT_EQ(frames->vExtent, scaled ? 1.0f : 0.625f);
        EXPECT_FLOAT_EQ(frames->aspect, 20.0f / 48.0f);
    }
}

TEST_F(ControlPixels, AParticleIsDrawnInItsColourOverThePicture) {
    const std::vector<D3DCOLOR> px = DrawParticle(0x000000FFu, 16);  // red
    EXPECT_TRUE(ColorNear(At(px, 32, 24), 0xFFFF0000u, 3));
    // Outside the disc and away from the quad: the picture as it is.
    EXPECT_TRUE(ColorNear(At(px, 32 + 7, 24 + 7), GradientPixel(39, 31), 3)) << "clear texel";
    EXPECT_TRUE(ColorNear(At(px, 5, 5), GradientPixel(5, 5), 2));
    EXPECT_TRUE(ColorNear(At(px, 60, 44), GradientPixel(60, 44), 2));
    // The disc's extent: radius 6 of 16 texels on a 16-unit quad.
    EXPECT_TRUE(ColorNear(At(px, 32 + 4, 24), 0xFFFF0000u, 3));
    EXPECT_TRUE(ColorNear(At(px, 32 + 7, 24), GradientPixel(39, 24), 3));
}

TEST_F(ControlPixels, SizeTransparencyAndSumBlend) {
    // Twice the size reaches twice as far.
    std::vector<D3DCOLOR> px = DrawParticle(0x000000FFu, 32);
    EXPECT_TRUE(ColorNear(At(px, 32 + 9, 24), 0xFFFF0000u, 3));
    // Transparency 50: half of the red over the picture.
    px = DrawParticle(0x000000FFu, 16, [](TestControl& c) {
        c.params.colours.transparency.SetValue(50u);
    });
    const D3DCOLOR under = GradientPixel(32, 24);
    EXPECT_NEAR(Channel(At(px, 32, 24), 16), (255 + Channel(under, 16)) / 2, 4);
    EXPECT_NEAR(Channel(At(px, 32, 24), 8), Channel(under, 8) / 2, 4);
    // Sum: the colour is added to the picture.
    px = DrawParticle(0x00004000u, 16, [](TestControl& c) { c.params.blendMode.value = 1; });
    EXPECT_NEAR(Channel(At(px, 32, 24), 8), std::min(255, Channel(under, 8) + 0x40), 3);
    EXPECT_NEAR(Channel(At(px, 32, 24), 16), Channel(under, 16), 3);
}

TEST_F(ControlPixels, GlowLightsTheSurroundingsInItsColour) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE("glow mode " + std::to_string(mode));
        const std::vector<D3DCOLOR> plain = DrawParticle(0x000000FFu, 16);
        const std::vector<D3DCOLOR> glow = DrawParticle(0x000000FFu, 16, [&](TestControl& c) {
            c.params.glowMode.value = mode;
            c.params.glowColour.value = 0x0000FF00u;  // green
        });
        // Just outside the disc the green rises; the particle itself stays on top; far away
        // nothing changes.
        const int before = Channel(At(plain, 32 + 8, 24), 8);
        const int after = Channel(At(glow, 32 + 8, 24), 8);
        EXPECT_GT(after, before + 20) << before << " -> " << after;
        EXPECT_NEAR(Channel(At(glow, 32 + 8, 24), 16), Channel(At(plain, 32 + 8, 24), 16), 2);
        EXPECT_TRUE(ColorNear(At(glow, 32, 24), 0xFFFF0000u, 3));
        EXPECT_TRUE(ColorNear(At(glow, 2, 2), At(plain, 2, 2), 2));
    }
}

class ControlClasses : public ControlPixels {
protected:
    template <class T>
    std::vector<D3DCOLOR> Draw(T* made, int frames = 10) {
        StartLayer();
        ObjectList list;
        if (made) {
            VX_NamedFileLinkData pictures;
            pictures.links.emplace_back(u"Q:\\square.png", 2);
            made->params.pictures.value = pictures;
            SetParticlePicture(pictures.links[0], false);
            list.push_back(VX_SafePtr<KVI_RenderObj>(made->CreateRenderObject()));
        }
        for (int i = 1; i <= frames; ++i) list.empty() ? void() : list[0]->Update(float(i) / 30);
        DrawFrame(list);
        EXPECT_FALSE(layer->IsOffscreen());
        return BackBuffer();
    }
    static int Brightness(D3DCOLOR c) { return Channel(c, 16) + Channel(c, 8) + Channel(c, 0); }
};

TEST_F(ControlClasses, RayOfLightBrightensItsAreaOnly) {
    VX_RayOfLight ray;
    // The area: x 16 .. 48 across the whole height.
    ray.area.corners[0].value = D3DXVECTOR3(16, 0, 0);
    ray.area.corners[1].value = D3DXVECTOR3(16, 48, 0);
    ray.area.corners[2].value = D3DXVECTOR3(48, 0, 0);
    ray.area.corners[3].value = D3DXVECTOR3(48, 48, 0);
    ray.count.value = 12;
    ray.life.SetValue(40u);
    ray.width.SetValue(6u);
    ray.edgeBand.SetValue(10u);
    ray.params.colours.colours.value = {0x00FFFFFFu};
    ray.params.blendMode.value = 1;
    const std::vector<D3DCOLOR> plain = Draw<VX_RayOfLight>(nullptr);
    const std::vector<D3DCOLOR> lit = Draw(&ray);
    long inside = 0, outside = 0;
    for (UINT y = 4; y < 44; ++y) {
        for (UINT x = 20; x < 44; ++x) inside += Brightness(At(lit, x, y)) - Brightness(At(plain, x, y));
        for (UINT x : {0u, 2u, 4u, 59u, 61u, 63u})
            outside += std::abs(Brightness(At(lit, x, y)) - Brightness(At(plain, x, y)));
    }
    EXPECT_GT(inside, 40L * 24 * 20) << "beams add light inside the area";
    EXPECT_EQ(outside, 0L) << "nothing outside it";
}

TEST_F(ControlClasses, PathParticlesShowAlongTheirPath) {
    KVI_ParticlePath path;
    for (float x : {0.0f, 64.0f}) {
        auto* p = new DX_BSplinePnt();
        p->value = D3DXVECTOR3(x, 24, 0);
        path.path.points.push_back(VX_SafePtr<DX_BSplinePnt>(p));
    }
    path.counter.rate.SetValue(200u);  // 40 per second
    path.pathSpeed.SetValue(20u);
    path.width.value = 0;
    path.params.size.value = 4;
    path.params.colours.colours.value = {0x000000FFu};
    const std::vector<D3DCOLOR> plain = Draw<KVI_ParticlePath>(nullptr);
    const std::vector<D3DCOLOR> drawn = Draw(&path);
    int red = 0;
    for (UINT x = 2; x < 62; ++x) red += Channel(At(drawn, x, 24), 16) > 240 && Channel(At(drawn, x, 24), 8) < 40;
    EXPECT_GT(red, 30) << "the path's row is covered by red particles";
    for (UINT y : {4u, 12u, 36u, 44u})
        for (UINT x = 0; x < 64; x += 4)
            ASSERT_TRUE(ColorNear(At(drawn, x, y), At(plain, x, y), 1)) << x << "," << y;
}

TEST_F(ControlClasses, StaticObjectCoversItsQuadInItsColourAndTurns) {
    KVI_StaticObject object;
    object.quad.SetRect(32, 16, D3DXVECTOR3(32, 24, 0));  // x 16 .. 48, y 16 .. 32
    object.params.colours.colours.value = {0x00FF0000u};  // blue
    object.spinSpeed.SetValue(0u);
    std::vector<D3DCOLOR> px = Draw(&object);
    EXPECT_TRUE(ColorNear(At(px, 20, 20), 0xFF0000FFu, 3));
    EXPECT_TRUE(ColorNear(At(px, 44, 28), 0xFF0000FFu, 3));
    EXPECT_TRUE(ColorNear(At(px, 32, 10), GradientPixel(32, 10), 2));
    // Turned by 90 degrees about its centre: now x 24 .. 40, y 8 .. 40.
    object.spinSpeed.SetValue(25u * 9);  // 90 degrees per second
    px = Draw(&object, 31);
    EXPECT_TRUE(ColorNear(At(px, 32, 10), 0xFF0000FFu, 3));
    EXPECT_TRUE(ColorNear(At(px, 18, 24), GradientPixel(18, 24), 2));
}

}  // namespace
