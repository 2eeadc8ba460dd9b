/*
 * Runs the blur and inner glow effects on a Direct3D 9 device and compares the pixels they leave
 * with a Gaussian computed on the CPU. The fixture publishes a view state and loads the effect,
 * and a fake renderer draws each pass over the whole target. The pixel tests follow the order of
 * use: set the effect, size it to the view, capture inside a scene, run the passes, read back.
 * Other tests cover the reduced blur size, textures that go and return with the device or the
 * quality, and the shared allowance that render targets draw on.
 */
#include "player/KVI_PrerenderEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "player/CurrentDevice.h"
#include "player/KVI_PrerenderSurface.h"
#include "player/LayerQuad.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "tests/player/resources_support.h"
#include "tests/support/spent_allowance.h"
#include "tests/support/stub_render.h"

using namespace resources_test;

namespace {

// A renderer that lays nothing out: its effect draws cover the whole current render target
// with a pre-transformed quad, texel centres on pixel centres. It records the views pushed
// and the technique of every pass drawn.
class FakeRenderer final : public test_support::StubRender {
public:
    void PushView(unsigned int width, unsigned int height, int mode) override {
        // Packs both sizes into one number: 64 x 64 is stored as 640064. The tests look only at
        // whether the stack ends up empty.
        views.push_back(width * 10000 + height);
        EXPECT_EQ(mode, 3);
        ++pushes;
    }
    void PopView() override {
        // Calling pop_back on an empty vector is undefined, so an unmatched pop is reported as a
        // test failure.
        if (views.empty())
            ADD_FAILURE() << "a pop without a push";
        else
            views.pop_back();
    }
    void DrawFx(LayerQuad& mesh, ComHolder<ID3DXEffect>* effect) override {
        // The passes must draw with the quad that GetScreenQuad() handed out.
        EXPECT_EQ(&mesh, &quad);
        ID3DXEffect* fx = effect ? effect->Get() : nullptr;
        ASSERT_NE(fx, nullptr);
        IDirect3DDevice9* device = CurrentD3DDevice();
        // Taken from the target bound at this moment, so the quad fits a reduced blur texture as
        // well as the full view.
        const D3DSURFACE_DESC target = GetRenderTargetDesc();
        // Direct3D 9 has pixel centres at whole coordinates and texel centres at halves, hence the
        // shift by half a pixel. On a target 64 wide the quad runs from -0.5 to 63.5, and pixel 0
        // samples u = 0.5 / 64, the centre of texel 0. Without the shift, samples would fall on
        // texel borders and filtering could add a blur of its own.
        const float w = float(target.Width) - 0.5f, h = float(target.Height) - 0.5f;
        const d3d9_test::RhwTexVertex v[4] = {{-0.5f, h, 0, 1, 0, 1},
                                              {-0.5f, -0.5f, 0, 1, 0, 0},
                                              {w, h, 0, 1, 1, 1},
                                              {w, -0.5f, 0, 1, 1, 0}};
        device->SetFVF(d3d9_test::RhwTexFvf);
        UINT passes = 0;
        ASSERT_EQ(fx->Begin(&passes, 0), D3D_OK);
        for (UINT p = 0; p < passes; ++p) {
            fx->BeginPass(p);
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(v[0]));
            fx->EndPass();
            // Logged once per pass, so a technique with two passes would appear twice.
            techniques.push_back(fx->GetCurrentTechnique());
        }
        fx->End();
    }
    LayerQuad& GetScreenQuad() override { return quad; }

    std::vector<unsigned int> views;
    int pushes = 0;
    std::vector<std::string> techniques;

private:
    void Unlisted() override { ADD_FAILURE() << "an operation the passes do not use"; }
    LayerQuad quad;
};

TEST(BlurSize, TheViewIsReducedByTheQuality) {
    struct Case {
        int w, h;
        unsigned int quality;
        unsigned int bw, bh;
    };
    // The quality is the percentage taken off each side: 800 at 50 gives 400. The reduction stops
    // at 80, so 95 gives the same 160 x 120. No side falls below 1: a side of 1 at 80 would be
    // 0.2, and a width of 0 also becomes 1.
    const Case cases[] = {{800, 600, 50, 400, 300}, {800, 600, 95, 160, 120},
                          {800, 600, 80, 160, 120}, {1, 1, 80, 1, 1},
                          {801, 3, 0, 801, 3},      {0, 10, 10, 1, 9}};
    for (const Case& c : cases) {
        KVI_BlurEffect blur;
        blur.viewWidth = c.w;
        blur.viewHeight = c.h;
        blur.quality.value = c.quality;
        blur.ComputeBlurSize();
        EXPECT_EQ(blur.blurWidth, c.bw) << c.w << "x" << c.h << " at " << c.quality;
        EXPECT_EQ(blur.blurHeight, c.bh) << c.w << "x" << c.h << " at " << c.quality;
    }
}

// One Gaussian pass as the effect defines it: 13 taps, sigma 2, normalised, edges clamped;
// the result stored in 8 bits.
std::vector<float> GaussianPass(const std::vector<float>& in, int w, int h, bool vertical) {
    float weights[13], total = 0;
    // With sigma 2, 2 * sigma^2 is 8, hence the divisor. The weights stay unnormalised here and
    // the sum is divided by total below, so a flat area keeps its value.
    for (int i = -6; i <= 6; ++i) total += weights[i + 6] = std::exp(-float(i * i) / 8.0f);
    std::vector<float> out(in.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int i = -6; i <= 6; ++i) {
                // Taps beyond the border repeat the edge pixel: at x = 0 the taps -6 to 0 all read
                // column 0.
                int sx = vertical ? x : std::clamp(x + i, 0, w - 1);
                int sy = vertical ? std::clamp(y + i, 0, h - 1) : y;
                sum += weights[i + 6] * in[std::size_t(sy * w + sx)];
            }
            // Rounding after each pass follows what an 8-bit target stores between passes.
            // Rounding only at the end would drift from the device's result over repeated passes.
            out[std::size_t(y * w + x)] = std::round(sum / total * 255.0f) / 255.0f;
        }
    }
    return out;
}

class BlurPasses : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        view.pictureWidth = view.targetWidth = float(Width);
        view.pictureHeight = view.targetHeight = float(Height);
        // The effects take their size from the current view state. It points into the fixture, so
        // TearDown has to clear it before the fixture's members go.
        SetCurrentViewState(&view);
        effectLink = VX_FileLink3(202, u"common_res.dll");
        // The fixture's holder keeps the effect for the whole test, while the objects under test
        // are given the raw pointer.
        document.GetEffect(effect, effectLink);
        ASSERT_TRUE(effect) << "the blur effect of our resource module";
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    }
    void TearDown() override {
        SetCurrentViewState(nullptr);
        DeviceTest::TearDown();
    }

    // One channel of a render-target texture, 0 to 1.
    std::vector<float> Channel(IDirect3DTexture9* texture, int shift) {
        ComHolder<IDirect3DSurface9> level;
        texture->GetSurfaceLevel(0, level.Out());
        std::vector<float> out;
        for (D3DCOLOR c : d3d9_test::ReadSurface(dev.get(), level.Get()))
            out.push_back(float((c >> shift) & 0xFF) / 255.0f);
        return out;
    }

    static void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected,
                           float tolerance, const char* what) {
        ASSERT_EQ(actual.size(), expected.size());
        int bad = 0;
        // Stops after five reports, so that a wholly wrong picture does not flood the output.
        // Index i stands for column i % Width and row i / Width.
        for (std::size_t i = 0; i < actual.size() && bad < 5; ++i)
            if (std::fabs(actual[i] - expected[i]) > tolerance) {
                ADD_FAILURE() << what << " at (" << i % Width << ", " << i / Width
                              << "): " << actual[i] * 255 << " against " << expected[i] * 255;
                ++bad;
            }
    }

    ViewState view;
    VX_DocResManager document;
    VX_FileLink3 effectLink;
    ComHolder<ID3DXEffect> effect;
    FakeRenderer renderer;
};

TEST_F(BlurPasses, APictureIsBlurredLikeTheGaussian) {
    KVI_BlurSurface blur;
    blur.SetEffect(effect.Get());
    blur.OnViewResize();
    ASSERT_EQ(blur.blurWidth, Width) << "quality 0 keeps the view size";
    ASSERT_TRUE(blur.blurTextureA && blur.blurTextureB);

    ComHolder<IDirect3DSurface9> backBuffer;
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, backBuffer.Out());
    dev->BeginScene();
    ASSERT_TRUE(blur.BeginScene(renderer));
    // A white bar and a grey dot on transparent black.
    d3d9_test::DrawRhwColorQuad(dev.get(), 20, 24, 30, 40, 0xFFFFFFFF);
    d3d9_test::DrawRhwColorQuad(dev.get(), 44, 10, 45, 11, 0x80808080);
    // Must be read before the passes run, because their result ends up in texture A again and
    // replaces the picture.
    std::vector<float> picture = Channel(blur.blurTextureA.Get(), 16);
    blur.RunBlurPasses(renderer, 0);
    dev->EndScene();

    EXPECT_EQ(renderer.techniques,
              (std::vector<std::string>{"GaussianBlurVFirst", "GaussianBlurH"}));
    EXPECT_TRUE(renderer.views.empty()) << "every push popped";
    ComHolder<IDirect3DSurface9> target;
    dev->GetRenderTarget(0, target.Out());
    EXPECT_EQ(target.Get(), backBuffer.Get()) << "the capture gives the target back";

    std::vector<float> expected =
        GaussianPass(GaussianPass(picture, Width, Height, true), Width, Height, false);
    ExpectNear(Channel(blur.blurTextureA.Get(), 16), expected, 2.5f / 255.0f, "red");
    // These two lines check the reference itself, which would match a blank result if it were
    // blank. Column 25 is inside the bar, whose last column is 29. Column 33 is four pixels
    // further, within the reach of six taps.
    EXPECT_GT(expected[std::size_t(32 * Width + 25)], 0.5f);
    EXPECT_GT(expected[std::size_t(32 * Width + 33)], 0.0f) << "the bar has spread";
}

TEST_F(BlurPasses, TheInnerGlowLightsTheInsideOfTheMask) {
    KVI_InnerGlowEffect glow;
    glow.SetEffect(effect.Get());
    // Red sits in the low byte here, where a D3DCOLOR has blue, and a high byte of 0 gives full
    // opacity.
    glow.glowColour.value = 0x000000FF;  // red, opaque
    glow.ResizeToView();
    ASSERT_TRUE(glow.maskTexture);
    EXPECT_EQ(glow.maskWidth, Width);

    dev->BeginScene();
    ASSERT_TRUE(glow.BeginMask(renderer));
    // Goes into maskTexture, because the capture begun by BeginMask is still open. The square
    // covers columns and rows 16 to 47.
    d3d9_test::DrawRhwColorQuad(dev.get(), 16, 16, 48, 48, 0xFFFFFFFF);
    std::vector<float> mask = Channel(glow.maskTexture.Get(), 24);
    glow.RunGlowPasses(renderer);
    // The passes have given the back buffer back by now. Clearing it to black leaves only what
    // DrawMasked adds in the read-back.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    glow.DrawMasked(renderer);
    dev->EndScene();

    ASSERT_EQ(renderer.techniques.size(), 10u) << "the first step, eight blur passes, the draw";
    // Index 0 is the first step, then vertical and horizontal passes alternate, so index 3 is the
    // vertical pass of the second round.
    EXPECT_EQ(renderer.techniques[0], "InnerGlowFirstStep");
    EXPECT_EQ(renderer.techniques[3], "GaussianBlurV");
    EXPECT_EQ(renderer.techniques[9], "MaskedNormalEffect");
    EXPECT_TRUE(renderer.views.empty());

    // What lies outside the mask, blurred four times in each direction.
    std::vector<float> outside(mask.size());
    // The glow starts from the inverse of the mask, so blurring carries strength inwards across
    // the mask's edge.
    for (std::size_t i = 0; i < mask.size(); ++i) outside[i] = 1.0f - mask[i];
    for (int pass = 0; pass < 4; ++pass)
        outside = GaussianPass(GaussianPass(outside, Width, Height, true), Width, Height, false);
    ExpectNear(Channel(glow.blurTextureA.Get(), 24), outside, 3.0f / 255.0f, "blurred outside");

    // Red inside the mask as strong as the outside reaches in; black outside.
    std::vector<float> expected(mask.size());
    // Multiplying by the mask cuts the glow off at the edge, which is why column 10 below must be
    // exactly 0.
    for (std::size_t i = 0; i < mask.size(); ++i) expected[i] = outside[i] * mask[i];
    std::vector<float> red, green;
    for (D3DCOLOR c : d3d9_test::ReadBackBuffer(dev.get())) {
        red.push_back(float((c >> 16) & 0xFF) / 255.0f);
        green.push_back(float((c >> 8) & 0xFF) / 255.0f);
    }
    ExpectNear(red, expected, 4.0f / 255.0f, "glow");
    // Four passes of sigma 2 act like one of sigma 4. The centre of column 17 lies 1.5 pixels
    // inside the edge and gets about 0.35, while column 32 is some 16 pixels in and gets almost
    // nothing.
    EXPECT_GT(red[std::size_t(32 * Width + 17)], 0.3f) << "strong at the inner edge";
    EXPECT_LT(red[std::size_t(32 * Width + 32)], 0.05f) << "faint in the middle";
    EXPECT_EQ(red[std::size_t(32 * Width + 10)], 0.0f) << "nothing outside";
    EXPECT_EQ(green[std::size_t(32 * Width + 17)], 0.0f) << "only red";
}

TEST_F(BlurPasses, QualityAndDeviceLossRemakeTheTextures) {
    KVI_InnerGlowEffect glow;
    glow.SetEffect(effect.Get());
    glow.ResizeToView();
    // Kept only to compare addresses. It must not be dereferenced after SetValue, which may have
    // released the texture.
    IDirect3DTexture9* oldA = glow.blurTextureA.Get();
    glow.quality.SetValue(50);
    EXPECT_EQ(glow.blurWidth, Width / 2);
    ASSERT_TRUE(glow.blurTextureA);
    EXPECT_NE(glow.blurTextureA.Get(), oldA) << "a new quality re-creates A and B at once";
    EXPECT_EQ(Desc(glow.blurTextureA.Get()).Width, Width / 2);
    EXPECT_EQ(Desc(glow.maskTexture.Get()).Width, Width) << "the mask keeps its size";

    glow.OnLostDevice();
    EXPECT_FALSE(glow.blurTextureA || glow.blurTextureB || glow.maskTexture);
    EXPECT_FALSE(glow.BeginMask(renderer)) << "nothing to capture into";
    // With the textures gone this has to return before it pushes a view, as the count of 0 shows.
    glow.RunGlowPasses(renderer);
    EXPECT_EQ(renderer.pushes, 0);
    // No second ResizeToView is needed: the sizes survive the loss and the textures are made from
    // them again.
    glow.OnResetDevice();
    EXPECT_TRUE(glow.blurTextureA && glow.blurTextureB && glow.maskTexture);

    KVI_BlurEffect blur;
    EXPECT_FALSE(blur.CreateTextures()) << "no size yet";
    blur.RunBlurPasses(renderer, 3);
    EXPECT_TRUE(renderer.techniques.empty()) << "no capture, no passes";
}

TEST_F(BlurPasses, TargetsWaitForRoomInTheShowsAllowanceAndGiveItBack) {
    ShowAllowance& shared = ShowAllowance::Shared();
    // The allowance is shared and may already be partly in use, so the checks below go by the
    // difference from this reading.
    const std::size_t before = shared.Live();
    KVI_BlurSurface blur;
    blur.SetEffect(effect.Get());
    KVI_PrerenderSurface surface;
    surface.width = Width;
    surface.height = Height;
    {
        // So many objects hold the allowance that half a share is less than one 64 x 64 target.
        allowance_test::SpentAllowance others(8192);
        blur.OnViewResize();
        EXPECT_FALSE(blur.blurTextureA || blur.blurTextureB) << "no room, no textures";
        dev->BeginScene();
        EXPECT_FALSE(blur.BeginScene(renderer)) << "the owner draws without its blur";
        dev->EndScene();
        surface.OnResetDevice();
        EXPECT_FALSE(surface.texture);
        // A refused request must not keep its units either, or room would stay taken with no
        // texture to show for it.
        EXPECT_FALSE(blur.blurAccount.Holds() || surface.account.Holds());
    }
    // Room again: the next use makes them, and they count while they are held.
    ASSERT_TRUE(blur.Use());
    surface.OnResetDevice();
    ASSERT_TRUE(surface.texture);
    // The blur has its default quality, which keeps the view size, so all three targets are
    // equally large.
    const std::size_t pixels = 3 * Width * Height;  // A, B and the surface
    EXPECT_EQ(shared.Live() - before, std::size_t(TargetAccount::Units(pixels)));
    blur.OnLostDevice();
    surface.OnLostDevice();
    // Units have to go back together with the textures. Any left behind would shrink the room for
    // other objects after each device loss.
    EXPECT_EQ(shared.Live(), before);
}

}  // namespace
