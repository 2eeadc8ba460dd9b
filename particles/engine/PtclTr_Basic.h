// The particle transforms that set a particle's values: its life and age, inherited fields,
// kinematics, factors and oscillations of one float field, colour, spin and orientation.
#pragma once

#include "particles/engine/PhysicsParams.h"
#include "particles/engine/TransformParticle.h"
#include "scene/PerlinNoise.h"

struct OscillationParams;

// The oscillations' rule: v * ((w - base) * amplitude + base), or with base 0 v + w * amplitude.
void OscillateField(float& v, float w, float base, float amplitude);
struct ParticleColorParams;
struct GraphSpreadParams;

// life += dt / max age; the step that takes life past 1 ends the particle.
struct MaxAgeValues {
    float maxAge;
};
class PtclTr_MaxAge : public PtclTr_WithValues<PtclTr_MaxAge, MaxAgeValues> {
public:
    explicit PtclTr_MaxAge(float maxAge) : PtclTr_WithValues(MaxAgeValues{maxAge}) {}
    bool Run(float dt, TransformParticle& p, MaxAgeValues& v) const;
};

// life := the parent's life.
class PtclTr_InheritAge : public KVI_PtclTransform {
public:
    bool Apply(float dt, TransformParticle& p) override;
};

// The vector at an index := the parent's vector at that index.
class PtclTr_InheritVectorPrm : public KVI_PtclTransform {
public:
    explicit PtclTr_InheritVectorPrm(int vectorIndex) : vectorIndex(vectorIndex) {}
    bool Apply(float dt, TransformParticle& p) override;
    int vectorIndex;
};

// position += a dt^2 / 2 + v dt, then v += a dt.
class PtclTr_Kinematic : public KVI_PtclTransform {
public:
    bool Apply(float dt, TransformParticle& p) override;
};

// v := v * factor.
struct FactorValues {
    float factor;
};
class PtclTr_PrmMultiplicator
    : public PtclTr_WithValues<PtclTr_PrmMultiplicator, FactorValues, PtclTr_FloatPrm> {
public:
    PtclTr_PrmMultiplicator(int index, float factor)
        : PtclTr_WithValues(FactorValues{factor}, index) {}
    bool Run(float dt, TransformParticle& p, FactorValues& v) const;
};

// v := v * the parameter's value.
class PtclTr_FloatPrmMultip : public PtclTr_FloatPrm {
public:
    PtclTr_FloatPrmMultip(int index, const UINTSclaleTo<float>* factor)
        : PtclTr_FloatPrm(index), factor(factor) {}
    bool Apply(float dt, TransformParticle& p) override;
    const UINTSclaleTo<float>* factor;
};

// v := v * V(pair, r(v)).
class PtclTr_JitterCtrl : public PtclTr_FloatPrm {
public:
    PtclTr_JitterCtrl(int index, const ValueSpreadPair* pair) : PtclTr_FloatPrm(index), pair(pair) {}
    bool Apply(float dt, TransformParticle& p) override;
    const ValueSpreadPair* pair;
};

// v := v * V(pair, r(v)) * graph(life).
class PtclTr_TimePrm : public PtclTr_FloatPrm {
public:
    PtclTr_TimePrm(int index, const GraphSpreadParams* group) : PtclTr_FloatPrm(index), group(group) {}
    bool Apply(float dt, TransformParticle& p) override;
    const GraphSpreadParams* group;
};

// The field swings with cos(phase): multiplied by (w - base) * amplitude + base, or, with base 0,
// offset by w * amplitude; the phase advances by the group's frequency per second.
class PtclTr_Harmonic : public PtclTr_FloatPrm {
public:
    PtclTr_Harmonic(int index, const OscillationParams* group, float base)
        : PtclTr_FloatPrm(index), group(group), base(base) {}
    bool Apply(float dt, TransformParticle& p) override;
    const OscillationParams* group;
    float base;
    float phase = 0.0f;
};

// As PtclTr_Harmonic with one octave of the transform's own value noise in place of the cosine.
// The noise's seed is drawn at construction (k, one draw mod 32767, gives the seed k k + 2), or
// given as that draw.
class PtclTr_Perlin : public PtclTr_FloatPrm {
public:
    PtclTr_Perlin(int index, const OscillationParams* group, float base);
    PtclTr_Perlin(int index, const OscillationParams* group, float base, std::int32_t seedDraw);
    // The noise of a seed draw: one octave, persistence 0.5, frequency 1, output scale 2.
    static PerlinNoise2D NoiseOf(std::int32_t seedDraw);
    bool Apply(float dt, TransformParticle& p) override;
    const OscillationParams* group;
    float base;
    float phase = 0.0f;
    VX_SafePtr<PerlinNoise2D> noise;
};

// colour := a colour of the group's list as channel values 0..255, picked by the particle's life
// (or a fixed position): the first colour, a blend of the first two, or a step through the list.
struct ColorPosition {
    float fixedPosition;
};
class PtclTr_Color : public PtclTr_WithValues<PtclTr_Color, ColorPosition> {
public:
    PtclTr_Color(const ParticleColorParams* group, float fixedPosition)
        : PtclTr_WithValues(ColorPosition{fixedPosition}), group(group) {}
    bool Run(float dt, TransformParticle& p, ColorPosition& v) const;
    const ParticleColorParams* group;
};

// The spin's values of a particle in its state block: the two draws of its random factors
// (r1 = 2 a / 32767 - 1, r2 = b / 32767, recomputed exactly from them), the top bit of the
// second set for the sign -1, and the spin angle.
struct SpinDraws {
    std::uint16_t r1Draw;
    std::uint16_t r2DrawAndSign;
    float spinAngle;
    static constexpr std::uint16_t NegativeSign = 0x8000u;
};

// orientation := a fixed angle, an angle aligned with the motion or a spinning angle, then the
// parent's orientation.
class PtclTr_StandardSpin : public KVI_PtclTransform {
public:
    PtclTr_StandardSpin(const SpinParams* group, float r1, float r2, float spinAngle, int sign)
        : group(group), r1(r1), r2(r2), spinAngle(spinAngle), sign(sign) {}
    bool Apply(float dt, TransformParticle& p) override;
    // Shared by a creator's particles, each with its SpinDraws.
    std::size_t StateBytes() const override { return sizeof(SpinDraws); }
    std::size_t StateAlign() const override { return alignof(SpinDraws); }
    bool Step(float dt, TransformParticle& p, void* state) override;
    // The orientation of a step with the given factors, sign and angle (advanced when spinning).
    void Turn(float dt, TransformParticle& p, float r1, float r2, int sign, float& angle) const;

    const SpinParams* group;
    float r1;
    float r2;
    float spinAngle;
    int sign;
};

// orientation := rotation about Z by the group's start angle plus an angle that grows at the
// group's rotation speed.
class PtclTr_Orientation : public KVI_PtclTransform {
public:
    explicit PtclTr_Orientation(const AngleParams* group, float angle = 0.0f)
        : group(group), angle(angle) {}
    bool Apply(float dt, TransformParticle& p) override;
    const AngleParams* group;
    float angle;
};
