// The routine particle's step order, the list's removal in one pass and the merge walk, the
// shared routines, conditions and modulations, and the emitter shapes and counters.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "particles/controls/KVI_ImetterGeom.h"
#include "particles/controls/ParticleRoutines.h"
#include "platform/win32/crt_random.h"

namespace {

// Checks the parts that particle effects are assembled from, without a control or a render object.
// Particles are placed on the z = 0 plane and given routines, then stepped by hand with round
// numbers so that ages, forces and positions can be computed beside them. A routine's result
// decides whether its particle lives on, and the list drops those that end. Emitters are asked for
// counts or batches directly, and their positions are compared with the shape. Where chance plays
// a part, the test seeds the generator or checks bounds.
D3DXVECTOR3 At(float x, float y) { return D3DXVECTOR3(x, y, 0); }

// A routine whose effect and result the test gives, counting its runs.
class Probe final : public InnerParticleRoutine {
public:
    explicit Probe(std::function<bool(float, RoutineParticle&)> f = nullptr) : f(std::move(f)) {}
    bool Update(float dt, RoutineParticle& p) override {
        ++runs;
        lastDt = dt;
        // Calling an empty std::function throws, so a probe without one just reports that the
        // particle lives on.
        return f ? f(dt, p) : true;
    }
    std::function<bool(float, RoutineParticle&)> f;
    int runs = 0;
    // Starts at a step that no test passes in, so a run with a step of 0 can be told from no run.
    float lastDt = -1;
};

TEST(RoutineParticle, StepRunsAgeRoutineFirstThenResetsAndRunsRoutinesInOrder) {
    RoutineParticle p(At(1, 2));
    p.SetAgeRoutine(RoutineHolder(new IPR_ConstantAge(1.0f)));
    std::vector<int> order;
    // The holder given to the particle below takes over the probe; the bare pointer only serves to
    // hand it on.
    auto* a = new Probe([&](float, RoutineParticle& q) {
        order.push_back(1);
        EXPECT_EQ(q.multipliers[MultSize], 1.0f) << "multipliers start every step at 1";
        EXPECT_EQ(q.force.x, 0.0f) << "force starts every step at 0";
        // These changes from the first step would show as 3 and 5 at the start of the second if
        // the particle did not reset them.
        q.multipliers[MultSize] *= 3;
        q.force.x = 5;
        return true;
    });
    auto* b = new Probe([&](float, RoutineParticle&) {
        order.push_back(2);
        return true;
    });
    p.AddRoutine(RoutineHolder(a), false);
    p.AddRoutine(RoutineHolder(b), false);
    EXPECT_TRUE(p.Update(0.25f));
    EXPECT_TRUE(p.Update(0.25f));
    // Both routines run in the order they were added, in both steps.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_FLOAT_EQ(p.Age(), 0.5f);
    // At rest: direction (0, 1, 0), side (-1, 0, 0).
    EXPECT_EQ(p.direction, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(p.side.x, -1.0f);
    EXPECT_EQ(p.side.y, 0.0f);
}

TEST(RoutineParticle, AnEndingAgeKeepsTheLastStepsStateAndRunsNothingElse) {
    RoutineParticle p(At(0, 0));
    p.SetAgeRoutine(RoutineHolder(new IPR_ConstantAge(1.0f)));
    auto* probe = new Probe([](float, RoutineParticle& q) {
        // Sets values unlike those a reset would give, so the checks after the end can tell
        // whether one happened.
        q.multipliers[MultOpacity] = 0.5f;
        q.force = At(7, 7);
        q.velocity = At(3, 4);
        return true;
    });
    p.AddRoutine(RoutineHolder(probe), false);
    // Steps of 0.25: alive after the fourth (age exactly 1), ended in the fifth.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(p.Update(0.25f)) << "step " << i + 1;
    // The age becomes 1.25, past the maximum of 1. The age routine has to run before the reset, or
    // a dying particle would lose its last opacity and force.
    EXPECT_FALSE(p.Update(0.25f));
    EXPECT_EQ(probe->runs, 4);
    EXPECT_EQ(p.multipliers[MultOpacity], 0.5f);
    EXPECT_EQ(p.force, At(7, 7));
    // The velocity (3, 4) has length 5, which gives the unit direction (0.6, 0.8).
    EXPECT_FLOAT_EQ(p.direction.x, 0.6f);
}

TEST(RoutineParticle, AFailingRoutineStopsTheLaterOnesButTheDirectionFollows) {
    RoutineParticle p(At(0, 0));
    auto* first = new Probe([](float, RoutineParticle& q) {
        // Changes the velocity and fails in the same run, so the direction below can come only
        // from work done after the failure.
        q.velocity = At(-2, 0);
        return false;
    });
    auto* later = new Probe();
    p.AddRoutine(RoutineHolder(first), false);
    p.AddRoutine(RoutineHolder(later), false);
    EXPECT_FALSE(p.Update(0.1f));
    EXPECT_EQ(later->runs, 0);
    // The direction is still updated from the velocity. The side is the direction turned by 90
    // degrees, (-y, x): for (-1, 0) that is (0, -1).
    EXPECT_EQ(p.direction, At(-1, 0));
    EXPECT_EQ(p.side.x, 0.0f);
    EXPECT_EQ(p.side.y, -1.0f);
}

TEST(RoutineParticle, AddRoutineRunsOnceWithZeroStepWhenAsked) {
    RoutineParticle p(At(0, 0));
    auto* now = new Probe();
    auto* later = new Probe();
    // The flag runs the routine at once with a step of 0, which lets its effect show on a newborn
    // before its first update without moving time.
    p.AddRoutine(RoutineHolder(now), true);
    p.AddRoutine(RoutineHolder(later), false);
    EXPECT_EQ(now->runs, 1);
    EXPECT_EQ(now->lastDt, 0.0f);
    EXPECT_EQ(later->runs, 0);
}

TEST(RoutineParticleList, UpdateRemovesTheDeadInOnePassKeepingTheOrder) {
    RoutineParticleList list;
    for (int i = 0; i < 6; ++i) {
        ParticleHolder& p = list.AddParticle(At(float(i), 0));
        // Particles 1, 2 and 5 end in their first step.
        if (i == 1 || i == 2 || i == 5)
            p->AddRoutine(RoutineHolder(new Probe([](float, RoutineParticle&) { return false; })),
                          false);
    }
    // A second holder keeps the particle alive after the list drops it, so its count can be read.
    ParticleHolder watched = list[1];
    list.Update(0.1f);
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(list[0]->position.x, 0.0f);
    // The survivors close up: particle 3 moves to index 1 and 4 to index 2. Two dead in a row and
    // one at the end cover the cases where a removal could skip a neighbour.
    EXPECT_EQ(list[1]->position.x, 3.0f);
    EXPECT_EQ(list[2]->position.x, 4.0f);
    // A holder left behind in the tail of the list after closing up would keep the count at 2.
    EXPECT_EQ(watched.UseCount(), 1) << "the list let go of the dead particle";

    // With nothing to keep, the pass has to empty the list altogether.
    RoutineParticleList all;
    for (int i = 0; i < 4; ++i)
        all.AddParticle(At(0, 0))->AddRoutine(
            RoutineHolder(new Probe([](float, RoutineParticle&) { return false; })), false);
    all.Update(0.1f);
    EXPECT_TRUE(all.Empty());
}

class RecordingMerge final : public RoutineAction {
public:
    // Notes the x of both partners in the order they are offered and leaves the particles
    // untouched, so the walk is seen without any merging.
    bool Run(RoutineParticle& p, VX_SafePtr<RoutineParticle>& other) override {
        pairs.emplace_back(p.position.x, other->position.x);
        return result;
    }
    std::vector<std::pair<float, float>> pairs;
    bool result = true;
};

TEST(RoutineParticleList, MergeOverlappingOffersOverlappingAndTouchingPairs) {
    RecordingMerge merge;
    RoutineParticleList empty;
    // Lists of none and one have no pair to offer, and the walk must not read past their end.
    empty.MergeOverlapping(10, merge);
    RoutineParticleList one;
    one.AddParticle(At(0, 0));
    one.MergeOverlapping(10, merge);
    EXPECT_TRUE(merge.pairs.empty());

    // Radius SizeValue * scale / 2 = 5 each. x 0 and 10 touch; 30 is apart; the list is sorted
    // by lower edge first (y 50 comes after y 0).
    RoutineParticleList list;
    for (auto [x, y] : {std::pair{0.0f, 50.0f}, {100.0f, 0.0f}, {110.0f, 0.0f}, {0.0f, 58.0f},
                        {30.0f, 50.0f}})
        list.AddParticle(At(x, y));
    // Sorted, the list runs (100, 0), (110, 0), (0, 50), (30, 50), (0, 58). The first two are 10
    // apart, just the sum of the radii. The pair at x = 0 is 8 apart and found although (30, 50)
    // lies between them.
    list.MergeOverlapping(10, merge);
    EXPECT_EQ(merge.pairs, (std::vector<std::pair<float, float>>{{100, 110}, {0, 0}}));
    EXPECT_EQ(list[0]->position.y, 0.0f) << "sorted by the lower edge";
    EXPECT_EQ(list.Size(), 5u) << "merging removes nothing itself";
}

TEST(Routines, AgeRoutines) {
    MediaParamT<unsigned int> width{0u};
    // Yields a speed of 4, so a step of 0.25 adds a distance of 1.
    UINTSclaleTo<float> speed(1.0f, 0.0f, 4u);
    struct Case {
        const char* name;
        // A function and not a ready routine, so that one is made only when its case runs.
        std::function<InnerParticleRoutine*()> make;
        float dt;
        int steps;
        float age;
        bool alive;
    };
    const Case cases[] = {
        {"head age never ends", [] { return new IPR_HeadAge(1.0f); }, 0.5f, 5, 2.5f, true},
        {"distance ends past its maximum", [&] { return new IPR_ConstDistance(3.0f, speed); }, 0.25f,
         4, 4.0f, false},
        {"distance alive at its maximum", [&] { return new IPR_ConstDistance(4.0f, speed); }, 0.25f,
         4, 4.0f, true},
    };
    for (const Case& c : cases) {
        RoutineParticle p(At(0, 0));
        RoutineHolder r(c.make());
        bool alive = true;
        // Runs the full number of steps whatever the result; only the last answer is checked. A
        // distance of 4 has passed a maximum of 3, but equals a maximum of 4 and so lives.
        for (int i = 0; i < c.steps; ++i) alive = r->Update(c.dt, p);
        EXPECT_FLOAT_EQ(p.Age(), c.age) << c.name;
        EXPECT_EQ(alive, c.alive) << c.name;
    }
}

TEST(Routines, KinematicsAndForces) {
    RoutineParticle p(At(0, 0));
    p.velocity = At(10, 0);
    p.acceleration = At(0, 4);
    // Air resistance and wind before the kinematic act in the same step.
    p.AddRoutine(RoutineHolder(new IPR_AirResist(0.5f)), false);
    p.AddRoutine(RoutineHolder(new IPR_Wind(At(0, 2), 1.0f)), false);
    // Comes last because forces are cleared at the start of a step: whatever is added after the
    // kinematic would not move the particle in that step.
    p.AddRoutine(RoutineHolder(new IPR_Kinematic()), false);
    ASSERT_TRUE(p.Update(0.5f));
    // a = (0, 4) + (-5, 0) + (-10, 2) = (-15, 6).
    EXPECT_FLOAT_EQ(p.position.x, 10 * 0.5f - 15 * 0.125f);
    EXPECT_FLOAT_EQ(p.position.y, 6 * 0.125f);
    EXPECT_FLOAT_EQ(p.velocity.x, 10 - 7.5f);
    EXPECT_FLOAT_EQ(p.velocity.y, 3.0f);
}

TEST(Routines, IncrementUsesUpItsAmountWhateverTheSteps) {
    // At a rate of 2 a second the amount of 1 is used up after half a second. The steps differ in
    // how they meet that point: 0.13 reaches it inside its fourth step, and a step of 1 would take
    // off 2 if it were not cut short.
    for (float dt : {0.05f, 0.13f, 0.5f, 1.0f}) {
        RoutineParticle p(At(0, 0));
        p.values[ValueOpacity] = 1.0f;
        p.SetAgeRoutine(RoutineHolder(new IPR_HeadAge(10.0f)));
        p.AddRoutine(RoutineHolder(new IPR_Increment(ValueOpacity, 0.0f, 1.0f, -2.0f)), false);
        // Forty steps go well beyond the half second, so a routine that carried on would drive the
        // value below 0. The age passes 10 for the longer steps, which this age routine allows.
        for (int i = 0; i < 40; ++i) p.Update(dt);
        EXPECT_NEAR(p.values[ValueOpacity], 0.0f, 1e-5f) << "dt " << dt;
    }
}

TEST(Routines, IncrementMultiplierRamp) {
    for (auto [age, factor] : {std::pair{0.5f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.5f}, {3.0f, 1.0f},
                               {4.0f, 1.0f}}) {
        RoutineParticle p(At(0, 0));
        p.Age() = age;
        // A step of 0 is enough because the factor follows from the age: 0 up to age 1, 1 from age
        // 3, and (2 - 1) / (3 - 1) = 0.5 at age 2.
        IPR_IncrementM(MultSize, 0.0f, 1.0f, 1.0f, 3.0f).Update(0, p);
        EXPECT_FLOAT_EQ(p.multipliers[MultSize], factor) << "age " << age;
    }
}

TEST(Routines, HarmonicMultipliesIntoItsMultiplier) {
    RoutineParticle p(At(0, 0));
    p.Age() = 0.5f;
    p.multipliers[MultOpacity] = 2.0f;
    // The arguments are phase, base, angular frequency and amplitude. The factor is multiplied
    // into the 2 already there, not written over it, so several modulations can act on one
    // multiplier.
    IPR_Harmonic(MultOpacity, 0.25f, 0.5f, 3.0f, 0.4f).Update(0, p);
    EXPECT_FLOAT_EQ(p.multipliers[MultOpacity], 2.0f * (std::cos(1.5f + 0.25f) * 0.4f + 0.5f));
}

TEST(Routines, ColourRule) {
    ParticleColorParams colours;
    // COLORREF values, red in the lowest byte: black, red, green.
    colours.colours.value = {0x000000u, 0x0000FFu, 0x00FF00u};
    struct Case {
        int mode, source;
        float v, age, maximum;
        std::uint32_t expected;
    };
    // Mode 0 takes the first colour, mode 1 blends the first two, mode 2 picks a whole colour from
    // the list. Source 1 uses the particle's own value, source 0 its age over the maximum: 0.5 / 2
    // = 0.25, and 255 * 0.25 = 63.75 is cut to 0x3F.
    const Case cases[] = {
        {0, 0, 0.9f, 0.0f, 1.0f, 0x000000u},
        {1, 1, 0.5f, 0.0f, 1.0f, 0x00007Fu},  // truncated: 127
        {1, 0, 0.0f, 0.5f, 2.0f, 0x00003Fu},  // by age: t = 0.25
        {1, 0, 0.0f, 7.0f, 2.0f, 0x0000FFu},  // age past the maximum stays on the second colour
        {2, 1, 0.5f, 0.0f, 1.0f, 0x0000FFu},
        {2, 1, 0.8f, 0.0f, 1.0f, 0x00FF00u},
        {2, 0, 0.0f, 30.0f, 2.0f, 0x00FF00u},  // never past the list's end
    };
    for (const Case& c : cases) {
        colours.firstMode.value = c.mode;
        colours.secondMode.value = c.source;
        RoutineParticle p(At(0, 0));
        // Supplies the maximum age without ending the particle, so ages past it can be tried.
        p.SetAgeRoutine(RoutineHolder(new IPR_HeadAge(c.maximum)));
        p.Age() = c.age;
        IPR_Color(colours, c.v).Update(0, p);
        EXPECT_EQ(p.colour, c.expected) << "mode " << c.mode << " source " << c.source << " age "
                                        << c.age;
    }
}

TEST(Conditions, CrossQuadIsTrueOnTheRightOfAnyEdge) {
    MediaQuad quad;
    auto place = [&](D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3 c, D3DXVECTOR3 d) {
        quad.corners[0].value = a;
        quad.corners[1].value = b;
        quad.corners[2].value = c;
        quad.corners[3].value = d;
    };
    auto test = [&](float x, float y) {
        // A new condition for each point, so it takes up the corners as `place` last left them.
        PRC_CrossQuad cross(quad);
        RoutineParticle p(At(x, y));
        return cross.Check(0, p);
    };
    place(At(0, 10), At(10, 10), At(0, 0), At(10, 0));
    EXPECT_FALSE(test(5, 5));
    EXPECT_TRUE(test(5, -1));
    EXPECT_TRUE(test(11, 5));
    // Left and right change places, which reverses the sense in which the edges run: a point
    // inside is now on the right of them.
    place(At(10, 10), At(0, 10), At(10, 0), At(0, 0));
    EXPECT_TRUE(test(5, 5)) << "exchanged corners flip the sides";

    // The line is taken at construction: moving the quad later moves nothing.
    place(At(0, 10), At(10, 10), At(0, 0), At(10, 0));
    PRC_CrossQuad cross(quad);
    quad.corners[2].value = At(-100, -100);
    RoutineParticle p(At(5, 5));
    EXPECT_FALSE(cross.Check(0, p));
    // The test point follows the forward and side offsets.
    p.direction = At(1, 0);
    p.side = At(0, 1);
    // Moves the test point from (5, 5) to (25, 6), by 20 along the direction and 1 along the side.
    // The position stays inside, so the result must come from the moved point.
    p.multipliers[MultForward] = 20;
    EXPECT_TRUE(cross.Check(0, p));
}

TEST(Conditions, InteractionWithDieEndsTheParticleWhenItLeavesTheQuad) {
    MediaQuad quad;
    quad.corners[0].value = At(0, 10);
    quad.corners[1].value = At(10, 10);
    quad.corners[2].value = At(0, 0);
    quad.corners[3].value = At(10, 0);
    // The half keeps the test point off the edge at y = 0, where rounding of the repeated 0.1
    // steps could decide the result.
    RoutineParticle p(At(5, 5.5f));
    p.velocity = At(0, -10);
    // Added before the interaction, so the condition sees the position already moved in this step.
    p.AddRoutine(RoutineHolder(new IPR_Kinematic()), false);
    // The condition decides whether the action runs, and the action's result becomes that of the
    // routine, which is how the particle comes to end.
    auto* interaction = new IPR_InteractionRoutine();
    interaction->SetCondition(new PRC_CrossQuad(quad));
    interaction->SetAction(new PRA_Die());
    p.AddRoutine(RoutineHolder(interaction), false);
    int steps = 0;
    while (p.Update(0.1f) && steps < 100) ++steps;
    // The test point leads the position by Direction (0, -1) and Side (1, 0) at multipliers 1:
    // its y runs 3.5, 2.5, 1.5, 0.5, then -0.5, out in the fifth step.
    EXPECT_EQ(steps, 4);
}

TEST(Modulation, AttachByMode) {
    OscillationParams osc;
    osc.frequency.SetValue(20u);  // 2.0
    osc.amplitude.SetValue(60u);  // 0.3
    struct Case {
        int mode;
        bool isSigned;
        std::size_t routines;
    };
    // Mode 0 attaches nothing, 1 a harmonic, 2 noise; a number outside these, such as 3, attaches
    // nothing either.
    for (const Case c : {Case{0, false, 0}, Case{1, false, 1}, Case{1, true, 1},
                         Case{2, false, 1}, Case{2, true, 1}, Case{3, false, 0}}) {
        osc.mode.value = c.mode;
        RoutineParticle p(At(0, 0));
        platform::SeedRand(1);
        if (c.isSigned)
            AttachSignedModulation(osc, MultSide, p);
        else
            AttachModulation(osc, MultSide, p);
        ASSERT_EQ(p.routines.size(), c.routines) << "mode " << c.mode;
        if (c.mode == 1) {
            // Seeding again repeats the draw that the attaching made for its phase, its first from
            // this seed.
            platform::SeedRand(1);
            const float phase = float(platform::Rand()) / 32767.0f * 6.2831855f;
            // Unsigned modulation swings around 1 - A, here 0.7, so the factor runs from 0.4 up to
            // 1 and does not exceed full size. The signed kind swings around 0.
            const float base = c.isSigned ? 0.0f : 0.7f;
            EXPECT_FLOAT_EQ(p.multipliers[MultSide], std::cos(phase) * 0.3f + base);
        }
        if (c.mode == 2) {
            // Applied once at once with a noise scale of 2A around the base.
            const float base = c.isSigned ? 0.0f : 0.7f;
            EXPECT_LE(std::fabs(p.multipliers[MultSide] - base), 0.6f * 2.0f);
            // 1 is the value before any routine ran, so a different one shows that the noise was
            // applied while attaching.
            EXPECT_NE(p.multipliers[MultSide], 1.0f);
        }
    }
}

TEST(Emitters, CountersOverTime) {
    KVI_EvenImitter even;
    EXPECT_EQ(even.Count(0.03f), 0);
    // At the default rate one particle is due every 0.05 s: 0.06 has gathered, one is given and
    // 0.01 stays. The next 0.03 brings it to 0.04. Keeping the rest holds the rate whatever the
    // step length.
    EXPECT_EQ(even.Count(0.03f), 1);
    EXPECT_EQ(even.Count(0.03f), 0);
    EXPECT_NEAR(even.accumulated, 0.04f, 1e-6f);
    KVI_EvenImitter off;
    // A rate of 0 has no interval between particles and must give none, however much time passes.
    off.rate.SetValue(0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(off.Count(1.0f), 0);
    // A hostile rate gives at most the per-call ceiling.
    KVI_EvenImitter flood;
    flood.rate.SetValue(0xFFFFFFFFu);
    EXPECT_EQ(flood.Count(0.2f), MaxEmissionPerCall);

    platform::SeedRand(1);
    KVI_RndImitter rnd;
    EXPECT_EQ(rnd.Count(0.01f), 1) << "the first particle is due at once";
    EXPECT_EQ(rnd.Count(0.01f), 0);
    EXPECT_GE(rnd.Count(10.0f), 6) << "every elapsed interval yields one";

    KVI_RndImitter zero;
    // An interval of 0 would be due again without end; the result is one particle a call.
    zero.minimum.value = 0;
    zero.maximum.value = 0;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(zero.Count(0.1f), 1);

    // Negative and tiny stored intervals end, within the ceiling.
    for (auto [lo, hi] : {std::pair{-5.0f, -1.0f}, {1e-30f, 1e-30f}, {-1.0f, 1e-9f}}) {
        KVI_RndImitter hostile;
        hostile.minimum.value = lo;
        hostile.maximum.value = hi;
        // Adding 1e-30 to a float time changes nothing, and a negative interval moves backwards,
        // so a loop waiting for time to pass would not finish without a limit.
        const int n = hostile.Count(0.2f);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, MaxEmissionPerCall);
    }
}

TEST(Emitters, ShapesPlaceTheirParticles) {
    platform::SeedRand(7);
    KVI_RectImitter rect;
    rect.area.corners[0].value = At(0, 0);
    // Only the first and last corner span the rectangle. These far-off values would push particles
    // outside the bounds below if they were used.
    rect.area.corners[1].value = At(500, -300);  // P1 and P2 play no part
    rect.area.corners[2].value = At(-200, 900);
    rect.area.corners[3].value = At(100, 50);
    RoutineParticleList made = rect.Emit(200);
    ASSERT_EQ(made.Size(), 200u);
    for (auto& p : made) {
        EXPECT_TRUE(p->position.x >= 0 && p->position.x <= 100) << p->position.x;
        EXPECT_TRUE(p->position.y >= 0 && p->position.y <= 50) << p->position.y;
        EXPECT_EQ(p->position.z, 0.0f);
        EXPECT_EQ(p.UseCount(), 1) << "each in a holder of its own";
    }
    EXPECT_TRUE(rect.Emit(0).Empty());
    // A negative count is treated like 0.
    EXPECT_TRUE(rect.Emit(-3).Empty());

    KVI_CircleImitter dot;
    dot.centre.value = At(4, 5);
    for (auto& p : dot.Emit(5)) EXPECT_EQ(p->position, At(4, 5)) << "diameter 0: the centre";
    // A diameter, so particles may lie up to 10 from the centre; the small excess in the check is
    // for float rounding.
    dot.diameter = 20;
    for (auto& p : dot.Emit(50)) {
        const float dx = p->position.x - 4, dy = p->position.y - 5;
        EXPECT_LE(std::sqrt(dx * dx + dy * dy), 10.0001f);
    }

    KVI_SectorImitter sector;
    sector.centre.value = At(0, 0);
    sector.sector.value = 90;  // up the screen: y negative
    // The value covers the whole opening in spite of its name: the check below allows 10 degrees
    // on either side, at most 10 * sin(10) = 1.74 in x.
    sector.sector.halfWidth.value = 20;
    sector.radius.value = 10;
    for (auto& p : sector.Emit(50)) {
        EXPECT_LE(p->position.y, 0.0f);
        EXPECT_LE(std::fabs(p->position.x), 10.0f * std::sin(10.0f * 3.14159265f / 180) + 1e-4f);
    }
}

TEST(Emitters, PositionArrayTakesFreePositionsAndFreesThemWhenParticlesGo) {
    KVI_PosArrImitter positions;
    positions.SetPositions({At(1, 0), At(2, 0), At(3, 0)});
    // Asks for more than there are positions and gets one particle for each. The list must stay
    // alive, because dropping it would free the positions again.
    RoutineParticleList made = positions.Emit(5);
    EXPECT_EQ(made.Size(), 3u);
    EXPECT_TRUE(positions.freeList.empty());
    EXPECT_TRUE(positions.Emit(1).Empty());
    std::vector<float> xs;
    // Sorted before comparing, as the order in which positions are taken is not part of the rule;
    // each must turn up once.
    for (auto& p : made) xs.push_back(p->position.x);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{1, 2, 3}));

    // The particle on position x = 2 goes: that position is free again, the next emission
    // takes it.
    for (auto& p : made)
        if (p->position.x == 2) p.Release();
    ASSERT_EQ(positions.freeList.size(), 1u);
    // Two particles still hold their positions, so a request for three yields a single one, at the
    // freed place.
    RoutineParticleList again = positions.Emit(3);
    ASSERT_EQ(again.Size(), 1u);
    EXPECT_EQ(again[0]->position.x, 2.0f);

    // An emitter that goes first leaves its particles alive but detached: they end in their
    // next step and reach back into nothing.
    RoutineParticleList orphans;
    {
        KVI_PosArrImitter shortLived;
        shortLived.SetPositions({At(9, 9)});
        // The particles move to the outer list and the emitter is destroyed at the end of this
        // block, before they are stepped or released.
        orphans = shortLived.Emit(1);
    }
    ASSERT_EQ(orphans.Size(), 1u);
    orphans.Update(0.1f);
    EXPECT_TRUE(orphans.Empty());
}

}  // namespace
