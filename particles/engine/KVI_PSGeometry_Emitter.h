// The timed emitters: geometries that make a tree stem emit a stream from every parent
// particle, a count per emission time spread evenly over it, repeated after a pause, starting
// after a delay on the parent's age. The base holds that clock, the lifetime, the start speed and
// the emission figure; the point, circular, sector and rectangle emitters shoot from the figure.
// Also the force group and its transform.
#pragma once

#include "particles/engine/KVI_PtclSys_Geometry.h"
#include "scene/KVI_VFigure.h"
#include "scene/MediaDirection.h"

struct ForceParams {
    // 0 none, 1 toward +y, 2 or more toward -y.
    MediaParamT<int> gravityMode{0};
    UINTSclaleTo<float> gravity{5.0f, 0.0f, 0u};
    // 0 none, 1 quadratic scaled by the size jitter, 2 quadratic, 3 or more linear.
    MediaParamT<int> dragMode{0};
    UINTSclaleTo<float> drag{-0.01f, 0.0f, 50u};
};

// Group version; the drag mode from version 2 on (3 before); gravity mode; gravity and drag raws.
void ReadForceParams(VX_IOF_Archive& archive, ForceParams& group);
void WriteForceParams(VX_IOF_Archive& archive, const ForceParams& group);

// Adds gravity and drag to the acceleration.
class PtclTr_StandardForces : public KVI_PtclTransform {
public:
    PtclTr_StandardForces(const ForceParams* forces, const ValueSpreadPair* size)
        : forces(forces), size(size) {}
    bool Apply(float dt, TransformParticle& p) override;
    const ForceParams* forces;
    const ValueSpreadPair* size;
};

class KVI_PSGeometry_Emitter : public KVI_PtclSys_Geometry {
public:
    KVI_PSGeometry_Emitter();

    // Particles due in a step of `step` seconds for a parent of age t: count per duration, evenly,
    // after the delay, none in the pause. Counts without an emission time (count 0, a duration of
    // 0 or less, values that are not numbers) are 0; one call gives at most MaxParticlesPerCall.
    int EmissionCount(float step, float parentAge) const;
    // The particles due for the parent, not yet in the vector: lifetime, start position (the
    // position relative to the parent, or the parent's world position plus it) and the chain.
    ParticleList EmitParticles(float step, const ParticleHolder& parent);
    // The envelopes' values at the parent's life, as two constant factors of scale and opacity:
    // the values of the plan's factors on a particle of the emission plan, or two transforms.
    void AppendBirthFactors(TransformParticle& p, const TransformParticle* parent) const;
    // The forces (with the size jitter), the kinematic motion, then the birth factors.
    void AppendForcedFlight(TransformParticle& p, const ForceParams& forces,
                            const TransformParticle* parent) const;
    // (r (1 - s) + s) v of the speed parameter (one draw).
    float JitteredSpeed() const;
    // Appends the new particles to the vector and returns them.
    ParticleList Adopt(ParticleList made);

    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamTB<float> lifetime{2.0f};
    MediaParamT<unsigned int> count{5u};
    MediaParamTB<float> duration{1.0f};
    MediaParamTB<float> pause{0.0f};
    MediaParamTB<float> delay{0.0f};
    KVI_JitterParam speed;
    MediaParamT<int> relative{0};
    KVI_CustomFigure figure;

protected:
    // The chain every emitted particle runs, made once on first emission: the life limit (with
    // `lifeLimit`), the standard chain, then what AddFlight appends.
    struct EmissionPlan {
        PlanHolder chain;
        std::uint32_t maxAge = ChainPlan::OwnValues;
        StandardPlaces standard{};
        // Places of the flight's values (the class's own use), then of the birth factors.
        std::uint32_t flight[2] = {ChainPlan::OwnValues, ChainPlan::OwnValues};
        std::uint32_t factors[2] = {ChainPlan::OwnValues, ChainPlan::OwnValues};
    };
    // The class's links after the standard chain; none here.
    virtual void AddFlight(EmissionPlan& plan) {}
    // Whether the plan starts with the life limit.
    virtual bool LimitsLife() const { return true; }
    // The forces and the kinematic motion (shared), then the birth factors.
    void AddForcedFlight(EmissionPlan& plan, const ForceParams& forces);
    // The two birth factors, their values in the particles.
    void AddBirthFactors(EmissionPlan& plan);
    // The kinematic motion, one transform for all the emitter's plans.
    void AddKinematic(EmissionPlan& plan);
    // Whether the particle runs the emission plan.
    bool OfEmissionPlan(const TransformParticle& p) const;
    const EmissionPlan& Plan();
    // A new particle of the emission plan for the parent.
    ParticleHolder NewPlanned(const ParticleHolder& parent);

    void StoreEmitterSection(VX_IOF_Archive& archive) const;
    // The particles due for the parent (EmissionCount), each new one of the emission plan given
    // the parent and then set up by `setUp`, in emission order; not yet in the vector.
    template <class SetUp>
    ParticleList NewEmitted(float step, const ParticleHolder& parent, SetUp setUp) {
        const int n = EmissionCount(step, parent ? parent->age : 0.0f);
        ParticleList made;
        made.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            ParticleHolder p = NewPlanned(parent);
            setUp(*p);
            made.push_back(std::move(p));
        }
        return made;
    }

    EmissionPlan plan;
    TransformHolder kinematic;
};

class KVI_PSGeomEmit_Point : public KVI_PSGeometry_Emitter {
public:
    // From a random point of the figure in the figure's direction (reversed when inward), turned
    // with the parent, at the jittered speed, under the forces.
    ParticleList Emit(float step, const ParticleHolder& parent) override;
    void AddFlight(EmissionPlan& plan) override;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    MediaParamT<int> spinFlag{0};
    ForceParams forces;
    MediaParamT<int> inward{0};
};

class KVI_PSGeomEmit_Circular : public KVI_PSGeometry_Emitter {
public:
    // Circling the emission point at the figure distance, drifting radially.
    ParticleList Emit(float step, const ParticleHolder& parent) override;
    void AddFlight(EmissionPlan& plan) override;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    MediaParamT<int> rotationDirection{0};
    KVI_JitterParam radialSpeed;
    MediaParamT<int> radialDirection{0};
};

class KVI_PSGeomEmit_Sector : public KVI_PSGeometry_Emitter {
public:
    // In a direction within d -+ w/2 degrees, from a random point of the figure.
    ParticleList Emit(float step, const ParticleHolder& parent) override;
    void AddFlight(EmissionPlan& plan) override;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    MediaSector sector;
    ForceParams forces;
};

class KVI_PSGeomEmit_Rect : public KVI_PSGeometry_Emitter {
public:
    // Mode 0 as the sector from a random point; other modes from the figure's own emission point
    // and direction, turned by d + u/2 - 360 degrees, u within -+w.
    ParticleList Emit(float step, const ParticleHolder& parent) override;
    void AddFlight(EmissionPlan& plan) override;
    bool Load(VX_IOF_Archive& archive, int version);
    void Store(VX_IOF_Archive& archive) const override;

    MediaSector sector;
    ForceParams forces;
    MediaParamT<int> mode{0};
};

// (1, 0, 0) turned about Z by minus an angle uniform in [d - w/2, d + w/2] degrees (one draw).
D3DXVECTOR3 SectorDirection(const MediaSector& sector);
