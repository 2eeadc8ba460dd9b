// KVI_BurstPtclSys: fires one burst of particles per showing of the object from a point into a
// sector of directions, released while the time line fades in. KVI_FontainPtclSys: the same
// particles at a steady rate (a fountain). Each particle flies straight (plus the block's gravity
// and air resistance) at the system's speed for as long as it needs to cover the range.
#pragma once

#include "particles/controls/KVI_ImetterGeom.h"
#include "particles/controls/KVI_ParticleSystemCtrl.h"

class KVI_BurstPtclSys : public ClonableCtrl<KVI_BurstPtclSys> {
public:
    KVI_BurstPtclSys();

    // Empties the particles and re-arms the burst; no pre-warm.
    void Restart() override;
    void BindRenderObject(KVI_ParticleSystemMech* mech) override;
    RoutineParticleList EmitParticles(float dt) override;
    // Sets a newborn up: age by range / speed, straight flight in the sector, dark at birth.
    virtual void InitParticle(const ParticleHolder& holder);
    bool Load(VX_IOF_Archive& archive, int version);

    // n particles at the emitter, set up and appended; the newborns are returned.
    RoutineParticleList EmitBurst(std::int32_t n);
    // The fields a version-1 fountain keeps without a header of their own, from the position
    // to the old gravity and envelope rules.
    void LoadLegacyFields(VX_IOF_Archive& archive);

    KVI_PointImitter emitter;
    MediaParamT<unsigned int> burstCount{0u};
    UINTSclaleTo<float> flightSpeed{4.0f, 0.0f, 0u};
    MediaParamT<unsigned int> range{0u};
    MediaParamT<int> cone{0};
    MediaSector directions;  // the angle, and in its width the sector's full span
    MediaParamT<int> focus{0};
    MediaParamT<unsigned int> scatter{0u};
    std::int32_t emitted = 0;

private:
    // The flight speed, range and cone, then the sector of directions.
    void ReadFlight(VX_IOF_Archive& archive);
    void ApplyOldGravity(VX_IOF_Archive& archive);
    void ApplyOldEnvelopes();
};

class KVI_FontainPtclSys : public ClonableCtrl<KVI_FontainPtclSys, KVI_BurstPtclSys> {
public:
    // The base's: pre-warm in timing mode 0, else clear.
    void Restart() override { KVI_ParticleSystemCtrl::Restart(); }
    RoutineParticleList EmitParticles(float dt) override;
    bool Load(VX_IOF_Archive& archive, int version);

    KVI_EvenImitter counter;
};
