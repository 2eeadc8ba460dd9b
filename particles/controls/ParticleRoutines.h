// The shared family of particle routines (IPR_), conditions (PRC_) and actions (PRA_): age,
// motion and forces, colour, value and multiplier modulation, path following and interaction;
// and the attachment of an OscillationParams group to a particle as a harmonic or noise
// modulation.
#pragma once

#include <memory>
#include <vector>

#include "particles/controls/RoutineParticle.h"
#include "scene/KVI_Curve.h"
#include "scene/OscillationParams.h"
#include "scene/ParticleColorParams.h"
#include "scene/PerlinNoise.h"
#include "scene/UINTSclaleTo.h"

class MediaQuad;

// Ages without ever ending the particle; the maximum only scales envelopes and colours.
class IPR_HeadAge : public IPR_ConstantAge {
public:
    using IPR_ConstantAge::IPR_ConstantAge;
    bool Update(float dt, RoutineParticle& p) override;
};

// Age counts distance: speed value * dt per step.
class IPR_ConstDistance : public IPR_ConstantAge {
public:
    IPR_ConstDistance(float maximum, const UINTSclaleTo<float>& speed)
        : IPR_ConstantAge(maximum), speed(speed) {}
    bool Update(float dt, RoutineParticle& p) override;

    const UINTSclaleTo<float>& speed;
};

// A distance age whose maximum is the current length of the control's path (the control's
// own count of it).
class IPR_ConstPath : public IPR_ConstDistance {
public:
    IPR_ConstPath(const float& pathLength, const UINTSclaleTo<float>& speed)
        : IPR_ConstDistance(pathLength, speed), pathLength(pathLength) {}
    float GetMaximum() const override { return pathLength; }

    const float& pathLength;
};

// What the path trackers of a control read of it: its path, its speed and the width of its
// stream. The control keeps it, so that each tracker holds one pointer for the three.
struct PathWalk {
    const KVI_Curve& path;
    const UINTSclaleTo<float>& speed;
    const MediaParamT<unsigned int>& width;
};

// Walks the particle along the path on a cursor of its own (held in the routine: one block a
// particle), at the control's speed times a random factor in [1, 2 - spread], offset sideways;
// ends it past the end of the path.
class IPR_PathTracker : public IPR_ConstantAge {
public:
    IPR_PathTracker(const PathWalk& walk, float spread);
    bool Update(float dt, RoutineParticle& p) override;
    float GetMaximum() const override { return walk->path.GetLength(); }

    const PathWalk* walk;
    KVI_PathCursor cursor;
    float factor;
};

// Constant acceleration plus the step's force.
class IPR_Kinematic : public InnerParticleRoutine {
public:
    bool Update(float dt, RoutineParticle& p) override;
};

class IPR_AirResist : public InnerParticleRoutine {
public:
    explicit IPR_AirResist(float k) : k(k) {}
    bool Update(float dt, RoutineParticle& p) override;
    float k;
};

class IPR_Wind : public InnerParticleRoutine {
public:
    IPR_Wind(const D3DXVECTOR3& wind, float k) : wind(wind), k(k) {}
    bool Update(float dt, RoutineParticle& p) override;
    D3DXVECTOR3 wind;
    float k;
};

// Sets the particle's colour from the control's colour group: the first colour, a blend of the
// first two, or a pick from the list, by its own random value or by the particle's age.
class IPR_Color : public InnerParticleRoutine {
public:
    IPR_Color(const ParticleColorParams& colours, float v) : colours(colours), v(v) {}
    bool Update(float dt, RoutineParticle& p) override;

    const ParticleColorParams& colours;
    float v;
};

// Moves Values[index] by |rate| per unit of age in the direction of rate until `remaining`
// is used up.
class IPR_Increment : public InnerParticleRoutine {
public:
    IPR_Increment(int index, float startAge, float amount, float rate)
        : index(index), lastAge(startAge), remaining(amount), rate(rate) {}
    bool Update(float dt, RoutineParticle& p) override;

    int index;
    float lastAge;
    float remaining;
    float rate;
};

// Multiplies multiplier[index] by F before age a, G after age b, linearly between.
class IPR_IncrementM : public InnerParticleRoutine {
public:
    IPR_IncrementM(int index, float first, float last, float startAge, float endAge)
        : index(index), first(first), last(last), startAge(startAge), endAge(endAge) {}
    bool Update(float dt, RoutineParticle& p) override;

    int index;
    float first, last, startAge, endAge;
};

// A ramp keeps no state of its particle: a control shares one among its particles. This is the
// one `held` holds when its values are these, else a new one that `held` then holds.
const RoutineHolder& SharedRamp(RoutineHolder& held, int index, float first, float last,
                                float startAge, float endAge);

// multiplier[index] *= cos(Age * frequency + phase) * amplitude + base.
class IPR_Harmonic : public InnerParticleRoutine {
public:
    IPR_Harmonic(int index, float phase, float base, float frequency, float amplitude)
        : index(index), phase(phase), base(base), frequency(frequency), amplitude(amplitude) {}
    bool Update(float dt, RoutineParticle& p) override;

    int index;
    float phase, base, frequency, amplitude;
};

// multiplier[index] *= noise(own time) * amplitude / 2 + base; applied once at construction.
class IPR_Perlin : public InnerParticleRoutine {
public:
    IPR_Perlin(float frequency, RoutineParticle& p, int index, float amplitude, float base);
    bool Update(float dt, RoutineParticle& p) override;

    int index;
    float time = 0.0f;
    float base;
    float scale;
    std::shared_ptr<PerlinNoise2D> noise;
};

// The base of the routines that place a particle on the control's path: the path's cursor, the
// swing width and the particle's sideways offset from the path.
class IPR_OnPath : public InnerParticleRoutine {
public:
    IPR_OnPath(const MediaParamT<unsigned int>& width, const VX_SafePtr<KVI_PathCursor>& cursor)
        : width(width), cursor(cursor) {}
    // The particle's path-offset multiplier times its path-offset value times the width.
    float Offset(const RoutineParticle& p) const;

    const MediaParamT<unsigned int>& width;
    VX_SafePtr<KVI_PathCursor> cursor;
};

// Places the particle on the control's path at the distance of its age.
class IPR_PathPoint : public IPR_OnPath {
public:
    using IPR_OnPath::IPR_OnPath;
    bool Update(float dt, RoutineParticle& p) override;
};

// Places the particle on the path node it last reached.
class IPR_IndexedPathPoint : public IPR_OnPath {
public:
    using IPR_OnPath::IPR_OnPath;
    bool Update(float dt, RoutineParticle& p) override;
};

// Runs the action when the condition holds; the action's result decides the particle's life.
class IPR_InteractionRoutine : public InnerParticleRoutine {
public:
    bool Update(float dt, RoutineParticle& p) override;
    // Each takes the new object into a holder of its own in place of the previous one (a
    // holder of the concrete type: conditions and actions are deleted as what they are).
    template <class C>
    void SetCondition(C* c) {
        condition = std::shared_ptr<RoutineCondition>(c);
    }
    template <class A>
    void SetAction(A* a) {
        action = std::shared_ptr<RoutineAction>(a);
    }

    std::shared_ptr<RoutineCondition> condition;
    std::shared_ptr<RoutineAction> action;
};

// True when any of its conditions is.
class PRC_OR : public RoutineCondition {
public:
    bool Check(float dt, RoutineParticle& p) override;
    void Add(std::shared_ptr<RoutineCondition> c) { conditions.push_back(std::move(c)); }

    std::vector<std::shared_ptr<RoutineCondition>> conditions;
};

// True when the particle's test point lies where a * x + b * y + c < 0.
class PRC_CrossLine final : public RoutineCondition {
public:
    PRC_CrossLine(float a, float b, float c) : a(a), b(b), c(c) {}
    bool Check(float dt, RoutineParticle& p) override;
    float a, b, c;
};

// True when the test point lies to the right of any directed edge P0->P2, P2->P3, P3->P1,
// P1->P0 of the quad as it was at construction.
class PRC_CrossQuad final : public PRC_OR {
public:
    explicit PRC_CrossQuad(const MediaQuad& quad);
};

class PRA_Die final : public RoutineAction {
public:
    bool Run(RoutineParticle&, VX_SafePtr<RoutineParticle>&) override { return false; }
};

// Mode 1: a harmonic on multiplier[index] with a random phase and base 1 - A; mode 2: noise
// with base 1 - A; any other mode nothing. Applied once at once, then appended.
void AttachModulation(const OscillationParams& params, int index, RoutineParticle& p);
// The same with base 0: a signed offset around nothing.
void AttachSignedModulation(const OscillationParams& params, int index, RoutineParticle& p);
