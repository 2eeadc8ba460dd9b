// The control base through a control of the test's own: its clock, the newborns' spread over a
// step, the pre-warm, the set-up of a newborn in draw order, the size and opacity factors, the
// quads it writes into its render object, and its archive section in every stored version.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/particles/controls/control_support.h"
#include "tests/support/PixelFixture.h"
#include "tools/scene_objects/particle_controls.h"

using namespace controls_test;
namespace so = tools::scene_objects;

namespace {

// Drives the particle control through a test control with set step cost, emission count and life,
// and checks its clock, population, vertices and stored form. A fixture test configures a control,
// passes it to Build, and then works on the copy that the render object holds, since that copy is
// the one that steps and emits. Counters on the copy tell how many steps and emissions took place.
// The archive tests need no render object: they write a section into memory, load it into a fresh
// control and compare the parameter block. Random results are checked by seeding the generator
// twice, or by bounds.
class Control : public test_support::PixelFixture {
protected:
    // The render object made as a slide makes it, around a clone of `made`.
    KVI_ParticleSystemMech& Build(TestControl& made) {
        // The fixture takes ownership of the raw pointer. A second Build in one test destroys the
        // former object, so references taken from it must not be used afterwards. The cast is
        // unchecked and relies on the control creating this type.
        mech.reset(static_cast<KVI_ParticleSystemMech*>(made.CreateRenderObject()));
        return *mech;
    }
    // Despite its name this copies nothing: it returns the control inside the render object, so
    // Build must have run first and the reference is good only while `mech` stays in place.
    TestControl& Clone() { return static_cast<TestControl&>(*mech->Control()); }

    std::unique_ptr<KVI_ParticleSystemMech> mech;
};

// Update takes an absolute time and works out the step from the time of the call before; Step,
// used in other tests, takes the step itself.
TEST_F(Control, UpdateClampsTheStepAndScalesItBySpeed) {
    TestControl made;
    made.preWarm = 0;
    Build(made);
    TestControl& c = Clone();
    struct Step {
        float t, step;
    };
    // Speed raw 100 (1.0): 0.1 -> 0.1; a jump of 0.5 -> 0.2; back in time -> 0; speed 0.5 halves.
    for (const Step s : {Step{0.1f, 0.1f}, Step{0.6f, 0.2f}, Step{0.3f, 0.0f}, Step{0.4f, 0.1f}}) {
        // The going back to 0.3 yields no step but is remembered: the next call at 0.4 counts 0.1
        // from there, not zero until 0.6 is passed again.
        c.Update(s.t);
        EXPECT_NEAR(c.speed.step, s.step, 1e-6f) << "t " << s.t;
    }
    // From 0.4 to 0.6 is 0.2, halved to 0.1. The running total is then 0.1 + 0.2 + 0 + 0.1 + 0.1 =
    // 0.5, so it sums the clamped, scaled steps and not the time passed in.
    c.speed.SetValue(50u);
    c.Update(0.6f);
    EXPECT_NEAR(c.speed.step, 0.1f, 1e-6f);
    EXPECT_NEAR(c.speed.running, 0.5f, 1e-5f);
}

TEST_F(Control, NewbornsAreSpreadOverTheStep) {
    TestControl made;
    made.preWarm = 0;
    made.perStep = 3;
    made.recordFirstStep = true;
    Build(made);
    TestControl& c = Clone();
    // Drops whatever was recorded before the step under test, so that the three entries below come
    // from it alone.
    c.firstSteps.clear();
    c.Step(0.3f);
    ASSERT_EQ(c.firstSteps.size(), 3u);
    // Newborn i of n gets a first step of i * step / n, here 0.3 / 3 = 0.1 apart. Without the
    // spread the three would move as one clump.
    EXPECT_FLOAT_EQ(c.firstSteps[0], 0.0f);
    EXPECT_FLOAT_EQ(c.firstSteps[1], 0.1f);
    EXPECT_FLOAT_EQ(c.firstSteps[2], 0.2f);
}

// A pre-warm of a minute whose steps take 5 ms each would hold the slide's start for 3 s: it
// stops when the pre-warms' shared allowance is spent, having run its first step, and a pause
// before the next restart fills the allowance again.
TEST_F(Control, AHeavyPreWarmStopsWhenTheSharedAllowanceIsSpent) {
    TestControl made;
    made.preWarm = 60.0f;
    made.stepCost = std::chrono::milliseconds(5);
    // Waits until the allowance is full, because it is shared and tests run before this one may
    // have spent it.
    std::this_thread::sleep_for(PreWarmAllowance::RefillGap);
    Build(made);
    TestControl& c = Clone();
    // A minute in steps of 0.1 s: the count if nothing cut the pre-warm short.
    const int full = 600;
    // The steps that fit into the allowance, and one more for the step under way when it runs out.
    // The checks are bounds because the exact count depends on how the machine schedules the run.
    const int most = int(PreWarmAllowance::Burst / made.stepCost) + 1;
    EXPECT_GE(c.preWarmSteps, 1);
    EXPECT_LE(c.preWarmSteps, most);
    // At once again: what is left of the allowance, the first step at the least.
    c.Restart();
    EXPECT_GE(c.preWarmSteps, 1);
    // Half of the full count leaves wide room for slow or fast machines, yet a pre-warm that
    // ignored the allowance would reach 600 and fail.
    EXPECT_LT(c.preWarmSteps, full / 2);
    std::this_thread::sleep_for(PreWarmAllowance::RefillGap);
    c.Restart();
    // One step would run even with nothing left, so only a count above one shows the refill.
    EXPECT_GT(c.preWarmSteps, 1) << "a pause refills the allowance";
    EXPECT_LE(c.preWarmSteps, most);
}

TEST_F(Control, RestartPreWarmsContinuousControlsAndClearsTheOthers) {
    // These pre-warms run whole only with a full allowance, whatever a test before spent.
    std::this_thread::sleep_for(PreWarmAllowance::RefillGap);
    TestControl made;
    made.perStep = 1;
    // Longer than the pre-warm, so no particle dies and the population must equal the number of
    // emissions.
    made.life = 100;
    Build(made);
    TestControl& c = Clone();
    // After fifty steps the sum still lies under the target, so the loop takes one step more.
    // Changing the sum to a counter or the type to double would shift these counts.
    EXPECT_EQ(c.preWarmSteps, 51) << "the float sum of fifty 0.1 steps is just below 5";
    EXPECT_EQ(c.emissions, 51);
    EXPECT_EQ(c.particles.Size(), 51u);
    EXPECT_EQ(mech->QuadCount(0), 0u) << "pre-warm steps write no quads";
    EXPECT_EQ(c.params.spinSpeed.running, 0.0f) << "nor advance the clocks";

    // The float sum passes 15 at its 150th step already; 0 turns the pre-warm off.
    for (auto [warm, steps] : {std::pair{8.0f, 81}, {15.0f, 150}, {0.0f, 0}}) {
        TestControl other;
        other.preWarm = warm;
        other.perStep = 1;
        // Replaces the render object, so `c` from above must not be used from here on.
        Build(other);
        EXPECT_EQ(Clone().preWarmSteps, steps) << "pre-warm " << warm;
    }

    TestControl randomTimed;
    randomTimed.perStep = 1;
    // Switches the control away from continuous emission. The pre-warm setting keeps its default,
    // so the empty list comes from the timing and not from a pre-warm of zero.
    randomTimed.timing.value = 1;
    Build(randomTimed);
    EXPECT_TRUE(Clone().particles.Empty());
    EXPECT_EQ(Clone().emissions, 0);
}

// A copy made from a running control outlives its source: its particles are its own, coloured
// from its own block, however long it runs after the source is gone.
TEST_F(Control, ACopyOfARunningControlOutlivesItsSource) {
    TestControl made;
    made.perStep = 2;
    // Long enough for particles born in the source to live through the steps below, which is what
    // makes the colour check reach them.
    made.life = 100;
    made.preWarm = 1;
    made.params.colours.colours.value = {0x000000FFu};  // red
    Build(made);
    ASSERT_FALSE(Clone().particles.Empty());
    // The first call fetches the control in the render object, the second makes the real copy,
    // which the test then owns.
    std::unique_ptr<KVI_ParticleSystemCtrl> copy(Clone().Clone());
    // Set after copying, so source and copy differ and the colour tells which block a particle
    // reads.
    copy->params.colours.colours.value = {0x0000FF00u};  // green
    // Destroys the source before the copy steps. A routine still bound to the source's block would
    // now read freed memory.
    mech.reset();
    for (int i = 0; i < 5; ++i) copy->Step(0.1f);
    ASSERT_FALSE(copy->particles.Empty());
    // Particles born red must have turned green too, so the copied routines read the copy's block
    // at each step and keep no colour from birth.
    for (const auto& p : copy->particles) EXPECT_EQ(p->colour, 0x0000FF00u);
}

TEST_F(Control, InitParticleDrawsInItsOrder) {
    TestControl made;
    made.preWarm = 0;
    made.params.pictures.value.columns = 4;
    made.params.pictures.value.rows = 3;
    made.params.spinJitter.SetValue(50u);  // j = 0.5
    made.params.spinDirection.value = 2;
    made.params.startAngle.value = 30;
    made.params.angleSpread.value = 10;
    Build(made);
    TestControl& c = Clone();

    // Records the draws first, then seeds again with the same number so that the control receives
    // the same sequence. Adding, dropping or reordering a draw in the set-up shifts the later
    // indices and fails here.
    platform::SeedRand(99);
    std::vector<int> draws;
    for (int i = 0; i < 9; ++i) draws.push_back(platform::Rand());
    // Maps a draw from 0 .. 32767 to 0 .. 1, both ends included.
    auto r = [&](int i) { return float(draws[std::size_t(i)]) / 32767.0f; };

    platform::SeedRand(99);
    c.perStep = 1;
    // A step of zero still emits, so the newborn can be examined before time has moved it.
    c.Step(0);
    ASSERT_EQ(c.particles.Size(), 1u);
    const RoutineParticle& p = *c.particles[0];
    // The cell holds width, height, left and top as fractions of the picture: 4 columns give a
    // width of 0.25, and a draw of 6 gives column 6 % 4 = 2, left edge 0.5.
    EXPECT_FLOAT_EQ(p.cell[0], 0.25f);
    EXPECT_FLOAT_EQ(p.cell[1], 1.0f / 3);
    EXPECT_FLOAT_EQ(p.cell[2], float(draws[0] % 4) / 4);
    EXPECT_FLOAT_EQ(p.cell[3], float(draws[1] % 3) / 3);
    // draw 2: the colour routine's value; 3: the spin factor; 4 and 5: size and opacity values;
    // 6: the spin's sign; 7: the start angle.
    const float f = r(3) * 0.5f + 0.5f;
    EXPECT_FLOAT_EQ(p.values[ValueSize], r(4));
    EXPECT_FLOAT_EQ(p.values[ValueOpacity], r(5));
    // Direction 2 leaves the sign to chance, one more draw: even turns one way, odd the other.
    EXPECT_FLOAT_EQ(p.values[ValueSpin], draws[6] % 2 == 0 ? f : -f);
    D3DXMATRIX expected;
    // The angle is 30 plus or minus 10 degrees: a scaled draw of 0 gives 20, of 1 gives 40. It is
    // negated before the conversion to radians.
    D3DXMatrixRotationZ(&expected, -(30 + r(7) * 20 - 10) * 3.14159265f / 180);
    // These two elements are the cosine and sine of a turn about Z and so determine it.
    EXPECT_NEAR(p.orientation._11, expected._11, 1e-6f);
    EXPECT_NEAR(p.orientation._12, expected._12, 1e-6f);
    EXPECT_EQ(p.colour, 0x00FFFFFFu) << "mode 0: the first colour, set at birth";
}

TEST_F(Control, InitParticleGivesGravityAndAirResistanceOnlyWithPhysics) {
    // Bit 0 of the options switches physics on. Mode 1 pulls towards positive y, mode 2 the other
    // way, mode 0 not at all; a raw gravity of 3 becomes 15. The last row shows that air
    // resistance does not depend on the gravity mode.
    for (auto [options, mode, accel, routines] :
         {std::tuple{0, 1, 0.0f, 1u}, {1, 1, 15.0f, 2u}, {1, 2, -15.0f, 2u}, {1, 0, 0.0f, 2u}}) {
        TestControl made;
        made.preWarm = 0;
        made.params.options = options;
        made.params.gravityMode.value = mode;
        made.params.gravity.SetValue(3u);
        made.params.airResistance.SetValue(20u);
        Build(made);
        TestControl& c = Clone();
        c.perStep = 1;
        c.Step(0);
        const RoutineParticle& p = *c.particles[0];
        EXPECT_FLOAT_EQ(p.acceleration.y, accel) << "options " << options << " mode " << mode;
        EXPECT_EQ(p.routines.size(), routines) << "colour, then air resistance";
    }
}

TEST_F(Control, SizeAndOpacityFactors) {
    ParticleSysParams block;
    block.sizeSpread.SetValue(40u);
    // The envelope is in percent: rise until 20 % of life, hold until 80 %, start from 0, end at
    // 50. Index 0 and 1 are thus times, 2 and 3 are levels.
    for (int i = 0; i < 4; ++i) block.sizeEnvelope[std::size_t(i)].SetValue(
        std::array<unsigned, 4>{20, 80, 0, 50}[std::size_t(i)]);
    RoutineParticle p(D3DXVECTOR3(0, 0, 0));
    p.SetAgeRoutine(RoutineHolder(new IPR_ConstantAge(2.0f)));
    p.values[ValueSize] = 0.5f;
    p.multipliers[MultSize] = 2.0f;
    // Spread 0.4 times the particle's value 0.5 takes off 0.2, and the multiplier 2 doubles the
    // rest: 0.8 * 2 = 1.6.
    const float r = (1 - 0.4f * 0.5f) * 2.0f;
    // With a life of 2, age 0.5 is 25 % and lies on the plateau. Age 0.2 is 10 %, halfway up the
    // rise from 0, so 0.5. Age 1.8 is 90 %, halfway down from 1 to 0.5, so 0.75.
    for (auto [age, factor] : {std::pair{0.5f, r}, {0.2f, 0.5f * r}, {1.8f, 0.75f * r}}) {
        p.Age() = age;
        EXPECT_NEAR(block.SizeFactor(p), factor, 1e-5f) << "age " << age;
    }
    // Bit 2: the size value alone.
    block.options = ParticleSysParams::OptionSizeIsValue;
    // Spread, envelope and multiplier all drop out; with them the plateau would give (1 - 0.4 *
    // 0.25) * 2 = 1.8.
    p.values[ValueSize] = 0.25f;
    EXPECT_FLOAT_EQ(block.SizeFactor(p), 0.25f);
    // Without an age routine the envelope runs over an age of 1; the opacity has its own.
    RoutineParticle q(D3DXVECTOR3(0, 0, 0));
    q.Age() = 0.5f;
    q.multipliers[MultOpacity] = 0.5f;
    EXPECT_FLOAT_EQ(block.OpacityFactor(q), 0.5f);
    block.options = ParticleSysParams::OptionOpacityIsValue;
    // The multiplier of 0.5 set above must have no effect now, or the result would be 0.15.
    q.values[ValueOpacity] = 0.3f;
    EXPECT_FLOAT_EQ(block.OpacityFactor(q), 0.3f);
}

TEST_F(Control, WriteQuadsLaysOutOneQuadPerParticle) {
    TestControl made;
    made.preWarm = 0;
    made.params.size.value = 10;
    made.params.colours.colours.value = {0x00336699u};
    made.params.colours.transparency.SetValue(50u);  // byte 127
    Build(made);
    TestControl& c = Clone();
    // Two particles by hand: one plain, one turned by 90 degrees on a sprite cell.
    for (int i = 0; i < 2; ++i) {
        ParticleHolder& p = c.particles.AddParticle(D3DXVECTOR3(20.0f + 10 * i, 30, 0));
        p->colour = 0x00336699u;
        // The centre of a quad is shifted along direction and side by these multipliers. Zero puts
        // it exactly on the position.
        p->multipliers[MultForward] = 0;
        p->multipliers[MultSide] = 0;
    }
    c.particles[1]->cell = {0.5f, 0.5f, 0.5f, 0.0f};
    D3DXMatrixRotationZ(&c.particles[1]->orientation, 3.14159265f / 2);
    // Writes the quads directly, without a step, so the colours, cells and multipliers set by hand
    // stay as they are.
    c.params.WriteQuads(c.particles, *mech, 10.0f, 0);
    ASSERT_EQ(mech->QuadCount(0), 2u);
    // The layer is one flat run of vertices, four to a particle in list order, so the second
    // particle starts at v[4].
    DX_V::PCT* v = mech->LockLayer(0);
    ASSERT_NE(v, nullptr);
    // Corners: Q - U/2 + V/2, Q - U/2 - V/2, Q + U/2 + V/2, Q + U/2 - V/2.
    const float xs[4] = {15, 15, 25, 25}, ys[4] = {35, 25, 35, 25};
    const float us[4] = {0, 0, 1, 1}, vs[4] = {1, 0, 1, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, xs[k]) << k;
        EXPECT_FLOAT_EQ(v[k].y, ys[k]) << k;
        EXPECT_FLOAT_EQ(v[k].u, us[k]) << k;
        EXPECT_FLOAT_EQ(v[k].v, vs[k]) << k;
        // Alpha: opacity factor 1 x byte 127; COLORREF 0x336699 is R 0x99, G 0x66, B 0x33.
        EXPECT_EQ(v[k].color, 0x7F996633u) << k;
    }
    // Turned by 90 degrees: U = (0, 10), V = (-10, 0); the cell maps u to 0.5 .. 1.
    EXPECT_NEAR(v[4].x, 30 - 5, 1e-4f);
    // Corner 0 is (30, 30) - (0, 5) + (-5, 0) = (25, 25), and corner 2 adds U/2 instead: (25, 35).
    // The tolerance is there because the cosine of a rounded right angle is not exactly zero.
    EXPECT_NEAR(v[4].y, 30 - 5, 1e-4f);
    EXPECT_NEAR(v[6].x, 30 - 5, 1e-4f);
    EXPECT_NEAR(v[6].y, 30 + 5, 1e-4f);
    // The base coordinate is scaled by the cell's size and moved by its offset: 0 * 0.5 + 0.5 at
    // the left, 1 * 0.5 + 0.5 at the right.
    EXPECT_FLOAT_EQ(v[4].u, 0.5f);
    EXPECT_FLOAT_EQ(v[6].u, 1.0f);
    EXPECT_FLOAT_EQ(v[4].v, 0.5f);
    mech->UnlockLayer(0);
}

TEST_F(Control, QuadLayersGrowOnlyAndMirrorTheirBase) {
    TestControl made;
    made.preWarm = 0;
    Build(made);
    ParticleSysParams& block = Clone().params;
    mech->SetLayerQuadCount(0, 100, nullptr, block);
    EXPECT_EQ(mech->Capacity(0), 100u);
    // Kept to compare identity: an equal capacity alone would not show whether the buffer had been
    // made anew.
    const IDirect3DVertexBuffer9* buffer = mech->Layer(0).vertices.buffer.Get();
    mech->SetLayerQuadCount(0, 10, nullptr, block);
    EXPECT_EQ(mech->QuadCount(0), 10u);
    EXPECT_EQ(mech->Capacity(0), 100u);
    EXPECT_EQ(mech->Layer(0).vertices.buffer.Get(), buffer) << "buffers are kept";
    // The base corners from the picture's extents, swapped by the mirror flags.
    TextureFrames frames;
    // Extents below 1 stand for a picture that fills only part of its texture, so mirroring has to
    // swap 0 with the extent and not with 1.
    frames.uExtent = 0.75f;
    frames.vExtent = 0.5f;
    struct Case {
        int h, v;
        std::array<float, 8> uv;
    };
    // Four u, v pairs in the corner order of the quads. The horizontal flag exchanges 0 and 0.75
    // in the u places, the vertical one 0 and 0.5 in the v places.
    for (const Case& c : {Case{0, 0, {0, 0.5f, 0, 0, 0.75f, 0.5f, 0.75f, 0}},
                          Case{1, 0, {0.75f, 0.5f, 0.75f, 0, 0, 0.5f, 0, 0}},
                          Case{1, 1, {0.75f, 0, 0.75f, 0.5f, 0, 0, 0, 0.5f}}}) {
        block.mirrorHorizontal.value = c.h;
        block.mirrorVertical.value = c.v;
        mech->SetLayerQuadCount(0, 1, &frames, block);
        EXPECT_EQ(mech->BaseUV(0), c.uv) << "mirror " << c.h << c.v;
    }
    EXPECT_EQ(mech->LockLayer(3), nullptr) << "no such layer";
}

TEST_F(Control, PackedColourAndGlowSwitch) {
    TestControl made;
    made.preWarm = 0;
    made.params.colours.colours.value = {0x000000FFu};
    Build(made);
    DX_V::PCT v[4];
    mech->PackQuadColour(0.5f, v);
    EXPECT_EQ(v[0].color, 0x80FF0000u) << "byte 255 x 0.5 gives alpha 128";
    // The bytes of the COLORREF are reversed for the vertex: 0x010203 becomes 0x030201. An alpha
    // of 300 is held at 255 and cannot spill into other bits.
    SetQuadColour(0x00010203u, v, 300.0f);
    EXPECT_EQ(v[3].color, 0xFF030201u) << "alpha clamped";
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the
    // conversion; the result is fully transparent.
    SetQuadColour(0, v, std::nanf(""));
    EXPECT_EQ(v[0].color >> 24, 0u);

    TestControl& c = Clone();
    {
        c.params.glowMode.value = 1;
        EXPECT_FALSE(mech->NeedsScreenCopy());
        c.params.glowMode.value = 2;
        EXPECT_TRUE(mech->NeedsScreenCopy());
        // Visibility counts for the copy needed now, but not for the question whether the object
        // reads the frame below at all. Showing it again then finds its targets in place.
        mech->SetVisible(false);
        EXPECT_FALSE(mech->NeedsScreenCopy()) << "a hidden object reads nothing";
        EXPECT_TRUE(mech->ReadsFrameBelow()) << "but its slide keeps the targets it will read";
        c.params.glowMode.value = 1;
        EXPECT_FALSE(mech->ReadsFrameBelow());
    }
}

TEST_F(Control, AChangeOfPicturesPicksNewCells) {
    TestControl made;
    made.preWarm = 0;
    Build(made);
    TestControl& c = Clone();
    c.perStep = 20;
    c.Step(0);
    // One picture in one cell: the width is the whole picture.
    for (auto& p : c.particles) EXPECT_EQ(p->cell[0], 1.0f);
    VX_NamedFileLinkData grid = c.params.pictures.value;
    grid.columns = 2;
    grid.rows = 0;  // held at one row
    // No step follows, so the particles already alive must get their cells from this call.
    c.params.pictures.SetValue(grid);
    int right = 0;
    for (auto& p : c.particles) {
        EXPECT_EQ(p->cell[0], 0.5f);
        EXPECT_EQ(p->cell[1], 1.0f);
        EXPECT_EQ(p->cell[3], 0.0f);
        // Counts the particles in the right column; the comparison adds 0 or 1.
        right += p->cell[2] == 0.5f;
    }
    // With fair picks all twenty would share one column in 2 of 2^20 cases, so both columns are
    // expected to appear.
    EXPECT_GT(right, 0);
    EXPECT_LT(right, 20);
}

TEST_F(Control, ThePopulationStopsAtTheCeiling) {
    TestControl made;
    made.preWarm = 0;
    // Ten steps offer 40,000 particles and none dies in that time, so the ceiling must lie below
    // that number for the test to reach it.
    made.perStep = 4000;
    made.life = 1000;
    Build(made);
    TestControl& c = Clone();
    for (int i = 0; i < 10; ++i) c.Step(0.1f);
    // The population may pass the ceiling by less than one batch: a batch begun below it is added
    // whole, and the next one is held back.
    EXPECT_LT(c.particles.Size(), KVI_ParticleSystemCtrl::MaxLiveParticles + 4000);
    EXPECT_GE(c.particles.Size(), KVI_ParticleSystemCtrl::MaxLiveParticles);
}

// ---- archive ------------------------------------------------------------------------------

struct Loaded {
    TestControl control;
    bool ok = false;
};

// Writes a section of the given section and block version and reads it back. The header is read
// here because Load expects the version from it and continues right after it.
std::unique_ptr<Loaded> LoadSection(const so::ParticleBlockFields& f, int version, int pv) {
    ArchiveWriter w;
    so::ParticleControlSection(w, f, version, pv);
    ObjectTail(w);
    auto out = std::make_unique<Loaded>();
    MemoryArchive archive(w.Data().data(), w.Size());
    const std::int32_t v = archive->ReadSectionHeader();
    // Success also needs the archive used up. A loader that skips a field of some version leaves
    // bytes over and fails, even if the values it did read look right.
    out->ok = out->control.Load(*archive, v) && !archive->Failed() && archive->Remaining() == 0;
    return out;
}

// Gives values that differ from the defaults wherever the version test tells a stored field from
// an absent one, so a field that was not read shows up.
so::ParticleBlockFields Distinct() {
    so::ParticleBlockFields f;
    f.pictureName = u"Glint";
    f.pictures = {{u"a.png", 11}, {u"b.png", 12}};
    f.columns = 3;
    f.rows = 2;
    f.effect = {u"particles.fx", 5};
    f.frameSpeedRaw = 30;
    f.reverseFrames = 1;
    f.mirrorVertical = 1;
    f.mirrorHorizontal = 0;
    f.size = 24;
    f.colours = {0x00112233u, 0x00445566u, 0x00778899u};
    f.colourMode = 2;
    f.colourSource = 1;
    f.transparencyRaw = 40;
    f.sizeEnvelope[0] = 10, f.sizeEnvelope[1] = 70, f.sizeEnvelope[2] = 5, f.sizeEnvelope[3] = 6;
    f.opacityEnvelope[0] = 15, f.opacityEnvelope[1] = 75, f.opacityEnvelope[2] = 7;
    f.sizeSpreadRaw = 20;
    f.opacitySpreadRaw = 30;
    f.spinDirection = 1;
    f.spinSpeedRaw = 8;
    f.spinJitterRaw = 25;
    f.blendMode = 1;
    f.rotationMode = 1;
    f.startAngle = 45;
    f.angleSpread = 12;
    f.glowMode = 2;
    f.glowBlurReduction = 60;
    f.glowColour = 0x00FF8040;
    f.glowBrightnessRaw = 50;
    f.glowBlurPasses = 3;
    f.opacityOscillation = {1, 20, 60};
    f.sizeOscillation = {2, 30, 70};
    f.options = 0x15;
    f.gravityMode = 2;
    f.gravityRaw = 9;
    f.airResistanceRaw = 33;
    f.forwardWobble = {1, 40, 7};
    f.sideWobble = {2, 45, 8};
    f.speedRaw = 150;
    return f;
}

TEST(ControlArchive, EveryBlockVersionReadsItsFieldsAndLeavesTheRestAtDefaults) {
    const so::ParticleBlockFields f = Distinct();
    // The conditions on `pv` below state the block version in which a field first appears. A new
    // field needs a new version and such a condition, or older sections would be read out of step.
    for (int pv = 1; pv <= 11; ++pv) {
        SCOPED_TRACE("block version " + std::to_string(pv));
        auto loaded = LoadSection(f, 5, pv);
        ASSERT_TRUE(loaded->ok);
        const ParticleSysParams& b = loaded->control.params;
        EXPECT_EQ(b.pictureName.value, u"Glint");
        ASSERT_EQ(b.pictures.value.links.size(), 2u);
        EXPECT_EQ(b.pictures.value.links[1].GetPath(), u"b.png");
        // The path and value of the link itself repeat the first picture of the list.
        EXPECT_EQ(b.pictures.value.path, u"a.png");
        EXPECT_EQ(b.pictures.value.value, 11);
        EXPECT_EQ(b.pictures.value.columns, pv >= 7 ? 3u : 1u);
        EXPECT_EQ(b.effectFile.GetPath(), u"particles.fx");
        EXPECT_FLOAT_EQ(b.frameSpeed.Derived(), 0.3f);
        EXPECT_EQ(b.reverseFrames.value, 1);
        EXPECT_EQ(b.mirrorVertical.value, 1);
        EXPECT_EQ(b.size.value, 24u);
        // Before version 11 two colours are stored, from then on the whole list.
        EXPECT_EQ(b.colours.colours.value.size(), pv >= 11 ? 3u : 2u);
        EXPECT_EQ(b.colours.colours.value[0], 0x00112233u);
        EXPECT_EQ(b.colours.firstMode.value, pv >= 11 ? 2 : 0);
        // 40 % of 255 is 102, and the derived value is the opacity that remains: 153.
        EXPECT_EQ(b.colours.transparency.Derived(), 255 - 102);
        EXPECT_EQ(b.sizeEnvelope[0].value, pv >= 2 ? 10u : 0u);
        EXPECT_FLOAT_EQ(b.opacitySpread.Derived(), pv >= 2 ? 0.3f : 0.0f);
        EXPECT_EQ(b.spinDirection.value, pv >= 2 ? 1 : 0);
        // A raw unit of spin speed is 0.05, so 8 gives 0.4. The jitter below is turned round: 1 -
        // 0.25 = 0.75, and 1 when nothing is stored.
        EXPECT_FLOAT_EQ(b.spinSpeed.Derived(), pv >= 2 ? 0.4f : 0.0f);
        EXPECT_FLOAT_EQ(b.spinJitter.Derived(), pv >= 2 ? 0.75f : 1.0f);
        EXPECT_EQ(b.blendMode.value, pv >= 2 ? 1 : 0);
        EXPECT_EQ(b.sizeEnvelope[3].value, pv >= 3 ? 6u : 0u);
        EXPECT_EQ(b.opacityEnvelope[2].value, pv >= 3 ? 7u : 0u);
        EXPECT_EQ(b.opacityEnvelope[3].value, 0u) << "never stored";
        // Before version 4 the rotation follows the spin speed.
        EXPECT_EQ(b.rotationMode.value, pv >= 4 ? 1 : (pv >= 2 ? 2 : 0));
        EXPECT_EQ(b.startAngle.value, pv >= 4 ? 45u : 0u);
        EXPECT_EQ(b.glowMode.value, pv >= 5 ? 2 : 0);
        EXPECT_EQ(b.glowBlur->quality.value, pv >= 5 ? 60u : 50u);
        EXPECT_EQ(b.glowColour.value, pv >= 5 ? 0x00FF8040u : 0x00FFFFu);
        EXPECT_FLOAT_EQ(b.glowBrightness.Derived(), pv >= 5 ? 1.0f : 2.0f);
        EXPECT_EQ(b.glowBlurPasses.value, pv >= 5 ? 3 : 2);
        EXPECT_EQ(b.opacityOscillation.mode.value, pv >= 8 ? 1 : 0);
        EXPECT_EQ(b.sizeOscillation.amplitude.value, pv >= 8 ? 70u : 100u);
        EXPECT_EQ(b.options, pv >= 9 ? 0x15 : 0);
        EXPECT_FLOAT_EQ(b.gravity.Derived(), pv >= 9 ? 45.0f : 0.0f);
        EXPECT_FLOAT_EQ(b.airResistance.Derived(), pv >= 9 ? 0.33f : 0.0f);
        EXPECT_EQ(b.sideWobble.mode.value, pv >= 10 ? 2 : 0);
        EXPECT_FLOAT_EQ(b.forwardWobble.amplitude.Derived(), pv >= 10 ? 7.0f : 50.0f);
        // Speed and name belong to the section and not to the block, so they hold for the oldest
        // block as well.
        EXPECT_FLOAT_EQ(loaded->control.speed.Derived(), 1.5f);
        EXPECT_EQ(loaded->control.name, u"particles");
    }
}

TEST(ControlArchive, OlderSectionsNameTheirPictureByIndex) {
    struct Case {
        int version, index;
        const char16_t* name;
        float speed;
    };
    // The names are compared letter by letter, odd spelling included. An index outside the table,
    // 7 or -1, gives an empty name and the load still succeeds. The control's speed is read from
    // version 4 on and is 1 before.
    for (const Case& c : {Case{1, 0, u"Particle shape 1", 1.0f}, Case{2, 5, u"Rain dreop", 1.0f},
                          Case{3, 4, u"Bubble", 1.0f}, Case{3, 7, u"", 1.0f},
                          Case{3, -1, u"", 1.0f}, Case{4, 3, u"Sphere", 1.5f}}) {
        so::ParticleBlockFields f = Distinct();
        f.pictureIndex = c.index;
        auto loaded = LoadSection(f, c.version, 0);
        ASSERT_TRUE(loaded->ok) << "version " << c.version;
        const ParticleSysParams& b = loaded->control.params;
        EXPECT_EQ(b.pictureName.value, c.name) << "version " << c.version << " index " << c.index;
        EXPECT_EQ(b.pictures.value.path, u"a.png");
        EXPECT_EQ(b.colours.colours.value[0], 0x00112233u);
        EXPECT_EQ(b.colours.colours.value.size(), 2u);
        // The mirror flag came with section version 2; version 1 leaves it at 0.
        EXPECT_EQ(b.mirrorVertical.value, c.version >= 2 ? 1 : 0);
        EXPECT_FLOAT_EQ(loaded->control.speed.Derived(), c.speed);
    }
}

TEST(ControlArchive, ATruncatedSectionFailsWithoutHarm) {
    ArchiveWriter w;
    so::ParticleControlSection(w, Distinct(), 5, 11);
    ObjectTail(w);
    // The cuts fall near the header, early in the fields, in the middle and just before the end,
    // where only the tail is incomplete.
    for (std::size_t cut : {std::size_t(4), std::size_t(40), w.Size() / 2, w.Size() - 3}) {
        MemoryArchive archive(w.Data().data(), cut);
        TestControl control;
        const std::int32_t v = archive->ReadSectionHeader();
        // A short section may show itself in either way, by Load returning false or by the
        // archive's failed flag, so a caller has to look at both.
        EXPECT_FALSE(control.Load(*archive, v) && !archive->Failed()) << "cut at " << cut;
    }
}

}  // namespace
