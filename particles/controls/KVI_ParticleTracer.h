// KVI_ParticleTracer: leaves trails behind the particles of another list. For every source
// particle it emits small particles around the source's drawn point at a steady rate, gives them
// a short life and a scatter velocity and keeps them in a list of its own, which its owner draws
// with the tracer's own parameter block. It is a member of its owner, stored in the owner's
// section.
#pragma once

#include "particles/controls/KVI_ImetterGeom.h"
#include "particles/controls/KVI_ParticleSystemCtrl.h"

class KVI_ParticleTracer {
public:
    KVI_ParticleTracer();
    // The block and settings by value; the trail starts empty (its particles are bound to the
    // source's block).
    KVI_ParticleTracer(const KVI_ParticleTracer& other);
    KVI_ParticleTracer& operator=(const KVI_ParticleTracer&) = delete;
    virtual ~KVI_ParticleTracer();

    // Emits round every source (scale k) over dt, then advances the whole trail by dt.
    void Trace(const RoutineParticleList& sources, float k, float dt);
    // A new trail particle born round centre: motion, the block's set-up with an age of `life`,
    // the scatter velocity, transparent at first.
    virtual void InitTraceParticle(const ParticleHolder& holder, const D3DXVECTOR3& centre, float k);
    // The block inside the owner's section, versions 1 to 4.
    void Load(VX_IOF_Archive& archive);

    KVI_CircleImitter shape;
    KVI_EvenImitter counter;
    ParticleSysParams params;
    UINTSclaleTo<float> life{0.01f, 0.0f, 0u};
    UINTSclaleTo<float> radius{0.01f, 0.0f, 0u};
    UINTSclaleTo<float> spread{0.02f, -1.0f, 0u};
    RoutineParticleList trail;
    // What the trail holds of the show's allowance.
    ShowAllowance::Account liveAccount;
};
