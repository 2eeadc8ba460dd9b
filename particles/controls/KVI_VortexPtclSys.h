// KVI_VortexPtclSys: particles born at a point into one of several slowly turning arms, their
// velocity recomputed each step from where they are about the centre (outward plus turning), so
// they spiral about it. VX_StreamPtclSys: particles from one edge of a quad straight towards the
// opposite edge, like water or smoke between two lines. Both emit at a steady rate.
#pragma once

#include <memory>

#include "particles/controls/KVI_ImetterGeom.h"
#include "particles/controls/KVI_ParticleSystemCtrl.h"

// The centre and speeds a vortex's particles turn by, refreshed by the vortex every step. The
// particles hold it shared, so a particle kept by a copy of the list never reaches into a
// vortex that is gone.
struct VortexMotion {
    D3DXVECTOR3 centre{0, 0, 0};
    float radialSpeed = 0.0f;
    float angularSpeed = 0.0f;
    bool reverse = false;
};

// Sets the particle's velocity from its place about the vortex centre; a particle at the centre
// keeps its velocity.
class IPR_VortexVel final : public InnerParticleRoutine {
public:
    explicit IPR_VortexVel(std::shared_ptr<const VortexMotion> motion) : motion(std::move(motion)) {}
    bool Update(float dt, RoutineParticle& p) override;

    std::shared_ptr<const VortexMotion> motion;
};

class KVI_VortexPtclSys : public ClonableCtrl<KVI_VortexPtclSys> {
public:
    // Particles whose radial speed is 0 never cover the radius: they live this long instead.
    static constexpr float StillLife = 60.0f;

    KVI_VortexPtclSys();
    // The stored values by value; the copy's particles turn by a motion of its own.
    KVI_VortexPtclSys(const KVI_VortexPtclSys& other);

    // One layer; an object not from a loaded scene sits at the view's centre.
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    RoutineParticleList EmitParticles(float dt) override;
    bool Load(VX_IOF_Archive& archive, int version);

    // Age by radius / radial speed, kinematic then vortex velocity, a start along an arm.
    void InitVortexParticle(const ParticleHolder& holder);
    // The current centre and speeds into the shared motion.
    void RefreshMotion();
    float RadialSpeed() const { return radialSpeed.Derived(); }
    // The arms' spin in degrees per second (raw * 2).
    float SpinRate() const { return 2.0f * spin.Derived(); }

    KVI_PointImitter emitter;
    KVI_EvenImitter counter;
    UINTSclaleTo<float> radialSpeed{2.0f, 0.0f, 0u};
    UINTSclaleTo<float> angularSpeed{0.01f, 0.0f, 0u};
    MediaParamT<int> reverse{0};
    MediaSector arms;  // the first arm's angle, and in its width the arm's full span
    MediaParamT<unsigned int> armCount{0u};
    // The arms' turn: step, the total turn (degrees) in `running`, and the last dt in `elapsed`.
    MediaSpeedParam spin;
    MediaParamT<int> spinReverse{0};
    MediaParamT<unsigned int> radius{0u};

private:
    std::shared_ptr<VortexMotion> motion;
};

class VX_StreamPtclSys : public ClonableCtrl<VX_StreamPtclSys> {
public:
    // One layer; an object not from a loaded scene gets a channel of 0.8 of the view.
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    // Puts its particles into the list itself, each advanced by its share of the step; the
    // returned list is empty.
    RoutineParticleList EmitParticles(float dt) override;
    bool Load(VX_IOF_Archive& archive, int version);
    // The particle speed (raw * 2).
    float Speed() const { return 2.0f * speedOfFlow.Derived(); }

    KVI_EvenImitter counter;
    MediaQuad channel;  // from the edge corner 2 - corner 0 to the edge corner 3 - corner 1
    TimeParam life;
    KVI_JitterParam speedOfFlow;
    UINTSclaleTo<float> spread{0.002f, 0.0f, 0u};
};
