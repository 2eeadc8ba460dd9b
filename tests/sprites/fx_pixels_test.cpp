// The explosion and the discharge glow drawn through the real layer offscreen with their
// effects and images from common_res.dll: each shows where it is placed, leaves the picture
// elsewhere alone, and changes as it runs; the glow's tint reaches past the bolt's core.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sprites/VX_DischargeFXConstructor.h"
#include "sprites/VX_ExplosionConstructor.h"
#include "sprites/VX_FXObj.h"
#include "tests/support/PixelFixture.h"

namespace {

using d3d9_test::Channel;
using test_support::GradientPixel;
using test_support::ObjectList;
using test_support::PixelFixture;

int Brightness(D3DCOLOR c) { return Channel(c, 16) + Channel(c, 8) + Channel(c, 0); }

// Largest difference of any channel between two pixels.
int Distance(D3DCOLOR a, D3DCOLOR b) {
    int d = 0;
    for (int shift : {16, 8, 0}) d = std::max(d, std::abs(Channel(a, shift) - Channel(b, shift)));
    return d;
}

class FxPixels : public PixelFixture {};

TEST_F(FxPixels, TheExplosionBurnsAtItsCentreAndChurns) {
    StartLayer();
    const std::vector<D3DCOLOR> plain = Plain();
    for (bool withEffect : {true, false}) {
        VX_ExplosionConstructor e;
        e.centre.value = {32, 24, 0};
        e.spriteSize.value = 40;
        e.seed.value = 11;
        e.driftSpeed.SetValue(400);  // the noise drifts 2 pixels of texture per second
        e.image.Assign(u"common_res.dll", 291);
        e.secondImage.Assign(u"common_res.dll", 292);
        if (withEffect) e.effectLink.Assign(u"common_res.dll", 290);
        ObjectList objects;
        objects.push_back(VX_SafePtr<KVI_RenderObj>(e.CreateRenderObject()));
        auto& obj = static_cast<VX_FXObj&>(*objects[0]);
        ASSERT_EQ(bool(obj.Control().effect), withEffect) << "effect 290 did not load";
        const std::vector<D3DCOLOR> first = Frame(objects, 0.1f);
        if (!withEffect) {
            EXPECT_EQ(first, plain);  // nothing to draw with
            continue;
        }
        // Hot (bright, red above blue) in the middle, the picture untouched outside the sprite.
        const D3DCOLOR middle = At(first, 32, 24);
        EXPECT_GT(Brightness(middle), Brightness(At(plain, 32, 24)) + 120);
        EXPECT_GT(Channel(middle, 16), Channel(middle, 0));
        for (UINT x : {2u, 61u}) EXPECT_LE(Distance(At(first, x, 3), At(plain, x, 3)), 2) << x;
        // The fire churns: later frames (new offsets, drift) differ inside the sprite.
        std::vector<D3DCOLOR> later;
        for (float t = 0.2f; t < 2.6f; t += 0.1f) later = Frame(objects, t);
        int changed = 0;
        for (UINT y = 14; y < 34; ++y)
            for (UINT x = 22; x < 42; ++x) changed += Distance(At(first, x, y), At(later, x, y)) > 12;
        EXPECT_GT(changed, 20);
    }
}

TEST_F(FxPixels, TheDischargeGlowsAlongItsBoltAndFlickers) {
    const D3DCOLOR dark = 0xFF000000u;
    // A black picture shows the bolt and its glow plainly.
    StartLayer(W, H, nullptr, [dark](UINT, UINT) { return dark; });
    const std::vector<D3DCOLOR> black = Plain();
    struct Result {
        std::vector<D3DCOLOR> frame, later;
    };
    auto run = [&](unsigned int amountRaw, int blend) {
        VX_DischargeFXConstructor d;
        d.keepGuid = true;
        d.start.value = {6, 24, 0};
        d.end.value = {58, 24, 0};
        d.jag.SetValue(0);
        d.spriteCount.value = 4;
        d.spriteSize.value = 10;
        d.blend.value = blend;
        d.glowAmount.SetValue(amountRaw);
        d.secondImage.Assign(u"common_res.dll", 271);  // a soft dot as the glow's shape
        ObjectList objects;
        objects.push_back(VX_SafePtr<KVI_RenderObj>(d.CreateRenderObject()));
        auto& obj = static_cast<VX_GlowingObj&>(*objects[0]);
        EXPECT_TRUE(obj.Control().effect) << "effect 97 did not load";
        EXPECT_TRUE(obj.Control().spriteTexture) << "bolt image 95 did not load";
        Result r;
        r.frame = Frame(objects, 0.05f);
        for (float t = 0.1f; t < 0.5f; t += 0.05f) r.later = Frame(objects, t);
        return r;
    };
    const Result glow = run(300, 1);
    const Result none = run(0, 1);
    const Result normal = run(300, 0);
    // The bolt lies along y = 24: bright there, the picture left alone far from it.
    int lit = 0;
    for (UINT x = 12; x < 52; x += 2) lit += Brightness(At(none.frame, x, 24)) > 200;
    EXPECT_GT(lit, 8);
    for (UINT x : {4u, 32u, 60u}) EXPECT_LE(Distance(At(none.frame, x, 2), At(black, x, 2)), 2);
    // The glow colour 0xFF9900 is a COLORREF (red in the low byte): an azure glow, blue over
    // red, around the core where the bolt alone leaves the picture black.
    int tinted = 0, laid = 0;
    for (UINT y = 16; y < 33; ++y)
        for (UINT x = 8; x < 56; ++x) {
            const D3DCOLOR g = At(glow.frame, x, y), n = At(none.frame, x, y);
            tinted += Channel(g, 0) > Channel(n, 0) + 40 && Channel(g, 0) > Channel(g, 16) + 40;
            // Laid over (blend 0) rather than screened, the glow still tints the picture.
            const D3DCOLOR l = At(normal.frame, x, y);
            laid += Channel(l, 0) > Channel(n, 0) + 40 && Channel(l, 0) > Channel(l, 16) + 40;
        }
    EXPECT_GT(tinted, 40);
    EXPECT_GT(laid, 40);
    // The segments flicker between image variants: the bolt's pixels change over time.
    int changed = 0;
    for (UINT y = 16; y < 32; ++y)
        for (UINT x = 8; x < 56; ++x) changed += Distance(At(none.frame, x, y), At(none.later, x, y)) > 30;
    EXPECT_GT(changed, 10);
}

}  // namespace
