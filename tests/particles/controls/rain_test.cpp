// The rain on glass: its record, the rain routines one by one (fall, slide, merge, death
// outside the area, the merge action), a newborn drop over a seeded generator, the control's
// frame (the double advance, the merging once per frame over the sorted drops, the pre-warm,
// the sliding and the edge cases), and the drops drawn through the real layer.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/controls/VX_RainOnGlass.h"
#include "platform/win32/crt_random.h"
#include "player/KVI_DocResManagerTmp.h"
#include "player/ViewState.h"
#include "tests/particles/controls/control_fixture.h"
#include "tests/particles/controls/control_support.h"
#include "tests/particles/controls/rain_support.h"
#include "tests/support/record_cuts.h"
#include "tools/scene_objects/particle_rain.h"

using namespace controls_test;
namespace so = tools::scene_objects;

namespace {

constexpr float Pi = 3.14159265f;

// A drop at p of size r with the rain flags given and no routines.
ParticleHolder Drop(const D3DXVECTOR3& p, float r = 1.0f, std::int32_t flags = 0) {
    ParticleHolder h(new RoutineParticle(p));
    h->values[ValueSize] = r;
    h->flags = flags;
    return h;
}

// The turn of a drop's quad in degrees.
float TurnDegrees(const RoutineParticle& p) {
    return std::atan2(p.orientation._12, p.orientation._11) * 180.0f / Pi;
}

class Rain : public ControlPixels {
protected:
    // A rain control over the 200 x 200 square at the origin, drops of size 10 sliding down the
    // screen, nothing emitted, no pre-warm; the clone a slide makes.
    VX_RainOnGlass& Quiet(unsigned accelerationRaw = 0) {
        made = std::make_unique<VX_RainOnGlass>();
        made->areaEmitter.area.SetRect(200, 200, D3DXVECTOR3(100, 100, 0));
        made->counter.rate.SetValue(0u);
        made->slideAcceleration.SetValue(accelerationRaw);
        made->slideDirection.SetValue(270u);
        made->params.size.value = 10;
        made->timing.value = 1;
        return Build(*made);
    }
    // A new drop of the control at p, set up and put into its list.
    static ParticleHolder Born(VX_RainOnGlass& c, const D3DXVECTOR3& p) {
        ParticleHolder h(new RoutineParticle(p));
        c.InitRainDrop(h);
        c.particles.Append(h);
        return h;
    }
    // A drop that has landed at p, of size r, a slider or not.
    static ParticleHolder Landed(VX_RainOnGlass& c, const D3DXVECTOR3& p, float r, bool slider) {
        ParticleHolder h = Born(c, p);
        for (int i = 0; i < 4; ++i) h->Update(0.05f);
        EXPECT_FALSE(h->flags & RainFalling);
        h->values[ValueSize] = r;
        h->flags = slider ? RainSlider : 0;
        h->position = p;
        h->velocity = h->acceleration = D3DXVECTOR3(0, 0, 0);
        return h;
    }

    std::unique_ptr<VX_RainOnGlass> made;
};

TEST_F(Rain, ReadsItsRecord) {
    so::RainOnGlassFields f;
    f.rateRaw = 250;
    f.area = so::RectQuad(10, 20, 300, 200);
    f.slideAccelerationRaw = 150;
    f.slideAngle = 300;
    so::ParticleBlockFields block;
    block.size = 24;
    auto rain = Read<VX_RainOnGlass>([&](ArchiveWriter& w) { so::RainOnGlassSection(w, f, block); });
    ASSERT_TRUE(rain);
    EXPECT_FLOAT_EQ(rain->counter.rate.Derived(), 50.0f);
    EXPECT_EQ(rain->areaEmitter.area.Corner(0), D3DXVECTOR3(10, 20, 0));
    EXPECT_EQ(rain->areaEmitter.area.Corner(3), D3DXVECTOR3(310, 220, 0));
    EXPECT_FLOAT_EQ(rain->slideAcceleration.Derived(), 150.0f);
    const D3DXVECTOR3 D = rain->SlideVector();
    EXPECT_NEAR(D.x, std::cos(300 * Pi / 180), 1e-6f);
    EXPECT_NEAR(D.y, -std::sin(300 * Pi / 180), 1e-6f) << "on screen: y points down";
    EXPECT_EQ(rain->params.size.value, 24u);
    EXPECT_FLOAT_EQ(rain->PreWarmTime(), 15.0f);

    // Cut anywhere, the record gives no object.
    ArchiveWriter whole;
    so::RainOnGlassSection(whole, f, block);
    test_support::ExpectCutsGiveNoObject(whole, {30, 60, whole.Size() - 4});
}

TEST_F(Rain, BindingLaysTheControlOut) {
    VX_RainOnGlass fresh;
    fresh.keepGuid = false;
    fresh.timing.value = 1;
    VX_RainOnGlass& c = Build(fresh);
    ExpectTheViewsArea(c.areaEmitter.area);
    EXPECT_TRUE(c.params.options & ParticleSysParams::OptionSizeIsValue);
    EXPECT_TRUE(c.params.options & ParticleSysParams::OptionOpacityIsValue);
    EXPECT_EQ(mech->LayerCount(), 1u);
    ASSERT_TRUE(c.interaction);

    VX_RainOnGlass loaded;
    loaded.areaEmitter.area.SetRect(20, 30, D3DXVECTOR3(40, 50, 0));
    loaded.timing.value = 1;
    VX_RainOnGlass& d = Build(loaded);
    EXPECT_EQ(d.areaEmitter.area.Corner(0), D3DXVECTOR3(30, 35, 0)) << "a loaded object keeps its area";
    // The clone of a bound control shares its interaction routine.
    std::unique_ptr<KVI_ParticleSystemCtrl> copy(d.Clone());
    EXPECT_EQ(static_cast<VX_RainOnGlass&>(*copy).interaction, d.interaction);
    EXPECT_EQ(d.interaction.UseCount(), 2);
}

TEST_F(Rain, TheFallOntoTheGlass) {
    struct Case {
        const char* name;
        std::int32_t flags;
        float opacityAfter;  // once landed
    };
    for (const Case& c : {Case{"landing drop", RainFalling, 1.0f},
                          Case{"landing while merging keeps its fading", RainFalling | RainMerging, 0.3f}}) {
        SCOPED_TRACE(c.name);
        ParticleHolder d = Drop(D3DXVECTOR3(0, -30, 0), 1.0f, c.flags);
        d->values[ValueOpacity] = 0.0f;
        IPR_RainFall fall(D3DXVECTOR3(0, 0, 0));
        // A third of the time covers a third of the way and fades a third in.
        EXPECT_TRUE(fall.Update(0.05f, *d));
        EXPECT_NEAR(d->position.y, -20.0f, 1e-4f);
        EXPECT_NEAR(d->values[ValueOpacity], 1.0f / 3, 1e-5f);
        EXPECT_NEAR(fall.remaining, 0.1f, 1e-6f);
        EXPECT_TRUE(fall.Update(0.05f, *d));
        EXPECT_NEAR(d->position.y, -10.0f, 1e-4f);
        EXPECT_NEAR(d->values[ValueOpacity], 2.0f / 3, 1e-5f);
        EXPECT_TRUE(d->flags & RainFalling);
        d->values[ValueOpacity] = 0.3f;
        EXPECT_TRUE(fall.Update(0.2f, *d)) << "the routine stays";
        EXPECT_FALSE(d->flags & RainFalling);
        EXPECT_EQ(fall.remaining, 0.0f);
        EXPECT_FLOAT_EQ(d->values[ValueOpacity], c.opacityAfter);
        EXPECT_EQ(d->flags & RainMerging, c.flags & RainMerging);
    }
}

TEST_F(Rain, TheSlideOfADrop) {
    const D3DXVECTOR3 g(0, 100, 0);
    struct Case {
        const char* name;
        std::int32_t flags;
        float r;
        D3DXVECTOR3 velocity;
        D3DXVECTOR3 acceleration;  // expected
        D3DXVECTOR3 velocityAfter;
        float rAfter;
    };
    const float drag = 5.0f;
    const Case cases[] = {
        {"not a slider: untouched", 0, 1.0f, {0, 10, 0}, {7, 7, 7}, {0, 10, 0}, 1.0f},
        {"falling: untouched", RainSlider | RainFalling, 1.0f, {0, 10, 0}, {7, 7, 7}, {0, 10, 0}, 1.0f},
        {"merging: untouched", RainSlider | RainMerging, 1.0f, {0, 10, 0}, {7, 7, 7}, {0, 10, 0}, 1.0f},
        {"small drop held back by drag / r^3", RainSlider, 0.8f, {0, 10, 0},
         {0, 100 - 10 * drag / (0.8f * 0.8f * 0.8f), 0}, {0, 10, 0}, 0.8f - 10 * 0.1f * 0.001f},
        {"at rest it is pulled by g alone", RainSlider, 1.0f, {0, 0, 0}, {0, 100, 0}, {0, 0, 0}, 1.0f},
        {"moving against g: stopped dead", RainSlider, 1.0f, {0, -5, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f},
        {"a merged drop slides freely", RainSlider, 1.2f, {0, -5, 0}, {0, 100, 0}, {0, -5, 0},
         1.2f - 5 * 0.1f * 0.001f},
        {"at 0.7 a drop keeps its water", RainSlider, 0.7f, {0, 50, 0},
         {0, 100 - 50 * drag / (0.7f * 0.7f * 0.7f), 0}, {0, 50, 0}, 0.7f},
        {"a fast drop loses water down to 0.7 only", RainSlider, 1.25f, {0, 1e5f, 0}, {0, 100, 0},
         {0, 1e5f, 0}, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleHolder d = Drop(D3DXVECTOR3(5, 5, 0), c.r, c.flags);
        d->velocity = c.velocity;
        d->acceleration = D3DXVECTOR3(7, 7, 7);
        IPR_RainDynamic slide(g);
        slide.drag = drag;
        EXPECT_TRUE(slide.Update(0.1f, *d));
        EXPECT_NEAR(d->acceleration.y, c.acceleration.y, 1e-3f);
        EXPECT_NEAR(d->acceleration.x, c.acceleration.x, 1e-3f);
        EXPECT_EQ(d->velocity, c.velocityAfter);
        EXPECT_NEAR(d->values[ValueSize], c.rAfter, 1e-6f);
        EXPECT_EQ(d->position, D3DXVECTOR3(5, 5, 0)) << "the kinematic routine moves it, not this";
    }
}

TEST_F(Rain, TheSlideStopsAndStartsOverASeededGenerator) {
    platform::SeedRand(11);
    const std::uint32_t before = platform::RandState();
    IPR_RainDynamic slide(D3DXVECTOR3(0, 50, 0));
    EXPECT_NE(platform::RandState(), before);
    EXPECT_GE(slide.drag, 1.0f);
    EXPECT_LE(slide.drag, 20.0f);
    EXPECT_GE(slide.interval, 0.1f);
    EXPECT_LE(slide.interval, 1.0f);
    platform::SeedRand(11);
    IPR_RainDynamic again(D3DXVECTOR3(0, 50, 0));
    EXPECT_EQ(again.drag, slide.drag);
    EXPECT_EQ(again.interval, slide.interval);

    // The drag is drawn anew once the timer passes the interval, then the timer starts over.
    ParticleHolder d = Drop(D3DXVECTOR3(0, 0, 0), 1.0f, RainSlider);
    int redraws = 0;
    float lastDrag = slide.drag;
    for (int i = 0; i < 200; ++i) {
        slide.Update(0.05f, *d);
        if (slide.timer == 0.0f) {
            ++redraws;
            EXPECT_GE(slide.drag, 1.0f);
            EXPECT_LE(slide.drag, 20.0f);
            EXPECT_GE(slide.interval, 0.1f);
            EXPECT_LE(slide.interval, 1.0f);
            EXPECT_NE(slide.drag, lastDrag);
            lastDrag = slide.drag;
        }
    }
    // 10 s of intervals from 0.1 to 1 s (plus a step each).
    EXPECT_GE(redraws, 9);
    EXPECT_LE(redraws, 70);
}

TEST_F(Rain, AMergeFlowsIntoTheOtherDrop) {
    struct Case {
        const char* name;
        float ra, rb;
        std::int32_t bFlags;
        float merged;
    };
    const Case cases[] = {
        {"two drops of 1", 1.0f, 1.0f, 0, 1.2599210f},
        {"two small drops", 0.5f, 0.6f, 0, std::cbrt(0.125f + 0.216f)},
        {"never larger than 1.3", 1.2599210f, 1.0f, RainSlider, 1.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleHolder a = Drop(D3DXVECTOR3(0, 0, 0), c.ra, RainMerging);
        ParticleHolder b = Drop(D3DXVECTOR3(10, 20, 0), c.rb, c.bFlags);
        b->cell = {0.5f, 0.5f, 0.5f, 0.5f};
        D3DXMatrixRotationZ(&b->orientation, 0.5f);
        a->values[ValueOpacity] = 1.0f;
        IPR_RainMerge merge(b);
        EXPECT_EQ(b.UseCount(), 2) << "it holds the other drop";
        // Half of the time: half of the way, half of the opacity.
        EXPECT_TRUE(merge.Update(0.05f, *a));
        EXPECT_NEAR(a->position.x, 5.0f, 1e-5f);
        EXPECT_NEAR(a->position.y, 10.0f, 1e-5f);
        EXPECT_NEAR(a->values[ValueOpacity], 0.5f, 1e-5f);
        // The other drop moves on; this one follows it.
        b->position = D3DXVECTOR3(20, 20, 0);
        EXPECT_TRUE(merge.Update(0.025f, *a));
        EXPECT_NEAR(a->position.x, 12.5f, 1e-4f);
        EXPECT_NEAR(a->position.y, 15.0f, 1e-4f);
        EXPECT_EQ(b->values[ValueSize], c.rb) << "nothing taken before the end";
        EXPECT_FALSE(merge.Update(0.05f, *a)) << "the drop ends with the merge";
        EXPECT_NEAR(b->values[ValueSize], c.merged, 1e-5f);
        EXPECT_TRUE(b->flags & RainSlider);
        if (!(c.bFlags & RainSlider)) {
            EXPECT_EQ(b->cell, (std::array<float, 4>{0.5f, 0.5f, 0, 0})) << "the slider's quarter";
            EXPECT_FLOAT_EQ(b->orientation._11, 1.0f) << "upright";
            EXPECT_FLOAT_EQ(b->orientation._12, 0.0f);
        } else {
            EXPECT_EQ(b->cell[2], 0.5f) << "a slider keeps its looks";
        }
    }
}

TEST_F(Rain, TheMergeActionStartsAMergeOnlyBetweenLandedDrops) {
    struct Case {
        std::int32_t a, b;
        bool result;   // go on with further partners of A
        bool started;  // A flows into B
    };
    const Case cases[] = {
        {0, 0, false, true},
        {RainSlider, RainSlider, false, true},
        {RainMerging, 0, false, false},
        {RainFalling, 0, false, false},
        {0, RainMerging, true, false},
        {0, RainFalling, true, false},
        {RainFalling, RainFalling, false, false},
    };
    PRA_RainMerge action;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags " << c.a << " and " << c.b);
        ParticleHolder a = Drop(D3DXVECTOR3(0, 0, 0), 1.0f, c.a);
        ParticleHolder b = Drop(D3DXVECTOR3(1, 1, 0), 1.0f, c.b);
        a->velocity = D3DXVECTOR3(0, 3, 0);
        a->acceleration = D3DXVECTOR3(0, 9, 0);
        EXPECT_EQ(action.Run(*a, b), c.result);
        EXPECT_EQ(a->routines.size(), c.started ? 1u : 0u);
        EXPECT_EQ(bool(a->flags & RainMerging), c.started || (c.a & RainMerging));
        EXPECT_EQ(b->flags, c.b) << "the other drop is left as it is";
        if (c.started) {
            EXPECT_EQ(a->velocity, D3DXVECTOR3(0, 0, 0));
            EXPECT_EQ(a->acceleration, D3DXVECTOR3(0, 0, 0));
            auto* merge = dynamic_cast<IPR_RainMerge*>(a->routines[0].Get());
            ASSERT_TRUE(merge);
            EXPECT_EQ(merge->target, b);
            EXPECT_FLOAT_EQ(merge->remaining, 0.1f);
            EXPECT_EQ(a->position, D3DXVECTOR3(0, 0, 0)) << "not run at once";
        }
    }
}

TEST_F(Rain, ANewDropOverASeededGenerator) {
    VX_RainOnGlass& c = Quiet(50);
    c.params.startAngle.value = 30;
    c.params.angleSpread.value = 10;
    c.params.colours.colours.value = {0x00FF8040u};
    platform::SeedRand(3);
    int kinds[4] = {};
    for (int i = 0; i < 400; ++i) {
        ParticleHolder d = Born(c, D3DXVECTOR3(100, 100, 0));
        ASSERT_EQ(d->routines.size(), 5u);
        EXPECT_TRUE(d->flags & RainFalling);
        EXPECT_EQ(d->values[ValueOpacity], 0.0f);
        EXPECT_EQ(d->colour, 0x00FF8040u) << "coloured at once";
        EXPECT_EQ(d->routines[4], c.interaction) << "the shared interaction routine";
        // Ten drop widths back against the slide (down the screen), before its size is drawn.
        EXPECT_NEAR(d->position.x, 100.0f, 1e-4f);
        EXPECT_NEAR(d->position.y, 0.0f, 1e-4f);
        auto* fall = dynamic_cast<IPR_RainFall*>(d->routines[0].Get());
        ASSERT_TRUE(fall);
        EXPECT_EQ(fall->target, D3DXVECTOR3(100, 100, 0));
        auto* slide = dynamic_cast<IPR_RainDynamic*>(d->routines[1].Get());
        ASSERT_TRUE(slide);
        EXPECT_NEAR(slide->g.y, 50.0f, 1e-4f);
        EXPECT_NEAR(slide->g.x, 0.0f, 1e-4f);
        const int kind = int(d->cell[2] * 2 + d->cell[3] * 4);
        ASSERT_GE(kind, 0);
        ASSERT_LT(kind, 4);
        ++kinds[kind];
        EXPECT_EQ(d->cell[0], 0.5f);
        EXPECT_EQ(d->cell[1], 0.5f);
        if (kind == 0) {
            EXPECT_TRUE(d->flags & RainSlider);
            EXPECT_EQ(d->values[ValueSize], 1.0f);
            EXPECT_NEAR(TurnDegrees(*d), 30.0f, 1e-3f);
        } else {
            EXPECT_FALSE(d->flags & RainSlider);
            EXPECT_GE(d->values[ValueSize], 0.5f);
            EXPECT_LE(d->values[ValueSize], 0.8f);
            const float turn = TurnDegrees(*d);
            EXPECT_GE(turn, 20.0f - 1e-3f);
            EXPECT_LE(turn, 40.0f + 1e-3f);
            EXPECT_NEAR(turn, std::round(turn), 1e-3f) << "whole degrees";
        }
    }
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(kinds[k], 100, 35) << "kind " << k;

    // The same seed, the same drop.
    platform::SeedRand(3);
    ParticleHolder first = Born(c, D3DXVECTOR3(100, 100, 0));
    platform::SeedRand(3);
    ParticleHolder second = Born(c, D3DXVECTOR3(100, 100, 0));
    EXPECT_EQ(first->cell, second->cell);
    EXPECT_EQ(first->values, second->values);
    EXPECT_EQ(TurnDegrees(*first), TurnDegrees(*second));
}

TEST_F(Rain, DropsAdvanceTwicePerFrame) {
    VX_RainOnGlass& c = Quiet();
    ParticleHolder d = Born(c, D3DXVECTOR3(100, 100, 0));
    auto* fall = dynamic_cast<IPR_RainFall*>(d->routines[0].Get());
    ASSERT_TRUE(fall);
    c.Step(0.05f);
    EXPECT_NEAR(fall->remaining, 0.05f, 1e-6f) << "0.15 less twice 0.05";
    EXPECT_TRUE(d->flags & RainFalling);
    c.Step(0.05f);
    EXPECT_FALSE(d->flags & RainFalling);
    EXPECT_NEAR(d->position.y, 100.0f, 1e-3f);

    // Drops born in a frame are not advanced in it: they begin at full distance.
    made->counter.rate.SetValue(500u);  // 100 a second
    VX_RainOnGlass& e = Build(*made);
    e.Step(0.05f);
    ASSERT_FALSE(e.particles.Empty());
    for (const ParticleHolder& p : e.particles) {
        auto* f = dynamic_cast<IPR_RainFall*>(p->routines[0].Get());
        ASSERT_TRUE(f);
        EXPECT_FLOAT_EQ(f->remaining, 0.15f);
    }
}

TEST_F(Rain, TouchingDropsMergeIntoOneThatSlides) {
    platform::SeedRand(35);
    VX_RainOnGlass& c = Quiet();
    // Boxes of half size 4.5 (0.45 of the drop size 10): 8 apart they overlap.
    ParticleHolder a = Landed(c, D3DXVECTOR3(100, 100, 0), 1.0f, false);
    ParticleHolder b = Landed(c, D3DXVECTOR3(100, 108, 0), 1.0f, false);
    ParticleHolder far = Landed(c, D3DXVECTOR3(150, 100, 0), 1.0f, false);
    c.Step(0.05f);
    EXPECT_TRUE(a->flags & RainMerging) << "the first in the sorted order flows into the other";
    EXPECT_FALSE(b->flags & RainMerging);
    EXPECT_FALSE(far->flags & RainMerging);
    EXPECT_EQ(c.particles.Size(), 3u);
    c.Step(0.05f);
    EXPECT_EQ(c.particles.Size(), 2u) << "the merge of 0.1 s of drop time ends in one frame";
    EXPECT_EQ(a.UseCount(), 1) << "no longer held by the list";
    EXPECT_NEAR(b->values[ValueSize], 1.2599210f, 1e-5f);
    EXPECT_TRUE(b->flags & RainSlider);

    // A drop still falling onto another waits until it has landed.
    ParticleHolder late = Born(c, D3DXVECTOR3(150, 104, 0));
    late->position = D3DXVECTOR3(150, 104, 0);  // already over the other, still falling
    c.Step(0.02f);
    EXPECT_FALSE(far->flags & RainMerging);
    EXPECT_FALSE(late->flags & RainMerging);
    c.Step(0.1f);
    EXPECT_FALSE(late->flags & RainFalling);
    EXPECT_TRUE((far->flags | late->flags) & RainMerging) << "landed, they merge";
}

TEST_F(Rain, MergingRunsOverTheSortedDropsOncePerFrame) {
    VX_RainOnGlass& c = Quiet();
    platform::SeedRand(21);
    // Drops well apart, in no particular order.
    for (int i = 0; i < 40; ++i)
        Landed(c, D3DXVECTOR3(float(10 + (i * 37) % 180), float(10 + (i * 53) % 180), 0), 0.6f, false);
    c.Step(0.01f);
    auto lower = [](const ParticleHolder& p) { return p->position.y - p->values[ValueSize] * 4.5f; };
    for (std::size_t i = 1; i < c.particles.Size(); ++i)
        EXPECT_LE(lower(c.particles[i - 1]), lower(c.particles[i])) << "sorted by the lower edge at " << i;

    // A column of drops 8 apart: each overlaps only its neighbours, so a walk that stops at the
    // first drop above its band offers n - 1 pairs.
    struct Counting final : RoutineAction {
        bool Run(RoutineParticle&, ParticleHolder&) override {
            ++calls;
            return verdict;
        }
        int calls = 0;
        bool verdict = true;
    };
    for (int n : {2, 50, 500}) {
        RoutineParticleList column;
        for (int i = 0; i < n; ++i) column.Append(Drop(D3DXVECTOR3(0, float(8 * (n - i)), 0)));
        Counting counting;
        column.MergeOverlapping(9.0f, counting);
        EXPECT_EQ(counting.calls, n - 1) << n << " drops";
    }
    // Three drops overlapping each other; an action that declines stops each walk at once.
    RoutineParticleList cluster;
    for (int i = 0; i < 3; ++i) cluster.Append(Drop(D3DXVECTOR3(float(i), float(i), 0)));
    Counting declining;
    declining.verdict = false;
    cluster.MergeOverlapping(9.0f, declining);
    EXPECT_EQ(declining.calls, 2);
}

TEST_F(Rain, SlidersSlideByTheAcceleration) {
    platform::SeedRand(34);
    // No acceleration: a slider stays put (its acceleration less the drag keeps it at rest).
    {
        VX_RainOnGlass& c = Quiet(0);
        ParticleHolder d = Landed(c, D3DXVECTOR3(100, 20, 0), 1.0f, true);
        for (int frame = 0; frame < 100; ++frame) c.Step(0.02f);
        EXPECT_EQ(d->position, D3DXVECTOR3(100, 20, 0));
        EXPECT_EQ(d->values[ValueSize], 1.0f);
    }
    // A merged drop (larger than 1) falls freely: y = y0 + g t^2 / 2 over the doubled drop time.
    {
        VX_RainOnGlass& c = Quiet(150);
        ParticleHolder d = Landed(c, D3DXVECTOR3(100, 20, 0), 1.25f, true);
        for (int frame = 0; frame < 10; ++frame) c.Step(0.02f);
        EXPECT_NEAR(d->position.y, 20 + 0.5f * 150 * 0.4f * 0.4f, 1e-2f);
        EXPECT_NEAR(d->position.x, 100.0f, 1e-4f);
        EXPECT_LT(d->values[ValueSize], 1.25f) << "it leaves water behind";
    }
    // A drop of 1 is held back by its drag: slower than free fall, shrinking to no less than
    // 0.7, never up the glass, until it leaves the area and dies; a drop that is not a slider
    // rests meanwhile.
    {
        VX_RainOnGlass& c = Quiet(600);
        ParticleHolder d = Landed(c, D3DXVECTOR3(100, 150, 0), 1.0f, true);
        ParticleHolder still = Landed(c, D3DXVECTOR3(40, 150, 0), 0.6f, false);
        float y = d->position.y, t = 0.0f;
        int frame = 0;
        for (; frame < 2000 && d.UseCount() > 1; ++frame) {
            c.Step(0.02f);
            t += 0.04f;
            if (d.UseCount() == 1) break;
            EXPECT_GE(d->position.y, y - 1e-4f);
            EXPECT_LT(d->position.y - 150, 0.5f * 600 * t * t);
            EXPECT_NEAR(d->position.x, 100.0f, 1e-3f);
            EXPECT_GE(d->values[ValueSize], 0.7f);
            y = d->position.y;
        }
        EXPECT_EQ(d.UseCount(), 1) << "it slid out of the area and died";
        EXPECT_GT(frame, 5);
        EXPECT_EQ(still->position, D3DXVECTOR3(40, 150, 0));
        EXPECT_EQ(still.UseCount(), 2);
    }
}

TEST_F(Rain, DropsDieOnlyOnceLandedOutsideTheArea) {
    VX_RainOnGlass& c = Quiet();
    // Born 50 below the top edge, it starts ten widths (100) above it, outside, but lives.
    ParticleHolder edge = Born(c, D3DXVECTOR3(100, 50, 0));
    EXPECT_LT(edge->position.y, 0.0f);
    c.Step(0.02f);
    EXPECT_EQ(edge.UseCount(), 2) << "alive while falling";
    c.Step(0.1f);
    EXPECT_EQ(edge.UseCount(), 2) << "landed inside";
    EXPECT_FALSE(edge->flags & RainFalling);
    // A step longer than the fall left lands it where it was, short of its target.
    EXPECT_GT(edge->position.y, 0.0f);
    EXPECT_LE(edge->position.y, 50.0f);
    // A landed drop taken outside dies at the next step; one inside lives.
    ParticleHolder out = Landed(c, D3DXVECTOR3(100, 100, 0), 0.6f, false);
    out->position = D3DXVECTOR3(230, 100, 0);
    c.Step(0.02f);
    EXPECT_EQ(out.UseCount(), 1);
    EXPECT_EQ(edge.UseCount(), 2);
}

TEST_F(Rain, PreWarmCoversTheGlass) {
    platform::SeedRand(32);
    VX_RainOnGlass rain;
    rain.areaEmitter.area.SetRect(200, 200, D3DXVECTOR3(100, 100, 0));
    rain.slideAcceleration.SetValue(100u);
    rain.slideDirection.SetValue(270u);
    rain.params.size.value = 10;
    VX_RainOnGlass& c = Build(rain);
    EXPECT_EQ(c.preWarmSteps, 150) << "15 s in steps of 0.1 s";
    // 20 drops a second for 15 s, fewer by the merges and the sliders gone.
    EXPECT_GT(c.particles.Size(), 20u);
    EXPECT_LT(c.particles.Size(), 300u);
    int sliders = 0, falling = 0;
    for (const ParticleHolder& p : c.particles) {
        sliders += (p->flags & RainSlider) != 0;
        falling += (p->flags & RainFalling) != 0;
        EXPECT_LE(p->values[ValueSize], 1.3f);
        EXPECT_TRUE(std::isfinite(p->position.x) && std::isfinite(p->position.y));
    }
    EXPECT_GT(sliders, 0);
    EXPECT_LT(falling, 5);
    // A restart in another timing mode clears the glass.
    c.timing.value = 1;
    c.Restart();
    EXPECT_TRUE(c.particles.Empty());
}

}  // namespace

namespace {

// A 16 x 16 sprite sheet of four opaque quarters: red, green (top); blue, white (bottom).
D3DCOLOR Quarter(UINT x, UINT y) {
    static const D3DCOLOR colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    return colours[(x >= 8 ? 1 : 0) + (y >= 8 ? 2 : 0)];
}

// The same sheet at 48 x 20, as the platform loads it: in the corner of a 64 x 32 texture whose
// padding is transparent.
void PutPaddedQuarters(VX_DocResManager& document, IDirect3DDevice9* device,
                       const VX_ImageFileLink& link) {
    PutPicture(document, device, link, 64, 32, [](UINT x, UINT y) {
        return x < 48 && y < 20 ? Quarter(x >= 24 ? 8 : 0, y >= 10 ? 8 : 0) : 0u;
    });
    TextureFrames& frames = document.textureFramesByLink[LinkKey(link)];
    frames.imageWidth = 48;
    frames.imageHeight = 20;
    frames.uExtent = 0.75f;
    frames.vExtent = 0.625f;
    frames.aspect = 20.0f / 48.0f;
}

TEST_F(Rain, DropsAreDrawnFromTheirQuarterOfTheSheet) {
    for (bool padded : {false, true}) {
        SCOPED_TRACE(padded ? "48 x 20 in a larger texture" : "16 x 16");
        platform::SeedRand(33);
        StartLayer();
        VX_RainOnGlass made;
        made.areaEmitter.area.SetRect(64, 48, D3DXVECTOR3(32, 24, 0));
        made.counter.rate.SetValue(0u);
        made.params.size.value = 12;
        made.params.colours.colours.value = {0x00FFFFFFu};
        made.timing.value = 1;
        VX_NamedFileLinkData pictures;
        pictures.links.emplace_back(u"Q:\\drops.png", 7);
        made.params.pictures.value = pictures;
        if (padded)
            PutPaddedQuarters(document, device.get(), pictures.links[0]);
        else
            PutPicture(document, device.get(), pictures.links[0], 16, 16, Quarter);
        test_support::ObjectList list;
        list.push_back(VX_SafePtr<KVI_RenderObj>(made.CreateRenderObject()));
        auto& c = static_cast<VX_RainOnGlass&>(*static_cast<KVI_ParticleSystemMech*>(list[0].Get())->Control());
        ASSERT_TRUE(c.params.effect);
        struct Placed {
            float x;
            std::array<float, 4> cell;
        };
        // At rest a drop is drawn one unit aside and ahead of its position: (-1, +1).
        const Placed placed[] = {{13, {0.5f, 0.5f, 0, 0}}, {33, {0.5f, 0.5f, 0.5f, 0.5f}}, {53, {0.5f, 0.5f, 0, 0.5f}}};
        for (const Placed& p : placed) {
            ParticleHolder d = Landed(c, D3DXVECTOR3(p.x, 23, 0), 1.0f, false);
            d->cell = p.cell;
            D3DXMatrixIdentity(&d->orientation);
        }
        list[0]->Update(0.05f);
        DrawFrame(list);
        const std::vector<D3DCOLOR> px = BackBuffer();
        using test_support::ColorNear;
        EXPECT_TRUE(ColorNear(At(px, 12, 24), 0xFFFF0000u, 3)) << "red quarter";
        EXPECT_TRUE(ColorNear(At(px, 32, 24), 0xFFFFFFFFu, 3)) << "white quarter";
        EXPECT_TRUE(ColorNear(At(px, 52, 24), 0xFF0000FFu, 3)) << "blue quarter";
        // Six units across: nothing beyond the quad.
        EXPECT_TRUE(ColorNear(At(px, 12, 24 + 8), test_support::GradientPixel(12, 32), 2));
        EXPECT_TRUE(ColorNear(At(px, 22, 24), test_support::GradientPixel(22, 24), 2));
        EXPECT_TRUE(ColorNear(At(px, 32, 5), test_support::GradientPixel(32, 5), 2));
    }
}

TEST_F(Rain, RainCoversItsAreaOfTheGlass) {
    platform::SeedRand(31);
    StartLayer();
    VX_RainOnGlass made;
    made.areaEmitter.area.SetRect(32, 48, D3DXVECTOR3(16, 24, 0));  // the left half
    made.counter.rate.SetValue(200u);                               // 40 a second
    made.slideAcceleration.SetValue(60u);
    made.slideDirection.SetValue(270u);
    made.params.size.value = 4;
    made.params.colours.colours.value = {0x00FFFFFFu};
    VX_NamedFileLinkData pictures;
    pictures.links.emplace_back(u"Q:\\drops.png", 7);
    made.params.pictures.value = pictures;
    PutPicture(document, device.get(), pictures.links[0], 16, 16, Quarter);
    test_support::ObjectList list;
    list.push_back(VX_SafePtr<KVI_RenderObj>(made.CreateRenderObject()));
    list[0]->Update(0.05f);
    DrawFrame(list);
    const std::vector<D3DCOLOR> first = BackBuffer();
    int covered = 0, outside = 0;
    for (UINT y = 0; y < H; ++y)
        for (UINT x = 0; x < W; ++x) {
            const bool changed = !test_support::ColorNear(At(first, x, y), test_support::GradientPixel(x, y), 8);
            // Drops near the edge reach a few units beyond it.
            if (x < 32) covered += changed;
            else if (x > 36) outside += changed;
        }
    EXPECT_GT(covered, 100) << "the pre-warmed glass is wet";
    EXPECT_EQ(outside, 0);
    for (int i = 2; i <= 40; ++i) list[0]->Update(0.05f * float(i));
    DrawFrame(list);
    const std::vector<D3DCOLOR> later = BackBuffer();
    int moved = 0;
    for (std::size_t i = 0; i < later.size(); ++i) moved += !test_support::ColorNear(first[i], later[i], 8);
    EXPECT_GT(moved, 30) << "drops came, slid and merged";
}

}  // namespace

namespace {

TEST_F(Rain, HostileValuesStayBounded) {
    struct Case {
        const char* name;
        unsigned rate, size, acceleration, angle, spread;
    };
    const Case cases[] = {
        {"every value at its top", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"a flood of tiny drops", 0xFFFFFFFFu, 1, 100, 270, 0x7FFFFFFFu},
        {"huge drops, nothing sliding", 5000, 0xFFFFFFFFu, 0, 90, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VX_RainOnGlass made;
        made.areaEmitter.area.SetRect(200, 200, D3DXVECTOR3(100, 100, 0));
        made.counter.rate.SetValue(k.rate);
        made.params.size.value = k.size;
        made.slideAcceleration.SetValue(k.acceleration);
        made.slideDirection.SetValue(k.angle);
        made.params.angleSpread.value = k.spread;
        made.timing.value = 1;
        VX_RainOnGlass& c = Build(made);
        for (int frame = 1; frame <= 4; ++frame) {
            c.Update(0.05f * float(frame));
            ASSERT_LE(c.particles.Size(), KVI_ParticleSystemCtrl::MaxLiveParticles);
        }
        for (const ParticleHolder& p : c.particles) {
            EXPECT_LE(p->values[ValueSize], 1.3f);
            EXPECT_GE(p->values[ValueSize], 0.5f);
        }
    }
}

}  // namespace
