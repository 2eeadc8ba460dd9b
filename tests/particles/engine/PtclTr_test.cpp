/*
 * Checks the particle transforms one at a time against results worked out by hand. Most tests set
 * up a parameter object, hand its address to a transform, call Apply with a time step and compare
 * the particle's fields. Tests that need age, life or death put the transform into a particle's
 * chain and call Update, which returns false once the particle has ended. Because the transforms
 * point at their parameters, a test can change a setting between two calls and see it take effect.
 * Transforms that draw random values are checked by range, or against numbers drawn ahead of time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine_support.h"
#include "particles/engine/PtclTr_Basic.h"
#include "particles/engine/PtclTr_Motion.h"
#include "scene/KVI_VGraph.h"
#include "scene/OscillationParams.h"
#include "scene/ParticleColorParams.h"

using namespace engine_test;

namespace {

constexpr float Pi = 3.14159265f;

// A value-spread pair of value v (scale 1) and spread raw (s = 1 - raw/100).
ValueSpreadPair Pair(unsigned int v, unsigned int spreadRaw = 0) {
    ValueSpreadPair p;
    p.value.SetValue(v);
    p.spread.SetValue(spreadRaw);
    return p;
}

// A curve shape that is the straight line from (0, 0) to (length, 0).
void StraightCurve(KVI_SmartGeom<KVI_VGeom2D_Curve>& param, float length) {
    auto* line = new KVI_VGeom2D_BSpline();
    line->SetLine(0.0f, 0.0f, 0.0f, length, 0.0f, 0.0f);
    param.AssignValue(VX_SafePtr<KVI_VGeom2D_Curve>(line));
}

// The figure is centred on (cx, cy): 200 by 100 about the origin spans x from -100 to 100 and y
// from -50 to 50. The returned pointer refers to the shape already handed to the parameter.
KVI_VGeom2D_Rect* Rect(KVI_SmartGeom<KVI_VGeom2D_Figure>& param, float cx, float cy, unsigned w,
                       unsigned h) {
    auto* rect = new KVI_VGeom2D_Rect();
    rect->position.value = D3DXVECTOR3(cx, cy, 0.0f);
    rect->width.value = w;
    rect->height.value = h;
    param.AssignValue(VX_SafePtr<KVI_VGeom2D_Figure>(rect));
    return rect;
}

// Transforms the x axis as a direction, so translation in the matrix has no effect and only its
// turn is seen.
D3DXVECTOR3 XAxisThrough(const D3DXMATRIX& m) {
    const D3DXVECTOR3 x(1.0f, 0.0f, 0.0f);
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &x, &m);
    return out;
}

}  // namespace

TEST(ParticleTransforms, MaxAgeKeepsAParticleForExactlyItsMaximumAge) {
    TransformParticle p;
    p.transforms.push_back(TransformHolder(new PtclTr_MaxAge(2.0f)));
    // Steps of 0.25 add up without rounding, so after eight the age is exactly 2. A particle at
    // its maximum age is still alive, and the ninth step ends it.
    for (int step = 1; step <= 8; ++step) ASSERT_TRUE(p.Update(0.25f)) << step;
    EXPECT_FLOAT_EQ(p.life, 1.0f);
    EXPECT_FALSE(p.Update(0.25f));
}

TEST(ParticleTransforms, FieldFactorsMultiplyTheAddressedField) {
    // Raw 50 times the scale 0.01 gives the factor 0.5, which takes a scale of 2 to 1.
    UINTSclaleTo<float> half(0.01f, 0.0f, 50u);
    const ValueSpreadPair jitter = Pair(4, 50);  // 4 * (0.5 + 0.5 r)
    GraphSpreadParams timed;
    timed.value.SetValue(4u);
    timed.spread.SetValue(50u);
    auto* ramp = new KVI_VGraph_Line();
    ramp->SetPoints({{0.0f, 0.0f}, {1.0f, 2.0f}});
    timed.graph.SetValue(VX_SafePtr<KVI_VGraph>(ramp));

    PtclTr_PrmMultiplicator times3(FloatScale, 3.0f);
    PtclTr_FloatPrmMultip byParam(FloatScale, &half);
    PtclTr_JitterCtrl jittered(FloatScale, &jitter);
    PtclTr_TimePrm overLife(FloatScale, &timed);
    const struct {
        KVI_PtclTransform* t;
        // The last two cases multiply by 3. The pair gives 4 * (0.5 + 0.5 * 0.5) = 3, and the
        // timed group gives the same 3 times the ramp's value of 1, so a scale of 2 becomes 6.
        float expected;
    } cases[] = {{&times3, 6.0f}, {&byParam, 1.0f}, {&jittered, 6.0f}, {&overLife, 6.0f}};
    for (const auto& c : cases) {
        TransformParticle p;
        p.scale = 2.0f;
        // The random numbers are indexed by field, so the scale uses slot 1 and draws nothing new
        // when Apply runs.
        p.random[1] = 0.5f;  // the factor of field 1
        p.life = 0.5f;       // the ramp gives 1 there
        EXPECT_TRUE(c.t->Apply(0.1f, p));
        EXPECT_FLOAT_EQ(p.scale, c.expected);
        EXPECT_EQ(p.opacity, 1.0f);  // no other field changes
    }
}

TEST(ParticleTransforms, KinematicsAndInheritedValues) {
    TransformParticle p;
    p.velocity = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    p.acceleration = D3DXVECTOR3(0.0f, 2.0f, 0.0f);
    // Over 2 s the acceleration adds 0.5 * 2 * 4 = 4 to y and leaves a speed of 4. Using the old
    // speed for the whole step would give 0, and using the new one would give 8.
    PtclTr_Kinematic().Apply(2.0f, p);
    ExpectNear(p.position, D3DXVECTOR3(2.0f, 4.0f, 0.0f));
    ExpectNear(p.velocity, D3DXVECTOR3(1.0f, 4.0f, 0.0f));

    ParticleHolder parent(new TransformParticle(D3DXVECTOR3(7.0f, 8.0f, 9.0f)));
    parent->life = 0.3f;
    parent->color = D3DXVECTOR3(10.0f, 20.0f, 30.0f);
    TransformParticle child;
    child.parent = parent;
    PtclTr_InheritAge().Apply(0.1f, child);
    PtclTr_InheritVectorPrm(VectorColor).Apply(0.1f, child);
    PtclTr_InheritVectorPrm(VectorPosition).Apply(0.1f, child);
    EXPECT_FLOAT_EQ(child.life, 0.3f);
    ExpectNear(child.color, parent->color);
    ExpectNear(child.position, parent->position);
}

TEST(ParticleTransforms, HarmonicAddsAroundTheValueWithoutBaseAndScalesDownToOneMinusTwiceTheAmplitude) {
    OscillationParams osc;
    osc.frequency.SetValue(10u);   // 1 radian per second
    osc.amplitude.SetValue(100u);  // 0.5
    const struct {
        float base, start, dt, expected;
    } cases[] = {
        {0.0f, 2.0f, Pi, 2.0f - 0.5f},        // cos = -1
        {0.0f, 2.0f, 2.0f * Pi, 2.0f + 0.5f}, // cos = 1
        {1.0f, 3.0f, Pi, 3.0f * 0.0f},        // factor 1 - 2a = 0
        {1.0f, 3.0f, 2.0f * Pi, 3.0f},        // factor 1
    };
    for (const auto& c : cases) {
        // With base 0 the wave is added, so 2 swings between 1.5 and 2.5. With base 1 the value is
        // multiplied by a factor between 1 and 1 - 2 * 0.5 = 0, so it never grows beyond its
        // start.
        PtclTr_Harmonic h(FloatOpacity, &osc, c.base);
        TransformParticle p;
        p.opacity = c.start;
        h.Apply(c.dt, p);
        EXPECT_NEAR(p.opacity, c.expected, 1e-4f) << c.base << " " << c.dt;
        // At 1 radian per second the phase equals the elapsed time.
        EXPECT_FLOAT_EQ(h.phase, c.dt);
    }
}

TEST(ParticleTransforms, PerlinOscillationDrawsItsSeedAndStaysWithinItsAmplitude) {
    OscillationParams osc;
    osc.frequency.SetValue(10u);
    osc.amplitude.SetValue(100u);
    // Looks ahead at the number the constructor will draw. Any other draw between this line and
    // the next would shift the sequence and break the seed check.
    const std::vector<int> next = NextRandoms(1);
    PtclTr_Perlin noisy(FloatScale, &osc, 0.0f);
    // The remainder keeps k at 32766 or less, so k * k + 2 still fits a 32-bit int.
    const int k = next[0] % 32767;
    EXPECT_EQ(noisy.noise->seed, k * k + 2);
    EXPECT_EQ(noisy.noise->octaves, 1);
    bool varied = false;
    float first = 0.0f;
    for (int i = 0; i < 40; ++i) {
        // A new particle in each round starts again at scale 1. Reusing one would add the offsets
        // up and make the bound below meaningless.
        TransformParticle p;
        noisy.Apply(0.37f, p);
        // One octave of noise in (-1, 1] times 2, times the amplitude 0.5.
        EXPECT_LE(std::fabs(p.scale - 1.0f), 1.0f + 1e-5f);
        if (i == 0) first = p.scale;
        // Comparing with the first result shows that the noise moves on with time and isn't one
        // constant offset.
        varied = varied || p.scale != first;
    }
    EXPECT_TRUE(varied);
}

TEST(ParticleTransforms, ColourPicksFromTheListByLifeOrFixedPosition) {
    ParticleColorParams colours;
    // The lowest byte is red and the third is blue, so 0x00FF0000 is blue. The later entry
    // 0x00102030 reads as red 48, green 32 and blue 16.
    colours.colours.value = {0x000000FFu, 0x00FF0000u, 0x0000FF00u};  // red, blue, green
    // Mode 0 takes the first colour whatever the life. Mode 1 at life 0.5 is halfway between the
    // first two entries. Mode 2 takes entry n * life rounded down: 3 * 0.5 = 1.5 gives entry 1,
    // and the fixed position 0.9 gives 2.7 and so entry 2.
    const struct {
        int mode, second;
        float life, fixed;
        D3DXVECTOR3 expected;
    } cases[] = {
        {0, 0, 0.7f, 0.0f, {255.0f, 0.0f, 0.0f}},
        {1, 0, 0.5f, 0.0f, {127.5f, 0.0f, 127.5f}},
        {2, 0, 0.5f, 0.0f, {0.0f, 0.0f, 255.0f}},
        {2, 0, 1.0f, 0.0f, {0.0f, 255.0f, 0.0f}},  // n x 1 is held at the last colour
        {2, 1, 0.0f, 0.9f, {0.0f, 255.0f, 0.0f}},  // the fixed position instead of the life
    };
    for (const auto& c : cases) {
        colours.firstMode.value = c.mode;
        colours.secondMode.value = c.second;
        PtclTr_Color t(&colours, c.fixed);
        TransformParticle p;
        p.life = c.life;
        t.Apply(0.0f, p);
        ExpectNear(p.color, c.expected, 1e-3f);
    }
    // An empty list leaves the colour; blending one colour takes it.
    colours.colours.value.clear();
    TransformParticle p;
    PtclTr_Color(&colours, 0.0f).Apply(0.0f, p);
    ExpectNear(p.color, D3DXVECTOR3(1.0f, 1.0f, 1.0f));
    colours.colours.value = {0x00102030u};
    // Blending normally needs a second entry. With only one in the list the transform must not
    // reach past it.
    colours.firstMode.value = 1;
    PtclTr_Color(&colours, 0.0f).Apply(0.0f, p);
    ExpectNear(p.color, D3DXVECTOR3(48.0f, 32.0f, 16.0f));
}

TEST(ParticleTransforms, StandardSpinFixesAlignsOrSpinsAndFollowsTheParent) {
    // The same settings object serves the three blocks below, so what one block sets still holds
    // in the next unless it is changed.
    SpinParams spin;
    spin.startAngle.value.SetValue(30u);
    // Degrees become radians with a negative sign: 30 gives about -0.52.
    const float start = 30.0f * -0.017453292f;
    {
        PtclTr_StandardSpin fixed(&spin, 0.0f, 0.0f, 0.0f, 1);
        TransformParticle p;
        fixed.Apply(0.5f, p);
        D3DXMATRIX r;
        D3DXMatrixRotationZ(&r, start);
        ExpectNear(p.orientation, r);
    }
    {
        spin.spinMode.value = 2;
        spin.directionMode.value = 1;  // sign -1
        PtclTr_StandardSpin spinning(&spin, 0.0f, 1.0f, 0.0f, 1);
        TransformParticle p;
        spinning.Apply(2.0f, p);
        // The turned angle is kept apart from the start angle, so it is exactly -5 here and the
        // start angle is added only in the orientation.
        EXPECT_FLOAT_EQ(spinning.spinAngle, -5.0f);  // 2.5 per second, the other way, 2 s
        D3DXMATRIX r;
        D3DXMatrixRotationZ(&r, start - 5.0f);
        ExpectNear(p.orientation, r);
    }
    {
        // A start angle of 0 leaves just the alignment to be seen, since the 30 degrees from above
        // would otherwise still be added.
        spin.startAngle.value.SetValue(0u);
        spin.spinMode.value = 1;
        PtclTr_StandardSpin aligned(&spin, 0.0f, 0.0f, 0.0f, 1);
        ParticleHolder parent(new TransformParticle());
        D3DXMatrixRotationZ(&parent->orientation, Pi / 2.0f);
        TransformParticle p;
        p.direction = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
        aligned.Apply(0.1f, p);
        ExpectNear(XAxisThrough(p.orientation), D3DXVECTOR3(0.0f, 1.0f, 0.0f));
        // From here on the parent's orientation is applied on top of the particle's own alignment.
        p.parent = parent;
        aligned.Apply(0.1f, p);
        // Aligned with (0, 1), then the parent's quarter turn.
        ExpectNear(XAxisThrough(p.orientation), D3DXVECTOR3(-1.0f, 0.0f, 0.0f));
    }
}

TEST(ParticleTransforms, OrientationTurnsFromTheStartAngleAtTheRotationSpeed) {
    AngleParams angle;
    angle.startAngle.SetValue(90u);
    angle.direction.value = 1;
    angle.rotationSpeed.SetValue(10u);
    PtclTr_Orientation t(&angle);
    TransformParticle p;
    t.Apply(1.0f, p);
    D3DXMATRIX r;
    // The start angle is taken as positive here, unlike in the standard spin. Raw speed 10 times
    // 0.0069813174 turns it by about 0.07 radians in one second, and direction 1 makes that
    // negative.
    D3DXMatrixRotationZ(&r, Pi / 2.0f - 10.0f * 0.0069813174f);
    ExpectNear(p.orientation, r);
    angle.rotationSpeed.SetValue(0u);
    t.Apply(1.0f, p);
    // A speed of 0 doesn't freeze the turn reached so far. It resets it, and the particle goes
    // back to its start angle.
    EXPECT_EQ(t.angle, 0.0f);
}

TEST(ParticleTransforms, CircularKeepsTheRadiusAndMovesAlongTheTangent) {
    // The speed is an angle, 90 degrees per second, so one second carries the particle from 10
    // units right of the centre to 10 units along +y.
    const ValueSpreadPair speed = Pair(90);
    MediaParamT<int> mode(0);
    PtclTr_Circular t(1.0f, 1, D3DXVECTOR3(5.0f, 5.0f, 0.0f), &speed, &mode);
    TransformParticle p(D3DXVECTOR3(15.0f, 5.0f, 0.0f));
    t.Apply(1.0f, p);
    ExpectNear(p.position, D3DXVECTOR3(5.0f, 15.0f, 0.0f));
    // The velocity gives the tangent's direction with the radius, 10, as its length. It is not the
    // speed along the circle, which would be about 15.7.
    ExpectNear(p.velocity, D3DXVECTOR3(-10.0f, 0.0f, 0.0f));
    for (int i = 0; i < 7; ++i) {
        t.Apply(0.3f, p);
        const D3DXVECTOR3 radius = p.position - D3DXVECTOR3(5.0f, 5.0f, 0.0f);
        EXPECT_NEAR(D3DXVec3Length(&radius), 10.0f, 1e-3f);
        // The velocity is at right angles to the radius after every step, so the product stays at
        // 0 apart from rounding.
        EXPECT_NEAR(D3DXVec3Dot(&radius, &p.velocity), 0.0f, 1e-2f);
    }
    // The transform reads the mode through its pointer, so changing it here reverses the object
    // built above.
    mode.value = 1;  // the other way round
    TransformParticle q(D3DXVECTOR3(15.0f, 5.0f, 0.0f));
    t.Apply(1.0f, q);
    ExpectNear(q.position, D3DXVECTOR3(5.0f, -5.0f, 0.0f));
}

TEST(ParticleTransforms, RadialMovesAwayFromOrTowardTheCentre) {
    const ValueSpreadPair speed = Pair(10);
    MediaParamT<int> mode(0);
    PtclTr_Radial t(1.0f, D3DXVECTOR3(0.0f, 0.0f, 0.0f), &speed, &mode);
    TransformParticle p(D3DXVECTOR3(3.0f, 4.0f, 0.0f));
    // The distance is 5 and the unit direction (0.6, 0.8), so 10 units outward add (6, 8).
    t.Apply(1.0f, p);
    ExpectNear(p.position, D3DXVECTOR3(9.0f, 12.0f, 0.0f));
    mode.value = 1;
    TransformParticle q(D3DXVECTOR3(3.0f, 4.0f, 0.0f));
    t.Apply(1.0f, q);
    // Moving inward by 10 from a distance of 5 goes through the centre and out on the other side.
    // The particle does not stop there.
    ExpectNear(q.position, D3DXVECTOR3(-3.0f, -4.0f, 0.0f));
    // At the centre there is no direction to move in.
    TransformParticle c;
    // The distance is 0, and dividing by it to get a direction would fill the position with values
    // that aren't finite.
    t.Apply(1.0f, c);
    EXPECT_TRUE(Finite(c.position));
}

TEST(ParticleTransforms, SpiralCirclesTheFigurePlusTheOffset) {
    SpiralParams spiral;
    spiral.centreOffset.value = D3DXVECTOR3(10.0f, 0.0f, 0.0f);
    spiral.angularSpeed.value.SetValue(180u);
    KVI_VGeom2D_Rect figure;
    figure.position.value = D3DXVECTOR3(0.0f, 10.0f, 0.0f);
    // The centre of rotation is the figure's position plus the offset, (0, 10) + (10, 0) = (10,
    // 10), so the particle below starts at a radius of 10.
    PtclTr_Spiral t(1.0f, 1, &spiral, &figure);
    TransformParticle p(D3DXVECTOR3(20.0f, 10.0f, 0.0f));
    t.Apply(1.0f, p);  // half a turn about (10, 10)
    ExpectNear(p.position, D3DXVECTOR3(0.0f, 10.0f, 0.0f), 1e-3f);
    // The velocity stays at 0 although the particle moves, unlike with the circular transform.
    ExpectNear(p.velocity, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
}

TEST(ParticleTransforms, PathTrackerWalksThePathAndEndsThereWithLifeAsTheFractionCovered) {
    KVI_VGeom2D_BSpline line;
    line.SetLine(0.0f, 0.0f, 0.0f, 100.0f, 0.0f, 0.0f);
    const ValueSpreadPair speed = Pair(25);
    TransformParticle p;
    p.transforms.push_back(TransformHolder(new PtclTr_PathTracker(*line.curve, &speed)));
    // Four steps of 0.5 s at 25 units per second cover 50 of the 100 units, so the life is 0.5.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(p.Update(0.5f));
    EXPECT_NEAR(p.position.x, 50.0f, 0.5f);
    EXPECT_NEAR(p.life, 0.5f, 0.01f);
    ExpectNear(p.direction, D3DXVECTOR3(1.0f, 0.0f, 0.0f), 1e-3f);
    bool alive = true;
    // Four more steps reach the end. The loop allows six, so rounding in the curve's length can't
    // spoil the test, and it stops at the first update that returns false.
    for (int i = 0; i < 6 && alive; ++i) alive = p.Update(0.5f);
    EXPECT_FALSE(alive);
    // The particle is held at the end of the path and doesn't run past it in its last step.
    EXPECT_NEAR(p.position.x, 100.0f, 0.5f);
    EXPECT_NEAR(p.life, 1.0f, 0.01f);
}

TEST(ParticleTransforms, FollowCurveGoesThereAndBackAndMirrorsTheSpriteOnTheWayBack) {
    KVI_SmartGeom<KVI_VGeom2D_Curve> curve;
    StraightCurve(curve, 100.0f);
    TrackParams track;  // 50 units per second, ping-pong
    track.orientationMode.value = 2;
    TransformParticle p;
    p.transforms.push_back(TransformHolder(new PtclTr_FollowCurve(&curve, &track)));
    // The end of the curve already counts as the way back.
    const struct {
        float x, mirror;
    } expected[] = {{25.0f, 1.0f}, {50.0f, 1.0f}, {75.0f, 1.0f}, {100.0f, -1.0f},
                    {75.0f, -1.0f}, {50.0f, -1.0f}, {25.0f, -1.0f}, {0.0f, 1.0f}};
    for (const auto& e : expected) {
        p.Update(0.5f);
        EXPECT_NEAR(p.position.x, e.x, 0.5f);
        EXPECT_EQ(p.orientation._11, e.mirror) << e.x;
    }
    // Wrapping: past the end it starts again at the beginning.
    track.loopMode.value = 0;
    track.orientationMode.value = 0;
    TransformParticle w;
    w.transforms.push_back(TransformHolder(new PtclTr_FollowCurve(&curve, &track, 0.0f)));
    // Five steps cover 125 units, and wrapping at 100 leaves 25.
    for (int i = 0; i < 5; ++i) w.Update(0.5f);
    EXPECT_NEAR(w.position.x, 25.0f, 0.5f);
}

TEST(ParticleTransforms, FollowCurveEasesTheWay) {
    KVI_SmartGeom<KVI_VGeom2D_Curve> curve;
    StraightCurve(curve, 100.0f);
    TrackParams track;
    track.loopMode.value = 0;
    track.speed.SetValue(25u);  // a quarter of the way per second
    // After one second the plain fraction is 0.25, and the easing bends it: the cosine gives about
    // 14.6 units, the square 6.25, the cubic 15.6 and the fifth-degree curve about 10.4.
    const struct {
        int easing;
        float x;
    } cases[] = {{0, 25.0f},
                 {1, 100.0f * (1.0f - std::cos(Pi * 0.25f)) / 2.0f},
                 {2, 6.25f},
                 {3, 100.0f * (3 * 0.0625f - 2 * 0.015625f)},
                 {4, 100.0f * ((6 * 0.25f - 15) * 0.25f + 10) * 0.015625f}};
    for (const auto& c : cases) {
        track.easing.value = c.easing;
        PtclTr_FollowCurve t(&curve, &track);
        TransformParticle p;
        t.Apply(1.0f, p);
        EXPECT_NEAR(p.position.x, c.x, 0.3f) << c.easing;
    }
}

TEST(ParticleTransforms, AFollowedCurveWithoutPointsGivesAFinitePosition) {
    KVI_SmartGeom<KVI_VGeom2D_Curve> curve;
    curve.AssignValue(VX_SafePtr<KVI_VGeom2D_Curve>(new KVI_VGeom2D_BSpline()));
    KVI_SmartGeom<KVI_VGeom2D_Curve> none;  // no shape at all
    TrackParams track;
    track.orientationMode.value = 1;
    // Both the shape without points and the parameter without a shape have no length or direction
    // to work with, so a division by the length would show up as a value that isn't finite.
    for (auto* c : {&curve, &none}) {
        TransformParticle p;
        p.transforms.push_back(TransformHolder(new PtclTr_FollowCurve(c, &track)));
        p.transforms.push_back(TransformHolder(new PtclTr_PerspectivePath(c, &track)));
        for (int i = 0; i < 3; ++i) p.Update(0.5f);
        EXPECT_TRUE(Finite(p.position));
        // Position alone isn't enough: sixteen consecutive float fields are checked too, since an
        // undefined direction could spoil other fields.
        for (int k = 0; k < 16; ++k) EXPECT_TRUE(std::isfinite(p.FloatAt(30 + k)));
    }
}

TEST(ParticleTransforms, PerspectivePathCrossesAnyPathInTheSameTime) {
    TrackParams track;  // speed 50 over its own 100 units: 2 s a crossing
    for (float length : {30.0f, 1000.0f}) {
        KVI_SmartGeom<KVI_VGeom2D_Curve> path;
        StraightCurve(path, length);
        PtclTr_PerspectivePath t(&path, &track);
        ASSERT_NE(t.ownCurve.value.Get(), nullptr);
        // Progress is measured along this curve of 100 units and then carried over to the path as
        // a fraction, so the path's real length drops out of the timing.
        EXPECT_NEAR(t.ownCurve.value->GetLength(), 100.0f, 1e-3f);
        TransformParticle p;
        for (int i = 0; i < 10; ++i) t.Apply(0.1f, p);
        // Ten steps make 1 s, half of the crossing: x is 15 on the short path and 500 on the long
        // one, with a tolerance that grows with the length.
        EXPECT_NEAR(p.position.x, length / 2.0f, length * 0.01f);
        for (int i = 0; i < 10; ++i) t.Apply(0.1f, p);
        EXPECT_NEAR(p.position.x, length, length * 0.01f);
    }
}

TEST(ParticleTransforms, FlowReentersAtTheUpstreamBorder) {
    KVI_SmartGeom<KVI_VGeom2D_Figure> figure;
    Rect(figure, 0.0f, 0.0f, 200, 100);
    FlowParams flow;  // speed 100 to the right
    PtclTr_Flow t(&figure, &flow, 1.0f, 0.5f);
    TransformParticle p(D3DXVECTOR3(50.0f, 10.0f, 0.0f));
    t.Apply(0.1f, p);
    ExpectNear(p.position, D3DXVECTOR3(60.0f, 10.0f, 0.0f));
    ExpectNear(p.velocity, D3DXVECTOR3(100.0f, 0.0f, 0.0f));
    p.position = D3DXVECTOR3(95.0f, 10.0f, 0.0f);
    // 95 + 10 = 105 lies past the right border at 100. The particle is set exactly on the left
    // border, without carrying over the 5 units, and only the range of its new y is checked.
    t.Apply(0.1f, p);
    EXPECT_FLOAT_EQ(p.position.x, -100.0f);
    EXPECT_LE(std::fabs(p.position.y), 50.0f);
    // A flow at 90 degrees runs up the screen (y falls) and comes back in at the bottom.
    flow.direction.SetValue(90u);
    p.position = D3DXVECTOR3(0.0f, -45.0f, 0.0f);
    // The step goes from -45 to -55, past the top border at -50, so the particle reappears at y =
    // 50.
    t.Apply(0.1f, p);
    EXPECT_NEAR(p.position.y, 50.0f, 1e-3f);
}

TEST(ParticleTransforms, RandomFlySteersAParticleThatLeftTheFigureBackTowardItsCentre) {
    KVI_SmartGeom<KVI_VGeom2D_Figure> figure;
    Rect(figure, 0.0f, 0.0f, 100, 100);
    SwarmParams swarm;
    PtclTr_RandomFly t(&figure, &swarm);
    // The flight vector is drawn in the constructor, so its length can be checked before the first
    // step.
    const float flightSpeed = D3DXVec3Length(&t.flight);
    EXPECT_GE(flightSpeed, 75.0f);
    EXPECT_LE(flightSpeed, 100.0f);
    TransformParticle p(D3DXVECTOR3(500.0f, 0.0f, 0.0f));
    const float h = swarm.steeringTime.Derived();
    // Six equal steps add up to exactly one steering time.
    for (int i = 0; i < 6; ++i) t.Apply(h / 6.0f, p);
    D3DXVECTOR3 heading;
    D3DXVec3Normalize(&heading, &t.flight);
    // A component above 0.5 means a heading within 60 degrees of straight back. The initial
    // direction is random, so a narrower limit isn't asked for.
    EXPECT_GT(-heading.x, 0.5f);  // within the steering time it heads for the centre
    for (int i = 0; i < 40; ++i) t.Apply(0.05f, p);
    EXPECT_LT(p.position.x, 500.0f - 100.0f);
    // The figure ends at x = 50. Two seconds at 100 units per second cover 200 units, so a
    // particle that started at 500 is still outside.
    EXPECT_FALSE(t.inside);
}
