// The values each effect sets on its effect every frame, against their formulas, and the
// loads of each effect's record.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fx_support.h"
#include "layers/FakeUndervater.h"
#include "layers/VX_BackgroundCopy.h"
#include "layers/VX_PatternBrush.h"
#include "layers/VX_WaterFX.h"
#include "layers/VX_WavesFX.h"
#include "scene/KVI_Timing.h"
#include "scene/VX_IOF_Archive.h"

using namespace fx_test;

namespace {

// Loads a single object from the written bytes. It uses EXPECT because ASSERT can't be used in a
// function that returns a value, so the item may come back null, and callers must check their cast
// before using it. Zero bytes remaining shows that the loader consumed exactly what the record
// holds, so a field added to one side only is caught here.
std::unique_ptr<VX_IOF_Item> Read(const ArchiveWriter& w) {
    MemoryArchive archive(w.Data().data(), w.Size());
    std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
    EXPECT_FALSE(archive->Failed()) << archive->Error();
    EXPECT_EQ(archive->Remaining(), 0u);
    return item;
}

// The expected vectors follow (-cos a, sin a) for the direction and (sin a, cos a) for the normal.
// With parallel set, the normal becomes equal to the direction, while the direction itself does
// not change.
TEST(WavesFX, DirectionsFollowAngleAndParallel) {
    struct Case {
        unsigned angle;
        int parallel;
        float dx, dy, nx, ny;
    };
    const Case cases[] = {
        {0, 0, -1, 0, 0, 1},
        {90, 0, 0, 1, 1, 0},
        {0, 1, -1, 0, -1, 0},
        {180, 0, 1, 0, 0, -1},
    };
    for (const Case& c : cases) {
        VX_WavesFX fx;
        fx.angle.SetValue(c.angle);  // announced: the directions follow
        fx.parallel.SetValue(c.parallel);
        // The recorder has to be in place before Draw, since the checks read the constants that
        // Draw sets on it.
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(640, 480);
        fx.Draw(&renderer);
        Near(effect->Floats("direction"), {c.dx, c.dy}, 1e-6f, "direction");
        Near(effect->Floats("direction_n"), {c.nx, c.ny}, 1e-6f, "direction_n");
        EXPECT_EQ(renderer.quadDraws, 1);
    }
}

// The wave length is raw * 0.0005 + 0.001 and the frequency is its reciprocal, so raw 50 gives 1 /
// 0.026, about 38.46. The fade scales only the amplitude: 0.0125 * 0.25 = 0.003125.
TEST(WavesFX, FrequencyAmplitudeWithTheFadeAndTime) {
    struct Case {
        float fade;
        unsigned lengthRaw;
        float frequency, amplitude;
    };
    const Case cases[] = {
        {1.0f, 50, 1.0f / 0.026f, 0.0125f},
        {0.25f, 50, 1.0f / 0.026f, 0.003125f},
        {1.0f, 0, 1000.0f, 0.0125f},  // the offset keeps the wave length above 0
    };
    for (const Case& c : cases) {
        VX_WavesFX fx;
        SetFade(fx, c.fade);
        fx.waveLength.SetValue(c.lengthRaw);
        fx.AdvanceTime(0.1f);  // speed 25: effect time 2.5
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(640, 480);
        fx.Draw(&renderer);
        Near(effect->Floats("frequency"), {c.frequency}, c.frequency * 1e-5f, "frequency");
        Near(effect->Floats("amplitude"), {c.amplitude}, 1e-7f, "amplitude");
        // Effect time 2.5 arrives as 0.2, a factor of 0.08. The underwater test shows the same
        // factor, with 0.04 * 25 = 1 arriving as 0.08.
        Near(effect->Floats("time"), {0.2f}, 1e-6f, "time");
    }
}

// Raw wave length 0 leaves only the 0.001 offset, so the vertical frequency is 1000, and the
// horizontal one is multiplied by the aspect 800 / 400 to give 2000. The fade of 0.5 must leave no
// trace: applied, it would halve the amplitude to 0.003125.
TEST(UnderwaterFX, FrequencyOnTheAspectAndNoFade) {
    VX_UnderwaterFX fx;
    SetFade(fx, 0.5f);
    fx.waveLength.SetValue(0u);
    fx.AdvanceTime(0.04f);
    RecordingEffect* effect = Record(fx);
    RecordingRenderer renderer(800, 400);
    fx.Draw(&renderer);
    Near(effect->Floats("frequency"), {2000.0f, 1000.0f}, 0.01f, "frequency");
    Near(effect->Floats("amplitude"), {0.00625f}, 1e-7f, "amplitude");
    Near(effect->Floats("time"), {0.08f}, 1e-6f, "time");
}

TEST(WaterFX, DefaultsAndColour) {
    VX_WaterFX fx;
    // Red sits in the lowest byte, so 0x0000FF must come out as {1, 0, 0}.
    fx.colour.value = 0x0000FF;
    fx.AdvanceTime(0.1f);  // speed 1: T = 0.1
    RecordingEffect* effect = Record(fx);
    RecordingRenderer renderer(640, 480);
    fx.Draw(&renderer);
    Near(effect->Floats("P1"), {-0.998f, -1.0f, -0.998f}, 1e-6f, "P1");
    // With a refraction of a = 0.002, q = 2 / a - 1 = 999. The middle value of P2 is then (31.607
    // + 999) / 998, about 1.0327, which the next check also pins as a plain number.
    const float q = 999.0f, r = std::sqrt(q);
    Near(effect->Floats("P2"), {1.0f, (r + q) / (q - 1.0f), 1.0f}, 1e-5f, "P2");
    EXPECT_NEAR(effect->Floats("P2")[1], 1.0327f, 1e-4f);
    // This is the vector (1, 2, 0) scaled to length 1, by dividing by the square root of 5.
    Near(effect->Floats("Vhalf"), {0.4472136f, 0.8944272f, 0.0f}, 1e-6f, "Vhalf");
    Near(effect->Floats("Color"), {1, 0, 0}, 0, "Color");
    Near(effect->Floats("Time"), {0.2f}, 1e-6f, "Time");
    // The bump transform is a rotation by e = 0.45 radians at time 0.1, with every entry scaled by
    // d.
    const float e = 0.1f * 4.5f, d = 0.02f;
    Near(effect->Floats("BampTrans"),
         {std::cos(e) * d, -std::sin(e) * d, std::sin(e) * d, std::cos(e) * d}, 1e-6f, "BampTrans");
    // The default angle is 40 degrees, and both wave directions point along it with a negative
    // sign. The first is divided by the wave length 0.011, so its values are large and need the
    // wider tolerance.
    const float c40 = std::cos(40 * 3.1415927f / 180), s40 = std::sin(40 * 3.1415927f / 180);
    Near(effect->Floats("Direction1"), {c40 * (-0.5f / 0.011f), s40 * (-0.5f / 0.011f)}, 1e-3f,
         "Direction1");
    Near(effect->Floats("Direction2"), {c40 * -0.0025f, s40 * -0.0025f}, 1e-7f, "Direction2");
    Near(effect->Floats("Shadows"), {0.0f}, 0, "Shadows");
    // The default scale of 0.6 divides both axes, and the horizontal one also carries the aspect:
    // 1.3333 / 0.6 = 2.2222 against 1.6667.
    const std::vector<float> scale = effect->Floats("Scale");
    Near(scale, {(640.0f / 480.0f) / 0.6f, 1.0f / 0.6f}, 1e-5f, "Scale");
}

// Near a refraction of 1 the divisor q - 1 gets very small, yet the plain formula must still be
// used, with no early clamping. For raw 9999, q is about 1.0002 and the middle of P2 about 10000.
TEST(WaterFX, RefractionsJustBelowOnePassUnchanged) {
    for (unsigned raw : {9901u, 9950u, 9999u}) {
        VX_WaterFX fx;
        fx.refraction.SetValue(raw);
        fx.AdvanceTime(0.1f);
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(640, 480);
        fx.Draw(&renderer);
        SCOPED_TRACE(testing::Message() << "raw " << raw);
        const float a = float(raw) * 0.0001f, q = 2 / a - 1, r = std::sqrt(q);
        Near(effect->Floats("P1"), {a - 1, -1, a - 1}, 1e-6f, "P1");
        // The tolerance is relative because q - 1 loses most of its float digits here: a rounding
        // step of about 1e-7 against 0.0002 is already several parts in ten thousand.
        Near(effect->Floats("P2"), {1, (r + q) / (q - 1), 1}, 1e-3f * (r + q) / (q - 1), "P2");
    }
}

// The plain formula breaks down for these values: raw 0 divides by zero, raw 10000 makes q - 1
// zero, and 4000000000 makes q negative, so its square root is not a number. Draw must still set
// finite constants.
TEST(WaterFX, HostileRefractionGivesFiniteConstants) {
    for (unsigned raw : {0u, 1u, 9999u, 10000u, 20000u, 4000000000u}) {
        VX_WaterFX fx;
        fx.refraction.SetValue(raw);
        fx.highlight.SetValue(4000000000u);
        fx.AdvanceTime(0.1f);
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(640, 480);
        fx.Draw(&renderer);
        // Walks everything that was recorded, not just P1 and P2, so the extreme highlight is
        // covered too.
        for (const auto& [name, values] : effect->floats)
            for (float v : values) EXPECT_TRUE(std::isfinite(v)) << name << " at raw " << raw;
        EXPECT_GT(effect->Floats("P2")[1], 0.0f);
    }
}

TEST(BackgroundCopy, OffsetFromTheShiftAndTheWholePictureOptions) {
    struct Case {
        int addX, addY;
        float x, y;
    };
    for (const Case& c :
         {Case{0, 0, 0.01f, -0.01f}, Case{1, 0, 1.01f, -0.01f}, Case{0, 1, 0.01f, 0.99f}}) {
        VX_BackgroundCopy fx;
        fx.placementRect.extra1.value = 10;
        fx.placementRect.extra2.value = -5;
        fx.addX.value = c.addX;
        fx.addY.value = c.addY;
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(1000, 500);
        fx.Draw(&renderer);
        Near(effect->Floats("offset"), {c.x, c.y}, 1e-6f, "offset");
    }
}

// The tile count per axis is the picture size over the pattern size, 1024 / 256 = 4 and 512 / 128
// = 4, divided by the brush size, so raw 200 (2.0) gives 2. A mirror negates its own axis, and a
// quarter turn moves the counts off the diagonal.
TEST(PatternBrush, TilesMirrorsAndTurns) {
    struct Case {
        unsigned sizeRaw, angle;
        int mirrorH, mirrorV;
        float m11, m12, m21, m22;
    };
    // A 256 x 128 pattern on a 1024 x 512 picture.
    const Case cases[] = {
        {100, 0, 0, 0, 4, 0, 0, 4},  {200, 0, 0, 0, 2, 0, 0, 2},   {100, 0, 1, 0, -4, 0, 0, 4},
        {100, 0, 0, 1, 4, 0, 0, -4}, {100, 90, 0, 0, 0, 4, -4, 0},
    };
    for (const Case& c : cases) {
        VX_PatternBrush fx;
        fx.frames.width = 256;
        fx.frames.height = 128;
        fx.size.SetValue(c.sizeRaw);
        fx.angle.value = c.angle;
        fx.mirrorHorizontally.value = c.mirrorH;
        fx.mirrorVertically.value = c.mirrorV;
        fx.offsetX.SetValue(25u);
        fx.offsetY.SetValue(50u);
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(1024, 512);
        fx.Draw(&renderer);
        Near(effect->Floats("coord_transf"), {c.m11, c.m12, c.m21, c.m22}, 1e-5f, "coord_transf");
        // The lower-case "scale" holds the picture's aspect, 1024 / 512 = 2. Constant names are
        // case-sensitive, so it is separate from "Scale", checked below.
        Near(effect->Floats("scale"), {2.0f, 1.0f}, 0, "scale");
        // The horizontal offset changes sign on its way from the raw value, and the vertical one
        // does not: 25 gives -0.25 and 50 gives 0.5.
        Near(effect->Floats("offset"), {-0.25f, 0.5f}, 1e-6f, "offset");
        Near(effect->Floats("mix_color"), {1, 1, 1, 1}, 0, "mix_color");
        EXPECT_EQ(effect->Floats("Scale").size(), 2u) << "the common \"Scale\" is its own";
        EXPECT_EQ(renderer.quadDraws, 1);
    }
}

TEST(PatternBrush, WithoutAPictureItSetsTheMixColourOnlyAndFollowsTheFade) {
    VX_PatternBrush fx;
    SetFade(fx, 0.4f);
    RecordingEffect* effect = Record(fx);
    RecordingRenderer renderer(1024, 512);
    fx.Draw(&renderer);
    Near(effect->Floats("mix_color"), {1, 1, 1, 0.4f}, 1e-6f, "mix_color");
    EXPECT_FALSE(effect->Has("coord_transf"));
    EXPECT_EQ(renderer.quadDraws, 0);
    EXPECT_FALSE(fx.CanDraw());
    // The fade reaches the alpha only in clock mode 1, the brush's default. With mode 0 the same
    // fade of 0.4 is ignored, and the second Draw overwrites the recorded colour with alpha 1.
    fx.timing.clockMode.value = 0;
    fx.Draw(&renderer);
    Near(effect->Floats("mix_color"), {1, 1, 1, 1}, 0, "mix_color without clock mode 1");
}

// AdvanceTime takes the current time, not a step. At 5.0 several delays of 0.1 have passed, yet
// the index moves by one only; after the last of the three frames it wraps to 0.
TEST(PatternBrush, FramesStepAtMostOnePerCall) {
    VX_PatternBrush fx;  // speed 1
    fx.frames.delays = {0.1f, 0.1f, 0.1f};
    fx.AdvanceTime(0.05f);
    EXPECT_EQ(fx.frameIndex, 0u);
    fx.AdvanceTime(0.11f);  // 0.11 past the frame start
    EXPECT_EQ(fx.frameIndex, 1u);
    fx.AdvanceTime(5.0f);  // a long gap: one frame
    EXPECT_EQ(fx.frameIndex, 2u);
    fx.AdvanceTime(5.5f);
    EXPECT_EQ(fx.frameIndex, 0u);
    // No delays are set on this brush, so it must stay on frame 0 however far the time moves.
    VX_PatternBrush still;
    for (float t : {0.5f, 1.0f, 3.0f}) still.AdvanceTime(t);
    EXPECT_EQ(still.frameIndex, 0u);
}

// ---- Records ------------------------------------------------------------------------------

TEST(EffectRecords, EachEffectLoadsItsFieldsAndItsBaseSection) {
    {
        ArchiveWriter w;
        // The fields are stored in the order amplitude, wave length, angle, parallel, and the base
        // section follows them. Changing the order here breaks the match with the loader.
        w.Header("VX_WavesFX", 1).UInt(80).UInt(10).UInt(90).Long(1);
        FxSection(w, 4);
        auto item = Read(w);
        auto* fx = dynamic_cast<VX_WavesFX*>(item.get());
        ASSERT_NE(fx, nullptr);
        EXPECT_FLOAT_EQ(fx->amplitude.Derived(), 80 * 0.00025f);
        EXPECT_FLOAT_EQ(fx->waveLength.Derived(), 10 * 0.0005f + 0.001f);
        EXPECT_EQ(fx->angle.value, 90u);
        EXPECT_EQ(fx->parallel.value, 1);
        EXPECT_EQ(fx->phase.value, 25u);
        // Stored without announcement: the drawn clone recomputes the directions.
        std::unique_ptr<VX_FX_Constructor> clone(fx->Clone());
        auto* waves = static_cast<VX_WavesFX*>(clone.get());
        // The field has the opposite sign of the "direction" constant: 90 degrees is -1 here,
        // while the drawing test expects +1. With parallel set, the normal keeps the sign that is
        // drawn.
        EXPECT_NEAR(waves->direction.y, -1.0f, 1e-6f);
        EXPECT_NEAR(waves->normal.x, 0.0f, 1e-6f);
        EXPECT_NEAR(waves->normal.y, 1.0f, 1e-6f);
    }
    {
        ArchiveWriter w;
        // Seven raw numbers come first, then the colour, then the bump map as a file name and a
        // number. The raw values all differ, so two swapped fields would show up in the checks
        // below.
        w.Header("VX_WaterFX", 1).UInt(30).UInt(40).UInt(50).UInt(60).UInt(45).UInt(70).UInt(5);
        w.Int(0x00204080).WString(u"common_res.dll").Int64(89);
        FxSection(w, 2);
        auto item = Read(w);
        auto* fx = dynamic_cast<VX_WaterFX*>(item.get());
        ASSERT_NE(fx, nullptr);
        EXPECT_FLOAT_EQ(fx->refraction.Derived(), 0.003f);
        EXPECT_FLOAT_EQ(fx->bumpMotion.Derived(), 0.04f);
        EXPECT_FLOAT_EQ(fx->secondWave.Derived(), 50 * 0.00025f);
        EXPECT_FLOAT_EQ(fx->firstWaveLength.Derived(), 60 * 0.0005f + 0.001f);
        EXPECT_EQ(fx->angle.value, 45u);
        EXPECT_FLOAT_EQ(fx->shadows.Derived(), 0.7f);
        EXPECT_FLOAT_EQ(fx->highlight.Derived(), 0.5f);
        EXPECT_EQ(fx->colour.value, 0x00204080ul);
        EXPECT_EQ(fx->bumpMap.GetValue(), 89);
        EXPECT_FLOAT_EQ(fx->scale.Derived(), 1.0f);  // the version 2 section's scale raw 50
    }
    // The C variant is an outer header around a complete plain brush record. Both names must load
    // the same values and differ only in the class name they report.
    for (const char* name : {"VX_PatternBrush", "VX_PatternBrushC"}) {
        ArchiveWriter w;
        if (std::string(name) == "VX_PatternBrushC") w.Header("VX_PatternBrushC", 1);
        w.Header("VX_PatternBrush", 1).WString(u"Q:\\tiles.png").Int64(5);
        // The first Long is the vertical mirror. The numbers after it are angle, size, horizontal
        // offset and vertical offset.
        w.Long(1).Long(0).UInt(30).UInt(200).UInt(10).UInt(20);
        FxSection(w, 3);
        auto item = Read(w);
        auto* fx = dynamic_cast<VX_PatternBrush*>(item.get());
        ASSERT_NE(fx, nullptr) << name;
        EXPECT_EQ(fx->ClassName(), std::u16string(name, name + std::strlen(name)));
        EXPECT_EQ(fx->pattern.GetPath(), u"Q:\\tiles.png");
        EXPECT_EQ(fx->mirrorVertically.value, 1);
        EXPECT_EQ(fx->angle.value, 30u);
        EXPECT_FLOAT_EQ(fx->size.Derived(), 2.0f);
        EXPECT_FLOAT_EQ(fx->offsetX.Derived(), -0.1f);
        EXPECT_FLOAT_EQ(fx->offsetY.Derived(), 0.2f);
        EXPECT_EQ(fx->timing.clockMode.value, 0) << "the stored timing replaces the default";
        // The clone its render object draws is a plain pattern brush with the same values.
        std::unique_ptr<VX_FX_Constructor> clone(fx->Clone());
        EXPECT_EQ(std::u16string(clone->ClassName()), u"VX_PatternBrush");
        EXPECT_EQ(static_cast<VX_PatternBrush*>(clone.get())->angle.value, 30u);
    }
}

// The drawing tests above rely on several of these defaults without setting them, such as speed 25
// for the waves and scale 0.6 for the water, so changing one alters their expected numbers too.
TEST(EffectRecords, ClassDefaults) {
    VX_WavesFX waves;
    EXPECT_FLOAT_EQ(waves.speed.Derived(), 25.0f);
    EXPECT_EQ(waves.effectFile.GetValue(), 77);
    EXPECT_EQ(waves.timing.flags & 1, 1);
    VX_WaterFX water;
    EXPECT_FLOAT_EQ(water.speed.Derived(), 1.0f);
    EXPECT_FLOAT_EQ(water.scale.Derived(), 0.6f);
    EXPECT_EQ(water.bumpMap.GetValue(), 89);
    VX_PatternBrush pattern;
    EXPECT_FLOAT_EQ(pattern.speed.Derived(), 1.0f);
    EXPECT_EQ(pattern.timing.clockMode.value, 1);
    VX_UnderwaterFX under;
    EXPECT_EQ(under.effectFile.GetValue(), 88);
    EXPECT_FLOAT_EQ(under.speed.Derived(), 25.0f);
}

// Version 1 stores only a speed, which is halved on loading with the fraction dropped: 50 becomes
// 25 and 1 becomes 0. Version 2 stores a whole effect record, and its speed is kept as it is.
TEST(FakeUndervaterRecord, BothVersionsSetTheEffect) {
    struct Case {
        int version;
        unsigned speedRaw;  // stored
        unsigned expected;  // the effect's speed raw after loading
    };
    for (const Case& c : {Case{1, 50, 25}, Case{1, 1, 0}, Case{2, 40, 40}}) {
        ArchiveWriter w;
        w.Header("FakeUndervater", c.version);
        if (c.version == 1) {
            w.UInt(c.speedRaw);
        } else {
            w.Header("VX_UnderwaterFX", 1).UInt(90).UInt(10);
            FxFields f;
            f.speedRaw = c.speedRaw;
            f.effectValue = 88;
            FxSection(w, 4, f);
        }
        // The layer's base section follows the effect data in both versions. Its number 5 comes
        // back as the background link, which shows that reading was still aligned after either
        // form.
        w.Header("VX_2D_Light", 2).WString(u"common_res.dll").Int64(5);
        MemoryArchive archive(w.Data().data(), w.Size());
        std::unique_ptr<VX_2D_Light> layer(archive->Read2DLight());
        ASSERT_FALSE(archive->Failed()) << archive->Error();
        EXPECT_EQ(archive->Remaining(), 0u);
        auto* under = dynamic_cast<FakeUndervater*>(layer.get());
        ASSERT_NE(under, nullptr);
        EXPECT_EQ(under->effect.speed.value, c.expected) << "version " << c.version;
        if (c.version == 2) {
            EXPECT_FLOAT_EQ(under->effect.amplitude.Derived(), 90 * 0.000125f);
            EXPECT_FLOAT_EQ(under->effect.waveLength.Derived(), 10 * 0.002f + 0.001f);
        }
        EXPECT_TRUE(under->WantsOffscreen());
        EXPECT_EQ(under->backgroundLink.GetValue(), 5);
    }
}

}  // namespace
