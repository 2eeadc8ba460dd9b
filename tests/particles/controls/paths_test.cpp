// The trail emitter, the field particle system and the single-object path: their records, the
// trail's emission round its sources, the field's layout on its spots, the sprite's walk along
// its path to the end and back (also over segments of length 0) with its orientations, and each
// drawn through the real layer.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "particles/controls/KVI_FieldPtclSys.h"
#include "particles/controls/KVI_ParticlePathCtrl.h"
#include "particles/controls/KVI_ParticleTracer.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/particles/controls/control_fixture.h"
#include "tests/particles/controls/control_support.h"
#include "tests/particles/controls/paths_support.h"
#include "tools/scene_objects/particle_paths.h"

using namespace controls_test;
using namespace paths_test;
namespace so = tools::scene_objects;
using d3d9_test::Channel;

namespace {

// These tests read each control from a written record or set it up by hand, turn it into a render
// object with Build or Draw, and advance it with a fixed time step. Results are then checked at
// three depths: the control's own lists and counters, the vertices of its quad, and the pixels of
// a drawn frame. Random placement is seeded before the call that uses it wherever a count or
// spread is judged. Pixel tests first draw an empty frame and compare against it, so whatever the
// layer draws by itself is not taken for the control.
class Paths : public ControlPixels {
protected:
    // Runs the render object's updates at 0.1 s apart after `from`.
    void Run(int updates, float& t) {
        // Update takes the absolute time, not the step. The caller's t moves on with it, so a
        // later Run or a direct Update continues from there instead of going back in time.
        for (int i = 0; i < updates; ++i) mech->Update(t += 0.1f);
    }
    // The control drawn in a frame of its own after its updates, 1/30 s apart.
    std::vector<D3DCOLOR> Draw(KVI_ParticleSystemCtrl* made, int updates,
                               const std::function<void(KVI_ParticleSystemCtrl&)>& ready = {}) {
        // Each call starts a new layer and a new render object, so no walk or trail carries over
        // from an earlier Draw. A null control gives the bare frame that the tests compare with.
        StartLayer();
        test_support::ObjectList list;
        if (made) {
            auto* built = static_cast<KVI_ParticleSystemMech*>(made->CreateRenderObject());
            list.push_back(VX_SafePtr<KVI_RenderObj>(built));
            // The hook gets the control held by the render object, before its first update, so a
            // source added here takes part in every step.
            if (ready) ready(*built->Control());
            // Time starts at 1/30 and not at 0; 15 updates end at half a second.
            for (int i = 1; i <= updates; ++i) built->Update(float(i) / 30);
        }
        DrawFrame(list);
        // BackBuffer reads the back buffer, so a layer that had gone offscreen would make the
        // pixel checks meaningless.
        EXPECT_FALSE(layer->IsOffscreen());
        return BackBuffer();
    }
    // Where the colour covers the pixel opaquely (the picture's blue is 0x80 everywhere).
    static bool Covered(D3DCOLOR c, int shift) { return Channel(c, shift) > 200 && Channel(c, 0) < 40; }

    static RoutineParticleList Sources(std::initializer_list<D3DXVECTOR3> at) {
        RoutineParticleList list;
        // The size value multiplies the birth area, so sources start at 1 to leave the diameter as
        // the test sets it.
        for (const D3DXVECTOR3& p : at) list.AddParticle(p)->values[ValueSize] = 1.0f;
        return list;
    }
};

// ---- The trail emitter --------------------------------------------------------------------

TEST_F(Paths, TrailBlockOfEveryVersion) {
    // The block's size 9 and the trail's own size 12 differ on purpose, to show which of the two a
    // version takes. The envelope numbers likewise differ from the values an old version is reset
    // to.
    so::TracerFields f;
    f.block.size = 9;
    f.block.sizeEnvelope[0] = 20, f.block.sizeEnvelope[1] = 70;
    f.block.opacityEnvelope[0] = 30, f.block.opacityEnvelope[1] = 80;
    f.rateRaw = 50, f.lifeRaw = 150, f.sizeRaw = 12, f.radiusRaw = 300, f.spreadRaw = 75;
    for (int v = 1; v <= 4; ++v) {
        SCOPED_TRACE("version " + std::to_string(v));
        tools::ArchiveWriter w;
        so::TracerBlock(w, f, v);
        // A loader that took one field too many or too few for its version would not find this
        // number next.
        w.Int(0x5EED);  // what the owner stores next
        MemoryArchive archive(w.Data().data(), w.Size());
        KVI_ParticleTracer t;
        t.Load(*archive);
        ASSERT_FALSE(archive->Failed()) << archive->Error();
        EXPECT_EQ(archive->ReadInt(), 0x5EED) << "the block ends where it should";
        // Raw values are whole numbers with a scale each: rate 50 / 5 = 10, life 150 / 100 = 1.5,
        // radius 300 / 100 = 3. The spread is centred on 50, so 75 gives (75 - 50) / 50 = 0.5.
        EXPECT_FLOAT_EQ(t.counter.rate.Derived(), 10.0f);
        EXPECT_FLOAT_EQ(t.life.Derived(), 1.5f);
        EXPECT_FLOAT_EQ(t.radius.Derived(), 3.0f);
        EXPECT_FLOAT_EQ(t.spread.Derived(), 0.5f);
        // Version 1 takes the trail's own size, later versions the block's. The physics option is
        // on up to version 3 and off in version 4.
        EXPECT_EQ(t.params.size.value, v == 1 ? 12u : 9u);
        EXPECT_EQ(t.params.options & ParticleSysParams::OptionPhysics, v <= 3 ? 1 : 0);
        // Versions 1 and 2 end with fixed envelopes, 0 and 0 for the size and 10 and 0 for the
        // opacity, even where the block held others. From version 3 the stored ones count.
        const bool reset = v <= 2;
        EXPECT_EQ(t.params.sizeEnvelope[0].value, reset ? 0u : v >= 2 ? 20u : 0u);
        EXPECT_EQ(t.params.sizeEnvelope[1].value, reset ? 0u : 70u);
        EXPECT_EQ(t.params.opacityEnvelope[0].value, reset ? 10u : 30u);
        EXPECT_EQ(t.params.opacityEnvelope[1].value, reset ? 0u : 80u);
    }
    // A cut block leaves the archive failed, not a half-made emitter that reads on.
    tools::ArchiveWriter w;
    so::TracerBlock(w, f, 4);
    // Three bytes short, so the end of the last value is missing while all before it can be read.
    MemoryArchive cut(w.Data().data(), w.Size() - 3);
    KVI_ParticleTracer t;
    t.Load(*cut);
    EXPECT_TRUE(cut->Failed());
}

// Trace is called directly with lists of sources, so births can be counted without a render
// object. The three parts check the birth area, its scaling, and how several sources share one
// counter.
TEST_F(Paths, TrailEmitsRoundEverySourceAtItsRate) {
    KVI_ParticleTracer t;
    t.life.SetValue(100u);  // 1 s
    t.spread.SetValue(50u);  // 0: no scatter velocity
    t.radius.SetValue(400u);  // diameter 4 x k x size
    t.counter.rate.SetValue(100u);  // 20 per second per source
    platform::SeedRand(7);
    RoutineParticleList one = Sources({{10, 10, 0}});
    // 20 x 0.1 = 2 births a call, 10 after five calls. The life of 1 s outlasts this half second,
    // so none has died and the trail's size equals the births.
    for (int i = 0; i < 5; ++i) t.Trace(one, 1.0f, 0.1f);
    EXPECT_EQ(t.trail.Size(), 10u) << "20 a second for half a second";
    for (const ParticleHolder& p : t.trail) {
        // Diameter 4 at scale 1 and size 1 puts a birth at most 2 from the source; the small
        // addition allows for float rounding.
        EXPECT_LE(std::hypot(p->position.x - 10, p->position.y - 10), 2.0f + 1e-4f) << "within the radius";
        EXPECT_EQ(p->values[ValueOpacity], 0.0f);
        EXPECT_FLOAT_EQ(p->MaximumAge(), 1.0f);
        EXPECT_EQ(p->velocity, D3DXVECTOR3(0, 0, 0)) << "spread 0 keeps the birth place";
    }
    // The scale and the source's size widen the birth area.
    RoutineParticleList big = Sources({{100, 100, 0}});
    big[0]->values[ValueSize] = 0.5f;
    // The copy takes over the settings and also the trail, which must be cleared: the old
    // particles lie round (10, 10) and would spoil the distance from (100, 100).
    KVI_ParticleTracer wide(t);
    wide.trail.Clear();
    float farthest = 0;
    // Five seconds at a life of 1 s leave only the births of about the last second to measure.
    for (int i = 0; i < 50; ++i) wide.Trace(big, 3.0f, 0.1f);
    for (const ParticleHolder& p : wide.trail)
        farthest = std::max(farthest, std::hypot(p->position.x - 100, p->position.y - 100));
    EXPECT_LE(farthest, 3.0f + 1e-4f);
    // The upper limit of 3 is half of 4 x 3 x 0.5. Without the scale no birth could pass 1, and
    // without the source's size they could reach 6, so the two limits together show both factors
    // at work.
    EXPECT_GT(farthest, 2.0f) << "diameter 4 x 3 x 0.5";

    // Two sources ask the one counter twice a step, with the whole step each: twice the rate,
    // and the fraction carried from the first to the second.
    KVI_ParticleTracer shared;
    // A life of 10 s, so nothing dies during the second that is counted.
    shared.life.SetValue(1000u);
    shared.spread.SetValue(50u);
    shared.counter.rate.SetValue(25u);  // 5 per second: half a particle per 0.1 s call
    RoutineParticleList two = Sources({{0, 0, 0}, {500, 0, 0}});
    shared.Trace(two, 1.0f, 0.1f);
    // The first source brings the counter to 0.5 and gets nothing; the second brings it to 1 and
    // gets the particle. A counter per source would have made none yet.
    ASSERT_EQ(shared.trail.Size(), 1u);
    EXPECT_EQ(shared.trail[0]->position, D3DXVECTOR3(500, 0, 0)) << "the second completes the first's half";
    // Ten calls with two sources add 10 x 2 x 0.5 = 10 births.
    for (int i = 0; i < 9; ++i) shared.Trace(two, 1.0f, 0.1f);
    EXPECT_EQ(shared.trail.Size(), 10u) << "1 s at twice 5 a second";
}

TEST_F(Paths, TrailScatterVelocities) {
    struct Case {
        const char* name;
        unsigned spreadRaw;
        std::function<void(const RoutineParticle&, const D3DXVECTOR3& centre)> check;
    };
    // The limit k / life is 2 / 0.5 = 4, so at spread +1 a particle moves at most k = 2 away from
    // its birth place during its life.
    const float life = 0.5f, k = 2.0f;
    const Case cases[] = {
        {"spread +1: outwards at up to k / life in any direction", 100,
         [&](const RoutineParticle& p, const D3DXVECTOR3&) {
             EXPECT_LE(std::hypot(p.velocity.x, p.velocity.y), k / life + 1e-4f);
             EXPECT_EQ(p.velocity.z, 0.0f);
         }},
        {"spread 1/2: half that", 75,
         [&](const RoutineParticle& p, const D3DXVECTOR3&) {
             EXPECT_LE(std::hypot(p.velocity.x, p.velocity.y), 0.5f * k / life + 1e-4f);
         }},
        {"spread -1: back to the centre over the life", 0,
         [&](const RoutineParticle& p, const D3DXVECTOR3& q) {
             // This velocity depends on the birth place and not on k: it covers exactly the way to
             // the centre in one life.
             const D3DXVECTOR3 to = (q - p.position) / life;
             EXPECT_NEAR(p.velocity.x, to.x, 1e-4f);
             EXPECT_NEAR(p.velocity.y, to.y, 1e-4f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVI_ParticleTracer t;
        t.life.SetValue(50u);
        t.radius.SetValue(1000u);
        t.spread.SetValue(c.spreadRaw);
        t.counter.rate.SetValue(5000u);  // 1000 a second
        const D3DXVECTOR3 centre(40, 30, 0);
        platform::SeedRand(99);
        // Trace is not run here, so the shape's centre and diameter are set by hand. Emit and
        // InitTraceParticle can then be checked without the counter and without ageing.
        t.shape.centre.SetValue(centre);
        t.shape.diameter = 20;
        RoutineParticleList born = t.shape.Emit(200);
        std::set<int> quadrants;
        for (ParticleHolder& p : born) {
            t.InitTraceParticle(p, centre, k);
            c.check(*p, centre);
            // Each particle's signs give a number from 0 to 3, 1 for x above 0 plus 2 for y above
            // 0. All four must turn up among 200, which a velocity with a fixed sign or axis would
            // not manage.
            quadrants.insert((p->velocity.x > 0 ? 1 : 0) + (p->velocity.y > 0 ? 2 : 0));
        }
        EXPECT_EQ(quadrants.size(), 4u) << "directions all round";
        // The same seed gives the same trail.
        D3DXVECTOR3 first[2];
        for (D3DXVECTOR3& v : first) {
            // The seed is set before Emit and not just before InitTraceParticle, because the birth
            // place also affects the velocity when the spread is negative.
            platform::SeedRand(5);
            RoutineParticleList again = t.shape.Emit(1);
            t.InitTraceParticle(again[0], centre, k);
            v = again[0]->velocity;
        }
        EXPECT_EQ(first[0], first[1]);
    }
    // Pulled back: half-way in at half the life, and the trail gone at its end.
    KVI_ParticleTracer back;
    back.life.SetValue(100u);
    back.radius.SetValue(2000u);
    back.spread.SetValue(0u);
    back.counter.rate.SetValue(500u);
    RoutineParticleList at = Sources({{0, 0, 0}});
    back.Trace(at, 1.0f, 0.1f);
    // The life is read at birth: the particles already in the trail keep their 1 s.
    back.life.SetValue(0u);  // nothing more is born, but the trail ages on
    std::vector<float> start;
    // These distances are taken after one step of 0.1 s, so each is already 0.9 of the distance at
    // birth.
    for (const ParticleHolder& p : back.trail) start.push_back(std::hypot(p->position.x, p->position.y));
    ASSERT_FALSE(start.empty());
    for (int i = 0; i < 5; ++i) back.Trace(at, 1.0f, 0.1f);
    ASSERT_EQ(back.trail.Size(), start.size()) << "life 0 makes none";
    // After five more steps the age is 0.6 and 0.4 of the birth distance is left. Now / start is
    // thus 0.4 / 0.9, and multiplying by 0.9 gives 0.4. Comparing by index works because nothing
    // was born or removed in between.
    for (std::size_t i = 0; i < start.size(); ++i)
        EXPECT_NEAR(std::hypot(back.trail[i]->position.x, back.trail[i]->position.y) / start[i] * 0.9f,
                    0.4f, 1e-3f);
    // Six more steps bring the age to 1.2 s, past the life of 1 s with room for rounding.
    for (int i = 0; i < 6; ++i) back.Trace(at, 1.0f, 0.1f);
    EXPECT_TRUE(back.trail.Empty()) << "the old ones died";
}

TEST_F(Paths, TrailStopsAtWhatALayerDraws) {
    KVI_ParticleTracer t;
    t.life.SetValue(1000u);
    // 4000000000 / 5 x 0.1 asks for 80 million births per source and call, so the limit has to
    // hold against the request itself.
    t.counter.rate.SetValue(4000000000u);
    RoutineParticleList many;
    for (int i = 0; i < 20; ++i) many.AddParticle(D3DXVECTOR3(float(i), 0, 0));
    t.Trace(many, 1.0f, 0.1f);
    // The second call starts with a full trail and must add nothing. With 20 sources the end size
    // is still one maximum, so the limit belongs to the whole trail and not to a source.
    t.Trace(many, 1.0f, 0.1f);
    EXPECT_EQ(t.trail.Size(), KVI_ParticleSystemCtrl::MaxLiveParticles);
}

TEST_F(Paths, TrailDrawnRoundItsSource) {
    TrailOwner made;
    made.preWarm = 0;
    // The sources have no picture: only the trail shows.
    GivePicture(made.tracer.params, 5);
    made.tracer.params.size.value = 4;
    made.tracer.params.colours.colours.value = {0x0000FF00u};  // green
    made.tracer.life.SetValue(100u);
    made.tracer.radius.SetValue(1000u);  // diameter 10
    made.tracer.spread.SetValue(50u);
    // 400 a second over the half second of updates gives about 200 births on an area of some 78
    // pixels, enough to cover it densely.
    made.tracer.counter.rate.SetValue(2000u);
    const std::vector<D3DCOLOR> plain = Draw(nullptr, 0);
    PictureUnder(document, device.get(), made.tracer.params.pictures.value.links[0], 8, 8);
    // The source is added inside the hook, to the control that is updated. Its size value of 1
    // keeps the birth diameter at 10.
    const std::vector<D3DCOLOR> px = Draw(&made, 15, [](KVI_ParticleSystemCtrl& c) {
        ParticleHolder& s = c.particles.AddParticle(D3DXVECTOR3(32, 24, 0));
        s->SetAgeRoutine(RoutineHolder(new IPR_ConstantAge(100)));
        s->values[ValueSize] = 1.0f;
    });
    int green = 0, elsewhere = 0;
    for (UINT y = 0; y < H; ++y)
        for (UINT x = 0; x < W; ++x) {
            // Born within 5 of the source's drawn point, drawn a unit ahead and aside of
            // their own (both sqrt 2 off), 4 wide.
            const bool near = std::hypot(float(x) + 0.5f - 32, float(y) + 0.5f - 24) < 12;
            if (near) green += Covered(At(px, x, y), 8);
            else elsewhere += !test_support::ColorNear(At(px, x, y), At(plain, x, y), 2);
        }
    EXPECT_GT(green, 40) << "the trail covers the source's surroundings";
    EXPECT_EQ(elsewhere, 0) << "and nothing farther out";
}

// ---- The field particle system ------------------------------------------------------------

so::FieldFields Spots(int n, unsigned fill) {
    // The spots lie on the line y = x / 2 at every tenth x, so a test can tell from a position
    // alone whether it is a spot. The fill is raw, in percent.
    so::FieldFields f;
    f.fillRaw = fill;
    for (int i = 0; i < n; ++i) f.spots.push_back({float(10 * i), float(5 * i), 0});
    return f;
}

TEST_F(Paths, FieldRecord) {
    so::FieldFields f = Spots(3, 40);
    f.lifeRaw = 250, f.motionAngle = 30, f.motionHalfWidth = 15, f.speedRaw = 7;
    auto field = Read<KVI_FieldPtclSys>([&](ArchiveWriter& w) { so::FieldSection(w, f, {}); });
    ASSERT_TRUE(field);
    EXPECT_FLOAT_EQ(field->life.Derived(), 2.5f);
    EXPECT_FLOAT_EQ(field->fill.Derived(), 0.4f);
    ASSERT_EQ(field->spots.entries.size(), 3u);
    // The last spot is (10 x 2, 5 x 2), which shows that the entries keep their stored order.
    EXPECT_EQ(field->spots.entries[2].x, 20.0f);
    EXPECT_EQ(field->spots.entries[2].y, 10.0f);
    EXPECT_EQ(field->spots.freeList, (std::vector<std::int32_t>{0, 1, 2})) << "every spot free";
    EXPECT_EQ(field->motion.value, 30u);
    EXPECT_FLOAT_EQ(field->motion.Direction().x, std::cos(30 * 3.14159265f / 180));
    EXPECT_EQ(field->motion.halfWidth.value, 15u);
    EXPECT_FLOAT_EQ(field->drift.Derived(), 7.0f);
    // A spot count beyond the bytes left fails the record instead of allocating.
    auto hostile = [&](ArchiveWriter& w) {
        // Life and fill are valid here; the count then claims about two thousand million spots
        // with a single float behind it.
        w.Header("KVI_FieldPtclSys", 1).UInt(100).UInt(100).Int(0x7FFFFFFF).Float(1);
    };
    tools::ArchiveWriter w;
    hostile(w);
    MemoryArchive archive(w.Data().data(), w.Size());
    std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
    EXPECT_FALSE(item);
}

// Spots are taken from a free list at birth and given back at death, and every update must leave
// the same number alive. The free and the taken spots must add up to all of them throughout.
TEST_F(Paths, FieldKeepsItsShareOfSpotsOccupied) {
    struct Case {
        int spots;
        unsigned fillRaw;
        std::size_t alive;
    };
    // The number alive is spots x fill rounded down, with the fill limited to 100 %: 5 at 50 % is
    // 2.5 and gives 2, 3 at 99 % is 2.97 and gives 2, and 4 at 150 % stays at 4. No spots or no
    // fill gives an empty field.
    const Case cases[] = {{10, 100, 10}, {5, 50, 2}, {4, 150, 4}, {7, 0, 0}, {0, 100, 0}, {3, 99, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.spots) + " spots at " + std::to_string(c.fillRaw) + " %");
        so::FieldFields f = Spots(c.spots, c.fillRaw);
        f.lifeRaw = 50;  // half a second: every particle is replaced several times
        auto read = Read<KVI_FieldPtclSys>([&](ArchiveWriter& w) { so::FieldSection(w, f, {}); });
        ASSERT_TRUE(read);
        // The seed comes before Build, because building already fills the field.
        platform::SeedRand(3);
        KVI_FieldPtclSys& field = Build(*read);
        EXPECT_EQ(field.particles.Size(), c.alive) << "filled at the start";
        // Particles are told apart by a serial of the test's in their flags (a new one may take
        // a dead one's memory).
        std::int32_t serial = 0;
        float t = 0;
        for (int i = 0; i < 30; ++i) {
            mech->Update(t += 0.1f);
            ASSERT_EQ(field.particles.Size(), c.alive) << "after update " << i;
            std::set<std::pair<float, float>> places;
            for (const ParticleHolder& p : field.particles) {
                places.insert({p->position.x, p->position.y});
                // A flag of 0 marks a particle not seen before, so the serial counts births,
                // including the first filling.
                if (p->flags == 0) p->flags = ++serial;
                EXPECT_EQ(std::fmod(p->position.x, 10.0f), 0.0f) << "on a spot (speed 0)";
                EXPECT_EQ(p->position.y * 2, p->position.x);
            }
            EXPECT_EQ(places.size(), c.alive) << "one particle per spot";
            EXPECT_EQ(field.spots.freeList.size() + c.alive, std::size_t(c.spots));
        }
        if (c.alive > 0) {
            // Three seconds hold six lives of half a second. Asking for four leaves room for
            // deaths falling on whole updates of 0.1 s.
            EXPECT_GE(std::size_t(serial), 4 * c.alive) << "the dead are replaced";
        }
        // Emptying the field gives every spot back.
        field.particles.Clear();
        EXPECT_EQ(field.spots.freeList.size(), std::size_t(c.spots));
    }
}

// In its default timing the field is built with ages spread over the whole life, so it looks
// settled from the first frame and its particles do not all die together. With timing 1 it starts
// empty.
TEST_F(Paths, FieldStartsAtEveryStageAndDrifts) {
    so::FieldFields f = Spots(200, 100);
    f.lifeRaw = 200;  // 2 s
    f.motionAngle = 90, f.motionHalfWidth = 30, f.speedRaw = 10;
    auto read = Read<KVI_FieldPtclSys>([&](ArchiveWriter& w) { so::FieldSection(w, f, {}); });
    ASSERT_TRUE(read);
    platform::SeedRand(11);
    KVI_FieldPtclSys& field = Build(*read);
    ASSERT_EQ(field.particles.Size(), 200u);
    EXPECT_EQ(field.preWarmSteps, 0) << "no pre-run";
    float youngest = 2, oldest = 0;
    for (const ParticleHolder& p : field.particles) {
        p->flags = 0x51;  // the first ones
        youngest = std::min(youngest, p->Age());
        oldest = std::max(oldest, p->Age());
        // Within 30 degrees of straight up the screen, at the speed.
        EXPECT_NEAR(std::hypot(p->velocity.x, p->velocity.y), 10.0f, 1e-3f);
        // Angle 90 is up the screen, where y is negative. At 30 degrees to either side the
        // vertical speed is still at least 10 x cos 30 = 8.66 upwards.
        EXPECT_LE(p->velocity.y, -10.0f * std::cos(30 * 3.14159265f / 180) + 1e-3f);
    }
    // With 200 random ages over 2 s about 20 fall into each outer tenth, so both limits are met
    // with plenty to spare.
    EXPECT_LT(youngest, 0.2f);
    EXPECT_GT(oldest, 1.8f);
    // Replacement is spread out: after one second about half of the first are gone.
    float t = 0;
    Run(10, t);
    std::size_t left = 0;
    for (const ParticleHolder& p : field.particles) left += p->flags == 0x51;
    // About 100 should be left; the wide limits allow for the random ages. If all had started at
    // age 0, all 200 would still be here.
    EXPECT_GT(left, 60u);
    EXPECT_LT(left, 140u);

    // Other timing modes start empty and fill on the next update.
    field.timing.value = 1;
    // Restart must also give back the spots, or the next update would find none free to fill.
    field.Restart();
    EXPECT_TRUE(field.particles.Empty());
    EXPECT_EQ(field.spots.freeList.size(), 200u);
    mech->Update(t += 0.1f);
    EXPECT_EQ(field.particles.Size(), 200u);
    // No random starting age here: a particle can be at most as old as the one step just made.
    for (const ParticleHolder& p : field.particles) EXPECT_LE(p->Age(), 0.1f + 1e-5f) << "born now";
}

TEST_F(Paths, FieldDrawnOnItsSpots) {
    KVI_FieldPtclSys made;
    made.spots.SetPositions({{16, 24, 0}, {48, 24, 0}});
    made.fill.SetValue(100u);
    // 10 s, so no twinkle dies or moves to another spot during the three updates.
    made.life.SetValue(1000u);
    made.params.size.value = 10;
    // The colour value holds red in its lowest byte, while a pixel read back has red at shift 16.
    made.params.colours.colours.value = {0x000000FFu};
    GivePicture(made.params, 6);
    const std::vector<D3DCOLOR> plain = Draw(nullptr, 0);
    PictureUnder(document, device.get(), made.params.pictures.value.links[0], 16, 16, true);
    const std::vector<D3DCOLOR> px = Draw(&made, 3);
    // Each drawn a unit ahead and aside of its spot, at (x - 1, 25), radius 4.
    for (UINT x : {16u, 48u}) {
        // Both samples lie inside the radius of 4 round (x - 1, 25): one about 1.6 from the
        // centre, the other about 2.1 on the opposite side.
        EXPECT_TRUE(Covered(At(px, x, 24), 16)) << "a red twinkle on the spot at " << x;
        EXPECT_TRUE(Covered(At(px, x - 3, 26), 16));
    }
    // These columns lie outside and between the two twinkles, which reach from about 11 to 19 and
    // from 43 to 51.
    for (UINT x : {4u, 32u, 60u})
        for (UINT y : {6u, 24u, 42u})
            EXPECT_TRUE(test_support::ColorNear(At(px, x, y), At(plain, x, y), 2)) << x << "," << y;
}

// ---- The single-object path ---------------------------------------------------------------

TEST_F(Paths, SingleObjectPathRecordAndDefaultLine) {
    so::SingleObjectPathFields f;
    f.speedRaw = 25, f.orientation = 3;
    f.points = {{1, 2, 0}, {30, 40, 0}, {50, 0, 0}};
    auto read = Read<KVI_SigleObjectPath>([&](ArchiveWriter& w) { so::SingleObjectPathSection(w, f, {}); });
    ASSERT_TRUE(read);
    // The speed's scale is 0.1 a unit. It is a distance per update, which the walking tests rely
    // on.
    EXPECT_FLOAT_EQ(read->pathSpeed.Derived(), 2.5f);
    EXPECT_EQ(read->orientation.value, 3);
    ASSERT_EQ(read->path.points.size(), 3u);
    EXPECT_EQ(read->path.points[1]->value, D3DXVECTOR3(30, 40, 0));
    KVI_SigleObjectPath& built = Build(*read);
    EXPECT_EQ(built.path.positions.size(), 3u) << "a placed object keeps its path";
    EXPECT_EQ(mech->QuadCount(0), 1u);
    // An object not placed yet runs across the middle third of the view.
    view.sceneWidth = 300;
    view.sceneHeight = 90;
    KVI_SigleObjectPath fresh;
    // This flag marks the object as not placed yet; with its default the path would be kept, as in
    // the part above.
    fresh.keepGuid = false;
    KVI_SigleObjectPath& laid = Build(fresh);
    ASSERT_EQ(laid.path.positions.size(), 2u);
    EXPECT_EQ(laid.path.positions[0], D3DXVECTOR3(100, 45, 0));
    EXPECT_EQ(laid.path.positions[1], D3DXVECTOR3(200, 45, 0));
}

// Adds a sprite with a known quad to the fixture and reads its place from the vertices. One update
// moves it by its speed whatever time has passed, so the tests count updates and not seconds.
class SpritePaths : public Paths {
protected:
    // A sprite of a 20 x 10 picture at size 100 on the path, speed raw.
    KVI_SigleObjectPath& Sprite(std::vector<D3DXVECTOR3> points, unsigned speedRaw, int orientation = 0) {
        KVI_SigleObjectPath made;
        for (const D3DXVECTOR3& p : points) {
            // The new point goes straight into a VX_SafePtr held by the path, which then owns it.
            auto* point = new DX_SmartPnt();
            point->value = p;
            made.path.points.push_back(VX_SafePtr<DX_SmartPnt>(point));
        }
        made.pathSpeed.SetValue(speedRaw);
        made.orientation.value = orientation;
        made.params.size.value = 100;
        GivePicture(made.params, 9);
        PictureUnder(document, device.get(), made.params.pictures.value.links[0], 20, 10);
        // The local object ends with this call; tests go on with the reference that Build returns.
        return Build(made);
    }
    // The quad's centre.
    D3DXVECTOR3 Centre() {
        const std::vector<DX_V::PCT> v = Vertices();
        D3DXVECTOR3 c(0, 0, 0);
        // Dividing by 4 assumes exactly one quad. The mean of its corners is the same when the
        // quad is mirrored or turned, so it follows the walk in every orientation.
        for (const DX_V::PCT& q : v) c += D3DXVECTOR3(q.x, q.y, q.z) / 4;
        return c;
    }
    void Updates(int n) {
        for (int i = 0; i < n; ++i) mech->Update(clock += 0.1f);
    }
    // The clock lives as long as the test, so time keeps rising over repeated calls and also over
    // sprites built one after the other.
    float clock = 0;
};

TEST_F(SpritePaths, WalksToTheEndAndBack) {
    KVI_SigleObjectPath& s = Sprite({{0, 50, 0}, {100, 50, 0}}, 1);  // 0.1 a update
    Updates(500);
    // The tolerance takes up the float error of up to 2000 additions and is still half of one 0.1
    // step, so a missing update would be noticed.
    EXPECT_NEAR(Centre().x, 50, 0.05f);
    Updates(500);
    EXPECT_NEAR(Centre().x, 100, 0.05f) << "the far end after 1000 updates";
    Updates(10);
    EXPECT_NEAR(Centre().x, 99, 0.05f) << "and back";
    EXPECT_FALSE(s.path.walkerForward);
    Updates(990);
    EXPECT_NEAR(Centre().x, 0, 0.05f) << "the first point after 2000";
    Updates(10);
    EXPECT_NEAR(Centre().x, 1, 0.05f) << "and out again";
    EXPECT_TRUE(s.path.walkerForward);
    EXPECT_EQ(Centre().y, 50.0f);
    // A restart puts it back at the start.
    mech->Restart();
    // Distance and node together say where the walker is; resetting only one would leave it at a
    // wrong place.
    EXPECT_EQ(s.path.walkerDistance, 0.0f);
    EXPECT_EQ(s.path.walkerNode, 0);
    Updates(1);
    // One step from a fresh start has no summed error, hence the far tighter tolerance.
    EXPECT_NEAR(Centre().x, 0.1f, 1e-5f);
}

TEST_F(SpritePaths, SegmentsOfLengthZeroAreWalkedThrough) {
    // 60 units with repeated points at the start, the middle and the end; 10 per update.
    Sprite({{0, 0, 0}, {0, 0, 0}, {30, 0, 0}, {30, 0, 0}, {60, 0, 0}, {60, 0, 0}}, 100);
    for (int i = 1; i <= 30; ++i) {
        Updates(1);
        // The way out and back is 120 long. Update 7 has gone 70 and must be at 60 - |60 - 70| =
        // 50, and update 12 is back at 0. Any update spent standing on a repeated point would
        // shift all that follow.
        const float along = float((10 * i) % 120);
        const D3DXVECTOR3 c = Centre();
        EXPECT_FLOAT_EQ(c.x, 60 - std::abs(60 - along)) << "update " << i;
        // A direction taken from a segment of length 0 divides by 0, which would show up here as a
        // value that is not finite.
        EXPECT_TRUE(std::isfinite(c.y));
    }
}

TEST_F(SpritePaths, PathsWithoutAWayEndEveryUpdate) {
    // In the expected place it also serves as a mark: with x alone not a number the sprite may be
    // anywhere on the path, with x and y both so the place is not checked.
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<D3DXVECTOR3> points;
        unsigned speedRaw;
        D3DXVECTOR3 at;
    };
    const Case cases[] = {
        {"all points in one place", {{5, 5, 0}, {5, 5, 0}, {5, 5, 0}}, 100, {5, 5, 0}},
        {"one point", {{7, 8, 0}}, 100, {7, 8, 0}},
        {"no points", {}, 100, {0, 0, 0}},
        {"the greatest speed", {{0, 0, 0}, {10, 0, 0}}, 0xFFFFFFFFu, {nan, 0, 0}},
        {"a point not a number", {{0, 0, 0}, {nan, 0, 0}, {10, 0, 0}}, 100, {nan, nan, nan}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite(c.points, c.speedRaw);
        // Getting past this line is the main check: a walker that never used up its step would
        // keep the test from ending.
        Updates(5);
        const D3DXVECTOR3 at = Centre();
        if (std::isnan(c.at.x) && std::isnan(c.at.y)) continue;  // it ended: that is all
        if (std::isnan(c.at.x)) {
            EXPECT_GE(at.x, 0.0f);
            EXPECT_LE(at.x, 10.0f);
        } else {
            EXPECT_EQ(at, c.at);
        }
    }
}

TEST_F(SpritePaths, Orientations) {
    struct Case {
        const char* name;
        std::vector<D3DXVECTOR3> points;
        int orientation;
        int updates;
        D3DXVECTOR3 corner0, corner2;  // from the centre
    };
    // At 10 a update 3 updates are 30 units out; 13 reach the end at 100 and come 30 back. The
    // same path thus shows both directions of motion.
    const std::vector<D3DXVECTOR3> leftwards{{100, 50, 0}, {0, 50, 0}};
    const std::vector<D3DXVECTOR3> down{{50, 0, 0}, {50, 100, 0}};
    const Case cases[] = {
        {"upright", leftwards, 0, 3, {-10, 5, 0}, {10, 5, 0}},
        {"mirrored while going left", leftwards, 2, 3, {10, 5, 0}, {-10, 5, 0}},
        {"not on the way back", leftwards, 2, 13, {-10, 5, 0}, {10, 5, 0}},
        {"mirrored vertically while going down", down, 3, 3, {-10, -5, 0}, {10, -5, 0}},
        {"not going up", down, 3, 13, {-10, 5, 0}, {10, 5, 0}},
        {"turned a quarter on a vertical run: the width along the motion", down, 1, 3, {5, -10, 0}, {5, 10, 0}},
        {"turned back on the way up", down, 1, 13, {-5, 10, 0}, {-5, -10, 0}},
        {"no mirror going right", {{0, 50, 0}, {100, 50, 0}}, 2, 3, {-10, 5, 0}, {10, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite(c.points, 100, c.orientation);  // 10 a update: 10 updates to the end
        Updates(c.updates);
        const D3DXVECTOR3 centre = Centre();
        const std::vector<DX_V::PCT> v = Vertices();
        ASSERT_EQ(v.size(), 4u);
        // Measured from the centre, so the expected corners do not depend on how far the sprite
        // has walked.
        EXPECT_NEAR(v[0].x - centre.x, c.corner0.x, 1e-4f);
        EXPECT_NEAR(v[0].y - centre.y, c.corner0.y, 1e-4f);
        EXPECT_NEAR(v[2].x - centre.x, c.corner2.x, 1e-4f);
        EXPECT_NEAR(v[2].y - centre.y, c.corner2.y, 1e-4f);
        // The other two corners mirror the first two through the centre.
        EXPECT_NEAR(v[3].x - centre.x, -c.corner0.x, 1e-4f);
        EXPECT_NEAR(v[1].y - centre.y, -c.corner2.y, 1e-4f);
        // The texture coordinates stay with their vertices in every case: a mirror or a turn moves
        // the corners instead.
        EXPECT_EQ(v[0].u, 0.0f);
        EXPECT_EQ(v[3].u, 1.0f);
    }
}

TEST_F(Paths, SingleObjectPathDrawnWhereItHasGot) {
    auto sprite = [&](KVI_SigleObjectPath& made) {
        auto* a = new DX_SmartPnt();
        a->value = D3DXVECTOR3(8, 24, 0);
        auto* b = new DX_SmartPnt();
        b->value = D3DXVECTOR3(56, 24, 0);
        made.path.points = {VX_SafePtr<DX_SmartPnt>(a), VX_SafePtr<DX_SmartPnt>(b)};
        // 1 a update at steps of 1/30 s, the same distance per update as this raw speed gives at
        // 0.1 s.
        made.pathSpeed.SetValue(10u);  // 1 a update
        made.params.size.value = 100;
        made.params.colours.colours.value = {0x00FF0000u};  // blue
        GivePicture(made.params, 8);
    };
    KVI_SigleObjectPath made;
    sprite(made);
    const std::vector<D3DCOLOR> plain = Draw(nullptr, 0);
    PictureUnder(document, device.get(), made.params.pictures.value.links[0], 8, 8);
    // The background already has blue at 0x80, so more than 240 is asked for, with red and green
    // almost gone.
    auto blue = [](D3DCOLOR c) { return Channel(c, 0) > 240 && Channel(c, 16) < 20 && Channel(c, 8) < 20; };
    std::vector<D3DCOLOR> px = Draw(&made, 1);  // at (9, 24): x 5 .. 13
    EXPECT_TRUE(blue(At(px, 9, 24)));
    // This sample and the next are near opposite corners of the 8 x 8 quad, which covers y 20 to
    // 28, so its size is checked as well as its place.
    EXPECT_TRUE(blue(At(px, 6, 21)));
    EXPECT_TRUE(blue(At(px, 12, 27)));
    EXPECT_TRUE(test_support::ColorNear(At(px, 40, 24), At(plain, 40, 24), 2));
    EXPECT_TRUE(test_support::ColorNear(At(px, 9, 32), At(plain, 9, 32), 2));
    // A new Draw walks from the first point again: 8 + 31 = 39, not 31 further than before.
    px = Draw(&made, 31);  // at (39, 24)
    EXPECT_TRUE(blue(At(px, 40, 24)));
    EXPECT_TRUE(test_support::ColorNear(At(px, 9, 24), At(plain, 9, 24), 2)) << "it has left";
}

}  // namespace
