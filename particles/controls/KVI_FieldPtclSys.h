// KVI_FieldPtclSys: keeps particles alive on a fixed set of stored spots (twinkles on a
// picture). Each spot holds at most one particle; the control keeps a set fraction of the spots
// occupied, and when a particle dies its spot is free again and a new particle is born on a
// random free spot. Every particle lives a fixed time and drifts in a random direction of a
// sector. A copy has the same spots, all free.
#pragma once

#include "particles/controls/KVI_ImetterGeom.h"
#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "scene/MediaDirection.h"

class KVI_FieldPtclSys : public ClonableCtrl<KVI_FieldPtclSys> {
public:

    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    // Timing mode 0 fills the field at once with particles at random ages of their lives (no
    // pre-run); other modes only empty it.
    void Restart() override;
    // Tops the field up to its wanted count.
    RoutineParticleList EmitParticles(float dt) override;
    bool Load(VX_IOF_Archive& archive, int version);

    // Age routine of `life`, the given age, motion, a drift in the sector.
    void InitFieldParticle(const ParticleHolder& holder, float startAge);
    // trunc(spots x fill) less the particles alive, held to the free spots.
    std::int32_t Wanted() const;

    TimeParam life;
    UINTSclaleTo<float> fill{0.01f, 0.0f, 0u};
    KVI_PosArrImitter spots;
    MediaSector motion;
    UINTSclaleTo<float> drift{1.0f, 0.0f, 0u};

private:
    // Wanted particles on free spots, each set up with its starting age and appended.
    RoutineParticleList Populate(bool randomAges);
};
