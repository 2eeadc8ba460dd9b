// KVI_ParticlePath: a stream of particles born at the first point of a B-spline path that run
// along it to its end, swinging sideways about it with an amplitude that swells in near the
// start and dies away near the end. KVI_ParticleTrace: sweeps its path once per period of its
// time line, dropping particles at equal spacing that drift off and live a fixed time.
#pragma once

#include "particles/controls/KVI_ImetterGeom.h"
#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "particles/controls/ParticleRoutines.h"
#include "scene/SmartPath.h"

class KVI_ParticlePath : public ClonableCtrl<KVI_ParticlePath> {
public:
    KVI_ParticlePath();
    KVI_ParticlePath(const KVI_ParticlePath& other);

    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    RoutineParticleList EmitParticles(float dt) override;
    // The time a particle of speed factor 1 takes along the whole path; none for a standing
    // stream (speed 0).
    float PreWarmTime() override;
    bool Load(VX_IOF_Archive& archive, int version);

    // The swing, the amplitude envelope and the path tracker (as the age routine).
    void InitPathParticle(const ParticleHolder& holder);

    SplinePath path;
    KVI_EvenImitter counter;
    MediaSpeedParam pathSpeed;
    UINTSclaleTo<float> speedSpread{-0.01f, 1.0f, 0u};
    MediaParamT<unsigned int> width{0u};
    MediaParamT<int> oscillationMode{0};
    UINTSclaleTo<float> frequency{0.0004f, 0.0f, 0u};
    UINTSclaleTo<float> startScale{0.01f, 0.0f, 0u};
    UINTSclaleTo<float> endScale{0.01f, 0.0f, 0u};
    UINTSclaleTo<float> fadeInEnd{0.01f, 0.0f, 0u};
    UINTSclaleTo<float> fadeOutStart{0.01f, 0.0f, 0u};
    // What the particles' trackers read of the control (a copy's own members).
    PathWalk walk{path, pathSpeed, width};
    // The swing's ramps in and out, shared by the particles born while the values stay.
    RoutineHolder swellIn, swellOut;
};

class KVI_ParticleTrace : public ClonableCtrl<KVI_ParticleTrace> {
public:

    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    RoutineParticleList EmitParticles(float dt) override;
    float PreWarmTime() override { return 0.0f; }
    bool Load(VX_IOF_Archive& archive, int version);

    void SpawnTraceParticle(const D3DXVECTOR3& position, const D3DXVECTOR3& direction);

    SplinePath path;
    MediaParamT<unsigned int> count{0u};
    TimeParam life;
    MediaParamT<unsigned int> scatterRadius{0u};
    UINTSclaleTo<float> sideSpeed{1.0f, 0.0f, 0u};
    float travelled = 0.0f;
    VX_SafePtr<KVI_PathCursor> cursor;

private:
    void ResetSweep();
};
