// The light and blur effects through a recording effect: their pulse and blend tables, their
// archive records, the switches they ask the layer for, and the blur's radius and passes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "layers/VX_BlureFX.h"
#include "layers/VX_LightFX.h"
#include "player/CurrentDevice.h"
#include "scene/KVI_Timing.h"
#include "scene/PerlinNoise.h"
#include "tests/layers/fx_support.h"
#include "tests/scene/RecordingStream.h"

using namespace fx_test;

namespace {

double Sine(float t) { return (std::sin(double(t * 0.2f)) + 1.0) * 0.5; }
// The same shift to 0..1, for noise centred on zero. As in Sine, the time is scaled in float and
// only then widened.
double Noise(float t) { return (PerlinNoise1D(2, double(t * 10.0f), 75.0, 0.5) + 1.0) * 0.5; }

// Each row sets the effect time directly and draws once, so the multiplier depends on the row
// alone and not on any earlier step. Mode 7 expects the same noise as mode 2: for this class an
// unknown mode falls to the noise, whereas the second light effect turns steady.
TEST(LightFX, TheMultiplierFollowsThePulseModeAndTheFade) {
    struct Case {
        int mode;
        float t, fade;
        double pulse;
    };
    const Case cases[] = {
        {0, 2.0f, 1.0f, Sine(2.0f)},  {0, 2.0f, 0.5f, Sine(2.0f)},
        {1, 2.0f, 1.0f, 1.0},   // sin(0.4) > 0: on
        {1, 20.0f, 1.0f, 0.0},  // sin(4) < 0: off
        {2, 3.3f, 1.0f, Noise(3.3f)}, {7, 3.3f, 0.5f, Noise(3.3f)},
    };
    for (const Case& c : cases) {
        VX_LightFX fx;
        fx.pulseMode.value = c.mode;
        fx.effectTime = c.t;
        SetFade(fx, c.fade);
        // The recorder has to be in place before Draw, because the checks below read back what
        // Draw set on it.
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(200, 100);
        fx.Draw(&renderer);
        // The multiplier is fade times intensity times pulse, where 0.4 is the default intensity
        // checked at the end of this test. Mode 0 at t = 2 and fade 0.5 gives 0.5 * 0.4 * 0.695,
        // about 0.139.
        EXPECT_NEAR(effect->Floats("multiplier")[0], c.fade * 0.4 * c.pulse, 1e-5)
            << "mode " << c.mode << " at " << c.t;
        EXPECT_EQ(effect->technique, "Main");
        EXPECT_EQ(effect->Floats("Scale").size(), 2u);
        EXPECT_EQ(renderer.quadDraws, 1);
    }
    VX_LightFX fx;
    EXPECT_EQ(fx.effectFile.GetValue(), 76);
    EXPECT_FLOAT_EQ(fx.speed.Derived(), 40.0f);
    EXPECT_FLOAT_EQ(fx.intensity.Derived(), 0.4f);
}

// The pulse modes sit one higher here than in VX_LightFX: 0 is steady, 1 the sine, 2 the on/off
// switch and 3 the noise. A mode number therefore can't be carried from one class to the other
// unchanged.
TEST(LightFX2, PulseAlphaColourAndTechniqueTables) {
    struct Case {
        int pulse;
        float t, fade;
        double v;
    };
    const Case pulses[] = {
        {0, 2.0f, 1.0f, 1.0},  {0, 2.0f, 0.25f, 1.0}, {1, 2.0f, 1.0f, Sine(2.0f)},
        {2, 2.0f, 1.0f, 1.0},  {2, 20.0f, 1.0f, 0.0}, {3, 3.3f, 0.5f, Noise(3.3f)},
        {5, 20.0f, 0.5f, 1.0},  // any other mode is steady
    };
    for (const Case& c : pulses) {
        VX_LightFX_II fx;
        fx.amount.SetValue(80u);
        fx.pulseMode.value = c.pulse;
        // The three colour bytes all differ, so a swapped channel would fail one of the checks
        // below.
        fx.colour.value = 0x00336699u;
        fx.effectTime = c.t;
        SetFade(fx, c.fade);
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(200, 100);
        fx.Draw(&renderer);
        const std::vector<float> blend = effect->Floats("BlendColor");
        ASSERT_EQ(blend.size(), 4u);
        EXPECT_FLOAT_EQ(blend[0], 0x99 / 255.0f);  // the lowest byte first
        EXPECT_FLOAT_EQ(blend[1], 0x66 / 255.0f);
        EXPECT_FLOAT_EQ(blend[2], 0x33 / 255.0f);
        // The alpha is amount times fade times pulse, and the colour channels take no part in the
        // fade. An amount of 80 counts as 0.8, so the steady row at fade 0.25 gives 0.8 * 0.25 * 1
        // = 0.2.
        EXPECT_NEAR(blend[3], 0.8 * c.fade * c.v, 1e-5) << "pulse " << c.pulse << " at " << c.t;
        EXPECT_FALSE(effect->Has("Scale"));
        EXPECT_TRUE(effect->textures.count("Mask") && effect->textures.count("Background"));
    }
    // The technique by blend mode; any other mode keeps the one chosen last.
    VX_LightFX_II fx;
    // One effect serves the whole table, so the order of rows matters: 9 and -1 expect Blend_Sum
    // only because mode 4 was drawn just before them. The closing row with mode 1 shows that a
    // known mode still takes over after unknown ones.
    RecordingEffect* effect = Record(fx);
    RecordingRenderer renderer(200, 100);
    const std::pair<int, const char*> techniques[] = {
        {0, "Blend_Normal"}, {1, "Blend_Screen"}, {2, "Blend_ColorDodge"}, {3, "Linear_Dodge"},
        {4, "Blend_Sum"},    {9, "Blend_Sum"},    {-1, "Blend_Sum"},       {1, "Blend_Screen"}};
    for (const auto& [mode, name] : techniques) {
        fx.blendMode.value = mode;
        fx.Draw(&renderer);
        EXPECT_EQ(effect->technique, name) << "blend mode " << mode;
    }
    EXPECT_EQ(effect->begins, 0) << "the renderer runs the passes";
    EXPECT_EQ(renderer.quadDraws, 8);
}

// Writes the class's own fields in the order Load reads them: amount, pulse mode, blend mode,
// colour. It must be called before FxSection, whose part follows these fields in the record. The
// amount 60 is read back as 0.6.
ArchiveWriter& Light2Fields(ArchiveWriter& w, int blendMode) {
    return w.UInt(60).Long(2).Long(blendMode).Int(0x00102030);
}

TEST(LightFX2, VersionOneRecordsTakeFile190AndTheirMode3BecomesTheSum) {
    struct Case {
        int version, storedBlend, blend;
        std::int64_t file;
    };
    for (const Case& c :
         {Case{1, 3, 4, 190}, Case{1, 1, 1, 190}, Case{2, 3, 3, 241}, Case{2, 4, 4, 241}}) {
        ArchiveWriter w;
        Light2Fields(w, c.storedBlend);
        FxFields fields;
        // Every record stores 241, so the 190 expected for version 1 can only come from Load
        // replacing the stored value.
        fields.effectValue = 241;
        FxSection(w, 4, fields);
        MemoryArchive archive(w.Data().data(), w.Size());
        VX_LightFX_II fx;
        ASSERT_TRUE(fx.Load(*archive, c.version));
        // Nothing may be left over: a load that stopped short would leave whatever follows the
        // record to be read from the wrong place.
        EXPECT_EQ(archive->Remaining(), 0u);
        EXPECT_EQ(fx.blendMode.value, c.blend) << "version " << c.version;
        if (c.storedBlend != c.blend) {
            EXPECT_EQ(fx.blendMode.UndoControl().Current(), c.blend) << "kept in its history";
        }
        EXPECT_EQ(fx.effectFile.GetValue(), c.file);
        EXPECT_EQ(fx.pulseMode.value, 2);
        EXPECT_FLOAT_EQ(fx.amount.Derived(), 0.6f);
        EXPECT_EQ(fx.colour.value, 0x00102030u);
    }
    // A record cut anywhere is refused.
    ArchiveWriter whole;
    Light2Fields(whole, 1);
    FxSection(whole, 4);
    // The last cut lacks a single byte, so Load has to report a failure even in the final field
    // and not just near the start.
    for (std::size_t cut : {std::size_t(6), whole.Size() / 2, whole.Size() - 1}) {
        MemoryArchive archive(whole.Data().data(), cut);
        VX_LightFX_II fx;
        EXPECT_FALSE(fx.Load(*archive, 2)) << "cut at " << cut;
    }
}

TEST(LightArchive, EveryClassReadsWhatItWrites) {
    VX_LightFX light;
    light.intensity.SetValue(75u);
    light.pulseMode.value = 2;
    light.drawMode.value = 1;
    VX_LightFX lightRead;
    RoundTrip(light, lightRead);
    EXPECT_EQ(lightRead.intensity.value, 75u);
    EXPECT_EQ(lightRead.pulseMode.value, 2);
    EXPECT_EQ(lightRead.drawMode.value, 1);

    VX_LightWaveFX wave;
    wave.start.value = D3DXVECTOR3(10, 20, 0);
    wave.end.value = D3DXVECTOR3(110, 20, 0);
    wave.waveLength.value = 40;
    wave.blendMode.value = 3;
    wave.colour.value = 0x00ABCDEFu;
    // With version 1 a stored 241 loads as 190, as the test above shows, so getting 241 back
    // confirms, along with blend mode 3, that the old conversion was not applied.
    wave.effectFile = VX_HLSLEffectFile(241, VX_FX_Constructor::Module);
    VX_LightWaveFX waveRead;
    RoundTrip(wave, waveRead);
    EXPECT_EQ(waveRead.end.value, D3DXVECTOR3(110, 20, 0));
    EXPECT_EQ(waveRead.waveLength.value, 40u);
    EXPECT_EQ(waveRead.blendMode.value, 3) << "written as version 2, so mode 3 stays";
    EXPECT_EQ(waveRead.colour.value, 0x00ABCDEFu);
    EXPECT_EQ(waveRead.effectFile.GetValue(), 241);
    // The speed is never set in this test, so this checks the class's own default after the round
    // trip. The wave and the blur have different ones, 0.02 and 0.04.
    EXPECT_FLOAT_EQ(waveRead.speed.Derived(), 0.02f);

    VX_BlureFX blur;
    blur.radius.value = 12;
    blur.waveMode.value = 3;
    VX_BlureFX blurRead;
    RoundTrip(blur, blurRead);
    EXPECT_EQ(blurRead.radius.value, 12u);
    EXPECT_EQ(blurRead.waveMode.value, 3);
    EXPECT_FLOAT_EQ(blurRead.speed.Derived(), 0.04f);
}

// The frame the layer counts for a light effect is the frame it hands over: the slide counts
// one switch per effect that reads the frame; the effect swaps, or is one of a spare-target
// run, which the layer swaps for.
TEST(LightSwitches, EveryCountedSwitchIsTaken) {
    struct Case {
        bool wave;
        int blend, drawMode;
    };
    std::vector<Case> cases;
    for (bool wave : {false, true})
        for (int blend : {0, 1, 4, 7})
            for (int drawMode : {-1, 0, 1, 2, 3}) cases.push_back({wave, blend, drawMode});
    for (const Case& c : cases) {
        // The wave derives from VX_LightFX_II, so both kinds are set up and drawn through the same
        // base pointer.
        VX_LightFX_II* fx = c.wave ? new VX_LightWaveFX() : new VX_LightFX_II();
        fx->blendMode.value = c.blend;
        fx->drawMode.value = c.drawMode;
        VX_BrushObj brush(fx);
        Record(*fx);
        RecordingRenderer renderer(64, 48);
        int depth = brush.NeedsScreenCopy() ? 1 : 0;
        brush.Render(&renderer, depth);
        // The two ways of handing the frame over are added, so an effect that swapped while also
        // part of a spare-target run would count 2 and fail, just as one that did neither when a
        // copy was needed.
        const int handedOver = int(renderer.swaps.size()) + (brush.IsSpareTargetMode() ? 1 : 0);
        EXPECT_EQ(handedOver, brush.NeedsScreenCopy() ? 1 : 0)
            << (c.wave ? "wave" : "light") << " blend " << c.blend << " draw mode " << c.drawMode;
        // The draw mode has no say in this: a plain light with blend 1 needs the frame in all five
        // draw modes, and a wave with blend 4 in none.
        EXPECT_EQ(brush.NeedsScreenCopy(), !c.wave && c.blend > 0)
            << "only the blends other than the normal one read the frame";
        for (bool keep : renderer.swaps) EXPECT_FALSE(keep);
        EXPECT_EQ(renderer.quadDraws, 1);
    }
}

TEST(LightWave, TheBandRunsBetweenThePointsAndItsFrequencyIsFinite) {
    struct Case {
        int pulse;
        float fade, t;
        float x;  // expected position x between start 100 and end 300
    };
    // The triangle's value is taken from the class itself, so the row using it checks how the wave
    // becomes a position, not the wave's shape. Pulse mode 1 is matched with TimeWave(2), one
    // above the mode; for INT32_MAX a plain int sum of that kind would overflow.
    const double tri = [] {
        VX_LightWaveFX probe;
        probe.effectTime = 1.0f;
        return double(probe.TimeWave(2));
    }();
    const Case cases[] = {
        {0, 0.0f, 0.0f, 100.0f},  // faded out: at the start
        {0, 1.0f, 0.0f, 300.0f},  // fully shown: at the end
        {0, 0.5f, 0.0f, 200.0f},         {1, 1.0f, 1.0f, float(100.0 + 200.0 * (tri + 1.0) * 0.5)},
        {9, 1.0f, 1.0f, 200.0f},          // no such wave: half-way
        {INT32_MAX, 1.0f, 1.0f, 200.0f},  // the top of the range too, with no overflow
    };
    for (const Case& c : cases) {
        VX_LightWaveFX fx;
        fx.start.value = D3DXVECTOR3(100, 50, 0);
        fx.end.value = D3DXVECTOR3(300, 50, 0);
        fx.pulseMode.value = c.pulse;
        fx.amount.SetValue(50u);
        SetFade(fx, c.fade);
        // One step of 0 s from the wanted effect time.
        fx.effectTime = c.t;
        // This step works out position and direction, so the points, pulse mode and fade must be
        // set before it. In mode 0 the fade itself is the share of the way: 100 + 200 * 0.5 = 200.
        // In other modes the share is (wave + 1) / 2, and an unknown wave counts as 0, which also
        // gives 200.
        fx.AdvanceTime(0.0f);
        EXPECT_NEAR(fx.position.x, c.x, 1e-3) << "pulse " << c.pulse << " fade " << c.fade;
        // The direction is a unit vector pointing from the end back to the start: (100 - 300) /
        // 200 = -1.
        EXPECT_FLOAT_EQ(fx.direction.x, -1.0f);
        EXPECT_FLOAT_EQ(fx.direction.y, 0.0f);
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(400, 100);
        fx.Draw(&renderer);
        EXPECT_NEAR(effect->Floats("WavePos")[0], c.x, 1e-3);
        EXPECT_EQ(effect->Floats("WaveDir"), (std::vector<float>{-1.0f, 0.0f}));
        EXPECT_EQ(effect->technique, "Blend_Normal");
        // In mode 0 the fade moves the band and leaves the alpha alone, so it stays 0.5 even at
        // fade 0. The other modes are expected to scale it by the fade, which is 1 in their rows.
        EXPECT_FLOAT_EQ(effect->Floats("BlendColor")[3], c.pulse ? 0.5f * c.fade : 0.5f);
    }
    // The frequency is pi divided by the wave length. A length of 0 gives the same result as a
    // length of 1, which avoids a division by zero.
    for (auto [length, freq] : {std::pair{100u, 3.1415927f / 100.0f}, {0u, 3.1415927f}}) {
        VX_LightWaveFX fx;
        fx.waveLength.value = length;
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(400, 100);
        fx.Draw(&renderer);
        EXPECT_FLOAT_EQ(effect->Floats("WaveFreq")[0], freq) << "wave length " << length;
    }
    // Start and end together: no direction, still finite.
    VX_LightWaveFX same;
    // Both points keep their equal defaults, so the vector between them has no length to divide
    // by; the zero vector is the expected answer.
    same.AdvanceTime(0.1f);
    EXPECT_EQ(same.direction, D3DXVECTOR3(0, 0, 0));
}

// Without a wave the radius is half the set value times the fade: 10 * 0.5 * 0.5 = 2.5. With one
// it is the set value times (wave + 1) / 2. The sine takes the effect time as its angle, with no
// 0.2 factor as in the light pulses, so pi/2 gives 10 and 3 pi/2 gives 0.
TEST(Blur, RadiusTable) {
    struct Case {
        unsigned radius;
        int wave;
        float t, fade;
        double expected;
    };
    const Case cases[] = {
        {10, 0, 0.0f, 1.0f, 5.0},        {10, 0, 0.0f, 0.5f, 2.5},
        {10, 2, 1.5707964f, 1.0f, 10.0},  // the sine at its top: the whole radius
        {10, 2, 4.712389f, 1.0f, 0.0},    // at its bottom: none
        {10, 1, 0.0f, 1.0f, 0.0},         // the triangle starts at -1
        {8, 9, 3.0f, 1.0f, 4.0},          // no such wave: half
        {8, INT32_MAX, 3.0f, 1.0f, 4.0},  // the top of the range too, with no overflow
    };
    for (const Case& c : cases) {
        VX_BlureFX fx;
        fx.radius.value = c.radius;
        fx.waveMode.value = c.wave;
        fx.effectTime = c.t;
        SetFade(fx, c.fade);
        // Radius works from the current fields on each call, so no recorder, draw or time step is
        // needed first.
        EXPECT_NEAR(fx.Radius(), c.expected, 1e-5) << "wave " << c.wave << " at " << c.t;
    }
}

}  // namespace
