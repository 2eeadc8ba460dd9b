#include "layers/VX_FX_Constructor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fx_support.h"
#include "layers/VX_BackgroundCopy.h"
#include "layers/VX_WavesFX.h"
#include "scene/PerlinNoise.h"
#include "scene/ReaderRegistry.h"
#include "scene/VX_IOF_Archive.h"

using namespace fx_test;

namespace {

// Each step is the time since the previous call, held between 0 and 0.2 s and then multiplied by
// the speed. The clamp comes before the speed: a 3 s gap at speed 25 gives 0.2 * 25 = 5, not 75.
TEST(FxClock, StepsAreClampedScaledAndNeverNegative) {
    struct Case {
        const char* what;
        unsigned speedRaw;
        std::vector<float> times;
        float effectTime;
    };
    const Case cases[] = {
        {"steady frames", 1, {0.1f, 0.2f, 0.3f}, 0.3f},
        {"speed 25", 25, {0.1f, 0.2f}, 5.0f},
        {"a 3 s gap advances by 0.2 s", 1, {0.1f, 3.1f}, 0.3f},
        {"a gap times the speed", 25, {3.0f}, 5.0f},
        {"time going back steps 0, then on from there", 1, {1.0f, 0.5f, 0.6f}, 0.3f},
    };
    // A new effect for each case, since both effectTime and previousTime carry over from call to
    // call. In the backwards case the steps are 0.2 (1.0 clamped), 0 and 0.1. The last is 0.1
    // because the earlier time 0.5 is remembered even though it added nothing.
    for (const Case& c : cases) {
        VX_BackgroundCopy fx;
        fx.speed.SetValue(c.speedRaw);
        for (float t : c.times) fx.AdvanceTime(t);
        EXPECT_NEAR(fx.effectTime, c.effectTime, 1e-5f) << c.what;
    }
    VX_BackgroundCopy fx;
    // Moves both clock values away from 0 first, so that the zeros below can come from Restart
    // alone.
    fx.AdvanceTime(0.15f);
    fx.Restart();
    EXPECT_EQ(fx.effectTime, 0.0f);
    EXPECT_EQ(fx.previousTime, 0.0f);
}

// Kind 2 is a triangle wave, 3 a sine, 4 noise and 5 a sum of two sines; kinds outside 2 to 5 give
// 0. For kind 2 with the quarter-turn phase, p is about 1.571, so the expected value is (0.429 -
// 0.25) * 4, about 0.717. Adding the phase to the time before the division would land a quarter of
// the way through the cycle and give 0.
TEST(FxClock, TimeWaveKinds) {
    struct Case {
        int kind;
        float t;
        unsigned phaseRaw;
        double expected;
    };
    const double p = 25 * 0.06283186;  // a quarter turn
    const Case cases[] = {
        {2, 0.0f, 0, -1.0},
        {2, 3.14159265f, 0, 1.0},
        {2, 0.0f, 25, ((2.0 - p) - 0.25) * 4},  // the phase is added after the division
        {3, 0.5f, 25, std::sin(p + 0.5)},
        {4, 0.25f, 0, PerlinNoise1D(3, 0.25 * 50, 75.0, 0.5)},
        {4, 0.25f, 25, PerlinNoise1D(3, (p + 0.25) * 50, 75.0, 0.5)},
        {5, 0.5f, 25, 0.6 * std::sin(2 * (p + 0.5) + 1.5707964) + std::sin(p + 0.5)},
        {1, 2.0f, 0, 0.0},
        {6, 2.0f, 0, 0.0},
    };
    for (const Case& c : cases) {
        VX_BackgroundCopy fx;
        // Set directly rather than through AdvanceTime, whose 0.2 s clamp would keep a single step
        // from reaching times such as 3.14.
        fx.effectTime = c.t;
        fx.phase.SetValue(c.phaseRaw);
        EXPECT_NEAR(fx.TimeWave(c.kind), c.expected, 1e-5) << "kind " << c.kind << " at " << c.t;
    }
}

// A background-copy record (shift 10, -5) with a base section of the given version.
ArchiveWriter CopyRecord(int version, const FxFields& fields = {}) {
    ArchiveWriter w;
    w.Header("VX_BackgroundCopy", 1);
    // The order is the record's layout: the 10 and -5 load as extra1 and extra2, and addY comes
    // before addX, so the two longs load as addY 0 and addX 1.
    w.Int(1).Int(2).Int(3).Int(4).Int(10).Int(-5).Long(0).Long(1);
    FxSection(w, version, fields);
    return w;
}

// Later versions of the base section carry more fields: version 2 adds the scale, version 3 the
// quad and the spare value, version 4 the phase. A field that the record's version lacks must end
// at the value in the table, whatever the writer was given.
TEST(FxArchive, EveryVersionOfTheBaseSection) {
    struct Case {
        int version;
        unsigned scaleRaw;
        float lastCornerX;
        int spare;
        unsigned phaseRaw;
    };
    const Case cases[] = {
        {1, 50, 0.0f, 0, 0},  // scale, quad and spare keep the class's defaults
        {2, 40, 0.0f, 0, 0},
        {3, 40, 200.0f, 7, 0},  // the phase is reset even though the object held one
        {4, 40, 200.0f, 7, 25},
    };
    for (const Case& c : cases) {
        FxFields fields;
        fields.speedRaw = 30;
        fields.drawMode = 2;
        fields.scaleRaw = 40;
        ArchiveWriter w = CopyRecord(c.version, fields);
        MemoryArchive archive(w.Data().data(), w.Size());
        VX_BackgroundCopy fx;
        // A value that is neither the reset 0 nor the stored 25, so that a phase left untouched by
        // Load would show up in versions 1 to 3.
        fx.phase.SetValue(60u);
        // The class's own section header must be consumed before Load, which gets that version as
        // its argument. The version that varies here belongs to the base section inside the
        // record.
        ASSERT_EQ(archive->ReadSectionHeader(), 1);
        ASSERT_TRUE(fx.Load(*archive, 1)) << "version " << c.version;
        // Nothing may be left over: reading a field too few would leave bytes behind and shift
        // whatever follows in a longer archive.
        EXPECT_EQ(archive->Remaining(), 0u);
        EXPECT_EQ(fx.speed.value, 30u);
        EXPECT_FLOAT_EQ(fx.speed.Derived(), 30.0f);
        EXPECT_EQ(fx.drawMode.value, 2);
        EXPECT_EQ(fx.maskKey.id, fields.mask);
        EXPECT_EQ(fx.maskKey.text, u"mask");
        EXPECT_EQ(fx.effectFile.GetValue(), 75);
        EXPECT_EQ(fx.scale.value, c.scaleRaw) << "version " << c.version;
        EXPECT_FLOAT_EQ(fx.scale.Derived(), c.scaleRaw * 0.02f);
        EXPECT_EQ(fx.placement.Corner(3).x, c.lastCornerX);
        EXPECT_EQ(fx.spare.value, c.spare);
        EXPECT_EQ(fx.phase.value, c.phaseRaw);
        EXPECT_FLOAT_EQ(fx.phase.Derived(), c.phaseRaw * 0.06283186f);
        EXPECT_EQ(fx.placementRect.extra1.value, 10);
        EXPECT_EQ(fx.placementRect.extra2.value, -5);
        EXPECT_EQ(fx.addY.value, 0);
        EXPECT_EQ(fx.addX.value, 1);
        EXPECT_EQ(fx.name, u"effect");
    }
}

TEST(FxArchive, ACutRecordIsRefused) {
    ArchiveWriter whole = CopyRecord(4);
    for (std::size_t cut : {std::size_t(20), whole.Size() / 2, whole.Size() - 1}) {
        // The copy is exactly as long as the cut, so a read past its end leaves the buffer instead
        // of quietly finding the rest of the record.
        std::vector<std::uint8_t> bytes(whole.Data().begin(), whole.Data().begin() + cut);
        MemoryArchive archive(bytes.data(), bytes.size());
        std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
        EXPECT_EQ(item, nullptr) << "cut at " << cut;
    }
}

TEST(FxReaders, TheBuiltEffectsAreFiledAndServedByOurFiles) {
    struct Case {
        const char16_t* name;
        int fallback;  // 0: no reader filed
    };
    const Case cases[] = {
        {u"VX_BackgroundCopy", 75}, {u"VX_WavesFX", 77}, {u"VX_PatternBrush", 78},
        {u"VX_PatternBrushC", 78},  {u"VX_WaterFX", 90}, {u"VX_UnderwaterFX", 0},
    };
    for (const Case& c : cases) {
        // The reader registry and the fallback files are separate lookups: VX_UnderwaterFX has no
        // reader filed, yet still has a fallback link, with value 88.
        const bool filed = GenericReaders().count(c.name) != 0;
        EXPECT_EQ(filed, c.fallback != 0) << std::string(c.name, c.name + 17);
        const VX_FileLink3* link = FallbackEffectFile(c.name);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->GetPath(), u"common_res.dll");
        EXPECT_EQ(link->GetValue(), c.fallback ? c.fallback : 88);
    }
    EXPECT_EQ(FallbackEffectFile(u"VX_NoSuchEffect"), nullptr);
}

// Modes 1, 2 and 3 read the frame, but just mode 1 swaps, and mode 2 uses the spare target
// instead. Mode 0 alone selects "Main"; even -1, which reads no frame, selects "MainFX".
TEST(FxBrush, TheDrawModeDecidesTheSwapTheTechniqueAndTheSpareRun) {
    struct Case {
        int drawMode;
        bool readsFrame, spare, swaps;
        const char* technique;
    };
    const Case cases[] = {
        {-1, false, false, false, "MainFX"}, {0, false, false, false, "Main"},
        {1, true, false, true, "MainFX"},    {2, true, true, false, "MainFX"},
        {3, true, false, false, "MainFX"},
    };
    for (const Case& c : cases) {
        auto* fx = new VX_BackgroundCopy();
        fx->drawMode.value = c.drawMode;
        VX_BrushObj brush(fx);  // no document: prepared without an effect
        // Attached after the brush has been prepared without an effect and before Render, which
        // would otherwise draw nothing.
        RecordingEffect* effect = Record(*fx);
        EXPECT_EQ(brush.NeedsScreenCopy(), c.readsFrame) << c.drawMode;
        EXPECT_EQ(brush.IsSpareTargetMode(), c.spare) << c.drawMode;
        EXPECT_EQ(brush.GetCategory(), 4);
        RecordingRenderer renderer(100, 50);
        int depth = 1;
        brush.Render(&renderer, depth);
        EXPECT_EQ(renderer.swaps.size(), c.swaps ? 1u : 0u) << c.drawMode;
        // The guard keeps the index off an empty list in the modes that do not swap.
        if (c.swaps) {
            EXPECT_TRUE(renderer.swaps[0]);
        }
        EXPECT_EQ(renderer.quadDraws, 1);
        EXPECT_EQ(effect->technique, c.technique) << c.drawMode;
        brush.SetVisible(false);
        EXPECT_FALSE(brush.NeedsScreenCopy()) << "a hidden effect adds no off-screen pass";
    }
}

TEST(FxBrush, AnEffectThatCannotBeMadeAsksForNoSwapAndDrawsNothing) {
    auto* fx = new VX_BackgroundCopy();
    fx->drawMode.value = 1;
    VX_BrushObj brush(fx);  // no document: no effect
    RecordingRenderer renderer(100, 50);
    int depth = 1;
    brush.Render(&renderer, depth);
    // Mode 1 would normally swap, so the empty list shows that the missing effect is noticed
    // before the swap is requested, not just before the draw.
    EXPECT_TRUE(renderer.swaps.empty());
    EXPECT_EQ(renderer.quadDraws, 0);
    EXPECT_EQ(depth, 1);
}

TEST(FxBrush, UpdateRunsTheEffectClockAndTheCloneKeepsTheValues) {
    VX_WavesFX original;
    original.angle.SetValue(90u);
    original.drawMode.value = 1;
    std::unique_ptr<KVI_RenderObj> object(original.CreateRenderObject());
    auto* brush = dynamic_cast<VX_BrushObj*>(object.get());
    ASSERT_NE(brush, nullptr);
    // The render object works on its own copy of the effect, so running its clock must leave the
    // original at 0.
    auto* clone = dynamic_cast<VX_WavesFX*>(brush->Effect());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, &original);
    EXPECT_EQ(clone->maskKey.id, original.maskKey.id);
    EXPECT_EQ(clone->drawMode.value, 1);
    EXPECT_NEAR(clone->direction.y, original.direction.y, 1e-6f);
    brush->Update(0.1f);
    // One step of 0.1 s at the waves effect's default speed of 25 gives 2.5.
    EXPECT_NEAR(clone->effectTime, 2.5f, 1e-5f);
    EXPECT_EQ(original.effectTime, 0.0f);
}

// The shader divides by nothing here, but the bound values do: raw 0 would make 2 / s and 1 / s
// infinite, so it is used as 0.02, the value of raw 1. At raw 25, s is 0.5 and the four floats are
// 4, 2, 0.25 and 0.5, the last two being the reciprocals of the first two.
TEST(FxBindings, ScaleMaskBackgroundAndTechnique) {
    struct Case {
        unsigned scaleRaw;
        float s;  // the scale used: never 0
    };
    for (const Case& c : {Case{50, 1.0f}, Case{25, 0.5f}, Case{0, 0.02f}}) {
        VX_BackgroundCopy fx;
        fx.scale.SetValue(c.scaleRaw);
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(200, 100);
        fx.BindCommonParameters(&renderer);
        const std::vector<float> four = effect->Floats("Scale");
        ASSERT_EQ(four.size(), 4u);
        EXPECT_FLOAT_EQ(four[0], 2.0f / c.s);
        EXPECT_FLOAT_EQ(four[1], 1.0f / c.s);
        EXPECT_FLOAT_EQ(four[2], c.s / 2.0f);
        EXPECT_FLOAT_EQ(four[3], c.s);
        EXPECT_EQ(effect->technique, "Main");
        fx.drawMode.value = 2;
        fx.DrawScreenQuad(&renderer);
        // The same parameter name now holds two floats, because the draw in mode 2 binds it again
        // in a shorter form.
        const std::vector<float> two = effect->Floats("Scale");
        ASSERT_EQ(two.size(), 2u);
        EXPECT_FLOAT_EQ(two[0], 2.0f / c.s);
        EXPECT_TRUE(std::isfinite(two[1]));
        EXPECT_EQ(effect->technique, "MainFX");
        // The lookup throws if the name was never bound, so this also proves that a null texture
        // was set explicitly.
        EXPECT_EQ(effect->textures.at("Mask"), nullptr);
        EXPECT_EQ(effect->textures.at("Background"), nullptr);
        EXPECT_EQ(renderer.quadDraws, 1);
        fx.drawMode.value = 0;
        fx.DrawGridOrScreen(&renderer);
        EXPECT_EQ(renderer.gridDraws, 1);
        fx.drawMode.value = 1;
        fx.DrawGridOrScreen(&renderer);
        // The count includes the earlier DrawScreenQuad call; mode 0 went to the grid and added no
        // quad.
        EXPECT_EQ(renderer.quadDraws, 2);
        EXPECT_EQ(effect->techniques.back(), "MainFX");
    }
}

// Only corners 0 and 3 are set, and they alone fix the box: 110 - 10 = 100 wide and 70 - 20 = 50
// high.
TEST(FxBounds, TheFirstAndLastCornerAndAFreshMaskKey) {
    VX_BackgroundCopy fx;
    fx.placement.corners[0].value = {10, 20, 0};
    fx.placement.corners[3].value = {110, 70, 0};
    std::vector<BoundsRect> bounds;
    fx.CollectBounds(bounds);
    ASSERT_EQ(bounds.size(), 1u);
    EXPECT_EQ(bounds[0].left, 10.0f);
    EXPECT_EQ(bounds[0].top, 20.0f);
    EXPECT_EQ(bounds[0].right, 100.0f);  // a width and height, as the effects report them
    EXPECT_EQ(bounds[0].bottom, 50.0f);
    const GUID before = fx.maskKey.id;
    fx.RenewId();
    EXPECT_NE(fx.maskKey.id, before);
    EXPECT_EQ(fx.GetKindFlag(), 0);
}

}  // namespace
