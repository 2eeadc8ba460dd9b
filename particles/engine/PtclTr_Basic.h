// The particle transforms that set a particle's values: its life and age, inherited fields,
// kinematics, factors and oscillations of one float field, colour, spin and orientation.
#pragma once

#include "particles/engine/PhysicsParams.h"
#include "particles/engine/TransformParticle.h"
#include "scene/PerlinNoise.h"

struct OscillationParams;
struct ParticleColorParams;
struct GraphSpreadParams;

// life += dt / max age; the step that takes life past 1 ends the particle.
class PtclTr_MaxAge : public KVI_PtclTransform {
public:
    explicit PtclTr_MaxAge(float maxAge) : maxAge(maxAge) {}
    bool Apply(float dt, TransformParticle& p) override;
    float maxAge;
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
class PtclTr_PrmMultiplicator : public PtclTr_FloatPrm {
public:
    PtclTr_PrmMultiplicator(int index, float factor) : PtclTr_FloatPrm(index), factor(factor) {}
    bool Apply(float dt, TransformParticle& p) override;
    float factor;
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
// The noise's seed is drawn at construction.
class PtclTr_Perlin : public PtclTr_FloatPrm {
public:
    PtclTr_Perlin(int index, const OscillationParams* group, float base);
    bool Apply(float dt, TransformParticle& p) override;
    const OscillationParams* group;
    float base;
    float phase = 0.0f;
    VX_SafePtr<PerlinNoise2D> noise;
};

// colour := a colour of the group's list as channel values 0..255, picked by the particle's life
// (or a fixed position): the first colour, a blend of the first two, or a step through the list.
class PtclTr_Color : public KVI_PtclTransform {
public:
    PtclTr_Color(const ParticleColorParams* group, float fixedPosition)
        : group(group), fixedPosition(fixedPosition) {}
    bool Apply(float dt, TransformParticle& p) override;
    const ParticleColorParams* group;
    float fixedPosition;
};

// orientation := a fixed angle, an angle aligned with the motion or a spinning angle, then the
// parent's orientation.
class PtclTr_StandardSpin : public KVI_PtclTransform {
public:
    PtclTr_StandardSpin(const SpinParams* group, float r1, float r2, float spinAngle, int sign)
        : group(group), r1(r1), r2(r2), spinAngle(spinAngle), sign(sign) {}
    bool Apply(float dt, TransformParticle& p) override;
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
