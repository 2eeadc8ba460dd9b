// What the particle controls draw, through the real layer over a known picture with our
// particle effect and the blur from common_res.dll: the quads in their colours and blends, and
// the glow under them.
#include <gtest/gtest.h>

#include "player/KVI_DocResManagerTmp.h"
#include "tests/particles/controls/control_support.h"
#include "tests/player/layer_fixture.h"

using namespace controls_test;
using namespace layer_test;
using d3d9_test::Channel;

namespace {

class ControlPixels : public LayerTest {
protected:
    // A 16 x 16 picture under the link: opaque white in a disc of radius 6, clear outside.
    void SetParticlePicture(const VX_ImageFileLink& link) {
        std::vector<D3DCOLOR> argb(256);
        for (UINT y = 0; y < 16; ++y)
            for (UINT x = 0; x < 16; ++x) {
                const float dx = float(x) + 0.5f - 8, dy = float(y) + 0.5f - 8;
                argb[y * 16 + x] = dx * dx + dy * dy <= 36 ? 0xFFFFFFFFu : 0x00FFFFFFu;
            }
        Ref<IDirect3DTexture9> tex = d3d9_test::MakeTexture(device.get(), 16, 16, argb);
        TextureFrames& frames = document.textureFramesByLink[LinkKey(link)];
        tex->AddRef();
        frames.textures.clear();
        frames.textures.emplace_back();
        frames.textures.back().Attach(tex.get());
        frames.delays = {0.1f};
        frames.imageWidth = frames.imageHeight = frames.textureWidth = frames.textureHeight = 16;
    }

    // One particle of the given colour and size at (32, 24), drawn in a frame of its own.
    std::vector<D3DCOLOR> DrawParticle(std::uint32_t colour, unsigned size,
                                       const std::function<void(TestControl&)>& setup = {}) {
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
        mech->Update(0.05f);
        DrawFrame(list);
        EXPECT_FALSE(layer->IsOffscreen()) << "the frame was left off-screen";
        return BackBuffer();
    }
};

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

}  // namespace
