/*
 * Drives single particles by hand and checks the values they hold, without any rendering. Each
 * case builds a particle on the stack, or through a holder where another particle must share
 * ownership of it, sets fields directly and calls one step. An update resets the frame values,
 * runs the transform chain, then leaves a point transform that relatives build on, so parents are
 * updated before their children. Construction and re-initialising both draw from the global random
 * sequence, so the expected draws are fetched immediately before either.
 */
#include "particles/engine/TransformParticle.h"

#include <gtest/gtest.h>

#include "engine_support.h"
#include "particles/engine/PtclTr_Basic.h"

using namespace engine_test;

namespace {

// Heap-allocated because a child's parent field is a holder that shares ownership; a stack
// particle could not be put in it.
ParticleHolder Make(float x, float y, float z = 0.0f) {
    return ParticleHolder(new TransformParticle(D3DXVECTOR3(x, y, z)));
}

}  // namespace

TEST(TransformParticle, StartsWithTheRecordsInitValuesAndDrawsOpacityThenScale) {
    // Taken before the constructor runs, since the constructor consumes these same two numbers.
    // The first lands in random[2] and the second in random[1]; a draw of 32767 maps to 1.0.
    const std::vector<int> next = NextRandoms(2);
    TransformParticle p(D3DXVECTOR3(3.0f, 4.0f, 5.0f));
    EXPECT_FLOAT_EQ(p.random[2], float(next[0]) / 32767.0f);
    EXPECT_FLOAT_EQ(p.random[1], float(next[1]) / 32767.0f);
    ExpectNear(p.position, D3DXVECTOR3(3.0f, 4.0f, 5.0f));
    ExpectNear(p.direction, D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    ExpectNear(p.color, D3DXVECTOR3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(p.life, 0.0f);
    EXPECT_EQ(p.scale, 1.0f);
    EXPECT_EQ(p.flags, 0u);
    EXPECT_EQ(p.spriteCell[0], 1.0f);
    EXPECT_EQ(p.spriteCell[2], 0.0f);
    EXPECT_EQ(p.shapeValues[2], 0.0f);
    EXPECT_EQ(p.shapeValues[3], 1.0f);
    EXPECT_EQ(p.Parent(), nullptr);
}

TEST(TransformParticle, FloatAndVectorIndicesAddressTheFieldsInRecordOrder) {
    TransformParticle p;
    // Indices count floats from the start of the record, three to a vector and sixteen to a
    // matrix. Position starts at 12, so velocity.y is 12 + 3 + 1 = 16; orientation starts at 30,
    // so localTransform starts at 30 + 16 = 46.
    const struct {
        int index;
        float* field;
    } cases[] = {
        {0, &p.life},
        {1, &p.scale},
        {2, &p.opacity},
        {3, &p.forwardOffset},
        {4, &p.lateralOffset},
        {5, &p.age},
        {6, &p.random[0]},
        {11, &p.random[5]},
        {12, &p.position.x},
        {16, &p.velocity.y},
        {20, &p.acceleration.z},
        {21, &p.direction.x},
        {24, &p.color.x},
        {29, &p.displacement.z},
        {30, &p.orientation._11},
        {46, &p.localTransform._11},
        {79, &p.spriteCell[0]},
        {83, &p.shapeValues[0]},
        {86, &p.shapeValues[3]},
    };
    // Addresses are compared, not values, so a field that merely holds an equal number cannot
    // pass.
    for (const auto& c : cases) EXPECT_EQ(&p.FloatAt(c.index), c.field) << c.index;
    // The point transform's sixteen read its matrix, recomputed after every chain run.
    p.pointTransform = PointScaling::About(D3DXVECTOR3(4.0f, 6.0f, 0.0f), 2.0f);
    // Index 62 is the matrix's first element and 74 and 75 are its translation, twelve and
    // thirteen further on. Scaling by 2 about (4, 6) translates by 4 * (1 - 2) = -4 and 6 * (1 -
    // 2) = -6.
    EXPECT_EQ(p.FloatAt(62), 2.0f);
    EXPECT_EQ(p.FloatAt(74), -4.0f);
    EXPECT_EQ(p.FloatAt(75), -6.0f);
    EXPECT_EQ(p.FloatAt(77), 1.0f);
    // Outside the record, and the flags word, address no field.
    for (int bad : {-1, 78, 87, 1000}) {
        // The result is a writable reference even for a bad index, so the write of 7 below has to
        // land somewhere that leaves the flags at 0.
        float& v = p.FloatAt(bad);
        EXPECT_NE(&v, &p.life);
        v = 7.0f;
        EXPECT_EQ(p.flags, 0u);
    }
    D3DXVECTOR3* vectors[] = {&p.position, &p.velocity, &p.acceleration,
                              &p.direction, &p.color, &p.displacement};
    // Vector i covers the floats from 12 + 3 * i, so vector 5, the displacement, is floats 27 to
    // 29.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(&p.VectorAt(i), vectors[i]);
    EXPECT_NE(&p.VectorAt(6), &p.displacement);
}

TEST(TransformParticle, UpdateResetsTheFrameValuesAgesAndTakesTheDirectionFromTheVelocity) {
    TransformParticle p;
    // Every frame value gets something other than its default. With no transforms in the chain to
    // write them again, what is read after the update is the reset itself.
    p.scale = 5.0f;
    p.opacity = 0.2f;
    p.forwardOffset = 3.0f;
    p.acceleration = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    p.displacement = D3DXVECTOR3(2.0f, 2.0f, 2.0f);
    p.orientation = Scaling(3.0f);
    ASSERT_TRUE(p.Update(0.25f));
    EXPECT_EQ(p.scale, 1.0f);
    EXPECT_EQ(p.opacity, 1.0f);
    EXPECT_EQ(p.forwardOffset, 0.0f);
    ExpectNear(p.acceleration, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    ExpectNear(p.displacement, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    ExpectNear(p.orientation, Scaling(1.0f));
    EXPECT_FLOAT_EQ(p.age, 0.25f);
    // Zero velocity: straight down the screen.
    ExpectNear(p.direction, D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    // The length is 5, so the normalised direction is (3/5, -4/5).
    p.velocity = D3DXVECTOR3(3.0f, -4.0f, 0.0f);
    p.Update(0.25f);
    ExpectNear(p.direction, D3DXVECTOR3(0.6f, -0.8f, 0.0f));
    EXPECT_FLOAT_EQ(p.age, 0.5f);
}

TEST(TransformParticle, EveryTransformRunsInOrderEvenAfterOneEndsTheParticle) {
    TransformParticle p;
    int first = 0, second = 0;
    p.transforms.push_back(TransformHolder(new Probe(false, &first)));
    // The raw pointer stays valid because the chain holds the probe for as long as p lives.
    auto* later = new Probe(true, &second);
    p.transforms.push_back(TransformHolder(later));
    EXPECT_FALSE(p.Update(0.1f));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_FLOAT_EQ(later->lastDt, 0.1f);
    EXPECT_TRUE(p.Dead());
    // Dead is final: a later update that all transforms pass still reports death.
    static_cast<Probe*>(p.transforms[0].Get())->result = true;
    EXPECT_FALSE(p.Update(0.1f));
}

TEST(TransformParticle, AChildOfADeadParentDiesOnlyWhenItDiesWithItsParent) {
    for (bool diesWithParent : {true, false}) {
        ParticleHolder parent = Make(0, 0);
        // The flag is set directly, so the parent is dead without having had an update of its own.
        parent->flags |= ParticleDead;
        TransformParticle child;
        child.parent = parent;
        if (diesWithParent) child.flags |= ParticleDiesWithParent;
        int calls = 0;
        child.transforms.push_back(TransformHolder(new Probe(true, &calls)));
        EXPECT_EQ(child.Update(0.5f), !diesWithParent);
        EXPECT_EQ(child.Dead(), diesWithParent);
        // Dying with the parent runs nothing and does not age.
        EXPECT_EQ(calls, diesWithParent ? 0 : 1);
        EXPECT_FLOAT_EQ(child.age, diesWithParent ? 0.0f : 0.5f);
    }
}

TEST(TransformParticle, WorldPositionFollowsTheParentOnlyWhenRelativeAndAddsTheOffsets) {
    ParticleHolder parent = Make(100, 50);
    TransformParticle child(D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    child.parent = parent;
    // Having a parent is not enough: without the relative flag the position is returned as it
    // stands.
    ExpectNear(child.WorldPosition(), D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    child.flags |= ParticleRelativeToParent;
    ExpectNear(child.WorldPosition(), D3DXVECTOR3(101.0f, 52.0f, 3.0f));
    // Forward along the direction, lateral to its left in the plane.
    child.direction = D3DXVECTOR3(0.6f, 0.8f, 0.0f);
    child.forwardOffset = 10.0f;
    child.lateralOffset = 5.0f;
    // Forward 10 along (0.6, 0.8) adds (6, 8). Lateral 5 along the perpendicular (-0.8, 0.6) adds
    // (-4, 3). Together they move (101, 52) to (103, 63).
    ExpectNear(child.WorldPosition(),
               D3DXVECTOR3(101.0f + 6.0f - 4.0f, 52.0f + 3.0f + 8.0f, 3.0f));
}

TEST(TransformParticle, WorldMatrixChainsScaleLocalOrientationTranslationAndTheParentAlways) {
    ParticleHolder parent = Make(10, 20);
    parent->scale = 2.0f;
    TransformParticle child(D3DXVECTOR3(1.0f, 2.0f, 0.0f));
    child.scale = 3.0f;
    // Displacement is added to the position in the translation, 1 + 0.5 = 1.5 below.
    child.displacement = D3DXVECTOR3(0.5f, 0.0f, 0.0f);
    D3DXMatrixRotationZ(&child.orientation, 0.3f);
    child.localTransform = Translation(0.0f, 0.0f, 7.0f);
    child.forwardOffset = 100.0f;  // offsets do not enter the matrix
    child.parent = parent;         // not relative: the matrix still chains the parent's
    // Vectors are rows, so the leftmost matrix applies first. The child's origin goes to (0, 0, 7)
    // by the local transform, is unmoved by the turn about z, then goes to (1.5, 2, 7); the parent
    // doubles it to (3, 4, 14) and shifts it to (13, 24, 14).
    const D3DXMATRIX expected = Scaling(3.0f) * child.localTransform * child.orientation *
                                Translation(1.5f, 2.0f, 0.0f) *
                                (Scaling(2.0f) * Translation(10.0f, 20.0f, 0.0f));
    ExpectNear(child.WorldMatrix(), expected);
}

TEST(TransformParticle, PointTransformScalesAboutTheWorldPositionAndComposesTheAncestors) {
    // A root: the scaling by its scale about its world position.
    ParticleHolder root = Make(10, 20);
    // A scale set before the update would be lost to the reset, so it is applied from inside the
    // chain. The reset leaves 1, which makes the scale exactly s when the point transform is
    // computed.
    struct Scale : KVI_PtclTransform {
        explicit Scale(float s) : s(s) {}
        bool Apply(float, TransformParticle& p) override {
            p.scale *= s;
            return true;
        }
        float s;
    };
    root->transforms.push_back(TransformHolder(new Scale(2.0f)));
    // A step of zero runs the chain and recomputes the point transform without ageing the
    // particle. It comes before the children's updates because their expected matrices contain the
    // root's.
    root->Update(0.0f);
    ExpectNear(root->pointTransform.Matrix(), ScalingAbout(D3DXVECTOR3(10.0f, 20.0f, 0.0f), 2.0f));

    // Relative to its parent: own scaling times the parent's point transform.
    TransformParticle relative(D3DXVECTOR3(1.0f, 1.0f, 0.0f));
    relative.parent = root;
    relative.flags |= ParticleRelativeToParent;
    relative.transforms.push_back(TransformHolder(new Scale(3.0f)));
    // The child's world position is (1, 1) + (10, 20) = (11, 21). The point (12, 21) goes to (14,
    // 21) by its own scaling by 3, then to (18, 22) by the root's scaling by 2 about (10, 20).
    relative.Update(0.0f);
    ExpectNear(relative.pointTransform.Matrix(),
               ScalingAbout(D3DXVECTOR3(11.0f, 21.0f, 0.0f), 3.0f) * root->pointTransform.Matrix());

    // Not relative: the parent's scale about the own world position, then the parent's own
    // composition (a root multiplies its point transform).
    TransformParticle free(D3DXVECTOR3(5.0f, 6.0f, 0.0f));
    free.parent = root;
    // With an empty chain the own scale is 1 and the first factor changes nothing. The root's 2
    // enters twice, about two centres: (6, 6) goes to (7, 6) about (5, 6), then to (4, -8) about
    // (10, 20).
    free.Update(0.0f);
    const D3DXVECTOR3 at(5.0f, 6.0f, 0.0f);
    ExpectNear(free.pointTransform.Matrix(),
               ScalingAbout(at, 1.0f) * (ScalingAbout(at, 2.0f) * root->pointTransform.Matrix()));
}

TEST(TransformParticle, EffectiveOpacityMultipliesTheAncestorsOpacities) {
    ParticleHolder grand = Make(0, 0);
    grand->opacity = 0.5f;
    ParticleHolder parent = Make(0, 0);
    parent->parent = grand;
    parent->opacity = 0.4f;
    TransformParticle child;
    child.parent = parent;
    child.opacity = 0.25f;
    // 0.25 * 0.4 * 0.5 = 0.05. Neither link has the relative flag, so opacity is inherited
    // regardless of it.
    EXPECT_FLOAT_EQ(child.EffectiveOpacity(), 0.05f);
    EXPECT_FLOAT_EQ(grand->EffectiveOpacity(), 0.5f);
}

TEST(TransformParticle, InitOnAUsedParticleResetsItsValuesButKeepsFlagsParentAndChain) {
    ParticleHolder parent = Make(0, 0);
    TransformParticle p;
    p.parent = parent;
    p.flags = ParticleRelativeToParent;
    p.transforms.push_back(TransformHolder(new Probe()));
    p.life = 0.7f;
    p.age = 3.0f;
    p.velocity = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    // Fetched after both particles exist, because constructing each one draws two numbers as well.
    const std::vector<int> next = NextRandoms(2);
    p.Init();
    EXPECT_EQ(p.life, 0.0f);
    EXPECT_EQ(p.age, 0.0f);
    ExpectNear(p.velocity, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(p.random[2], float(next[0]) / 32767.0f);
    EXPECT_FLOAT_EQ(p.random[1], float(next[1]) / 32767.0f);
    EXPECT_EQ(p.flags, std::uint32_t(ParticleRelativeToParent));
    EXPECT_EQ(p.Parent(), parent.Get());
    EXPECT_EQ(p.transforms.size(), 1u);
}

TEST(TransformParticle, AChildKeepsItsReleasedParentAliveAndReleasesItsTransforms) {
    // Counts its live instances, so the count shows when the chain lets go of it.
    struct Tracked : KVI_PtclTransform {
        explicit Tracked(int* alive) : alive(alive) { ++*alive; }
        ~Tracked() override { --*alive; }
        bool Apply(float, TransformParticle&) override { return true; }
        int* alive;
    };
    int alive = 0;
    ParticleHolder parent = Make(1, 2);
    TransformParticle* raw = parent.Get();
    {
        TransformParticle child;
        child.parent = parent;
        // The child's reference is now the one keeping the parent alive, so raw may be read only
        // while the child exists.
        parent.Release();
        child.transforms.push_back(TransformHolder(new Tracked(&alive)));
        EXPECT_EQ(child.Parent(), raw);
        EXPECT_EQ(child.Parent()->position.x, 1.0f);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(TransformParticle, ParticlesOfOnePlanShareItsTransformsAndKeepTheirOwnValues) {
    PlanHolder plan(new ChainPlan());
    // The returned number is what Start needs to find this transform's values in a particle. The
    // transform object is shared, so the age limit of each particle has to live in the particle.
    const std::uint32_t life = plan->AddShared(TransformHolder(new PtclTr_MaxAge(0.0f)));
    int calls = 0;
    plan->Add(TransformHolder(new Probe(true, &calls)));
    ParticleHolder a = TransformParticle::Planned(plan);
    ParticleHolder b = TransformParticle::Planned(plan);
    PtclTr_MaxAge::Start(*a, life, MaxAgeValues{1.0f});
    PtclTr_MaxAge::Start(*b, life, MaxAgeValues{2.0f});
    EXPECT_EQ(a->transforms[0].Get(), b->transforms[0].Get());
    // Age 1.5 is past a's limit of 1 but within b's limit of 2, where life becomes 1.5 / 2 = 0.75.
    EXPECT_FALSE(a->Update(1.5f));
    EXPECT_TRUE(b->Update(1.5f));
    EXPECT_FLOAT_EQ(b->life, 0.75f);
    // One shared probe counts both particles, including a, whose chain ran on after the age limit
    // ended it.
    EXPECT_EQ(calls, 2);

    // Appending makes the chain b's own; its values stay where they were, a's plan is as it was.
    int own = 0;
    b->transforms.push_back(TransformHolder(new Probe(true, &own)));
    EXPECT_EQ(a->transforms.size(), 2u);
    ASSERT_EQ(b->transforms.size(), 3u);
    EXPECT_EQ(b->transforms[0].Get(), a->transforms[0].Get());
    // The age is now exactly 2.0, equal to the limit, and the particle still lives; the next step
    // to 2.1 ends it. The appended probe runs in both updates, the fatal one included.
    EXPECT_TRUE(b->Update(0.5f));
    EXPECT_FALSE(b->Update(0.1f));
    EXPECT_EQ(own, 2);
    EXPECT_EQ(static_cast<MaxAgeValues*>(b->ValuesOf(0))->maxAge, 2.0f);
    // The probe was added without values of its own, so there is nothing to point at and the
    // result is null.
    EXPECT_EQ(b->ValuesOf(1), nullptr);
    // Cleared, the chain runs nothing and the state block keeps its size.
    b->transforms.clear();
    EXPECT_TRUE(b->transforms.empty());
    EXPECT_EQ(b->transforms.StateBytes(), plan->stateBytes);
}
