// The generators that draw straight into the frame: the plant's swaying picture, the smoke's
// puffs and the animated font's letters, with their records, each drawn on the real layer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_Plant.h"
#include "tests/sprites/generators_fixture.h"
#include "tools/ArchiveWriter.h"
#include "tools/scene_objects/generators.h"

namespace {

using namespace generators_test;
using tools::ArchiveWriter;
namespace so = tools::scene_objects;

// Record tests write fields with ArchiveWriter, read them back and compare the raw settings with
// the values derived from them. The drawing tests build generators in code instead and give them
// to the fixture. Bind returns a render object working on its own copy, so running state is read
// through object->Generator() and not from the generator that was set up. Draw makes a fresh
// render object, updates it at the given times and returns the frame, which is then probed just
// inside and outside the expected shape against the grey picture.
TEST(DirectGeneratorRecords, PlantSmokeAndFontReadTheirFields) {
    {
        so::PlantFields f;
        f.swayRaw = 100;
        f.frequencyRaw = 30;
        f.wRaw = 50;
        f.bRaw = 25;
        f.quad = {1, 2, 0, 1, 60, 0, 40, 2, 0, 40, 60, 0};
        ArchiveWriter w;
        so::Plant(w, f);
        auto g = ReadRecord<VX_Plant>(w);
        ASSERT_TRUE(g);
        // The derived values fix each setting's scale: sway is raw / 50, frequency raw / 10 and
        // both magnitudes raw / 500, so 50 gives 0.1 and 25 gives 0.05.
        EXPECT_FLOAT_EQ(g->swaySpeed.Derived(), 2.0f);
        EXPECT_FLOAT_EQ(g->frequency.Derived(), 3.0f);
        EXPECT_FLOAT_EQ(g->wMagnitude.Derived(), 0.1f);
        EXPECT_FLOAT_EQ(g->bMagnitude.Derived(), 0.05f);
        EXPECT_EQ(g->quad.Corner(3), D3DXVECTOR3(40, 60, 0));
        // No position is set above, so this pins the one a record carries by default.
        EXPECT_EQ(g->position.value, D3DXVECTOR3(128, 128, 0));
    }
    {
        so::SmokeFields f;
        f.windRaw = 60;
        f.origin.lifeRaw = 75;
        f.origin.rate = 8;
        ArchiveWriter w;
        so::Smoke(w, f);
        auto g = ReadRecord<VX_Smoke>(w);
        ASSERT_TRUE(g);
        // Wind is signed around a raw value of 50, where the drift test below sees none; 60 gives
        // +20.
        EXPECT_FLOAT_EQ(g->wind.Derived(), 20.0f);
        EXPECT_FLOAT_EQ(g->particleLife.Derived(), 3.0f);
        EXPECT_EQ(g->emissionRate.value, 8u);
    }
    {
        so::AnimatedFontFields f;
        f.text = u"Hi";
        f.frameSpeedRaw = 100;
        f.scaleRaw = 50;
        f.layout = {3, 4, 5};
        f.layoutSigned = -6;
        f.letters = {{u'H', {u"H.dds", 7}}, {u'i', {u"i.dds", 8}}};
        f.images = {{u"H.dds", 7}, {u"i.dds", 8}};
        f.generator.generator.particles = {{10, 20, 0}, {30, 20, 0}};
        ArchiveWriter w;
        so::AnimatedFont(w, f);
        auto g = ReadRecord<VX_AnimatedFont>(w);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->text.value, u"Hi");
        EXPECT_FLOAT_EQ(g->frameSpeed.Derived(), 1.0f);
        EXPECT_FLOAT_EQ(g->scale.Derived(), 0.5f);
        EXPECT_EQ(g->layout3.value, 5u);
        EXPECT_EQ(g->layout4.value, -6);
        // The size is asserted first because operator[] on a standard map would insert a missing
        // letter.
        ASSERT_EQ(g->letterMap.size(), 2u);
        EXPECT_EQ(g->letterMap[u'i'].name, u"i.dds");
        ASSERT_EQ(g->letterImages.size(), 2u);
        EXPECT_EQ(g->letterImages[1].GetValue(), 8);
        ASSERT_EQ(g->primary.size(), 2u);
        EXPECT_EQ(g->primary[1].position, D3DXVECTOR3(30, 20, 0));
    }
}

class DirectTest : public GeneratorTest {};

TEST_F(DirectTest, PlantSwaysItsPictureAndFadesByItsTarget) {
    auto plant = [](unsigned wRaw, int target) {
        VX_Plant g;
        UseWhite(g);
        // This must follow UseWhite, which links the sprite effect and would otherwise replace the
        // plant's own.
        g.effectLink.Assign(u"common_res.dll", VX_Plant::PlantEffectId);
        // A 32 by 32 quad centred on (32, 24) covers x 16 to 48 and y 8 to 40; the probes at x 18
        // and 52 lie just inside its left edge and outside its right.
        g.quad.SetRect(32.0f, 32.0f, D3DXVECTOR3(32, 24, 0));
        g.firstColour.value = 0x000000FF;
        g.swaySpeed.SetValue(50u);
        g.frequency.SetValue(10u);  // one sway a second
        g.wMagnitude.SetValue(wRaw);
        g.timing.clockMode.value = target;
        // The half fade is set for every plant, yet with target 0 the picture must still come out
        // at full strength.
        g.timing.SetTimeLine(new FadeLine(0.5f));
        return g;
    };
    // Still: the whole quad shows the picture.
    VX_Plant still = plant(0, 0);
    std::vector<D3DCOLOR> pixels = Draw(still, {0.0f, 0.2f, 0.25f});
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 18, 10), 0xFFFF0000u, 3));
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 18, 38), 0xFFFF0000u, 3));
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 52, 24), Grey, 2));
    // A quarter turn in: the top bent half a width to the right, the bottom held.
    VX_Plant swaying = plant(250, 0);
    // At one sway a second, 0.25 s is a quarter turn. Raw 250 is a magnitude of 0.5, or 16 of the
    // 32 pixels, so the top's left edge moves from 16 to about 32 and uncovers x 18.
    pixels = Draw(swaying, {0.0f, 0.2f, 0.25f});
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 18, 9), Grey, 2));
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 18, 38), 0xFFFF0000u, 3));
    // Fade target 1: the fade is the alpha.
    VX_Plant faded = plant(0, 1);
    pixels = Draw(faded, {0.0f});
    // Half red over grey 0x40 gives (255 + 64) / 2, about 0xA0, in red and 0x20 in the others. The
    // OR leaves the frame's alpha out of the comparison.
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 32, 24) | 0xFF000000u, 0xFFA02020u, 3));
}

TEST_F(DirectTest, SmokeStartsWithFiveSecondsInTheAirAndDriftsWithTheWind) {
    struct Case {
        unsigned windRaw;
        float drift;  // sign of the sideways drift
    };
    for (const Case& c : {Case{50, 0.0f}, Case{0, -1.0f}, Case{100, 1.0f}}) {
        VX_Smoke made;
        UseWhite(made);
        made.position.value = D3DXVECTOR3(32, 44, 0);
        made.emissionRate.value = 4;
        made.particleLife.SetValue(250u);  // 10 s
        made.particleSize.value = 10;
        made.sector.value = 90;  // up the screen, no spread
        made.sector.Update();
        made.wind.SetValue(c.windRaw);
        // Seeding has to come before Bind, because the puffs already in the air are made while the
        // render object is created; no Update is called here.
        platform::SeedRand(6);
        auto object = Bind(made);
        auto* g = static_cast<VX_Smoke*>(object->Generator());
        // 100 steps of 0.05 s at 4 a second: about 20 puffs, the first owed after 0.3 s.
        EXPECT_GE(g->particles.size(), 19u);
        EXPECT_LE(g->particles.size(), 20u);
        const OriginParticle& oldest = g->particles.front();
        // New puffs go to the back, so the front is the oldest: born 0.3 s into the 5 s, it has
        // used 4.7 s of its 10.
        EXPECT_NEAR(oldest.life, 10.0f - 4.7f, 0.06f);
        EXPECT_LT(oldest.position.y, 44.0f - 400.0f);  // 100 a second upwards for 4.7 s
        // More than 1000 sideways in 4.7 s is an average above 210 a second.
        if (c.drift == 0.0f)
            EXPECT_NEAR(oldest.position.x, 32.0f, 1e-3f);
        else
            EXPECT_GT((oldest.position.x - 32.0f) * c.drift, 1000.0f);
        EXPECT_EQ(oldest.BehaviourCount(), 5u);
        // The newest puff has grown for a step or a few at a tenth a second.
        EXPECT_GT(g->particles.back().size, 0.5f);
        // A puff comes every 0.25 s, so the newest can have grown only about 0.025 from its
        // starting 0.5.
        EXPECT_LT(g->particles.back().size, 0.55f);
    }
}

TEST_F(DirectTest, SmokePuffsAreDrawnAboveTheirSource) {
    VX_Smoke made;
    UseWhite(made);
    made.effectLink.Assign(u"common_res.dll", GeneratorSpritesEffectId);
    made.position.value = D3DXVECTOR3(32, 40, 0);
    made.emissionRate.value = 20;
    made.particleLife.SetValue(25u);  // 1 s
    made.particleSize.value = 16;
    made.sector.value = 90;
    made.sector.Update();
    made.originSpeed.SetValue(5u);  // slow: the puffs stay near the source
    made.wind.SetValue(50u);
    made.firstColour.value = 0x000000FF;
    platform::SeedRand(8);
    const std::vector<D3DCOLOR> pixels = Draw(made, {0.0f, 0.1f});
    // Only a rise in red above the grey's 0x40 is required, since the puffs' exact cover depends
    // on the random numbers.
    EXPECT_GT(int(d3d9_test::Channel(At(pixels, 32, 36), 16)), 0x50);
    EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 4, 4), Grey, 2));
}

TEST_F(DirectTest, AnimatedFontPlacesItsLettersAndScalesThemAboutItsPosition) {
    const D3DCOLOR colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    for (int i = 0; i < 3; ++i) {
        DocImageFrames f;
        f.SetSingle(Info(std::vector<D3DCOLOR>(8 * 12, colours[i]), 8, 12));
        // The ids 10 to 12 must match those the font's letter images are assigned below.
        document.imageFramesByLink[ResourceKey{u"letters.dds", 10 + i}] = f;
    }
    auto font = [](unsigned scaleRaw, std::size_t positions) {
        VX_AnimatedFont g;
        g.effectLink.Assign(u"common_res.dll", GeneratorSpritesEffectId);
        for (int i = 0; i < 3; ++i) {
            g.letterImages.emplace_back();
            g.letterImages.back().Assign(u"letters.dds", 10 + i);
        }
        // Positions are the letters' top left corners, 12 apart for letters 8 wide: x 8, 20 and
        // 32, with gaps of 4.
        for (std::size_t i = 0; i < positions; ++i) g.primary.emplace_back(8.0f + 12.0f * float(i), 10.0f, 0.0f);
        g.position.value = D3DXVECTOR3(8, 10, 0);
        g.scale.SetValue(scaleRaw);
        return g;
    };
    {
        VX_AnimatedFont g = font(100, 3);
        auto object = Bind(g);
        ASSERT_EQ(object->QuadCount(0), 3u);
        const QuadRect& r = object->Rects(0)[1];
        EXPECT_EQ(r.left, 20.0f);
        EXPECT_EQ(r.top, 10.0f);
        EXPECT_EQ(r.width, 8.0f);
        EXPECT_EQ(r.height, 12.0f);
        const std::vector<D3DCOLOR> pixels = Draw(g);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 12 + 12 * i, 16), colours[i], 2)) << i;
        EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 18, 16), Grey, 2));  // between letters
    }
    {
        // Fewer positions than letters: only the placed letters have quads and are drawn.
        VX_AnimatedFont g = font(100, 2);
        auto object = Bind(g);
        EXPECT_EQ(object->QuadCount(0), 2u);
        const std::vector<D3DCOLOR> pixels = Draw(g);
        // The third letter would have covered x 32 to 40.
        EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 36, 16), Grey, 2));
    }
    {
        // Half size about the position (8, 10): the second letter now spans x 14 to 18.
        VX_AnimatedFont g = font(50, 3);
        // Offsets from the position shrink along with the letters: 8 + (20 - 8) / 2 = 14, and the
        // width of 8 becomes 4.
        const std::vector<D3DCOLOR> pixels = Draw(g);
        EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 16, 13), colours[1], 2));
        // At full size the second letter would cover this point; at half size the letters end at y
        // 16.
        EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 24, 16), Grey, 2));
    }
}

}  // namespace
