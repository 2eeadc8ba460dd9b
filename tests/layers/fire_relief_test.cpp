// The fire, the day-to-night, heat-distortion and bump effects and the flame layer through a
// recording effect: their parameters, their records and their values at the edges.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "layers/VX_BumpFX.h"
#include "layers/VX_DayToNight.h"
#include "layers/VX_FireFX.h"
#include "layers/VX_FlameLight.h"
#include "layers/VX_HeatDistortion.h"
#include "player/LayerQuad.h"
#include "scene/KVI_Timing.h"
#include "scene/ReaderRegistry.h"
#include "tests/layers/fx_support.h"
#include "tests/scene/RecordingStream.h"

using namespace fx_test;

namespace {

// Draws the fire at three fades and reads back what it sent. The colours stay the same, the
// brightness follows the square of the fade (0.3 x 0.5 x 0.5 = 0.075) and the density is lowered
// by what the fade lacks to 1 (0.5 - 1 = -0.5).
TEST(Fire, ColoursBrightnessAndDensityFollowTheFade) {
    struct Case {
        float fade, brightness, density;
    };
    for (const Case& c :
         {Case{1.0f, 0.3f, 0.0f}, Case{0.0f, 0.0f, -1.0f}, Case{0.5f, 0.075f, -0.5f}}) {
        VX_FireFX fx;
        SetFade(fx, c.fade);
        // The recorder has to be in place before Draw, since the checks read the values and the
        // technique it collected.
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(200, 100);
        fx.Draw(&renderer);
        EXPECT_EQ(effect->Floats("ColorK1"), (std::vector<float>{1, 0, 0}));
        EXPECT_EQ(effect->Floats("ColorK2"), (std::vector<float>{0, 1, 0}));
        EXPECT_NEAR(effect->Floats("Brightness")[0], c.brightness, 1e-6) << "fade " << c.fade;
        EXPECT_NEAR(effect->Floats("Density")[0], c.density, 1e-6) << "fade " << c.fade;
        EXPECT_EQ(effect->technique, "Main");
        EXPECT_EQ(renderer.gridDraws, 1);
        EXPECT_EQ(renderer.quadDraws, 0);
        EXPECT_FALSE(effect->Has("WorldViewProj")) << "no view state: no matrices";
    }
    // The three scrolls at 1.3, 2.1 and 2.3 per unit of effect time.
    VX_FireFX fx;
    fx.effectTime = 2.0f;
    RecordingEffect* effect = Record(fx);
    // Called directly, without a draw, to look at the scrolls alone: at effect time 2 the first
    // one is 2 x 1.3 = 2.6, and the other axis stays 0.
    fx.BindFireMatrices(fx.grid.world);
    EXPECT_EQ(effect->Floats("c11"), (std::vector<float>{0.0f, 2.6f}));
    EXPECT_EQ(effect->Floats("c12"), (std::vector<float>{0.0f, 4.2f}));
    EXPECT_EQ(effect->Floats("c13"), (std::vector<float>{0.0f, 4.6f}));
}

// AsEffect is the way in for a caller that brings its own quad. It must leave the colours,
// brightness, density, mask and background unbound, because those belong to the normal Draw.
TEST(Fire, TheFlameLayerPathBindsOnlyItsOwn) {
    VX_FireFX fx;
    RecordingEffect* effect = Record(fx);
    RecordingRenderer renderer(200, 100);
    fx.AsEffect(&renderer, renderer.quad);
    EXPECT_EQ(effect->technique, "AsEffect");
    EXPECT_EQ(renderer.quadDraws, 1);
    EXPECT_EQ(renderer.gridDraws, 0);
    for (const char* name : {"ColorK1", "ColorK2", "Brightness", "Density", "bg_scale_factor"})
        EXPECT_FALSE(effect->Has(name)) << name;
    EXPECT_FALSE(effect->textures.count("Mask"));
    EXPECT_FALSE(effect->textures.count("Background"));
    EXPECT_TRUE(effect->textures.count("Pattern") && effect->textures.count("Noise"));
}

// Fire records of every version; the version-2 placement quad and spare value.
TEST(Fire, RecordsOfEveryVersion) {
    for (int version : {1, 2, 3}) {
        ArchiveWriter w;
        // Twelve floats are four corners of three coordinates, counted from 0, so the x of corner
        // 3 is float 9, the value checked below.
        if (version == 2)
            for (int i = 0; i < 12; ++i) w.Float(float(i));
        // A version 1 record has no fields of its own and goes straight to the base section.
        if (version >= 2) {
            w.Int(0x00112233).Int(0x00445566).Long(3);
            w.WString(u"common_res.dll").Int64(7).WString(u"common_res.dll").Int64(8);
            if (version == 2) w.Long(9);
            // The order is density, brightness, pattern width. Density counts from 100, so 150
            // gives 0.5; brightness is raw / 50, so 30 gives 0.6; width is raw / 100.
            w.UInt(150).UInt(30).UInt(50);
        }
        FxFields fields;
        fields.effectValue = 92;
        // The base section has its own version number. Fire version 2 goes with base version 2,
        // which has no placement quad; the other records here use base version 4.
        FxSection(w, version == 2 ? 2 : 4, fields);
        MemoryArchive archive(w.Data().data(), w.Size());
        VX_FireFX fx;
        ASSERT_TRUE(fx.Load(*archive, version)) << "version " << version;
        EXPECT_EQ(archive->Remaining(), 0u);
        if (version == 1) {
            EXPECT_EQ(fx.firstColour.value, 0x0000FFFFu);
            // Version 1 stores no pattern link. The expected number is one above the effect value
            // 92 written in the base section, not the 7 that a newly constructed fire has.
            EXPECT_EQ(fx.patternLink.GetValue(), 93);
            EXPECT_EQ(fx.density.value, 100u);
            continue;
        }
        EXPECT_EQ(fx.firstColour.value, 0x00112233u);
        EXPECT_EQ(fx.secondColour.value, 0x00445566u);
        EXPECT_EQ(fx.fireMode.value, 3);
        EXPECT_EQ(fx.patternLink.GetValue(), 7);
        EXPECT_FLOAT_EQ(fx.density.Derived(), 0.5f);
        EXPECT_FLOAT_EQ(fx.brightness.Derived(), 0.6f);
        EXPECT_FLOAT_EQ(fx.patternWidth.Derived(), 0.5f);
        // Version 2 holds the quad here and no quad in its base section.
        EXPECT_EQ(fx.placement.Corner(3).x, version == 2 ? 9.0f : 200.0f);
        // Version 2 alone stores the spare value; for version 3 the constructor's 7 stays.
        EXPECT_EQ(fx.spare.value, version == 2 ? 9 : 7);
    }
}

TEST(Fire, PatternWidthSetsTheUSpanAndZeroStaysFinite) {
    struct Case {
        unsigned raw;
        float span;
    };
    // The span is 1 / width with width = raw / 100, so raw 50 spans 2. Raw 0 acts as a width of
    // 0.01 and spans 100, where a plain division would give infinity.
    for (const Case& c : {Case{100, 1.0f}, Case{50, 2.0f}, Case{200, 0.5f}, Case{0, 100.0f}}) {
        VX_FireFX fx;
        fx.patternWidth.SetValue(c.raw);
        EXPECT_NEAR(1.0f / fx.PatternWidth(), c.span, 1e-4) << "raw " << c.raw;
    }
}

TEST(DayToNight, FadeEasesAlongAQuarterSineAndTheColoursAreSent) {
    // The eased value is sin(fade x pi / 2): a fade of 0.5 gives the sine of 45 degrees, 0.7071.
    for (auto [fade, eased] : {std::pair{0.0f, 0.0f}, {1.0f, 1.0f}, {0.5f, 0.70710677f}}) {
        VX_DayToNight fx;
        // A COLORREF holds red in its lowest byte, so this is red 0, green 0x80 and blue 0xFF,
        // sent as 0, 128/255, 1 with an alpha of 1.
        fx.multiplyColour.value = 0x00FF8000u;
        // Hue 120 at full saturation and half brightness is a half-bright green, which gives the 0
        // and 0.5 checked in the first two components.
        fx.softLightColour.hue.SetValue(120u);
        fx.softLightColour.saturation.SetValue(100u);
        fx.softLightColour.brightness.SetValue(50u);
        fx.desaturation.SetValue(40u);
        SetFade(fx, fade);
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(200, 100);
        fx.Draw(&renderer);
        EXPECT_NEAR(effect->Floats("Fade")[0], eased, 1e-6) << "fade " << fade;
        EXPECT_EQ(effect->Floats("mul_color"),
                  (std::vector<float>{0.0f, 128 / 255.0f, 1.0f, 1.0f}));
        const std::vector<float> soft = effect->Floats("soft_light_color");
        EXPECT_NEAR(soft[0], 0.0f, 1e-6);
        EXPECT_NEAR(soft[1], 0.5f, 1e-6);
        EXPECT_FLOAT_EQ(effect->Floats("Disaturate")[0], 0.4f);
        EXPECT_EQ(effect->Floats("Scale").size(), 4u);
        EXPECT_EQ(renderer.gridDraws, 1) << "draw mode 0 covers the placement quad";
    }
}

TEST(HeatDistortion, BumpScaleOffsetAndStrength) {
    VX_HeatDistortion fx;
    // Raw 100 is a strength of 0.2, and the effect receives it multiplied by 0.05, so 0.01.
    fx.strength.SetValue(100u);
    RecordingEffect* effect = Record(fx);
    RecordingRenderer renderer(1024, 768);
    // AdvanceTime takes absolute times. The 101 calls from 0 to 10 s make 100 steps of 0.1 s, and
    // at 0.001 per second the offset reaches 0.01, with opposite signs on the two axes.
    for (int i = 0; i <= 100; ++i) fx.AdvanceTime(float(i) * 0.1f);
    // Draw mode 1 takes the renderer's quad and the MainFX technique instead of the placement
    // grid.
    fx.drawMode.value = 1;
    fx.Draw(&renderer);
    // The second component is scaled by height / width, 768 / 1024 = 0.75, which keeps the bumps
    // in proportion on a wide picture.
    EXPECT_EQ(effect->Floats("bump_scale"), (std::vector<float>{1.0f, 0.75f}));
    const std::vector<float> offset = effect->Floats("Offset");
    EXPECT_NEAR(offset[0], 0.01f, 1e-5) << "0.001 per second";
    EXPECT_NEAR(offset[1], -0.01f, 1e-5);
    EXPECT_FLOAT_EQ(effect->Floats("stenght")[0], 0.2f * 0.05f);
    EXPECT_EQ(effect->technique, "MainFX");
    EXPECT_EQ(renderer.quadDraws, 1);
    EXPECT_NEAR(fx.effectTime, 10.0f, 1e-3);
}

// Runs the bump effect through its animator modes and waves, including numbers that stand for
// none, and checks that each gives finite, predictable parameters even without a bump image.
TEST(Bump, LightAnimatorAndHostileSizes) {
    struct Case {
        int animator, wave;
        float fade, t;
        float a;  // the appearance
    };
    // Wave 0 uses the fade itself as the appearance. Other waves are mapped from -1..1 to 0..1, so
    // the triangle gives 0 at time 0 and 1 at pi, and an unknown wave counts as 0 and gives 0.5.
    const Case cases[] = {
        {1, 0, 0.5f, 0.0f, 0.5f},         {0, 0, 0.5f, 0.0f, 0.5f},
        {1, 1, 1.0f, 0.0f, 0.0f},  // the triangle at -1
        {1, 1, 1.0f, 3.1415927f, 1.0f},   {7, 0, 0.5f, 0.0f, 0.5f},
        {0, INT32_MAX, 1.0f, 1.0f, 0.5f},  // no such wave, at the top of the range: half
    };
    for (const Case& c : cases) {
        VX_BumpFX fx;
        // Written straight into the value, so numbers outside the known modes reach Draw as they
        // are.
        fx.animatorMode.value = c.animator;
        fx.waveKind.value = c.wave;
        fx.effectTime = c.t;
        SetFade(fx, c.fade);
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(200, 100);
        fx.Draw(&renderer);
        const std::vector<float> light = effect->Floats("LightDir");
        // The default light comes in at 45 degrees, and the ambient part is what its third
        // component leaves of 1: 1 - 0.7071 = 0.2929.
        EXPECT_NEAR(light[0], -0.70710677f, 1e-5);
        EXPECT_NEAR(light[1], 0.0f, 1e-6);
        EXPECT_NEAR(light[2], 0.70710677f, 1e-5);
        EXPECT_NEAR(effect->Floats("AmbientLight")[0], 0.29289323f, 1e-5);
        const std::vector<float> animator = effect->Floats("Animator");
        const float s = 10.0f;
        // Mode 0 scales the relief by the appearance, mode 1 keeps the full strength of 10 and
        // sends 1 - a as the second value, and an unknown mode leaves the relief at full strength
        // with 0.
        const std::vector<float> expected = c.animator == 0   ? std::vector<float>{s * c.a, 0}
                                            : c.animator == 1 ? std::vector<float>{s, 1 - c.a}
                                                              : std::vector<float>{s, 0};
        EXPECT_NEAR(animator[0], expected[0], 1e-5) << "animator " << c.animator;
        EXPECT_NEAR(animator[1], expected[1], 1e-5) << "animator " << c.animator;
        // No bump image: sizes of 0 give steps of 0, and no relief is bound.
        EXPECT_EQ(effect->Floats("BumpStep"), (std::vector<float>{0, 0}));
        // The texture must have been set, and set to null. The assertion comes first because at()
        // throws for a name that is absent.
        ASSERT_TRUE(effect->textures.count("Bumpmap1"));
        EXPECT_EQ(effect->textures.at("Bumpmap1"), nullptr);
        EXPECT_FALSE(effect->Has("Scale"));
        EXPECT_FALSE(effect->textures.count("Mask"));
        EXPECT_EQ(effect->technique, "Main");
    }
    // A placement quad without width or height gives a scale of 0, not infinity.
    VX_BumpFX flat;
    flat.BuildBumpQuad();
    // isfinite refuses NaN as well as infinity, so a 0 / 0 would be caught too.
    for (float v : flat.bumpTexScale) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(flat.bumpTexScale[2], 0.0f);
}

// Each block sets a few fields on one object, passes them through RoundTrip into a second, newly
// constructed one and checks that one. Derived values are checked as well as raw ones, because
// loading has to bring the scaled value up to date.
TEST(ReliefArchive, EveryClassReadsWhatItWrites) {
    VX_DayToNight night;
    night.multiplyColour.value = 0x00203040u;
    night.softLightColour.hue.SetValue(200u);
    night.desaturation.SetValue(70u);
    VX_DayToNight nightRead;
    RoundTrip(night, nightRead);
    EXPECT_EQ(nightRead.multiplyColour.value, 0x00203040u);
    EXPECT_EQ(nightRead.softLightColour.hue.value, 200u);
    EXPECT_FLOAT_EQ(nightRead.desaturation.Derived(), 0.7f);

    VX_HeatDistortion heat;
    heat.risingSpeed.SetValue(20u);
    heat.strength.SetValue(30u);
    heat.bumpScale.SetValue(40u);
    VX_HeatDistortion heatRead;
    RoundTrip(heat, heatRead);
    // The rising speed is raw / 1000, so 20 gives 0.02.
    EXPECT_FLOAT_EQ(heatRead.risingSpeed.Derived(), 0.02f);
    EXPECT_EQ(heatRead.strength.value, 30u);
    // The scale falls as the raw value rises, by 0.009 a step: 40 x 0.009 = 0.36.
    EXPECT_FLOAT_EQ(heatRead.bumpScale.Derived(), 1.0f - 0.36f);

    VX_BumpFX bump;
    bump.animatorMode.value = 0;
    bump.waveKind.value = 4;
    bump.bumpLink = VX_ImageFileLink(u"C:\\relief.png", 5);
    bump.azimuth.SetValue(90u);
    VX_BumpFX bumpRead;
    RoundTrip(bump, bumpRead);
    EXPECT_EQ(bumpRead.animatorMode.value, 0);
    EXPECT_EQ(bumpRead.waveKind.value, 4);
    EXPECT_EQ(bumpRead.bumpLink.GetPath(), u"C:\\relief.png");
    // Azimuth is stored in degrees; 90 becomes pi / 2.
    EXPECT_NEAR(bumpRead.azimuth.Radians(), 1.5707964f, 1e-6);

    VX_FireFX fire;
    fire.firstColour.value = 0x00010203u;
    fire.patternWidth.SetValue(25u);
    VX_FireFX fireRead;
    RoundTrip(fire, fireRead);
    EXPECT_EQ(fireRead.firstColour.value, 0x00010203u);
    EXPECT_EQ(fireRead.patternWidth.value, 25u);
}

// The flame layer's record with the fire inside (version 2) or the fire's speed and two
// discarded links (version 1).
ArchiveWriter FlameRecord(int version, unsigned offset = 0) {
    ArchiveWriter w;
    // The flame switch is on and the distortion switch off, so exchanged switches would show.
    w.Long(1).Long(0).UInt(offset);
    if (version == 1) w.UInt(80);
    w.WString(u"common_res.dll").Int64(62).WString(u"common_res.dll").Int64(63);
    // These are the distortion's speed, strength and bump scale: 100 / 1000 = 0.1, 50 / 500 = 0.1
    // and 1 - 44 x 0.009 = 0.604.
    w.UInt(100).UInt(50).UInt(44);
    if (version == 1) {
        w.WString(u"a.png").Int64(0).WString(u"b.png").Int64(0);
    } else {
        // The nested fire is a whole record with its own class header and version, independent of
        // the flame layer's version.
        w.Header("VX_FireFX", 3).Int(0x00FF0000).Int(0x000000FF).Long(0);
        w.WString(u"common_res.dll").Int64(7).WString(u"common_res.dll").Int64(8);
        w.UInt(100).UInt(20).UInt(100);
        FxFields fields;
        fields.effectValue = 92;
        fields.speedRaw = 75;
        FxSection(w, 4, fields);
    }
    return w.Header("VX_2D_Light", 1);
}

// Both layouts must be read to the last byte. Version 1 brings just the speed for the fire, which
// otherwise stays as constructed; version 2 replaces the fire with the stored one.
TEST(FlameLight, RecordsOfBothVersions) {
    for (int version : {1, 2}) {
        ArchiveWriter w = FlameRecord(version);
        MemoryArchive archive(w.Data().data(), w.Size());
        VX_FlameLight layer;
        ASSERT_TRUE(layer.Load(*archive, version)) << "version " << version;
        EXPECT_EQ(archive->Remaining(), 0u);
        EXPECT_EQ(layer.flameSwitch.value, 1);
        EXPECT_EQ(layer.distortionSwitch.value, 0);
        EXPECT_FLOAT_EQ(layer.distortion.speed.Derived(), 0.1f);
        EXPECT_FLOAT_EQ(layer.distortion.strength.Derived(), 0.1f);
        EXPECT_FLOAT_EQ(layer.distortion.bumpScale.Derived(), 1.0f - 44 * 0.009f);
        if (version == 1) {
            EXPECT_EQ(layer.fire.speed.value, 80u);
            EXPECT_EQ(layer.fire.firstColour.value, 0x0000FFFFu) << "the constructor's fire";
            EXPECT_EQ(layer.fire.patternLink.GetValue(), 7);
        } else {
            EXPECT_EQ(layer.fire.speed.value, 75u);
            // The speed is raw / 50, so 75 gives 1.5. It is checked apart from the raw value
            // because the nested load must refresh it.
            EXPECT_FLOAT_EQ(layer.fire.speed.Derived(), 1.5f) << "scaled values follow";
            EXPECT_EQ(layer.fire.firstColour.value, 0x00FF0000u);
            EXPECT_FLOAT_EQ(layer.fire.brightness.Derived(), 0.4f);
            EXPECT_EQ(layer.fire.name, u"effect");
        }
    }
    // Cut anywhere, the record is refused; the registry knows the class.
    ArchiveWriter whole = FlameRecord(2);
    // The cuts fall near the start, in the middle and inside the closing base header, so even a
    // record that lacks just its last three bytes must fail.
    for (std::size_t cut : {std::size_t(5), whole.Size() / 2, whole.Size() - 3}) {
        MemoryArchive archive(whole.Data().data(), cut);
        VX_FlameLight layer;
        EXPECT_FALSE(layer.Load(*archive, 2)) << "cut at " << cut;
    }
    // An archive names its classes as text, so the layer has to be registered under this name to
    // be found.
    EXPECT_TRUE(ReaderRegistry<VX_2D_Light>().count(u"VX_FlameLight"));
}

TEST(FlameLight, BandAndDistortionValues) {
    struct Case {
        unsigned offset;
        float top, bottom;  // of a 768-pixel picture
    };
    // The offset moves both edges down by up to half the height: at 100 the top goes from 0.35 to
    // 0.85 and the bottom from 1 to 1.5. The band keeps its height and may reach below the
    // picture.
    for (const Case& c : {Case{0, 0.35f * 768, 768.0f}, Case{100, 0.85f * 768, 1.5f * 768}}) {
        VX_FlameLight layer;
        layer.flameOffset.value = c.offset;
        float top = 0, bottom = 0;
        layer.FlameBand(768.0f, top, bottom);
        EXPECT_NEAR(top, c.top, 1e-3) << "offset " << c.offset;
        EXPECT_NEAR(bottom, c.bottom, 1e-3);
    }
    FlameDistortion d;
    RecordingEffect* effect = new RecordingEffect();
    // Attach hands the new recorder to d.effect; the raw pointer is kept for reading the recorded
    // values while d lives.
    d.effect.Attach(effect);
    d.SetSize(1024.0f, 768.0f);
    EXPECT_FLOAT_EQ(d.aspect, 0.75f);
    // The first call gives the clock its starting time, so the next one has a gap to measure.
    d.Advance(0.0f);
    d.Advance(2.0f);  // a long gap: 0.2 s at speed 0.05
    const std::vector<float> scale = effect->Floats("bump_scale");
    EXPECT_NEAR(scale[0], 0.208f, 1e-6);
    EXPECT_NEAR(scale[1], 0.156f, 1e-6);
    // The 2 s gap counts as 0.2 s, so the offset is 0.2 x 0.05 = 0.01 and the picture does not
    // jump after a pause.
    EXPECT_NEAR(effect->Floats("Offset")[0], 0.01f, 1e-6);
    EXPECT_NEAR(effect->Floats("stenght")[0], 0.0025f, 1e-7);
    // With the flame switch off the fire's time still runs.
    VX_FlameLight layer;
    // The switch must not stop Update from advancing the fire.
    layer.flameSwitch.value = 0;
    layer.Update(0.1f);
    layer.Update(0.2f);
    EXPECT_NEAR(layer.fire.effectTime, 0.2f, 1e-6);
}

}  // namespace
