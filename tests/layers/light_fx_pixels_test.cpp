// What the light, blur, fire, day-to-night, heat-distortion and bump effects and the flame
// layer draw, through the real layer over a known picture, with the effect files of
// common_res.dll; the frame read back from the back buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "layers/VX_BlureFX.h"
#include "layers/VX_BumpFX.h"
#include "layers/VX_DayToNight.h"
#include "layers/VX_FireFX.h"
#include "layers/VX_FlameLight.h"
#include "layers/VX_HeatDistortion.h"
#include "layers/VX_LightFX.h"
#include "player/CurrentDevice.h"
#include "tests/layers/fx_support.h"
#include "tests/support/PixelFixture.h"

using namespace test_support;
using d3d9_test::Channel;

namespace {

constexpr const char16_t* Module = VX_FX_Constructor::Module;

using LightPixels = fx_test::EffectPixels;

// Per channel (0 blue, 8 green, 16 red) of the picture's pixel, as 0..1.
float Unit(D3DCOLOR c, int shift) { return float(Channel(c, shift)) / 255.0f; }

TEST_F(LightPixels, EveryEffectFileHasItsTechniques) {
    struct File {
        int id;
        std::vector<const char*> techniques;
    };
    const File files[] = {
        {76, {"Main", "MainFX"}},
        {190, {"Blend_Normal", "Blend_Screen", "Blend_ColorDodge", "Linear_Dodge", "Blend_Sum"}},
        {241, {"Blend_Normal"}},
        {242, {"BlurPassBG", "BlurPass", "FinalPass"}},
        {92, {"Main", "AsEffect"}},
        {243, {"Main", "MainFX"}},
        {244, {"Main", "MainFX"}},
        {245, {"Main", "MainFX"}},
        {63, {"BumpmapDistortLow2"}},
    };
    for (const File& f : files) {
        ComHolder<ID3DXEffect> fx;
        document.GetEffect(fx, VX_HLSLEffectFile(f.id, Module));
        ASSERT_TRUE(fx) << "effect " << f.id;
        for (const char* t : f.techniques)
            EXPECT_EQ(fx->SetTechnique(t), D3D_OK) << f.id << " " << t;
    }
    // The classes whose files scenes name are served by ours when a link holds foreign bytes.
    for (auto [name, id] : {std::pair{u"VX_LightFX_II", 190},
                            {u"VX_LightWaveFX", 241},
                            {u"VX_BlureFX", 242},
                            {u"VX_DayToNight", 243},
                            {u"VX_HeatDistortion", 244},
                            {u"VX_BumpFX", 245}}) {
        const VX_FileLink3* link = FallbackEffectFile(name);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->GetValue(), id);
    }
}

TEST_F(LightPixels, LightBrightensByItsMultiplierInBothDrawModes) {
    for (int drawMode : {0, 1}) {
        StartLayer();
        const std::vector<D3DCOLOR> plain = Plain();
        ObjectList list;
        VX_LightFX made;
        made.drawMode.value = drawMode;
        made.intensity.SetValue(50u);
        made.pulseMode.value = 1;  // blink: on at the start
        AddEffect(list, made);
        const std::vector<D3DCOLOR> px = Frame(list, 0.001f);
        for (UINT y = 2; y < H; y += 9)
            for (UINT x = 2; x < W; x += 9)
                for (int shift : {0, 8, 16}) {
                    const float expected = std::min(1.0f, Unit(At(plain, x, y), shift) * 1.5f);
                    ASSERT_NEAR(Unit(At(px, x, y), shift), expected, 2.5f / 255)
                        << "draw mode " << drawMode << " at " << x << "," << y;
                }
    }
}

TEST_F(LightPixels, BlendModesMixTheColourWithTheFrame) {
    const float c[3] = {0.8f, 0.4f, 0.2f};  // red, green, blue of the colour 0x003366CC
    auto blend = [&](int mode, float b, float k) {
        switch (mode) {
            case 0:
                return k;
            case 1:
                return 1 - (1 - b) * (1 - k);
            case 2:
                return k >= 1 ? (b > 0 ? 1.0f : 0.0f) : std::min(1.0f, b / (1 - k));
            case 3:
                return std::min(1.0f, b + k);
            default:
                return std::clamp(b + 2 * k - 1, 0.0f, 1.0f);
        }
    };
    for (int mode = 0; mode < 5; ++mode)
        for (int drawMode : {1, 0}) {
            StartLayer();
            const std::vector<D3DCOLOR> plain = Plain();
            ObjectList list;
            VX_LightFX_II made;
            made.effectFile = VX_HLSLEffectFile(190, Module);
            made.blendMode.value = mode;
            made.drawMode.value = drawMode;
            made.amount.SetValue(75u);
            made.colour.value = 0x003366CCu;
            AddEffect(list, made);
            const std::vector<D3DCOLOR> px = Frame(list);
            for (UINT y = 1; y < H; y += 7)
                for (UINT x = 1; x < W; x += 7) {
                    const int shifts[3] = {16, 8, 0};
                    for (int i = 0; i < 3; ++i) {
                        // The frame the effect reads may differ from the plain one by a level
                        // (it was drawn off-screen at another size): the result is expected
                        // within what a level either side gives.
                        const float b = Unit(At(plain, x, y), shifts[i]);
                        auto mixed = [&](float v) {
                            v = std::clamp(v, 0.0f, 1.0f);
                            return v + (blend(mode, v, c[i]) - v) * 0.75f;
                        };
                        const float low = mixed(b - 1.5f / 255), high = mixed(b + 1.5f / 255);
                        const float got = Unit(At(px, x, y), shifts[i]);
                        ASSERT_TRUE(got >= low - 2.0f / 255 && got <= high + 2.0f / 255)
                            << "blend " << mode << " draw mode " << drawMode << " at " << x << ","
                            << y << " channel " << i << ": " << got << " not in " << low << ".."
                            << high;
                    }
                }
        }
}

TEST_F(LightPixels, TheLightWaveIsABandAcrossItsDirection) {
    StartLayer();
    const std::vector<D3DCOLOR> plain = Plain();
    ObjectList list;
    VX_LightWaveFX made;
    made.effectFile = VX_HLSLEffectFile(241, Module);
    made.start.value = D3DXVECTOR3(0, 0, 0);
    made.end.value = D3DXVECTOR3(64, 0, 0);
    made.waveLength.value = 16;
    made.amount.SetValue(100u);
    made.colour.value = 0x00FFFFFFu;
    made.blendMode.value = 2;  // ignored: the band is always laid over the frame
    AddEffect(list, made);     // pulse mode 0 without a time line: at the end point... fully shown
    std::vector<D3DCOLOR> px = Frame(list);
    // The band sits at x = 64 (fade 1): white there, the picture from 8 pixels away.
    for (UINT y = 4; y < H; y += 10) {
        EXPECT_TRUE(ColorNear(At(px, 63, y), 0xFFFFFFFFu, 4)) << "on the band, row " << y;
        EXPECT_TRUE(ColorNear(At(px, 40, y), At(plain, 40, y), 2)) << "off the band, row " << y;
        const float mid = Unit(At(px, 58, y), 16);  // cos(pi * 5.5 / 16) of the way to white
        const float b = Unit(At(plain, 58, y), 16);
        EXPECT_NEAR(mid, b + (1 - b) * std::cos(3.1415927f * 5.5f / 16.0f), 4.0f / 255);
    }
    // A wave length of 0 still draws a defined, one-pixel band.
    made.waveLength.value = 0;
    StartLayer();
    ObjectList zero;
    AddEffect(zero, made);
    px = Frame(zero);
    EXPECT_TRUE(ColorNear(At(px, 30, 20), At(plain, 30, 20), 2));
}

// The picture for the blur: black with a white 4 x 4 block, a red column and a blue row.
D3DCOLOR BlurPicture(UINT x, UINT y) {
    D3DCOLOR c = 0xFF000000u;
    if (x >= 20 && x < 24 && y >= 16 && y < 20) c = 0xFFFFFFFFu;
    if (x == 45) c |= 0x00FF0000u;
    if (y == 33) c |= 0x000000FFu;
    return c;
}

// The separable Gaussian of the effect computed here: taps -R..R with R = ceil(r), sigma r / 2,
// clamped at the edges, vertical then horizontal, each pass rounded to 8 bits.
std::vector<D3DCOLOR> Gaussian(UINT w, UINT h, float r) {
    const int taps = int(std::ceil(r));
    const float sigma = r * 0.5f;
    std::vector<float> weights;
    float total = 0;
    for (int i = -taps; i <= taps; ++i) {
        weights.push_back(std::exp(-float(i * i) / (2 * sigma * sigma)));
        total += weights.back();
    }
    auto pass = [&](const std::vector<D3DCOLOR>& in, int dx, int dy) {
        std::vector<D3DCOLOR> out(in.size());
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x) {
                float sum[4] = {0, 0, 0, 0};
                for (int i = -taps; i <= taps; ++i) {
                    const int sx = std::clamp(int(x) + i * dx, 0, int(w) - 1);
                    const int sy = std::clamp(int(y) + i * dy, 0, int(h) - 1);
                    const D3DCOLOR c = in[std::size_t(sy) * w + sx];
                    for (int k = 0; k < 4; ++k)
                        sum[k] += weights[std::size_t(i + taps)] * float(Channel(c, 8 * k));
                }
                D3DCOLOR c = 0;
                for (int k = 0; k < 4; ++k) c |= D3DCOLOR(std::lround(sum[k] / total)) << (8 * k);
                out[std::size_t(y) * w + x] = c;
            }
        return out;
    };
    std::vector<D3DCOLOR> picture(std::size_t(w) * h);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) picture[std::size_t(y) * w + x] = BlurPicture(x, y);
    return pass(pass(picture, 0, 1), 1, 0);
}

TEST_F(LightPixels, BlurMatchesTheGaussianVerticalThenHorizontal) {
    struct Case {
        int drawMode;
        int tolerance;  // draw mode 1 blurs the frame as drawn at three times the picture size
    };
    for (const Case& c : {Case{0, 2}, Case{1, 6}}) {
        StartLayer(W, H, nullptr, BlurPicture);
        ObjectList list;
        VX_BlureFX made;
        made.effectFile = VX_HLSLEffectFile(242, Module);
        made.radius.value = 10;  // wave mode 0: a radius of 5
        made.drawMode.value = c.drawMode;
        VX_BlureFX& fx = AddEffect(list, made);
        EXPECT_EQ(fx.targets.width, 3 * W);
        EXPECT_FALSE(fx.targets.textures[2]) << "the spare slot is never used, so never made";
        const std::vector<D3DCOLOR> expected = Gaussian(W, H, 5.0f);
        for (int frame = 0; frame < 2; ++frame) {  // the passes alternate textures
            const std::vector<D3DCOLOR> px = Frame(list, 0.1f * float(frame + 1));
            int worst = 0;
            UINT wx = 0, wy = 0;
            for (UINT y = 0; y < H; ++y)
                for (UINT x = 0; x < W; ++x)
                    for (int k : {0, 8, 16}) {
                        const int d = std::abs(Channel(At(px, x, y), k) -
                                               Channel(expected[std::size_t(y) * W + x], k));
                        if (d > worst) worst = d, wx = x, wy = y;
                    }
            EXPECT_LE(worst, c.tolerance) << "draw mode " << c.drawMode << " frame " << frame
                                          << " worst at " << wx << "," << wy;
            // The block's centre keeps a known share of white; its spread is symmetric.
            EXPECT_NEAR(Channel(At(px, 22, 18), 8), Channel(expected[18 * W + 22], 8), c.tolerance);
            EXPECT_NEAR(Channel(At(px, 15, 18), 8), Channel(At(px, 28, 18), 8), 6);
        }
    }
}

TEST_F(LightPixels, BlurPassesTakeTheTechniqueOfTheDrawModeAndFinishWithTheFinalPass) {
    // The two techniques of a pass may run the same code in our effect file, so the choice
    // is checked on the technique names set, pass by pass.
    for (int drawMode : {0, 1, 2}) {
        VX_BlureFX fx;
        fx.drawMode.value = drawMode;
        fx.radius.value = 10;
        fx.PrepareDevice();
        ASSERT_TRUE(fx.HasTargets());
        fx_test::RecordingEffect* effect = fx_test::Record(fx);
        fx_test::RecordingRenderer renderer(W, H);
        fx.Draw(&renderer);
        const std::string pass = drawMode == 0 ? "BlurPassBG" : "BlurPass";
        const std::vector<std::string> expected = {pass, "FinalPass"};
        EXPECT_EQ(effect->techniques, expected) << "draw mode " << drawMode;
        EXPECT_EQ(renderer.quadDraws, 3) << "draw mode " << drawMode;
        fx.ReleaseDevice();
    }
}

TEST_F(LightPixels, BlurTargetsFallBackToSmallerSizesAndWithoutThemTheFrameStays) {
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    const UINT most = caps.MaxTextureWidth;
    CurrentDevice& current = GetCurrentDevice();
    struct Case {
        UINT width;
        UINT made;  // 0: none
    };
    for (const Case& c : {Case{W, 3 * W}, Case{most / 3 + 1, 2 * (most / 3 + 1)},
                          Case{most / 2 + 1, most / 2 + 1}, Case{most + 1, 0}}) {
        current.backBufferWidth = c.width;
        current.backBufferHeight = 2;
        VX_BlureFX fx;
        fx.PrepareDevice();
        EXPECT_EQ(fx.HasTargets(), c.made != 0) << "back buffer " << c.width;
        if (c.made) {
            EXPECT_EQ(fx.targets.width, c.made) << "back buffer " << c.width;
        }
        EXPECT_FALSE(fx.targets.textures[2]);
        fx.ReleaseDevice();
        EXPECT_FALSE(fx.HasTargets());
    }
    // A blur without targets asks for no swap and leaves the frame as it was.
    current.backBufferWidth = most + 1;
    StartLayer(W, H, nullptr, BlurPicture);
    current.backBufferWidth = W;
    current.backBufferHeight = H;
    const std::vector<D3DCOLOR> plain = Plain();
    current.backBufferWidth = most + 1;
    ObjectList list;
    VX_BlureFX made;
    made.effectFile = VX_HLSLEffectFile(242, Module);
    made.radius.value = 10;
    made.drawMode.value = 1;
    VX_BlureFX& fx = AddEffect(list, made);
    current.backBufferWidth = W;
    EXPECT_FALSE(fx.HasTargets());
    const std::vector<D3DCOLOR> px = Frame(list);
    EXPECT_EQ(px, plain);
}

TEST_F(LightPixels, ABlurHoldsItsTargetsOnlyOnceItDrawsAndMakesThemAgainAfterALoss) {
    StartLayer(W, H, nullptr, BlurPicture);
    ObjectList shown, notShown;
    VX_BlureFX made;
    made.effectFile = VX_HLSLEffectFile(242, Module);
    made.radius.value = 10;
    made.drawMode.value = 1;
    VX_BlureFX& drawn = AddEffect(shown, made);
    VX_BlureFX& idle = AddEffect(notShown, made);
    for (VX_BlureFX* fx : {&drawn, &idle}) {
        EXPECT_FALSE(fx->HasTargets() || fx->targets.textures[2]) << "none made at loading";
        EXPECT_EQ(fx->targets.width, 3 * W) << "the size is planned all the same";
    }
    const std::vector<D3DCOLOR> first = Frame(shown);
    EXPECT_TRUE(drawn.HasTargets());
    EXPECT_EQ(drawn.targets.width, 3 * W);
    EXPECT_FALSE(idle.HasTargets()) << "an effect that never drew holds nothing";
    EXPECT_NE(first, Plain()) << "the blur drew";
    // A lost device takes the targets; the next draw makes them again, to the same picture
    // (the passes alternate textures, so compare frames two apart).
    const std::vector<D3DCOLOR> second = Frame(shown, 0.1f);
    drawn.ReleaseDevice();
    ASSERT_FALSE(drawn.HasTargets());
    Frame(shown, 0.1f);
    EXPECT_TRUE(drawn.HasTargets());
    EXPECT_EQ(Frame(shown, 0.1f), second);
}

TEST_F(LightPixels, SceneFireBurnsOnlyOverItsQuadAndNotWhenFadedOut) {
    StartLayer();
    const std::vector<D3DCOLOR> plain = Plain();
    ObjectList list;
    VX_FireFX made;
    const float quad[4][2] = {{16, 8}, {16, 40}, {48, 8}, {48, 40}};
    for (int i = 0; i < 4; ++i) made.placement.corners[i].value = {quad[i][0], quad[i][1], 0};
    VX_FireFX& fx = AddEffect(list, made);
    EXPECT_TRUE(fx.patternTexture && fx.noiseTexture) << "images 93 and 8";
    const std::vector<D3DCOLOR> px = Frame(list);
    int changed = 0, reddish = 0;  // fire adds red and takes blue away
    for (UINT y = 0; y < H; ++y)
        for (UINT x = 0; x < W; ++x) {
            const bool inside = x >= 16 && x < 48 && y >= 8 && y < 40;
            const bool same = ColorNear(At(px, x, y), At(plain, x, y), 1);
            if (!inside) {
                ASSERT_TRUE(same) << "outside the quad at " << x << "," << y;
            }
            if (inside && !same) {
                ++changed;
                const D3DCOLOR f = At(px, x, y), b = At(plain, x, y);
                if (Channel(f, 16) + 1 >= Channel(b, 16) && Channel(f, 0) <= Channel(b, 0) + 1)
                    ++reddish;
            }
        }
    EXPECT_GT(changed, 32 * 32 / 5) << "the fire covers a good part of its quad";
    EXPECT_EQ(reddish, changed) << "fire is red to yellow";
    // Its lower half burns more than its upper half: the flames rise from the base.
    int lower = 0, upper = 0;
    for (UINT y = 8; y < 40; ++y)
        for (UINT x = 16; x < 48; ++x)
            if (!ColorNear(At(px, x, y), At(plain, x, y), 1)) ++(y < 24 ? upper : lower);
    EXPECT_GT(lower, upper);
    // Faded out: nothing at all.
    class Off final : public KVI_Timing {
    public:
        Off() { fade = 0.0f; }
    };
    fx.timing.SetTimeLine(new Off());
    EXPECT_EQ(Frame(list), plain);
}

TEST_F(LightPixels, SceneFireInDrawModeOneBringsTheFrameBackOutsideItsQuad) {
    // The frame is handed over before the fire burns over its quad; all of it outside the
    // quad comes back from the off-screen target (within a step).
    StartLayer();
    const std::vector<D3DCOLOR> plain = Plain();
    ObjectList list;
    VX_FireFX made;
    made.drawMode.value = 1;
    for (int i = 0; i < 4; ++i)
        made.placement.corners[i].value = {i < 2 ? 16.f : 48.f, i % 2 ? 40.f : 8.f, 0};
    AddEffect(list, made);
    const std::vector<D3DCOLOR> px = Frame(list);
    int changed = 0;
    for (UINT y = 0; y < H; ++y)
        for (UINT x = 0; x < W; ++x) {
            const bool inside = x >= 16 && x < 48 && y >= 8 && y < 40;
            if (!inside)
                ASSERT_TRUE(ColorNear(At(px, x, y), At(plain, x, y), 1))
                    << "outside the quad at " << x << "," << y;
            else if (!ColorNear(At(px, x, y), At(plain, x, y), 1))
                ++changed;
        }
    EXPECT_GT(changed, 32 * 32 / 5) << "the fire covers a good part of its quad";
}

// A flame layer over the gradient picture, started as a slide starts its layer.
class FlamePixels : public LightPixels {
protected:
    VX_FlameLight& StartFlame(int distortion = 0) {
        auto made = std::make_unique<VX_FlameLight>();
        made->distortionSwitch.value = distortion;
        VX_FlameLight& flame = *made;
        StartLayer(W, H, std::move(made));
        return flame;
    }
};

TEST_F(FlamePixels, TheFireFillsTheBandAndOwnsItsLook) {
    VX_FlameLight& flame = StartFlame();
    flame.Update(0.0f);
    flame.Update(0.1f);
    const std::vector<D3DCOLOR> fire = Plain();
    flame.flameSwitch.value = 0;
    const std::vector<D3DCOLOR> none = Plain();
    flame.flameSwitch.value = 1;
    // The band covers the lower 65 % of the picture: nothing changes above it.
    int inBand = 0;
    for (UINT y = 0; y < H; ++y)
        for (UINT x = 0; x < W; ++x) {
            const bool same = ColorNear(At(fire, x, y), At(none, x, y), 1);
            if (float(y) + 1 < 0.35f * float(H)) {
                ASSERT_TRUE(same) << "above the band " << x << "," << y;
            }
            if (!same) ++inBand;
        }
    EXPECT_GT(inBand, int(W * H) / 6);
    // A scene fire in the same document sets wild values on the shared effect: the layer's
    // fire looks the same.
    ObjectList list;
    VX_FireFX scene;
    scene.firstColour.value = 0x00FF00FFu;
    scene.secondColour.value = 0x0000FF00u;
    scene.density.SetValue(300u);
    scene.brightness.SetValue(200u);
    VX_FireFX& added = AddEffect(list, scene);
    EXPECT_EQ(added.effect.Get(), flame.fire.effect.Get()) << "one effect object per document";
    Frame(list);
    const std::vector<D3DCOLOR> again = Plain();
    EXPECT_EQ(again, fire);
}

TEST_F(FlamePixels, TheDistortionShimmersTheWholeFrameOrStepsAsideWithoutItsEffect) {
    VX_FlameLight& flame = StartFlame(1);
    EXPECT_EQ(flame.distortionSwitch.value, 1);
    EXPECT_TRUE(flame.distortion.effect);
    flame.flameSwitch.value = 0;
    flame.distortion.strength.SetValue(0u);
    flame.Update(0.0f);
    flame.Update(0.1f);
    const std::vector<D3DCOLOR> still = Plain();
    EXPECT_FALSE(layer->IsOffscreen());
    // Without strength the shimmer copies the frame.
    for (UINT y = 0; y < H; y += 5)
        for (UINT x = 0; x < W; x += 5)
            ASSERT_TRUE(ColorNear(At(still, x, y), GradientPixel(x, y), 3)) << x << "," << y;
    flame.distortion.strength.SetValue(2000u);  // 0.2 of the picture
    flame.Update(0.2f);
    const std::vector<D3DCOLOR> shimmer = Plain();
    int moved = 0;
    for (UINT y = 0; y < H; ++y)
        for (UINT x = 0; x < W; ++x)
            if (!ColorNear(At(shimmer, x, y), At(still, x, y), 3)) ++moved;
    EXPECT_GT(moved, int(W * H) / 4);
    // An effect that cannot be made turns the distortion off at the next restore, and the
    // frame goes straight to the back buffer.
    flame.distortion.effectFile = VX_HLSLEffectFile(9999, Module);
    flame.RestoreDeviceResources();
    flame.SetDefaultStates();
    EXPECT_EQ(flame.distortionSwitch.value, 0);
    EXPECT_FALSE(flame.WantsOffscreen());
    const std::vector<D3DCOLOR> direct = Plain();
    for (UINT y = 0; y < H; y += 5)
        for (UINT x = 0; x < W; x += 5)
            ASSERT_TRUE(ColorNear(At(direct, x, y), GradientPixel(x, y), 3)) << x << "," << y;
}

TEST_F(LightPixels, DayToNightDesaturatesTintsAndFollowsTheFade) {
    StartLayer();
    const std::vector<D3DCOLOR> plain = Plain();
    ObjectList list;
    VX_DayToNight made;
    made.effectFile = VX_HLSLEffectFile(243, Module);
    made.drawMode.value = 1;
    made.multiplyColour.value = 0x00FFFFFFu;
    made.softLightColour.brightness.SetValue(50u);  // a grey of 0.5: soft light leaves it
    made.desaturation.SetValue(100u);
    AddEffect(list, made);
    const std::vector<D3DCOLOR> px = Frame(list);
    for (UINT y = 3; y < H; y += 8)
        for (UINT x = 3; x < W; x += 8) {
            const D3DCOLOR b = At(plain, x, y), c = At(px, x, y);
            const float grey = 0.299f * Unit(b, 16) + 0.587f * Unit(b, 8) + 0.114f * Unit(b, 0);
            for (int k : {0, 8, 16}) ASSERT_NEAR(Unit(c, k), grey, 3.0f / 255) << x << "," << y;
        }
}

TEST_F(LightPixels, HeatShimmerMovesPixelsByItsStrengthOnly) {
    for (unsigned strength : {0u, 1000u}) {
        StartLayer();
        const std::vector<D3DCOLOR> plain = Plain();
        ObjectList list;
        VX_HeatDistortion made;
        made.effectFile = VX_HLSLEffectFile(244, Module);
        made.drawMode.value = 1;
        made.strength.SetValue(strength);  // 1000: up to 0.1 of the picture
        VX_HeatDistortion& fx = AddEffect(list, made);
        EXPECT_TRUE(fx.bumpTexture) << "image 62";
        const std::vector<D3DCOLOR> px = Frame(list);
        int moved = 0;
        float most = 0;
        for (UINT y = 0; y < H; ++y)
            for (UINT x = 0; x < W; ++x) {
                const D3DCOLOR c = At(px, x, y);
                if (!ColorNear(c, At(plain, x, y), 2)) ++moved;
                // The gradient tells where each pixel was read.
                most = std::max(most, std::fabs(float(Channel(c, 16)) / 4.0f - float(x)));
            }
        if (strength == 0) {
            EXPECT_EQ(moved, 0);
        } else {
            EXPECT_GT(moved, int(W * H) / 3);
            EXPECT_LE(most, 0.1f * W + 1.5f) << "no pixel moves further than the strength";
        }
    }
}

TEST_F(LightPixels, BumpLightsAReliefAndLeavesFlatGround) {
    // A relief image: flat on the left half, a ridge running down the right half.
    auto relief = [](UINT x, UINT) -> D3DCOLOR {
        const float h = x < 32 ? 0.0f : std::max(0.0f, 1.0f - std::fabs(float(x) - 48.0f) / 8.0f);
        const D3DCOLOR v = D3DCOLOR(std::lround(h * 255));
        return 0xFF000000u | (v << 16) | (v << 8) | v;
    };
    std::vector<D3DCOLOR> argb(64 * 48);
    for (UINT y = 0; y < 48; ++y)
        for (UINT x = 0; x < 64; ++x) argb[y * 64 + x] = relief(x, y);
    StartLayer();
    const std::vector<D3DCOLOR> plain = Plain();
    VX_BumpFX made;
    made.effectFile = VX_HLSLEffectFile(245, Module);
    made.bumpLink = VX_ImageFileLink(u"Q:\\relief.png", 4);
    made.drawMode.value = 1;
    made.animatorMode.value = 0;  // strength times the appearance (the fade, 1)
    made.waveKind.value = 0;
    const float quad[4][2] = {{0, 0}, {0, float(H)}, {float(W), 0}, {float(W), float(H)}};
    for (int i = 0; i < 4; ++i) made.placement.corners[i].value = {quad[i][0], quad[i][1], 0};
    Ref<IDirect3DTexture9> tex = d3d9_test::MakeTexture(device.get(), 64, 48, argb);
    TextureFrames& frames = document.textureFramesByLink[ResourceKey{made.bumpLink.GetPath(), 4}];
    tex->AddRef();
    frames.textures.emplace_back();
    frames.textures.back().Attach(tex.get());
    frames.imageWidth = 64;
    frames.imageHeight = 48;
    ObjectList list;
    VX_BumpFX& fx = AddEffect(list, made);
    ASSERT_FALSE(fx.bumpFrames.textures.empty());
    const std::vector<D3DCOLOR> px = Frame(list);
    // Flat ground keeps its brightness; with azimuth 0 the light lies towards -x, so the
    // ridge's slope facing -x is brighter and the far slope darker.
    for (UINT y = 4; y < H; y += 10) {
        EXPECT_TRUE(ColorNear(At(px, 10, y), At(plain, 10, y), 3)) << "flat, row " << y;
        EXPECT_GT(Channel(At(px, 44, y), 0), Channel(At(plain, 44, y), 0) + 8)
            << "the slope facing the light, row " << y;
        EXPECT_LT(Channel(At(px, 52, y), 0), Channel(At(plain, 52, y), 0) - 8)
            << "the slope turned away, row " << y;
    }
}

}  // namespace
