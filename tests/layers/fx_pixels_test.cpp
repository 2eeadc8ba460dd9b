// What the effects draw, through the real layer over a known picture: the effects' own files
// from common_res.dll, the frame read back from the back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "layers/FakeUndervater.h"
#include "layers/VX_BackgroundCopy.h"
#include "layers/VX_PatternBrush.h"
#include "layers/VX_WaterFX.h"
#include "layers/VX_WavesFX.h"
#include "player/VX_SlideShow_Light.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/layers/fx_support.h"
#include "tests/support/PixelFixture.h"

using namespace test_support;
using d3d9_test::Channel;

namespace {

using FxPixels = fx_test::EffectPixels;

TEST_F(FxPixels, BackgroundCopyDrawsTheFrameAgainAtItsOffset) {
    struct Case {
        int drawMode, dx, dy;
    };
    for (const Case& c : {Case{1, 0, 0}, Case{1, 8, 4}, Case{0, 8, 4}, Case{1, -6, 10}}) {
        StartLayer();
        ObjectList list;
        VX_BackgroundCopy made;
        made.drawMode.value = c.drawMode;
        made.placementRect.extra1.value = c.dx;
        made.placementRect.extra2.value = c.dy;
        AddEffect(list, made);
        const std::vector<D3DCOLOR> px = Frame(list);
        for (UINT y = 0; y < H; y += 3)
            for (UINT x = 0; x < W; x += 3) {
                const int sx = int(x) - c.dx, sy = int(y) - c.dy;
                if (sx < 0 || sy < 0 || sx >= int(W) || sy >= int(H)) continue;
                ASSERT_TRUE(ColorNear(At(px, x, y), GradientPixel(UINT(sx), UINT(sy)), 2))
                    << "mode " << c.drawMode << " shift " << c.dx << "," << c.dy << " at " << x
                    << "," << y;
            }
    }
}

TEST_F(FxPixels, WavesShiftPixelsAcrossTheirDirectionByTheAmplitude) {
    StartLayer();
    ObjectList list;
    VX_WavesFX made;
    made.drawMode.value = 1;
    made.amplitude.SetValue(333u);   // 0.08325 of the picture: 4 pixels of 48
    made.waveLength.SetValue(498u);  // 0.25 of the picture height per wave
    AddEffect(list, made);
    const std::vector<D3DCOLOR> px = Frame(list);
    // The picture's green is 4y and its red 4x: the shift of each pixel can be read off.
    float least = 0, most = 0;
    for (UINT x = 0; x < W; ++x) {
        const UINT y = 20;
        const D3DCOLOR c = At(px, x, y);
        const float shift = float(Channel(c, 8)) / 4.0f - float(y);
        least = std::min(least, shift);
        most = std::max(most, shift);
        EXPECT_NEAR(float(Channel(c, 16)) / 4.0f, float(x), 0.6f) << "no shift along x at " << x;
    }
    EXPECT_NEAR(most, 4.0f, 0.7f);
    EXPECT_NEAR(least, -4.0f, 0.7f);
    // Along a column the shift is the same: the crests run straight across x.
    for (UINT y = 10; y < 30; y += 5) {
        const float a = float(Channel(At(px, 7, y), 8)) / 4.0f - float(y);
        const float b = float(Channel(At(px, 7, y + 1), 8)) / 4.0f - float(y + 1);
        EXPECT_NEAR(a, b, 0.6f);
    }
}

TEST_F(FxPixels, PatternTilesThePictureAndMirrors) {
    // Quadrants of a 16 x 16 tile: red, green / blue, white.
    auto quadrant = [](UINT x, UINT y) -> D3DCOLOR {
        if (y < 8) return x < 8 ? 0xFFFF0000u : 0xFF00FF00u;
        return x < 8 ? 0xFF0000FFu : 0xFFFFFFFFu;
    };
    struct Case {
        int mirrorH;
        UINT x, y;
        D3DCOLOR expected;
    };
    const Case cases[] = {
        {0, 4, 4, 0xFFFF0000u},   {0, 12, 4, 0xFF00FF00u},  {0, 20, 4, 0xFFFF0000u},
        {0, 4, 12, 0xFF0000FFu},  {0, 60, 44, 0xFFFFFFFFu}, {1, 4, 4, 0xFF00FF00u},
        {1, 12, 12, 0xFF0000FFu},
    };
    for (const Case& c : cases) {
        StartLayer();
        VX_PatternBrush made;
        made.pattern.Assign(u"Q:\\tile.png", 3);
        SetPicture(made.pattern, 16, 16, quadrant);
        made.mirrorHorizontally.value = c.mirrorH;
        ObjectList list;
        AddEffect(list, made);
        const std::vector<D3DCOLOR> px = Frame(list);
        EXPECT_TRUE(ColorNear(At(px, c.x, c.y), c.expected, 3))
            << "mirror " << c.mirrorH << " at " << c.x << "," << c.y;
    }
}

TEST_F(FxPixels, WaterRipplesThePictureAndStaysDefinedAtHostileValues) {
    for (unsigned refraction : {20u, 0u, 10000u, 30000u}) {
        StartLayer();
        const std::vector<D3DCOLOR> plain = Plain();
        ObjectList list;
        VX_WaterFX made;
        made.drawMode.value = 1;
        made.refraction.SetValue(refraction);
        made.scale.SetValue(0u);
        AddEffect(list, made);
        const std::vector<D3DCOLOR> px = Frame(list, 0.5f);
        int changed = 0, blue = 0;
        for (std::size_t i = 0; i < px.size(); ++i) {
            if (!ColorNear(px[i], plain[i], 2)) ++changed;
            // Every pixel still shows the picture's blue 0x80: nothing undefined was drawn.
            if (std::abs(Channel(px[i], 0) - 0x80) <= 40) ++blue;
        }
        // The plain frame and the water both read the picture at its texel centres, so only
        // the ripples count (a fifth to a quarter of the pixels at the weakest refraction).
        EXPECT_GT(changed, int(px.size() / 8)) << "refraction raw " << refraction;
        EXPECT_GT(blue, int(px.size() * 9 / 10)) << "refraction raw " << refraction;
    }
}

TEST_F(FxPixels, TheFakeUnderwaterLayerShowsTheFrameThroughItsEffect) {
    struct Case {
        unsigned amplitudeRaw;
        bool same;
    };
    for (const Case& c : {Case{0, true}, Case{800, false}}) {
        StartLayer();
        const std::vector<D3DCOLOR> plain = Plain();
        auto made = std::make_unique<FakeUndervater>();
        made->effect.amplitude.SetValue(c.amplitudeRaw);
        FakeUndervater* under = made.get();
        StartLayer(W, H, std::move(made));
        ASSERT_TRUE(under->effect.effect);
        under->Update(0.3f);
        ObjectList none;
        const std::vector<D3DCOLOR> px = Frame(none);
        int changed = 0;
        for (std::size_t i = 0; i < px.size(); ++i) {
            if (!ColorNear(px[i], plain[i], 2)) ++changed;
            EXPECT_EQ(px[i] >> 24, 0xFFu) << "opaque over the back buffer";
        }
        if (c.same)
            EXPECT_EQ(changed, 0) << "no amplitude: the frame as it was";
        else
            EXPECT_GT(changed, int(px.size() / 4));
    }
}

TEST_F(FxPixels, HostileDrawModesAndEmptyEffectsKeepTheFrame) {
    struct Case {
        const char* what;
        int drawMode;
        bool pattern;  // a pattern brush without a picture, else a background copy
    };
    const Case cases[] = {
        {"draw mode 3", 3, false},
        {"draw mode 7", 7, false},
        {"a pattern brush without a picture after a swap", 1, true},
        {"a pattern brush without a picture in a spare run", 2, true},
    };
    for (const Case& c : cases) {
        StartLayer();
        const std::vector<D3DCOLOR> plain = Plain();
        ObjectList list;
        if (c.pattern) {
            VX_PatternBrush made;
            made.drawMode.value = c.drawMode;
            AddEffect(list, made);
        } else {
            VX_BackgroundCopy made;
            made.drawMode.value = c.drawMode;
            AddEffect(list, made);
        }
        const std::vector<D3DCOLOR> px = Frame(list);
        for (std::size_t i = 0; i < px.size(); i += 7)
            ASSERT_TRUE(ColorNear(px[i], plain[i], 2)) << c.what << " at " << i;
    }
}

TEST_F(FxPixels, ALinkToAnotherEffectLanguageFallsBackToOurFile) {
    StartLayer();
    VX_BackgroundCopy made;
    made.effectFile.Assign(u"C:\\Scenes\\copy.fxo", 42);
    const char hlsl[] = "float2 offset; sampler Background; float4 main() : COLOR { }";
    VX_EmbeddedFile stored(u"copy.fxo");
    stored.SetData(reinterpret_cast<const BYTE*>(hlsl), std::uint32_t(std::strlen(hlsl)));
    document.linkData[ResourceKey{made.effectFile.GetPath(), 42}].push_back(stored);
    made.drawMode.value = 1;
    made.placementRect.extra1.value = 8;
    ObjectList list;
    AddEffect(list, made);
    const std::vector<D3DCOLOR> px = Frame(list);
    EXPECT_TRUE(ColorNear(At(px, 20, 10), GradientPixel(12, 10), 2));
}

// A slide read from an archive, its effects built into render objects and played by the
// slide show: a background copy shifted by (8, 4) on the plain layer and on the
// fake-underwater layer (whose wobble is off here, so the copy shows exactly).
TEST_F(FxPixels, ASlideFromAnArchivePlaysItsEffects) {
    using fx_test::ArchiveWriter;
    for (bool underwater : {false, true}) {
        StartLayer();
        const std::vector<D3DCOLOR> plain = Plain();
        tools::SceneSlide description;
        description.mode = 0;
        description.name = u"Slide";
        description.layer.background = {u"Q:\\sky.png", 7};
        if (underwater) description.layer.derived = tools::scene_objects::FakeUndervater(0, 50);
        description.objects = {tools::scene_objects::BackgroundCopy(4, 8)};
        ArchiveWriter w;
        tools::WriteSlide(w, description);
        MemoryArchive archive(w.Data().data(), w.Size());
        VX_SafePtr<VX_SlideContainer> slide(archive->ReadSlide());
        ASSERT_TRUE(slide.Get()) << archive->Error();
        // The archive's picture link shows the fixture's gradient.
        document.imageFramesByLink[ResourceKey{u"Q:\\sky.png", 7}] =
            document.imageFramesByLink[ResourceKey{layer->backgroundLink.GetPath(),
                                                   layer->backgroundLink.GetValue()}];
        layer.reset();
        slide->BuildRenderObjects();
        ASSERT_EQ(slide->firstObjects.size(), 1u);
        EXPECT_EQ(dynamic_cast<FakeUndervater*>(slide->GetLayer().Get()) != nullptr, underwater);
        VX_SlideShow_Light show;
        show.slides.push_back(slide);
        show.Update(100.0f);
        show.Update(100.1f);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        show.Draw(0);
        device->EndScene();
        const std::vector<D3DCOLOR> px = BackBuffer();
        for (UINT y = 4; y < H; y += 5)
            for (UINT x = 8; x < W; x += 5)
                ASSERT_TRUE(ColorNear(At(px, x, y), At(plain, x - 8, y - 4), 3))
                    << (underwater ? "under water" : "plain layer") << " at " << x << "," << y;
    }
}

}  // namespace
