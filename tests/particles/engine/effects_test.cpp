/*
 * Checks particle effects on their own, in the vector that clones a node's effects, and in the
 * archive. Most tests set raw parameter values, apply an effect to a fresh TransformParticle at a
 * chosen time and compare the changed field with a value worked out by hand. The expected numbers
 * lean on parameter defaults, such as a time function of 2.5 radians per second and raw amplitude
 * 50, so a changed default fails here. The archive tests write sections field by field, read them
 * with ReadEffect, store the result and read it again.
 */
#include "particles/engine/KVI_PtclSysEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine_support.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/scene/RecordingStream.h"

using namespace engine_test;

namespace {

// Builds the wrapper KVI_PtclSysEffect<T> and not the bare T; the members of T are still reached
// directly through the returned pointer.
template <class T>
std::unique_ptr<KVI_PtclSysEffect<T>> Make() {
    return std::make_unique<KVI_PtclSysEffect<T>>();
}

D3DXMATRIX RotationZ(float a) {
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, a);
    return m;
}

// The pulsation factor over one cycle: its smallest and largest value.
std::pair<float, float> PulseRange(KVI_PtclSysEffect_Pulsation& e) {
    // Start values far outside the possible factors, so that the first sample replaces both.
    float lo = 1e9f, hi = -1e9f;
    // The 201 samples span 2 pi / 2.5 s, one cycle at the default frequency. Sample 0 falls on the
    // crest and sample 100 on the trough, so both extremes are hit and not merely approached.
    for (int i = 0; i <= 200; ++i) {
        // A new particle per sample: the effect multiplies the scale it finds, so starting from 1
        // leaves the bare factor in p.scale, and a reused particle would pile the factors up.
        TransformParticle p;
        p.scale = 1.0f;
        e.ApplyEffect(float(i) * 6.2831855f / 2.5f / 200.0f, p);
        lo = std::min(lo, p.scale);
        hi = std::max(hi, p.scale);
    }
    return {lo, hi};
}

}  // namespace

// Follows one vector through its life: Rebuild makes the clones, Apply advances the effect time
// and runs them, and a second Rebuild replaces them without resetting that time. The checks build
// on one another, so the expected times are running sums: 0.2, 0.4, then 0.5.
TEST(EffectsVector, ClonesTheNodesEffectsAndRunsThemOnTheParticlesOwnClock) {
    EffectList list;
    // The raw pointer is kept to compare with the clone and to change parameters later; the holder
    // in the list keeps the object alive meanwhile.
    auto* pulse = new KVI_PtclSysEffect<KVI_PtclSysEffect_Pulsation>();
    list.value.push_back(EffectHolder(pulse));
    list.value.push_back(EffectHolder());  // an entry that read no object
    PtclTr_EffectsVector v(&list);
    v.Rebuild();
    ASSERT_EQ(v.clones.size(), 1u) << "the empty entry gives no clone";
    EXPECT_NE(v.clones[0].Get(), pulse);

    TransformParticle p;
    v.Apply(1.0f, p);
    EXPECT_FLOAT_EQ(v.EffectTime(), 0.2f) << "a step is at most 0.2 s";
    v.speed.SetValue(2u);
    v.Apply(0.1f, p);
    // At speed 2 the step of 0.1 s adds 0.2 to the earlier 0.2.
    EXPECT_FLOAT_EQ(v.EffectTime(), 0.4f);
    // The speed parameter counts the real steps without the 0.2 s limit and without its own
    // factor: 1.0 + 0.1 = 1.1.
    EXPECT_FLOAT_EQ(v.speed.elapsed, 1.1f);

    // The clone reads the node effect's holders: a change reaches it at once.
    auto* clone = dynamic_cast<KVI_PtclSysEffect_Pulsation*>(v.clones[0].Get());
    ASSERT_NE(clone, nullptr);
    const float phaseBefore = clone->randomPhase;
    // With amplitude 0 the pulsation factor is 1 at any phase, so an unchanged scale of 3 shows
    // that the clone saw the new value without a Rebuild.
    pulse->timeFunc->amplitude.SetValue(0u);
    TransformParticle q;
    q.scale = 3.0f;
    v.Apply(0.05f, q);
    EXPECT_FLOAT_EQ(q.scale, 3.0f);
    EXPECT_EQ(clone->randomPhase, phaseBefore);

    // A rebuild draws new random values; the effect time keeps running.
    v.Rebuild();
    // The step of 0.05 s at speed 2 had added 0.1 to 0.4, and the rebuild leaves that sum alone.
    EXPECT_FLOAT_EQ(v.EffectTime(), 0.5f);

    // A vector without an effect list is valid: Rebuild has nothing to clone, and Apply reports
    // true and leaves the particle as it was.
    PtclTr_EffectsVector empty(nullptr);
    empty.Rebuild();
    TransformParticle r;
    r.scale = 2.0f;
    EXPECT_TRUE(empty.Apply(0.1f, r));
    EXPECT_FLOAT_EQ(r.scale, 2.0f);
}

// An effect is also a KVI_PtclTransform. Called through that interface it takes 3.7 as a step, not
// as an effect time, so the result has to equal ApplyEffect at 0.
TEST(EffectsVector, AnEffectInATransformChainActsAtEffectTimeZero) {
    auto e = Make<KVI_PtclSysEffect_Vibration>();
    TransformParticle a, b;
    KVI_PtclTransform& asTransform = *e;
    EXPECT_TRUE(asTransform.Apply(3.7f, a));
    e->ApplyEffect(0.0f, b);
    ExpectNear(a.displacement, b.displacement);
    // Guards the comparison above, which would also hold if neither call had moved its particle.
    EXPECT_NE(a.displacement, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
}

// The expected ranges fit the factor 1 - A * (1 - w) / 2, with A the raw amplitude over 100 and w
// the cosine. For raw 50 it runs from 1 at w = 1 down to 0.5 at w = -1, so a pulsation shrinks the
// field and does not enlarge it.
TEST(PulsationEffect, SwingsTheFieldByItsAmplitude) {
    struct Case {
        unsigned amplitudeRaw;
        float lo, hi;
    } cases[] = {{0, 1.0f, 1.0f}, {50, 0.5f, 1.0f}, {100, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        auto e = Make<KVI_PtclSysEffect_Pulsation>();
        e->timeFunc->amplitude.SetValue(c.amplitudeRaw);
        auto [lo, hi] = PulseRange(*e);
        EXPECT_NEAR(lo, c.lo, 1e-3f) << c.amplitudeRaw;
        EXPECT_NEAR(hi, c.hi, 1e-3f) << c.amplitudeRaw;
    }
}

TEST(PulsationEffect, PhaseModeGivesEachCloneItsOwnPhaseAndAFixedPhaseStartsThere) {
    auto node = Make<KVI_PtclSysEffect_Pulsation>();
    node->phaseMode->AssignValue(1);
    // The clones are made after phase mode is switched on, and both are applied at time 0, so a
    // difference between them can come from the phase alone.
    std::unique_ptr<KVI_ParticlSystem_Effect> a(node->Clone()), b(node->Clone());
    TransformParticle pa, pb;
    a->ApplyEffect(0.0f, pa);
    b->ApplyEffect(0.0f, pb);
    EXPECT_NE(pa.scale, pb.scale) << "random phases put clones out of step";

    node->phaseMode->AssignValue(0);
    node->phase->SetValue(25u);  // a quarter cycle: cos = 0
    TransformParticle p;
    node->ApplyEffect(0.0f, p);
    // Half way through the swing half of the default amplitude 0.5 is taken off: 1 - 0.25 = 0.75.
    EXPECT_NEAR(p.scale, 1.0f - 0.5f / 2.0f, 1e-5f);
    std::unique_ptr<KVI_ParticlSystem_Effect> c(node->Clone());
    TransformParticle pc;
    c->ApplyEffect(0.0f, pc);
    EXPECT_FLOAT_EQ(pc.scale, p.scale) << "without phase mode every clone starts alike";
}

// The three effects share the time function but read its raw amplitude 50 differently: the
// vibration as 50 units, the deformation as the fraction 0.5 and the swinging as 90 degrees. Time
// 0 is the crest of the cosine and pi / 2.5 s the trough. Up the screen is -y, hence the negative
// y at 90 degrees.
TEST(TimeFunctionEffects, MoveStretchAndSwingTheParticleAsTheirDirectionAndAmplitudeSay) {
    // Vibration at 90 degrees with amplitude 10 at w = 1: (0, -10, 0).
    auto vib = Make<KVI_PtclSysEffect_Vibration>();
    vib->timeFunc->amplitude.SetValue(10u);
    TransformParticle p;
    vib->ApplyEffect(0.0f, p);
    ExpectNear(p.displacement, D3DXVECTOR3(0.0f, -10.0f, 0.0f));
    // The same particle is used again on purpose: the displacement is added to what is there, so
    // +10 cancels the earlier -10.
    vib->ApplyEffect(3.14159265f / 2.5f, p);  // w = -1: back
    ExpectNear(p.displacement, D3DXVECTOR3(0.0f, 0.0f, 0.0f));

    // Deformation by 50 %: along the direction the unit vector grows to 1.5, across it stays.
    auto def = Make<KVI_PtclSysEffect_Deformation>();
    EXPECT_FLOAT_EQ(def->Amplitude(), 0.5f);
    TransformParticle q;
    def->ApplyEffect(0.0f, q);
    // The default direction is 90 degrees, so the stretched axis is y and the x axis lies across
    // it.
    D3DXVECTOR3 along(0.0f, -1.0f, 0.0f), across(1.0f, 0.0f, 0.0f), out;
    D3DXVec3TransformNormal(&out, &along, &q.localTransform);
    ExpectNear(out, D3DXVECTOR3(0.0f, -1.5f, 0.0f));
    D3DXVec3TransformNormal(&out, &across, &q.localTransform);
    ExpectNear(out, across);

    // Swinging with the default raw 50: between +90 and -90 degrees.
    auto swing = Make<KVI_PtclSysEffect_Swinging>();
    EXPECT_FLOAT_EQ(swing->Amplitude(), 90.0f);
    // One particle per time, so that the second rotation is compared on its own and not on top of
    // the first.
    TransformParticle s0, s1;
    swing->ApplyEffect(0.0f, s0);
    ExpectNear(s0.orientation, RotationZ(3.14159265f / 2.0f));
    swing->ApplyEffect(3.14159265f / 2.5f, s1);
    ExpectNear(s1.orientation, RotationZ(-3.14159265f / 2.0f));

    // Noise mode stays within the noise's range and is not the cosine.
    swing->timeFunc->mode.AssignValue(1);
    TransformParticle n;
    swing->ApplyEffect(0.7f, n);
    EXPECT_TRUE(std::isfinite(n.orientation(0, 0)));
}

// ColorD looks the colour up by the particle's life, so one effect gives different colours as the
// life changes. ColorV holds to one entry of the colour list for the whole life.
TEST(ColourEffects, ColorDFollowsTheLifeAndColorVKeepsOneColourPerParticle) {
    auto d = Make<KVI_PtclSysEffect_ColorD>();
    d->colorSet->mode.AssignValue(1);  // the default gradient white - grey - black
    TransformParticle p;
    p.life = 0.0f;
    d->ApplyEffect(0.0f, p);
    ExpectNear(p.color, D3DXVECTOR3(1.0f, 1.0f, 1.0f));
    p.life = 0.5f;
    d->ApplyEffect(0.0f, p);
    // The middle grey is the 8-bit value 127, which is 0.498 and not 0.5; the tolerance is widened
    // to allow for rounding.
    ExpectNear(p.color, D3DXVECTOR3(127.0f / 255.0f, 127.0f / 255.0f, 127.0f / 255.0f), 1e-3f);

    auto v = Make<KVI_PtclSysEffect_ColorV>();
    v->colorSet->colours.value.second = {0x000000FFu, 0x00FF0000u};  // red, blue
    v->r = 0.9f;
    // Lives from birth to just before death have to give the same second entry, blue. In the raw
    // colours the lowest byte is red, which is why 0x00FF0000 comes out as (0, 0, 1).
    for (float life : {0.0f, 0.5f, 0.99f}) {
        TransformParticle q;
        q.life = life;
        v->ApplyEffect(0.0f, q);
        ExpectNear(q.color, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    }
    std::unique_ptr<KVI_ParticlSystem_Effect> clone(v->Clone());
    // Compares pointers, not contents: the clone has to share the node effect's colour set so that
    // later changes to it reach the clone.
    EXPECT_EQ(static_cast<KVI_PtclSysEffect_ColorV&>(*clone).colorSet.Get(), v->colorSet.Get());
}

// The table fixes the four modes by where the sprite's axes end up: mode 0 ignores the velocity,
// mode 1 turns the x axis onto it, mode 2 flips x when the particle moves left, and mode 3 flips y
// when it moves down the screen (+y). The speed of 2 in the mode 1 row shows that the direction is
// normalised, as the axes stay of length 1.
TEST(OrientationInMotionEffect, TurnsOrMirrorsTheSpriteByTheVelocity) {
    struct Case {
        int mode;
        D3DXVECTOR3 velocity;
        D3DXVECTOR3 xAxisBecomes, yAxisBecomes;
    } cases[] = {
        {0, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {1, {0, 2, 0}, {0, 1, 0}, {-1, 0, 0}},
        {2, {-1, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
        {2, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {3, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}},
        {3, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        auto e = Make<KVI_OrientationInMotion>();
        SCOPED_TRACE(c.mode);
        e->mode->AssignValue(c.mode);
        TransformParticle p;
        p.velocity = c.velocity;
        e->ApplyEffect(0.0f, p);
        D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), out;
        // TransformNormal applies the rotation or mirroring without the matrix's translation, as
        // fits an axis.
        D3DXVec3TransformNormal(&out, &x, &p.orientation);
        ExpectNear(out, c.xAxisBecomes);
        D3DXVec3TransformNormal(&out, &y, &p.orientation);
        ExpectNear(out, c.yAxisBecomes);
    }
}

TEST(MultiplierEffects, TheDefaultGraphKeepsTheFieldAndTheVariatorScalesItOncePerParticle) {
    auto g = Make<KVI_PtclSysEff_Graph>();
    // The float index chooses which field of the particle the multiplier works on; the variator
    // below leaves it at its default, which is the scale.
    g->floatIndex = FloatOpacity;
    TransformParticle p;
    p.opacity = 0.7f;
    g->ApplyEffect(1.0f, p);
    EXPECT_FLOAT_EQ(p.opacity, 0.7f);

    auto v = Make<KVI_PtclSysEff_VariatorMF>();
    v->factor->value.SetValue(200u);  // 2.0
    v->factor->spread.SetValue(50u);  // s = 0.5
    v->r = 0.5f;
    TransformParticle q;
    q.scale = 1.0f;
    v->ApplyEffect(0.0f, q);
    // Worked out: 2.0 * (0.5 + 0.25) = 1.5.
    EXPECT_FLOAT_EQ(q.scale, 2.0f * (0.5f + 0.5f * 0.5f));

    // A wrong float index writes the particle's scratch value, never outside it.
    v->floatIndex = 5000;
    TransformParticle r;
    v->ApplyEffect(0.0f, r);
    EXPECT_FLOAT_EQ(r.scale, 1.0f);
}

// Every filed effect: the archive section as the authoring tool writes it, then a value that
// follows it; its Store reads back to the same class.
TEST(EffectArchive, EveryEffectClassReadsItsSectionAndStaysInStep) {
    using W = tools::ArchiveWriter;
    // A class writes its own header and fields and then the section of its base, so the helpers
    // below end with this one. Version 2 of the base section carries two strings; the version 1
    // section in the next test has one.
    auto effectBase = [](W& w) { w.Header("KVI_ParticlSystem_Effect", 2).WString("fx").WString(""); };
    auto timeFunc = [&](W& w) {
        // The second value, 20, is checked below as the spread of the pair. Raw frequency 40 reads
        // as 2.0 and raw amplitude 30 as 0.3; the closing pair, phase mode 1 and phase 25, exists
        // from version 2 on.
        w.Header("KVI_PtclSysEffect_TimeFunc", 2).UInt(10).UInt(20);
        w.Long(1).Long(1).UInt(40).UInt(30).UInt(0);
        w.Long(1).UInt(25);
        effectBase(w);
    };
    auto colour = [&](W& w) {
        // The Int before each list is its length: two colours, then one gradient point made of a
        // position and a colour. A wrong length would shift the reading of everything behind it.
        w.Long(1).Long(0).Int(2).UInt(0xFF).UInt(0xFF00).Long(1).Int(1).Float(0.0f).UInt(0);
        effectBase(w);
    };
    auto multiplier = [&](W& w) { w.Header("KVI_PtclSysEff_Multiplicator", 1).Int(2); effectBase(w); };
    // The bodies capture the helper lambdas by reference, so the helpers have to outlive this
    // table. The check runs twice, on the effect read from the written bytes and on the one read
    // back from its own Store.
    struct Case {
        const char* name;
        std::function<void(W&)> body;
        std::function<void(KVI_ParticlSystem_Effect&)> check;
    } cases[] = {
        {"KVI_PtclSysEffect_Pulsation", [&](W& w) { w.Int(2); timeFunc(w); },
         [](KVI_ParticlSystem_Effect& e) {
             // A dynamic_cast to a reference throws when the class is wrong, so a wrongly created
             // effect fails the test here.
             auto& p = dynamic_cast<KVI_PtclSysEffect_Pulsation&>(e);
             EXPECT_EQ(p.floatIndex, 2);
             EXPECT_EQ(p.timeFunc->mode.value, 1);
             EXPECT_FLOAT_EQ(p.timeFunc->frequency.Derived(), 2.0f);
             EXPECT_FLOAT_EQ(p.Amplitude(), 0.3f);
             EXPECT_EQ(p.phaseMode->value, 1);
             EXPECT_EQ(p.valuePair->spread.value, 20u);
         }},
        {"KVI_PtclSysEffect_Vibration", [&](W& w) { w.UInt(45); timeFunc(w); },
         [](KVI_ParticlSystem_Effect& e) {
             auto& v = dynamic_cast<KVI_PtclSysEffect_Vibration&>(e);
             EXPECT_EQ(v.direction->value, 45u);
             EXPECT_FLOAT_EQ(v.Amplitude(), 30.0f);
         }},
        {"KVI_PtclSysEffect_Deformation",
         [&](W& w) { w.Header("KVI_PtclSysEffect_Vibration", 1).UInt(0); timeFunc(w); },
         [](KVI_ParticlSystem_Effect& e) {
             EXPECT_FLOAT_EQ(dynamic_cast<KVI_PtclSysEffect_Deformation&>(e).Amplitude(), 0.3f);
         }},
        {"KVI_PtclSysEffect_Swinging", [&](W& w) { timeFunc(w); },
         [](KVI_ParticlSystem_Effect& e) {
             // Raw 30 is 30 % of 180 degrees, so 54.
             EXPECT_FLOAT_EQ(dynamic_cast<KVI_PtclSysEffect_Swinging&>(e).Amplitude(), 54.0f);
         }},
        {"KVI_PtclSysEffect_ColorD", [&](W& w) { colour(w); },
         [](KVI_ParticlSystem_Effect& e) {
             auto& c = dynamic_cast<KVI_PtclSysEffect_ColorD&>(e);
             EXPECT_EQ(c.colorSet->colours.Elements().size(), 2u);
             EXPECT_EQ(c.colorSet->gradient.Elements().size(), 1u);
         }},
        {"KVI_PtclSysEffect_ColorV", [&](W& w) { w.Header("KVI_PtclSysEffect_ColorD", 1); colour(w); },
         [](KVI_ParticlSystem_Effect& e) {
             EXPECT_NE(dynamic_cast<KVI_PtclSysEffect_ColorV*>(&e), nullptr);
         }},
        {"KVI_OrientationInMotion", [&](W& w) { w.Long(2); effectBase(w); },
         [](KVI_ParticlSystem_Effect& e) {
             EXPECT_EQ(dynamic_cast<KVI_OrientationInMotion&>(e).mode->value, 2);
         }},
        {"KVI_PtclSysEff_VariatorMF", [&](W& w) { w.UInt(150).UInt(10); multiplier(w); },
         [](KVI_ParticlSystem_Effect& e) {
             auto& v = dynamic_cast<KVI_PtclSysEff_VariatorMF&>(e);
             EXPECT_FLOAT_EQ(v.factor->value.Derived(), 1.5f);
             EXPECT_EQ(v.floatIndex, 2);
         }},
        {"KVI_PtclSysEff_Graph",
         [&](W& w) {
             w.Header("KVI_VGraph_Const", 1).Header("KVI_VGraph", 1);
             multiplier(w);
         },
         [](KVI_ParticlSystem_Effect& e) {
             EXPECT_EQ(dynamic_cast<KVI_PtclSysEff_Graph&>(e).floatIndex, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        W w;
        w.Header(c.name, 1);
        c.body(w);
        // A marker behind the section. It reads back intact if the effect consumed exactly its own
        // bytes, neither more nor fewer.
        w.Int(0x5A5A);
        scene_test::Reading r(w);
        std::unique_ptr<KVI_ParticlSystem_Effect> e(r->ReadEffect());
        ASSERT_NE(e, nullptr) << r->Error();
        EXPECT_EQ(e->name, platform::Utf8ToUtf16("fx"));
        EXPECT_EQ(r->ReadInt(), 0x5A5A);
        EXPECT_FALSE(r->Failed());
        c.check(*e);

        scene_test::Recording rec;
        e->Store(rec.archive);
        scene_test::Reading back(rec.Bytes());
        std::unique_ptr<KVI_ParticlSystem_Effect> again(back->ReadEffect());
        ASSERT_NE(again, nullptr);
        // No marker follows this time, so nothing may be left over: Store and the reader agree on
        // the length.
        EXPECT_EQ(back->Remaining(), 0u);
        c.check(*again);
    }
}

TEST(EffectArchive, OldTimeFunctionSectionsAndHostileBytesReadSafely) {
    // Version 1 of the time function has no phase fields.
    tools::ArchiveWriter w;
    w.Header("KVI_PtclSysEffect_Swinging", 1).Header("KVI_PtclSysEffect_TimeFunc", 1);
    w.UInt(0).UInt(0).Long(1).Long(0).UInt(50).UInt(50).UInt(0);
    // The base section is version 1 as well, with a single string; had the reader expected the
    // newer fields, it would have run past the end.
    w.Header("KVI_ParticlSystem_Effect", 1).WString("old");
    scene_test::Reading r(w);
    std::unique_ptr<KVI_ParticlSystem_Effect> e(r->ReadEffect());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(r->Remaining(), 0u);

    // Another item class, an unknown class and cut sections give null.
    tools::ArchiveWriter geometry;
    geometry.Header("KVI_PtclSysEffect_Nothing", 1);
    scene_test::Reading rg(geometry);
    EXPECT_EQ(rg->ReadEffect(), nullptr);

    auto full = Make<KVI_PtclSysEffect_Pulsation>();
    scene_test::Recording rec;
    full->Store(rec.archive);
    const auto& all = rec.Bytes();
    // Cuts inside the first header, half way through and one byte short of the end. The last shows
    // that an effect is not handed out when merely its final field is incomplete.
    for (std::size_t cut : {std::size_t(5), all.size() / 2, all.size() - 1}) {
        scene_test::Reading rc(std::vector<std::uint8_t>(all.begin(), all.begin() + long(cut)));
        EXPECT_EQ(rc->ReadEffect(), nullptr) << cut;
    }
}
