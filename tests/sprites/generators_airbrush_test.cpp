// The airbrush generators: their records with the painted particles of each version, each
// one's animation over a seeded generator, and each drawn through the mask onto the real layer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_AirBrush.h"
#include "tests/sprites/generators_fixture.h"
#include "tools/ArchiveWriter.h"
#include "tools/scene_objects/generators.h"

namespace {

using namespace generators_test;
using tools::ArchiveWriter;
namespace so = tools::scene_objects;

// Handed to the record writers as the callback for their object part, so the records share one
// name and GUID and differ just in the fields under test.
void ObjectSection(ArchiveWriter& w) {
    so::ObjectSection(w, u"brush", GUID{0x4321, 5, 6, {1, 2, 3, 4, 5, 6, 7, 8}});
}

// Puts a particle at (x, y) with z fixed at 0; the ten channels go in the order the record stores
// them.
so::PaintedParticle Painted(float x, float y, std::array<float, 10> channels) {
    return so::PaintedParticle{{x, y, 0.0f}, channels};
}

// Writes a bling record per airbrush version and reads it back. The channel inputs all differ, so
// a value that lands in the wrong slot shows up.
TEST(AirBrushRecord, PaintedParticlesByVersion) {
    const std::array<float, 10> ch{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.5f};
    struct Case {
        std::int32_t version;
        std::array<float, 10> expected;
    };
    // Version 1 takes nothing from the written channels, version 2 keeps the first five and
    // version 3 all ten. The last channel tells the two fallbacks apart: 1 for version 1, 0 for
    // version 2, although 1.5 was supplied.
    const Case cases[] = {
        {1, {0, 1, 1, 0, 0, 1, 1, 1, 1, 1}},  // the default channels
        {2, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 1, 1, 1, 1, 0}},
        {3, ch},
    };
    for (const Case& c : cases) {
        so::BlingFields f;
        f.airBrush.version = c.version;
        f.airBrush.brushSize = 23;
        // The checks below look at the second particle, which reads correctly only if the first
        // one consumed exactly the data its version stores.
        f.airBrush.particles = {Painted(5, 6, ch), Painted(7, 8, ch)};
        ArchiveWriter w;
        so::Bling(w, f, ObjectSection);
        auto bling = ReadRecord<VX_Bling>(w);
        ASSERT_TRUE(bling) << c.version;
        EXPECT_EQ(bling->brushSize.value, 23u);
        ASSERT_EQ(bling->painted.size(), 2u);
        EXPECT_EQ(bling->painted[1].position, D3DXVECTOR3(7, 8, 0));
        for (int i = 0; i < 10; ++i)
            EXPECT_FLOAT_EQ(bling->painted[1].channel[std::size_t(i)], c.expected[std::size_t(i)])
                << "version " << c.version << " channel " << i;
        // Reading a record starts no animation; the processes appear when the generator is bound,
        // as the sparkle test below shows.
        EXPECT_TRUE(bling->painted[1].processes.Empty());
        EXPECT_EQ(bling->GetKindFlag(), 0);
    }
}

TEST(AirBrushRecord, EachClassReadsItsOwnFields) {
    {
        // The raw integers are scaled per field: the speeds divide by 50 (70 gives 1.4, 40 gives
        // 0.8), the times and the minimum size by 100 (30 gives 0.3, 25 gives 0.25).
        so::BlingFields f;
        f.processSpeedRaw = 70;
        f.shrinkTimeRaw = 30;
        f.growTimeRaw = 20;
        f.rotationSpeedRaw = 40;
        f.minimumSizeRaw = 25;
        ArchiveWriter w;
        so::Bling(w, f, ObjectSection);
        auto g = ReadRecord<VX_Bling>(w);
        ASSERT_TRUE(g);
        EXPECT_FLOAT_EQ(g->processSpeed.Derived(), 1.4f);
        EXPECT_FLOAT_EQ(g->shrinkTime.Derived(), 0.3f);
        EXPECT_FLOAT_EQ(g->growTime.Derived(), 0.2f);
        EXPECT_FLOAT_EQ(g->rotationSpeed.Derived(), 0.8f);
        EXPECT_FLOAT_EQ(g->minimumSize.Derived(), 0.25f);
        // The raw 40 and 25 are still set in f, so the values expected below must be the reader's
        // defaults. The default rotation speed of 0.02 equals a raw 1 on the divide-by-50 scale.
        f.version = 1;  // no rotation speed, no minimum size
        ArchiveWriter old;
        so::Bling(old, f, ObjectSection);
        auto o = ReadRecord<VX_Bling>(old);
        ASSERT_TRUE(o);
        EXPECT_FLOAT_EQ(o->rotationSpeed.Derived(), 0.02f);
        EXPECT_FLOAT_EQ(o->minimumSize.Derived(), 0.0f);
    }
    {
        so::CustomAirBrushFields f;
        f.image = {u"frames.gif", 77};
        f.frameSpeedRaw = 250;
        ArchiveWriter w;
        so::CustomAirBrush(w, f, ObjectSection);
        auto g = ReadRecord<VX_CustomAirBrush>(w);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->image.GetPath(), u"frames.gif");
        EXPECT_EQ(g->image.GetValue(), 77);
        EXPECT_FLOAT_EQ(g->frameSpeed.Derived(), 2.5f);
    }
    {
        so::TwinklingStarsFields f;
        f.twinkleSpeedRaw = 50;
        ArchiveWriter w;
        so::TwinklingStars(w, f, ObjectSection);
        auto g = ReadRecord<VX_TwinklingStars>(w);
        ASSERT_TRUE(g);
        EXPECT_FLOAT_EQ(g->twinkleSpeed.Derived(), 1.5f);
    }
    {
        so::AuroraFields f;
        f.height = 90;
        // Three numbers per wave: speed, amplitude, length. Speeds scale by 0.03 (40 gives 1.2)
        // and lengths add 1 (60 gives 61). Amplitudes of waves 1 and 2 divide by 100, while wave 3
        // keeps its raw 80 because it is a distance, not a proportion.
        f.waves = {10, 20, 30, 40, 50, 60, 70, 80, 90};
        f.direction = 45;
        ArchiveWriter w;
        so::Aurora(w, f, ObjectSection);
        auto g = ReadRecord<VX_Aurora>(w);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->height.value, 90u);
        EXPECT_FLOAT_EQ(g->wave1Speed.Derived(), 0.3f);
        EXPECT_FLOAT_EQ(g->wave1Amplitude.Derived(), 0.2f);
        EXPECT_FLOAT_EQ(g->wave1Length.Derived(), 31.0f);
        EXPECT_FLOAT_EQ(g->wave2Speed.Derived(), 1.2f);
        EXPECT_FLOAT_EQ(g->wave2Amplitude.Derived(), 0.5f);
        EXPECT_FLOAT_EQ(g->wave2Length.Derived(), 61.0f);
        EXPECT_FLOAT_EQ(g->wave3Speed.Derived(), 2.1f);
        EXPECT_FLOAT_EQ(g->wave3Amplitude.Derived(), 80.0f);
        EXPECT_FLOAT_EQ(g->wave3Length.Derived(), 91.0f);
        EXPECT_EQ(g->waveDirection.value, 45u);
    }
}

// A count that promises more pairs than the stream holds must end in a null object and a failed
// archive, not in a huge allocation or a partly filled generator.
TEST(AirBrushRecord, HostileCountsFailTheStream) {
    // As signed 32-bit numbers the first count is the largest positive value and the second is -1,
    // so both a signed and an unsigned reading of the count are exercised.
    for (std::uint32_t pairs : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
        ArchiveWriter w;
        w.Header("VX_TwinklingStars", 1).UInt(0);
        // One particle with its position, then the pair count; the data stops there, so not one of
        // the promised pairs exists.
        w.Header("VX_AirBrush", 3).UInt(8).UInt(1).Vector3(0, 0, 0).UInt(pairs);
        MemoryArchive archive(w.Data().data(), w.Size());
        std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
        EXPECT_FALSE(item);
        EXPECT_TRUE(archive->Failed());
    }
}

class AirBrushTest : public GeneratorTest {};

TEST_F(AirBrushTest, BlingSparklesCycleFromRandomPhases) {
    VX_Bling bling;
    UseWhite(bling);
    bling.growTime.SetValue(100u);    // 1 s
    bling.shrinkTime.SetValue(100u);  // 1 s
    bling.processSpeed.SetValue(50u);
    bling.brushSize.value = 10;
    for (int i = 0; i < 4; ++i) bling.painted.emplace_back(float(10 * i), 5.0f, 0.0f);
    platform::SeedRand(3);
    // Seeded like the platform generator, so the test can repeat the draws made while binding.
    // This holds only while binding takes one draw per sparkle, in painted order; an extra draw
    // would shift every later expectation.
    Lcg lcg{3};
    auto object = Bind(bling);
    auto* clone = static_cast<VX_Bling*>(object->Generator());
    // Each sparkle stands where its phase (a draw times the two-second cycle) took it.
    for (const GenParticle& p : clone->painted) {
        ASSERT_EQ(p.processes.Size(), 3u);
        // Growing and shrinking take 1 s each, hence the factor 2. A draw of 0.3 gives phase 0.6,
        // life 0.3 and size 0.6; a draw of 0.8 gives phase 1.6, life 0.8 and, already shrinking,
        // size 0.4.
        const float phase = lcg.Uniform() * 2.0f;
        EXPECT_NEAR(p.channel[GenParticle::Life], phase / 2.0f, 1e-4f);
        const float size = phase < 1.0f ? phase : 2.0f - phase;
        EXPECT_NEAR(p.channel[GenParticle::Size], size, 0.21f);  // two of the ten steps
    }
    // Over many cycles the sparkles stay, start over at size 0 and keep within 0..1.
    for (int frame = 1; frame <= 500; ++frame) {
        object->Update(0.03f * float(frame));
        for (const GenParticle& p : clone->painted) {
            EXPECT_GE(p.channel[GenParticle::Size], -0.1f);
            EXPECT_LE(p.channel[GenParticle::Size], 1.1f);
        }
    }
    EXPECT_EQ(clone->painted.size(), 4u);
    // Each sparkle yields one quad in both layers, the back one and the one over it.
    EXPECT_EQ(object->QuadCount(0), 4u);
    EXPECT_EQ(object->QuadCount(1), 4u);
}

TEST_F(AirBrushTest, BlingAtFullMinimumSizeKeepsItsSideAndZeroTimesStayFinite) {
    struct Case {
        unsigned grow, shrink, minimum;
        float side;
    };
    // A full minimum size leaves no room to shrink, with or without a growing time. With both
    // times zero there is no cycle at all, and the full side is expected even though the minimum
    // is 0.
    const Case cases[] = {{100, 100, 100, 10.0f}, {0, 100, 100, 10.0f}, {0, 0, 0, 10.0f}};
    for (const Case& c : cases) {
        VX_Bling bling;
        UseWhite(bling);
        bling.growTime.SetValue(c.grow);
        bling.shrinkTime.SetValue(c.shrink);
        bling.minimumSize.SetValue(c.minimum);
        bling.brushSize.value = 10;
        bling.painted.emplace_back(20.0f, 20.0f, 0.0f);
        auto object = Bind(bling);
        for (float t : {0.1f, 0.7f, 1.3f, 2.5f}) {
            object->Update(t);
            const QuadRect& r = object->Rects(1)[0];
            // The square may turn; its diagonal extent is between side and side x sqrt 2.
            EXPECT_GE(r.width, c.side - 1e-3f) << c.grow << "/" << c.shrink << " t " << t;
            // 1.4143 is the square root of 2 rounded up, so a side of 10 turned by 45 degrees,
            // about 14.142 wide, still passes.
            EXPECT_LE(r.width, c.side * 1.4143f) << c.grow << "/" << c.shrink << " t " << t;
            EXPECT_TRUE(std::isfinite(r.left));
        }
    }
}

TEST_F(AirBrushTest, TwinklingStarsFlashBetweenOnceAndOneAndAHalfTheirSize) {
    VX_TwinklingStars stars;
    UseWhite(stars);
    stars.brushSize.value = 8;
    for (int i = 0; i < 6; ++i) {
        stars.painted.emplace_back(float(8 * i), 10.0f, 0.0f);
        // Each star gets its own stored size, from 1 to 2.25, to show that a flash multiplies that
        // size. Star 4 has base 2, so it ranges from 2 to 3 and its quad from 16 to 24 wide.
        stars.painted.back().channel[GenParticle::Size] = 1.0f + 0.25f * float(i);
    }
    platform::SeedRand(11);
    auto object = Bind(stars);
    auto* clone = static_cast<VX_TwinklingStars*>(object->Generator());
    int flashes = 0;
    for (int frame = 1; frame <= 400; ++frame) {
        object->Update(0.05f * float(frame));
        for (std::size_t i = 0; i < clone->painted.size(); ++i) {
            const float base = 1.0f + 0.25f * float(i);
            const float size = clone->painted[i].channel[GenParticle::Size];
            EXPECT_GE(size, base - 1e-5f);
            EXPECT_LE(size, 1.5f * base + 1e-5f);
            if (size > base + 1e-5f) ++flashes;
            EXPECT_NEAR(object->Rects(0)[i].width, 8.0f * size, 1e-3f);
        }
    }
    // Without this the bounds above would also pass for stars that never flash.
    EXPECT_GT(flashes, 0);
}

TEST_F(AirBrushTest, CustomAirBrushStepsItsImageFrames) {
    DocImageFrames frames;
    for (D3DCOLOR c : {0xFFFF0000u, 0xFF0000FFu}) {
        TextureInfo info = Info(std::vector<D3DCOLOR>(16, c), 4, 4);
        frames.textures.push_back(info.texture);
    }
    frames.delays = {0.1f, 0.2f};
    frames.width = 4;
    frames.height = 8;
    frames.aspect = 2.0f;
    // The key must match the path and number assigned to brush.image below, since the frames are
    // looked up by that link.
    document.imageFramesByLink[ResourceKey{u"frames.gif", 3}] = frames;

    VX_CustomAirBrush brush;
    UseWhite(brush);
    brush.image.Assign(u"frames.gif", 3);
    brush.frameSpeed.SetValue(100u);  // 1.0
    brush.brushSize.value = 10;
    brush.painted.emplace_back(30.0f, 20.0f, 0.0f);
    auto object = Bind(brush);
    auto* clone = static_cast<VX_CustomAirBrush*>(object->Generator());
    EXPECT_FLOAT_EQ(clone->aspect, 2.0f);
    EXPECT_NEAR(object->Rects(0)[0].height, 20.0f, 1e-4f);  // brush x aspect
    struct Step {
        float t;
        unsigned frame;
    };
    // At speed 1.0 the delays of 0.1 and 0.2 s make a pass of 0.3 s. So 0.12 and 0.25 fall in
    // frame 1, 0.33 is 0.03 s into the second pass and back on frame 0, and 0.45 is in frame 1
    // again.
    const Step steps[] = {{0.05f, 0}, {0.12f, 1}, {0.25f, 1}, {0.33f, 0}, {0.40f, 0}, {0.45f, 1}};
    for (const Step& s : steps) {
        object->Update(s.t);
        EXPECT_EQ(clone->imageFrames.frameIndex, s.frame) << s.t;
    }
}

TEST_F(AirBrushTest, AuroraCurtainFollowsItsWaves) {
    VX_Aurora aurora;
    UseWhite(aurora);
    aurora.brushSize.value = 6;
    aurora.height.value = 30;
    for (int i = 0; i < 5; ++i) {
        aurora.painted.emplace_back(float(10 + 8 * i), 24.0f, 0.0f);
        // The life channel serves as each particle's starting phase in the waves, so neighbours
        // stand at different points of the curve.
        aurora.painted.back().channel[GenParticle::Life] = float(i) * 0.7f;
    }
    {
        // No amplitudes: static quads of brush size by height.
        auto object = Bind(aurora);
        object->Update(0.0f);
        object->Update(0.5f);
        for (int i = 0; i < 5; ++i) {
            const QuadRect& r = object->Rects(0)[std::size_t(i)];
            EXPECT_NEAR(r.width, 6.0f, 1e-4f);
            EXPECT_NEAR(r.height, 30.0f, 1e-4f);
            EXPECT_NEAR(r.left, float(10 + 8 * i) - 3.0f, 1e-4f);
        }
    }
    // Wave 1 at 0.5 varies the height between 15 and 45; wave 3 at 4 moves the centre between y 20
    // and 28. Wave 2 is left alone and has no term in the expectations.
    aurora.wave1Amplitude.SetValue(50u);
    aurora.wave3Amplitude.SetValue(4u);
    aurora.waveDirection.value = 90;  // displaced along y
    aurora.wave1Speed.SetValue(100u);
    aurora.wave3Speed.SetValue(100u);
    auto object = Bind(aurora);
    auto* clone = static_cast<VX_Aurora*>(object->Generator());
    object->Update(0.0f);
    object->Update(0.2f);
    for (int i = 0; i < 5; ++i) {
        const float s0 = float(i) * 0.7f;
        // The phases are read from the running generator rather than computed from the times, so
        // the check covers the wave formula alone.
        const float a1 = clone->wave1Speed.running, a3 = clone->wave3Speed.running;
        const QuadRect& r = object->Rects(0)[std::size_t(i)];
        EXPECT_NEAR(r.height, 30.0f * (std::sin(s0 + a1) * 0.5f + 1.0f), 1e-3f) << i;
        // The centre is compared because the top edge also moves with the changing height. Were
        // the displaced position kept in the particle, the shifts would add up frame after frame.
        EXPECT_NEAR(r.top + r.height / 2, 24.0f + 4.0f * std::sin(s0 + a3), 1e-3f) << i;
        EXPECT_EQ(clone->painted[std::size_t(i)].position.y, 24.0f);  // restored after writing
    }
}

TEST_F(AirBrushTest, EachDrawsThroughTheMaskOntoTheLayer) {
    // One painted particle of side 16 at (32, 24), red; bling's back layer blue under it.
    auto setUp = [](VX_AirBrush& g) {
        UseWhite(g);
        g.brushSize.value = 16;
        // These are COLORREFs with red in the low byte: 0x000000FF is red and 0x00FF0000 blue,
        // while the pixels compared below are ARGB, where red is 0xFFFF0000.
        g.firstColour.value = 0x000000FF;
        g.secondColour.value = 0x00FF0000;
        g.painted.emplace_back(32.0f, 24.0f, 0.0f);
    };
    VX_Bling bling;
    setUp(bling);
    // Holds the sparkle at full size, so its random starting phase cannot leave the sampled pixels
    // uncovered.
    bling.minimumSize.SetValue(100u);
    VX_TwinklingStars stars;
    setUp(stars);
    VX_CustomAirBrush custom;
    setUp(custom);
    custom.image.Assign(u"white.png", 1);
    VX_Aurora aurora;
    setUp(aurora);
    aurora.height.value = 16;
    struct Case {
        const char* what;
        VX_AirBrush* g;
    };
    const Case cases[] = {{"bling", &bling}, {"twinkling stars", &stars}, {"custom", &custom},
                          {"aurora", &aurora}};
    for (const Case& c : cases) {
        const std::vector<D3DCOLOR> pixels = Draw(*c.g, {0.0f, 0.05f});
        EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 32, 24), 0xFFFF0000u, 3)) << c.what;
        // Five pixels from the centre, within the 8 pixel half side, so it stays covered even when
        // bling's square is turned.
        EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, 28, 21), 0xFFFF0000u, 3)) << c.what;
        // The nearest of these is 14 pixels from the centre, beyond a turned square's corner
        // (about 11.3) and a star at its largest flash (12).
        for (auto [x, y] : {std::pair{32u, 10u}, {10u, 24u}, {52u, 40u}, {2u, 2u}})
            EXPECT_TRUE(d3d9_test::ColorNear(At(pixels, x, y), Grey, 2)) << c.what << " " << x << "," << y;
    }
}

}  // namespace
